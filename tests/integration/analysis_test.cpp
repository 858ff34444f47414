/*
 * Runs the real program over a sandboxed node and checks what its analysis reports about the
 * messages in netmail. A test lays the node, then message files and mostly scripts listed in
 * pelorin.msk, starts the run in quiet mode and compares the log entries of a message as a whole
 * list, so their order counts too. Where a test runs the program twice, it empties pelorin.log in
 * between, so that the second comparison sees new entries alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracker_node.h"

namespace fixtures {
namespace {

RunResult run(const Sandbox& box) { return runProgram(PELORUN_PATH, {"/Q"}, box.dir()); }

// Scripts that log the verdicts of every message.
void layVerdictScripts(const Sandbox& box) {
    // The first line of a script is the condition, the second logs a word when it holds. A message
    // with two verdicts gets both words, in the order of the entries in pelorin.msk.
    box.write("dupe.scr", std::string("DUPE\nOUTLOG dupe\n"));
    box.write("loop.scr", std::string("LOOP\nOUTLOG loop\n"));
    box.write("empty.scr", std::string("EMPTY\nOUTLOG empty\n"));
    box.write("pelorin.msk", layScriptEntry("dupe.scr") + layScriptEntry("loop.scr") +
                                 layScriptEntry("empty.scr"));
}

HeaderFields header(uint16_t origNet, uint16_t origNode, uint16_t destNet, uint16_t destNode) {
    HeaderFields h;
    h.fromUserName = "Sender";
    h.toUserName = "Recipient";
    h.subject = "Subject";
    h.origNet = origNet;
    h.origNode = origNode;
    h.destNet = destNet;
    h.destNode = destNode;
    return h;
}

// The log entries of one message without the debug ones: "<level> <text>".
std::vector<std::string> entriesFor(const Sandbox& box, const std::string& message) {
    std::vector<std::string> out;
    // The directory in front and the space behind keep 1.msg from matching 11.msg, and entries
    // that belong to no message drop out.
    const std::string tag = "PLRN netmail/" + message + " ";
    for (const std::string& e : logEntries(box)) {
        size_t at = e.find(tag);
        // The level is the first character of an entry, so "- PLRN netmail/2.msg dupe" comes out
        // as "- dupe".
        if (at != std::string::npos && e[0] != '~')
            out.push_back(e.substr(0, 2) + e.substr(at + tag.size()));
    }
    return out;
}

TEST(AnalysisRun, WarningsOfEachMessageCarryItsPath) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    // Both flags are listed here, yet the expected entries let BAR pass and still report FOO,
    // which stands after the comma and space.
    cfg.nonStdFlags = "BAR, FOO";
    layNode(box, cfg);
    box.write("netmail/1.msg",
              layMessage(header(5020, 100, 5020, 7),
                         kludge("FLAGS DIR FOO BAR") + kludge("MSGID: 2:5020/100 1") + "Hi\r"));
    box.write("netmail/2.msg", layMessage(header(5020, 100, 5020, 100),
                                          kludge("INTL 2:5020/100 2:5020/100") + "Hi\r"));
    box.write("netmail/3.msg", std::string("short"));

    RunResult r = run(box);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(entriesFor(box, "1.msg"),
              (std::vector<std::string>{"^ Unknown flag FOO", "^ No INTL Kludge",
                                        "^ Unlisted To Address"}));
    EXPECT_EQ(entriesFor(box, "2.msg"), std::vector<std::string>{"^ No MSGID Kludge"});
    EXPECT_EQ(entriesFor(box, "3.msg"),
              std::vector<std::string>{"^ Message file is shorter than its header, skipped"});
    EXPECT_EQ(box.read("netmail/3.msg"), "short") << "the analysis never writes";
}

// A file still being written, or a stray one, is no message: no script sees it
// (PACK would put a message from 0:0/0 into the uplink's packet). A file of
// exactly the header is a message without text.
TEST(AnalysisRun, FilesShorterThanTheHeaderAreSkipped) {
    Sandbox box;
    layNode(box);
    // Without a condition the script acts on whatever message reaches it. DELETE makes that
    // visible on disk: a file that is still there was skipped.
    box.write("all.scr", std::string("OUTLOG seen\nDELETE\n"));
    box.write("pelorin.msk", layScriptEntry("all.scr"));
    const Bytes whole = layMsgHeader(header(5020, 100, 5020, 100));
    // One byte less than the header is the longest file that must still be skipped; 4.msg below is
    // the shortest that counts as a message.
    const std::string cut(whole.begin(), whole.end() - 1);
    box.write("netmail/1.msg", std::string());
    box.write("netmail/2.msg", std::string(100, 'x'));
    box.write("netmail/3.msg", cut);
    box.write("netmail/4.msg", whole);

    RunResult r = run(box);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const char* name : {"1.msg", "2.msg", "3.msg"})
        EXPECT_EQ(entriesFor(box, name),
                  std::vector<std::string>{"^ Message file is shorter than its header, skipped"})
            << name;
    EXPECT_EQ(box.read("netmail/1.msg"), "");
    EXPECT_EQ(box.read("netmail/2.msg"), std::string(100, 'x'));
    EXPECT_EQ(box.read("netmail/3.msg"), cut);
    EXPECT_TRUE(hasEntry(box, "- PLRN netmail/4.msg seen"));
    EXPECT_FALSE(box.exists("netmail/4.msg"));
}

TEST(AnalysisRun, DupesAreFoundWithinOneRunOnly) {
    Sandbox box;
    layNode(box);
    layVerdictScripts(box);
    const std::string body =
        kludge("INTL 2:5020/100 2:5020/100") + kludge("MSGID: 2:5020/100 0000abcd") + "Hi\r";
    box.write("netmail/1.msg", layMessage(header(5020, 100, 5020, 100), body));
    box.write("netmail/2.msg", layMessage(header(5020, 100, 5020, 100), body));
    // Differs from the other two only in the case of the serial, which is enough to make it no
    // dupe.
    box.write("netmail/3.msg", layMessage(header(5020, 100, 5020, 100),
                                          kludge("INTL 2:5020/100 2:5020/100") +
                                              kludge("MSGID: 2:5020/100 0000ABCD") + "Hi\r"));

    RunResult r = run(box);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(entriesFor(box, "1.msg").empty());
    EXPECT_EQ(entriesFor(box, "2.msg"), std::vector<std::string>{"- dupe"});
    EXPECT_TRUE(entriesFor(box, "3.msg").empty());

    box.write("pelorin.log", std::string());
    // An empty file is skipped as too short, so 2.msg is now the first message with this MSGID. It
    // would be reported again if the dupe base outlived the first run.
    box.write("netmail/1.msg", std::string());
    r = run(box);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(entriesFor(box, "2.msg").empty()) << "a new run has an empty dupe base";
}

TEST(AnalysisRun, LoopAndEmptyVerdictsReachTheScripts) {
    Sandbox box;
    layNode(box);
    layVerdictScripts(box);
    // Makes 2:5020/100.1 an address of this node, the one the Via lines below carry.
    box.write("pelorin.aka", layAkaRecord("2", "5020", "2:5020/100.1"));
    auto addressing = [](const std::string& serial) {
        return kludge("INTL 2:5020/100 2:5020/100") + kludge("MSGID: 2:5020/100 " + serial) +
               "\r\r";
    };
    const std::string ourVia = "Via 2:5020/100.1@fidonet @20261222.130000.UTC+1 Pelorin 3.07/386";
    box.write("netmail/1.msg",
              layMessage(header(5020, 100, 5020, 100), addressing("1") + "Hi\r" + kludge(ourVia)));
    // Our address in a Via line of another program is no loop. The kludges stand after the text
    // here and are still found, or the log would have a warning about the missing MSGID.
    box.write("netmail/2.msg",
              layMessage(header(5020, 100, 5020, 100),
                         "Hi\r" + addressing("2") + kludge("Via 2:5020/100.1 @20261222 binkd")));
    box.write("netmail/3.msg",
              layMessage(header(5020, 100, 5020, 100), addressing("3") + "Hi\r\x01" + ourVia));

    RunResult r = run(box);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(entriesFor(box, "1.msg"), (std::vector<std::string>{"- loop"}));
    EXPECT_TRUE(entriesFor(box, "2.msg").empty());
    EXPECT_TRUE(entriesFor(box, "3.msg").empty()) << "the last line had no CR";

    box.write("pelorin.log", std::string());
    // Kludges and blank lines alone leave a message empty. The next message repeats serial 4 and
    // so is a dupe as well; its "Hi" follows a \x01 and does not count as text, even with no CR at
    // the end.
    box.write("netmail/1.msg",
              layMessage(header(5020, 100, 5020, 100), addressing("4") + kludge("FLAGS DIR")));
    box.write("netmail/2.msg", layMessage(header(5020, 100, 5020, 100), addressing("4") + "\x01"
                                                                                          "Hi"));
    box.write("netmail/3.msg", layMessage(header(5020, 100, 5020, 100), ""));
    r = run(box);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(entriesFor(box, "1.msg"), std::vector<std::string>{"- empty"});
    EXPECT_EQ(entriesFor(box, "2.msg"), (std::vector<std::string>{"- dupe", "- empty"}));
    // With neither INTL nor MSGID the addresses 5020/100 come out unlisted at both ends, though
    // the same header passes in the messages that have these kludges.
    EXPECT_EQ(entriesFor(box, "3.msg"),
              (std::vector<std::string>{"^ No MSGID Kludge", "^ Unlisted From Address",
                                        "^ No INTL Kludge", "^ Unlisted To Address", "- empty"}));
}

TEST(AnalysisRun, UueLinesAgainstTheDepth) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    cfg.uueDepth = 5;
    layNode(box, cfg);
    box.write("uue.scr", std::string("UUE\nOUTLOG uue\n"));
    box.write("pelorin.msk", layScriptEntry("uue.scr"));
    const std::string uue = "M" + std::string(60, '#') + "\r";
    // As long as the real lines, 61 characters, but one has a space inside and the other lowercase
    // letters. If either counted, 1.msg would reach 5 + 1 = 6 lines and get the verdict too.
    const std::string notUue = "M" + std::string(30, '#') + " " + std::string(29, '#') + "\r" +
                               "M" + std::string(60, 'a') + "\r";
    auto lines = [&](int count) {
        std::string out = kludge("INTL 2:5020/100 2:5020/100") + notUue;
        for (int i = 0; i < count; ++i) out += uue;
        return out;
    };
    box.write("netmail/1.msg", layMessage(header(5020, 100, 5020, 100), lines(5)));
    // The verdict needs more lines than the depth: 5 at depth 5 pass, 6 do not.
    box.write("netmail/2.msg", layMessage(header(5020, 100, 5020, 100), lines(6)));

    RunResult r = run(box);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(entriesFor(box, "1.msg"), std::vector<std::string>{"^ No MSGID Kludge"});
    EXPECT_EQ(entriesFor(box, "2.msg"), (std::vector<std::string>{"^ No MSGID Kludge", "- uue"}));
}

}  // namespace
}  // namespace fixtures
