// Examination of the body lines of the message under analysis: control
// lines fill the kludge texts, FLAGS marks, dupe and loop verdicts; text
// lines clear isEmpty and count UUE lines.
#pragma once

#include <string_view>

#include "common/runcontext.h"

namespace tracker {

// A line that looks like UUE data: starts with "M", longer than 15
// characters, no byte above 0x60, and only blanks after its first blank.
bool isUueLine(std::string_view line);

// `line` starts with SOH. Unknown control-line names are ignored.
void examineControlLine(common::RunContext& ctx, std::string_view line);
// `line` is a non-empty line that does not start with SOH.
void examineTextLine(common::CurrentMessage& message, std::string_view line);

}  // namespace tracker
