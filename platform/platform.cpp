#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/seam.h"

namespace platform {

// ---- Files -----------------------------------------------------------------

namespace {

constexpr size_t kWholeReadStart = size_t{16} * 1024;
constexpr size_t kWholeReadKept = size_t{1024} * 1024;
constexpr size_t kStreamBuffer = 4096;

}  // namespace

File::File(int fd, std::string_view mode, std::string path)
    : fd_(fd), mode_(mode), path_(std::move(path)) {}

File::~File() {
    if (stream_)
        std::fclose(stream_);
    else if (fd_ >= 0)
        ::close(fd_);
}

bool File::makeStream() {
    if (stream_) return true;
    stream_ = ::fdopen(fd_, mode_.c_str());
    if (!stream_) return fail();
    buffer_.reset(new char[kStreamBuffer]);
    std::setvbuf(stream_, buffer_.get(), _IOFBF, kStreamBuffer);
    return true;
}

// stdio needs a flush or a seek between writing and reading on one stream.
bool File::prepareRead() {
    if (last_ == LastAccess::Write && std::fflush(stream_) != 0) return fail();
    last_ = LastAccess::Read;
    return true;
}

bool File::prepareWrite() {
    if (last_ == LastAccess::Read && fseeko(stream_, 0, SEEK_CUR) != 0) return fail();
    last_ = LastAccess::Write;
    return true;
}

size_t File::read(void* buffer, size_t n) {
    if (!isOpen() || !makeStream() || !prepareRead()) return 0;
    if (faultHits(FaultKind::Read, path_)) {
        fail();
        return 0;
    }
    size_t got = std::fread(buffer, 1, n, stream_);
    if (got < n && std::ferror(stream_)) fail();
    return got;
}

int File::getByte() {
    if (!isOpen() || !makeStream()) return -1;
    if (last_ != LastAccess::Read && !prepareRead()) return -1;
    if (faultHits(FaultKind::Read, path_)) {
        fail();
        return -1;
    }
    int c = std::getc(stream_);
    if (c == EOF) {
        if (std::ferror(stream_)) fail();
        return -1;
    }
    return c;
}

size_t File::readUntil(std::string& out, char stop, size_t limit) {
    if (!isOpen() || !makeStream() || !prepareRead()) return 0;
    if (faultHits(FaultKind::Read, path_)) {
        fail();
        return 0;
    }
    size_t got = 0;
    while (got < limit) {
        int c = getc_unlocked(stream_);
        if (c == EOF) {
            if (std::ferror(stream_)) fail();
            break;
        }
        out.push_back(static_cast<char>(c));
        ++got;
        if (c == static_cast<unsigned char>(stop)) break;
    }
    return got;
}

namespace {

// The file at `fd` from its first byte, read into a buffer kept from call to
// call that is never cleared (a string's resize would zero-fill what the read
// then overwrites), up to the end or until more than `limit` bytes are in;
// false with errno on a read error.
bool readAllOf(int fd, std::string& out, size_t limit) {
    static std::unique_ptr<char[]> scratch;
    static size_t scratchSize = 0;
    if (!scratch) {
        scratchSize = kWholeReadStart;
        scratch.reset(new char[scratchSize]);
    }
    const size_t wanted = limit == SIZE_MAX ? SIZE_MAX : limit + 1;
    // A short read is the end of a regular file.
    size_t got = 0;
    for (;;) {
        const size_t room = std::min(scratchSize, wanted) - got;
        ssize_t n;
        do {
            n = ::pread(fd, scratch.get() + got, room, static_cast<off_t>(got));
        } while (n < 0 && errno == EINTR);
        if (n < 0) return false;
        got += static_cast<size_t>(n);
        if (static_cast<size_t>(n) < room || got == wanted) break;
        std::unique_ptr<char[]> larger(new char[2 * scratchSize]);
        std::memcpy(larger.get(), scratch.get(), got);
        scratch = std::move(larger);
        scratchSize *= 2;
    }
    out.assign(scratch.get(), got);
    if (scratchSize > kWholeReadKept) {  // a large file's buffer is not kept for the run
        scratch.reset();
        scratchSize = 0;
    }
    return true;
}

}  // namespace

bool File::readWhole(std::string& out, size_t limit) {
    out.clear();
    if (!isOpen() || !prepareRead()) return false;
    if (faultHits(FaultKind::Read, path_)) return fail();
    if (!readAllOf(fd_, out, limit)) {
        out.clear();
        return fail();
    }
    return true;
}

size_t File::readAt(int64_t offset, void* buffer, size_t n) {
    if (!isOpen() || !prepareRead()) return 0;
    if (faultHits(FaultKind::Read, path_)) {
        fail();
        return 0;
    }
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd_, static_cast<char*>(buffer) + got, n - got,
                            static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) fail();
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}

bool File::write(const void* buffer, size_t n) {
    if (!isOpen() || !makeStream() || !prepareWrite()) return false;
    if (faultHits(FaultKind::Write, path_)) return fail();
    if (faultHits(FaultKind::ShortWrite, path_)) {
        int e = errno;
        std::fwrite(buffer, 1, n > 1 ? n / 2 : n, stream_);
        std::fflush(stream_);
        errno = e;
        return fail();
    }
    if (std::fwrite(buffer, 1, n, stream_) != n) return fail();
    return true;
}

namespace {

bool writeAllAt(int fd, const char* bytes, size_t n, int64_t offset) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pwrite(fd, bytes + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

bool File::writeAt(int64_t offset, std::string_view bytes) {
    if (!isOpen()) return false;
    // Unwritten bytes go out first; what the stream read ahead is dropped, so
    // that its next reads see these bytes.
    if (!flushStream()) return fail();
    if (faultHits(FaultKind::Write, path_)) return fail();
    if (faultHits(FaultKind::ShortWrite, path_)) {
        int e = errno;
        writeAllAt(fd_, bytes.data(), bytes.size() > 1 ? bytes.size() / 2 : bytes.size(), offset);
        errno = e;
        return fail();
    }
    if (!writeAllAt(fd_, bytes.data(), bytes.size(), offset)) return fail();
    return true;
}

bool File::seek(int64_t offset, int whence) {
    if (!isOpen()) return false;
    if (faultHits(FaultKind::Seek, path_) || !makeStream() ||
        fseeko(stream_, static_cast<off_t>(offset), whence) != 0)
        return fail();
    last_ = LastAccess::None;
    return true;
}

int64_t File::tell() {
    if (!isOpen() || !makeStream()) return -1;
    int64_t at = static_cast<int64_t>(ftello(stream_));
    if (at < 0) fail();
    return at;
}

int64_t File::size() {
    if (!isOpen()) return -1;
    struct stat st;
    if (!flushStream() || fstat(fd_, &st) != 0) {
        fail();
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool File::truncate(int64_t length) {
    if (!isOpen()) return false;
    if (!flushStream() || faultHits(FaultKind::Truncate, path_) ||
        ftruncate(fd_, static_cast<off_t>(length)) != 0)
        return fail();
    return true;
}

bool File::flush() {
    if (!isOpen()) return false;
    if (faultHits(FaultKind::Write, path_) || !flushStream()) return fail();
    return true;
}

bool File::sync() {
    if (!isOpen()) return false;
    if (faultHits(FaultKind::Sync, path_) || !flushStream() || ::fsync(fd_) != 0) return fail();
    return true;
}

bool File::tryLock() {
    if (!isOpen()) return false;
    if (faultHits(FaultKind::Lock, path_)) return false;
    return ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

bool File::sameFileAs(const std::string& path) {
    if (!isOpen()) return false;
    struct stat opened, named;
    return ::fstat(fd_, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool File::close() {
    if (!isOpen()) return false;
    std::FILE* s = stream_;
    const int fd = fd_;
    stream_ = nullptr;
    fd_ = -1;
    const auto closeIt = [s, fd] { return (s ? std::fclose(s) : ::close(fd)) == 0; };
    if (faultHits(FaultKind::Close, path_)) {
        int e = errno;
        closeIt();
        errno = e;
        return false;
    }
    return closeIt();
}

namespace {

// The open(2) flags of an fopen mode ("r", "w" or "a", then "b" and "+" in
// any order).
int openFlags(std::string_view mode) {
    const bool update = mode.find('+') != std::string_view::npos;
    const int access = update ? O_RDWR : mode.front() == 'r' ? O_RDONLY : O_WRONLY;
    if (mode.front() == 'w') return access | O_CREAT | O_TRUNC;
    if (mode.front() == 'a') return access | O_CREAT | O_APPEND;
    return access;
}

}  // namespace

std::unique_ptr<File> openDiscard() { return openFile("/dev/null", "wb"); }

std::unique_ptr<File> openFile(const std::string& path, const char* mode, Links links) {
    if (faultHits(FaultKind::Open, path)) return nullptr;
    // Close-on-exec: EXEC children inherit nothing. O_NOFOLLOW: a symbolic
    // link as the last component fails with ELOOP before anything is created
    // or truncated.
    const int flags = openFlags(mode) | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    // A directory opens under POSIX for reading only (writing modes fail with
    // EISDIR); DOS refused it.
    const bool readOnly = std::strpbrk(mode, "wa+") == nullptr;
    struct stat st;
    if (readOnly && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return nullptr;
    }
    return std::unique_ptr<File>(new File(fd, mode, path));
}

std::unique_ptr<File> createExclusive(const std::string& path, bool readable,
                                      std::optional<unsigned> mode) {
    if (faultHits(FaultKind::Open, path)) return nullptr;
    // Without `mode` the bits are 0666 less the umask, as for every other
    // file the programs create.
    const unsigned bits = mode ? *mode & 07777 : 0666;
    const int fd =
        ::open(path.c_str(), (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC, bits);
    if (fd < 0) return nullptr;
    // The umask may have taken bits away; the file gets exactly `bits`.
    if (mode && ::fchmod(fd, bits) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<File>(new File(fd, readable ? "wb+" : "wb", path));
}

bool removeFile(const std::string& path) {
    if (faultHits(FaultKind::Unlink, path)) return false;
    return ::unlink(path.c_str()) == 0;
}

bool linkFile(const std::string& existing, const std::string& newName) {
    if (faultHits(FaultKind::Link, existing)) return false;
    return ::link(existing.c_str(), newName.c_str()) == 0;
}

bool syncDirectory(const std::string& directory) {
    if (faultHits(FaultKind::Sync, directory)) return false;
    int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    const int e = errno;
    ::close(fd);
    errno = e;
    return synced;
}

bool renameFile(const std::string& from, const std::string& to) {
    if (faultHits(FaultKind::Rename, from)) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool makeDirectory(const std::string& path) {
    if (faultHits(FaultKind::Mkdir, path)) return false;
    return ::mkdir(path.c_str(), 0755) == 0;
}

bool copyPermissions(const std::string& from, const std::string& to) {
    struct stat st;
    return ::stat(from.c_str(), &st) == 0 && ::chmod(to.c_str(), st.st_mode & 07777) == 0;
}

namespace {

FileIdentity identityOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
            static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

bool fileIdentity(const std::string& path, FileIdentity& out, Links links) {
    struct stat st;
    if ((links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return false;
    out = identityOf(st);
    return true;
}

bool File::identity(FileIdentity& out) {
    struct stat st;
    if (!isOpen() || !flushStream() || ::fstat(fd_, &st) != 0) return false;
    out = identityOf(st);
    return true;
}

bool modificationTime(const std::string& path, int64_t& nanoseconds) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    nanoseconds = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool isSymbolicLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string followLinks(const std::string& path) {
    std::string at = path;
    for (int hop = 0; hop < 40 && isSymbolicLink(at); ++hop) {
        std::array<char, 4096> target;
        const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<size_t>(length) == target.size()) break;
        const std::string name(target.data(), static_cast<size_t>(length));
        const PathParts parts = splitPath(at);
        at = name.front() == '/' ? name : parts.drive + parts.directory + name;
    }
    return at;
}

PathKind pathKind(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return PathKind::Missing;
    return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::File;
}

bool mayWrite(const std::string& path) {
    const int mode = pathKind(path) == PathKind::Directory ? W_OK | X_OK : W_OK;
    return ::access(path.c_str(), mode) == 0;
}

bool changeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

bool replaceFile(const std::string& path, const std::function<bool(File&)>& write,
                 std::optional<unsigned> mode) {
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    const auto create = [&] { return createExclusive(temporary, false, mode); };
    auto file = create();
    // A temporary left by a run that died under this process id.
    if (!file && errno == EEXIST && removeFile(temporary)) file = create();
    if (!file) return false;
    if (!mode) copyPermissions(path, temporary);
    bool ok = write(*file) && file->sync();
    int error = errno;
    if (!file->close() && ok) {
        ok = false;
        error = errno;
    }
    if (ok && renameFile(temporary, path)) {
        // Should this fail, the file is whole either way.
        const PathParts parts = splitPath(path);
        syncDirectory(parts.drive + parts.directory);
        return true;
    }
    if (ok) error = errno;
    removeFile(temporary);
    errno = error;
    return false;
}

bool readWholeFile(const std::string& path, std::string& out) {
    out.clear();
    auto f = openFile(path, "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = f->read(buf, sizeof buf)) > 0) out.append(buf, n);
    return !f->hasFailed();
}

bool syncFileSystem(const std::string& directory) {
    if (faultHits(FaultKind::Sync, directory)) return false;
    int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = ::syncfs(fd) == 0;
    int e = errno;
    ::close(fd);
    errno = e;
    return synced;
}

// ---- Directory search --------------------------------------------------------

// Follows symbolic links, as the search does for every name.
static bool isRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

static char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool wildcardMatch(std::string_view p, std::string_view n) {
    if (p == "*.*") return true;
    // Iterative match with backtracking over the last star.
    size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || lowerAscii(p[pi]) == lowerAscii(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ni;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

bool nameLess(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        bool da = a[i] >= '0' && a[i] <= '9', db = b[j] >= '0' && b[j] <= '9';
        if (da && db) {
            size_t si = i, sj = j;
            while (si < a.size() && a[si] == '0') ++si;
            while (sj < b.size() && b[sj] == '0') ++sj;
            size_t ei = si, ej = sj;
            while (ei < a.size() && a[ei] >= '0' && a[ei] <= '9') ++ei;
            while (ej < b.size() && b[ej] >= '0' && b[ej] <= '9') ++ej;
            if (ei - si != ej - sj) return ei - si < ej - sj;
            int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj));
            if (c != 0) return c < 0;
            if (ei - i != ej - j) return ei - i < ej - j;  // fewer leading zeros first
            i = ei;
            j = ej;
            continue;
        }
        char ca = lowerAscii(a[i]), cb = lowerAscii(b[j]);
        if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;  // names equal but for letter case: a stable tie-break
}

namespace {

constexpr std::string_view kNumberedExtension = ".msg";

// The number of a name that it writes back exactly: "<digits>.msg", no
// leading zero, below kFoundNumber; 0 for any other name.
uint32_t messageNumber(std::string_view name) {
    if (!name.ends_with(kNumberedExtension)) return 0;
    const std::string_view digits = name.substr(0, name.size() - kNumberedExtension.size());
    if (digits.empty() || digits.size() > 10 || digits[0] < '1' || digits[0] > '9') return 0;
    uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value < kFoundValue ? static_cast<uint32_t>(value) : 0;
}

// The text of a name held as a number.
struct NumberedName {
    char text[16];
    size_t size;
    explicit NumberedName(uint32_t number) {
        size = static_cast<size_t>(std::to_chars(text, text + 10, number).ptr - text);
        kNumberedExtension.copy(text + size, kNumberedExtension.size());
        size += kNumberedExtension.size();
    }
    std::string_view view() const { return {text, size}; }
};

std::string_view pooledName(const FindState& state, uint32_t entry) {
    return state.pool.data() + (entry & kFoundValue);
}

bool entryLess(const FindState& state, uint32_t a, uint32_t b) {
    const bool numberA = (a & kFoundNumber) != 0, numberB = (b & kFoundNumber) != 0;
    if (numberA && numberB) return (a & kFoundValue) < (b & kFoundValue);
    if (numberA) return nameLess(NumberedName(a & kFoundValue).view(), pooledName(state, b));
    if (numberB) return nameLess(pooledName(state, a), NumberedName(b & kFoundValue).view());
    return nameLess(pooledName(state, a), pooledName(state, b));
}

bool isSearchedName(std::string_view pattern, std::string_view name) {
    return name != "." && name != ".." && wildcardMatch(pattern, name);
}

}  // namespace

int findFirst(const std::string& mask, int /*attributes*/, FindState& state) {
    state = FindState{};
    size_t cut = mask.find_last_of("/\\");
    std::string dir =
        cut == std::string::npos ? std::string(".") : nativeSeparators(mask.substr(0, cut + 1));
    std::string pattern = cut == std::string::npos ? mask : mask.substr(cut + 1);
    state.directory = dir;
    if (pattern.empty()) return -1;
    DIR* d = opendir(dir.c_str());
    if (!d) {
        state.error = errno;
        return -1;
    }
    // The list lasts the whole scan: a first pass over the names sizes it,
    // so that it is made once, without the copies and spare room of growth.
    size_t names = 0, pooled = 0;
    while (dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        if (!isSearchedName(pattern, name)) continue;
        ++names;
        if (messageNumber(name) == 0) pooled += name.size() + 1;
    }
    rewinddir(d);
    state.entries.reserve(names);
    state.pool.reserve(pooled);
    while (dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        if (!isSearchedName(pattern, name)) continue;
        bool link = e->d_type == DT_LNK;
        if (e->d_type != DT_REG) {
            const std::string path = dir == "." ? std::string(name) : dir + std::string(name);
            if (!isRegularFile(path)) continue;
            if (e->d_type == DT_UNKNOWN) link = isSymbolicLink(path);
        }
        const uint32_t number = messageNumber(name);
        if (number != 0) {
            state.entries.push_back(number | kFoundNumber | (link ? kFoundLink : 0));
        } else {
            state.entries.push_back(static_cast<uint32_t>(state.pool.size()) |
                                    (link ? kFoundLink : 0));
            state.pool.append(name).push_back('\0');
        }
    }
    closedir(d);
    std::sort(state.entries.begin(), state.entries.end(),
              [&state](uint32_t a, uint32_t b) { return entryLess(state, a, b); });
    return findNext(state);
}

int findNext(FindState& state) {
    if (state.next >= state.entries.size()) return -1;
    const uint32_t entry = state.entries[state.next++];
    if (entry & kFoundNumber)
        state.name.assign(NumberedName(entry & kFoundValue).view());
    else
        state.name.assign(pooledName(state, entry));
    state.isLink = (entry & kFoundLink) != 0;
    return 0;
}

bool fileExists(const std::string& path) {
    // A plain name that exists as written needs no directory search.
    size_t cut = path.find_last_of("/\\");
    std::string_view name = std::string_view(path).substr(cut == std::string::npos ? 0 : cut + 1);
    if (!name.empty() && name.find_first_of("*?") == std::string_view::npos && isRegularFile(path))
        return true;
    FindState st;
    return findFirst(path, kSearchAttributes, st) == 0;
}

// ---- Paths -------------------------------------------------------------------

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string nativeSeparators(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

PathParts splitPath(std::string_view path) {
    PathParts p;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        p.drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    size_t cut = path.find_last_of("/\\");
    std::string_view last = path;
    if (cut != std::string_view::npos) {
        p.directory = std::string(path.substr(0, cut + 1));
        last = path.substr(cut + 1);
    }
    size_t dot = last.rfind('.');
    if (dot == std::string_view::npos) {
        p.name = std::string(last);
    } else {
        p.name = std::string(last.substr(0, dot));
        p.extension = std::string(last.substr(dot));
    }
    return p;
}

std::string joinPath(std::string_view directory, std::string_view name) {
    std::string out(directory);
    if (!out.empty() && !isSeparator(out.back())) out.push_back('/');
    out.append(name);
    return out;
}

// ---- Clock -------------------------------------------------------------------

std::time_t now() {
    std::time_t fixed = 0;
    return fixedTime(fixed) ? fixed : std::time(nullptr);
}

std::chrono::steady_clock::time_point monotonicNow() {
    std::time_t fixed = 0;
    return fixedTime(fixed) ? std::chrono::steady_clock::time_point()
                            : std::chrono::steady_clock::now();
}

std::tm localTime(std::time_t t) {
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

void sleepOneSecond() { ::sleep(1); }

// ---- Process -------------------------------------------------------------------

int processId() { return static_cast<int>(::getpid()); }

size_t openFileLimit() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    return limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<size_t>(limit.rlim_cur);
}

bool outputIsTerminal() {
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal;
}

}  // namespace platform
