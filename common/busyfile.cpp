#include "common/busyfile.h"

#include <cerrno>
#include <charconv>
#include <string_view>

namespace common {

namespace {

// A file that vanishes between the tests again and again means that other
// runs come and go; after this many rounds the run counts it as busy.
constexpr int kAttempts = 8;

enum class TakeOver { Taken, Busy, Vanished };

// The process id that a busy file holds: its whole content is a decimal
// number above 0, a line end may follow. 0 for anything else.
int processIdIn(platform::File& file) {
    char text[24];
    if (!file.seek(0)) return 0;
    std::string_view content(text, file.read(text, sizeof text));
    if (content.ends_with('\n')) content.remove_suffix(1);
    if (content.ends_with('\r')) content.remove_suffix(1);
    int id = 0;
    const char* end = content.data() + content.size();
    auto [stop, error] = std::from_chars(content.data(), end, id);
    return error == std::errc() && stop == end && id > 0 ? id : 0;
}

// Puts this process's id into the locked busy file. A failed write leaves a
// file without an id, which other runs take for busy as long as it is there.
void writeOwnProcessId(platform::File& file) {
    if (file.truncate(0) && file.seek(0)) {
        file.write(std::to_string(platform::processId()) + "\n");
        file.flush();
    }
}

// This run's busy file under a private name beside `path`, the process id in
// it and the lock held, ready to be put in place whole; nullptr with errno.
std::unique_ptr<platform::File> draftWithProcessId(const std::string& draft) {
    platform::removeFile(draft);  // only a dead run with this process id left one
    auto file = platform::createExclusive(draft, true);
    if (file && file->tryLock()) writeOwnProcessId(*file);
    return file;
}

std::string draftName(const std::string& path) {
    return path + "." + std::to_string(platform::processId());
}

// Creates the busy file with this run's process id already in it: the draft
// is linked to `path`, so that a run killed at any moment leaves either no
// busy file or one with its process id (which the next run can tell stale).
// Where the file system has no links the file is created under its own name,
// the id written behind. nullptr with errno (EEXIST: there is one already).
std::unique_ptr<platform::File> createWithProcessId(const std::string& path) {
    const std::string draft = draftName(path);
    auto file = draftWithProcessId(draft);
    if (!file) return nullptr;
    const bool linked = platform::linkFile(draft, path);
    const int error = errno;
    platform::removeFile(draft);
    if (linked) return file;
    errno = error;
    if (error == EEXIST) return nullptr;
    file = platform::createExclusive(path, true);
    if (file && file->tryLock()) writeOwnProcessId(*file);
    return file;
}

// Puts this run's busy file in place of the stale one whose lock `stale`
// holds: the draft renamed over it, so that the file never stands empty.
// Should the draft fail, the stale file is written over in place.
std::unique_ptr<platform::File> replaceStale(const std::string& path,
                                             std::unique_ptr<platform::File> stale) {
    const std::string draft = draftName(path);
    if (auto own = draftWithProcessId(draft)) {
        if (platform::renameFile(draft, path)) return own;
        platform::removeFile(draft);
    }
    writeOwnProcessId(*stale);
    return stale;
}

}  // namespace

void BusyLock::release() {
    if (!file_) return;
    if (file_->sameFileAs(path_)) platform::removeFile(path_);
    file_->close();
    file_.reset();
}

namespace {

// Takes over the existing busy file when it holds a process id whose lock is
// free. The id is read before the lock is tried, so that a new file whose
// owner has not locked it yet is never locked by anyone else.
TakeOver takeOverStale(const std::string& path, std::unique_ptr<platform::File>& owned,
                       int& staleProcess) {
    auto file = platform::openFile(path, "r+b");
    if (!file)
        return errno == ENOENT && !platform::fileExists(path) ? TakeOver::Vanished : TakeOver::Busy;
    if (processIdIn(*file) == 0 || !file->tryLock()) return TakeOver::Busy;
    // Its owner may have ended and removed it since it was opened.
    if (!file->sameFileAs(path)) return TakeOver::Vanished;
    const int holder = processIdIn(*file);
    if (holder == 0) return TakeOver::Busy;
    owned = replaceStale(path, std::move(file));
    staleProcess = holder;
    return TakeOver::Taken;
}

}  // namespace

BusyLock takeBusyLock(const std::string& path) {
    BusyLock lock(path);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!platform::fileExists(path)) {
            lock.file_ = createWithProcessId(path);
            if (lock.file_) {
                lock.state_ = BusyState::Taken;
                return lock;
            }
            if (errno != EEXIST) {
                lock.state_ = BusyState::NotCreated;
                return lock;
            }
        }
        switch (takeOverStale(path, lock.file_, lock.staleProcess_)) {
            case TakeOver::Taken:
                lock.state_ = BusyState::Taken;
                return lock;
            case TakeOver::Busy:
                return lock;
            case TakeOver::Vanished:
                break;
        }
    }
    return lock;
}

}  // namespace common
