/*
 * Runs the built programs and the example shell scripts in a Sandbox and holds the results against
 * the committed demo node and the README, so that code, examples and documentation stay in step.
 * The first test regenerates the node and compares it file by file. The second plays the demo
 * script, reduces its log to level and text, and matches that with the tour table parsed from the
 * README. The last sends a message between two nodes through binkd and follows its bounce through
 * both logs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tracker_node.h"

namespace fixtures {
namespace {

const std::string kDemoNode = std::string(SOURCE_DIR) + "/examples/node";

// Binary mode keeps CRLF line ends as they are, which the byte-for-byte comparisons need. A file
// that cannot be opened gives an empty string, not an error.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Demo, CommittedNodeIsWhatTheGeneratorWrites) {
    // mkdemo is built beside pelorun.
    std::string mkdemo = std::filesystem::path(PELORUN_PATH).parent_path() / "mkdemo";
    if (!std::filesystem::exists(mkdemo)) GTEST_SKIP() << "mkdemo not built";
    Sandbox box;
    RunResult r = runProgram(mkdemo, {box.path("node")}, box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Goes up for each committed file and down for each generated one, so it ends at zero when
    // both sides hold equally many. One generated file too many wraps the unsigned count to a huge
    // value, which fails the check just as well.
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kDemoNode)) {
        if (!entry.is_regular_file()) continue;
        // The two trees have different roots, so files are paired by their path below the root.
        std::string relative = std::filesystem::relative(entry.path(), kDemoNode);
        EXPECT_EQ(box.read("node/" + relative), readFile(entry.path())) << relative;
        ++files;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(box.path("node")))
        if (entry.is_regular_file()) --files;
    EXPECT_EQ(files, 0u) << "the generator and the committed node hold different files";
}

// The log column of the README's tour table, cell by cell: each
// "`<level> ... <text>`" as "<level> <text>", the seconds blanked.
std::vector<std::string> tourLogOfTheReadme() {
    std::ifstream in(std::string(SOURCE_DIR) + "/README.md");
    std::vector<std::string> out;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // Each second-level heading decides anew whether the tour section is open, so the next one
        // closes it. A "### " heading does not start with "## " and leaves the section open.
        if (line.starts_with("## ")) inside = line == "## A five-minute tour of the demo node";
        if (!inside || !line.starts_with("| ") || line.find(" ... ") == std::string::npos) continue;
        // Takes the last cell of the row. The row's closing " |" has no space after it, so the
        // last " | " is the separator in front of that cell: "| a | `# ... x` |" gives "`# ... x`
        // |".
        const std::string cell = line.substr(line.rfind(" | ", line.size() - 3) + 3);
        // Walks the backtick pairs of the cell and relies on each opening one having its partner.
        // Moving `open` to the closing backtick makes the next search start behind it.
        for (size_t open = cell.find('`'); open != std::string::npos;
             open = cell.find('`', open + 1)) {
            const size_t close = cell.find('`', open + 1);
            const std::string entry = cell.substr(open + 1, close - open - 1);
            // The level is character 0, " ... " fills 1 to 5 and the text starts at 6: "# ... Run
            // ended" becomes "# Run ended". Other quoted words in the cell are passed over.
            if (entry.size() > 6 && entry.compare(1, 5, " ... ") == 0)
                out.push_back(secondsBlanked(entry.substr(0, 2) + entry.substr(6)));
            open = close;
        }
    }
    return out;
}

// "<level> PLRN <path> <text>" as "<level> <text>".
std::string withoutPath(const std::string& entry) {
    // The path ends at the first space after "PLRN ", so it must not hold a space itself. "# PLRN
    // netmail/1.msg Bounced" gives "# Bounced"; an entry with an empty path has two spaces there,
    // and "^ PLRN  Nothing to do" gives "^ Nothing to do".
    const size_t path = entry.find("PLRN ") + 5;
    return entry.substr(0, 2) + entry.substr(entry.find(' ', path) + 1);
}

TEST(Demo, DemoRunsTheNodesNightAsTheReadmeTellsItAndShowsWhatItWrote) {
    Sandbox box;
    std::string build = std::filesystem::path(PELORUN_PATH).parent_path();
    RunResult r = runProgram("/bin/sh", {std::string(SOURCE_DIR) + "/examples/run-demo.sh", build},
                             box.dir());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("nodelist/NODELIST.352: 15 systems\n"), std::string::npos) << r.output;
    EXPECT_FALSE(box.exists("demo-run/pelorin.bsy"));

    std::vector<std::string> log;
    for (const std::string& e : logEntries(box, "demo-run/pelorin.log"))
        log.push_back(withoutPath(e));
    // Compares whole lists, so a missing, added or reordered entry fails as much as a changed
    // text.
    EXPECT_EQ(log, tourLogOfTheReadme()) << "the README's tour table and the demo's log differ";
    EXPECT_EQ(log.back(),
              "# Run ended: 7 messages in * s; 1 packed, 0 moved, 0 copied, 3 deleted, 1 "
              "bounced, 1 forwarded, 0 created, 1 posted, 1 attached, 1 unpacked, 0 errors");

    // What the run left for the mailer and for the next run.
    EXPECT_FALSE(box.exists("demo-run/inbound/5f1e0b00.pkt"));
    EXPECT_EQ(box.read("demo-run/outbound.001/007b01c8.flo"), "files/points.txt\r\n");
    // The file name is net and node in hexadecimal, four digits each: 139c is 5020 and 07d0 is
    // 2000.
    EXPECT_EQ(box.read("demo-run/outbound/139c07d0.req"), "NODEDIFF\r\n");
    for (const char* gone : {"1.msg", "5.msg", "7.msg"})
        EXPECT_FALSE(box.exists(std::string("demo-run/netmail/") + gone)) << gone;

    // pelodump shows the packet, the bounce and the JAM posting.
    for (const char* shown : {"== pelodump outbound.001/007b01c8.cut\n", "Type-2 packet, ",
                              "  Subject:       Christmas\n", "== pelodump netmail/8.msg\n",
                              "Subject:       Bounced message\n",
                              "  your message to Bob Remote at 2:5099/7 could not be delivered",
                              "== pelodump echo/notices\n", "SUBJECT (6):   Bounced netmail\n",
                              "    Pelorin bounced a message to Bob Remote at 2:5099/7 today.\n"})
        EXPECT_NE(r.output.find(shown), std::string::npos) << shown << "\n" << r.output;

    // Looks in the source tree, not in the sandbox: the demo must not leave these files beside the
    // committed ones.
    for (const char* made :
         {"pelorin.ndx", "pelorin.cfg", "pelorin.msk", "pelorin.dmn", "pelorin.aka"})
        EXPECT_FALSE(std::filesystem::exists(kDemoNode + "/" + made))
            << made << " is made at demo time, never committed";
#ifdef PELOCFG_PATH
    // The control files imported give the committed text back.
    RunResult exported = runProgram(PELOCFG_PATH, {"--export", "-"}, box.path("demo-run"));
    EXPECT_EQ(exported.exitCode, 0);
    EXPECT_EQ(exported.output, readFile(kDemoNode + "/pelorin.toml"));
#endif
    // The scripts pass the check.
    RunResult check = runProgram(PELORUN_PATH, {"--check"}, box.path("demo-run"));
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST(Demo, TwoNodesDeliverThroughBinkdAndTheBounceComesBack) {
    // A machine without binkd skips this test, but where the CI variable is set it fails, so that
    // a CI run cannot silently lose the coverage.
    if (!std::filesystem::exists("/usr/sbin/binkd")) {
        if (std::getenv("CI")) FAIL() << "binkd is not installed (scripts/install-deps.sh)";
        GTEST_SKIP() << "binkd is not installed (apt-get install binkd)";
    }
    Sandbox box;
    std::string build = std::filesystem::path(PELORUN_PATH).parent_path();
    RunResult r = runProgram(
        "/bin/bash", {std::string(SOURCE_DIR) + "/examples/two-nodes.sh", build}, box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> a = logEntries(box, "two-nodes-run/a/pelorin.log");
    const std::vector<std::string> b = logEntries(box, "two-nodes-run/b/pelorin.log");
    auto has = [](const std::vector<std::string>& log, const std::string& entry) {
        return std::find(log.begin(), log.end(), entry) != log.end();
    };
    // The message's way: A packs it for B (2:5020/1042), B bounces it, and the bounce, as B's
    // netmail/2.msg, is packed back to A (2:5020/2000).
    EXPECT_TRUE(has(a,
                    "+ PLRN netmail/1.msg Message From 2:5020/2000 to 2:5099/7 Packed to "
                    "2:5020/1042"))
        << r.output;
    EXPECT_TRUE(has(b, "# PLRN netmail/1.msg Bounced to 2:5020/2000")) << r.output;
    EXPECT_TRUE(has(b,
                    "+ PLRN netmail/2.msg Message From 2:5020/1042 to 2:5020/2000 Packed to "
                    "2:5020/2000"))
        << r.output;
    // Exactly one unpacking on A: the bounce came in, and came in once.
    EXPECT_EQ(std::count_if(a.begin(), a.end(),
                            [](const std::string& e) { return e.find(" Unpacking ") != e.npos; }),
              1)
        << r.output;
    // Entries of level '!' are errors, and neither node may log one.
    for (const std::vector<std::string>* log : {&a, &b})
        for (const std::string& e : *log) EXPECT_NE(e[0], '!') << e;
    EXPECT_NE(r.output.find("Subject:       Bounced message\n"), std::string::npos) << r.output;
    // B's binkd has stopped (it removes its pid file on the way out), and
    // nothing is left in either outbound.
    EXPECT_FALSE(box.exists("two-nodes-run/b/binkd.pid"));
    // Each side's outbound file is named after the other node: 0412 is 1042, which is B, and 07d0
    // is 2000, which is A.
    EXPECT_FALSE(box.exists("two-nodes-run/a/outbound/139c0412.out"));
    EXPECT_FALSE(box.exists("two-nodes-run/b/outbound/139c07d0.out"));
}

}  // namespace
}  // namespace fixtures
