// The run summary: one log line at the end of a run, and the same counts
// with the exit code as a JSON object for monitoring (pelorun --summary-json).
#pragma once

#include <string>

#include "common/runcontext.h"

namespace tracker {

// "Run ended: %lu messages in %.1f s; %lu packed, ... %lu errors".
std::string summaryLine(const common::RunSummary& summary, double seconds);
// One JSON object on one line, ended by a line feed: the exit code, the
// counts of summaryLine under their names and the seconds.
std::string summaryJson(const common::RunSummary& summary, double seconds, int exitCode);
// Logs summaryLine at '#' (a level of the setup's default log mask), for no
// message in particular; texts a script left for the next line are dropped.
void logRunSummary(common::RunContext& ctx, double seconds);
// Replaces `path` whole with summaryJson; false with errno on failure.
bool writeSummaryJson(const std::string& path, const common::RunSummary& summary, double seconds,
                      int exitCode);

}  // namespace tracker
