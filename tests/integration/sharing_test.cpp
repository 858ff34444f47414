// The tracker and a mailer sharing the outbound through busy flags: a
// mailer-like thread takes the node's .bsy exclusively, "sends" the flow
// file (reads and empties it) and lets the flag go, again and again, while
// the tracker attaches files to the same node in busy-flag mode. The tracker
// never writes while the mailer holds the flag, and every line arrives once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/background.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

constexpr int kMessages = 300;
constexpr const char* kFlag = "out/13a60007.bsy";
constexpr const char* kFlow = "out/13a60007.flo";

void laySharedNode(const Sandbox& box) {
    CfgFields cfg = nodeConfig();
    cfg.logMask = 0x017F;
    layNode(box, cfg);
    box.mkdir("out");
    box.write("attach.scr", "BUSYSYSTEMFLAGS\nATTACH\n");
    box.write("pelorin.msk", layScriptEntry("attach.scr"));
    for (int k = 1; k <= kMessages; ++k) {
        HeaderFields h;
        h.fromUserName = "Sysop";
        h.toUserName = "Far Node";
        h.subject = "f" + std::to_string(k) + ".zip";
        h.origNet = 5020;
        h.origNode = 100;
        h.destNet = 5030;
        h.destNode = 7;
        box.write("netmail/" + std::to_string(k) + ".msg",
                  layMessage(h, kludge("INTL 2:5030/7 2:5020/100") + "Files\r"));
    }
}

// The lines of a flow file's text, each counted.
void countLines(const std::string& text, std::map<std::string, int>& lines) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        ++lines[text.substr(start, end - start)];
        start = end + 2;
    }
}

struct Mailer {
    explicit Mailer(const Sandbox& b) : box(b) {}
    const Sandbox& box;
    std::map<std::string, int> sent;
    int sessions = 0;
    int refused = 0;       // the flag was there: the tracker held it
    int changedUnder = 0;  // the flow file changed while the mailer held the flag

    bool raiseFlag() {
        const int fd = open(box.path(kFlag).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return false;
        close(fd);
        return true;
    }
    // One session under the flag: the flow file read, held a moment, sent
    // (emptied), the flag removed.
    void session() {
        const std::string before = box.read(kFlow);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string after = box.read(kFlow);
        if (after != before) ++changedUnder;
        countLines(after, sent);
        if (box.exists(kFlow)) box.write(kFlow, "");
        ++sessions;
        unlink(box.path(kFlag).c_str());
    }
};

TEST(Sharing, TrackerAndMailerTakeTurnsOnTheOutbound) {
    Sandbox box;
    laySharedNode(box);
    Mailer mailer(box);
    // The mailer is in a session when the tracker starts: it has to wait.
    ASSERT_TRUE(mailer.raiseFlag());
    BackgroundProgram tracker(PELORUN_PATH, {}, box.dir(), box.path("console.txt"));
    ASSERT_TRUE(tracker.waitForOutput("Waiting for busy system 2:5030/7", 30)) << tracker.output();
    mailer.session();

    // Sessions while the tracker runs; a flag it holds refuses the mailer.
    std::atomic<bool> done = false;
    std::thread sessions([&] {
        while (!done) {
            if (mailer.raiseFlag())
                mailer.session();
            else
                ++mailer.refused;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    });
    const int exitCode = tracker.wait(60);
    done = true;
    sessions.join();
    ASSERT_EQ(exitCode, 0) << tracker.output();

    std::map<std::string, int> all = mailer.sent;
    countLines(box.read(kFlow), all);
    EXPECT_EQ(all.size(), static_cast<size_t>(kMessages));
    for (int k = 1; k <= kMessages; ++k) EXPECT_EQ(all["f" + std::to_string(k) + ".zip"], 1) << k;
    EXPECT_EQ(mailer.changedUnder, 0);
    EXPECT_FALSE(box.exists(kFlag));
    EXPECT_FALSE(box.exists("pelorin.bsy"));
    std::printf("%d mailer sessions, %d refused by the tracker's flag\n", mailer.sessions,
                mailer.refused);
}

}  // namespace
}  // namespace fixtures
