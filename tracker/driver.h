// The tracker program: start-up, command line, the scan loop.
#pragma once

namespace tracker {

// Runs pelorun with its arguments; returns the exit code.
int runTracker(int argc, char** argv);

}  // namespace tracker
