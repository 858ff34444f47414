// The busy file that keeps two runs of the tracker, or the tracker and the
// setup, apart.
#pragma once

#include <string>

namespace common {

inline constexpr const char* kBusyFile = "pelorin.bsy";

enum class BusyLock {
    Taken,       // created by this run, which removes it at its end
    Busy,        // another run holds it
    NotCreated,  // it could not be created for another reason; the run goes on
};

// Tests for the busy file and creates it exclusively, so that two runs
// started at the same moment cannot both go on.
BusyLock takeBusyLock(const std::string& path = kBusyFile);

}  // namespace common
