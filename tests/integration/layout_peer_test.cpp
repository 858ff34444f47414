// The packet and JAM fixtures checked against an independent FidoNet
// implementation: crashmail tosses a packet laid by the fixture helper, and
// the stored message and JAM base it writes read back at the fixture helper's
// offsets; crashmaint maintains a JAM base laid by the fixture helper.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixtures/layout.h"
#include "fixtures/peers.h"
#include "fixtures/readback.h"
#include "fixtures/sandbox.h"
#include "platform/platform.h"

namespace fixtures {
namespace {

// Joins two bytes low one first, as packets and JAM files store their numbers: 00 04 gives 0x0400,
// 1024. The casts to uint8_t matter where char is signed, since a byte above 0x7F would otherwise
// widen to a negative value. at() throws past the end, so a short file fails the test instead of
// yielding stray bytes.
uint16_t u16At(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s.at(at)) |
                                 (static_cast<uint8_t>(s.at(at + 1)) << 8));
}

// The low half comes first. The upper half is widened before the shift because a uint16_t promotes
// to int, which 0x8000 or more shifted by 16 would not fit.
uint32_t u32At(const std::string& s, size_t at) {
    return static_cast<uint32_t>(u16At(s, at)) | (static_cast<uint32_t>(u16At(s, at + 2)) << 16);
}

bool peerInstalled() { return peerPresent("/usr/bin/crashmail", "crashmail"); }

// A crashmail node 2:5020/999 in the sandbox with a netmail directory and one
// JAM echo area TEST.ECHO, followed by `echoOptions` (lines of that area).
void layCrashmailNode(const Sandbox& box, const std::string& echoOptions = "") {
    for (const char* dir : {"inbound", "outbound", "tmp", "pkt", "netmail", "bad", "echo"})
        box.mkdir(dir);
    const std::string& d = box.dir();
    // TEST.ECHO has to stay the last entry, since echoOptions is joined on directly behind its
    // AREA line.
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
    // The zones are held in two pairs of fields; both say 2, so a reader of either pair arrives at
    // 2:5020/1 and 2:5020/999.
    h.qOrigZone = h.qDestZone = h.origZone = h.destZone = 2;
    h.year = 2026;
    // Packet headers count months from zero, so 11 is December and agrees with the 22 Dec 26 of
    // the messages.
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
    // INTL gives the destination before the origin and brings in the zone, which the net and node
    // fields above lack.
    m.text =
        kludge("INTL 2:5020/999 2:5020/1") + kludge("MSGID: 2:5020/1 0000abcd") + "Hello peer\r";
    return m;
}

// Keeps sender, addresses and date of netmailTo999 but replaces the whole text, so no INTL is
// left. The AREA line has to come first for a tosser to take the message as echomail. The MSGID
// ends in abce, not abcd, which keeps the two messages distinct.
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
    if (!peerInstalled()) return;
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
    // The peer chooses the message number, so the file is looked up by pattern. found.name has no
    // directory, which is why netmail/ is put in front for the read.
    ASSERT_EQ(platform::findFirst(box.path("netmail/*.msg"), 39, found), 0)
        << box.read("crashmail.log");
    std::string msg = box.read("netmail/" + found.name);
    ASSERT_GE(msg.size(), 190u);
    HeaderFields stored = readMsgHeader(msg);
    EXPECT_EQ(stored.fromUserName, "Fixture Sender");
    EXPECT_EQ(stored.toUserName, "Peer Sysop");
    EXPECT_EQ(stored.subject, "laid by hand");
    EXPECT_EQ(stored.dateTime, "22 Dec 26  13:00:00");
    EXPECT_EQ(stored.destNode, 999);
    EXPECT_EQ(stored.origNode, 1);
    EXPECT_EQ(stored.origNet, 5020);
    EXPECT_EQ(stored.destNet, 5020);
    EXPECT_EQ(stored.attribute & ~0x0008, 0x0001) << "PVT, with the peer's SNT masked";
    std::string body = readMsgBody(msg);
    EXPECT_NE(body.find("\x01INTL 2:5020/999 2:5020/1\r"), std::string::npos) << body;
    EXPECT_NE(body.find("Hello peer\r"), std::string::npos) << body;

    // The echomail, in a JAM base whose structures sit where the JAM fixtures lay them.
    std::string jhr = box.read("echo/test.jhr");
    std::string jdt = box.read("echo/test.jdt");
    std::string jdx = box.read("echo/test.jdx");
    // 1024 bytes of base header plus the 76 fixed bytes of one message header; the reads at offset
    // 1024 below rely on them.
    ASSERT_GE(jhr.size(), 1024u + 76u) << box.read("crashmail.log");
    // One 8-byte record, hence exactly one message: a CRC in bytes 0 to 3, the header's offset in
    // bytes 4 to 7.
    ASSERT_EQ(jdx.size(), 8u);
    JamBaseHeaderFields base = readJamBaseHeader(jhr);
    EXPECT_EQ(base.signature, "JAM");
    EXPECT_EQ(base.activeMsgs, 1u);
    ASSERT_EQ(u32At(jdx, 4), 1024u) << "HdrOffset of the first message";
    JamMessageHeaderFields header = readJamMessageHeader(jhr, 1024);
    EXPECT_EQ(header.signature, "JAM");
    EXPECT_EQ(header.revision, 1);
    EXPECT_EQ(header.messageNumber, base.baseMsgNum);
    ASSERT_LE(header.txtOffset + header.txtLen, jdt.size());
    EXPECT_NE(jdt.substr(header.txtOffset, header.txtLen).find("Echo body"), std::string::npos);

    // SubfieldLen covers the subfields exactly.
    ASSERT_EQ(1024 + 76 + header.subfieldLen, jhr.size());
    std::string sender, subject;
    // In JAM's numbering subfield 2 is the sender's name and 6 the subject. Either string stays
    // empty, and fails its check, if the subfield is absent.
    for (const JamSubfield& f : readJamSubfields(jhr, 1024)) {
        if (f.loId == 2) sender = f.data;
        if (f.loId == 6) subject = f.data;
    }
    EXPECT_EQ(sender, "Fixture Sender");
    EXPECT_EQ(subject, "echo subject");
}

TEST(LayoutPeer, CrashmaintReadsAJamBaseLaidByTheFixtureHelper) {
    if (!peerInstalled()) return;
    Sandbox box;
    // KEEPNUM 1 against two messages forces maintenance to delete one, so the peer has to find and
    // rewrite a header that the fixture laid.
    layCrashmailNode(box, "KEEPNUM 1\n");
    const std::string texts[] = {"First text\r", "Second text\r"};
    Bytes jhr = layJamBaseHeader({.activeMsgs = 2});
    Bytes jdt, jdx;
    for (uint32_t i = 0; i < 2; ++i) {
        JamMessageHeaderFields h;
        h.messageNumber = i + 1;
        // Offsets are taken before the data is appended, so they point at where it will begin:
        // text 0 has offset 0 and length 11, text 1 offset 11 and length 12. The index record
        // likewise needs the size of jhr before the message is added, 1024 in the first round.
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
    EXPECT_EQ(readJamMessageHeader(after, 1024).attribute, 0x81000001u);
    // Offset 12 skips the first 8-byte record and the CRC of the second. The surviving message
    // differs from the deleted one in bit 31 alone.
    EXPECT_EQ(readJamMessageHeader(after, u32At(box.read("echo/test.jdx"), 12)).attribute,
              0x01000001u);
}

}  // namespace
}  // namespace fixtures
