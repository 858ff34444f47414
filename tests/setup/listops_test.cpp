/*
 * Checks the editing commands of the setup lists and the conversions between records and the texts
 * of dialog controls. A table case turns plain names into a list with scriptsNamed, runs one
 * command on it and reads the result back through namesOf. Positions are one-based, so the current
 * record is the node at index position - 1. The conversion tests pass records or typed texts
 * through a show or store function and compare the fields, down to single bytes where a control is
 * shorter than its field.
 */
#include "setup/core/listops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using common::ScriptEntry;
using setup::EditList;

// The position is stored unchecked, so a caller can set up an empty list at position 1, the state
// in which openList has to supply a node.
EditList<ScriptEntry> scriptsNamed(const std::vector<std::string>& names, size_t position) {
    EditList<ScriptEntry> list;
    for (const auto& name : names) {
        ScriptEntry entry;
        entry.fileName.assign(name);
        list.nodes.push_back(entry);
    }
    list.position = position;
    return list;
}

std::vector<std::string> namesOf(const EditList<ScriptEntry>& list) {
    std::vector<std::string> names;
    for (const auto& entry : list.nodes) names.push_back(entry.fileName.str());
    return names;
}

struct OperationCase {
    const char* what;
    std::vector<std::string> before;
    size_t position;
    int command;
    std::vector<std::string> after;
    size_t positionAfter;
    // The value expected back from applyListCommand. It is true only if a node really went away,
    // so deleting the only node expects false.
    bool deleted = false;
};

TEST(ListOperations, KeepPositionCountAndNodesInStep) {
    using namespace setup;
    // An insert puts the new node after the current one and moves to it: position 1 of a, b, c
    // becomes 2. A delete moves back one, from 2 to 1, but not below 1, so after deleting the
    // first node b is current. The ends do not wrap around.
    const std::vector<OperationCase> cases = {
        {"insert after the last", {"a", "b", "c"}, 3, cmListInsert, {"a", "b", "c", ""}, 4},
        {"insert after the first", {"a", "b", "c"}, 1, cmListInsert, {"a", "", "b", "c"}, 2},
        {"insert after the only", {"a"}, 1, cmListInsert, {"a", ""}, 2},
        {"delete the first", {"a", "b", "c"}, 1, cmListDelete, {"b", "c"}, 1, true},
        {"delete a middle one", {"a", "b", "c"}, 2, cmListDelete, {"a", "c"}, 1, true},
        {"delete the last", {"a", "b", "c"}, 3, cmListDelete, {"a", "b"}, 2, true},
        {"delete the only", {"a"}, 1, cmListDelete, {"a"}, 1, false},
        {"home from the end", {"a", "b", "c"}, 3, cmListHome, {"a", "b", "c"}, 1},
        {"previous at the first", {"a", "b", "c"}, 1, cmListPrevious, {"a", "b", "c"}, 1},
        {"previous in the middle", {"a", "b", "c"}, 2, cmListPrevious, {"a", "b", "c"}, 1},
        {"next at the last", {"a", "b", "c"}, 3, cmListNext, {"a", "b", "c"}, 3},
        {"next from the first", {"a", "b", "c"}, 1, cmListNext, {"a", "b", "c"}, 2},
        {"end from the first", {"a", "b", "c"}, 1, cmListEnd, {"a", "b", "c"}, 3},
        {"end on the only", {"a"}, 1, cmListEnd, {"a"}, 1},
        {"a command of no editor", {"a", "b"}, 2, cmOK, {"a", "b"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = scriptsNamed(c.before, c.position);
        EXPECT_EQ(applyListCommand(list, c.command), c.deleted);
        EXPECT_EQ(namesOf(list), c.after);
        EXPECT_EQ(list.position, c.positionAfter);
        EXPECT_EQ(list.count(), list.nodes.size());
        // Ties the position to the node it shows: for the insert after the last, positionAfter 4
        // must reach the empty name at index 3.
        EXPECT_EQ(currentRecord(list).fileName.str(), c.after[c.positionAfter - 1]);
    }
}

TEST(ListOperations, InsertedNodeIsZeroFilled) {
    auto list = scriptsNamed({"a"}, 1);
    setup::insertAfterCurrent(list);
    EXPECT_EQ(setup::currentRecord(list), ScriptEntry{});
}

TEST(ListOperations, OpeningGivesAnEmptyListOneNodeAndShowsTheFirst) {
    auto empty = scriptsNamed({}, 1);
    setup::openList(empty);
    ASSERT_EQ(empty.nodes.size(), 1u);
    EXPECT_EQ(empty.nodes[0], ScriptEntry{});
    EXPECT_EQ(setup::positionText(empty), "1/1");

    // Starting at position 3 shows that openList resets the position instead of keeping it.
    auto five = scriptsNamed({"a", "b", "c", "d", "e"}, 3);
    setup::openList(five);
    EXPECT_EQ(setup::positionText(five), "1/5");
    EXPECT_EQ(setup::currentRecord(five).fileName.str(), "a");
}

TEST(ListOperations, PositionTextShowsLargeNumbers) {
    EXPECT_EQ(setup::positionText(3, 10), "3/10");
    // Both numbers exceed 65535; a 16-bit conversion would show 70000 as 4464.
    EXPECT_EQ(setup::positionText(70000, 123456), "70000/123456");
}

TEST(ControlConversions, MainZoneTextToNumber) {
    const struct {
        const char* text;
        // Only the leading number counts, after blanks and a sign, and it wraps to 16 bits: 65536
        // gives 0 and -1 gives 65535.
        uint16_t zone;
    } cases[] = {
        {"", 0},   {"abc", 0},    {"2", 2},         {"21a", 21},  {" 7", 7},
        {"+3", 3}, {"-1", 65535}, {"65535", 65535}, {"65536", 0}, {"2 3", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(setup::mainZoneFromText(c.text), c.zone);
    }
}

TEST(ControlConversions, DomainRoundTripKeepsEveryField) {
    common::DomainRecord record;
    record.name.assign("fidonet");
    record.outbound.assign("/var/spool/out");
    record.isDefault = 1;
    record.hasMainZone = 0x82;  // a bit without a check-box item passes through
    record.mainZone = 65535;
    record.zones.assign("1 2 3 4");

    const auto controls = setup::showDomain(record);
    EXPECT_EQ(controls.mainZone, "65535");
    EXPECT_EQ(controls.hasMainZone, 0x82);

    common::DomainRecord stored;
    setup::storeDomain(controls, stored);
    EXPECT_EQ(stored, record);
}

TEST(ControlConversions, NewDomainShowsZoneZero) {
    EXPECT_EQ(setup::showDomain(common::DomainRecord{}).mainZone, "0");
}

TEST(ControlConversions, StoringCopiesOnlyTheControlBufferIntoTheField) {
    common::MainConfig config;
    // With no NUL in the field, the text shown can end only at the control's own limit, here 49
    // characters.
    config.mainAddress.bytes.fill('x');
    common::AkaRecord aka;
    aka.zone.assign("123456789");  // longer than the control holds

    const auto shown = setup::showAddress(config, aka);
    EXPECT_EQ(shown.zone, "12345");
    EXPECT_EQ(shown.mainAddress, std::string(49, 'x'));

    setup::AddressControls typed{"2:5020/1", "2", "5020", "2:5020/1.1"};
    setup::storeAddress(typed, config, aka);
    EXPECT_EQ(config.mainAddress.str(), "2:5020/1");
    for (size_t i = 8; i < setup::kMainAddressSize; ++i) EXPECT_EQ(config.mainAddress.bytes[i], 0);
    for (size_t i = setup::kMainAddressSize; i < 255; ++i)
        EXPECT_EQ(config.mainAddress.bytes[i], 'x') << i;
    EXPECT_EQ(aka.zone.str(), "2");
    // The zone control's buffer takes six bytes, five characters and a NUL. Storing "2" overwrites
    // bytes 0 to 5, and the old 7, 8 and 9 stay from byte 6 on.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&aka.zone.bytes[6]), 3), "789");
    EXPECT_EQ(aka.net.str(), "5020");
    EXPECT_EQ(aka.address.str(), "2:5020/1.1");
}

TEST(ControlConversions, OverlongTypedTextIsCutToTheControl) {
    common::ScriptEntry entry;
    setup::storeScript({std::string(300, 's')}, entry);
    EXPECT_EQ(entry.fileName.str(), std::string(254, 's'));
    EXPECT_EQ(entry.fileName.bytes[254], 0);
}

}  // namespace
