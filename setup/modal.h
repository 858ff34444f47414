// Modal dialogs, and the keys typed while one of them ends.
//
// The framework reads every key that has arrived into one queue and hands
// them out one at a time. A dialog's modal loop ends only after the key
// that closed it, and the keys queued behind that one would still be handed
// out in the ending loop, to the hidden dialog or whatever lies under it.
// Every modal dialog of the setup runs through runModal(): a key that ends
// the innermost one stops the handing-out, and the keys left in the queue
// go on once the dialog's exec() has returned, to what has the focus then.
#pragma once

#include "setup/finalcut.h"

namespace setup {

// Marks `dialog` as the innermost running modal dialog for its lifetime.
class ModalRun {
  public:
    explicit ModalRun(const finalcut::FDialog& dialog);
    ~ModalRun();
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;

  private:
    friend void holdKeysBehindEndedDialog();

    const finalcut::FDialog& dialog_;
    ModalRun* outer_;
    bool keysHeld_ = false;
};

// Runs `dialog` (an FDialog or FMessageBox) modally; returns what its
// exec() returns.
template <class Dialog>
auto runModal(Dialog& dialog) {
    const ModalRun run{dialog};
    return dialog.exec();
}

// Called after each key. When that key has ended the innermost modal dialog
// and more keys wait, the rest of them are held for after the dialog.
void holdKeysBehindEndedDialog();

}  // namespace setup
