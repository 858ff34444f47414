/*
 * Forks a child that becomes pelorun, with its stdout and stderr joined in one pipe, and follows
 * it by process id. The exit status can be collected once only, so hasEnded(), finish() and the
 * destructor share reaped_ and status_, and whichever reaps first spares the others the wait.
 */
#include "background_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace fixtures {

BackgroundRun::BackgroundRun(const Sandbox& box, const std::vector<std::string>& args, int gate)
    : box_(box) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (gate >= 0) {
            char c;
            // Only an interrupted read is repeated; a byte or the end of the pipe lets the run go.
            while (read(gate, &c, 1) < 0 && errno == EINTR) {
            }
        }
        if (chdir(box.dir().c_str()) != 0) _exit(126);
        dup2(pipeFd[1], 1);
        dup2(pipeFd[1], 2);
        close(pipeFd[0]);
        close(pipeFd[1]);
        std::vector<char*> argv{const_cast<char*>(PELORUN_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(PELORUN_PATH, argv.data());
        _exit(127);
    }
    // With this end left open in the parent, finish() would wait forever for the end of the
    // output.
    close(pipeFd[1]);
    output_ = pipeFd[0];
}

BackgroundRun::~BackgroundRun() {
    if (!reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    if (output_ >= 0) close(output_);
}

bool BackgroundRun::waitUntilOwner(std::chrono::milliseconds timeout) const {
    const std::string expected = std::to_string(pid_) + "\n";
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (box_.read("pelorin.bsy") != expected) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool BackgroundRun::hasEnded() {
    if (!reaped_) reaped_ = waitpid(pid_, &status_, WNOHANG) == pid_;
    return reaped_;
}

void BackgroundRun::signal(int signalNumber) const { kill(pid_, signalNumber); }

RunResult BackgroundRun::finish() {
    RunResult r;
    char buf[4096];
    ssize_t n;
    // Reading comes before waiting, since a child blocked on a full pipe would not end.
    while ((n = read(output_, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        r.output.append(buf, static_cast<size_t>(n));
    }
    while (!reaped_ && waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    // Death by a signal is given the shell's way: SIGKILL, 9, becomes 137.
    r.exitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    return r;
}

}  // namespace fixtures
