// The tracker program: banner, busy lock, command line, control files, the
// scan loop over the stored messages, and the fatal exit.
#pragma once

#include <functional>

#include "common/runcontext.h"

namespace tracker {

// Runs `stages` and turns every way out of them into the exit code: a fatal
// exit gives its code, exhausted memory 2, any other exception a line on
// stderr and 1. Each is caught, so the unwinding runs the action's guards.
int runToExitCode(common::RunContext& ctx, const std::function<void()>& stages);

// Runs pelorun with its arguments in the current directory; returns the exit
// code. Every way out after the busy lock was taken removes pelorin.bsy.
int runTracker(int argc, char** argv);

}  // namespace tracker
