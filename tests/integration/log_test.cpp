#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracker_node.h"

namespace fixtures {
namespace {

const std::string kBanner = "Pelorin 3.07/386 - netmail tracker for FidoNet nodes\n";
const std::string kLoading =
    "Loading PELORIN.NDX...\nLoading PELORIN.MSK...\nLoading PELORIN.DMN...\n";
const std::string kProgressClear = "\r" + std::string(79, ' ') + "\r";

TEST(Log, LinesAreStampedTaggedAndAppended) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    cfg.logMask = 0x0082;  // Warning and Debug
    layNode(box, cfg);
    layPlainMessage(box, "1.msg");
    box.write("pelorin.log", "kept from an earlier run\n");
    // 24 Dec 2025 13:00:00 UTC
    RunResult r = runProgram(PELORUN_PATH, {}, box.dir(), {"PELORIN_NOW=1766581200", "TZ=UTC"});
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const std::string log = box.read("pelorin.log");
    const std::string expected =
        "kept from an earlier run\n"
        "^ 24 Dec 13:00:00 PLRN  Can't open pelorin.msk, scaning without any user script.: No "
        "such file or directory\n"
        "~ 24 Dec 13:00:00 PLRN netmail/1.msg Scaning : netmail/1.msg\n";
    EXPECT_EQ(log.substr(0, expected.size()), expected);  // then whatever the analysis reports
}

// A run killed while it wrote a line leaves part of it: the next run's first
// line starts on a line of its own, and only that once.
TEST(Log, APartLineLeftByAKilledRunIsNotJoined) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    cfg.logMask = 0x0082;  // Warning and Debug
    layNode(box, cfg);
    layPlainMessage(box, "1.msg");
    box.write("pelorin.log", "# 24 Dec ");
    RunResult r = runProgram(PELORUN_PATH, {}, box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string log = box.read("pelorin.log");
    ASSERT_EQ(log.rfind("# 24 Dec \n^ ", 0), 0u) << log;
    EXPECT_EQ(log.find("\n\n"), std::string::npos) << log;
    EXPECT_EQ(logEntries(box).size(), 1 + 3u) << log;
}

TEST(Log, MaskedLevelsAreNeitherWrittenNorShown) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    cfg.logMask = 0x037D;  // everything but Warning and Debug
    layNode(box, cfg);
    layPlainMessage(box, "1.msg");
    RunResult r = runProgram(PELORUN_PATH, {}, box.dir());
    EXPECT_EQ(r.exitCode, 0);
    for (const std::string& e : logEntries(box)) {
        EXPECT_NE(e[0], '^') << e;
        EXPECT_NE(e[0], '~') << e;
    }
    EXPECT_EQ(r.output.find("Warning : "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Debug : "), std::string::npos) << r.output;
}

// A remote sender's subject, names and kludge tokens cannot forge log lines
// or send escape sequences to the sysop's terminal.
TEST(Log, MessageTextCannotForgeLinesOrReachTheTerminal) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    cfg.logMask = 0x0006;  // Warning and User
    layNode(box, cfg);
    HeaderFields h;
    h.fromUserName = "Eve\x1b]2;owned\x07";
    h.subject = "Hi\n! 01 Jan 00:00:00 PLRN  forged";
    box.write("netmail/1.msg", layMessage(h, kludge("FLAGS \x1b[31mRED") + "Body\r"));
    box.write("show.scr", "OUTLOG ~S from ~F\n");
    RunResult r = runProgram(PELORUN_PATH, {"/S", "show.scr"}, box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const std::vector<std::string> entries = logEntries(box);
    for (const std::string& e : entries) EXPECT_TRUE(e[0] == '^' || e[0] == '-') << e;
    EXPECT_TRUE(hasEntry(box, "^ PLRN netmail/1.msg Unknown flag \\x1B[31mRED"));
    EXPECT_TRUE(hasEntry(box,
                         "- PLRN netmail/1.msg Hi\\x0A! 01 Jan 00:00:00 PLRN  forged from "
                         "Eve\\x1B]2;owned\\x07"));
    EXPECT_EQ(r.output.find('\x1b'), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find('\x07'), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("User : Hi\\x0A! 01 Jan"), std::string::npos) << r.output;
}

TEST(Log, UnwritableLogEndsTheRunAtTheFirstRecordedLine) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    cfg.logFile = "no/such/dir/pelorin.log";
    cfg.logMask = 0x0080;  // Debug only: the first line is the first message's progress trace
    layNode(box, cfg);
    layPlainMessage(box, "1.msg");
    layPlainMessage(box, "2.msg");
    RunResult r = runProgram(PELORUN_PATH, {}, box.dir());
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.output, kBanner + kLoading + kProgressClear + "Scaning : netmail/1.msg\n" +
                            "Fatal : Can't Open/Create Log File no/such/dir/pelorin.log\n" +
                            "pelorun: can't write no/such/dir/pelorin.log: No such file or "
                            "directory\n");
    EXPECT_FALSE(box.exists("pelorin.bsy"));

    cfg.logMask = 0;  // nothing recorded: the bad path goes unnoticed
    layNode(box, cfg);
    r = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, kBanner + kLoading + "\n");
}

}  // namespace
}  // namespace fixtures
