#include "common/cleanup.h"

#include "platform/platform.h"

namespace common {

FileCleanup::~FileCleanup() { removeNow(); }

void FileCleanup::hold(std::string path) {
    removeNow();
    path_ = std::move(path);
}

bool FileCleanup::removeNow() {
    if (path_.empty()) return true;
    bool removed = platform::removeFile(path_);
    path_.clear();
    return removed;
}

}  // namespace common
