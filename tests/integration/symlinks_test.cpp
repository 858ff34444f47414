// Symbolic links planted where the tracker writes: a message entry that is a
// link is skipped, and every file it opens for update or creates in place
// refuses a link as its last component, with the writer's failure line. The
// directories named in the configuration may be links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tracker_node.h"

namespace fixtures {
namespace {

constexpr const char* kPrecious = "precious bytes that no run may change\n";

// A node whose 1.msg goes from 2:5020/7 to 2:5020/100 (outbound out/139c0064)
// with "a.zip" as its subject, the script given, and the file `victim` that
// the links point at.
void layLinkNode(const Sandbox& box, const std::string& script, const CfgFields& cfg) {
    layNode(box, cfg);
    box.mkdir("out");
    box.mkdir("echo");
    box.write("victim", std::string(kPrecious));
    box.write("reply.tpl", "Your mail came back.\r");
    box.write("a.scr", script);
    box.write("pelorin.msk", layScriptEntry("a.scr"));
    HeaderFields h;
    h.fromUserName = "Point Seven";
    h.toUserName = "Boss";
    h.subject = "a.zip";
    h.origNet = 5020;
    h.origNode = 7;
    h.destNet = 5020;
    h.destNode = 100;
    box.write("netmail/1.msg", layMessage(h, kludge("INTL 2:5020/100 2:5020/7") +
                                                 kludge("MSGID: 2:5020/7 1") + "Files\r"));
}

void plantLink(const Sandbox& box, const std::string& name, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), box.path(name).c_str()), 0) << name;
}

std::vector<std::string> entriesAt(const Sandbox& box, char level) {
    std::vector<std::string> out;
    for (const std::string& e : logEntries(box))
        if (e[0] == level) out.push_back(e);
    return out;
}

struct WriterCase {
    const char* what;
    std::string script;
    std::string link;                   // planted in place of the writer's file
    std::vector<std::string> failures;  // its '!' entries
    std::string victim = kPrecious;     // what the link points at
};

TEST(Symlinks, WritersRefuseALinkInPlaceOfTheirFile) {
    const std::string jam =
        "WRITETOJAMECHO echo/area \"Robot\" 2:5020/100 \"All\" reply.tpl \"S\"\n";
    const std::string at = "! PLRN netmail/1.msg ";
    const WriterCase cases[] = {
        {"flow file",
         "ATTACH\n",
         "out/139c0064.flo",
         {at + "Can't create out/139c0064.flo: Too many levels of symbolic links"}},
        {"request file",
         "FREQ\n",
         "out/139c0064.req",
         {at + "Can't create out/139c0064.req: Too many levels of symbolic links"}},
        {"waiting packet",
         "PACK\n",
         "out/139c0064.out",
         {at + "Can't create out/139c0064.out"},
         std::string(58, 'p') + std::string(2, '\0')},  // would take an appended message
        {"node busy flag (BUSYSYSTEMSET logs no failure)",
         "BUSYSYSTEMSET\n",
         "out/139c0064.bsy",
         {}},
        {"lastread",
         "BOUNCE reply.tpl\n",
         "netmail/lastread",
         {at + "Can't create netmail/lastread.",
          at + "Can't Create New Message: Too many levels of symbolic links"}},
        {"JAM scratch file",
         jam,
         "pelorin.tmp",
         {at + "Can't create pelorin.tmp: Too many levels of symbolic links"}},
        {"JAM header file",
         jam,
         "echo/area.jhr",
         {at + "Can't Create JAM Base: Too many levels of symbolic links"}},
        {"JAM text file", jam, "echo/area.jdt", {at + "Can't Open JAM Base"}},
        {"JAM index file", jam, "echo/area.jdx", {at + "Can't Open JAM Base"}},
    };
    for (const WriterCase& c : cases) {
        Sandbox box;
        CfgFields cfg = nodeConfig();
        cfg.updateLastread = 1;
        layLinkNode(box, c.script, cfg);
        box.write("victim", c.victim);
        plantLink(box, c.link, box.path("victim"));
        RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.output;
        EXPECT_EQ(box.read("victim"), c.victim) << c.what;
        EXPECT_EQ(entriesAt(box, '!'), c.failures) << c.what;
    }
}

// ln -s <victim> netmail/7.msg, then SETPVT: the entry is no message file.
TEST(Symlinks, ScanSkipsALinkedMessageEntry) {
    Sandbox box;
    layLinkNode(box, "SETPVT\nOUTLOG seen\n", nodeConfig());
    const std::string victim = std::string(kPrecious) + std::string(200, 'x');
    box.write("victim", victim);
    plantLink(box, "netmail/7.msg", box.path("victim"));
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(box.read("victim"), victim);
    EXPECT_TRUE(hasEntry(box, "^ PLRN netmail/7.msg Not a message file, skipped"));
    EXPECT_FALSE(hasEntry(box, "- PLRN netmail/7.msg seen"));
    EXPECT_TRUE(hasEntry(box, "- PLRN netmail/1.msg seen")) << "the other messages are read";
}

TEST(Symlinks, ConfiguredDirectoriesMayBeLinks) {
    Sandbox box;
    layLinkNode(box, "SETPVT\nATTACH\n", nodeConfig());
    box.mkdir("spool");
    ASSERT_EQ(rename(box.path("netmail").c_str(), box.path("spool/netmail").c_str()), 0);
    ASSERT_EQ(rename(box.path("out").c_str(), box.path("spool/out").c_str()), 0);
    plantLink(box, "netmail", "spool/netmail");
    plantLink(box, "out", box.path("spool/out"));
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(entriesAt(box, '!').empty());
    EXPECT_EQ(box.read("spool/out/139c0064.flo"), "a.zip\r\n");
    EXPECT_TRUE(hasEntry(box, "# PLRN netmail/1.msg Seting PVT Flag")) << box.read("pelorin.log");
}

}  // namespace
}  // namespace fixtures
