/*
 * Starts the tracker at PELORUN_PATH in sandbox directories and checks its command line through
 * exit code, console output, log entries and the pelorin.bsy lock. layOptionNode() lays a node on
 * which a run with an option can be told from a plain one, and outcome() folds one run into a
 * single string, so that two spellings of an option can be compared whole. The tests go from equal
 * spellings over help, version and the order of words to the change of directory. A log is removed
 * between compared runs, because leftover entries would mix into the next result.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tracker_node.h"

namespace fixtures {
namespace {

const std::string kBanner = "Pelorin 3.07/386 - netmail tracker for FidoNet nodes\n";
const std::string kDosHelpFirstLine = "Command line arguments:\n";
const std::string kUnixHelpFirstLine = "Usage: pelorun [options]\n";

RunResult run(const Sandbox& box, const std::vector<std::string>& args,
              const std::string& subdirectory = "") {
    return runProgram(PELORUN_PATH, args,
                      subdirectory.empty() ? box.dir() : box.path(subdirectory));
}

// A node with one message in netmail/ and one in other/, a script list of
// a.scr, and b.scr beside it.
void layOptionNode(const Sandbox& box) {
    layNode(box);
    // Only a.scr is listed, so "script b" in a log shows that an option chose b.scr in place of
    // the list.
    box.write("pelorin.msk", layScriptEntry("a.scr"));
    box.write("a.scr", "OUTLOG script a\n");
    box.write("b.scr", "OUTLOG script b\n");
    layPlainMessage(box, "1.msg");
    box.mkdir("other");
    box.mkdir("packets");
    HeaderFields h;
    h.subject = "other";
    box.write("other/7.msg", layMessage(h, "x\r"));
}

// Console output and log of one run, the log removed afterwards; the seconds
// of the run summary, which differ from run to run, are blanked in both.
std::string outcome(const Sandbox& box, const std::vector<std::string>& args) {
    RunResult r = run(box, args);
    std::string log;
    for (const std::string& e : logEntries(box)) log += e + "\n";
    // Without this the next run in the same sandbox would find the old log, and two equal runs
    // would no longer give equal strings.
    std::remove(box.path("pelorin.log").c_str());
    return "exit " + std::to_string(r.exitCode) + "\n" + secondsBlanked(r.output) + "--- log\n" +
           log;
}

TEST(Options, UnixSpellingsDoWhatTheDosOptionsDo) {
    Sandbox box;
    layOptionNode(box);
    // The first entry of a group is the DOS form and sets the expected outcome; the others must
    // match it in exit code, console output and log.
    const std::vector<std::vector<std::vector<std::string>>> groups = {
        {{"/Q"}, {"-q"}, {"--quiet"}, {"--QUIET"}},
        {{"/F", "other/*.msg"}, {"-f", "other/*.msg"}, {"--mask", "other/*.msg"}},
        {{"/S", "b.scr"}, {"-s", "b.scr"}, {"--script", "b.scr"}},
        {{"/U", "packets", "netmail"},
         {"-u", "packets", "netmail"},
         {"--unpack", "packets", "netmail"}},
        {{"/F"}, {"-f"}},  // the missing value is reported with the word given
    };
    for (const auto& group : groups) {
        const std::string dos = outcome(box, group[0]);
        for (size_t i = 1; i < group.size(); ++i) {
            std::string unix = outcome(box, group[i]);
            // The size test singles out the last group: the earlier "/F" group also carries a mask
            // and so has two words.
            if (group[0].size() == 1 && group[0][0] == "/F") {
                // On the console and in the reason on stderr.
                for (int n = 0; n < 2; ++n) {
                    // Each pass turns the first remaining "-f" before a line end into "/F", so the
                    // second pass finds the second report. A missing report fails here, before
                    // replace() could be given npos.
                    const auto at = unix.find(group[i][0] + "\n");
                    ASSERT_NE(at, std::string::npos) << unix;
                    unix.replace(at, group[i][0].size(), "/F");
                }
            }
            EXPECT_EQ(unix, dos) << group[i][0];
        }
    }
    // Equal outcomes alone would also result if every spelling were ignored; this shows that -s
    // does run b.scr.
    EXPECT_NE(outcome(box, {"-s", "b.scr"}).find("script b"), std::string::npos);
}

TEST(Options, HelpAndVersionAnswerBeforeTheBusyTestAndTakeNoLock) {
    Sandbox box;
    layNode(box);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-V"}, {"--version"}, {"/Q", "-V"}}) {
        RunResult r = run(box, args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, kBanner) << args[0];
        EXPECT_FALSE(box.exists("pelorin.bsy"));
    }
    RunResult help = run(box, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.output.substr(0, kBanner.size() + kUnixHelpFirstLine.size()),
              kBanner + kUnixHelpFirstLine);
    EXPECT_NE(help.output.find(" /F, -f, --mask <mask> - Scan files using <mask>"),
              std::string::npos);
    EXPECT_NE(help.output.find(" -C, --directory <dir>"), std::string::npos);

    // The content "held" lets the read below show that the runs neither removed nor rewrote a lock
    // that was already there.
    box.write("pelorin.bsy", "held");
    EXPECT_EQ(run(box, {"-h"}).output.substr(kBanner.size(), kUnixHelpFirstLine.size()),
              kUnixHelpFirstLine);
    EXPECT_EQ(run(box, {"-V"}).output, kBanner);
    EXPECT_EQ(run(box, {"/H"}).output, kBanner + "Pelorin is busy\n");  // /H stays after it
    EXPECT_EQ(box.read("pelorin.bsy"), "held");
    EXPECT_FALSE(box.exists("pelorin.log"));
}

TEST(Options, TheFirstWordThatEndsTheRunWins) {
    Sandbox box;
    layNode(box);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string afterBanner;
    } cases[] = {
        {{"/X", "--help"}, 3, "Unknown command line argument : /X\nTry PELORIN /H.\n"},
        {{"--help", "/X"}, 0, kUnixHelpFirstLine},
        {{"/H", "-V"}, 0, kDosHelpFirstLine},
        {{"-V", "/H"}, 0, ""},
        {{"-f", "-V"}, 0, "Loading PELORIN.NDX...\n"},  // -V is the mask here
        {{"-s"}, 3, "Missing value for command line argument : -s\nTry PELORIN /H.\n"},
    };
    for (const auto& c : cases) {
        // Both outcomes of a word are covered: {"/X", "--help"} stops at the unknown word with 3,
        // while {"--help", "/X"} gives the help with 0 and does not complain about /X.
        RunResult r = run(box, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << r.output;
        EXPECT_EQ(r.output.substr(kBanner.size(), c.afterBanner.size()), c.afterBanner) << r.output;
        EXPECT_FALSE(box.exists("pelorin.bsy"));
    }
}

TEST(Options, DirectoryIsEnteredBeforeAnythingElse) {
    Sandbox box;
    box.mkdir("node");
    Sandbox inside;
    layOptionNode(inside);
    const std::string inPlace = outcome(inside, {"/Q"});
    // Copied after the reference run, whose log outcome() has already removed, so the copy starts
    // without one.
    std::filesystem::copy(inside.dir(), box.path("node"), std::filesystem::copy_options::recursive);

    for (const char* option : {"-C", "--directory"}) {
        RunResult r = run(box, {"/Q", option, "node"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::string log;
        for (const std::string& e : logEntries(box, "node/pelorin.log")) log += e + "\n";
        // The second spelling runs in the same copy and needs an empty start too.
        std::remove(box.path("node/pelorin.log").c_str());
        EXPECT_EQ("exit 0\n" + r.output + "--- log\n" + log, inPlace) << option;
        EXPECT_FALSE(box.exists("pelorin.bsy"));
        EXPECT_FALSE(box.exists("node/pelorin.bsy"));
    }
    // Several -C go one after the other, as cd would.
    box.mkdir("node/sub");
    // The path goes from node to node/sub and back to node, so the log has to appear in node. The
    // loop above removed the earlier one, so a log found here is from this run.
    EXPECT_EQ(run(box, {"-C", "node", "-C", "sub", "-C", "..", "/Q"}).exitCode, 0);
    EXPECT_TRUE(box.exists("node/pelorin.log"));

    RunResult missing = run(box, {"/Q", "-C", "nowhere"});
    EXPECT_EQ(missing.exitCode, 3);
    // The whole output is compared: the failed change of directory is reported even under /Q, and
    // no lock is left in the starting directory.
    EXPECT_EQ(missing.output,
              "pelorun: can't change to directory nowhere: No such file or directory\n");
    EXPECT_FALSE(box.exists("pelorin.bsy"));
    // A busy directory is busy for -C too.
    box.write("node/pelorin.bsy", "");
    // The lock file is empty, so its presence alone makes the node busy.
    EXPECT_EQ(run(box, {"-C", "node"}).output, kBanner + "Pelorin is busy\n");
}

}  // namespace
}  // namespace fixtures
