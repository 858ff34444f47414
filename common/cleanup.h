// The undo steps of the writers as guards: FileCleanup removes a file that an
// action made for its own use (a busy flag it raised, pelorin.tmp, a packet
// or message it has not finished), FileCutBack puts a file that an action
// lengthens back to its former length (a packet, a JAM base file, a flow
// file). A guard undoes when the action ends by any way, a fatal exit
// included, unless the action kept the change. Guards nest; each undoes only
// its own file.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class File;
}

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

class FileCutBack {
  public:
    FileCutBack() = default;
    ~FileCutBack();  // never logs: it may run while a fatal exit unwinds
    FileCutBack(const FileCutBack&) = delete;
    FileCutBack& operator=(const FileCutBack&) = delete;

    // Takes charge of the file at `path`: cut back to `length`, then `tail`
    // written there (a packet's end mark). The file is opened anew for it,
    // so a stream of it must be closed by then (declare it behind the guard).
    void hold(std::string path, int64_t length, std::string tail = {});
    // The same through a stream the caller keeps open while the guard lives.
    void hold(platform::File& open, int64_t length, std::string tail = {});
    // The change stays; the guard holds nothing any more.
    void keep();
    // Cuts back now; false when the file could not be put back.
    bool cutNow();
    bool holding() const { return holding_; }

  private:
    std::string path_;
    platform::File* open_ = nullptr;
    int64_t length_ = 0;
    std::string tail_;
    bool holding_ = false;
};

}  // namespace common
