#include <signal.h>

#include <csignal>

#include "platform/platform.h"

namespace platform {

namespace {

// The one mutable global of the programs: a signal handler can reach nothing
// else. Holds the first termination signal received, 0 before.
volatile std::sig_atomic_t gPendingSignal = 0;

void rememberSignal(int signalNumber) {
    if (gPendingSignal == 0) gPendingSignal = signalNumber;
}

}  // namespace

void catchTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = rememberSignal;
    action.sa_flags = SA_RESTART;  // a running action is not cut short
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
    // A write past the file-size limit then fails (EFBIG) and is handled as a
    // full disk is, instead of killing the run half way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
}

int pendingSignal() { return gPendingSignal; }

}  // namespace platform
