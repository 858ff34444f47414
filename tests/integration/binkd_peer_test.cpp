// The outbound checked against binkd: our node 2:5020/100 and a remote
// 2:5020/999, two binkd instances on 127.0.0.1. The tracker attaches a file
// and requests one; binkd leaves the node alone while the tracker's busy flag
// is up, and once the flag is gone it sends both to the remote.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/background.h"
#include "platform/platform.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

constexpr double kSessionBound = 40;  // seconds; a session on the loopback takes well under one

std::string findBinkd() {
    std::vector<std::string> dirs = {"/usr/sbin", "/usr/local/sbin", "/usr/bin"};
    if (const char* path = std::getenv("PATH")) {
        std::string all = path;
        for (size_t start = 0, end; start <= all.size(); start = end + 1) {
            end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            dirs.push_back(all.substr(start, end - start));
        }
    }
    for (const std::string& dir : dirs)
        if (!dir.empty() && access((dir + "/binkd").c_str(), X_OK) == 0) return dir + "/binkd";
    return "";
}

// Two ports of 127.0.0.1 that nothing listens on at the moment, told apart:
// both are bound at once before either is given back. 0 for a failure.
std::pair<int, int> twoFreePorts() {
    int ports[2] = {0, 0};
    int fds[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        fds[i] = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fds[i] >= 0 &&
            bind(fds[i], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fds[i], reinterpret_cast<sockaddr*>(&address), &length) == 0)
            ports[i] = ntohs(address.sin_port);
    }
    for (int fd : fds)
        if (fd >= 0) close(fd);
    return {ports[0], ports[1]};
}

// binkd configuration of one side under `dir` (outbound out/, inbound in/).
// "listen" keeps the server on 127.0.0.1 ("iport" would listen on every
// interface; "bindaddr" binds only the outgoing calls).
std::string binkdConfig(const std::string& dir, const std::string& outbound,
                        const std::string& self, int ownPort, const std::string& peer,
                        int peerPort) {
    return "domain fidonet " + outbound + " 2\n" + "address " + self +
           "@fidonet\n"
           "sysname \"Test\"\nsysop \"Test\"\nlocation \"Loopback\"\nnodeinfo 0,TCP,BINKP\n"
           "inbound " +
           dir + "/in\ninbound-nonsecure " + dir + "/in\nlog " + dir + "/binkd.log\nloglevel 6\n" +
           "pid-file " + dir +
           "/binkd.pid\nbindaddr 127.0.0.1\nlisten 127.0.0.1:" + std::to_string(ownPort) +
           "\noport " + std::to_string(peerPort) + "\nnode " + peer +
           "@fidonet 127.0.0.1:" + std::to_string(peerPort) +
           " secret\n"
           "try 1\nhold 1\ncall-delay 1\nrescan-delay 1\ntimeout 20\nconnect-timeout 10\n";
}

// Files in `dir` whose name ends in `extension`.
std::vector<std::string> filesEndingIn(const std::string& dir, const std::string& extension) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name.size() >= extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            out.push_back(entry.path().string());
    }
    return out;
}

class BinkdPeer : public testing::Test {
  protected:
    void SetUp() override {
        binkd = findBinkd();
        if (binkd.empty()) {
            if (std::getenv("CI")) FAIL() << "binkd is not installed (scripts/install-deps.sh)";
            GTEST_SKIP() << "binkd is not installed (apt-get install binkd)";
        }
        for (const char* dir : {"netmail", "out", "in", "files", "remote/out", "remote/in"})
            box.mkdir(dir);
        const auto [ours, theirs] = twoFreePorts();
        ASSERT_TRUE(ours != 0 && theirs != 0);
        box.write("binkd.cfg", binkdConfig(box.dir(), box.path("out"), "2:5020/100", ours,
                                           "2:5020/999", theirs));
        box.write("remote/binkd.cfg", binkdConfig(box.path("remote"), box.path("remote/out"),
                                                  "2:5020/999", theirs, "2:5020/100", ours));
        CfgFields cfg = nodeConfig();
        layNode(box, cfg);
        box.write("pelorin.dmn", layDomainRecord({"@fidonet", box.path("out"), 1, 1, 2, "2"}));
        remote.emplace("timeout", std::vector<std::string>{"120", binkd, "-s", "remote/binkd.cfg"},
                       box.dir(), box.path("remote/console.txt"));
        // A call before the remote listens would be refused and end the poll
        // with nothing sent.
        ASSERT_TRUE(
            logShows("remote/binkd.log", "servmgr listen on 127.0.0.1:" + std::to_string(theirs)))
            << box.read("remote/console.txt") << box.read("remote/binkd.log");
    }
    void TearDown() override {
        if (!remote) return;
        remote->signal(SIGTERM);  // timeout hands it on to binkd
        EXPECT_NE(remote->wait(kSessionBound), -1) << "the remote binkd did not stop";
    }

    // Polls until the log file `name` holds `text`; false after kSessionBound.
    bool logShows(const std::string& name, const std::string& text) const {
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(kSessionBound);
        while (box.read(name).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Runs the tracker over the messages with the scripts given.
    void runTracker(const std::vector<std::pair<std::string, std::string>>& scripts) {
        Bytes list;
        for (const auto& [name, text] : scripts) {
            box.write(name, text);
            list = list + layScriptEntry(name);
        }
        box.write("pelorin.msk", list);
        RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }

    // One poll of 2:5020/999 by our binkd; its exit code.
    int poll() {
        for (const std::string& stale : filesEndingIn(box.path("out"), ".try"))
            std::filesystem::remove(stale);
        for (const std::string& stale : filesEndingIn(box.path("out"), ".hld"))
            std::filesystem::remove(stale);
        BackgroundProgram client("timeout",
                                 {std::to_string(static_cast<int>(kSessionBound)), binkd, "-p",
                                  "-P", "2:5020/999", "binkd.cfg"},
                                 box.dir(), box.path("client.txt"));
        return client.wait(kSessionBound + 5);
    }

    void layMessage(const std::string& name, const std::string& subject) {
        HeaderFields h;
        h.fromUserName = "Sysop";
        h.toUserName = "Remote";
        h.subject = subject;
        h.origNet = 5020;
        h.origNode = 100;
        h.destNet = 5020;
        h.destNode = 999;
        box.write("netmail/" + name,
                  fixtures::layMessage(h, kludge("INTL 2:5020/999 2:5020/100") + "Files\r"));
    }

    Sandbox box;
    std::string binkd;
    std::optional<BackgroundProgram> remote;
};

TEST_F(BinkdPeer, SendsTheAttachAndTheRequestOnlyOnceTheBusyFlagIsGone) {
    const std::string attached = box.path("files/report.txt");
    ASSERT_LT(attached.size(), 72u) << "the sandbox path does not fit a subject";
    box.write("files/report.txt", "monthly report\n");
    layMessage("2.msg", attached);
    layMessage("3.msg", "NODELIST");
    runTracker({{"attach.scr", "INSUBJ report.txt\nATTACH x 2:5020/999 kill\n"},
                {"freq.scr", "SUBJ NODELIST\nFREQ\nBUSYSYSTEMSET 2:5020/999\n"}});
    EXPECT_EQ(box.read("out/139c03e7.flo"), "^" + attached + "\r\n");
    EXPECT_EQ(box.read("out/139c03e7.req"), "NODELIST\r\n");
    ASSERT_TRUE(box.exists("out/139c03e7.bsy"));

    // The tracker's flag is up: binkd does not call and leaves the flag.
    EXPECT_EQ(poll(), 0) << box.read("client.txt");
    EXPECT_TRUE(std::filesystem::is_empty(box.path("remote/in")));
    EXPECT_TRUE(box.exists("out/139c03e7.bsy"));
    EXPECT_TRUE(box.exists("out/139c03e7.flo"));
    EXPECT_TRUE(box.exists("files/report.txt"));

    runTracker({{"free.scr", "BUSYSYSTEMUNSET 2:5020/999\n"}});
    EXPECT_FALSE(box.exists("out/139c03e7.bsy"));
    EXPECT_EQ(poll(), 0) << box.read("client.txt");
    EXPECT_EQ(box.read("remote/in/report.txt"), "monthly report\n") << box.read("client.txt");
    std::vector<std::string> requests = filesEndingIn(box.path("remote/in"), ".req");
    ASSERT_EQ(requests.size(), 1u) << box.read("client.txt");
    std::string requestText;
    ASSERT_TRUE(platform::readWholeFile(requests[0], requestText));
    EXPECT_EQ(requestText, "NODELIST\r\n");
    // "^": binkd removed the file once it was sent; the flow and request files are done.
    EXPECT_FALSE(box.exists("files/report.txt"));
    EXPECT_FALSE(box.exists("out/139c03e7.flo"));
    EXPECT_FALSE(box.exists("out/139c03e7.req"));
}

TEST_F(BinkdPeer, SendsThePackedMailPacketAndTheListedFilePacket) {
    layMessage("2.msg", "packed");
    layMessage("3.msg", "packed as a file");
    runTracker({{"pack.scr", "SUBJ packed\nPACK x\n"},
                {"packpkt.scr", "SUBJ packed as a file\nPACKPKT x\n"}});
    const std::string mail = box.read("out/139c03e7.out");
    const std::string file = box.read("out/139c03e7.pkt");
    ASSERT_FALSE(mail.empty());
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(box.read("out/139c03e7.flo"), "^" + box.path("out/139c03e7.pkt") + "\r\n");

    EXPECT_EQ(poll(), 0) << box.read("client.txt");
    std::vector<std::string> received = filesEndingIn(box.path("remote/in"), ".pkt");
    ASSERT_EQ(received.size(), 2u) << box.read("client.txt");
    std::vector<std::string> bytes(2);
    for (size_t i = 0; i < 2; ++i) ASSERT_TRUE(platform::readWholeFile(received[i], bytes[i]));
    EXPECT_TRUE((bytes[0] == mail && bytes[1] == file) || (bytes[0] == file && bytes[1] == mail))
        << "both packets arrive byte for byte";
    EXPECT_FALSE(box.exists("out/139c03e7.out")) << "sent, then removed by binkd";
    EXPECT_FALSE(box.exists("out/139c03e7.pkt")) << "the flow line's ^";
    EXPECT_FALSE(box.exists("out/139c03e7.flo"));
}

}  // namespace
}  // namespace fixtures
