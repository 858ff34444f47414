// The test seams inside platform: the fault table and the fixed clock. Seam
// builds (CMake option PELORIN_FAULT_SEAM) compile seam.cpp, the only place
// that keeps their state; other builds compile noseam.cpp, where nothing
// fails and the clock is the system's.
#pragma once

#include <ctime>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// True when this call of `kind` on `path` is the one to fail; errno is then set.
bool faultHits(FaultKind kind, std::string_view path);
// The time PELORIN_NOW fixed, if any.
bool fixedTime(std::time_t& out);

}  // namespace platform
