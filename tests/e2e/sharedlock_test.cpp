// The setup and the tracker on one node: while either runs, the other is
// refused with "Pelorin is busy" and leaves the owner's busy file alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/background.h"
#include "fixtures/layout.h"
#include "fixtures/sandbox.h"
#include "tmuxdriver.h"

namespace {

using fixtures::operator+;

// Screen text that tells the setup has started; no key is sent before it shows.
constexpr const char* kReady = "F10 Menu";

// A node whose one message keeps the tracker going until it is signalled.
void layEndlessNode(const fixtures::Sandbox& box) {
    fixtures::CfgFields cfg;
    cfg.scanMask = "netmail/*.msg";
    cfg.logFile = "pelorin.log";
    cfg.mainAddress = "2:5020/100";
    box.write("pelorin.cfg", fixtures::layMainConfig(cfg));
    box.write("pelorin.dmn", fixtures::layDomainRecord({"@fidonet", "out", 1, 1, 2, "1,2,3"}));
    // The script jumps back to its own label, so work on the one message never finishes and the
    // tracker holds the node until a signal ends it.
    box.write("loop.scr", ":again\nGOTO again\n");
    box.write("pelorin.msk", fixtures::layScriptEntry("loop.scr"));
    box.mkdir("netmail");
    fixtures::HeaderFields h;
    h.subject = "Hello";
    // The path has to match the scanMask set above, or the tracker would find no message to loop
    // on.
    box.write("netmail/1.msg", fixtures::layMessage(h, "Hi\r"));
}

// Polls until pelorin.bsy holds a process id; returns its content ("" when
// none came).
std::string waitForOwner(const fixtures::Sandbox& box) {
    const auto end = std::chrono::steady_clock::now() + e2e::kDefaultWait;
    do {
        std::string owner = box.read("pelorin.bsy");
        // A read can catch the file before its content is complete, so only digits closed by a
        // single newline count. In "123\n" the first non-digit is at 3, which is size - 1; "12"
        // has no newline yet and a lone "\n" is too short.
        if (owner.size() > 1 && owner.back() == '\n' &&
            owner.find_first_not_of("0123456789") == owner.size() - 1)
            return owner;
        usleep(50000);
    } while (std::chrono::steady_clock::now() < end);
    return "";
}

TEST(SharedLock, TrackerIsRefusedWhileTheSetupRuns) {
    fixtures::Sandbox box;
    layEndlessNode(box);
    e2e::TmuxSession setup(box.dir(), PELOCFG_PATH);
    ASSERT_TRUE(setup.waitFor(kReady)) << setup.screen();
    const std::optional<int> pid = setup.programPid();
    ASSERT_TRUE(pid);
    // Ties the busy file to the setup's own process before the tracker is tried.
    ASSERT_EQ(waitForOwner(box), std::to_string(*pid) + "\n");

    const fixtures::RunResult tracker = fixtures::runProgram(PELORUN_PATH, {}, box.dir());
    // A refusal also exits with 0, so the message and the absent log are what tell it from a
    // normal run.
    EXPECT_EQ(tracker.exitCode, 0);
    EXPECT_NE(tracker.output.find("Pelorin is busy"), std::string::npos) << tracker.output;
    EXPECT_EQ(box.read("pelorin.bsy"), std::to_string(*pid) + "\n");
    EXPECT_FALSE(box.exists("pelorin.log"));

    setup.sendKey("M-x");
    EXPECT_EQ(setup.waitForExit(), 0);
    EXPECT_FALSE(box.exists("pelorin.bsy"));
}

TEST(SharedLock, SetupIsRefusedWhileTheTrackerRuns) {
    fixtures::Sandbox box;
    layEndlessNode(box);
    // Runs in the background because this tracker does not end by itself.
    fixtures::BackgroundProgram tracker(PELORUN_PATH, {"/Q"}, box.dir(), box.path("console.txt"));
    const std::string owner = waitForOwner(box);
    ASSERT_FALSE(owner.empty());
    // Taken before the setup starts, to show later that the refused setup saved nothing.
    const std::string before = box.read("pelorin.cfg");

    e2e::TmuxSession setup(box.dir(), PELOCFG_PATH);
    EXPECT_TRUE(setup.waitFor("Pelorin is busy")) << setup.screen();
    setup.sendKey("Enter");
    EXPECT_EQ(setup.waitForExit(), 0);
    EXPECT_EQ(box.read("pelorin.bsy"), owner);
    EXPECT_EQ(box.read("pelorin.cfg"), before);

    tracker.signal(SIGTERM);
    // With SIGTERM as 15 the expected status is 143, and the busy file must be gone even after
    // this forced end.
    EXPECT_EQ(tracker.wait(30), 128 + SIGTERM);
    EXPECT_FALSE(box.exists("pelorin.bsy"));
}

}  // namespace
