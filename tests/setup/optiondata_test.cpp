/*
 * Moves values from a MainConfig into the dialog structures and back, and checks what is shown and
 * what is stored. Most tests follow one path: fill a config, call a ...ToDialog function, change
 * the returned data as a user would, then hand it to the matching ...FromDialog function with the
 * config to update. Numbers typed as text go through the leading-number rule and are cut to the
 * width of their field. RadioValue and CheckBoxValue sit between dialog data and controls, and
 * must carry values and bits that no control shows.
 */
#include "setup/core/optiondata.h"

#include <gtest/gtest.h>

#include <string>

namespace setup {
namespace {

using common::MainConfig;

// Leading blanks and one sign are taken, then digits up to the first other character; without
// digits the result is 0, so "- 4" gives 0. Values wrap to 32 bits: 4294967295 has all bits set
// and comes back as -1.
TEST(LeadingNumber, FollowsTheStandardDecimalConversion) {
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"", 0},     {"abc", 0},    {"5", 5},   {"+03", 3}, {"-2", -2},         {"-0", 0},
        {"5:30", 5}, {"  12x", 12}, {"- 4", 0}, {"+", 0},   {"4294967295", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(leadingNumber(c.text), c.expected) << c.text;
}

// The stored form has a sign, hours without a leading zero, and minutes only when they are not
// zero: "+0530" becomes "+5:30" and "+1200" becomes "+12". Zero loses its sign, but "-0:30" keeps
// it, since the minutes still count. Text without a number is stored as "0".
TEST(UtcOffset, IsNormalisedOnAccept) {
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"3", "+3"},        {"+03", "+3"},      {"-2", "-2"},         {"0", "0"},
        {"", "0"},          {"UTC", "0"},       {"5:30", "+5:30"},    {"-0", "0"},
        {"12", "+12"},      {"+0530", "+5:30"}, {"+05:45", "+5:45"},  {"-3:30", "-3:30"},
        {"-0930", "-9:30"}, {"+1200", "+12"},   {"+12:45", "+12:45"}, {"-0:30", "-0:30"},
    };
    for (const auto& c : cases) {
        MainConfig config;
        auto data = generalOptionsToDialog(config);
        data.utcOffset = c.typed;
        generalOptionsFromDialog(data, config);
        EXPECT_EQ(config.utcOffset.str(), c.stored) << c.typed;
    }
}

// The typed number keeps its low 16 bits instead of being refused: 70000 - 65536 = 4464, 65536
// gives 0 and -1 gives 65535. The display must be unsigned, or 65535 would show as -1.
TEST(UueDepth, ShowsUnsignedDecimalAndKeepsSixteenBits) {
    MainConfig config;
    config.uueDepth = 65535;
    EXPECT_EQ(generalOptionsToDialog(config).uueDepth, "65535");

    struct Case {
        const char* typed;
        uint16_t stored;
    } cases[] = {
        {"5", 5},      {"65535", 65535}, {"65536", 0},     {"70000", 4464},
        {"-1", 65535}, {"none", 0},      {"  7 lines", 7},
    };
    for (const auto& c : cases) {
        auto data = generalOptionsToDialog(config);
        data.uueDepth = c.typed;
        generalOptionsFromDialog(data, config);
        EXPECT_EQ(config.uueDepth, c.stored) << c.typed;
    }
}

TEST(TextFields, RoundTripAndChangeOnlyTheirOwnField) {
    MainConfig config;
    config.sysopName.assign("SysOp");
    config.utcOffset.assign("+3");
    config.scanMask.assign("netmail/*.msg");
    config.logFile.assign("pelorin.log");
    config.nonStdFlags.assign("NPD,XMA");
    const MainConfig before = config;

    auto paths = pathOptionsToDialog(config);
    EXPECT_EQ(paths.scanMask, "netmail/*.msg");
    paths.outbound = "out";
    // 254 characters is the longest text such a field takes, so this also checks that the last
    // character is not cut off.
    paths.pktOutbound = std::string(254, 'p');
    pathOptionsFromDialog(paths, config);
    EXPECT_EQ(config.outbound.str(), "out");
    EXPECT_EQ(config.pktOutbound.str(), std::string(254, 'p'));

    // Only the two edited paths are taken over from the result. Comparing the whole config then
    // shows that the path dialog wrote to no other field.
    MainConfig expected = before;
    expected.outbound = config.outbound;
    expected.pktOutbound = config.pktOutbound;
    EXPECT_EQ(config, expected);

    auto log = logOptionsToDialog(config);
    auto message = messageOptionsToDialog(config);
    EXPECT_EQ(log.logFile, "pelorin.log");
    EXPECT_EQ(message.nonStdFlags, "NPD,XMA");
    auto general = generalOptionsToDialog(config);
    EXPECT_EQ(general.sysopName, "SysOp");
    EXPECT_EQ(general.utcOffset, "+3");
}

// Accepting a dialog without edits must not rewrite a text field. "a.log" ends at byte 5, so the
// byte set at index 10 lies behind the terminator and survives only if equal text is left alone. A
// changed text does clear the rest of the field.
TEST(TextFields, UnchangedTextKeepsBytesAfterTheTerminator) {
    MainConfig config;
    config.logFile.assign("a.log");
    config.logFile.bytes[10] = 'x';  // left over by whatever wrote the file
    const auto before = config.logFile;
    logOptionsFromDialog(logOptionsToDialog(config), config);
    EXPECT_EQ(config.logFile, before);

    auto data = logOptionsToDialog(config);
    data.logFile = "b.log";
    logOptionsFromDialog(data, config);
    EXPECT_EQ(config.logFile.str(), "b.log");
    EXPECT_EQ(config.logFile.bytes[10], 0);
}

// Any value of killAnswers other than 0 shows an unchecked box. On the way back only 0 or 1 is
// stored, so a 5 becomes 1 even when the user leaves the box as it was.
TEST(KeepAnswers, ShowsTheInverseOfKillAnswers) {
    struct Case {
        uint8_t killAnswers;
        uint16_t shown;
    } shownCases[] = {{0, 1}, {1, 0}, {7, 0}};
    for (const auto& c : shownCases) {
        MainConfig config;
        config.killAnswers = c.killAnswers;
        EXPECT_EQ(scriptOptionsToDialog(config).keepAnswers, c.shown) << int(c.killAnswers);
    }
    for (uint16_t box : {uint16_t{0}, uint16_t{1}}) {
        MainConfig config;
        config.killAnswers = 5;
        auto data = scriptOptionsToDialog(config);
        data.keepAnswers = box;
        scriptOptionsFromDialog(data, config);
        EXPECT_EQ(config.killAnswers, box ? 0 : 1);
    }
}

// The dialog holds 16 bits and the config 8, so the high byte is dropped on return: 0x1203 is
// stored as 0x03, and 0x0100 as 0 although the dialog value was not zero.
TEST(LowByteFields, WidenToTheDialogAndComeBackAsTheirLowByte) {
    MainConfig config;
    config.updateLastread = 0xF2;  // a box value with bits beyond its one item
    config.insertIntl = 1;
    EXPECT_EQ(messageOptionsToDialog(config).updateLastread, 0xF2);
    EXPECT_EQ(packingOptionsToDialog(config).insertIntl, 1);

    auto message = messageOptionsToDialog(config);
    message.updateLastread = 0x1203;
    messageOptionsFromDialog(message, config);
    EXPECT_EQ(config.updateLastread, 0x03);

    auto packing = packingOptionsToDialog(config);
    packing.insertIntl = 0x0100;
    packingOptionsFromDialog(packing, config);
    EXPECT_EQ(config.insertIntl, 0);
}

TEST(AfterDeleteMove, PassesThroughTheClusterAndIsStoredAsItsLowByte) {
    struct Case {
        uint16_t stored, selected, expected;  // selected 0xFFFF: no button chosen
    } cases[] = {
        {2, 0xFFFF, 2},         {2, 0, 0},      {1, 2, 2}, {7, 0xFFFF, 7},
        {0x0105, 0xFFFF, 0x05}, {0x0105, 1, 1},
    };
    for (const auto& c : cases) {
        MainConfig config;
        config.afterDeleteMove = c.stored;
        auto data = scriptOptionsToDialog(config);
        RadioValue radio(data.afterDeleteMove);
        // Without a selection the radio value must hand back what it was given, so a stored 7,
        // which has no button, survives. 0x0105 still loses its high byte in
        // scriptOptionsFromDialog and becomes 0x05.
        if (c.selected != 0xFFFF) radio.select(c.selected);
        data.afterDeleteMove = radio.value();
        scriptOptionsFromDialog(data, config);
        EXPECT_EQ(config.afterDeleteMove, c.expected) << c.stored << " " << c.selected;
    }
}

// Items are numbered from 0, so value 3 lies one past the three buttons and none of them may
// appear chosen.
TEST(RadioValue, ShowsNoSelectionForAValueWithoutItem) {
    RadioValue radio(3);
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(radio.isSelected(i));
    RadioValue defaults(2);
    EXPECT_TRUE(defaults.isSelected(2));
    EXPECT_FALSE(defaults.isSelected(0));
}

// Item i stands for bit i, and toggling must change that bit alone. Bit 7 is 0x0080, so 0x017F
// becomes 0x01FF; bit 10 is 0x0400, so 0x47EC becomes 0x43EC.
TEST(CheckBoxValue, KeepsTheBitsBeyondTheShownItems) {
    struct Case {
        uint16_t value;
        size_t toggled;
        uint16_t expected;
    } cases[] = {
        {0x017F, 7, 0x01FF},   // log defaults, Debug checked
        {0xFC00, 0, 0xFC01},   // bits 10..15 of the log mask pass through
        {0xFFFF, 9, 0xFDFF},   // Unknown off
        {0x47EC, 10, 0x43EC},  // FRQ is bit 10 of the packing mask
        {0x8000, 14, 0xC000},  // bit 15 passes through
        {0xFFFF, 0, 0xFFFE},
    };
    for (const auto& c : cases) {
        CheckBoxValue box(c.value);
        box.setChecked(c.toggled, !box.isChecked(c.toggled));
        EXPECT_EQ(box.value(), c.expected) << std::hex << c.value;
    }
}

// Ties the order of the item names to the bit numbers, so a name inserted or moved in either list
// fails here. 0x017F has bits 0 to 6 and 8 set, which leaves out Debug at bit 7.
TEST(CheckBoxValue, DefaultMasksShowTheirItems) {
    CheckBoxValue log(0x017F);
    std::string checked;
    for (size_t i = 0; i < kLogLevelItems.size(); ++i)
        if (log.isChecked(i)) checked += std::string(kLogLevelItems[i]) + " ";
    EXPECT_EQ(checked, "Error Warning User Netmail BSO Semaphore File External ");

    CheckBoxValue clear(0x47EC);
    checked.clear();
    for (size_t i = 0; i < kAttributeItems.size(); ++i)
        if (clear.isChecked(i)) checked += std::string(kAttributeItems[i]) + " ";
    EXPECT_EQ(checked, "RCV SNT TRS ORP K/S LOC HLD FRQ URQ ");
}

TEST(Masks, AreCopiedWholeBothWays) {
    MainConfig config;
    config.logMask = 0xFFFF;
    config.clearBeforePack = 0x8001;
    config.setAfterPack = 0x47EC;
    // A separate config receives the masks, so the values can only have come through the dialog
    // data. 0x8001 includes bit 15, for which the attribute list has no item.
    MainConfig copy;
    logOptionsFromDialog(logOptionsToDialog(config), copy);
    packingOptionsFromDialog(packingOptionsToDialog(config), copy);
    EXPECT_EQ(copy.logMask, 0xFFFF);
    EXPECT_EQ(copy.clearBeforePack, 0x8001);
    EXPECT_EQ(copy.setAfterPack, 0x47EC);
}

}  // namespace
}  // namespace setup
