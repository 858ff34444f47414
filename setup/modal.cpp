#include "setup/modal.h"

#include "platform/platform.h"

namespace fc = finalcut;

namespace setup {

namespace {

ModalRun* innermost = nullptr;

}  // namespace

ModalRun::ModalRun(const fc::FDialog& dialog) : dialog_{dialog}, outer_{innermost} {
    innermost = this;
}

// The framework hands out queued keys only while the application is not
// quitting, and an exec() of the application while it is quitting only
// clears that state and returns: the held keys are handed out again by the
// loop that called the dialog, or by the next turn of the enclosing loop.
// A termination signal that came meanwhile keeps the application quitting.
ModalRun::~ModalRun() {
    innermost = outer_;
    if (!keysHeld_ || platform::pendingSignal() != 0 || !fc::FApplication::isQuit()) return;
    if (fc::FApplication* app = fc::FApplication::getApplicationObject()) app->exec();
}

void holdKeysBehindEndedDialog() {
    ModalRun* run = innermost;
    if (!run || run->keysHeld_ || run->dialog_.isShown()) return;
    if (fc::FApplication::isQuit() || !fc::FKeyboard::getInstance().hasDataInQueue()) return;
    run->keysHeld_ = true;
    fc::FApplication::exit(0);
}

}  // namespace setup
