// Checking a script file without a message: what a run would stumble over.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/runcontext.h"

namespace script {

// Receives one problem: the script line (1-based) and the message.
using ProblemReport = std::function<void(size_t line, const std::string& message)>;

// Reads the script `fileName` as a run reads it and reports unknown command
// words, jumps to labels that do not exist, templates that do not exist,
// arguments that do not read as what their command takes, and every part of
// a line past its 254th character that a run reads as a line of its own
// (blanks and line ends alone are harmless there). Arguments are read by
// the run's reader from the list of the command's row. An argument holding
// "~" is expanded at run time and is not looked at; behind one outside
// quotes (its value's blanks separate words) nothing more is. False, with nothing reported, when
// the script cannot be opened (errno set); a read error is logged through ctx as a run logs it.
bool checkScript(common::RunContext& ctx, const std::string& fileName, const ProblemReport& report);

}  // namespace script
