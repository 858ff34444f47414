// The list editors' operations over an EditList, and the conversions between
// a record and the texts of the editor controls that show it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/records.h"
#include "setup/core/setupstate.h"

namespace setup {

// Data sizes of the editor controls (a size n holds n - 1 characters).
constexpr size_t kScriptNameSize = 255;
constexpr size_t kMainAddressSize = 50;
// Zone and net numbers get room for every 16-bit number ("65535"), so that
// showing a record and storing it back never cuts a digit.
constexpr size_t kAkaZoneSize = 6;
constexpr size_t kAkaNetSize = 6;
constexpr size_t kAkaAddressSize = 50;
constexpr size_t kDomainNameSize = 255;
constexpr size_t kDomainOutboundSize = 255;
constexpr size_t kMainZoneSize = 6;
constexpr size_t kDomainZonesSize = 255;
constexpr size_t kLinkAddressSize = 50;
constexpr size_t kLinkPasswordSize = common::LinkRecord::kPasswordLength + 1;

// Opening: an empty list gets one zero-filled node; the first node becomes
// current at position 1.
template <class Record>
void openList(EditList<Record>& list) {
    if (list.nodes.empty()) list.nodes.emplace_back();
    list.position = 1;
}

// REQUIRES: the list was opened (at least one node).
template <class Record>
Record& currentRecord(EditList<Record>& list) {
    return list.nodes[list.position - 1];
}

// A zero-filled node directly after the current one becomes current. Throws
// std::bad_alloc with the list unchanged when there is no memory for it.
template <class Record>
void insertAfterCurrent(EditList<Record>& list) {
    list.nodes.insert(list.nodes.begin() + static_cast<std::ptrdiff_t>(list.position), Record{});
    ++list.position;
}

// Removes the current node unless it is the only one; its predecessor (or,
// for the first node, its successor) becomes current. Returns whether a node
// was removed.
template <class Record>
bool deleteCurrent(EditList<Record>& list) {
    if (list.count() <= 1) return false;
    list.nodes.erase(list.nodes.begin() + static_cast<std::ptrdiff_t>(list.position - 1));
    if (list.position > 1) --list.position;
    return true;
}

template <class Record>
void moveHome(EditList<Record>& list) {
    list.position = 1;
}

// Nothing changes at the first node.
template <class Record>
void movePrevious(EditList<Record>& list) {
    if (list.position > 1) --list.position;
}

// Nothing changes at the last node.
template <class Record>
void moveNext(EditList<Record>& list) {
    if (list.position < list.count()) ++list.position;
}

template <class Record>
void moveEnd(EditList<Record>& list) {
    list.position = list.count();
}

// The operation of an editor command (cmListInsert ... cmListEnd); other
// commands change nothing. Returns whether a node was deleted.
template <class Record>
bool applyListCommand(EditList<Record>& list, int command) {
    switch (command) {
        case cmListInsert:
            insertAfterCurrent(list);
            return false;
        case cmListDelete:
            return deleteCurrent(list);
        case cmListHome:
            moveHome(list);
            return false;
        case cmListPrevious:
            movePrevious(list);
            return false;
        case cmListNext:
            moveNext(list);
            return false;
        case cmListEnd:
            moveEnd(list);
            return false;
        default:
            return false;
    }
}

// "position/count" ("%lu/%lu"), as the position display shows it.
std::string positionText(size_t position, size_t count);
template <class Record>
std::string positionText(const EditList<Record>& list) {
    return positionText(list.position, list.count());
}

// A text field as a control of `dataSize` shows it: cut to dataSize - 1.
template <size_t N, size_t M>
std::string controlText(const common::FixedText<N, M>& field, size_t dataSize) {
    std::string text = field.str();
    if (text.size() > dataSize - 1) text.resize(dataSize - 1);
    return text;
}

// Copies the control's whole buffer of `dataSize` bytes (its text cut to
// dataSize - 1, then zeros) into the start of the field; the field's bytes
// beyond dataSize stay as they were.
template <size_t N, size_t M>
void storeControlText(common::FixedText<N, M>& field, std::string_view text, size_t dataSize) {
    static_assert(N > 0);
    const size_t size = dataSize < N ? dataSize : N;
    const size_t length = text.size() < size - 1 ? text.size() : size - 1;
    for (size_t i = 0; i < size; ++i)
        field.bytes[i] = i < length ? static_cast<uint8_t>(text[i]) : 0;
}

// "Main Zone": shown as "%u"; stored as the leading decimal number of the text
// (blanks and a sign allowed before it, 0 without digits), kept to 16 bits.
std::string mainZoneText(uint16_t zone);
uint16_t mainZoneFromText(std::string_view text);

// What each editor's controls hold for one record.
struct ScriptControls {
    std::string fileName;
};
struct DomainControls {
    std::string name;
    std::string outbound;
    uint16_t isDefault = 0;  // check-box value: the byte widened
    uint16_t hasMainZone = 0;
    std::string mainZone;
    std::string zones;
};
struct AddressControls {
    std::string mainAddress;
    std::string zone;
    std::string net;
    std::string address;
};

struct LinkControls {
    std::string address;
    std::string packetPassword;
};

ScriptControls showScript(const common::ScriptEntry& entry);
void storeScript(const ScriptControls& controls, common::ScriptEntry& entry);

DomainControls showDomain(const common::DomainRecord& record);
void storeDomain(const DomainControls& controls, common::DomainRecord& record);

LinkControls showLink(const common::LinkRecord& record);
void storeLink(const LinkControls& controls, common::LinkRecord& record);

AddressControls showAddress(const common::MainConfig& config, const common::AkaRecord& record);
void storeAddress(const AddressControls& controls, common::MainConfig& config,
                  common::AkaRecord& record);

}  // namespace setup
