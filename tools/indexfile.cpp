#include "tools/indexfile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace nodelist {

namespace {

std::string failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

bool writeRecords(platform::File& file, const std::vector<common::NodeIndexEntry>& entries) {
    for (const common::NodeIndexEntry& entry : entries) {
        std::vector<uint8_t> record = common::encodeNodeIndexEntry(entry);
        if (!file.write(record.data(), record.size())) return false;
    }
    return true;
}

}  // namespace

bool writeNodeIndex(const std::string& path, const std::vector<common::NodeIndexEntry>& entries,
                    std::string& error) {
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    auto file = platform::createExclusive(temporary);
    if (!file && errno == EEXIST && platform::removeFile(temporary))
        file = platform::createExclusive(temporary);
    if (!file) {
        error = failure("can't create", temporary);
        return false;
    }
    platform::copyPermissions(path, temporary);
    bool written = writeRecords(*file, entries);
    // On the disk before the rename: a power loss leaves the old index or the
    // new one, never an empty one.
    written = written && file->sync();
    if (!written) error = failure("can't write", temporary);
    if (!file->close() && written) {
        error = failure("can't write", temporary);
        written = false;
    }
    if (written && platform::renameFile(temporary, path)) {
        // The new name on the disk too; should that fail, the index is whole
        // either way.
        platform::syncDirectory(platform::splitPath(path).directory);
        return true;
    }
    if (written) error = failure("can't rename " + temporary + " to", path);
    platform::removeFile(temporary);
    return false;
}

}  // namespace nodelist
