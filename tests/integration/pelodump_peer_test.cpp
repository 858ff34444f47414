// pelodump on files of an independent FidoNet implementation: packets written
// by crashmail's crashwrite, and the stored netmail and JAM base that
// crashmail tosses them into.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

// A peer may be missing only outside CI.
bool peerMissing(const char* path) {
    if (platform::fileExists(path)) return false;
    // The failure is recorded before the caller skips, and gtest counts a test with a recorded
    // failure as failed even if it then skips. A missing peer therefore fails a CI run, while a
    // developer's machine just reports a skip.
    if (std::getenv("CI")) ADD_FAILURE() << path << " is required in CI";
    return true;
}

bool hasLine(const std::string& output, const std::string& line) {
    // The added newlines let the first and last line match like the rest, and make the match cover
    // a whole line: "  Subject:       netmail" is not found in a longer line that merely begins
    // with it.
    return ("\n" + output + "\n").find("\n" + line + "\n") != std::string::npos;
}

// crashmail's node 2:5020/999: netmail in netmail/, the JAM echo TEST.ECHO in echo/test.
void layCrashmailNode(const Sandbox& box) {
    // w/ is named nowhere in the preferences: it is the empty directory crashwrite writes into,
    // apart from crashmail's own until writePacket moves the packet to inbound/.
    for (const char* dir : {"inbound", "outbound", "tmp", "pkt", "netmail", "bad", "echo", "w"})
        box.mkdir(dir);
    const std::string& d = box.dir();
    box.write("crashmail.prefs",
              "SYSOP \"Test Peer\"\nLOGFILE \"" + d + "/crashmail.log\"\nLOGLEVEL 5\n" +
                  "DUPEFILE \"" + d + "/dupes\" 200\nDUPEMODE IGNORE\nLOOPMODE IGNORE\n" +
                  "DEFAULTZONE 2\nINBOUND \"" + d + "/inbound\"\nOUTBOUND \"" + d +
                  "/outbound\"\nTEMPDIR \"" + d + "/tmp\"\nCREATEPKTDIR \"" + d +
                  "/tmp\"\nPACKETDIR \"" + d + "/pkt\"\nAKA 2:5020/999\nDOMAIN \"fidonet\"\n" +
                  "NOROUTE\nIMPORTEMPTYNETMAIL\nNETMAIL \"NETMAIL\" 2:5020/999 MSG \"" + d +
                  "/netmail\"\nAREA \"BAD\" 2:5020/999 MSG \"" + d + "/bad\"\n" +
                  "AREA \"TEST.ECHO\" 2:5020/999 JAM \"" + d + "/echo/test\"\n");
}

// The packet crashwrite wrote into w/ (it names packets by the second, so
// each call gets a directory to itself until its packet is moved on).
std::string writePacket(const Sandbox& box, const std::vector<std::string>& words,
                        const std::string& as) {
    // t.txt has to exist before the call; both packets get their text from it.
    std::vector<std::string> args = {"DIR", box.path("w"), "TEXT", box.path("t.txt")};
    args.insert(args.end(), words.begin(), words.end());
    RunResult r = runProgram("/usr/bin/crashwrite", args, box.dir());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    platform::FindState found;
    // A mask finds the packet because its name is crashwrite's choice. With no match nothing is
    // renamed and the caller gets an empty name.
    if (platform::findFirst(box.path("w/*.pkt"), 39, found) != 0) return "";
    // Moving the packet out leaves w/ empty, so the next call cannot find this one again.
    platform::renameFile(box.path("w/" + found.name), box.path(as));
    return as;
}

TEST(PeloDumpPeer, CrashwritePacketsAndWhatCrashmailTossesThemInto) {
    if (peerMissing("/usr/bin/crashmail"))
        GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
    Sandbox box;
    layCrashmailNode(box);
    box.write("t.txt", "Hello peer\nSecond\n");
    // Without AREA this is a netmail. The point in 2:5020/100.3 has to come back both as FMPT 3
    // and as the header's point field, and the password pw as no more than its length, 2.
    const std::string netmail =
        writePacket(box,
                    {"FROMNAME", "Point Three", "FROMADDR", "2:5020/100.3", "TONAME", "Peer Sysop",
                     "TOADDR", "2:5020/999", "SUBJECT", "netmail", "PASSWORD", "pw"},
                    "inbound/00000001.pkt");
    const std::string echo =
        writePacket(box,
                    {"FROMNAME", "Echo Writer", "FROMADDR", "2:5020/100", "TONAME", "All", "TOADDR",
                     "2:5020/999", "SUBJECT", "echo", "AREA", "TEST.ECHO", "ORIGIN", "Peer node"},
                    "inbound/00000002.pkt");
    struct Case {
        std::string file;
        std::vector<std::string> lines;
    };
    const std::vector<Case> packets = {
        {netmail,
         {"Password:      set (2 characters, not shown)", "Orig point:    3",
          "  From:          Point Three", "  Subject:       netmail", "    @FMPT 3",
          "    @INTL 2:5020/999 2:5020/100", "    Hello peer", "End mark, 1 message"}},
        {echo,
         {"  To:            All", "    AREA:TEST.ECHO", "    Second",
          "     * Origin: Peer node (2:5020/100.0)", "End mark, 1 message"}},
    };
    const std::vector<Case> tossed = {
        {"netmail/2.msg",
         {"From:          Point Three", "To:            Peer Sysop", "Orig point:    3",
          "  @INTL 2:5020/999 2:5020/100", "  Second"}},
        {"echo/test",
         {"Active msgs:   1", "  SENDERNAME (2): Echo Writer", "  SUBJECT (6):   echo",
          "  OADDRESS (0):  2:5020/100", "  PATH2D (2002): 5020/999", "    Hello peer",
          "echo/test.jdx, 8 bytes: 1 index record"}},
    };
    // The toss waits for the second group: the packets must be dumped while they still lie in
    // inbound/, and netmail/2.msg and echo/test exist only once crashmail has run.
    for (const std::vector<Case>* cases : {&packets, &tossed}) {
        if (cases == &tossed) {
            RunResult r = runProgram(
                "/usr/bin/crashmail",
                {"SETTINGS", box.path("crashmail.prefs"), "TOSS", "NOSECURITY"}, box.dir());
            // Fatal, since none of the tossed files can be expected after a failed toss.
            ASSERT_EQ(r.exitCode, 0) << r.output << box.read("crashmail.log");
        }
        for (const Case& c : *cases) {
            RunResult r = runProgram(PELODUMP_PATH, {c.file}, box.dir());
            EXPECT_EQ(r.exitCode, 0) << c.file << "\n" << r.output;
            for (const std::string& line : c.lines)
                EXPECT_TRUE(hasLine(r.output, line)) << c.file << ": " << line << "\n" << r.output;
        }
    }
}

}  // namespace
}  // namespace fixtures
