// The packet and JAM fixtures checked against an independent FidoNet
// implementation: crashmail tosses a packet laid by the fixture helper, and
// the stored message and JAM base it writes carry the fields at the offsets
// the fixture helper uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixtures/layout.h"
#include "fixtures/sandbox.h"
#include "platform/platform.h"

namespace fixtures {
namespace {

uint16_t u16At(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s.at(at)) |
                                 (static_cast<uint8_t>(s.at(at + 1)) << 8));
}

uint32_t u32At(const std::string& s, size_t at) {
    return static_cast<uint32_t>(u16At(s, at)) | (static_cast<uint32_t>(u16At(s, at + 2)) << 16);
}

std::string textAt(const std::string& s, size_t at, size_t width) {
    std::string field = s.substr(at, width);
    return field.substr(0, field.find('\0'));
}

bool peerInstalled() { return platform::fileExists("/usr/bin/crashmail"); }

// A crashmail node 2:5020/999 in the sandbox with a netmail directory and one
// JAM echo area TEST.ECHO, followed by `echoOptions` (lines of that area).
void layCrashmailNode(const Sandbox& box, const std::string& echoOptions = "") {
    for (const char* dir : {"inbound", "outbound", "tmp", "pkt", "netmail", "bad", "echo"})
        box.mkdir(dir);
    const std::string d = box.dir();
    box.write("crashmail.prefs",
              "SYSOP \"Test Peer\"\n"
              "LOGFILE \"" +
                  d +
                  "/crashmail.log\"\n"
                  "LOGLEVEL 5\n"
                  "DUPEFILE \"" +
                  d +
                  "/crashmail.dupes\" 200\n"
                  "DUPEMODE IGNORE\n"
                  "LOOPMODE IGNORE\n"
                  "DEFAULTZONE 2\n"
                  "INBOUND \"" +
                  d +
                  "/inbound\"\n"
                  "OUTBOUND \"" +
                  d +
                  "/outbound\"\n"
                  "TEMPDIR \"" +
                  d +
                  "/tmp\"\n"
                  "CREATEPKTDIR \"" +
                  d +
                  "/tmp\"\n"
                  "PACKETDIR \"" +
                  d +
                  "/pkt\"\n"
                  "AKA 2:5020/999\n"
                  "DOMAIN \"fidonet\"\n"
                  "NOROUTE\n"
                  "IMPORTEMPTYNETMAIL\n"
                  "NETMAIL \"NETMAIL\" 2:5020/999 MSG \"" +
                  d +
                  "/netmail\"\n"
                  "AREA \"BAD\" 2:5020/999 MSG \"" +
                  d +
                  "/bad\"\n"
                  "AREA \"TEST.ECHO\" 2:5020/999 JAM \"" +
                  d + "/echo/test\"\n" + echoOptions);
}

PacketHeaderFields packetTo999() {
    PacketHeaderFields h;
    h.origNode = 1;
    h.destNode = 999;
    h.origNet = 5020;
    h.destNet = 5020;
    h.qOrigZone = h.qDestZone = h.origZone = h.destZone = 2;
    h.year = 2026;
    h.month = 11;
    h.day = 22;
    return h;
}

PackedMessageFields netmailTo999() {
    PackedMessageFields m;
    m.origNode = 1;
    m.destNode = 999;
    m.origNet = 5020;
    m.destNet = 5020;
    m.attribute = 0x0001;
    m.dateTime = "22 Dec 26  13:00:00";
    m.toUserName = "Peer Sysop";
    m.fromUserName = "Fixture Sender";
    m.subject = "laid by hand";
    m.text =
        kludge("INTL 2:5020/999 2:5020/1") + kludge("MSGID: 2:5020/1 0000abcd") + "Hello peer\r";
    return m;
}

PackedMessageFields echomail() {
    PackedMessageFields m = netmailTo999();
    m.attribute = 0;
    m.toUserName = "All";
    m.subject = "echo subject";
    m.text = "AREA:TEST.ECHO\r" + kludge("MSGID: 2:5020/1 0000abce") + "Echo body\r" +
             "SEEN-BY: 5020/999\r";
    return m;
}

TEST(LayoutPeer, CrashmailTossesALaidPacketIntoAStoredMessageAndAJamBase) {
    if (!peerInstalled()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
    Sandbox box;
    layCrashmailNode(box);
    box.write("inbound/00000001.pkt", layPacket(packetTo999(), {netmailTo999(), echomail()}));
    RunResult r =
        runProgram("/usr/bin/crashmail",
                   {"SETTINGS", box.path("crashmail.prefs"), "TOSS", "NOSECURITY"}, box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output << box.read("crashmail.log");
    EXPECT_FALSE(box.exists("inbound/00000001.pkt")) << box.read("crashmail.log");

    // The netmail, stored by the peer in the header layout of the fixture helper.
    platform::FindState found;
    ASSERT_EQ(platform::findFirst(box.path("netmail/*.msg"), 39, found), 0)
        << box.read("crashmail.log");
    std::string msg = box.read("netmail/" + found.name);
    ASSERT_GE(msg.size(), 190u);
    EXPECT_EQ(textAt(msg, 0, 36), "Fixture Sender");
    EXPECT_EQ(textAt(msg, 36, 36), "Peer Sysop");
    EXPECT_EQ(textAt(msg, 72, 72), "laid by hand");
    EXPECT_EQ(textAt(msg, 144, 20), "22 Dec 26  13:00:00");
    EXPECT_EQ(u16At(msg, 166), 999);
    EXPECT_EQ(u16At(msg, 168), 1);
    EXPECT_EQ(u16At(msg, 172), 5020);
    EXPECT_EQ(u16At(msg, 174), 5020);
    EXPECT_EQ(u16At(msg, 186) & ~0x0008, 0x0001) << "PVT, with the peer's SNT masked";
    EXPECT_NE(msg.find("Hello peer\r", 190), std::string::npos);
    EXPECT_NE(msg.find("\x01INTL 2:5020/999 2:5020/1\r", 190), std::string::npos);

    // The echomail, in a JAM base whose structures sit where the JAM fixtures lay them.
    std::string jhr = box.read("echo/test.jhr");
    std::string jdt = box.read("echo/test.jdt");
    std::string jdx = box.read("echo/test.jdx");
    ASSERT_GE(jhr.size(), 1024u + 76u) << box.read("crashmail.log");
    ASSERT_EQ(jdx.size(), 8u);
    EXPECT_EQ(jhr.substr(0, 4), std::string("JAM\0", 4));
    EXPECT_EQ(u32At(jhr, 12), 1u) << "ActiveMsgs";
    uint32_t baseMsgNum = u32At(jhr, 20);
    uint32_t header = u32At(jdx, 4);
    ASSERT_EQ(header, 1024u) << "HdrOffset of the first message";
    EXPECT_EQ(jhr.substr(header, 4), std::string("JAM\0", 4));
    EXPECT_EQ(u16At(jhr, header + 4), 1) << "Revision";
    EXPECT_EQ(u32At(jhr, header + 48), baseMsgNum) << "MessageNumber";
    uint32_t txtOffset = u32At(jhr, header + 60), txtLen = u32At(jhr, header + 64);
    ASSERT_LE(txtOffset + txtLen, jdt.size());
    EXPECT_NE(jdt.substr(txtOffset, txtLen).find("Echo body"), std::string::npos);

    // Subfields: LoID, HiID, DatLen, data; SubfieldLen covers them exactly.
    uint32_t subfieldLen = u32At(jhr, header + 8);
    ASSERT_EQ(header + 76 + subfieldLen, jhr.size());
    std::string sender, subject;
    for (size_t at = header + 76; at < jhr.size();) {
        uint16_t loId = u16At(jhr, at);
        uint32_t datLen = u32At(jhr, at + 4);
        std::string data = jhr.substr(at + 8, datLen);
        if (loId == 2) sender = data;
        if (loId == 6) subject = data;
        at += 8 + datLen;
    }
    EXPECT_EQ(sender, "Fixture Sender");
    EXPECT_EQ(subject, "echo subject");
}

TEST(LayoutPeer, CrashmaintReadsAJamBaseLaidByTheFixtureHelper) {
    if (!peerInstalled()) GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
    Sandbox box;
    layCrashmailNode(box, "KEEPNUM 1\n");
    const std::string texts[] = {"First text\r", "Second text\r"};
    Bytes jhr = layJamBaseHeader({.activeMsgs = 2});
    Bytes jdt, jdx;
    for (uint32_t i = 0; i < 2; ++i) {
        JamMessageHeaderFields h;
        h.messageNumber = i + 1;
        h.txtOffset = static_cast<uint32_t>(jdt.size());
        h.txtLen = static_cast<uint32_t>(texts[i].size());
        jdx = jdx + layJamIndexRecord(static_cast<uint32_t>(jhr.size()));
        jhr = jhr + layJamMessage(h, {{0, 0, "2:5020/1"},
                                      {2, 0, "Fixture Sender"},
                                      {3, 0, "All"},
                                      {6, 0, "subject " + std::to_string(i)}});
        jdt.insert(jdt.end(), texts[i].begin(), texts[i].end());
    }
    box.write("echo/test.jhr", jhr);
    box.write("echo/test.jdt", jdt);
    box.write("echo/test.jdx", jdx);
    box.write("echo/test.jlr", std::string());
    RunResult r =
        runProgram("/usr/bin/crashmaint",
                   {"SETTINGS", box.path("crashmail.prefs"), "MAINT", "VERBOSE"}, box.dir());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("1 messages deleted by number, 1 messages left"), std::string::npos)
        << r.output;
    // MAINT marks the older message deleted (bit 31 of Attribute) in place.
    std::string after = box.read("echo/test.jhr");
    ASSERT_EQ(after.size(), jhr.size());
    EXPECT_EQ(u32At(after, 1024 + 52), 0x81000001u);
    EXPECT_EQ(u32At(after, u32At(box.read("echo/test.jdx"), 12) + 52), 0x01000001u);
}

}  // namespace
}  // namespace fixtures
