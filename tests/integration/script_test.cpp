/*
 * Runs the tracker on a sandboxed node and judges its script handling by the log and exit code it
 * leaves. A test lays the node first, then messages and scripts, runs the program once per sandbox
 * and filters the log by message and level. The level is an entry's first character: '-' for
 * OUTLOG text, '!' for errors, '~' for debug lines. Since state lives in the sandbox's files,
 * everything must be laid before the run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracker_node.h"

namespace fixtures {
namespace {

RunResult run(const Sandbox& box) { return runProgram(PELORUN_PATH, {"/Q"}, box.dir()); }

// Writes the scripts and lists them in pelorin.msk in the order given, which is also the order in
// which their log lines are expected. A second call would replace the list, not extend it.
void layScripts(const Sandbox& box, const std::vector<std::pair<std::string, std::string>>& s) {
    Bytes list;
    for (const auto& [name, text] : s) {
        box.write(name, text);
        list = list + layScriptEntry(name);
    }
    box.write("pelorin.msk", list);
}

// Log entries of one message at `level`, as "<text>" (prefix and suffix included).
std::vector<std::string> linesAt(const Sandbox& box, const std::string& message, char level) {
    std::vector<std::string> out;
    // The space after the name closes the tag, and the text behind it is what gets returned.
    const std::string tag = "PLRN netmail/" + message + " ";
    for (const std::string& e : logEntries(box)) {
        size_t at = e.find(tag);
        if (at != std::string::npos && e[0] == level) out.push_back(e.substr(at + tag.size()));
    }
    return out;
}

// From the point 2:5020/7.1 to the listed 2:5020/100, FLAGS DIR, 220 bytes long.
void layAnalysedMessage(const Sandbox& box, const std::string& name) {
    HeaderFields h;
    h.fromUserName = "Point Seven";
    h.toUserName = "Boss";
    h.subject = "Report";
    h.origNet = 5020;
    h.origNode = 7;
    h.destNet = 5020;
    h.destNode = 100;
    h.attribute = 0x0081;  // PVT, K/S
    std::string body =
        kludge("INTL 2:5020/100 2:5020/7") + kludge("FMPT 1") + kludge("FLAGS DIR") + "Body text\r";
    Bytes bytes = layMessage(h, body);
    // The caller's MSGSIZE 1000 condition counts on a message below this size. A failure here
    // returns from this helper only, leaving the message unwritten.
    ASSERT_LT(bytes.size(), 1000u);
    box.write("netmail/" + name, bytes);
}

TEST(ScriptRunReal, ConditionsSeeTheAnalysedMessage) {
    Sandbox box;
    layNode(box);
    layAnalysedMessage(box, "1.msg");
    // A leading '-' negates a condition, so -MSGID holds because the message has none. One failing
    // condition in all.scr would suppress its OUTLOG. In nocase.scr, BODY TEXT finds "Body text"
    // only thanks to NOCASE, and ~3F drops the point from 2:5020/7.1.
    layScripts(box, {
                        {"all.scr",
                         "TOLISTED\nDIR\n-HUB\nINTL\n-MSGID\nPVT\nK/S\n-CRA\nINBODY Body text\n"
                         "FROMADR 2:5020/7.1\nFROMADR3D 2:5020/7\nTOADR 2:5020/100\nMSGSIZE 1000\n"
                         "SUBJ Report\nOUTLOG all hold for ~F to ~T from ~3F\n"},
                        {"none.scr", "FROMLISTED\nOUTLOG sender listed\n"},
                        {"nocase.scr", "NOCASE\nINBODY BODY TEXT\nOUTLOG found ~S\n"},
                    });
    RunResult r = run(box);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(linesAt(box, "1.msg", '-'),
              (std::vector<std::string>{"all hold for Point Seven to Boss from 2:5020/7",
                                        "found Report"}));
    EXPECT_TRUE(linesAt(box, "1.msg", '!').empty());
}

TEST(ScriptRunReal, LogPrefixGoesToTheNextRecordedLine) {
    struct Case {
        uint16_t logMask;
        std::vector<std::string> debug;
        std::vector<std::string> user;
    };
    // Mask 0x03FF records debug lines, so the one for OUTLOG uses up the prefix and the user text
    // stays bare. With 0x017F they go unrecorded and the prefix waits for the user text. The
    // prefix itself turns ~~ into ~ and loses its trailing space.
    const Case cases[] = {
        {0x03FF,
         {"Parsing script command : 'LOGSTART'", "[~F]Parsing script command : 'OUTLOG'"},
         {"text <"}},
        {0x017F, {}, {"[~F]text <"}},
    };
    for (const Case& c : cases) {
        Sandbox box;
        CfgFields cfg = nodeConfig();
        cfg.logMask = c.logMask;
        layNode(box, cfg);
        layPlainMessage(box, "1.msg");
        layScripts(box, {{"a.scr", "LOGSTART [~~F] \nOUTLOG text <\n"}});
        RunResult r = run(box);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(linesAt(box, "1.msg", '~'), c.debug) << c.logMask;
        EXPECT_EQ(linesAt(box, "1.msg", '-'), c.user) << c.logMask;
    }
}

TEST(ScriptRunReal, ScriptErrorsEndOnlyTheirScript) {
    Sandbox box;
    layNode(box);
    layPlainMessage(box, "1.msg");
    layPlainMessage(box, "2.msg");
    // Only a space parts a command from its argument here: with a tab, the whole of
    // "OUTLOG\tsecond" is taken as an unknown command.
    layScripts(box, {
                        {"bad.scr", "OUTLOG first\nOUTLOG\tsecond\nOUTLOG never\n"},
                        {"jump.scr", "GOTO Missing\nOUTLOG never\n"},
                        {"good.scr", "OUTLOG good ~S\n"},
                    });
    RunResult r = run(box);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Both messages must show the same lines, since a script stopped on one message runs afresh on
    // the next.
    for (const char* message : {"1.msg", "2.msg"}) {
        EXPECT_EQ(linesAt(box, message, '-'), (std::vector<std::string>{"first", "good Hello"}));
        EXPECT_EQ(linesAt(box, message, '!'),
                  (std::vector<std::string>{"Unknown command 'OUTLOG\\x09second' in script bad.scr",
                                            "Label Missing no found"}));
    }
}

TEST(ScriptRunReal, MissingScriptEndsTheRunWithCode5) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    layNode(box, cfg);
    layPlainMessage(box, "1.msg");
    layPlainMessage(box, "2.msg");
    layScripts(box, {{"a.scr", "OUTLOG ran\n"}});
    // Replaces the list just laid with one that also names a script never written. Because a.scr
    // comes first, "ran" is logged for 1.msg before the run ends, and 2.msg is never reached.
    box.write("pelorin.msk", layScriptEntry("a.scr") + layScriptEntry("missing.scr"));
    RunResult r = run(box);
    EXPECT_EQ(r.exitCode, 5) << r.output;
    EXPECT_EQ(linesAt(box, "1.msg", '-'), std::vector<std::string>{"ran"});
    EXPECT_EQ(linesAt(box, "1.msg", '!'),
              std::vector<std::string>{"Can't open script missing.scr: No such file or directory"});
    EXPECT_TRUE(linesAt(box, "2.msg", '-').empty());
    EXPECT_FALSE(box.exists("pelorin.bsy"));
}

}  // namespace
}  // namespace fixtures
