// pelorun started in the background in a sandbox, for tests that signal a run
// or start several at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "fixtures/sandbox.h"

namespace fixtures {

class BackgroundRun {
  public:
    // Starts pelorun with `args` in the sandbox. Its console output goes to a
    // pipe that only finish() reads, so that a long run blocks once the pipe
    // is full. With a `gate` (the read end of a pipe) the run waits until it
    // reads a byte from it, so that several runs can be let go at once.
    BackgroundRun(const Sandbox& box, const std::vector<std::string>& args = {}, int gate = -1);
    ~BackgroundRun();  // kills and reaps a run that was not finished
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    pid_t pid() const { return pid_; }
    // Polls until pelorin.bsy holds this run's process id: the run is going
    // on and holds the busy lock.
    bool waitUntilOwner(std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    // True once the run has ended by itself.
    bool hasEnded();
    void signal(int signalNumber) const;
    // Reads the whole output and waits for the end.
    RunResult finish();

  private:
    const Sandbox& box_;
    pid_t pid_ = -1;
    int output_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

}  // namespace fixtures
