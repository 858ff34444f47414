/*
 * Four list editors built on one frame, each a small class that supplies its controls and three
 * hooks. The constructor lays out the inputs and buttons, showRecord fills the controls from the
 * current record, storeRecord writes them back, and applyCommand hands a button's command to
 * applyListCommand. The classes keep references into SetupState and make no copy of the list, so
 * whatever storeRecord writes is in the state at once. Each run function builds its dialog on the
 * stack, opens the list and then executes the dialog.
 */
#include "setup/listeditors.h"

#include "setup/core/listops.h"
#include "setup/core/validators.h"
#include "setup/listdialog.h"

namespace fc = finalcut;

namespace setup {

namespace {

// The smallest of the editors: one input and no checkInput(), so a file name is bound only by the
// length limit of its input.
class ScriptListDialog final : public ListDialog {
  public:
    ScriptListDialog(fc::FWidget* parent, EditList<common::ScriptEntry>& list)
        : ListDialog{"Script", 62, 9, parent}, list_{list} {
        fileName_ = addInput("Script", fc::FPoint{9, 3}, 50, kScriptNameSize);
        // The inner call runs first: it places the six list buttons from column 2 and returns the
        // column after them, which is where Ok goes in the same row.
        addOkButton(fc::FPoint{addListButtons(fc::FPoint{2, 5}), 5});
    }

  private:
    void showRecord() override {
        setPositionText(positionText(list_));
        fileName_->setBytes(showScript(currentRecord(list_)).fileName);
    }
    void storeRecord() override { storeScript({fileName_->bytes()}, currentRecord(list_)); }
    bool applyCommand(int command) override { return applyListCommand(list_, command); }

    // Refers to the caller's list, which must outlive the dialog.
    EditList<common::ScriptEntry>& list_;
    ListInput* fileName_;
};

class DomainListDialog final : public ListDialog {
  public:
    DomainListDialog(fc::FWidget* parent, EditList<common::DomainRecord>& list)
        : ListDialog{"Domain", 72, 14, parent}, list_{list} {
        // The labels stand left of the inputs, so this column has to leave room for the longest
        // one, "Zones In Domain" with 15 characters.
        constexpr int x = 18;
        name_ = addInput("Name", fc::FPoint{x, 3}, 50, kDomainNameSize);
        outbound_ = addInput("Outbound", fc::FPoint{x, 4}, 50, kDomainOutboundSize);
        isDefault_ = addCheckBox("Default", fc::FPoint{x, 5});
        hasMainZone_ = addCheckBox("Have Main Zone", fc::FPoint{x, 6});
        mainZone_ = addInput("Main Zone", fc::FPoint{x, 7}, 7, kMainZoneSize);
        zones_ = addInput("Zones In Domain", fc::FPoint{x, 8}, 50, kDomainZonesSize);
        // Both rules apply whatever the "Have Main Zone" box says. They count as inputs of the
        // record, so Del can remove a record whose zones do not pass.
        checkInput(mainZone_, "Main Zone", kNumberRule);
        checkInput(zones_, "Zones In Domain", kZoneListRule);
        addOkButton(fc::FPoint{addListButtons(fc::FPoint{2, 10}), 10});
    }

  private:
    void showRecord() override {
        setPositionText(positionText(list_));
        const DomainControls controls = showDomain(currentRecord(list_));
        name_->setBytes(controls.name);
        outbound_->setBytes(controls.outbound);
        isDefault_->setValue(controls.isDefault);
        hasMainZone_->setValue(controls.hasMainZone);
        mainZone_->setBytes(controls.mainZone);
        zones_->setBytes(controls.zones);
    }
    void storeRecord() override {
        // A control added to this dialog needs a line both here and in showRecord(); otherwise its
        // edits never reach the list, or it shows the text of another record.
        DomainControls controls;
        controls.name = name_->bytes();
        controls.outbound = outbound_->bytes();
        // This is the whole mask and not just 0 or 1, so the bits that the box does not show go
        // back to the record as well.
        controls.isDefault = isDefault_->value();
        controls.hasMainZone = hasMainZone_->value();
        controls.mainZone = mainZone_->bytes();
        controls.zones = zones_->bytes();
        storeDomain(controls, currentRecord(list_));
    }
    bool applyCommand(int command) override { return applyListCommand(list_, command); }

    EditList<common::DomainRecord>& list_;
    ListInput* name_;
    ListInput* outbound_;
    ListCheckBox* isDefault_;
    ListCheckBox* hasMainZone_;
    ListInput* mainZone_;
    ListInput* zones_;
};

// The links with their packet passwords. The password is shown masked.
class LinkListDialog final : public ListDialog {
  public:
    LinkListDialog(fc::FWidget* parent, EditList<common::LinkRecord>& list)
        : ListDialog{"Link", 62, 10, parent}, list_{list} {
        constexpr int x = 18;
        address_ = addInput("Address", fc::FPoint{x, 3}, 30, kLinkAddressSize);
        password_ = addInput("Packet Password", fc::FPoint{x, 4}, 10, kLinkPasswordSize);
        // Masks the display only; storeRecord() still reads the typed text.
        password_->setInputType(fc::FLineEdit::InputType::Password);
        checkInput(address_, "Address", kAddressRule);
        checkInput(password_, "Packet Password", kPasswordRule);
        addOkButton(fc::FPoint{addListButtons(fc::FPoint{2, 6}), 6});
    }

  private:
    void showRecord() override {
        setPositionText(positionText(list_));
        const LinkControls controls = showLink(currentRecord(list_));
        address_->setBytes(controls.address);
        password_->setBytes(controls.packetPassword);
    }
    void storeRecord() override {
        // The braces fill the fields by position, address first. Both are strings, so a swapped
        // pair would still compile.
        storeLink({address_->bytes(), password_->bytes()}, currentRecord(list_));
    }
    bool applyCommand(int command) override { return applyListCommand(list_, command); }

    EditList<common::LinkRecord>& list_;
    ListInput* address_;
    ListInput* password_;
};

// Edits two things at once: the main address, which lives in the configuration, and the current
// record of the list, which has the zone, net and address.
class AddressListDialog final : public ListDialog {
  public:
    AddressListDialog(fc::FWidget* parent, common::MainConfig& config,
                      EditList<common::AkaRecord>& list)
        : ListDialog{"Address Maintenance", 58, 16, parent}, config_{config}, list_{list} {
        mainAddress_ = addInput("Main Network Address", fc::FPoint{23, 3}, 30, kMainAddressSize);
        zone_ = addInput("Zone", fc::FPoint{4, 7}, 7, kAkaZoneSize, true);
        // The dialog is the parent and deletes the label with itself, so no member is kept for it.
        auto* colon = new fc::FLabel{fc::FString{":"}, this};
        colon->setGeometry(fc::FPoint{12, 6}, fc::FSize{1, 1});
        net_ = addInput("Net", fc::FPoint{14, 7}, 7, kAkaNetSize, true);
        address_ = addInput("Network Address", fc::FPoint{22, 7}, 30, kAkaAddressSize, true);
        addListButtons(fc::FPoint{4, 9}, false);
        // Ok has a place of its own here, so the column returned by addListButtons() is not used.
        addOkButton(fc::FPoint{24, 12});
        // The main address is not part of the record that Del removes, hence the false: Del checks
        // it too, but skips the three inputs below.
        checkInput(mainAddress_, "Main Network Address", kAddressRule, false);
        checkInput(zone_, "Zone", kOptionalNumberRule);
        checkInput(net_, "Net", kOptionalNumberRule);
        checkInput(address_, "Network Address", kAddressRule);
    }

  protected:
    void draw() override {
        // The base paints the dialog first; drawn earlier, the box would be painted over.
        ListDialog::draw();
        drawAkaBox();
    }

  private:
    // The "AKA" box around the record inputs and the list buttons.
    void drawAkaBox() {
        const auto& colors = getColorTheme();
        setColor(colors->label_fg, colors->dialog_bg);
        fc::drawBorder(this, fc::FRect{fc::FPoint{3, 7}, fc::FPoint{55, 12}});
        // Printed after the border because it overwrites part of its top edge, which is also row
        // 7.
        print() << fc::FPoint{5, 7} << " AKA ";
    }

    void showRecord() override {
        setPositionText(positionText(list_));
        const AddressControls controls = showAddress(config_, currentRecord(list_));
        mainAddress_->setBytes(controls.mainAddress);
        zone_->setBytes(controls.zone);
        net_->setBytes(controls.net);
        address_->setBytes(controls.address);
    }
    void storeRecord() override {
        const AddressControls controls{mainAddress_->bytes(), zone_->bytes(), net_->bytes(),
                                       address_->bytes()};
        // Each store writes the main address to the configuration too, whichever record is
        // current.
        storeAddress(controls, config_, currentRecord(list_));
    }
    bool applyCommand(int command) override { return applyListCommand(list_, command); }

    common::MainConfig& config_;
    EditList<common::AkaRecord>& list_;
    ListInput* mainAddress_;
    ListInput* zone_;
    ListInput* net_;
    ListInput* address_;
};

}  // namespace

void runAddressListDialog(fc::FWidget* parent, SetupState& state) {
    AddressListDialog dialog{parent, state.config, state.akaList};
    // The constructor has only bound references, so the list may be opened after it, but this must
    // come before execute(), which works on the current record. The other three functions keep the
    // same order.
    openList(state.akaList);
    dialog.execute();
}

void runScriptListDialog(fc::FWidget* parent, SetupState& state) {
    ScriptListDialog dialog{parent, state.scriptList};
    openList(state.scriptList);
    dialog.execute();
}

void runDomainListDialog(fc::FWidget* parent, SetupState& state) {
    DomainListDialog dialog{parent, state.domainList};
    openList(state.domainList);
    dialog.execute();
}

void runLinkListDialog(fc::FWidget* parent, SetupState& state) {
    LinkListDialog dialog{parent, state.linkList};
    openList(state.linkList);
    dialog.execute();
}

}  // namespace setup
