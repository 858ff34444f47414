// The tracker's loader of the control files in the current directory:
// pelorin.cfg, pelorin.ndx, pelorin.msk, pelorin.dmn and pelorin.aka.
#pragma once

#include "common/runcontext.h"

namespace common {

// Fills ctx.config and the loaded lists (and the node index keys), printing
// the loader's console lines and logging through ctx. Ends the run through
// fatalExit when a required file is missing or unusable.
void loadControlFiles(RunContext& ctx);
// The last step of loadControlFiles: pelorin.aka, when it is there (a check
// goes on with it after a pelorin.dmn that stops a run).
void loadAkaList(RunContext& ctx);

}  // namespace common
