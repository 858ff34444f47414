// Packets of PACK, PACKPKT and MAKEPKT checked against an independent tosser:
// crashmail tosses them into its netmail and echo areas. (binkd sending them:
// binkd_peer_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/readback.h"
#include "platform/platform.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

// A peer may be missing only outside CI.
bool peerMissing(const char* path) {
    // True makes the caller skip. With CI set, to whatever value, the failure recorded first still
    // counts, so the test ends as failed and not as skipped.
    if (platform::fileExists(path)) return false;
    if (std::getenv("CI")) ADD_FAILURE() << path << " is required in CI";
    return true;
}

// Unlike the packing tests this leaves the clock alone, so the expected texts below have to leave
// out the time.
RunResult runTracker(const Sandbox& box) { return runProgram(PELORUN_PATH, {"/Q"}, box.dir()); }

// The tracker's node 2:5020/100 with the outbound out/ and the packet
// directory pkt/, running the scripts over the messages of netmail/.
void layTrackerNode(const Sandbox& box, const std::vector<std::string>& scripts) {
    CfgFields cfg = nodeConfig();
    cfg.utcOffset = "+1";
    cfg.pktOutbound = "pkt";
    cfg.insertIntl = 1;
    layNode(box, cfg);
    for (const char* dir : {"out", "pkt"}) box.mkdir(dir);
    Bytes list;
    // The scripts become peer0.scr, peer1.scr and so on, entered in pelorin.msk in the order
    // given.
    for (size_t i = 0; i < scripts.size(); ++i) {
        const std::string name = "peer" + std::to_string(i) + ".scr";
        box.write(name, scripts[i]);
        list = list + layScriptEntry(name);
    }
    box.write("pelorin.msk", list);
}

// A stored netmail from 2:5020/100 to 2:5020/999 without INTL (the packing
// adds it), with a MSGID, a FLAGS line and two text lines.
void layNetmailTo999(const Sandbox& box, const std::string& name, const std::string& subject) {
    // The body ends without a CR, which packing has to add before the Via line.
    HeaderFields h;
    h.fromUserName = "Tracker Sysop";
    h.toUserName = "Peer Sysop";
    h.subject = subject;
    h.origNet = 5020;
    h.origNode = 100;
    h.destNet = 5020;
    h.destNode = 999;
    h.attribute = 0x0001;
    box.write("netmail/" + name, layMessage(h, kludge("MSGID: 2:5020/100 0badcafe") +
                                                   kludge("FLAGS DIR") + "Line one\rLine two"));
}

// crashmail's node 2:5020/999 under peer/: netmail area and the JAM echo
// TEST.ECHO; `more` adds configuration lines.
void layCrashmailNode(const Sandbox& box, const std::string& more = "") {
    // peer comes first because the other directories lie below it.
    for (const char* dir : {"peer", "peer/inbound", "peer/outbound", "peer/tmp", "peer/pkt",
                            "peer/netmail", "peer/bad", "peer/echo"})
        box.mkdir(dir);
    const std::string d = box.path("peer");
    // Duplicate and loop checks are set to IGNORE so that they cannot drop a message. Mail that
    // fits no area would go to BAD, which is why the tests look there too. The lines in `more`
    // come last.
    box.write("peer/crashmail.prefs",
              "SYSOP \"Test Peer\"\nLOGFILE \"" + d + "/crashmail.log\"\nLOGLEVEL 5\n" +
                  "DUPEFILE \"" + d + "/dupes\" 200\nDUPEMODE IGNORE\nLOOPMODE IGNORE\n" +
                  "DEFAULTZONE 2\nINBOUND \"" + d + "/inbound\"\nOUTBOUND \"" + d +
                  "/outbound\"\nTEMPDIR \"" + d + "/tmp\"\nCREATEPKTDIR \"" + d +
                  "/tmp\"\nPACKETDIR \"" + d + "/pkt\"\nAKA 2:5020/999\nDOMAIN \"fidonet\"\n" +
                  "NOROUTE\nIMPORTEMPTYNETMAIL\nNETMAIL \"NETMAIL\" 2:5020/999 MSG \"" + d +
                  "/netmail\"\nAREA \"BAD\" 2:5020/999 MSG \"" + d + "/bad\"\n" +
                  "AREA \"TEST.ECHO\" 2:5020/999 JAM \"" + d + "/echo/test\"\n" + more);
}

// The names come back without their directory, so callers put it in front again. No match gives an
// empty list.
std::vector<std::string> namesIn(const Sandbox& box, const std::string& mask) {
    std::vector<std::string> out;
    platform::FindState found;
    for (int r = platform::findFirst(box.path(mask), 39, found); r == 0;
         r = platform::findNext(found))
        out.push_back(found.name);
    return out;
}

// The fixed header of a JAM base takes 1024 bytes, so this reads the subfields of the first
// message. It returns the first one with that id, or an empty string if there is none.
std::string jamSubfield(const std::string& jhr, uint16_t loId) {
    for (const JamSubfield& f : readJamSubfields(jhr, 1024))
        if (f.loId == loId) return f.data;
    return "";
}

TEST(PacketPeer, CrashmailTossesWhatPackPackPktAndMakePktWrite) {
    if (peerMissing("/usr/bin/crashmail"))
        GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
    Sandbox box;
    // "by packpkt" begins with "by pack", so the first SUBJ must not take it as well: its three
    // actions would then run for both messages and the counts below would no longer hold. The
    // point address 2:5020/100.1 is there to get an FMPT kludge.
    layTrackerNode(box,
                   {"SUBJ by pack\nPACK normal\n"
                    "MAKEPKT \"Robot\" 2:5020/100.1 \"Peer Sysop\" 2:5020/999 \"made netmail\" "
                    "NETMAIL note.tpl 2:5020/999\n"
                    "MAKEPKT \"Robot\" 2:5020/100 \"All\" 2:5020/999 \"made echo\" TEST.ECHO "
                    "note.tpl 2:5020/999 2:5020/100 pw\n",
                    "SUBJ by packpkt\nPACKPKT normal\n"});
    box.write("note.tpl", "Template for ~T\rSecond line\r");
    layNetmailTo999(box, "2.msg", "by pack");
    layNetmailTo999(box, "3.msg", "by packpkt");
    RunResult r = runTracker(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;

    // 5020 is 139c and 999 is 03e7 in hex. The names MAKEPKT gives its packets are not foreseen
    // here but looked up in pkt/, where its two packets bring the list to four.
    std::vector<std::string> made = {"out/139c03e7.out", "out/139c03e7.pkt"};
    for (const std::string& name : namesIn(box, "pkt/*.pkt")) made.push_back("pkt/" + name);
    ASSERT_EQ(made.size(), 4u) << box.read("pelorin.log");
    layCrashmailNode(box);
    for (size_t i = 0; i < made.size(); ++i) {
        ASSERT_TRUE(box.exists(made[i])) << made[i] << box.read("pelorin.log");
        // The new names give the .out packet the .pkt extension too and keep the order of `made`,
        // on which the indexes into `stored` rely.
        box.write("peer/inbound/0000000" + std::to_string(i + 1) + ".pkt", box.read(made[i]));
    }
    // This crashmail node has no entry for 2:5020/100 and the echo packet carries the password pw,
    // so the peer's security check is switched off here. The next test leaves it on.
    r = runProgram("/usr/bin/crashmail",
                   {"SETTINGS", box.path("peer/crashmail.prefs"), "TOSS", "NOSECURITY"}, box.dir());
    const std::string peerLog = box.read("peer/crashmail.log");
    ASSERT_EQ(r.exitCode, 0) << r.output << peerLog;
    // An empty inbound means that crashmail took in all four packets and set none aside.
    EXPECT_TRUE(namesIn(box, "peer/inbound/*").empty()) << peerLog;
    EXPECT_TRUE(namesIn(box, "peer/bad/*.msg").empty()) << peerLog;

    struct Stored {
        HeaderFields header;
        std::string body;
    };
    std::vector<Stored> stored;
    for (const std::string& name : namesIn(box, "peer/netmail/*.msg")) {
        const std::string bytes = box.read("peer/netmail/" + name);
        stored.push_back({readMsgHeader(bytes), readMsgBody(bytes)});
    }
    // Three of the four packets hold netmail; the fourth holds the echo message, which goes into
    // the JAM base.
    ASSERT_EQ(stored.size(), 3u) << peerLog;
    for (size_t i = 0; i < 2; ++i) {
        const Stored& m = stored[i];
        EXPECT_EQ(m.header.subject, i == 0 ? "by pack" : "by packpkt");
        EXPECT_EQ(m.header.fromUserName, "Tracker Sysop");
        EXPECT_EQ(m.header.toUserName, "Peer Sysop");
        EXPECT_EQ(m.header.origNet, 5020);
        EXPECT_EQ(m.header.origNode, 100);
        EXPECT_EQ(m.header.destNode, 999);
        EXPECT_EQ(m.header.attribute & ~0x0008, 0x0001) << "PVT, the peer's SNT masked";
        // INTL was not in the stored message, so it must have been added. The Via line is checked
        // in two pieces around the time, which is the real one. "\x01" stands apart from FLAGS
        // because the F would otherwise be read as part of the hex escape; FMPT below is split for
        // the same reason.
        for (const std::string& part : {std::string("\x01INTL 2:5020/999 2:5020/100\r"),
                                        std::string("\x01MSGID: 2:5020/100 0badcafe\r"),
                                        std::string("\x01"
                                                    "FLAGS DIR\r"),
                                        std::string("Line one\rLine two\r\x01Via 2:5020/100 @"),
                                        std::string(".UTC+1 Pelorin 3.07/386\r")})
            EXPECT_NE(m.body.find(part), std::string::npos) << testing::PrintToString(m.body);
    }
    const Stored& newNetmail = stored[2];
    EXPECT_EQ(newNetmail.header.subject, "made netmail");
    EXPECT_EQ(newNetmail.header.fromUserName, "Robot");
    EXPECT_EQ(newNetmail.header.attribute & ~0x0108, 0x0001) << "PVT; the peer clears LOC";
    for (const std::string& part :
         {std::string("\x01INTL 2:5020/999 2:5020/100\r\x01"
                      "FMPT 1\r\x01MSGID: 2:5020/100.1 "),
          std::string("Template for Peer Sysop\rSecond line\r\r--- Pelorin 3.07/386"),
          std::string(" * Origin: Pelorin 3.07/386 netmail tracker for FidoNet nodes "
                      "(2:5020/100.1)\r")})
        EXPECT_NE(newNetmail.body.find(part), std::string::npos)
            << testing::PrintToString(newNetmail.body);

    const std::string jhr = box.read("peer/echo/test.jhr");
    const std::string jdt = box.read("peer/echo/test.jdt");
    // 76 bytes is the fixed part of one JAM message header. This stops the test before the reads
    // at offset 1024 if nothing was tossed into the echo.
    ASSERT_GE(jhr.size(), 1024u + 76u) << peerLog;
    EXPECT_EQ(readJamBaseHeader(jhr).activeMsgs, 1u);
    // JAM numbers its subfields: 0 is the origin address, 2 the sender, 3 the receiver, 4 the
    // MSGID and 6 the subject.
    EXPECT_EQ(jamSubfield(jhr, 2), "Robot");
    EXPECT_EQ(jamSubfield(jhr, 3), "All");
    EXPECT_EQ(jamSubfield(jhr, 6), "made echo");
    EXPECT_EQ(jamSubfield(jhr, 0), "2:5020/100");
    EXPECT_EQ(jamSubfield(jhr, 4).rfind("2:5020/100 ", 0), 0u) << "the MSGID";
    const JamMessageHeaderFields h = readJamMessageHeader(jhr, 1024);
    // The bounds are checked first, since substr throws when the offset lies behind the end of the
    // text file.
    ASSERT_LE(h.txtOffset + h.txtLen, jdt.size());
    const std::string text = jdt.substr(h.txtOffset, h.txtLen);
    // The echo message is addressed to All, yet ~T gives Peer Sysop: the template takes the name
    // from the message that set off the script, not from the MAKEPKT line.
    EXPECT_NE(text.find("Template for Peer Sysop"), std::string::npos) << text;
    EXPECT_EQ(text.find("AREA"), std::string::npos) << text;
}

// The link's password in pelorin.lnk against crashmail's check of packet
// passwords (no NOSECURITY): the packets of PACK, PACKPKT and MAKEPKT that
// take it are tossed, one whose line gives another password is refused.
TEST(PacketPeer, CrashmailChecksTheLinkPasswordOfEveryPacket) {
    if (peerMissing("/usr/bin/crashmail"))
        GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
    Sandbox box;
    // The two MAKEPKT lines differ in their last word: the first gives no password and so takes
    // the link's, the second sends WRONG in its place.
    layTrackerNode(box, {"SUBJ by pack\nPACK normal\n"
                         "MAKEPKT \"Robot\" 2:5020/100 \"Peer Sysop\" 2:5020/999 \"made\" "
                         "NETMAIL note.tpl 2:5020/999\n"
                         "MAKEPKT \"Robot\" 2:5020/100 \"Peer Sysop\" 2:5020/999 \"wrong\" "
                         "NETMAIL note.tpl 2:5020/999 2:5020/100 WRONG\n",
                         "SUBJ by packpkt\nPACKPKT normal\n"});
    box.write("pelorin.lnk", layLinkRecord("2:5020/999", "S3cret"));
    box.write("note.tpl", "Template for ~T\r");
    layNetmailTo999(box, "2.msg", "by pack");
    layNetmailTo999(box, "3.msg", "by packpkt");
    RunResult r = runTracker(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(box.read("pelorin.log").find("S3cret"), std::string::npos);

    std::vector<std::string> made = {"out/139c03e7.out", "out/139c03e7.pkt"};
    for (const std::string& name : namesIn(box, "pkt/*.pkt")) made.push_back("pkt/" + name);
    ASSERT_EQ(made.size(), 4u) << box.read("pelorin.log");
    // The peer expects the same password as pelorin.lnk holds, so a packet passes only if the
    // tracker really put the link's password into its header.
    layCrashmailNode(box, "NODE 2:5020/100 \"\" \"S3cret\"\n");
    for (size_t i = 0; i < made.size(); ++i)
        box.write("peer/inbound/0000000" + std::to_string(i + 1) + ".pkt", box.read(made[i]));
    r = runProgram("/usr/bin/crashmail", {"SETTINGS", box.path("peer/crashmail.prefs"), "TOSS"},
                   box.dir());
    const std::string peerLog = box.read("peer/crashmail.log");
    ASSERT_EQ(r.exitCode, 0) << r.output << peerLog;

    std::vector<std::string> subjects;
    for (const std::string& name : namesIn(box, "peer/netmail/*.msg"))
        subjects.push_back(readMsgHeader(box.read("peer/netmail/" + name)).subject);
    // Sorting makes the comparison independent of the order in which crashmail stored the
    // messages.
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<std::string>{"by pack", "by packpkt", "made"})) << peerLog;
    const size_t refused = peerLog.find("Wrong password");
    EXPECT_NE(refused, std::string::npos) << peerLog;
    // The search goes on just behind the first hit, so a second refusal would be found. Without a
    // first hit, refused + 1 wraps to 0 and only the check above fails.
    EXPECT_EQ(peerLog.find("Wrong password", refused + 1), std::string::npos)
        << "one packet refused\n"
        << peerLog;
    // crashmail keeps the refused packet in the inbound under the extension .bad, which confirms
    // the count from the log.
    EXPECT_EQ(namesIn(box, "peer/inbound/*.bad").size(), 1u) << peerLog;
}

}  // namespace
}  // namespace fixtures
