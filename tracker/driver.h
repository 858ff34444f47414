// The tracker program: banner, busy lock, command line, control files, the
// scan loop over the stored messages, and the fatal exit.
#pragma once

namespace tracker {

// Runs pelorun with its arguments in the current directory; returns the exit
// code. Every way out after the busy lock was taken removes pelorin.bsy.
int runTracker(int argc, char** argv);

}  // namespace tracker
