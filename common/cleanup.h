// Removal of a file that an action made for its own use (a busy flag it
// raised, pelorin.tmp, a packet it has not finished): the guard removes the
// file when the action ends by any way, a fatal exit included, unless the
// action kept it. Guards nest; each removes only its own file.
#pragma once

#include <string>

namespace common {

class FileCleanup {
  public:
    FileCleanup() = default;
    explicit FileCleanup(std::string path) : path_(std::move(path)) {}
    ~FileCleanup();  // never logs: it may run while a fatal exit unwinds
    FileCleanup(const FileCleanup&) = delete;
    FileCleanup& operator=(const FileCleanup&) = delete;

    // Takes charge of `path` (removing first the file held before).
    void hold(std::string path);
    // The file stays; the guard holds nothing any more.
    void keep() { path_.clear(); }
    // Removes the file now; false when it could not be removed.
    bool removeNow();
    bool holding() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace common
