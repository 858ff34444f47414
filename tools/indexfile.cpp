/*
 * Encodes node index entries in the order given and hands the writing to platform::replaceFile,
 * whose callback returns false at the first record that fails.
 */
#include "tools/indexfile.h"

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
    if (platform::replaceFile(
            path, [&entries](platform::File& file) { return writeRecords(file, entries); }))
        return true;
    // The message takes its reason from errno, so no call that may change errno belongs between
    // the failed replacement and this line.
    error = failure("can't write", path);
    return false;
}

}  // namespace nodelist
