/*
 * Checks how FidoNet addresses are read, written and validated. parseAddress takes any text and
 * fills in what it can, the format functions turn the numbers back into text, and domainPart cuts
 * out the domain with its "@". isFtnAddress is the strict counterpart, which accepts only a
 * complete address within range.
 */
#include "common/address.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using common::FidoAddress;

struct ParseCase {
    const char* text;
    FidoAddress expected;
};

// Missing or unreadable parts become 0, and numbers keep their low 16 bits: 70000 gives 4464,
// 65536 gives 0 and 65537 gives 1. A part is not placed by its separator alone, so "234/56" puts
// 234 in the zone.
TEST(ParseAddress, TextForms) {
    const ParseCase cases[] = {
        {"1:234/56.7@fidonet", {1, 234, 56, 7}},
        {"1:234/56@fidonet", {1, 234, 56, 0}},
        {"", {0, 0, 0, 0}},
        {"2:", {2, 0, 0, 0}},
        {":5020/1", {5020, 0, 0, 0}},
        {"2:5020/", {2, 5020, 0, 0}},
        {"2:5020/1.", {2, 5020, 1, 0}},
        {"2:5020/1@", {2, 5020, 1, 0}},
        {"2:5020/.5", {2, 5020, 0, 0}},
        {"234/56", {234, 0, 0, 0}},
        {"1:234", {1, 234, 0, 0}},
        {"70000:65536/65537.1", {70000 & 0xFFFF, 0, 1, 1}},
        {"x:y/z", {0, 0, 0, 0}},
        {"2:5020/1.3x", {2, 5020, 1, 3}},
    };
    for (const ParseCase& c : cases) EXPECT_EQ(common::parseAddress(c.text), c.expected) << c.text;
}

// Point 0 means the node itself and is not written; the 3D form drops the point even when there is
// one.
TEST(FormatAddress, NodeAndPoint) {
    EXPECT_EQ(common::formatAddress({1, 234, 56, 0}), "1:234/56");
    EXPECT_EQ(common::formatAddress({1, 234, 56, 7}), "1:234/56.7");
    EXPECT_EQ(common::formatAddress3D({1, 234, 56, 7}), "1:234/56");
    EXPECT_EQ(common::formatAddress({65535, 65535, 65535, 65535}), "65535:65535/65535.65535");
}

TEST(DomainPart, FromFirstAt) {
    EXPECT_EQ(common::domainPart("1:234/56@fidonet"), "@fidonet");
    EXPECT_EQ(common::domainPart("1:234/56"), "");
    EXPECT_EQ(common::domainPart("a@b@c"), "@b@c");
}

// Kludge addresses: the whole-address rule with a domain of letters, digits,
// "-" and "_" in labels joined by single dots.
TEST(FtnAddress, WellFormedKludgeAddresses) {
    // Where parseAddress would wrap 65536 to 0, the strict check refuses it, along with anything
    // left over after the address.
    const std::pair<const char*, bool> cases[] = {
        {"2:5020/1042", true},
        {"2:5020/1042.5@fidonet", true},
        {"65535:65535/65535.65535@Fido-Net_2.org", true},
        {"2:5020/1042@a.b.c", true},
        {"2:5020/1042@", false},
        {"2:5020/1042@.fidonet", false},
        {"2:5020/1042@fidonet.", false},
        {"2:5020/1042@fido..net", false},
        {"2:5020/1042@fido/net", false},
        {"2:5020/1042@fido net", false},
        {"2:5020/1042@fido\x7F", false},
        {"2:5020/1042@fido\xE4", false},
        {"2:5020/1042@a@b", false},
        {"../../../tmp/owned", false},
        {"--config=/tmp/evil.cfg", false},
        {"2:5020/65536", false},
        {"2:5020/1/../..", false},
        {"", false},
    };
    for (const auto& [text, whole] : cases) EXPECT_EQ(common::isFtnAddress(text), whole) << text;
}

}  // namespace
