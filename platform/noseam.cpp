// Builds without the test seams: no fault fires, the clock is the system's,
// and the environment is not read for either.
#include "platform/seam.h"

namespace platform {

bool faultHits(FaultKind, std::string_view) { return false; }

bool fixedTime(std::time_t&) { return false; }

void loadTestSeams() {}

}  // namespace platform
