// The log writer: one time-stamped line per call, appended to the configured
// log file and echoed on the console, filtered by the configured level mask.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/runcontext.h"

namespace tracker {

struct LogLevel {
    const char* category;  // name shown on the console
    uint16_t maskBit;      // bit in MainConfig::logMask
};

// Category and mask bit of a level character; unknown characters are "Unknown".
LogLevel logLevelFor(char level);

// Writes one log line unless its level is masked out, then consumes
// logPrefix/logSuffix. Ends the run with 7 when the log file cannot be opened.
void writeLogLine(common::RunContext& ctx, char level, std::string_view text);

// Makes writeLogLine the run's log writer.
void installLogWriter(common::RunContext& ctx);

}  // namespace tracker
