// The worked recipes of the script reference (docs/recipes), each run by the
// real tracker as it stands in the documentation, over fixture messages laid
// byte by byte, with the files and log lines it should leave checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dryrun.h"
#include "fixtures/readback.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

namespace fs = std::filesystem;

// The node the recipes are written for: 2:5020/100 "Demo Sysop", outbound
// out/ of the main zone 2, a nodelist of 2:5020/1, /100, /200 and /300,
// with /6 on Hold and /7 Down.
CfgFields recipeConfig() {
    CfgFields cfg = nodeConfig();
    // The tests depend on this name: forward-sysop addresses its copy to it, and archive-personal
    // is tried with mail written to it.
    cfg.sysopName = "Demo Sysop";
    cfg.utcOffset = "+3";
    // This is where attached files are looked up, not where packed mail goes. The attach test
    // expects "^files/report.zip" inside out/139c00c8.flo, and the "out" part comes from the
    // domain record in layRecipeNode.
    cfg.outbound = "files";
    cfg.setAfterPack = 0x0008;  // SNT
    cfg.clearBeforePack = 0x47EC;
    cfg.logMask = 0x017F;  // the setup's default: every level but Debug
    return cfg;
}

// Lays the node in the sandbox before any run: configuration, domain record, nodelist index, an
// empty netmail directory and a copy of every recipe. Directories that only some recipes use, such
// as echo or loops, are left to the tests. A test that needs another nodelist or domain record
// writes the same file again afterwards.
void layRecipeNode(const Sandbox& box) {
    box.write("pelorin.cfg", layMainConfig(recipeConfig()));
    box.write("pelorin.dmn", layDomainRecord({"@fidonet", "out", 1, 1, 2, "1,2,3"}));
    // Tests pick their destinations from this index: 200 and 300 are ordinary listed nodes, 999 is
    // absent and so unlisted, and the extra last argument gives 6 and 7 their Hold and Down
    // status.
    box.write("pelorin.ndx", layNodeIndexEntry(2, 5020, 1) + layNodeIndexEntry(2, 5020, 100) +
                                 layNodeIndexEntry(2, 5020, 200) + layNodeIndexEntry(2, 5020, 300) +
                                 layNodeIndexEntry(2, 5020, 6, 6) +
                                 layNodeIndexEntry(2, 5020, 7, 7));
    box.mkdir("netmail");
    box.mkdir("recipes");
    for (const auto& entry : fs::directory_iterator(std::string(SOURCE_DIR) + "/docs/recipes"))
        fs::copy_file(entry.path(), box.path("recipes/" + entry.path().filename().string()));
}

// The defaults describe a message in transit through 2:5020/100, from 2:5020/300 to 2:5020/200, so
// a test names only what differs. Designated initializers must follow the order of declaration, so
// moving a field here breaks the tests that set several.
struct Mail {
    std::string from = "Anna Point", to = "Bob Node", subject = "Hello";
    uint16_t origNode = 300, destNode = 200;  // net 5020 of zone 2
    uint16_t destZone = 2, destNet = 5020;
    uint16_t attribute = 0;
    // The sender's address is put in front of this, so two messages from the same node that both
    // keep the default are duplicates. Tests that lay several messages therefore give the later
    // ones their own value.
    std::string msgid = "1";
    std::string extraKludges = "";  // before the text
    std::string text = "Hi Bob.\r";
    std::string via = "";  // after the text
};

// Writes the addresses twice, in the binary header and in the kludges, so that both agree. A
// default Mail gives "INTL 2:5020/200 2:5020/300" and "MSGID: 2:5020/300 1". There is no field for
// points; a test adds one through extraKludges, as with "TOPT 1".
void layMail(const Sandbox& box, const std::string& name, const Mail& m) {
    HeaderFields h;
    h.fromUserName = m.from;
    h.toUserName = m.to;
    h.subject = m.subject;
    h.origNet = 5020;
    h.origZone = 2;
    h.destNet = m.destNet;
    h.destZone = m.destZone;
    h.origNode = m.origNode;
    h.destNode = m.destNode;
    h.attribute = m.attribute;
    const std::string dest = std::to_string(m.destZone) + ":" + std::to_string(m.destNet) + "/" +
                             std::to_string(m.destNode);
    const std::string orig = "2:5020/" + std::to_string(m.origNode);
    std::string body = kludge("INTL " + dest + " " + orig) +
                       kludge("MSGID: " + orig + " " + m.msgid) + m.extraKludges + m.text + m.via;
    // The number in the name matters: the tests expect a message written by the tracker to take
    // the number after the highest one laid, so 1.msg and 2.msg are followed by 3.msg.
    box.write("netmail/" + name, layMessage(h, body));
}

// Every run of a recipe comes after a dry run of it that changes nothing and
// shows what the run then logs.
RunResult runRecipe(const Sandbox& box, const std::string& recipe,
                    const std::vector<std::string>& env = {}) {
    // The env argument is for recipes that start a program, such as areafix-exec, which needs a
    // PATH that leads to the test's own script.
    return runAfterDryRun(box, {"/Q", "/S", "recipes/" + recipe}, env);
}

// Log entries of one message from its path on: "<level> <text>".
std::vector<std::string> entriesOf(const Sandbox& box, const std::string& path) {
    std::vector<std::string> out;
    // The space at the end closes the path, so the remaining text starts directly behind it. "#
    // PLRN netmail/1.msg Erased" becomes "# Erased": two characters of level and space, then
    // everything after the tag.
    const std::string tag = "PLRN " + path + " ";
    for (const std::string& e : logEntries(box)) {
        size_t at = e.find(tag);
        if (at != std::string::npos) out.push_back(e.substr(0, 2) + e.substr(at + tag.size()));
    }
    return out;
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// Every file of the node but the log, by path.
std::map<std::string, std::string> nodeFiles(const Sandbox& box) {
    // Keys are paths relative to the sandbox and values are whole contents, so comparing two of
    // these maps shows a file that was added, removed or altered. Directories are not recorded.
    // The log is left out because a further run may add lines to it.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(box.dir())) {
        if (!entry.is_regular_file()) continue;
        const std::string path = fs::relative(entry.path(), box.dir()).string();
        if (path != "pelorin.log") files[path] = box.read(path);
    }
    return files;
}

// A recipe run again over what its first run left does nothing new: no file
// changes, and the log gets no line of an action or an error (warnings of
// the analysis, OUTLOG reports and the summary line may come again).
void expectSecondRunDoesNothingNew(const Sandbox& box, const std::string& recipe,
                                   const std::vector<std::string>& env = {}) {
    // Call this only after a first run of the same recipe, since whatever lies in the sandbox now
    // is taken as the state that must not change.
    SCOPED_TRACE("second run of " + recipe);
    const std::map<std::string, std::string> before = nodeFiles(box);
    const size_t logged = logEntries(box).size();
    // A failed ASSERT leaves only this helper; the test that called it goes on with its next
    // statement.
    ASSERT_EQ(runRecipe(box, recipe, env).exitCode, 0);
    EXPECT_EQ(nodeFiles(box), before);
    const std::vector<std::string> log = logEntries(box);
    // Starts at the old length of the log, so that the actions of the first run, which are still
    // there, are not counted against the second.
    for (size_t i = logged; i < log.size(); ++i) {
        const char level = log[i][0];
        // The summary has the same level '#' as real actions such as "# Erased", so only its text
        // tells them apart.
        const bool summary = level == '#' && contains(log[i], " Run ended: ");
        EXPECT_TRUE(level == '^' || level == '-' || summary) << log[i];
    }
}

TEST(Recipes, BounceUnlistedThenAnnounceTheBounceInJam) {
    Sandbox box;
    layRecipeNode(box);
    box.mkdir("echo");
    Mail unlisted;
    // 999 is not in the index, while 2.msg goes to the listed 200 and has to stay where it is.
    unlisted.destNode = 999;
    unlisted.to = "Nobody";
    layMail(box, "1.msg", unlisted);
    layMail(box, "2.msg", Mail{.msgid = "2"});

    ASSERT_EQ(runRecipe(box, "bounce-unlisted.scr").exitCode, 0);
    EXPECT_FALSE(box.exists("netmail/1.msg"));
    EXPECT_TRUE(box.exists("netmail/2.msg"));
    EXPECT_EQ(
        entriesOf(box, "netmail/1.msg"),
        (std::vector<std::string>{"^ Unlisted To Address", "# Bounced to 2:5020/300", "# Erased"}));
    // The bounce is 3.msg although 1.msg is gone by the end of the run: it takes the next number
    // and does not fill the gap.
    const std::string bounce = box.read("netmail/3.msg");
    HeaderFields h = readMsgHeader(bounce);
    EXPECT_EQ(h.fromUserName, "Pelorin");
    EXPECT_EQ(h.toUserName, "Anna Point");
    EXPECT_EQ(h.subject, "Bounced message");
    EXPECT_EQ(h.destNode, 300);
    const std::string text = readMsgBody(bounce);
    // Message lines end in \r, so these expected strings also fix where the recipe breaks its
    // lines. Rewrapping the recipe's text means changing them too.
    EXPECT_TRUE(contains(text, "Hello Anna Point,\r\ryour message to Nobody at 2:5020/999"));
    EXPECT_TRUE(contains(text, "2:5020/999 is not in the\rcurrent nodelist"));
    EXPECT_TRUE(contains(text, "The message began:\rHi Bob.\r"));
    // The bounce now lies in netmail itself, so this also shows that the recipe leaves its own
    // product alone.
    expectSecondRunDoesNothingNew(box, "bounce-unlisted.scr");

    // The next run finds the bounce and posts the notice, once.
    ASSERT_EQ(runRecipe(box, "jam-notice.scr").exitCode, 0);
    EXPECT_EQ(entriesOf(box, "netmail/3.msg"),
              (std::vector<std::string>{"% Posted message to JAM", "# Seting RCV Flag"}));
    EXPECT_TRUE(contains(box.read("echo/notices.jdt"),
                         "Pelorin bounced a message to Anna Point at 2:5020/300 today."));
    // One active message after the first post. The check below compares the JAM files as well, so
    // a second notice would show as a changed file.
    EXPECT_EQ(readJamBaseHeader(box.read("echo/notices.jhr")).activeMsgs, 1u);
    EXPECT_TRUE(entriesOf(box, "netmail/2.msg").empty());
    expectSecondRunDoesNothingNew(box, "jam-notice.scr");
}

// A new node is not listed yet: its own mail, and its points', stays; so
// does a bounce it wrote to a sender who is not listed either.
TEST(Recipes, BounceUnlistedLeavesTheNodesOwnMailAndItsBounces) {
    Sandbox box;
    layRecipeNode(box);
    // Replaces the index with one that lists only 2:5020/1. The node's own 100, the sender 300 and
    // the destination 200 are now all unlisted.
    box.write("pelorin.ndx", layNodeIndexEntry(2, 5020, 1));
    layMail(box, "1.msg", Mail{.destNode = 100});
    layMail(box, "2.msg", Mail{.destNode = 100, .msgid = "2", .extraKludges = kludge("TOPT 1")});
    // Goes to the same unlisted 200 as 4.msg and differs from it only in sender name, subject and
    // MSGID, yet it must stay while 4.msg is bounced.
    layMail(box, "3.msg", Mail{.from = "Pelorin", .subject = "Bounced message", .msgid = "3"});
    layMail(box, "4.msg", Mail{.msgid = "4"});
    ASSERT_EQ(runRecipe(box, "bounce-unlisted.scr").exitCode, 0);
    for (const char* name : {"1.msg", "2.msg", "3.msg"})
        EXPECT_TRUE(box.exists(std::string("netmail/") + name)) << name;
    EXPECT_FALSE(box.exists("netmail/4.msg"));
    EXPECT_TRUE(box.exists("netmail/5.msg")) << "the one bounce";
    EXPECT_FALSE(box.exists("netmail/6.msg"));
    // 5.msg is addressed to 300, which is unlisted here too. If the recipe bounced it, every run
    // would produce another bounce.
    expectSecondRunDoesNothingNew(box, "bounce-unlisted.scr");
}

TEST(Recipes, ForwardMailForTheSysopOnce) {
    Sandbox box;
    layRecipeNode(box);
    // Written in capitals and without the configured full name, so the recipe has to accept the
    // bare title. 2.msg, for another user of the same node, must not be forwarded.
    layMail(box, "1.msg", Mail{.to = "SYSOP", .destNode = 100});
    layMail(box, "2.msg", Mail{.to = "Anna", .destNode = 100, .msgid = "2"});

    ASSERT_EQ(runRecipe(box, "forward-sysop.scr").exitCode, 0);
    EXPECT_EQ(entriesOf(box, "netmail/1.msg"),
              (std::vector<std::string>{"# Forwarded to 2:5020/100.1", "# Seting RCV Flag"}));
    const std::string forwarded = box.read("netmail/3.msg");
    HeaderFields h = readMsgHeader(forwarded);
    EXPECT_EQ(h.toUserName, "Demo Sysop");
    EXPECT_EQ(h.subject, "Hello");
    // The forward goes to point 1 of the node, and the point number travels in this kludge.
    EXPECT_TRUE(contains(readMsgBody(forwarded), "\x01TOPT 1\r"));
    EXPECT_TRUE(
        contains(readMsgBody(forwarded),
                 "Forwarded by Demo Sysop's node: Anna Point (2:5020/300) wrote to SYSOP:"));
    EXPECT_EQ(readMsgHeader(box.read("netmail/1.msg")).attribute & 0x0004, 0x0004);

    // Marked received: the next run forwards nothing.
    expectSecondRunDoesNothingNew(box, "forward-sysop.scr");
    EXPECT_FALSE(box.exists("netmail/4.msg"));
}

TEST(Recipes, PackTransitMailCrashForImmOrDir) {
    Sandbox box;
    layRecipeNode(box);
    // The crash wish stands only in the FLAGS kludge; the attribute word stays 0. 2.msg has no
    // such kludge and should be packed as normal mail, and 3.msg is for the node itself and so is
    // not transit.
    layMail(box, "1.msg", Mail{.extraKludges = kludge("FLAGS IMM")});
    layMail(box, "2.msg", Mail{.destNode = 1, .msgid = "2"});
    layMail(box, "3.msg", Mail{.destNode = 100, .msgid = "3"});

    ASSERT_EQ(runRecipe(box, "pack-transit.scr").exitCode, 0);
    EXPECT_FALSE(box.exists("netmail/1.msg"));
    EXPECT_FALSE(box.exists("netmail/2.msg"));
    EXPECT_TRUE(box.exists("netmail/3.msg"));
    // Names in the outbound are net and node as four hex digits each: 5020 is 139c and 200 is
    // 00c8. The ending shows the flavour, .cut for crash and .out for normal.
    EXPECT_EQ(readPackedMessages(box.read("out/139c00c8.cut")).size(), 1u);
    EXPECT_EQ(readPackedMessages(box.read("out/139c0001.out")).size(), 1u);
    EXPECT_EQ(entriesOf(box, "netmail/1.msg"),
              (std::vector<std::string>{
                  "+ Message From 2:5020/300 to 2:5020/200 Packed to 2:5020/200", "# Erased"}));
    expectSecondRunDoesNothingNew(box, "pack-transit.scr");
}

TEST(Recipes, KillDuplicatesAndLoops) {
    Sandbox box;
    layRecipeNode(box);
    layMail(box, "1.msg", Mail{});
    layMail(box, "2.msg", Mail{});  // the same MSGID again
    layMail(box, "3.msg",
            Mail{.msgid = "3",
                 .via = kludge("Via 2:5020/100 @20261222.130000.UTC+3 Pelorin 3.07/386")});
    layMail(box, "4.msg", Mail{.msgid = "4"});
    // Mail for the node itself is never deleted here, a copy of it neither.
    layMail(box, "5.msg", Mail{.destNode = 100, .msgid = "5"});
    layMail(box, "6.msg", Mail{.destNode = 100, .msgid = "5"});

    ASSERT_EQ(runRecipe(box, "dupes-loops.scr").exitCode, 0);
    // Of two messages with one MSGID the lower number stays. 1.msg must also survive the second
    // run below, although its MSGID was already met in the first.
    EXPECT_TRUE(box.exists("netmail/1.msg"));
    EXPECT_FALSE(box.exists("netmail/2.msg"));
    // Deleted for its Via line, which carries this node's address and Pelorin's name: the message
    // has passed here before.
    EXPECT_FALSE(box.exists("netmail/3.msg"));
    EXPECT_TRUE(box.exists("netmail/4.msg"));
    EXPECT_TRUE(box.exists("netmail/5.msg"));
    EXPECT_TRUE(box.exists("netmail/6.msg"));
    EXPECT_EQ(
        entriesOf(box, "netmail/2.msg"),
        (std::vector<std::string>{"- Killed Hello from 2:5020/300 to 2:5020/200", "# Erased"}));
    expectSecondRunDoesNothingNew(box, "dupes-loops.scr");
}

TEST(Recipes, LoopThroughOtherSoftwareIsHeld) {
    Sandbox box;
    layRecipeNode(box);
    box.mkdir("loops");
    // Carries this node's address but the name of another program, which is what separates this
    // case from the loop in the test above.
    const std::string ourVia = kludge("Via 2:5020/100 @20261222.120000.UTC+3 hpt/lnx 1.9.0");
    layMail(box, "1.msg", Mail{.via = ourVia});
    layMail(box, "2.msg", Mail{.destNode = 100, .msgid = "2", .via = ourVia});
    // 2:5020/1000 begins with the same characters as 2:5020/100. The message must stay, so the
    // recipe has to compare the whole address and not just its beginning.
    layMail(box, "3.msg",
            Mail{.msgid = "3", .via = kludge("Via 2:5020/1000 @20261222.120000.UTC+3 hpt/lnx")});

    ASSERT_EQ(runRecipe(box, "foreign-loop.scr").exitCode, 0);
    EXPECT_FALSE(box.exists("netmail/1.msg"));
    // The hold bit is found in the moved file because the flag is set before the move, as the
    // order of the log entries below also shows.
    EXPECT_EQ(readMsgHeader(box.read("loops/1.msg")).attribute & 0x0200, 0x0200);
    EXPECT_TRUE(box.exists("netmail/2.msg"));
    EXPECT_TRUE(box.exists("netmail/3.msg"));
    EXPECT_EQ(entriesOf(box, "netmail/1.msg"),
              (std::vector<std::string>{"- Loop through another system: Hello from 2:5020/300",
                                        "# Seting HLD Flag", "# Moved to loops/1.msg"}));
    expectSecondRunDoesNothingNew(box, "foreign-loop.scr");
}

TEST(Recipes, AttachesAndRequestsGoToTheMailer) {
    Sandbox box;
    layRecipeNode(box);
    box.mkdir("files");
    box.write("files/report.zip", "PK");
    // Bits of the attribute word, combined per message: loc | att is 0x0110. 4.msg has att without
    // loc, so it stands for an attach that was not written on this node.
    const uint16_t loc = 0x0100, att = 0x0010, frq = 0x0800;
    layMail(
        box, "1.msg",
        Mail{.subject = "report.zip", .attribute = loc | att, .extraKludges = kludge("FLAGS KFS")});
    layMail(box, "2.msg", Mail{.subject = "missing.zip", .attribute = loc | att, .msgid = "2"});
    layMail(box, "3.msg",
            Mail{.subject = "FILES", .destNode = 1, .attribute = loc | frq, .msgid = "3"});
    layMail(box, "4.msg",
            Mail{.subject = "report.zip", .destNode = 300, .attribute = att, .msgid = "4"});

    ASSERT_EQ(runRecipe(box, "attach-request.scr").exitCode, 0);
    // The path is the configured files directory plus the subject. The leading ^ tells the mailer
    // to delete the file once sent, in line with the KFS flag on 1.msg.
    EXPECT_EQ(box.read("out/139c00c8.flo"), "^files/report.zip\r\n");
    EXPECT_EQ(box.read("out/139c0001.req"), "FILES\r\n");
    // 012c is node 300, the destination of 4.msg, so nothing may be queued for an attach that is
    // not local.
    EXPECT_FALSE(box.exists("out/139c012c.flo"));
    // Only a warning, and no flag is set, so the message stays as it was. The same warning may
    // come again in the second run, which allows level '-'.
    EXPECT_EQ(entriesOf(box, "netmail/2.msg"),
              (std::vector<std::string>{"- Attached file missing: missing.zip for 2:5020/200"}));
    EXPECT_EQ(entriesOf(box, "netmail/3.msg"),
              (std::vector<std::string>{"+ Requested FILES From 2:5020/1", "# Seting SNT Flag"}));
    expectSecondRunDoesNothingNew(box, "attach-request.scr");
}

TEST(Recipes, AreafixMailRaisesTheSemaphoreAndRunsTheProcessor) {
    Sandbox box;
    layRecipeNode(box);
    box.mkdir("flags");
    box.mkdir("bin");
    // Stands in for the real processor and records its arguments in the directory it is run from,
    // so the test can read the exact command line.
    box.write("bin/hpt", "#!/bin/sh\necho \"$@\" > hpt.args\n");
    fs::permissions(box.path("bin/hpt"), fs::perms::owner_all);
    layMail(box, "1.msg", Mail{.to = "Areafix", .subject = "password", .destNode = 100});
    layMail(box, "2.msg", Mail{.destNode = 100, .msgid = "2"});
    layMail(box, "3.msg", Mail{.to = "AreaFix", .destNode = 200, .msgid = "3"});  // in transit

    const std::string path = "PATH=" + box.path("bin") + ":/usr/bin:/bin";
    ASSERT_EQ(runRecipe(box, "areafix-exec.scr", {path}).exitCode, 0);
    EXPECT_TRUE(box.exists("flags/areafix.now"));
    // The argument is the sender's address, not the node's own, because the request concerns the
    // areas of 2:5020/300.
    EXPECT_EQ(box.read("hpt.args"), "afix 2:5020/300\n");
    EXPECT_EQ(entriesOf(box, "netmail/1.msg"),
              (std::vector<std::string>{"& Creating Semaphore flags/areafix.now",
                                        "@ Executed 'hpt afix 2:5020/300'", "# Seting RCV Flag"}));
    EXPECT_TRUE(entriesOf(box, "netmail/2.msg").empty());
    EXPECT_TRUE(entriesOf(box, "netmail/3.msg").empty());
    // Removed so that its return would prove another start of the processor. Left in place, it
    // would be rewritten with the same content and look unchanged.
    std::remove(box.path("hpt.args").c_str());
    expectSecondRunDoesNothingNew(box, "areafix-exec.scr", {path});
    EXPECT_FALSE(box.exists("hpt.args")) << "the processor ran once";
}

TEST(Recipes, BusyNodesAreLeftForTheNextRun) {
    Sandbox box;
    layRecipeNode(box);
    box.mkdir("out");
    box.write("out/139c00c8.bsy", "");  // the mailer is talking to 2:5020/200
    layMail(box, "1.msg", Mail{});
    // Goes to another node, 2:5020/1, to show that one busy system does not stop mail for the
    // rest.
    layMail(box, "2.msg", Mail{.destNode = 1, .attribute = 0x0002, .msgid = "2"});  // CRA

    ASSERT_EQ(runRecipe(box, "busy-pack.scr").exitCode, 0);
    EXPECT_FALSE(box.exists("out/139c00c8.out"));
    // The mailer's own busy file must outlast the run, while the file for 2:5020/1 checked below
    // must not remain after packing.
    EXPECT_TRUE(box.exists("out/139c00c8.bsy"));
    EXPECT_EQ(readPackedMessages(box.read("out/139c0001.cut")).size(), 1u);
    EXPECT_FALSE(box.exists("out/139c0001.bsy"));
    // Skipping a busy node leaves no log line for the message; it just waits in netmail.
    EXPECT_TRUE(entriesOf(box, "netmail/1.msg").empty());
    expectSecondRunDoesNothingNew(box, "busy-pack.scr");
}

TEST(Recipes, PersonalMailIsArchivedAndMoved) {
    Sandbox box;
    layRecipeNode(box);
    box.mkdir("archive");
    box.mkdir("personal");
    layMail(box, "1.msg", Mail{.to = "Demo Sysop", .destNode = 100});
    layMail(box, "2.msg", Mail{.to = "Anna", .destNode = 100, .msgid = "2"});

    ASSERT_EQ(runRecipe(box, "archive-personal.scr").exitCode, 0);
    EXPECT_FALSE(box.exists("netmail/1.msg"));
    EXPECT_EQ(readMsgHeader(box.read("archive/1.msg")).toUserName, "Demo Sysop");
    // Copy and moved original must be equal byte for byte, so neither step may change the message
    // on the way.
    EXPECT_EQ(box.read("personal/1.msg"), box.read("archive/1.msg"));
    EXPECT_TRUE(box.exists("netmail/2.msg"));
    EXPECT_EQ(entriesOf(box, "netmail/1.msg"),
              (std::vector<std::string>{"# Copied to archive/1.msg", "# Moved to personal/1.msg"}));
    expectSecondRunDoesNothingNew(box, "archive-personal.scr");
}

TEST(Recipes, MailForDownSystemsIsBouncedForHoldSystemsHeld) {
    Sandbox box;
    layRecipeNode(box);
    layMail(box, "1.msg", Mail{.to = "Dan Down", .destNode = 7});
    layMail(box, "2.msg", Mail{.destNode = 6, .msgid = "2"});
    layMail(box, "3.msg", Mail{.msgid = "3"});
    // Same Hold destination as 2.msg but already marked sent. It must be passed over, or each run
    // would pack it again.
    layMail(box, "4.msg", Mail{.destNode = 6, .attribute = 0x0008, .msgid = "4"});  // SNT

    ASSERT_EQ(runRecipe(box, "nodelist-status.scr").exitCode, 0);
    EXPECT_FALSE(box.exists("netmail/1.msg"));
    EXPECT_EQ(entriesOf(box, "netmail/1.msg"),
              (std::vector<std::string>{"# Bounced to 2:5020/300", "# Erased"}));
    // Four messages were laid, so the bounce becomes 5.msg.
    const std::string bounce = box.read("netmail/5.msg");
    EXPECT_EQ(readMsgHeader(bounce).toUserName, "Anna Point");
    EXPECT_TRUE(contains(readMsgBody(bounce), "the nodelist lists\r2:5020/7 as Down"));

    // There is no "# Erased" entry here, unlike in the transit recipe: mail for a Hold system is
    // packed and its original kept. The .hut file is the hold flavour for node 6.
    EXPECT_EQ(
        entriesOf(box, "netmail/2.msg"),
        (std::vector<std::string>{"+ Message From 2:5020/300 to 2:5020/6 Packed to 2:5020/6"}));
    EXPECT_EQ(readPackedMessages(box.read("out/139c0006.hut")).size(), 1u);
    // The sent bit matches setAfterPack in recipeConfig and is what makes 2.msg look like 4.msg to
    // the next run.
    EXPECT_EQ(readMsgHeader(box.read("netmail/2.msg")).attribute & 0x0008, 0x0008);
    EXPECT_TRUE(entriesOf(box, "netmail/3.msg").empty());
    EXPECT_TRUE(entriesOf(box, "netmail/4.msg").empty());
    expectSecondRunDoesNothingNew(box, "nodelist-status.scr");
}

TEST(Recipes, EveryRecipeChecksCleanOnTheNodeItIsWrittenFor) {
    Sandbox box;
    layRecipeNode(box);
    // Directories that other tests make for one recipe at a time are laid together, since one node
    // has to satisfy all of the scripts here.
    for (const char* directory : {"out", "files", "echo", "loops", "flags", "archive", "personal"})
        box.mkdir(directory);
    int recipes = 0;
    for (const auto& entry : fs::directory_iterator(box.path("recipes"))) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".scr")) continue;
        ++recipes;
        RunResult r = runProgram(PELORUN_PATH, {"--check", "/S", "recipes/" + name}, box.dir());
        EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.output;
        EXPECT_NE(r.output.find("Checked the configuration and 1 script: no problems."),
                  std::string::npos)
            << r.output;
    }
    // Keeps the loop from passing when it finds too few scripts. The number must be changed
    // whenever a recipe is added to or removed from docs/recipes.
    EXPECT_EQ(recipes, 11);
}

// The worked example of the outbound layout in docs/configuration.md, with
// /var/spool/ftn/outb and /var/spool/ftn/files standing for the sandbox's
// spool/out and spool/files.
TEST(DocumentedOutbound, EachLineOfTheWorkedExampleWritesTheFileShown) {
    // One row pairs a script line with the message it acts on. Where the line names an address,
    // that address decides the file, not the message's: "PACK crash 3:633/1@fidonet" works on mail
    // for 2:5020/200 yet writes out.003/02790001.cut.
    struct Case {
        std::string line;
        Mail mail;
        std::string file, content;  // content "" : the file only has to exist
    };
    // Zone 2 is the main zone and uses plain out; others add the zone as three hex digits, so
    // 1:123/456 gives out.001/007b01c8, with 123 as 7b and 456 as 1c8. A point gets a file in its
    // node's .pnt directory, here 00000001.flo under 139c0064.pnt.
    const std::vector<Case> cases = {
        {"PACK crash", Mail{.destNode = 1}, "out/139c0001.cut", ""},
        {"PACK", Mail{.destNode = 456, .destZone = 1, .destNet = 123}, "out.001/007b01c8.out", ""},
        {"PACKPKT hold 2:5020/1", Mail{}, "out/139c0001.hlo", "^SPOOL/out/139c0001.pkt\r\n"},
        {"ATTACH normal 2:5020/100.1 kill", Mail{.subject = "report.zip"},
         "out/139c0064.pnt/00000001.flo", "^SPOOL/files/report.zip\r\n"},
        {"FREQ 2:5020/1", Mail{.subject = "FILES NODELIST"}, "out/139c0001.req",
         "FILES\r\nNODELIST\r\n"},
        {"BUSYSYSTEMSET 2:5020/1", Mail{}, "out/139c0001.bsy", ""},
        {"PACK crash 3:633/1@fidonet", Mail{}, "out.003/02790001.cut", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh sandbox for each row, because several rows write files for 2:5020/1 and must not
        // find those of an earlier one.
        Sandbox box;
        layRecipeNode(box);
        box.mkdir("spool");
        box.mkdir("spool/out");
        // Overrides the record from layRecipeNode with an absolute outbound path and a longer zone
        // list, so this has to come after that call.
        box.write("pelorin.dmn",
                  layDomainRecord({"@fidonet", box.path("spool/out"), 1, 1, 2, "1,2,3,4,5,6"}));
        CfgFields cfg = recipeConfig();
        // Gives the attach row its spool/files path. Neither this directory nor report.zip is
        // created, and the .flo line is still expected.
        cfg.outbound = box.path("spool/files");
        box.write("pelorin.cfg", layMainConfig(cfg));
        box.write("example.scr", c.line + "\n");
        layMail(box, "1.msg", c.mail);
        ASSERT_EQ(runProgram(PELORUN_PATH, {"/Q", "/S", "example.scr"}, box.dir()).exitCode, 0);
        // A failed ASSERT ends the whole test, so later rows are not tried; the trace above names
        // the row that stopped it.
        ASSERT_TRUE(box.exists("spool/" + c.file));
        std::string expected = c.content;
        // SPOOL stands for a path known only once the sandbox exists. Only the first occurrence is
        // replaced, which is enough because no row has more than one.
        if (size_t at = expected.find("SPOOL"); at != std::string::npos)
            expected.replace(at, 5, box.path("spool"));
        if (!c.content.empty()) {
            EXPECT_EQ(box.read("spool/" + c.file), expected);
        }
    }
}

}  // namespace
}  // namespace fixtures
