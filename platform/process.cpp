#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

extern char** environ;

namespace platform {

namespace {

// Default dispositions for every signal and an empty mask, whatever the
// tracker caught, ignored or blocked.
bool prepareSignals(posix_spawnattr_t& attributes) {
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    return posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
           posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
           posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) ==
               0;
}

// The child's argument vector: the program, then the words.
std::vector<char*> argumentVector(const std::string& program,
                                  const std::vector<std::string>& words) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    return argv;
}

int spawnProgram(const std::string& program, const std::vector<std::string>& words, pid_t& pid) {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attributes) != 0) return ENOMEM;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attributes);
        return ENOMEM;
    }
    int error = EINVAL;
    // Files are opened close-on-exec already; this also covers any descriptor
    // the tracker inherited from whoever started it.
    if (prepareSignals(attributes) && posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0) {
        std::vector<char*> argv = argumentVector(program, words);
        error = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error;
}

// A wait cut short by a signal is resumed: the program always runs to its end.
void waitForEnd(pid_t pid) {
    int status = 0;
    pid_t ended;
    do ended = waitpid(pid, &status, 0);
    while (ended < 0 && errno == EINTR);
}

}  // namespace

namespace {

// 0 when `path` is an executable file, else the reason.
int executableError(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return EACCES;
    return ::access(path.c_str(), X_OK) == 0 ? 0 : errno;
}

}  // namespace

int programStartError(const std::string& program) {
    if (program.empty()) return ENOENT;
    if (program.find('/') != std::string::npos) return executableError(program);
    const char* variable = std::getenv("PATH");
    const std::string path = variable ? variable : "/bin:/usr/bin";
    int error = ENOENT;
    for (size_t from = 0; from <= path.size();) {
        size_t to = path.find(':', from);
        if (to == std::string::npos) to = path.size();
        std::string candidate = to == from ? "." : path.substr(from, to - from);
        candidate.append("/").append(program);
        const int tried = executableError(candidate);
        if (tried == 0) return 0;
        if (tried == EACCES) error = EACCES;
        from = to + 1;
    }
    return error;
}

int runProgram(const std::string& program, const std::vector<std::string>& words) {
    if (program.empty()) return ENOENT;
    std::fflush(stdout);  // the program's output follows ours
    pid_t pid = 0;
    int error = spawnProgram(program, words, pid);
    if (error != 0) return error;
    waitForEnd(pid);
    return 0;
}

}  // namespace platform
