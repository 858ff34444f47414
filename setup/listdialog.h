// The frame shared by the three list editors: a modal dialog with its
// position display, the row of list buttons and the default "~O~k", which
// carries out the list operations between a store and a show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "setup/core/validators.h"
#include "setup/finalcut.h"

namespace setup {

// Control-file text bytes to and from the framework's wide strings, one byte
// per character, so that any 8-bit text survives a show and a store.
finalcut::FString bytesToText(const std::string& bytes);
std::string textToBytes(const finalcut::FString& text);

// Whether the input's text is one that `rule` accepts; if not, an error box
// names the field (`label`) and what it takes, and the input gets the focus.
bool fieldAccepted(finalcut::FLineEdit& input, const std::string& label, const FieldRule& rule);

// One line of text that cannot be focused and shows no cursor.
class PositionDisplay : public finalcut::FLabel {
  public:
    explicit PositionDisplay(finalcut::FWidget* parent);
};

// An input line of an editor. A Del key press that the dialog has just used
// for deleting a record goes no further.
class ListInput : public finalcut::FLineEdit {
  public:
    ListInput(finalcut::FWidget* parent, const bool& deleteConsumed);

    void setBytes(const std::string& bytes);
    std::string bytes() const;

  protected:
    void onKeyPress(finalcut::FKeyEvent* event) override;

  private:
    const bool& deleteConsumed_;
};

// A one-item check-box cluster: its value is a bit mask, bit 0 the item;
// the other bits pass through unchanged. Enter goes to the dialog.
class ListCheckBox : public finalcut::FCheckBox {
  public:
    ListCheckBox(const std::string& item, finalcut::FWidget* parent);

    void setValue(uint16_t value);
    uint16_t value() const;

  protected:
    void onKeyPress(finalcut::FKeyEvent* event) override;

  private:
    uint16_t otherBits_ = 0;
};

class ListDialog : public finalcut::FDialog {
  public:
    // Runs modally until Ok (after a store), Esc or the close box.
    void execute();

  protected:
    ListDialog(const std::string& title, int width, int height, finalcut::FWidget* parent);

    // An input line of `dataSize` (dataSize - 1 characters) at `pos`, its
    // label left of it or, with `labelAbove`, above it.
    ListInput* addInput(const std::string& label, finalcut::FPoint pos, std::size_t width,
                        std::size_t dataSize, bool labelAbove = false);
    // Every operation but Esc first checks the input's text against `rule`
    // and is refused while it does not pass; Del skips the inputs of the
    // record it removes (`inRecord`).
    void checkInput(ListInput* input, const std::string& label, const FieldRule& rule,
                    bool inRecord = true);
    // A one-item check-box cluster at `pos`, the item text right of its box.
    ListCheckBox* addCheckBox(const std::string& item, finalcut::FPoint pos);
    // "~I~ns", "~D~el", "~H~ome", "~<~-", "-~>~", "~E~nd" from `pos` to the
    // right; returns the column after the last.
    int addListButtons(finalcut::FPoint pos, bool shadow = true);
    void addOkButton(finalcut::FPoint pos, bool shadow = true);

    void setPositionText(const std::string& text);

    // Moves the current record into the controls, and the controls back.
    virtual void showRecord() = 0;
    virtual void storeRecord() = 0;
    // The list operation of `command`; returns whether a record was deleted.
    virtual bool applyCommand(int command) = 0;

    // Editor keys arrive here before the focused control sees them.
    void onKeyDown(finalcut::FKeyEvent* event) override;
    void onKeyPress(finalcut::FKeyEvent* event) override;

  private:
    finalcut::FButton* addButton(const std::string& text, int command, finalcut::FPoint pos,
                                 bool shadow);
    // Returns whether a record was deleted.
    bool command(int command);
    bool inputsAccepted(bool recordToo);

    struct CheckedInput {
        ListInput* input;
        std::string label;
        const FieldRule* rule;
        bool inRecord;
    };
    std::vector<CheckedInput> checkedInputs_;
    PositionDisplay* position_;
    bool deleteConsumed_ = false;
};

}  // namespace setup
