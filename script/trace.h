// The trace of script runs on standard error (pelorun --trace): each command
// line as prepared, its command, and the condition state after it.
#pragma once

#include <string_view>

#include "common/runcontext.h"
#include "script/commands.h"
#include "script/scriptrun.h"

namespace script {

// "<script>: runs over <message>".
void traceScriptStart(const common::RunContext& ctx, const ScriptRun& run);
// "<script>:<line>: <prepared> -> <COMMAND>: result <r>, previous <p>" for
// the command of script line `line` after it ran; the prepared line is the
// line after macros, its prefixes included. `command` is nullptr for a word
// that is no command.
void traceLine(const ScriptRun& run, size_t line, std::string_view prepared,
               const ScriptCommand* command);
// "<script>:<line>: ends: <why>", or "<script>: ends: <why>" for line 0.
void traceScriptEnd(const ScriptRun& run, size_t line, std::string_view why);

}  // namespace script
