/*
 * Carries out the undo steps of both guards, each of which finishes its old charge before it takes
 * a new one and tries an undo only once.
 */
#include "common/cleanup.h"

#include <memory>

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
    // Forgotten even when the removal failed, so the destructor does not try again.
    path_.clear();
    return removed;
}

FileCutBack::~FileCutBack() { cutNow(); }

void FileCutBack::hold(std::string path, int64_t length, std::string tail) {
    cutNow();
    path_ = std::move(path);
    open_ = nullptr;
    length_ = length;
    tail_ = std::move(tail);
    holding_ = true;
}

void FileCutBack::hold(platform::File& open, int64_t length, std::string tail) {
    cutNow();
    path_.clear();
    open_ = &open;
    length_ = length;
    tail_ = std::move(tail);
    holding_ = true;
}

void FileCutBack::keep() {
    holding_ = false;
    open_ = nullptr;
}

namespace {

bool cutFile(platform::File& file, int64_t length, const std::string& tail) {
    // The cut comes first, so that the tail lands exactly at the old length and nothing of the
    // longer content follows it.
    if (!file.truncate(length)) return false;
    return tail.empty() || (file.seek(length) && file.write(tail) && file.flush());
}

}  // namespace

bool FileCutBack::cutNow() {
    if (!holding_) return true;
    holding_ = false;
    platform::File* open = open_;
    open_ = nullptr;
    if (open) return cutFile(*open, length_, tail_);
    std::unique_ptr<platform::File> file =
        platform::openFile(path_, "rb+", platform::Links::Refuse);
    if (!file) return false;
    const bool cut = cutFile(*file, length_, tail_);
    // Closing comes first in the condition, so that it also happens after a failed cut.
    return file->close() && cut;
}

}  // namespace common
