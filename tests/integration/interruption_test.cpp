// Runs killed hard (SIGKILL) at seeded random moments over a node of a few
// hundred messages and a directory of packets, which the run unpacks (/U)
// before its scripts pack, attach, move, answer and rewrite the messages.
// Every other node is killed twice over, the second time in a run taking
// over the busy file the first left. After each kill every message is still
// there (in its old or its new place), no packet is gone before its messages
// were stored, every outbound packet is whole or refused by the next append,
// and the next run takes the stale busy file over and finishes. A
// termination signal at a random moment ends the run through its fatal path
// instead: busy files removed, the signal logged. PELORIN_KILLS sets the
// number of kills (a longer run: tests/killrun.sh), PELORIN_KILL_SEED the seed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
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
constexpr int kPackets = 20;
constexpr int kPerPacket = 5;
const std::vector<std::string> kRunArgs = {"/Q", "/U", "in", "netmail"};

int fromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

std::string bodyText(int k) { return "Message number " + std::to_string(k) + "\r"; }
std::string packedText(int p, int m) {
    return "Packed number " + std::to_string(p) + "." + std::to_string(m) + "\r";
}
std::string packetName(int p) {
    char name[16];
    std::snprintf(name, sizeof name, "in/%08x.pkt", p);
    return name;
}

std::string inboundPacket(int p) {
    std::vector<PackedMessageFields> mail(kPerPacket);
    for (int m = 0; m < kPerPacket; ++m) {
        mail[m].origNode = 7;
        mail[m].destNode = 100;
        mail[m].origNet = 5020;
        mail[m].destNet = 5020;
        mail[m].toUserName = "Sysop";
        mail[m].fromUserName = "Remote";
        mail[m].subject = "Unpacked";
        mail[m].text = packedText(p, m);
    }
    return std::string(asText(layPacket(PacketHeaderFields{}, mail)));
}

// Messages 1..kMessages: every third to 2:5030/7 (packed), every third with
// files in its subject (attached), of the rest a quarter answered, a quarter
// moved to archive/, the others rewritten; kPackets packets in in/.
void layBusyNode(const Sandbox& box) {
    CfgFields cfg = nodeConfig();
    cfg.logMask = 0x017F;  // no Debug lines
    cfg.clearBeforePack = 0x47EC;
    cfg.setAfterPack = 0x0008;
    layNode(box, cfg);
    box.mkdir("out");
    box.mkdir("archive");
    box.mkdir("in");
    box.write("reply.tpl", "Returned to ~F.\r");
    box.write("work.scr",
              "NOBREAK\n"
              "TONET 5030\nJE pack\n"
              "INSUBJ .zip\nJE attach\n"
              "INSUBJ answer\nJE answer\n"
              "INSUBJ archive\nJE archive\n"
              "SETSUBJ Seen\nSETRCV\nQUIT\n"
              ":pack\nPACK\nQUIT\n"
              ":attach\nATTACH\nQUIT\n"
              ":archive\nMOVE archive\nQUIT\n"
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
        h.subject = k % 3 == 1   ? "f" + std::to_string(k) + ".zip"
                    : k % 4 == 1 ? "answer"
                    : k % 4 == 3 ? "archive"
                                 : "Hi";
        box.write(
            "netmail/" + std::to_string(k) + ".msg",
            layMessage(h, kludge("MSGID: 2:5020/7 " + std::to_string(10000000 + k)) + bodyText(k)));
    }
    for (int p = 1; p <= kPackets; ++p) box.write(packetName(p), inboundPacket(p));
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

// The texts of the stored messages in netmail/ and archive/.
std::vector<std::string> storedTexts(const Sandbox& box) {
    std::vector<std::string> texts;
    for (const char* dir : {"netmail", "archive"})
        for (const auto& e : std::filesystem::directory_iterator(box.path(dir)))
            texts.push_back(
                readMsgBody(box.read(std::string(dir) + "/" + e.path().filename().string())));
    return texts;
}

bool stored(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts)
        if (t.find(text) != std::string::npos) return true;
    return false;
}

// Every original message in netmail/ or archive/ with its text; every packet
// of in/ there as it was, or its messages stored; every packet in out/ whole
// or refused; every flow line whole.
std::vector<std::string> checkNode(const Sandbox& box) {
    std::vector<std::string> problems;
    const std::vector<std::string> texts = storedTexts(box);
    for (int k = 1; k <= kMessages; ++k) {
        if (!stored(texts, bodyText(k)))
            problems.push_back("message " + std::to_string(k) + " lost");
    }
    for (int p = 1; p <= kPackets; ++p) {
        if (box.exists(packetName(p))) {
            if (box.read(packetName(p)) != inboundPacket(p))
                problems.push_back(packetName(p) + " changed");
            continue;
        }
        for (int m = 0; m < kPerPacket; ++m)
            if (!stored(texts, packedText(p, m)))
                problems.push_back(packetName(p) + " gone before its message " + std::to_string(m) +
                                   " was stored");
    }
    for (const auto& e : std::filesystem::directory_iterator(box.path("out"))) {
        const std::string name = "out/" + e.path().filename().string();
        const std::string bytes = box.read(name);
        const std::string ext = e.path().extension().string();
        if (ext.size() == 4 && ext.substr(2) == "ut" && !wholePacket(bytes) &&
            !refusedForAppend(bytes))
            problems.push_back(name + " is damaged yet open for appending");
        if (ext.size() == 4 && ext.substr(2) == "lo" && !bytes.empty() &&
            bytes.substr(bytes.size() - 2) != "\r\n")
            problems.push_back(name + " ends in part of a line");
    }
    return problems;
}

struct CleanRun {
    std::chrono::microseconds took;
    size_t logBytes;  // how long the log of a whole run is
};

CleanRun cleanRun() {
    Sandbox box;
    layBusyNode(box);
    const auto start = std::chrono::steady_clock::now();
    RunResult r = runProgram(PELORUN_PATH, kRunArgs, box.dir());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(checkNode(box), std::vector<std::string>{}) << box.read("pelorin.log");
    EXPECT_FALSE(box.exists(packetName(1)));
    return {std::chrono::duration_cast<std::chrono::microseconds>(took),
            box.read("pelorin.log").size()};
}

std::chrono::microseconds cleanRunTime() { return cleanRun().took; }

size_t fileSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<size_t>(size);
}

TEST(Interruption, KilledRunsLoseNothingAndTheNextRunFinishes) {
    const int kills = fromEnvironment("PELORIN_KILLS", 20);
    std::mt19937 random(static_cast<unsigned>(fromEnvironment("PELORIN_KILL_SEED", 18)));
    // Half of the moments spread over a run's work, whatever the machine's
    // load: the run is killed once its log has reached a random length (up to
    // that of a whole run), plus a random delay below a millisecond. The
    // others spread over a clean run's time, which the unpacking at its start
    // fills more than its few log lines.
    const CleanRun clean = cleanRun();
    std::uniform_int_distribution<size_t> logReached(0, clean.logBytes);
    std::uniform_int_distribution<long> delay(0, 999);
    std::uniform_int_distribution<long> moment(0, clean.took.count());

    // Every other node is killed twice: the second run, killed too, was
    // taking over the busy file the first one left.
    int midRun = 0;
    for (int made = 0, node = 0; made < kills; ++node) {
        SCOPED_TRACE("node " + std::to_string(node));
        Sandbox box;
        layBusyNode(box);
        const int rounds = std::min(kills - made, 1 + node % 2);
        for (int round = 0; round < rounds; ++round, ++made) {
            const bool byLog = made % 2 == 0;
            const size_t target = byLog ? box.read("pelorin.log").size() + logReached(random) : 0;
            const long extra = byLog ? delay(random) : moment(random);
            SCOPED_TRACE("at log byte " + std::to_string(target) + " and " + std::to_string(extra) +
                         " us");
            BackgroundRun victim(box, kRunArgs);
            while (fileSize(box.path("pelorin.log")) < target && !victim.hasEnded())
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            std::this_thread::sleep_for(std::chrono::microseconds(extra));
            victim.signal(SIGKILL);
            if (victim.finish().exitCode == 128 + SIGKILL) ++midRun;
            EXPECT_EQ(checkNode(box), std::vector<std::string>{});
        }
        // A busy file left with a process id is taken over and said so.
        std::string stale = box.read("pelorin.bsy");
        if (!stale.empty()) stale.pop_back();

        RunResult next = runProgram(PELORUN_PATH, kRunArgs, box.dir());
        EXPECT_EQ(next.exitCode, 0) << next.output;
        EXPECT_FALSE(box.exists("pelorin.bsy"));
        if (!stale.empty()) {
            EXPECT_TRUE(hasEntry(box, "! PLRN  Removing stale pelorin.bsy (process " + stale + ")"))
                << box.read("pelorin.log") << next.output;
        }
        EXPECT_EQ(checkNode(box), std::vector<std::string>{});
        for (int p = 1; p <= kPackets; ++p) EXPECT_FALSE(box.exists(packetName(p)));
        if (HasFailure()) break;
    }
    std::printf("%d kills, %d in the middle of a run, clean run %ld us, %zu log bytes\n", kills,
                midRun, static_cast<long>(clean.took.count()), clean.logBytes);
}

bool endsWithTheSignalLine(const Sandbox& box) {
    const std::vector<std::string> log = entriesBeforeSummary(box);
    return !log.empty() && isRunSummary(logEntries(box).back()) &&
           log.back().rfind("! PLRN ", 0) == 0 && log.back().ends_with("Interrupted by signal 15");
}

TEST(Interruption, TerminationSignalsEndEveryRunThroughTheFatalPath) {
    std::mt19937 random(static_cast<unsigned>(fromEnvironment("PELORIN_KILL_SEED", 18)));
    const auto span = cleanRunTime();
    std::uniform_int_distribution<long> moment(0, span.count());
    const int signals = 12;
    int midRun = 0;
    for (int i = 0; i < signals; ++i) {
        const long at = moment(random);
        SCOPED_TRACE("SIGTERM " + std::to_string(i) + " at " + std::to_string(at) + " us");
        Sandbox box;
        layBusyNode(box);
        BackgroundRun run(box, kRunArgs);
        std::this_thread::sleep_for(std::chrono::microseconds(at));
        run.signal(SIGTERM);
        const RunResult r = run.finish();
        if (r.exitCode != 0) {
            ++midRun;
            EXPECT_EQ(r.exitCode, 128 + SIGTERM) << r.output;
            // A run stopped before its log was named has no log to write to.
            if (box.exists("pelorin.log")) {
                EXPECT_TRUE(endsWithTheSignalLine(box)) << box.read("pelorin.log");
            }
        }
        EXPECT_FALSE(box.exists("pelorin.bsy"));
        EXPECT_FALSE(box.exists("out/13a60007.bsy"));
        EXPECT_EQ(checkNode(box), std::vector<std::string>{});

        const RunResult next = runProgram(PELORUN_PATH, kRunArgs, box.dir());
        EXPECT_EQ(next.exitCode, 0) << next.output;
        EXPECT_EQ(box.read("pelorin.log").find("Removing stale"), std::string::npos);
        EXPECT_EQ(checkNode(box), std::vector<std::string>{});
        if (HasFailure()) break;
    }
    std::printf("%d termination signals, %d in the middle of a run\n", signals, midRun);
}

}  // namespace
}  // namespace fixtures
