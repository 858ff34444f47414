/*
 * Runs six modal dialogs that edit groups of settings in a MainConfig. Each public function passes
 * a dialog class and a pair of converters to runOptionDialog, which takes a data record from the
 * configuration, shows it, and writes it back only after Ok. OptionDialog owns the common
 * behaviour: it keeps its controls in a list that serves as the Tab order, and checks the inputs
 * that have a rule before it closes. The controls pass Tab and Enter up to it, while a Cluster
 * moves the focus among its own items with the arrows and turns a 16-bit value into check marks
 * and back.
 */
#include "setup/optiondialogs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "setup/core/hotkeytext.h"
#include "setup/core/optiondata.h"
#include "setup/core/validators.h"
#include "setup/finalcut.h"
#include "setup/listdialog.h"
#include "setup/modal.h"

namespace setup {

namespace {

namespace fc = finalcut;

constexpr std::size_t kInputMaxLength = 254;  // data size 255
constexpr int kCheckMarkWidth = 4;            // "[ ] " or "( ) " before an item text

// A cluster column: the check mark, the longest item text and one blank.
int columnWidthFor(std::span<const char* const> texts) {
    // Measures the raw texts, before hotKeyText() converts them. "Update lastread" has 15
    // characters, which gives a column of 4 + 15 + 1 = 20.
    std::size_t longest = 0;
    for (const char* t : texts) longest = std::max(longest, std::string_view{t}.size());
    return kCheckMarkWidth + static_cast<int>(longest) + 1;
}

// Moves the focus to the dialog's next (+1) or previous (-1) control.
using TabHandler = std::function<void(int)>;

// A control that hands Tab and Shift-Tab to the dialog, which keeps the
// order of its controls itself (the framework would step through the items
// of a cluster instead of leaving it).
template <class Base>
class TabControl : public Base {
  public:
    // The handler comes first and all further arguments go to the constructor of Base, so one
    // template fits input lines, buttons and cluster items.
    template <class... Args>
    explicit TabControl(TabHandler tab, Args&&... args)
        : Base{std::forward<Args>(args)...}, tab_{std::move(tab)} {}

  protected:
    void onKeyPress(fc::FKeyEvent* ev) override {
        if (ev->key() == fc::FKey::Tab || ev->key() == fc::FKey::Back_tab) {
            tab_(ev->key() == fc::FKey::Tab ? 1 : -1);
            // Accepting the event ends its way here; otherwise it could travel on to the parent
            // and be handled a second time.
            ev->accept();
            return;
        }
        Base::onKeyPress(ev);
    }

  private:
    // Calls back into the dialog, so it must not be used after the dialog is gone. As a child of
    // the dialog or of one of its clusters, the control does not outlive it.
    TabHandler tab_;
};

// A cluster item: Enter is left to the dialog (it presses the default
// button) instead of toggling the item, and the arrows go to the cluster.
template <class Button>
class ClusterItem : public TabControl<Button> {
  public:
    ClusterItem(TabHandler tab, std::function<bool(fc::FKey)> arrow, const fc::FString& label,
                fc::FWidget* parent)
        : TabControl<Button>{std::move(tab), label, parent}, arrow_{std::move(arrow)} {}

  protected:
    void onKeyPress(fc::FKeyEvent* ev) override {
        if (fc::isEnterKey(ev->key())) {
            // An ignored event goes on to the parent widgets, and so reaches
            // OptionDialog::onKeyPress(), which ends the dialog.
            ev->ignore();
            return;
        }
        // The cluster is asked before the button class, which would otherwise act on the arrows in
        // its own way. Keys that are not arrows come back false and go on to TabControl, which
        // takes Tab and leaves the rest to the button.
        if (arrow_(ev->key())) {
            ev->accept();
            return;
        }
        TabControl<Button>::onKeyPress(ev);
    }

  private:
    // Returns true when the cluster has used the key.
    std::function<bool(fc::FKey)> arrow_;
};

// A framed cluster of items laid out column by column, `rows` to a column.
class Cluster : public fc::FButtonGroup {
  public:
    Cluster(const char* caption, fc::FWidget* parent)
        : fc::FButtonGroup{fc::FString{caption}, parent} {}

    template <class Button>
    void build(std::span<const char* const> texts, int rows, int columnWidth,
               const TabHandler& tab) {
        // Kept for moveByArrow(), which must count with the same column length as the layout
        // below.
        rows_ = rows;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // The cluster is the parent and deletes the item, so the captured pointer to the
            // cluster stays valid as long as the item exists.
            auto* item =
                new ClusterItem<Button>{tab, [this](fc::FKey key) { return moveByArrow(key); },
                                        fc::FString{hotKeyText(texts[i])}, this};
            // Items fill a column from top to bottom before the next one starts. With 4 rows, item
            // 5 gets column 1 and row 1, so it stands at x = 1 + columnWidth and y = 2, inside the
            // frame.
            const int column = static_cast<int>(i) / rows;
            const int row = static_cast<int>(i) % rows;
            item->setGeometry(fc::FPoint{1 + column * columnWidth, 1 + row},
                              fc::FSize{static_cast<std::size_t>(columnWidth), 1});
            items_.push_back(item);
        }
    }

    // Puts the focus on the checked item, or on the first one.
    void focusItem() {
        auto checked = std::find_if(items_.begin(), items_.end(),
                                    [](const fc::FToggleButton* b) { return b->isChecked(); });
        // Only a radio cluster returns to its checked item; check boxes start at the first item
        // whatever is checked. The cluster must have at least one item, since the iterator is
        // dereferenced below.
        if (!isRadioCluster() || checked == items_.end()) checked = items_.begin();
        (*checked)->setFocus();
    }

    // The focus sits on an item and not on the frame, so the dialog asks this instead of
    // hasFocus() to find its current control.
    bool holdsFocus() const {
        return std::any_of(items_.begin(), items_.end(),
                           [](const fc::FToggleButton* b) { return b->hasFocus(); });
    }

  protected:
    // Chooses where focusItem() puts the focus; RadioButtons overrides it.
    virtual bool isRadioCluster() const { return false; }
    // Called after an arrow key moved the focus to another item.
    virtual void focusMoved() {}
    // In the order of the texts: an item's index here is also its index in the CheckBoxValue or
    // RadioValue. The pointers do not own the items.
    std::vector<fc::FToggleButton*> items_;

  private:
    // Up and Down step through the items and wrap around; Left and Right go
    // to the same row of the neighbouring column when there is one.
    bool moveByArrow(fc::FKey key) {
        const auto count = static_cast<int>(items_.size());
        const auto focused = std::find_if(items_.begin(), items_.end(),
                                          [](const fc::FToggleButton* b) { return b->hasFocus(); });
        // Without a focused item there is nothing to start from, and the key is left to the
        // caller.
        if (focused == items_.end()) return false;
        const auto index = static_cast<int>(focused - items_.begin());
        int next = index;
        // Adding count - 1 instead of subtracting 1 keeps the operand from going negative: with 8
        // items, Up from item 0 gives (0 + 7) % 8 = 7. For Left and Right the distance is a whole
        // column: with 8 items in 4 rows, Right goes from 1 to 5, and from 5 it stays, because 9
        // is past the end. An arrow that cannot move still counts as used.
        if (key == fc::FKey::Up)
            next = (index + count - 1) % count;
        else if (key == fc::FKey::Down)
            next = (index + 1) % count;
        else if (key == fc::FKey::Left)
            next = index >= rows_ ? index - rows_ : index;
        else if (key == fc::FKey::Right)
            next = index + rows_ < count ? index + rows_ : index;
        else
            return false;
        items_[static_cast<std::size_t>(next)]->setFocus();
        // Must follow setFocus(), because RadioButtons reads the new focus to decide which item is
        // checked.
        focusMoved();
        redraw();
        return true;
    }

    // Items per column; build() replaces this default.
    int rows_ = 1;
};

// A cluster whose items are independent marks in one 16-bit value. The value as last set is kept
// beside the items and is the base for reading them back.
class CheckBoxes : public Cluster {
  public:
    CheckBoxes(const char* caption, fc::FWidget* parent, std::span<const char* const> texts,
               int rows, int columnWidth, const TabHandler& tab)
        : Cluster{caption, parent}, value_{0} {
        build<fc::FCheckBox>(texts, rows, columnWidth, tab);
    }

    void setValue(uint16_t value) {
        value_ = CheckBoxValue{value};
        // Every item is set, so marks left from an earlier value are cleared too.
        for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->setChecked(value_.isChecked(i));
    }

    uint16_t value() const {
        // Works on a copy of the value last set rather than on zero, and changes it only for the
        // items that exist. The kept value itself stays as it was.
        CheckBoxValue value = value_;
        for (std::size_t i = 0; i < items_.size(); ++i) value.setChecked(i, items_[i]->isChecked());
        return value.value();
    }

  private:
    CheckBoxValue value_;
};

// A cluster for a choice of one item. It differs from CheckBoxes in that the arrows select as they
// move and the focus enters at the selected item.
class RadioButtons : public Cluster {
  public:
    RadioButtons(const char* caption, fc::FWidget* parent, std::span<const char* const> texts,
                 int rows, int columnWidth, const TabHandler& tab)
        : Cluster{caption, parent}, value_{0} {
        build<fc::FRadioButton>(texts, rows, columnWidth, tab);
    }

    void setValue(uint16_t value) {
        value_ = RadioValue{value};
        // When the value selects no item, nothing is checked; focusItem() then falls back to the
        // first item, which gets the focus but no mark.
        for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->setChecked(value_.isSelected(i));
    }

    // The selected item; with none selected, the value as it came.
    uint16_t value() const {
        RadioValue value = value_;
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i]->isChecked()) value.select(i);
        return value.value();
    }

  private:
    bool isRadioCluster() const override { return true; }

    // Moving with the arrows also selects the item reached.
    void focusMoved() override {
        // Sets each item and not just the new one, so the old selection is cleared in the same
        // pass: a step from item 0 to item 1 unchecks 0 and checks 1. An arrow that could not move
        // runs this too, and so selects the focused item if none was selected.
        for (auto* item : items_) item->setChecked(item->hasFocus());
    }

    RadioValue value_;
};

// A modal option dialog centred on the desktop with one default button
// "~O~k". Esc and the close box end it cancelled.
class OptionDialog : public fc::FDialog {
  public:
    OptionDialog(fc::FWidget* parent, const char* title, int width, int height)
        : fc::FDialog{fc::FString{title}, parent} {
        setModal();
        const int desktopWidth = static_cast<int>(getDesktopWidth());
        const int desktopHeight = static_cast<int>(getDesktopHeight());
        // Positions count from 1. On a desktop 80 columns wide, a dialog of 52 starts at 1 + 28 /
        // 2 = 15, which leaves 14 free columns on either side.
        setGeometry(fc::FPoint{1 + (desktopWidth - width) / 2, 1 + (desktopHeight - height) / 2},
                    fc::FSize{static_cast<std::size_t>(width), static_cast<std::size_t>(height)});
    }

    // Runs the dialog; true when it ended with cmOK, false for Esc and the
    // close box (cmCancel).
    bool run() {
        // Only endAccepted() sets this to true, so every other way out of the dialog leaves it
        // false. That is why the result of runModal() is not needed.
        accepted_ = false;
        // Starts at the first control that was added, so the dialogs add their controls in the
        // order in which Tab should visit them.
        moveFocusTo(0);
        runModal(*this);
        return accepted_;
    }

  protected:
    // With a `rule`, Ok is refused while the input's text does not pass it.
    fc::FLineEdit* addInput(const char* label, int x, int y, int width,
                            const FieldRule* rule = nullptr) {
        auto* input = new TabControl<fc::FLineEdit>{tabHandler(), this};
        input->setLabelText(fc::FString{label});
        input->setGeometry(fc::FPoint{x, y}, fc::FSize{static_cast<std::size_t>(width), 1});
        input->setMaxLength(kInputMaxLength);
        input->unsetShadow();
        // Enter in an input line arrives as this callback and has the same effect as Ok, including
        // the checks.
        input->addCallback("activate", [this] { endAccepted(); });
        stops_.push_back(input);
        // The rule is stored by address and must live as long as the dialog.
        if (rule) checkedInputs_.push_back({input, label, rule});
        return input;
    }

    template <class ClusterType>
    ClusterType* addCluster(const char* caption, std::span<const char* const> texts, int rows,
                            int x, int y) {
        // The same width goes to the items and into the size of the frame, so that the two fit
        // each other.
        const int columnWidth = columnWidthFor(texts);
        auto* cluster = new ClusterType{caption, this, texts, rows, columnWidth, tabHandler()};
        // Rounds up, so that a partly filled last column counts: 9 items in 5 rows give (9 + 4) /
        // 5 = 2 columns. The 2 added to width and height below is for the frame.
        const int columns = (static_cast<int>(texts.size()) + rows - 1) / rows;
        cluster->setGeometry(fc::FPoint{x, y},
                             fc::FSize{static_cast<std::size_t>(columns * columnWidth + 2),
                                       static_cast<std::size_t>(rows + 2)});
        stops_.push_back(cluster);
        return cluster;
    }

    // Adds the button as the last stop, so the dialogs call this after their other controls; Tab
    // then goes from it back to the first one.
    void addOkButton(int y) {
        auto* button =
            new TabControl<fc::FButton>{tabHandler(), fc::FString{hotKeyText("~O~k")}, this};
        const int width = 6;
        // Centres the button between the two border columns: in a dialog 52 wide it starts at 1 +
        // (52 - 2 - 6) / 2 = 23. The width is read from the dialog, whose geometry the constructor
        // has already set.
        button->setGeometry(fc::FPoint{1 + (static_cast<int>(getWidth()) - 2 - width) / 2, y},
                            fc::FSize{static_cast<std::size_t>(width), 1});
        button->addCallback("clicked", [this] { endAccepted(); });
        stops_.push_back(button);
    }

    void onKeyPress(fc::FKeyEvent* ev) override {
        const fc::FKey key = ev->key();
        // Takes the Enter that a cluster item has ignored. Other keys, Esc among them, are left to
        // FDialog.
        if (fc::isEnterKey(key)) {
            endAccepted();
            ev->accept();
            return;
        }
        fc::FDialog::onKeyPress(ev);
    }

  private:
    TabHandler tabHandler() {
        // The handler captures the dialog itself. The controls are its children and go away with
        // it.
        return [this](int step) { moveFocus(step); };
    }

    // Ends the dialog as the default button "~O~k" does (cmOK), once every
    // checked input passes.
    void endAccepted() {
        // Stops at the first input that fails, so there is one error box at a time and the focus
        // stays on that input. The dialog remains open.
        for (const CheckedInput& checked : checkedInputs_)
            if (!fieldAccepted(*checked.input, checked.label, *checked.rule)) return;
        // Set only after all checks, so a refused Ok followed by Esc still ends as cancelled.
        accepted_ = true;
        done(ResultCode::Accept);
    }

    // Looks up the current position on each call instead of storing it, so it is also right after
    // the focus has moved by other means, such as a mouse click or a failed check. If no stop has
    // the focus, it counts as the first.
    std::size_t focusedStop() const {
        for (std::size_t i = 0; i < stops_.size(); ++i) {
            const auto* cluster = dynamic_cast<const Cluster*>(stops_[i]);
            if (cluster ? cluster->holdsFocus() : stops_[i]->hasFocus()) return i;
        }
        return 0;
    }

    void moveFocus(int step) {
        const auto count = static_cast<int>(stops_.size());
        // The added count keeps the operand of % from going negative: with 4 stops, Shift-Tab on
        // the first gives (0 - 1 + 4) % 4 = 3, the last one.
        moveFocusTo(
            static_cast<std::size_t>((static_cast<int>(focusedStop()) + step + count) % count));
    }

    void moveFocusTo(std::size_t stop) {
        if (stops_.empty()) return;
        // A cluster picks the item that gets the focus itself; any other control takes it
        // directly.
        if (auto* cluster = dynamic_cast<Cluster*>(stops_[stop]))
            cluster->focusItem();
        else
            stops_[stop]->setFocus();
        redraw();
    }

    // The label is kept because fieldAccepted() names the field in its error box.
    struct CheckedInput {
        fc::FLineEdit* input;
        std::string label;
        const FieldRule* rule;
    };
    std::vector<CheckedInput> checkedInputs_;
    std::vector<fc::FWidget*> stops_;  // Tab order: the controls as inserted
    bool accepted_ = false;
};

// UTC and UUE Depth have a rule and can hold back Ok; the name is taken as typed.
class GeneralOptionsDialog : public OptionDialog {
  public:
    explicit GeneralOptionsDialog(fc::FWidget* parent)
        : OptionDialog{parent, "General Options", 52, 10} {
        sysopName_ = addInput("SysOp Name", 15, 2, 33);
        utcOffset_ = addInput("UTC", 15, 3, 33, &kUtcOffsetRule);
        uueDepth_ = addInput("UUE Depth", 15, 4, 33, &kNumberRule);
        addOkButton(6);
    }

    // Belongs before run(), which shows whatever the controls hold at that moment.
    void setData(const GeneralOptionsData& data) {
        sysopName_->setText(bytesToText(data.sysopName));
        utcOffset_->setText(bytesToText(data.utcOffset));
        uueDepth_->setText(bytesToText(data.uueDepth));
    }

    // Called after an accepted run(), so the two checked texts have passed their rules by then.
    void getData(GeneralOptionsData& data) const {
        data.sysopName = textToBytes(sysopName_->getText());
        data.utcOffset = textToBytes(utcOffset_->getText());
        data.uueDepth = textToBytes(uueDepth_->getText());
    }

  private:
    fc::FLineEdit* sysopName_;
    fc::FLineEdit* utcOffset_;
    fc::FLineEdit* uueDepth_;
};

// Three free texts without rules, so Ok is not refused here whatever they hold.
class PathOptionsDialog : public OptionDialog {
  public:
    explicit PathOptionsDialog(fc::FWidget* parent)
        : OptionDialog{parent, "Path And File Names", 66, 10} {
        scanMask_ = addInput("Scan Files", 17, 2, 45);
        pktOutbound_ = addInput("PKT Outbound", 17, 3, 45);
        outbound_ = addInput("Outbound", 17, 4, 45);
        addOkButton(6);
    }

    void setData(const PathOptionsData& data) {
        scanMask_->setText(bytesToText(data.scanMask));
        pktOutbound_->setText(bytesToText(data.pktOutbound));
        outbound_->setText(bytesToText(data.outbound));
    }

    void getData(PathOptionsData& data) const {
        data.scanMask = textToBytes(scanMask_->getText());
        data.pktOutbound = textToBytes(pktOutbound_->getText());
        data.outbound = textToBytes(outbound_->getText());
    }

  private:
    fc::FLineEdit* scanMask_;
    fc::FLineEdit* pktOutbound_;
    fc::FLineEdit* outbound_;
};

class LogOptionsDialog : public OptionDialog {
  public:
    explicit LogOptionsDialog(fc::FWidget* parent) : OptionDialog{parent, "Log Options", 52, 14} {
        logFile_ = addInput("Log File", 13, 2, 35);
        logMask_ = addCluster<CheckBoxes>("", kLogLevelItems, 4, 3, 4);
        addOkButton(10);
    }

    void setData(const LogOptionsData& data) {
        logFile_->setText(bytesToText(data.logFile));
        logMask_->setValue(data.logMask);
    }

    void getData(LogOptionsData& data) const {
        data.logFile = textToBytes(logFile_->getText());
        data.logMask = logMask_->value();
    }

  private:
    fc::FLineEdit* logFile_;
    CheckBoxes* logMask_;
};

// One-element arrays, because addCluster() takes its texts as a span. The single item has index 0
// in its value.
constexpr std::array<const char*, 1> kUpdateLastreadItem = {"Update lastread"};
constexpr std::array<const char*, 1> kKeepAnswersItem = {"Keep Pelorin Answers"};
constexpr std::array<const char*, 1> kInsertIntlItem = {"Insert INTL Kludge"};

class MessageOptionsDialog : public OptionDialog {
  public:
    explicit MessageOptionsDialog(fc::FWidget* parent)
        : OptionDialog{parent, "Message Options", 56, 11} {
        updateLastread_ = addCluster<CheckBoxes>("", kUpdateLastreadItem, 1, 3, 1);
        nonStdFlags_ = addInput("Non Standart Flags", 23, 5, 29);
        addOkButton(7);
    }

    void setData(const MessageOptionsData& data) {
        updateLastread_->setValue(data.updateLastread);
        nonStdFlags_->setText(bytesToText(data.nonStdFlags));
    }

    void getData(MessageOptionsData& data) const {
        data.updateLastread = updateLastread_->value();
        data.nonStdFlags = textToBytes(nonStdFlags_->getText());
    }

  private:
    CheckBoxes* updateLastread_;
    fc::FLineEdit* nonStdFlags_;
};

class ScriptOptionsDialog : public OptionDialog {
  public:
    explicit ScriptOptionsDialog(fc::FWidget* parent)
        : OptionDialog{parent, "Script Options", 40, 15} {
        keepAnswers_ = addCluster<CheckBoxes>("", kKeepAnswersItem, 1, 5, 1);
        afterDeleteMove_ =
            addCluster<RadioButtons>("After DELETE/MOVE do", kAfterDeleteMoveItems, 3, 5, 5);
        addOkButton(11);
    }

    void setData(const ScriptOptionsData& data) {
        keepAnswers_->setValue(data.keepAnswers);
        afterDeleteMove_->setValue(data.afterDeleteMove);
    }

    void getData(ScriptOptionsData& data) const {
        data.keepAnswers = keepAnswers_->value();
        data.afterDeleteMove = afterDeleteMove_->value();
    }

  private:
    CheckBoxes* keepAnswers_;
    RadioButtons* afterDeleteMove_;
};

class PackingOptionsDialog : public OptionDialog {
  public:
    explicit PackingOptionsDialog(fc::FWidget* parent)
        : OptionDialog{parent, "Packing Options", 62, 16} {
        insertIntl_ = addCluster<CheckBoxes>("", kInsertIntlItem, 1, 3, 1);
        // Both attribute clusters use the same list of texts, so an index stands for the same
        // attribute in both values. They stand side by side from columns 3 and 33, so the left one
        // may be at most 30 columns wide, frame included.
        clearBeforePack_ = addCluster<CheckBoxes>("Clear before PACK", kAttributeItems, 5, 3, 5);
        setAfterPack_ = addCluster<CheckBoxes>("Set after PACK", kAttributeItems, 5, 33, 5);
        addOkButton(12);
    }

    void setData(const PackingOptionsData& data) {
        insertIntl_->setValue(data.insertIntl);
        clearBeforePack_->setValue(data.clearBeforePack);
        setAfterPack_->setValue(data.setAfterPack);
    }

    void getData(PackingOptionsData& data) const {
        data.insertIntl = insertIntl_->value();
        data.clearBeforePack = clearBeforePack_->value();
        data.setAfterPack = setAfterPack_->value();
    }

  private:
    CheckBoxes* insertIntl_;
    CheckBoxes* clearBeforePack_;
    CheckBoxes* setAfterPack_;
};

// The common sequence: fill the record from `config`, run the dialog, and
// store the record back only when it was accepted. The dialog is destroyed
// on the way out.
template <class Dialog, class Data>
void runOptionDialog(fc::FWidget* parent, common::MainConfig& config,
                     Data (*toDialog)(const common::MainConfig&),
                     void (*fromDialog)(const Data&, common::MainConfig&)) {
    // The same record is used for the way back: getData() overwrites what the controls show, and
    // any other field would return as it was read.
    Data data = toDialog(config);
    Dialog dialog{parent};
    dialog.setData(data);
    // On Esc or the close box the configuration has not been touched, so there is nothing to undo.
    if (!dialog.run()) return;
    dialog.getData(data);
    fromDialog(data, config);
}

}  // namespace

void runGeneralOptions(fc::FWidget* parent, common::MainConfig& config) {
    // Only the dialog class is named; the record type follows from the two converters, which must
    // therefore agree on it.
    runOptionDialog<GeneralOptionsDialog>(parent, config, generalOptionsToDialog,
                                          generalOptionsFromDialog);
}

void runPathsAndFileNames(fc::FWidget* parent, common::MainConfig& config) {
    runOptionDialog<PathOptionsDialog>(parent, config, pathOptionsToDialog, pathOptionsFromDialog);
}

void runLogOptions(fc::FWidget* parent, common::MainConfig& config) {
    runOptionDialog<LogOptionsDialog>(parent, config, logOptionsToDialog, logOptionsFromDialog);
}

void runMessageOptions(fc::FWidget* parent, common::MainConfig& config) {
    runOptionDialog<MessageOptionsDialog>(parent, config, messageOptionsToDialog,
                                          messageOptionsFromDialog);
}

void runScriptOptions(fc::FWidget* parent, common::MainConfig& config) {
    runOptionDialog<ScriptOptionsDialog>(parent, config, scriptOptionsToDialog,
                                         scriptOptionsFromDialog);
}

void runPackingOptions(fc::FWidget* parent, common::MainConfig& config) {
    runOptionDialog<PackingOptionsDialog>(parent, config, packingOptionsToDialog,
                                          packingOptionsFromDialog);
}

}  // namespace setup
