// The log writer: one time-stamped line per call, appended to the configured
// log file and echoed on the console, filtered by the configured level mask.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/runcontext.h"

namespace tracker {

// Writes one log line unless its level is masked out, then consumes
// logPrefix/logSuffix. A line that cannot be opened or written sets
// ctx.logFailed (the first such line of the run says so on stderr, one that
// cannot be opened also on the console) and returns: the writer never ends
// the run itself.
void writeLogLine(common::RunContext& ctx, char level, std::string_view text);

// A dry run's writer: the line the log would get, on stdout, its action
// lines marked "(dry run) "; no file is opened.
void writeDryRunLine(common::RunContext& ctx, char level, std::string_view text);

// The configured log mask lets lines of the level through.
bool logMaskPasses(const common::RunContext& ctx, char level);

// Makes writeLogLine (writeDryRunLine in a dry run) the run's log writer, its
// mask the run's log filter.
void installLogWriter(common::RunContext& ctx);

}  // namespace tracker
