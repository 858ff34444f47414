// Reading script lines in parts of at most 254 bytes.
#pragma once

#include <string>

#include "common/runcontext.h"
#include "platform/platform.h"
#include "script/scriptrun.h"

namespace script {

// Takes the text of the script run.fileName and starts its lines from the
// top: the file is opened and read whole, unless this run read it before and
// its identity (device, inode, length, modification time) is unchanged since,
// when the copy of that read serves. A read error shows at the next
// readScriptLine. False with errno when the file cannot be opened.
bool loadScriptText(ScriptRun& run, common::RunContext& ctx);
// The next part of a script line into run.rawLine (up to 254 bytes, stopping
// after a line feed, ending at its first NUL byte) and keeps run.lineNumber.
// False at the end of the script, and when it could not be read; that is
// logged (logUnreadableScript).
bool readScriptLine(ScriptRun& run, common::RunContext& ctx);
// The script file was rewound: the next part read is on line 1.
void restartLineCount(ScriptRun& run);
// Logs "Can't read script %s" at '!'; a read error is not the end of a script.
void logUnreadableScript(const ScriptRun& run, common::RunContext& ctx);
// Removes trailing carriage returns, line feeds and blanks (tabs stay).
void trimLineEnd(std::string& text);

}  // namespace script
