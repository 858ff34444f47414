#include "setup/app.h"

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/busyfile.h"
#include "platform/platform.h"
#include "setup/core/hotkeytext.h"
#include "setup/core/loadsave.h"
#include "setup/listeditors.h"
#include "setup/modal.h"
#include "setup/optiondialogs.h"

namespace fc = finalcut;

namespace setup {

namespace {

constexpr const char* kNoHelp = "No help available in this version.";

// A termination signal caught on the way decides the exit code: 128 + its number.
int exitCodeAfterSignal(int exitCode) {
    const int signal = platform::pendingSignal();
    return signal != 0 ? 128 + signal : exitCode;
}

// Keys of the status line and the menu's hot keys. F10 belongs to the menu bar.
struct HotKey {
    fc::FKey key;
    int command;
};
constexpr HotKey kHotKeys[] = {
    {fc::FKey::Meta_x, cmQuit}, {fc::FKey::F1, cmHelp}, {fc::FKey::F25, cmHelpIndex}};

// The desktop: a borderless full-screen dialog that Esc never closes.
class Desktop : public fc::FDialog {
  public:
    explicit Desktop(fc::FWidget* parent) : fc::FDialog{parent} {
        unsetBorder();
        setTitlebarButtonVisibility(false);
        setFocusable();
    }

  protected:
    void onKeyPress(fc::FKeyEvent* event) override {
        if (fc::isEscapeKey(event->key())) {
            event->accept();
            return;
        }
        fc::FDialog::onKeyPress(event);
    }
    void draw() override {
        const auto& colors = getColorTheme();
        setColor(colors->term_fg, colors->term_bg);
        clearArea();
    }
};

// The status line, drawn as " Alt-X Exit  F1 Help  F10 Menu" with the key
// names highlighted. Its keys are the application's hot keys (kHotKeys) and
// the menu bar's own F10; a mouse click on an item issues the item's command.
class StatusLine : public fc::FStatusBar {
  public:
    struct Item {
        std::string text;  // "~Alt-X~ Exit"
        int command;
    };

    StatusLine(fc::FWidget* parent, std::vector<Item> items, std::function<void(int)> post)
        : fc::FStatusBar{parent}, items_{std::move(items)}, post_{std::move(post)} {}

  protected:
    void onMouseDown(fc::FMouseEvent*) override {}
    void onMouseMove(fc::FMouseEvent*) override {}
    void onMouseUp(fc::FMouseEvent* event) override {
        if (event->getButton() != fc::MouseButton::Left) return;
        int column = 1;
        for (const Item& item : items_) {
            const int width = static_cast<int>(plainText(item.text).size()) + 2;
            if (event->getX() >= column && event->getX() < column + width) {
                post_(item.command);
                return;
            }
            column += width;
        }
    }

  private:
    void draw() override {
        const auto& colors = getColorTheme();
        print() << fc::FPoint{1, 1};
        std::size_t column = 0;
        for (const Item& item : items_) {
            setColor(colors->statusbar_fg, colors->statusbar_bg);
            print(' ');
            ++column;
            bool hot = false;
            for (char c : item.text) {
                if (c == '~') {
                    hot = !hot;
                    setColor(hot ? colors->statusbar_hotkey_fg : colors->statusbar_fg,
                             colors->statusbar_bg);
                    continue;
                }
                print(fc::FString{std::string(1, c)});
                ++column;
            }
            setColor(colors->statusbar_fg, colors->statusbar_bg);
            print(' ');
            ++column;
        }
        for (; column < getDesktopWidth(); ++column) print(' ');
    }

    std::vector<Item> items_;
    std::function<void(int)> post_;
};

// The menu bar or a pull-down menu that, on a hot key of the application,
// closes as Esc would and then issues the key's command.
template <class Menu>
class ClosesOnHotKeys : public Menu {
  public:
    template <class... Args>
    explicit ClosesOnHotKeys(std::function<void(int)> post, Args&&... args)
        : Menu{std::forward<Args>(args)...}, post_{std::move(post)} {}

    void onKeyPress(fc::FKeyEvent* event) override {
        for (const HotKey& hotKey : kHotKeys) {
            if (hotKey.key != event->key()) continue;
            fc::FKeyEvent escape{fc::Event::KeyPress, fc::FKey::Escape};
            Menu::onKeyPress(&escape);
            event->accept();
            post_(hotKey.command);
            return;
        }
        Menu::onKeyPress(event);
    }

  private:
    std::function<void(int)> post_;
};

// The About box: three lines and an Ok button; Ok, Enter and Esc close it.
class AboutBox : public fc::FDialog {
  public:
    explicit AboutBox(fc::FWidget* parent) : fc::FDialog{fc::FString{"About"}, parent} {
        constexpr int kWidth = 40, kHeight = 10;
        setModal();
        const int x = 1 + (static_cast<int>(getDesktopWidth()) - kWidth) / 2;
        const int y = 1 + (static_cast<int>(getDesktopHeight()) - kHeight) / 2;
        setGeometry(fc::FPoint{x, y}, fc::FSize{kWidth, kHeight});
        const char* const lines[] = {"Pelorin 3.07", "Netmail tracker for FidoNet nodes",
                                     "Setup of the control files"};
        int row = 2;
        for (const char* line : lines) {
            auto* label = new fc::FLabel{fc::FString{line}, this};
            label->setAlignment(fc::Align::Center);
            label->setGeometry(fc::FPoint{2, row++}, fc::FSize{kWidth - 4, 1});
        }
        ok_ = new fc::FButton{fc::FString{hotKeyText("~O~k")}, this};
        ok_->setGeometry(fc::FPoint{(kWidth - 8) / 2, 6}, fc::FSize{8, 1});
        ok_->addCallback("clicked", [this] { done(ResultCode::Accept); });
    }

    void run() {
        ok_->setFocus();
        runModal(*this);
    }

  private:
    fc::FButton* ok_;
};

}  // namespace

SetupApplication::SetupApplication(int argc, char* argv[], SetupState& state)
    : fc::FApplication{argc, argv}, state_{state} {
    desktop_ = new Desktop{this};
    desktop_->setGeometry(fc::FPoint{1, 1}, fc::FSize{getDesktopWidth(), getDesktopHeight()});
    fc::FWidget::setMainWidget(desktop_);
    // On the application itself, so that they are looked at while a modal
    // dialog is open too.
    for (const HotKey& hotKey : kHotKeys) addAccelerator(hotKey.key, this);
    followFocusBetweenKeys();
    buildMenuBar();
    buildStatusLine();
}

// The framework hands every key that arrived in one read (a paste, a fast
// typist) to the widget that had the focus before the first of them, so a
// Tab among them would move the focus but not the letters after it. After
// each key, as the framework's own key release does, the key-up event goes
// out; then the widget that has the focus now receives the next key. A key
// that has ended a modal dialog holds the keys behind it until the dialog
// is gone (setup/modal.h).
void SetupApplication::followFocusBetweenKeys() {
    fc::FKeyboard::getInstance().setReleaseCommand(fc::FKeyboardCommand{[] {
        if (fc::FWidget* target = fc::FApplication::getKeyboardWidget()) {
            fc::FKeyEvent keyUp{fc::Event::KeyUp, fc::FKeyboard::getInstance().getKey()};
            fc::FApplication::sendEvent(target, &keyUp);
        }
        fc::FWidget* next = fc::FWidget::getMoveSizeWidget();
        if (!next) next = fc::FWidget::getFocusWidget();
        if (!next) next = fc::FWidget::getMainWidget();
        fc::FApplication::setKeyboardWidget(next);
        holdKeysBehindEndedDialog();
    }});
}

// `entries` are text and command; "" is a separator and a key text follows a '\t'.
void SetupApplication::addMenu(const std::string& title,
                               const std::vector<std::pair<std::string, int>>& entries) {
    menus_.push_back(std::make_unique<ClosesOnHotKeys<fc::FMenu>>(
        [this](int command) { postCommand(command); }, fc::FString{hotKeyText(title)},
        menuBar_.get()));
    fc::FMenu* menu = menus_.back().get();
    std::size_t width = 0;
    for (const auto& entry : entries) width = std::max(width, plainText(entry.first).size());
    for (const auto& [entryText, command] : entries) {
        menuItems_.push_back(std::make_unique<fc::FMenuItem>(menu));
        fc::FMenuItem* item = menuItems_.back().get();
        if (entryText.empty()) {
            item->setSeparator();
            continue;
        }
        std::string text = entryText;
        if (const auto tab = text.find('\t'); tab != std::string::npos) {
            const std::string label = text.substr(0, tab);
            const std::string key = text.substr(tab + 1);
            const size_t gap = width + 2 - plainText(label).size() - key.size();
            text = label;
            text.append(gap, ' ').append(key);
        }
        item->setText(fc::FString{hotKeyText(text)});
        item->addCallback("clicked", [this, command = command] { postCommand(command); });
    }
}

void SetupApplication::buildMenuBar() {
    menuBar_ = std::make_unique<ClosesOnHotKeys<fc::FMenuBar>>(
        [this](int command) { postCommand(command); }, desktop_);
    addMenu("~G~eneral", {{"~G~eneral Options", cmGeneralOptions},
                          {"~A~ddress Maintenance", cmAddressMaintenance},
                          {"~P~ath and file Names", cmPathsAndFileNames},
                          {"~L~og Options", cmLogOptions},
                          {"~M~essage Options", cmMessageOptions},
                          {"", 0},
                          {"~Q~uit\tAlt-X", cmQuit}});
    addMenu("~S~cripts", {{"Script ~O~ptions", cmScriptOptions}, {"~S~cripts", cmScripts}});
    addMenu("~P~acking", {{"~P~acking Options", cmPackingOptions},
                          {"~D~omains and Outbounds", cmDomains},
                          {"~L~inks and Passwords", cmLinks}});
    addMenu(
        "~H~elp",
        {{"~A~bout", cmAbout}, {"~C~ontents", cmHelpContents}, {"~I~ndex\tCtrl-F1", cmHelpIndex}});
}

void SetupApplication::buildStatusLine() {
    statusLine_ = std::make_unique<StatusLine>(
        desktop_,
        std::vector<StatusLine::Item>{
            {"~Alt-X~ Exit", cmQuit}, {"~F1~ Help", cmHelp}, {"~F10~ Menu", cmMenu}},
        [this](int command) { postCommand(command); });
}

void SetupApplication::onAccel(fc::FAccelEvent* event) {
    const fc::FKey key = fc::FKeyboard::getInstance().getKey();
    for (const HotKey& hotKey : kHotKeys) {
        if (hotKey.key != key) continue;
        // A modal dialog or message box sees only the help key.
        if (getModalDialogCounter() > 0 && hotKey.command != cmHelp) return;
        event->accept();
        postCommand(hotKey.command);
        return;
    }
}

void SetupApplication::processExternalUserEvent() {
    if (platform::pendingSignal() != 0) quit();
}

void SetupApplication::postCommand(int command) {
    if (command == cmHelp) messageBox(kNoHelp, mfInformation, mfOKButton);
    handleCommand(command);
}

void SetupApplication::handleCommand(int command) {
    try {
        switch (command) {
            case cmMenu:
                selectMenuBar();
                break;
            case cmQuit:
                // Saved while the event loop still runs, so that a failure box can show.
                saveSetupFiles(state_, prompts());
                quit();
                break;
            case cmGeneralOptions:
                runGeneralOptions(desktop_, state_.config);
                break;
            case cmAddressMaintenance:
                runAddressListDialog(desktop_, state_);
                break;
            case cmPathsAndFileNames:
                runPathsAndFileNames(desktop_, state_.config);
                break;
            case cmLogOptions:
                runLogOptions(desktop_, state_.config);
                break;
            case cmMessageOptions:
                runMessageOptions(desktop_, state_.config);
                break;
            case cmScriptOptions:
                runScriptOptions(desktop_, state_.config);
                break;
            case cmScripts:
                runScriptListDialog(desktop_, state_);
                break;
            case cmPackingOptions:
                runPackingOptions(desktop_, state_.config);
                break;
            case cmDomains:
                runDomainListDialog(desktop_, state_);
                break;
            case cmLinks:
                runLinkListDialog(desktop_, state_);
                break;
            case cmAbout:
                runAbout();
                break;
            case cmHelpContents:
            case cmHelpIndex:
                messageBox(kNoHelp, mfInformation, mfOKButton);
                break;
            default:
                break;
        }
    } catch (const std::bad_alloc&) {
        outOfMemory();
    }
}

// What F10 does: the first menu title selected, its menu not yet open.
void SetupApplication::selectMenuBar() {
    fc::FAccelEvent accel{fc::Event::Accelerator, getFocusWidget()};
    menuBar_->onAccel(&accel);
}

void SetupApplication::runAbout() {
    AboutBox box{desktop_};
    box.run();
}

int SetupApplication::messageBox(const std::string& text, MessageKind kind,
                                 MessageButtons buttons) {
    using Button = fc::FMessageBox::ButtonType;
    const char* title = kind == mfError         ? "Error"
                        : kind == mfInformation ? "Information"
                                                : "Confirm";
    const bool yesNo = buttons == mfYesNoButton;
    fc::FMessageBox box{fc::FString{title},
                        fc::FString{text},
                        yesNo ? Button::Yes : Button::Ok,
                        yesNo ? Button::No : Button::Reject,
                        Button::Reject,
                        desktop_};
    switch (runModal(box)) {
        case Button::Ok:
            return cmOK;
        case Button::Yes:
            return cmYes;
        case Button::No:
            return cmNo;
        default:
            return cmCancel;
    }
}

SetupPrompts SetupApplication::prompts() {
    return {[this](const std::string& text) { messageBox(text, mfError, mfOKButton); },
            [this](const std::string& text) {
                return messageBox(text, mfConfirmation, mfYesNoButton);
            }};
}

void SetupApplication::outOfMemory() {
    messageBox("Not enough memory to complete operation.", mfError, mfOKButton);
}

int SetupApplication::runMainSequence() {
    desktop_->show();
    platform::catchTerminationSignals();  // after the framework has set its own handlers
    // Held to the end of the run; only a lock this run took removes the file.
    common::BusyLock lock = common::takeBusyLock();
    if (lock.state() == common::BusyState::Busy) {
        messageBox("Pelorin is busy", mfError, mfOKButton);
        return exitCodeAfterSignal(0);
    }
    if (lock.staleProcess() != 0)
        messageBox(
            "Removing stale pelorin.bsy (process " + std::to_string(lock.staleProcess()) + ")",
            mfError, mfOKButton);

    if (const auto exitCode = loadSetupFiles(state_, prompts()))
        return exitCodeAfterSignal(*exitCode);
    if (platform::pendingSignal() == 0) exec();  // saves on cmQuit
    return exitCodeAfterSignal(0);
}

}  // namespace setup
