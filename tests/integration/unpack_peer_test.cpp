// Packets written by an independent implementation, unpacked by /U: a netmail
// packet from crashmail's crashwrite and the outbound packet of a crashmail
// SCAN, read back at the stored-header offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/readback.h"
#include "platform/platform.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

// Skipped only where crashmail is missing; a CI run must have it.
#define REQUIRE_PEER()                                                                         \
    do {                                                                                       \
        if (!platform::fileExists("/usr/bin/crashmail")) {                                     \
            if (std::getenv("CI")) FAIL() << "crashmail is missing (scripts/install-deps.sh)"; \
            GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";          \
        }                                                                                      \
    } while (0)

// Gives the first name findFirst reports for the mask, or an empty string when nothing matches.
// Comparing with "" thus checks that a directory has no such file; further matches are not looked
// at.
std::string onlyFile(const Sandbox& box, const std::string& mask) {
    platform::FindState found;
    if (platform::findFirst(box.path(mask), 39, found) != 0) return {};
    return found.name;
}

// The node of the tracker with a script that does nothing, in/ and netmail/.
void layTrackerNode(const Sandbox& box) {
    layNode(box);
    // layNode writes no pelorin.msk, so the entry is laid here together with the script it names.
    box.write("pelorin.msk", layScriptEntry("quiet.scr"));
    box.write("quiet.scr", "; nothing to do\n");
    box.mkdir("in");
}

// The single message that /U in netmail makes of the packet in in/.
std::string unpackOne(const Sandbox& box) {
    // The /F mask points the scan at in/, which holds a packet but no .msg file, so 1.msg is read
    // back as /U stored it. The checks use EXPECT, so after a failure the stored bytes are still
    // returned and compared by the caller.
    RunResult r = runProgram(PELORUN_PATH, {"/F", "in/*.msg", "/U", "in", "netmail"}, box.dir());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(onlyFile(box, "in/*.pkt"), "") << box.read("pelorin.log");
    EXPECT_EQ(onlyFile(box, "netmail/*.msg"), "1.msg") << box.read("pelorin.log");
    return box.read("netmail/1.msg");
}

TEST(UnpackPeer, CrashwriteNetmailAndFileAttach) {
    REQUIRE_PEER();
    struct Case {
        bool attach;
        std::string subject, expected;
        uint16_t attribute;
    };
    // Attribute 0x0011 is 0x0001 plus the file attach bit 0x0010. With that bit the subject names
    // a file: /var/files/report.zip loses its directory and gets the one given to /U, which makes
    // in/report.zip. Without it the subject is stored as written.
    for (const Case& c : {Case{false, "Report of the week", "Report of the week", 0x0001},
                          Case{true, "/var/files/report.zip", "in/report.zip", 0x0011}}) {
        SCOPED_TRACE(c.subject);
        Sandbox box;
        layTrackerNode(box);
        box.write("text.txt", "line one\nline two\n");
        std::vector<std::string> args = {
            "DIR",    box.path("in"),      "FROMNAME", "Peer Writer", "FROMADDR", "2:5020/1.5",
            "TONAME", "Pelorin Sysop",     "TOADDR",   "2:5020/100",  "SUBJECT",  c.subject,
            "TEXT",   box.path("text.txt")};
        if (c.attach) args.push_back("FILEATTACH");
        RunResult w = runProgram("/usr/bin/crashwrite", args, box.dir());
        ASSERT_EQ(w.exitCode, 0) << w.output;

        std::string stored = unpackOne(box);
        HeaderFields h = readMsgHeader(stored);
        EXPECT_EQ(h.fromUserName, "Peer Writer");
        EXPECT_EQ(h.toUserName, "Pelorin Sysop");
        EXPECT_EQ(h.subject, c.expected);
        EXPECT_EQ(h.attribute, c.attribute);
        EXPECT_EQ(h.origNet, 5020);
        EXPECT_EQ(h.origNode, 1);
        EXPECT_EQ(h.destNet, 5020);
        EXPECT_EQ(h.destNode, 100);
        // No date is passed to crashwrite, so just the length is checked: 19 characters fill the
        // 20-byte field and leave room for its NUL.
        EXPECT_EQ(h.dateTime.size(), 19u);
        std::string body = readMsgBody(stored);
        // The net and node checked above cannot show point 5 of 2:5020/1.5, so it must come
        // through in FMPT. INTL names the destination first and carries no points.
        EXPECT_NE(body.find(kludge("FMPT 5")), std::string::npos) << body;
        EXPECT_NE(body.find(kludge("INTL 2:5020/100 2:5020/1")), std::string::npos) << body;
        EXPECT_NE(body.find("\x01MSGID: 2:5020/1.5 "), std::string::npos) << body;
        // Each \n of text.txt has become \r, and "line one\rline two\r" is 9 + 9 = 18 characters,
        // the very end of the body.
        EXPECT_EQ(body.substr(body.size() - 18), "line one\rline two\r");
        EXPECT_EQ(stored.back(), '\0');
        // The file is the 190-byte header, the body and one NUL, with nothing behind it.
        EXPECT_EQ(stored.size(), 190 + body.size() + 1);
    }
}

// A crashmail node 2:5020/999 that routes all netmail to 2:5020/100 as
// unpacked packets in pkt/.
void layRoutingPeer(const Sandbox& box) {
    // peermail/ is the netmail area that SCAN reads and pkt/ is where the finished packet is
    // picked up; the prefs below name all six directories.
    for (const char* dir : {"inbound", "outbound", "tmp", "pkt", "peermail", "bad"}) box.mkdir(dir);
    const std::string& d = box.dir();
    box.write("crashmail.prefs",
              "SYSOP \"Test Peer\"\nLOGFILE \"" + d + "/crashmail.log\"\nLOGLEVEL 5\nDUPEFILE \"" +
                  d +
                  "/crashmail.dupes\" 200\nDUPEMODE IGNORE\nLOOPMODE IGNORE\n"
                  "DEFAULTZONE 2\nINBOUND \"" +
                  d + "/inbound\"\nOUTBOUND \"" + d + "/outbound\"\nTEMPDIR \"" + d +
                  "/tmp\"\nCREATEPKTDIR \"" + d + "/tmp\"\nPACKETDIR \"" + d +
                  "/pkt\"\nAKA 2:5020/999\nDOMAIN \"fidonet\"\n"
                  "ROUTE \"*:*/*.*\" \"2:5020/100.0\" 2:5020/999\n"
                  "NODE 2:5020/100.0 \"\" \"\" PACKNETMAIL\n"
                  "NETMAIL \"NETMAIL\" 2:5020/999 MSG \"" +
                  d + "/peermail\"\nAREA \"BAD\" 2:5020/999 MSG \"" + d + "/bad\"\n");
}

TEST(UnpackPeer, CrashmailScanPacket) {
    REQUIRE_PEER();
    Sandbox box;
    layTrackerNode(box);
    layRoutingPeer(box);
    HeaderFields h;
    h.fromUserName = "Peer Sender";
    h.toUserName = "Pelorin Sysop";
    h.subject = "scanned by the peer";
    h.dateTime = "24 Dec 26  12:00:00";
    h.origNet = h.destNet = 5020;
    h.origNode = 999;
    h.destNode = 100;
    h.attribute = 0x0101;  // PVT LOC
    const std::string text = kludge("INTL 2:5020/100 2:5020/999") +
                             kludge("MSGID: 2:5020/999 12345678") + "Hello from crashmail\rbye\r";
    box.write("peermail/2.msg", layMessage(h, text));  // 1.msg is the peer's high-water mark
    RunResult s = runProgram("/usr/bin/crashmail",
                             {"SETTINGS", box.path("crashmail.prefs"), "SCAN"}, box.dir());
    ASSERT_EQ(s.exitCode, 0) << s.output;
    const std::string made = onlyFile(box, "pkt/*.pkt");
    ASSERT_NE(made, "") << s.output << box.read("crashmail.log");
    // Both directories are in the same sandbox, so a rename hands the packet over under the name
    // the peer gave it.
    platform::renameFile(box.path("pkt/" + made), box.path("in/" + made));

    std::string stored = unpackOne(box);
    HeaderFields got = readMsgHeader(stored);
    EXPECT_EQ(got.fromUserName, "Peer Sender");
    EXPECT_EQ(got.toUserName, "Pelorin Sysop");
    EXPECT_EQ(got.subject, "scanned by the peer");
    EXPECT_EQ(got.dateTime, "24 Dec 26  12:00:00");
    EXPECT_EQ(got.origNode, 999);
    EXPECT_EQ(got.destNode, 100);
    EXPECT_EQ(got.origNet, 5020);
    EXPECT_EQ(got.destNet, 5020);
    EXPECT_EQ(got.attribute & 0x0001, 0x0001);  // LOC is not imported
    // Stored attributes may have bits of 0x7413 and no others; LOC, 0x0100, is outside that mask.
    EXPECT_EQ(got.attribute & ~0x7413, 0);
    std::string body = readMsgBody(stored);
    // The peer adds its Via line behind the text, so the laid text is compared as a prefix, and
    // the Via line is matched up to the space after the address.
    EXPECT_EQ(body.substr(0, text.size()), text);
    EXPECT_NE(body.find("\x01Via 2:5020/999 "), std::string::npos) << body;
    EXPECT_EQ(stored.back(), '\0');
}

}  // namespace
}  // namespace fixtures
