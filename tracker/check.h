// pelorun --check: the control files and the scripts looked at before a
// night's run, without a lock, a log line or any other file written.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/runcontext.h"

namespace tracker {

// The command-line options that change what a run would use.
struct CheckOptions {
    std::optional<std::string> scanMask;                      // /F
    std::optional<std::string> script;                        // /S
    std::vector<std::pair<std::string, std::string>> unpack;  // /U, not carried out
};

// Loads the control files as a run does and prints every problem found, as
// "file:line: message" or "file: message", then a summary line. Returns 0
// when nothing was found, 9 otherwise. A loader's fatal exit (pelorin.cfg,
// pelorin.ndx, memory) ends the check with its own code; a missing or empty
// pelorin.dmn is reported and the check goes on.
int checkNode(common::RunContext& ctx, const CheckOptions& options);

}  // namespace tracker
