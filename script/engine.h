// The script engine: runs the script list over the current message.
#pragma once

#include "common/runcontext.h"

namespace script {

// Runs every script of the list in order over ctx.message (file open); stops
// the list when afterDeleteMove is 2 and the message is gone.
void runScripts(common::RunContext& ctx);
// Runs one script to its end. A script file that cannot be opened ends the
// program through fatalExit with code 5.
void runScript(common::RunContext& ctx, const common::ScriptEntry& entry);

}  // namespace script
