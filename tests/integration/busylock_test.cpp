// The busy file across real runs: it holds the owner's process id and lock,
// a run that died leaves a file that the next run takes over, and of runs
// started together exactly one goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "background_run.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

const std::string kBanner = "Pelorin 3.07/386 - netmail tracker for FidoNet nodes\n";
const std::string kLoading =
    "Loading PELORIN.NDX...\nLoading PELORIN.MSK...\nLoading PELORIN.DMN...\n";

// A node whose one message keeps the run going until it is signalled; no
// Debug lines, so that the endless script writes nothing.
void layEndlessNode(const Sandbox& box) {
    CfgFields cfg = nodeConfig();
    cfg.logMask = 0x017F;
    layNode(box, cfg);
    layPlainMessage(box, "1.msg");
    box.write("loop.scr", ":again\nGOTO again\n");
    box.write("pelorin.msk", layScriptEntry("loop.scr"));
    box.write("done.scr", "OUTLOG done\n");
}

RunResult run(const Sandbox& box, const std::vector<std::string>& args) {
    return runProgram(PELORUN_PATH, args, box.dir());
}

TEST(BusyLock, RunHoldsItsProcessIdAndLockAndKeepsOthersOut) {
    Sandbox box;
    layEndlessNode(box);
    BackgroundRun owner(box);
    ASSERT_TRUE(owner.waitUntilOwner());
    const int probe = open(box.path("pelorin.bsy").c_str(), O_RDONLY);
    ASSERT_GE(probe, 0);
    EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0) << "the owner holds the lock";
    close(probe);

    RunResult second = run(box, {"/S", "done.scr"});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.output, kBanner + "Pelorin is busy\n");
    EXPECT_EQ(box.read("pelorin.bsy"), std::to_string(owner.pid()) + "\n");

    owner.signal(SIGTERM);
    EXPECT_EQ(owner.finish().exitCode, 143);
    EXPECT_FALSE(box.exists("pelorin.bsy"));
    EXPECT_FALSE(hasEntry(box, "- PLRN netmail/1.msg done"));
}

// A run killed hard leaves its busy file; the next run finds its process id
// with a free lock, says so at '!' once the log is there, and goes on as the
// owner. A file held by a living process keeps every run out.
TEST(BusyLock, StaleFileIsTakenOverAndLogged) {
    Sandbox box;
    layEndlessNode(box);
    pid_t killed = 0;
    {
        BackgroundRun victim(box);
        ASSERT_TRUE(victim.waitUntilOwner());
        victim.signal(SIGKILL);
        EXPECT_EQ(victim.finish().exitCode, 128 + SIGKILL);
        killed = victim.pid();
    }
    ASSERT_EQ(box.read("pelorin.bsy"), std::to_string(killed) + "\n");
    std::remove(box.path("pelorin.log").c_str());

    const int holder = open(box.path("pelorin.bsy").c_str(), O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    RunResult r = run(box, {"/S", "done.scr"});
    EXPECT_EQ(r.output, kBanner + "Pelorin is busy\n") << "the lock of a living holder counts";
    close(holder);

    const std::string stale = "Removing stale pelorin.bsy (process " + std::to_string(killed) + ")";
    r = run(box, {"/S", "done.scr"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.rfind(kBanner + kLoading + "Error : " + stale + "\n", 0), 0u) << r.output;
    EXPECT_EQ(logEntries(box).front(), "! PLRN  " + stale);
    EXPECT_TRUE(hasEntry(box, "- PLRN netmail/1.msg done"));
    EXPECT_FALSE(box.exists("pelorin.bsy"));

    // Quiet mode: in the log only.
    std::remove(box.path("pelorin.log").c_str());
    box.write("pelorin.bsy", "4242\n");
    r = run(box, {"/Q", "/S", "done.scr"});
    EXPECT_EQ(r.output, kBanner + kLoading + "\n");
    EXPECT_EQ(logEntries(box).front(), "! PLRN  Removing stale pelorin.bsy (process 4242)");
    EXPECT_FALSE(box.exists("pelorin.bsy"));
}

// Runs let go at the same instant, with no busy file or with a stale one:
// exactly one goes on (its script never ends), the others are refused.
TEST(BusyLock, RunsStartedTogetherNeverBothGoOn) {
    constexpr int kRuns = 6;
    for (const char* before : {"", "4242\n"}) {
        SCOPED_TRACE(*before ? "stale busy file" : "no busy file");
        Sandbox box;
        layEndlessNode(box);
        if (*before) box.write("pelorin.bsy", before);
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<std::unique_ptr<BackgroundRun>> runs;
        runs.reserve(kRuns);
        for (int i = 0; i < kRuns; ++i)
            runs.push_back(
                std::make_unique<BackgroundRun>(box, std::vector<std::string>{}, gate[0]));
        const std::string letGo(kRuns, 'x');
        ASSERT_EQ(write(gate[1], letGo.data(), letGo.size()), kRuns);
        close(gate[0]);
        close(gate[1]);

        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        auto ended = [&] {
            int count = 0;
            for (auto& r : runs) count += r->hasEnded() ? 1 : 0;
            return count;
        };
        while (ended() < kRuns - 1 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(ended(), kRuns - 1);
        for (auto& r : runs) {
            if (!r->hasEnded()) {
                EXPECT_TRUE(r->waitUntilOwner());
                r->signal(SIGTERM);
                EXPECT_EQ(r->finish().exitCode, 143);
                continue;
            }
            RunResult refused = r->finish();
            EXPECT_EQ(refused.exitCode, 0);
            EXPECT_EQ(refused.output, kBanner + "Pelorin is busy\n");
        }
        int staleLines = 0;
        for (const std::string& e : logEntries(box))
            staleLines += e.find("Removing stale") != std::string::npos ? 1 : 0;
        EXPECT_EQ(staleLines, *before ? 1 : 0);
        EXPECT_FALSE(box.exists("pelorin.bsy"));
        // Nor is any private name a busy file was made under left behind.
        for (const auto& e : std::filesystem::directory_iterator(box.dir()))
            EXPECT_NE(e.path().filename().string().rfind("pelorin.bsy", 0), 0u) << e.path();
    }
}

}  // namespace
}  // namespace fixtures
