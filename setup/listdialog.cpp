/*
 * Provides the common base of dialogs that edit a list one record at a time, with the input
 * widgets they use. Buttons, keys and Enter all end up in ListDialog::command, which checks the
 * inputs, stores the shown record, applies the list command and shows the record that is then
 * current. Text passes between records and widgets as single bytes, converted in both directions
 * here. The flag deleteConsumed_ links the dialog's key handling to its inputs, so that one press
 * of Del does not act twice.
 */
#include "setup/listdialog.h"

#include <new>

#include "setup/app.h"
#include "setup/core/hotkeytext.h"
#include "setup/core/setupstate.h"
#include "setup/modal.h"

namespace fc = finalcut;

namespace setup {

namespace {

void showOutOfMemory() {
    if (auto* app = dynamic_cast<SetupApplication*>(fc::FApplication::getApplicationObject()))
        app->outOfMemory();
}

}  // namespace

fc::FString bytesToText(const std::string& bytes) {
    std::wstring wide;
    // The step through unsigned char keeps bytes from 0x80 up from turning negative where char is
    // signed: byte 0xE9 becomes character 0xE9.
    for (char c : bytes) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return fc::FString{wide};
}

// Reverses bytesToText one character to one byte, so lengths checked on the result equal the
// characters typed. A character above 255 cannot be held in a byte and becomes '?'.
std::string textToBytes(const fc::FString& text) {
    std::string out;
    for (wchar_t c : text.toWString()) out += c >= 0 && c < 256 ? static_cast<char>(c) : '?';
    return out;
}

namespace {

// Lines of at most `width` characters, broken at blanks, for a message box
// that must fit the screen.
std::string wrapped(const std::string& text, std::size_t width) {
    std::string out;
    std::size_t lineStart = 0;
    std::size_t lastBlank = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == ' ') lastBlank = out.size() - 1;
        // The blank is overwritten rather than a break inserted, so positions in `out` stay valid.
        // With width 5, "abc defg" breaks once "abc de" has been copied, and the blank at 3
        // becomes the newline. A word longer than the width has no blank to break at and stays
        // whole.
        if (out.size() - lineStart > width && lastBlank != std::string::npos) {
            out[lastBlank] = '\n';
            lineStart = lastBlank + 1;
            lastBlank = std::string::npos;
        }
    }
    return out;
}

constexpr std::size_t kBoxTextWidth = 60;

}  // namespace

// On refusal the message box comes first, then the focus returns to the offending input and its
// dialog is redrawn. Callers must stop what they were doing when this returns false.
bool fieldAccepted(fc::FLineEdit& input, const std::string& label, const FieldRule& rule) {
    if (rule.accepts(textToBytes(input.getText()))) return true;
    if (auto* app = dynamic_cast<SetupApplication*>(fc::FApplication::getApplicationObject()))
        app->messageBox(wrapped(refusalText(label, rule), kBoxTextWidth), mfError, mfOKButton);
    input.setFocus();
    if (fc::FWidget* dialog = input.getParentWidget()) dialog->redraw();
    return false;
}

PositionDisplay::PositionDisplay(fc::FWidget* parent) : fc::FLabel{parent} { unsetFocusable(); }

ListInput::ListInput(fc::FWidget* parent, const bool& deleteConsumed)
    : fc::FLineEdit{parent}, deleteConsumed_{deleteConsumed} {}

void ListInput::setBytes(const std::string& bytes) { setText(bytesToText(bytes)); }

std::string ListInput::bytes() const { return textToBytes(getText()); }

void ListInput::onKeyPress(fc::FKeyEvent* event) {
    // The dialog's onKeyDown has already used this Del to remove a record; passing it on would
    // also delete a character from the record now shown.
    if (event->key() == fc::FKey::Del_char && deleteConsumed_) {
        event->accept();
        return;
    }
    fc::FLineEdit::onKeyPress(event);
}

ListCheckBox::ListCheckBox(const std::string& item, fc::FWidget* parent)
    : fc::FCheckBox{fc::FString{item}, parent} {}

// The box edits bit 0 alone. The other bits are kept aside and put back by value(), so 5 shows as
// checked and becomes 4 when unchecked.
void ListCheckBox::setValue(uint16_t value) {
    setChecked((value & 1U) != 0);
    otherBits_ = static_cast<uint16_t>(value & ~1U);
}

uint16_t ListCheckBox::value() const {
    return static_cast<uint16_t>(otherBits_ | (isChecked() ? 1U : 0U));
}

void ListCheckBox::onKeyPress(fc::FKeyEvent* event) {
    if (fc::isEnterKey(event->key())) {
        event->ignore();  // the dialog's default button
        return;
    }
    fc::FCheckBox::onKeyPress(event);
}

ListDialog::ListDialog(const std::string& title, int width, int height, fc::FWidget* parent)
    : fc::FDialog{fc::FString{title}, parent} {
    setModal();
    // Centres the dialog in 1-based coordinates: 60 columns on a desktop of 80 start at column 11,
    // leaving 10 free on both sides.
    const int x = 1 + (static_cast<int>(getDesktopWidth()) - width) / 2;
    const int y = 1 + (static_cast<int>(getDesktopHeight()) - height) / 2;
    setGeometry(fc::FPoint{x, y},
                fc::FSize(static_cast<std::size_t>(width), static_cast<std::size_t>(height)));
    position_ = new PositionDisplay{this};
    position_->setGeometry(fc::FPoint{2, 1}, fc::FSize{40, 1});
}

void ListDialog::execute() {
    showRecord();
    focusFirstChild();
    runModal(*this);
}

ListInput* ListDialog::addInput(const std::string& label, fc::FPoint pos, std::size_t width,
                                std::size_t dataSize, bool labelAbove) {
    auto* input = new ListInput{this, deleteConsumed_};
    input->setLabelText(fc::FString{label});
    if (labelAbove) input->setLabelOrientation(fc::FLineEdit::LabelOrientation::Above);
    input->setGeometry(pos, fc::FSize{width, 1});
    // `dataSize` counts the terminating NUL, so a 255-byte field takes 254 characters. It must be
    // at least 1, or the subtraction wraps round.
    input->setMaxLength(dataSize - 1);
    input->unsetShadow();
    input->addCallback("activate", [this] { command(cmOK); });
    return input;
}

void ListDialog::checkInput(ListInput* input, const std::string& label, const FieldRule& rule,
                            bool inRecord) {
    // The rule is kept by address and must outlive the dialog, as the constants in validators.cpp
    // do. Inputs are later checked in the order they were added here.
    checkedInputs_.push_back({input, label, &rule, inRecord});
}

// Stops at the first refused input, so the user sees one message at a time. With `recordToo`
// false, inputs belonging to the shown record are skipped.
bool ListDialog::inputsAccepted(bool recordToo) {
    for (const CheckedInput& checked : checkedInputs_) {
        if (!recordToo && checked.inRecord) continue;
        if (!fieldAccepted(*checked.input, checked.label, *checked.rule)) return false;
    }
    return true;
}

ListCheckBox* ListDialog::addCheckBox(const std::string& item, fc::FPoint pos) {
    auto* box = new ListCheckBox{item, this};
    box->setGeometry(pos, fc::FSize{item.size() + 4, 1});
    return box;
}

fc::FButton* ListDialog::addButton(const std::string& text, int command, fc::FPoint pos,
                                   bool shadow) {
    auto* button = new fc::FButton{fc::FString{hotKeyText(text)}, this};
    button->setGeometry(pos, fc::FSize{plainText(text).size() + 4, 1});
    if (!shadow) button->unsetShadow();
    button->addCallback("clicked", [this, command] { this->command(command); });
    return button;
}

int ListDialog::addListButtons(fc::FPoint pos, bool shadow) {
    static constexpr struct {
        const char* text;
        int command;
    } kButtons[] = {{"~I~ns", cmListInsert},  {"~D~el", cmListDelete}, {"~H~ome", cmListHome},
                    {"~<~-", cmListPrevious}, {"-~>~", cmListNext},    {"~E~nd", cmListEnd}};
    int x = pos.getX();
    for (const auto& b : kButtons) {
        addButton(b.text, b.command, fc::FPoint{x, pos.getY()}, shadow);
        // Buttons are four columns wider than their caption, so a step of five leaves one blank
        // column between them. The returned x is where a further button can go.
        x += static_cast<int>(plainText(b.text).size()) + 5;
    }
    return x;
}

void ListDialog::addOkButton(fc::FPoint pos, bool shadow) { addButton("~O~k", cmOK, pos, shadow); }

void ListDialog::setPositionText(const std::string& text) { position_->setText(fc::FString{text}); }

bool ListDialog::command(int command) {
    // The range test relies on the list commands having consecutive values, with cmListInsert
    // lowest and cmListEnd highest.
    const bool listCommand = command >= cmListInsert && command <= cmListEnd;
    // Deleting skips the check of the record's own inputs, so a half-typed record can be removed
    // without being corrected first.
    if ((command == cmOK || listCommand) && !inputsAccepted(command != cmListDelete)) return false;
    if (command == cmOK) {
        storeRecord();
        done(ResultCode::Accept);
        return false;
    }
    if (!listCommand) return false;
    // Must come before applyCommand and showRecord, which refills the inputs; edits to the current
    // record would be lost otherwise.
    storeRecord();
    bool deleted = false;
    bool outOfMemory = false;
    try {
        deleted = applyCommand(command);
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    // Runs after a failed allocation as well, so the inputs match the list again before the
    // message appears.
    showRecord();
    redraw();
    if (outOfMemory) showOutOfMemory();
    return deleted;
}

void ListDialog::onKeyDown(fc::FKeyEvent* event) {
    // Cleared on each key down, so that a Del which removes no record still edits text in the
    // focused input.
    deleteConsumed_ = false;
    switch (event->key()) {
        case fc::FKey::Home:
            command(cmListHome);
            break;
        case fc::FKey::Left:
            command(cmListPrevious);
            break;
        case fc::FKey::Right:
            command(cmListNext);
            break;
        case fc::FKey::End:
            command(cmListEnd);
            break;
        case fc::FKey::Insert:
            command(cmListInsert);
            break;
        case fc::FKey::Del_char:
            deleteConsumed_ = command(cmListDelete);
            break;
        default:
            break;
    }
}

void ListDialog::onKeyPress(fc::FKeyEvent* event) {
    // Reached when the focused widget leaves Enter unhandled, as ListCheckBox does on purpose.
    if (fc::isEnterKey(event->key())) {
        command(cmOK);
        event->accept();
        return;
    }
    fc::FDialog::onKeyPress(event);
}

}  // namespace setup
