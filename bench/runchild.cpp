// Runs one program with its output discarded and prints its wall-clock
// seconds, user and system seconds and peak resident size in KiB (getrusage
// of the child through wait4). Its exit code is the child's.
//
// -c CPU pins the program to that processor (sched_setaffinity, inherited by
// its children). -e DIR,DIR... runs it once per directory of the list, one
// after the other, every argument that begins with "@" getting the directory
// in place of the "@"; the times are the sums, the size the largest, and the
// first failure ends the runs.
//
//   runchild [-c CPU] [-e DIR,DIR...] DIR PROGRAM [ARGS...]

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double monotonic() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Usage {
    double wall = 0, user = 0, system = 0;
    long peak = 0;
};

std::vector<std::string> splitList(const char* list) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = list;; ++p) {
        if (*p == ',' || *p == '\0') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
    return parts;
}

// One run of `args` (PROGRAM first); the exit code as the shell gives it.
int runOnce(std::vector<std::string> args, const std::string& directory, Usage& total) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        if (!directory.empty() && !a.empty() && a[0] == '@') a = directory + a.substr(1);
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const double start = monotonic();
    pid_t child;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[0], std::strerror(started));
        return 2;
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    total.wall += monotonic() - start;
    total.user += seconds(usage.ru_utime);
    total.system += seconds(usage.ru_stime);
    total.peak = std::max(total.peak, usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    const char* cpu = nullptr;
    const char* each = nullptr;
    int first = 1;
    while (first + 1 < argc &&
           (std::strcmp(argv[first], "-c") == 0 || std::strcmp(argv[first], "-e") == 0)) {
        (argv[first][1] == 'c' ? cpu : each) = argv[first + 1];
        first += 2;
    }
    if (argc - first < 2) {
        std::fprintf(stderr, "usage: runchild [-c CPU] [-e DIR,DIR...] DIR PROGRAM [ARGS...]\n");
        return 2;
    }
    if (chdir(argv[first]) != 0) {
        std::perror(argv[first]);
        return 2;
    }
    if (cpu) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(std::atoi(cpu), &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) {
            std::perror("sched_setaffinity");
            return 2;
        }
    }
    const std::vector<std::string> args(argv + first + 1, argv + argc);
    const std::vector<std::string> directories =
        each ? splitList(each) : std::vector<std::string>{std::string()};
    Usage total;
    int code = 0;
    for (const std::string& directory : directories)
        if ((code = runOnce(args, directory, total)) != 0) break;
    std::printf("%.6f %.6f %.6f %ld\n", total.wall, total.user, total.system, total.peak);
    return code;
}
