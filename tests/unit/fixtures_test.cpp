// The fixture helper reads back what it lays, field for field (its offsets
// are checked against crashmail in tests/integration/layout_peer_test.cpp).
#include <gtest/gtest.h>

#include "fixtures/layout.h"
#include "fixtures/readback.h"

namespace fixtures {
namespace {

// Each structure is laid by the helper and either read back by its reader or measured. The sizes
// are literal numbers, so a change in a layout's length fails here even when writer and reader
// change together.
TEST(FixtureLayout, RecordSizesAndReadBack) {
    CfgFields cfg;
    cfg.scanMask = "netmail/*.msg";
    cfg.uueDepth = 0xBEEF;
    cfg.setAfterPack = 0x1234;
    Bytes laidCfg = layMainConfig(cfg);
    EXPECT_EQ(laidCfg.size(), 2065u);
    EXPECT_EQ(readMainConfig(asText(laidCfg)), cfg);

    DomainFields domain{"@fidonet", "out", 1, 1, 2, "1,2"};
    // The default record in front puts the tested one at offset 769, so reading it back also
    // proves the offset argument and that one record ends exactly where the next begins.
    Bytes laidDomain = layDomainRecord({}) + layDomainRecord(domain);
    EXPECT_EQ(laidDomain.size(), 2 * 769u);
    EXPECT_EQ(readDomainRecord(asText(laidDomain), 769), domain);
    EXPECT_EQ(layScriptEntry("a").size(), 255u);
    EXPECT_EQ(layAkaRecord("2", "5020", "2:5020/1").size(), 765u);
    EXPECT_EQ(layNodeIndexEntry(1, 2, 3).size(), 8u);

    HeaderFields header;
    header.fromUserName = "From";
    header.attribute = 0x8101;
    header.origPoint = 7;
    // kludge() supplies the \x01 in front and the \r behind, as the body read back below shows.
    Bytes message = layMessage(header, kludge("INTL 1:2/3 4:5/6") + "Body\r");
    EXPECT_EQ(readMsgHeader(asText(message)), header);
    EXPECT_EQ(readMsgBody(asText(message)), "\x01INTL 1:2/3 4:5/6\rBody\r");
}

TEST(FixtureLayout, PacketsReadBackMessageByMessage) {
    PacketHeaderFields header;
    header.password = "12345678";
    header.origZone = 2;
    header.productData = 0xDEADBEEF;
    PackedMessageFields first, second;
    first.toUserName = "To";
    first.text = "one\r";
    second.subject = "two";
    second.attribute = 0x0101;
    Bytes packet = layPacket(header, {first, second});
    EXPECT_EQ(layPacketHeader(header).size(), 58u);
    // Each message is 34 fixed bytes, then to, from, subject and text, each with its ending NUL.
    // The first takes 34 + 3 + 1 + 1 + 5 = 44 bytes, the second 41, so the packet has 58 + 44 + 41
    // + 2 = 145.
    EXPECT_EQ(packet.size(), 58 + (34 + 3 + 1 + 1 + 5) + (34 + 1 + 1 + 4 + 1) + 2u);
    EXPECT_EQ(Bytes(packet.end() - 2, packet.end()), layPacketEnd());
    EXPECT_EQ(readPacketHeader(asText(packet)), header);
    EXPECT_EQ(readPackedMessages(asText(packet)), (std::vector{first, second}));
}

TEST(FixtureLayout, JamStructuresReadBack) {
    JamBaseHeaderFields base;
    base.baseMsgNum = 100;
    Bytes jhr = layJamBaseHeader(base);
    EXPECT_EQ(jhr.size(), 1024u);
    JamMessageHeaderFields header;
    header.messageNumber = 105;
    std::vector<JamSubfield> subfields = {{0, 0, "1:234/56"}, {2, 0, ""}, {6, 0, "Subject"}};
    jhr = jhr + layJamMessage(header, subfields);
    EXPECT_EQ(jhr.size(), 1024 + 76 + (8 + 8) + 8 + (8 + 7u));
    EXPECT_EQ(readJamBaseHeader(asText(jhr)), base);
    // The header was laid with the default subfieldLen, and the helper wrote the real one: 16 + 8
    // + 15 = 39. The expected value has to follow it.
    header.subfieldLen = 39;
    EXPECT_EQ(readJamMessageHeader(asText(jhr), 1024), header);
    EXPECT_EQ(readJamSubfields(asText(jhr), 1024), subfields);
    // Four 0xFF bytes, then the header offset with the low byte first: 1024 is 0x0400, so 00 04 00
    // 00.
    EXPECT_EQ(layJamIndexRecord(1024), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x04, 0, 0}));
    EXPECT_EQ(layJamLastread({}).size(), 16u);
}

}  // namespace
}  // namespace fixtures
