#include "common/busyfile.h"

#include <cerrno>

#include "platform/platform.h"

namespace common {

BusyLock takeBusyLock(const std::string& path) {
    if (platform::fileExists(path)) return BusyLock::Busy;
    std::unique_ptr<platform::File> lock = platform::createExclusive(path);
    if (!lock) return errno == EEXIST ? BusyLock::Busy : BusyLock::NotCreated;
    lock->close();
    return BusyLock::Taken;
}

}  // namespace common
