// The setup application: desktop, menu bar, status line, the dispatch of
// the menu commands, and the main sequence around the control files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "setup/core/loadsave.h"
#include "setup/core/setupstate.h"
#include "setup/finalcut.h"

namespace setup {

// Kinds and button sets of the standard message box.
enum MessageKind { mfError, mfInformation, mfConfirmation };
enum MessageButtons { mfOKButton, mfYesNoButton };

class SetupApplication : public finalcut::FApplication {
  public:
    SetupApplication(int argc, char* argv[], SetupState& state);

    // Busy test, busy file, load, event loop (which saves on Quit), busy file
    // removed. Returns the exit code. SIGINT, SIGTERM and SIGHUP end the run
    // without saving, with exit code 128 + the signal number.
    int runMainSequence();

    // The one entry of every command: menus, status line, hot keys.
    void postCommand(int command);
    // Modal standard message box on the desktop; returns cmOK, cmYes, cmNo
    // or cmCancel (Esc).
    int messageBox(const std::string& text, MessageKind kind, MessageButtons buttons);
    void outOfMemory();

  protected:
    void onAccel(finalcut::FAccelEvent* event) override;
    // Called by the event loops between events: a caught signal ends them.
    void processExternalUserEvent() override;

  private:
    void followFocusBetweenKeys();
    void buildMenuBar();
    void addMenu(const std::string& title, const std::vector<std::pair<std::string, int>>& entries);
    void buildStatusLine();
    void handleCommand(int command);
    void selectMenuBar();
    void runAbout();
    SetupPrompts prompts();

    SetupState& state_;
    finalcut::FDialog* desktop_ = nullptr;
    // Menu widgets and the status line are owned here and destroyed children
    // first: the framework's own clean-up of heap menus frees them twice.
    std::unique_ptr<finalcut::FMenuBar> menuBar_;
    std::vector<std::unique_ptr<finalcut::FMenu>> menus_;
    std::vector<std::unique_ptr<finalcut::FMenuItem>> menuItems_;
    std::unique_ptr<finalcut::FStatusBar> statusLine_;
};

}  // namespace setup
