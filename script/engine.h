// The script engine: runs the script list over the current message.
#pragma once

#include "common/runcontext.h"

namespace script {

// Runs every script of the list in order over ctx.message (file open).
void runScripts(common::RunContext& ctx);

}  // namespace script
