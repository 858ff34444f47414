/*
 * Tests the lookups by node address over the tables of a RunContext: whether a node is in the node
 * index, which own address goes with it and which packet password its link has. Each test fills
 * the tables by hand. After filling nodeIndex a test calls buildNodeIndexKeys before it asks
 * isListed or isListedAs, while akaList and linkList are searched as they stand. Where several
 * entries fit, the first in table order counts, so the order of the initialisers is part of what
 * is tested.
 */
#include "common/lookup.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using common::FidoAddress;

common::AkaRecord aka(const char* zone, const char* net, const char* address) {
    common::AkaRecord r;
    r.zone.assign(zone);
    r.net.assign(net);
    r.address.assign(address);
    return r;
}

TEST(IsListed, ByZoneNetAndNodeOnly) {
    common::RunContext ctx;
    // The fourth value of an index entry is a keyword, that of a FidoAddress the point. Neither
    // takes part in the match, so 1:200/10.1 is found through the entries of 1:200/10.
    ctx.nodeIndex = {{5, 5, 5, 0}, {1, 200, 10, 77}, {1, 200, 10, 0}};
    common::buildNodeIndexKeys(ctx);
    const std::pair<FidoAddress, bool> cases[] = {
        {{1, 200, 10, 0}, true},  {{1, 200, 10, 1}, true},  {{1, 200, 11, 0}, false},
        {{2, 200, 10, 0}, false}, {{1, 201, 10, 0}, false}, {{5, 5, 5, 0}, true},
        {{0, 0, 0, 0}, false},
    };
    for (const auto& [address, listed] : cases)
        EXPECT_EQ(common::isListed(ctx, address), listed) << common::formatAddress(address);
}

// An index out of address order is looked up all the same; of a node listed
// twice the first entry's keyword counts.
TEST(IsListed, UnsortedIndexTheFirstEntryOfANodeCounts) {
    common::RunContext ctx;
    // Nodes run from 2999 down to 0, so a binary search over the index as given would miss. Down
    // for node 8 goes in at position 10, ahead of the plain entry, and counts; Hold for node 7
    // goes in last, behind it, and does not.
    for (uint16_t node = 3000; node-- > 0;) ctx.nodeIndex.push_back({2, 5020, node, 0});
    ctx.nodeIndex.push_back({2, 5020, 7, static_cast<uint16_t>(common::NodeKeyword::Hold)});
    ctx.nodeIndex.insert(ctx.nodeIndex.begin() + 10,
                         {2, 5020, 8, static_cast<uint16_t>(common::NodeKeyword::Down)});
    common::buildNodeIndexKeys(ctx);
    const uint16_t down = common::keywordBit(common::NodeKeyword::Down);
    const uint16_t hold = common::keywordBit(common::NodeKeyword::Hold);
    EXPECT_TRUE(common::isListedAs(ctx, {2, 5020, 8, 0}, down));
    EXPECT_FALSE(common::isListedAs(ctx, {2, 5020, 7, 0}, hold));
    for (const uint16_t node : std::initializer_list<uint16_t>{0, 1, 2999})
        EXPECT_TRUE(common::isListed(ctx, {2, 5020, node, 0}));
    EXPECT_FALSE(common::isListed(ctx, {2, 5020, 3000, 0}));
}

TEST(IsListed, EmptyIndexListsNothing) {
    common::RunContext ctx;
    ctx.config.mainAddress.assign("1:100/1");
    common::buildNodeIndexKeys(ctx);
    EXPECT_FALSE(common::isListed(ctx, common::parseAddress(ctx.config.mainAddress.str())));
    EXPECT_FALSE(common::isListed(ctx, {}));
}

TEST(OwnAddressFor, FirstRecordOfZoneAndNetElseMainAddress) {
    common::RunContext ctx;
    ctx.config.mainAddress.assign("1:100/1");
    // Cut to 16 bits, 65538 would become zone 2 and 65837 net 301, and the first two records would
    // wrongly win for 2:300 and 2:301. The last record shows that text is read up to its first
    // non-digit: "zone" gives 0 and "7x" gives 7, so it answers for 0:7.
    ctx.akaList = {aka("65538", "300", "zone above 65535"),
                   aka("2", "65837", "net above 65535"),
                   aka("2", "300", "2:300/1"),
                   aka("2", "301", "2:301/1"),
                   aka("2", "301", "2:301/2"),
                   aka("zone", "7x", "0:7/1")};
    const std::pair<FidoAddress, const char*> cases[] = {
        {{2, 301, 33, 0}, "2:301/1"}, {{2, 301, 33, 4}, "2:301/1"}, {{2, 300, 1, 0}, "2:300/1"},
        {{2, 302, 1, 0}, "1:100/1"},  {{3, 300, 1, 0}, "1:100/1"},  {{0, 7, 9, 0}, "0:7/1"},
        {{0, 0, 0, 0}, "1:100/1"},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(common::ownAddressFor(ctx, address), expected) << common::formatAddress(address);
}

TEST(OwnAddressFor, EmptyTablesGiveTheEmptyMainAddress) {
    common::RunContext ctx;
    EXPECT_EQ(common::ownAddressFor(ctx, {2, 5020, 1, 0}), "");
    ctx.akaList = {aka("", "", "9:9/9")};
    EXPECT_EQ(common::ownAddressFor(ctx, {0, 0, 5, 0}), "9:9/9") << "empty texts read as 0";
}

common::LinkRecord link(const char* address, const char* password) {
    common::LinkRecord r;
    r.address.assign(address);
    r.packetPassword.assign(password);
    return r;
}

TEST(PacketPasswordFor, FirstLinkOfTheWholeAddressAndAMatchingDomain) {
    common::RunContext ctx;
    // The point must be equal too: 2:5020/1.8 gets nothing from the link of 2:5020/1. A domain
    // rules a link out only if both sides name one and they differ, ignoring case. "0:0/0x" and
    // the empty address stand first to show that neither passes for 0:0/0.
    ctx.linkList = {link("0:0/0x", "BROKEN"),  link("", "EMPTY"),
                    link("2:5020/1", "NODE"),  link("2:5020/1.7", "POINT"),
                    link("2:5020/1", "LATER"), link("3:33/3@othernet", "OTHER")};
    struct Case {
        FidoAddress address;
        const char* domain;
        const char* password;
    };
    const Case cases[] = {
        {{2, 5020, 1, 0}, "", "NODE"},   {{2, 5020, 1, 7}, "", "POINT"},
        {{2, 5020, 1, 8}, "", ""},       {{2, 5020, 2, 0}, "", ""},
        {{3, 33, 3, 0}, "", "OTHER"},    {{3, 33, 3, 0}, "@OtherNet", "OTHER"},
        {{3, 33, 3, 0}, "@fidonet", ""}, {{2, 5020, 1, 0}, "@fidonet", "NODE"},
        {{0, 0, 0, 0}, "", ""},  // no link whose address does not parse, none that is empty
    };
    for (const Case& c : cases)
        EXPECT_EQ(common::packetPasswordFor(ctx, c.address, c.domain), c.password)
            << common::formatAddress(c.address) << c.domain;
}

}  // namespace
