// Message analysis: reads the message at ctx.message.path, fills
// ctx.message with its header, control lines and verdicts, runs the scripts
// over it and leaves it closed.
#pragma once

#include "common/runcontext.h"

namespace tracker {

// Analyses the message ctx.message.path and runs the scripts over it.
// A message that cannot be opened is logged and left untouched; one that
// memory cannot hold is logged and let go, and the run goes on.
void analyseMessage(common::RunContext& ctx);

}  // namespace tracker
