// The tracker's loader of the control files in the current directory:
// pelorin.cfg, pelorin.ndx, pelorin.msk, pelorin.dmn, pelorin.aka and
// pelorin.lnk.
#pragma once

#include "common/runcontext.h"

namespace common {

// Fills ctx.config and the loaded lists (and the node index keys), printing
// the loader's console lines and logging through ctx. Ends the run through
// fatalExit when a required file is missing or unusable.
void loadControlFiles(RunContext& ctx);
// The last steps of loadControlFiles: pelorin.aka and pelorin.lnk, each when
// it is there (a check goes on with them after a pelorin.dmn that stops a run).
void loadAkaList(RunContext& ctx);
void loadLinkList(RunContext& ctx);

}  // namespace common
