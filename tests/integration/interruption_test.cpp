// Runs killed hard (SIGKILL) at seeded random moments over a node of a few
// hundred messages that its scripts pack, attach, answer and rewrite. After
// each kill every message is still there, every packet is whole or refused
// by the next append, and the next run takes the stale busy file over and
// finishes. PELORIN_KILLS sets the number of kills (a longer run:
// tests/killrun.sh), PELORIN_KILL_SEED the seed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "background_run.h"
#include "fixtures/readback.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

constexpr int kMessages = 300;

int fromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

std::string bodyText(int k) { return "Message number " + std::to_string(k) + "\r"; }

// Messages 1..kMessages: every third to 2:5030/7 (packed), every third with
// files in its subject (attached), every tenth of the rest answered, the rest
// rewritten.
void layBusyNode(const Sandbox& box) {
    CfgFields cfg = nodeConfig();
    cfg.logMask = 0x017F;  // no Debug lines
    cfg.clearBeforePack = 0x47EC;
    cfg.setAfterPack = 0x0008;
    layNode(box, cfg);
    box.mkdir("out");
    box.write("reply.tpl", "Returned to ~F.\r");
    box.write("work.scr",
              "NOBREAK\n"
              "TONET 5030\nJE pack\n"
              "INSUBJ .zip\nJE attach\n"
              "INSUBJ answer\nJE answer\n"
              "SETSUBJ Seen\nSETRCV\nQUIT\n"
              ":pack\nPACK\nQUIT\n"
              ":attach\nATTACH\nQUIT\n"
              ":answer\nBOUNCE reply.tpl\nSETSUBJ Answered\n");
    box.write("pelorin.msk", layScriptEntry("work.scr"));
    for (int k = 1; k <= kMessages; ++k) {
        HeaderFields h;
        h.fromUserName = "Sender " + std::to_string(k);
        h.toUserName = "Sysop";
        h.origNet = 5020;
        h.origNode = 7;
        h.destNet = k % 3 == 0 ? 5030 : 5020;
        h.destNode = k % 3 == 0 ? 7 : 100;
        h.subject = k % 3 == 1 ? "f" + std::to_string(k) + ".zip" : k % 10 == 2 ? "answer" : "Hi";
        box.write(
            "netmail/" + std::to_string(k) + ".msg",
            layMessage(h, kludge("MSGID: 2:5020/7 " + std::to_string(10000000 + k)) + bodyText(k)));
    }
}

uint16_t word(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}

bool wholePacket(const std::string& b) {
    if (b.size() < 60 || word(b, 18) != 2) return false;
    size_t at = 58;
    while (at + 2 < b.size() && word(b, at) == 2) readPackedMessage(b, at);
    return at == b.size() - 2 && word(b, at) == 0;
}

// What the packet append rule refuses: shorter than 60 bytes, or not ending
// in two zero bytes.
bool refusedForAppend(const std::string& b) {
    return b.size() < 60 || b[b.size() - 1] != 0 || b[b.size() - 2] != 0;
}

struct Check {
    std::vector<std::string> problems;
    int bodiesFound = 0;
};

// Every original message still in netmail/ with its text; every packet in
// out/ whole or refused; every flow line whole.
Check checkNode(const Sandbox& box) {
    Check c;
    std::vector<bool> seen(kMessages + 1, false);
    for (const auto& e : std::filesystem::directory_iterator(box.path("netmail"))) {
        const std::string body = readMsgBody(box.read("netmail/" + e.path().filename().string()));
        const size_t at = body.find("Message number ");
        if (at == std::string::npos) continue;
        const int k = std::atoi(body.c_str() + at + 15);
        if (k >= 1 && k <= kMessages && body.find(bodyText(k)) != std::string::npos) seen[k] = true;
    }
    for (int k = 1; k <= kMessages; ++k) {
        if (seen[k])
            ++c.bodiesFound;
        else
            c.problems.push_back("message " + std::to_string(k) + " lost");
    }
    for (const auto& e : std::filesystem::directory_iterator(box.path("out"))) {
        const std::string name = "out/" + e.path().filename().string();
        const std::string bytes = box.read(name);
        const std::string ext = e.path().extension().string();
        if (ext.size() == 4 && ext.substr(2) == "ut" && !wholePacket(bytes) &&
            !refusedForAppend(bytes))
            c.problems.push_back(name + " is damaged yet open for appending");
        if (ext.size() == 4 && ext.substr(2) == "lo" && !bytes.empty() &&
            bytes.substr(bytes.size() - 2) != "\r\n")
            c.problems.push_back(name + " ends in part of a line");
    }
    return c;
}

std::chrono::microseconds cleanRunTime() {
    Sandbox box;
    layBusyNode(box);
    const auto start = std::chrono::steady_clock::now();
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(checkNode(box).problems, std::vector<std::string>{});
    return std::chrono::duration_cast<std::chrono::microseconds>(took);
}

TEST(Interruption, KilledRunsLoseNothingAndTheNextRunFinishes) {
    const int kills = fromEnvironment("PELORIN_KILLS", 24);
    std::mt19937 random(static_cast<unsigned>(fromEnvironment("PELORIN_KILL_SEED", 18)));
    const auto span = cleanRunTime();
    std::uniform_int_distribution<long> moment(0, span.count() * 6 / 5);

    int midRun = 0;
    for (int i = 0; i < kills; ++i) {
        const long at = moment(random);
        SCOPED_TRACE("kill " + std::to_string(i) + " at " + std::to_string(at) + " us");
        Sandbox box;
        layBusyNode(box);
        pid_t killed = 0;
        {
            BackgroundRun victim(box, {"/Q"});
            std::this_thread::sleep_for(std::chrono::microseconds(at));
            victim.signal(SIGKILL);
            if (victim.finish().exitCode == 128 + SIGKILL) ++midRun;
            killed = victim.pid();
        }
        Check after = checkNode(box);
        EXPECT_EQ(after.problems, std::vector<std::string>{});
        const bool stale = box.read("pelorin.bsy") == std::to_string(killed) + "\n";

        RunResult next = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
        EXPECT_EQ(next.exitCode, 0) << next.output;
        EXPECT_FALSE(box.exists("pelorin.bsy"));
        if (stale) {
            EXPECT_TRUE(hasEntry(
                box, "! PLRN  Removing stale pelorin.bsy (process " + std::to_string(killed) + ")"))
                << box.read("pelorin.log") << next.output;
        }
        EXPECT_EQ(checkNode(box).problems, std::vector<std::string>{});
        if (HasFailure()) break;
    }
    std::printf("%d kills, %d in the middle of a run, clean run %ld us\n", kills, midRun,
                static_cast<long>(span.count()));
}

}  // namespace
}  // namespace fixtures
