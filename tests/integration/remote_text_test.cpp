// Text that came with a message stays data in the real tracker: kludge
// addresses that are no addresses count as absent; names and subjects make no
// lines in new mail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/readback.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

// A node in `at` (a directory of the sandbox) with one script and one
// message whose INTL origin is `origin`.
void layNodeWithOrigin(const Sandbox& box, const std::string& at, const std::string& origin,
                       const std::string& script) {
    // `at` is glued straight onto the file names, so it must be empty or end in a slash. The
    // script list names a.scr without it, because the program is later run inside that directory.
    box.mkdir(at + "netmail");
    box.write(at + "pelorin.cfg", layMainConfig(nodeConfig()));
    box.write(at + "pelorin.dmn", layDomainRecord({"@fidonet", "out", 1, 1, 2, "1,2,3"}));
    box.write(at + "a.scr", script);
    box.write(at + "pelorin.msk", layScriptEntry("a.scr"));
    HeaderFields h;
    h.fromUserName = "Remote";
    h.toUserName = "Sysop";
    h.subject = "Hello";
    h.origNet = 5020;
    h.origNode = 10;
    h.destNet = 5020;
    h.destNode = 100;
    // INTL carries the destination first and the origin second, so `origin` lands where the
    // sender's address belongs. The zone in the MSGID and net 5020, node 10 in the header still
    // describe a usable sender when it can't be read.
    box.write(at + "netmail/1.msg",
              layMessage(h, kludge("INTL 2:5020/100 " + origin) +
                                kludge("MSGID: 2:5020/10 00000001") + "text\r"));
}

// Compares the whole entry, level sign and message name included, so `text` must be the complete
// warning.
bool hasWarning(const Sandbox& box, const std::string& log, const std::string& text) {
    for (const std::string& e : logEntries(box, log))
        if (e == "^ PLRN netmail/1.msg " + text) return true;
    return false;
}

TEST(KludgeAddresses, OriginClimbingOutOfADirectoryIsNoAddress) {
    Sandbox box;
    const std::string node = "a/b/c/node/";
    layNodeWithOrigin(box, node, "../../../tmp/owned", "WRITETOFILE t.tpl notes/~O.txt\n");
    box.write(node + "t.tpl", "written\r\n");
    box.mkdir(node + "notes");
    // The fallback address 2:5020/10 holds a slash, so notes/~O.txt then means 10.txt inside a
    // directory named 2:5020.
    box.mkdir(node + "notes/2:5020");
    // The directory exists so that a missing owned.txt can't be put down to a missing path.
    box.mkdir("a/b/tmp");  // where notes/../../../tmp/owned.txt would land
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.path(node));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(box.exists("a/b/tmp/owned.txt"));
    EXPECT_EQ(box.read(node + "notes/2:5020/10.txt"), "written\r\n")
        << "~O falls back to the MSGID zone and the header";
    EXPECT_TRUE(hasWarning(box, node + "pelorin.log", "Malformed INTL kludge"));
    EXPECT_TRUE(hasWarning(box, node + "pelorin.log", "No INTL Kludge"));
}

TEST(KludgeAddresses, OriginThatReadsAsAnOptionNeverReachesAProgram) {
    Sandbox box;
    layNodeWithOrigin(box, "", "--config=/tmp/evil.cfg", "EXEC ./afix ~O\n");
    // Puts each argument in its own angle brackets, so a split or extra argument would show as a
    // further pair.
    box.write("afix", "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done > argv.out\n");
    ASSERT_EQ(chmod(box.path("afix").c_str(), 0755), 0);
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(box.read("argv.out"), "<2:5020/10>");
    EXPECT_TRUE(hasWarning(box, "pelorin.log", "Malformed INTL kludge"));
}

TEST(NewMailText, FromNameWithLinesIsOneLineOfTheBounce) {
    Sandbox box;
    layNodeWithOrigin(box, "", "2:5020/10", "BOUNCE b.tpl\n");
    HeaderFields h = readMsgHeader(box.read("netmail/1.msg"));
    // A carriage return ends a body line and \x01 opens a kludge, so pasted in raw this name would
    // give the bounce an INTL line of its own.
    h.fromUserName = "A\r\x01INTL 9:9/9 2:5020/1042\r--- X\r";
    box.write("netmail/1.msg", layMessage(h, kludge("INTL 2:5020/100 2:5020/10") + "text\r"));
    box.write("b.tpl", "Dear ~F,\nyour mail bounced.\n");
    ASSERT_EQ(runProgram(PELORUN_PATH, {"/Q"}, box.dir()).exitCode, 0);
    const std::string body = readMsgBody(box.read("netmail/2.msg"));
    // Each \r and \x01 becomes one space: two stand between A and INTL, and the closing \r leaves
    // the one before the comma.
    EXPECT_NE(body.find("\rDear A  INTL 9:9/9 2:5020/1042 --- X ,\ryour mail bounced.\r"),
              std::string::npos)
        << body;
    EXPECT_EQ(body.find("\r\x01INTL 9:9/9"), std::string::npos);

    // The next run reads the bounce to where it was sent.
    ASSERT_EQ(std::remove(box.path("netmail/1.msg").c_str()), 0);
    // With 1.msg gone only the bounce is scanned. Had the planted INTL counted, ~D could show
    // 9:9/9.
    box.write("a.scr", "OUTLOG To ~D\n");
    ASSERT_EQ(runProgram(PELORUN_PATH, {"/Q"}, box.dir()).exitCode, 0);
    std::vector<std::string> seen;
    for (const std::string& e : logEntries(box))
        if (e[0] == '-') seen.push_back(e);
    EXPECT_EQ(seen, std::vector<std::string>{"- PLRN netmail/2.msg To 2:5020/10"});
}

}  // namespace
}  // namespace fixtures
