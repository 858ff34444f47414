// The small platform layer in place of the DOS services: files, directory
// search, path split and join, clock. Every file operation of the system goes
// through here, so that tests can make the n-th call of a kind fail.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- Files ---------------------------------------------------------------

// Whether a symbolic link as the last component of a path is followed. The
// files the programs open for update or create in place (messages, packets,
// flow and request files, JAM bases, lastread, busy flags) refuse one, so that
// a link planted in a directory cannot lead a write into another file; the
// directories on the way may be links.
enum class Links : uint8_t { Follow, Refuse };

// What tells one state of a file from another: the file (device and inode),
// its length and its modification time in nanoseconds.
struct FileIdentity {
    uint64_t device = 0, inode = 0;
    int64_t size = -1, modified = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A buffered file. Modes are those of fopen ("rb", "rb+", "wb", "wb+", "ab",
// "a+b" ...); the buffer is made by the first call that reads or writes
// through it, so that a file used only by the calls straight to the system
// (readWhole, readAt, writeAt, size) costs no more than its open and close. Every call reports
// failure through its result and errno. Files are opened close-on-exec. A stream open for update
// may switch between reading and writing freely: the file puts in the seek that stdio needs. Any
// failing read, write, seek, truncate or size query marks the file as failed. For the fault seam
// each read and getByte counts as one read call, each write and flush as one write call.
class File {
  public:
    ~File();  // closes if still open; errors at that point are ignored
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reads up to n bytes; returns the count delivered (short at end of file
    // or on error).
    size_t read(void* buffer, size_t n);
    // One byte, or -1 at end of file or on error.
    int getByte();
    // Appends bytes to `out` up to and including the first `stop`, at most
    // `limit` of them; returns the count appended (short of `limit` without
    // `stop` at end of file or on error). One read call for the fault seam.
    size_t readUntil(std::string& out, char stop, size_t limit);
    // The whole file from its first byte into `out` (its capacity reused),
    // straight from the system in one go; the stream's position is left as
    // it was. A file longer than `limit` is read only as far as its first
    // limit + 1 bytes (out.size() > limit tells). One read call for the fault
    // seam; false on a read error, with `out` empty.
    bool readWhole(std::string& out, size_t limit = SIZE_MAX);
    // Up to n bytes from `offset`, straight from the system; the stream's
    // position is left as it was. Returns the count (short at the end of the
    // file or on error). One read call for the fault seam.
    size_t readAt(int64_t offset, void* buffer, size_t n);
    // Writes all n bytes; false when fewer were written.
    bool write(const void* buffer, size_t n);
    // Writes all n bytes at `offset` straight to the system, after what the
    // stream holds unwritten; the stream's position is left as it was and its
    // later reads see the new bytes. One write call for the fault seam; false
    // when fewer were written.
    bool writeAt(int64_t offset, std::string_view bytes);
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    bool seek(int64_t offset, int whence = SEEK_SET);
    int64_t tell();
    int64_t size();                 // length of the file, position unchanged
    bool truncate(int64_t length);  // flushes first
    bool flush();
    // Flushes and has the system put the data on the disk (fsync); a sync
    // call for the fault seam.
    bool sync();
    bool close();  // flushes and closes; false when data may be lost
    // Takes the exclusive advisory lock (flock) without waiting; false with
    // errno EWOULDBLOCK while another open of the file holds it. The lock lasts
    // until the file is closed or the process ends. A lock call for the seam.
    bool tryLock();
    // The file now named `path` is this open file (same device and inode).
    bool sameFileAs(const std::string& path);
    // This open file's identity (fstat); false with errno.
    bool identity(FileIdentity& out);
    // A call on this file failed (not end of file): tells a short read caused
    // by an error from the end of the file.
    bool hasFailed() const { return failed_; }
    // Marks the file as failed: what was copied into it is incomplete because
    // its source could not be read, which the writer's check of hasFailed sees.
    void markFailed() { failed_ = true; }

    const std::string& path() const { return path_; }

  private:
    friend std::unique_ptr<File> openFile(const std::string&, const char*, Links);
    friend std::unique_ptr<File> createExclusive(const std::string&, bool, std::optional<unsigned>);
    // A file open at `fd` whose stream (of fopen's `mode`) is made when a
    // buffered call first needs it: the calls straight to the system need none.
    File(int fd, std::string_view mode, std::string path);
    enum class LastAccess : uint8_t { None, Read, Write };
    bool isOpen() const { return fd_ >= 0; }
    bool makeStream();
    bool flushStream() { return !stream_ || std::fflush(stream_) == 0; }
    bool prepareRead();
    bool prepareWrite();
    bool fail() {
        failed_ = true;
        return false;
    }
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    std::string mode_;
    std::unique_ptr<char[]> buffer_;  // the stream's buffer: no size query to choose one
    std::string path_;
    bool failed_ = false;
    LastAccess last_ = LastAccess::None;
};

// nullptr with errno set when the file cannot be opened; ELOOP when `links`
// refuses the symbolic link that `path` names.
std::unique_ptr<File> openFile(const std::string& path, const char* mode,
                               Links links = Links::Follow);
// A file that takes every write and keeps nothing (the null device): a dry
// run writes its texts there, so that they are built and read as a run
// builds them. nullptr with errno when it cannot be opened.
std::unique_ptr<File> openDiscard();
// Creates a new file that must not exist yet (O_CREAT|O_EXCL), opened for
// writing ("wb", or "wb+" when readable is set), with the permission bits
// 0666 less the umask, or exactly `mode`. nullptr with errno (EEXIST when it
// exists, a symbolic link included: none is followed).
std::unique_ptr<File> createExclusive(const std::string& path, bool readable = false,
                                      std::optional<unsigned> mode = std::nullopt);

bool removeFile(const std::string& path);
// Gives the file `existing` the further name `newName`, which must not exist
// yet (a hard link): false with errno EEXIST when it does, or another errno
// where the file system has no links. A link call for the fault seam.
bool linkFile(const std::string& existing, const std::string& newName);
// Has the system put the directory's entries on the disk, so that a rename
// into it survives a power loss ("" = the current directory). A sync call.
bool syncDirectory(const std::string& directory);
bool renameFile(const std::string& from, const std::string& to);
bool makeDirectory(const std::string& path);
// Gives `to` the permission bits of `from`; false when either is missing.
bool copyPermissions(const std::string& from, const std::string& to);
// The identity of the file that `path` names, a symbolic link as its last
// component followed (stat) or taken for itself (lstat); false with errno.
bool fileIdentity(const std::string& path, FileIdentity& out, Links links = Links::Follow);
// Modification time of a file or directory in nanoseconds; false with errno.
bool modificationTime(const std::string& path, int64_t& nanoseconds);
// Replaces `path` whole: `write` fills a new file beside it (a temporary
// name), which is flushed to the disk and renamed over `path`, the directory
// synced after; the old file's permission bits are kept, or, with `mode`, the
// new file has exactly those bits from its creation on (for files that hold a
// secret). A power loss leaves the old file or the new one. On failure the
// temporary is removed, `path` is as it was, and false comes back with errno set.
bool replaceFile(const std::string& path, const std::function<bool(File&)>& write,
                 std::optional<unsigned> mode = std::nullopt);
// Whole file into memory; false with errno on failure.
bool readWholeFile(const std::string& path, std::string& out);
// Has the system put everything written so far to the file system that
// holds `directory` on the disk (syncfs), so that the files made there, data
// and names, survive a power loss ("" = the current directory). A sync call.
bool syncFileSystem(const std::string& directory);

// The write-back of the file system that holds a directory ("" = the current
// one) started early, on a second thread (syncfs there), so that the
// syncFileSystem that must wait for it finds less left to write. It promises
// nothing itself and is no call of the fault seam: only syncFileSystem puts
// files on the disk for sure. The destructor waits for the one under way.
class WriteBack {
  public:
    explicit WriteBack(std::string directory);
    ~WriteBack();
    WriteBack(const WriteBack&) = delete;
    WriteBack& operator=(const WriteBack&) = delete;
    // Starts one; false (nothing done) while the last one is still under way.
    bool start();

  private:
    struct Worker;
    std::string directory_;
    std::unique_ptr<Worker> worker_;
};

// Removes every file of `paths`, several at a time (an unlink that waits for
// the device does not hold up the next). Gives for each path 0 when it was
// removed, else the errno. One unlink call of the fault seam each, in order.
std::vector<int> removeFiles(const std::vector<std::string>& paths);

// The path's last component is a symbolic link (lstat), whatever it names.
bool isSymbolicLink(const std::string& path);
// The path a chain of symbolic links from `path` ends at, whether that exists
// or not (a link's relative target is taken from the link's directory);
// `path` when it names no link. After 40 links the chain ends where it is.
std::string followLinks(const std::string& path);

enum class PathKind : uint8_t { Missing, File, Directory };
// What the path names, symbolic links followed (a device counts as a file);
// Missing with errno set when it cannot be looked at.
PathKind pathKind(const std::string& path);
// The process may write the file, or create files in the directory (access);
// false with errno. Nothing is opened or created.
bool mayWrite(const std::string& path);

// ---- Directory search ------------------------------------------------------

// Attributes of the tracker's searches: read-only, hidden, system, archive.
constexpr int kSearchAttributes = 39;

// Marks an entry of FindState::entries whose name is a symbolic link.
constexpr uint32_t kFoundLink = 1u << 31;
// Marks an entry that is a name "<number>.msg" (no leading zero) held as its
// number; the others are held in the pool.
constexpr uint32_t kFoundNumber = 1u << 30;
// The number or the pool position of an entry.
constexpr uint32_t kFoundValue = kFoundNumber - 1;

struct FindState {
    std::string name;               // plain name of the file found last
    bool isLink = false;            // that name is a symbolic link (to a regular file)
    std::string pool;               // the other names found, each behind the one before and a NUL
    std::vector<uint32_t> entries;  // each name found, in search order
    size_t next = 0;
    std::string directory;  // the directory searched ("." for a mask without one)
    int error = 0;          // errno when that directory could not be read, else 0
};

// Regular files only. `*` and `?` in the last component match ignoring case;
// `*.*` matches every name. The directory is read once; names come sorted,
// digit runs compared as numbers. 0 when a file was found, -1 when none.
int findFirst(const std::string& mask, int attributes, FindState& state);
int findNext(FindState& state);
// findFirst(path, 39) found something.
bool fileExists(const std::string& path);
// Case-insensitive DOS wildcard match of one name.
bool wildcardMatch(std::string_view pattern, std::string_view name);
// Name order of the search: digit runs compared as numbers, letters ignoring case.
bool nameLess(std::string_view a, std::string_view b);

// ---- Paths -----------------------------------------------------------------

struct PathParts {
    std::string drive;      // "C:" or empty
    std::string directory;  // up to and including the last separator
    std::string name;       // without extension
    std::string extension;  // from the last dot of the last component, dot included
};

bool isSeparator(char c);  // '/' or '\'
// The path with every '\' turned into the native '/'.
std::string nativeSeparators(std::string_view path);
PathParts splitPath(std::string_view path);
// The one directory-and-name join: the native separator in between unless the
// directory is empty or already ends in a separator.
std::string joinPath(std::string_view directory, std::string_view name);

// ---- Working directory -----------------------------------------------------

// Makes `path` the current directory; false with errno.
bool changeDirectory(const std::string& path);

// ---- Clock -----------------------------------------------------------------

// The system clock; in seam builds PELORIN_NOW's time once loadTestSeams read it.
std::time_t now();
// The monotonic clock for durations; it stands still while PELORIN_NOW is set.
std::chrono::steady_clock::time_point monotonicNow();
std::tm localTime(std::time_t t);
void sleepOneSecond();

// ---- Process -----------------------------------------------------------------

int processId();
// How many files the process may hold open at once (its soft limit).
size_t openFileLimit();
// Standard output is a terminal (asked once): what is shown there must be
// flushed to be seen at once; into a file or a pipe it may stay buffered.
bool outputIsTerminal();

// ---- Signals ---------------------------------------------------------------

// SIGINT, SIGTERM and SIGHUP set one flag from now on, so that a run can stop
// between two messages (or between two busy-flag polls) instead of dying.
// SIGXFSZ is ignored, so that a file-size limit fails the write that passes it.
void catchTerminationSignals();
// The number of the first such signal received, or 0.
int pendingSignal();

// ---- Programs --------------------------------------------------------------

// Starts `program` (searched on PATH) with `words` as its arguments, no shell
// in between, and waits for it to end. The child gets default signal
// dispositions, an empty signal mask and no descriptor beyond 0, 1 and 2.
// Returns 0 once it has ended (its exit status is not looked at), else the
// error number of the failed start.
int runProgram(const std::string& program, const std::vector<std::string>& words);
// The error number runProgram would give for starting `program` now (0: it
// would start), found as the start searches PATH; nothing is started.
int programStartError(const std::string& program);

// ---- Test seams ----------------------------------------------------------------

// Only builds with the CMake option PELORIN_FAULT_SEAM (the test and benchmark
// builds) define injectFault and clearFaults and read the environment in
// loadTestSeams; installed builds fail nothing and keep the system clock.

// ShortWrite counts write calls like Write, but the failing call writes the
// first half of its bytes (at least one) before it reports the error.
enum class FaultKind {
    Open,
    Read,
    Write,
    Close,
    Rename,
    Unlink,
    Mkdir,
    Seek,
    Truncate,
    ShortWrite,
    Sync,
    Lock,
    Link
};

// The nth call (1-based, counted from now) of that kind fails with errno
// `error`, once. With a pattern only calls on files whose name (last path
// component) matches it are counted, as wildcardMatch matches. One fault per
// kind is armed at a time.
void injectFault(FaultKind kind, int nth, int error, std::string_view pattern = {});
void clearFaults();
// Reads PELORIN_FAULTS ("write:3:28,rename:1:13,shortwrite:1:28:*.pkt"), so
// that integration tests can fail the n-th call of a kind inside the real
// binaries. With PELORIN_FAULTS_FIRED naming a file, every fault that fires
// appends a line to it: its kind's number and the path. PELORIN_NOW (a Unix
// time) fixes what now() returns, so that written time stamps are known.
void loadTestSeams();

}  // namespace platform
