// Moves and deletes that survive a power loss: the system calls of a real run
// (strace) show every removal of an original that was copied elsewhere after
// a file-system sync that followed the last write of the copies.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/peers.h"
#include "fixtures/readback.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

struct TraceFacts {
    std::vector<size_t> syncs;               // lines of syncfs/fsync/sync calls
    std::map<std::string, size_t> unlinked;  // original path -> line
    size_t lastCopyWrite = 0;                // last write into out/
    bool anyCopyWrite = false;
};

// Reads an strace log of openat, write, pwrite64, close, unlink(at) and the
// sync calls; fds are followed to their paths.
TraceFacts readTrace(const std::string& text) {
    static const std::regex open(R"re(^openat\(AT_FDCWD, "([^"]+)".*\) = (\d+)$)re");
    static const std::regex write(R"re(^p?write(64)?\((\d+),)re");
    static const std::regex close(R"re(^close\((\d+)\))re");
    static const std::regex unlink(R"re(^unlink(at\(AT_FDCWD, |\()"([^"]+)")re");
    static const std::regex sync(R"re(^(syncfs|fsync|fdatasync|sync)\()re");
    TraceFacts facts;
    std::map<std::string, std::string> fds;
    std::istringstream lines(text);
    std::string line;
    std::smatch m;
    for (size_t n = 1; std::getline(lines, line); ++n) {
        if (std::regex_search(line, m, open)) {
            fds[m[2]] = m[1];
        } else if (std::regex_search(line, m, write)) {
            if (fds[m[2]].rfind("out/", 0) == 0) {
                facts.lastCopyWrite = n;
                facts.anyCopyWrite = true;
            }
        } else if (std::regex_search(line, m, close)) {
            fds.erase(m[1]);
        } else if (std::regex_search(line, m, unlink)) {
            facts.unlinked[m[2]] = n;
        } else if (std::regex_search(line, m, sync)) {
            facts.syncs.push_back(n);
        }
    }
    return facts;
}

// LeakSanitizer cannot run under a tracer; the sanitizer build's other checks stay.
const std::vector<std::string> kTracedEnv = {"ASAN_OPTIONS=detect_leaks=0"};

struct Case {
    const char* name;
    const char* script;
};

TEST(Durability, OriginalsGoOnlyAfterTheSyncThatCoversTheirCopies) {
    const std::string strace = "/usr/bin/strace";
    if (!peerPresent(strace, "strace")) return;
    const Case cases[] = {
        {"MOVE", "MOVE out\n"},
        {"PACK then DELETE", "PACK\nDELETE\n"},
        {"COPY then DELETE", "COPY out\nDELETE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        layNode(box);
        box.mkdir("out");
        box.write("a.scr", c.script);
        box.write("pelorin.msk", layScriptEntry("a.scr"));
        for (const char* name : {"1.msg", "2.msg", "3.msg"}) layPlainMessage(box, name);
        const RunResult run = runProgram(
            strace,
            {"-o", "trace.txt", "-e",
             "trace=openat,write,pwrite64,close,unlink,unlinkat,syncfs,fsync,fdatasync,sync",
             PELORUN_PATH, "/Q"},
            box.dir(), kTracedEnv);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const TraceFacts facts = readTrace(box.read("trace.txt"));
        ASSERT_TRUE(facts.anyCopyWrite);
        for (const char* name : {"1.msg", "2.msg", "3.msg"}) {
            const std::string original = std::string("netmail/") + name;
            ASSERT_TRUE(facts.unlinked.count(original)) << original;
            EXPECT_FALSE(box.exists(original));
            const size_t removal = facts.unlinked.at(original);
            bool covered = false;
            for (size_t sync : facts.syncs)
                covered = covered || (sync > facts.lastCopyWrite && sync < removal);
            EXPECT_TRUE(covered) << original << " removed at trace line " << removal
                                 << " without a sync after the copies' last write (line "
                                 << facts.lastCopyWrite << ")";
        }
    }
}

// A message copied nowhere goes at once, without a sync; the log is as before.
TEST(Durability, APlainDeleteNeedsNoSync) {
    const std::string strace = "/usr/bin/strace";
    if (!peerPresent(strace, "strace")) return;
    Sandbox box;
    layNode(box);
    box.write("a.scr", "DELETE\n");
    box.write("pelorin.msk", layScriptEntry("a.scr"));
    layPlainMessage(box, "1.msg");
    const RunResult run = runProgram(
        strace, {"-o", "trace.txt", "-e", "trace=unlink,unlinkat,syncfs,sync", PELORUN_PATH, "/Q"},
        box.dir(), kTracedEnv);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const TraceFacts facts = readTrace(box.read("trace.txt"));
    EXPECT_TRUE(facts.unlinked.count("netmail/1.msg"));
    EXPECT_TRUE(facts.syncs.empty());
}

// What an strace -f log of /U shows: the calls of every thread, a call that
// another thread's line cut in two counted from its start to its end.
struct UnpackTrace {
    size_t lastMessageWrite = 0;                   // line where the last write into netmail/ ended
    std::vector<std::pair<size_t, size_t>> syncs;  // lines where each syncfs began and ended
    std::map<std::string, size_t> unlinked;        // path -> line where its first unlink began
};

UnpackTrace readThreadedTrace(const std::string& text) {
    static const std::regex call(R"re(^(\d+) +(<\.\.\. (\w+) resumed>)?(.*)$)re");
    static const std::regex open(R"re(^openat\(AT_FDCWD, "([^"]+)")re");
    static const std::regex result(R"re(= (\d+)$)re");
    static const std::regex write(R"re(^p?write(64)?\((\d+),)re");
    static const std::regex unlink(R"re(^unlink(at\(AT_FDCWD, |\()"([^"]+)")re");
    static const std::regex close(R"re(^close\((\d+))re");
    UnpackTrace trace;
    std::map<std::string, std::string> fds;    // fd -> path
    std::map<std::string, std::string> begun;  // pid -> what its cut call was: path or "sync"
    std::map<std::string, size_t> syncBegan;   // pid -> line
    std::istringstream lines(text);
    std::string line;
    std::smatch m, r;
    for (size_t n = 1; std::getline(lines, line); ++n) {
        if (!std::regex_match(line, m, call)) continue;
        const std::string pid = m[1];
        const std::string rest = m[4];
        const bool cut = rest.find("<unfinished ...>") != std::string::npos;
        if (m[2].matched) {  // the end of a cut call
            const std::string name = m[3];
            const std::string what = begun[pid];
            if (name == "syncfs") trace.syncs.emplace_back(syncBegan[pid], n);
            if (name == "openat" && std::regex_search(rest, r, result)) fds[r[1]] = what;
            if (name.find("write") != std::string::npos && what.rfind("netmail/", 0) == 0)
                trace.lastMessageWrite = n;
            continue;
        }
        if (std::regex_search(rest, m, open)) {
            if (cut)
                begun[pid] = m[1];
            else if (std::regex_search(rest, r, result))
                fds[r[1]] = m[1];
        } else if (std::regex_search(rest, m, write)) {
            const std::string path = fds[m[2]];
            if (cut)
                begun[pid] = path;
            else if (path.rfind("netmail/", 0) == 0)
                trace.lastMessageWrite = n;
        } else if (std::regex_search(rest, m, close)) {
            fds.erase(m[1]);  // the number may come back from a call not traced
        } else if (std::regex_search(rest, m, unlink)) {
            trace.unlinked.emplace(m[2], n);  // the first try counts
        } else if (rest.rfind("syncfs(", 0) == 0) {
            syncBegan[pid] = n;
            if (!cut) trace.syncs.emplace_back(n, n);
        }
    }
    return trace;
}

// The unpacker starts the write-back early on a second thread and removes
// packets several at a time; a packet still goes only after a sync that began
// after the last message was written and ended before its removal.
TEST(Durability, APacketGoesOnlyAfterTheSyncThatCoversItsMessages) {
    const std::string strace = "/usr/bin/strace";
    if (!peerPresent(strace, "strace")) return;
    Sandbox box;
    layNode(box);
    box.mkdir("in");
    PackedMessageFields m;
    m.destNode = 100;
    m.destNet = 5020;
    m.toUserName = "Sysop";
    m.fromUserName = "Sender";
    m.subject = "Hello";
    m.text = "text\r";
    // Enough messages for the write-back to start before the last packet.
    const std::vector<PackedMessageFields> messages(700, m);
    const std::vector<std::string> packets = {"in/1.pkt", "in/2.pkt", "in/3.pkt"};
    for (const std::string& p : packets)
        box.write(p, std::string(asText(layPacket(PacketHeaderFields{}, messages))));
    const RunResult run = runProgram(
        strace,
        {"-f", "-o", "trace.txt", "-e", "trace=openat,write,pwrite64,close,unlink,unlinkat,syncfs",
         PELORUN_PATH, "/Q", "/F", "none/*.msg", "/U", "in", "netmail"},
        box.dir(), kTracedEnv);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const UnpackTrace trace = readThreadedTrace(box.read("trace.txt"));
    ASSERT_GT(trace.lastMessageWrite, 0u);
    EXPECT_GE(trace.syncs.size(), 2u) << "the write-back began early";
    for (const std::string& p : packets) {
        ASSERT_TRUE(trace.unlinked.count(p)) << p;
        EXPECT_FALSE(box.exists(p));
        const size_t removal = trace.unlinked.at(p);
        bool covered = false;
        for (const auto& [began, ended] : trace.syncs)
            covered = covered || (began > trace.lastMessageWrite && ended < removal);
        EXPECT_TRUE(covered) << p << " removed at trace line " << removal
                             << " without a sync begun after the last message write (line "
                             << trace.lastMessageWrite << ")";
    }
}

}  // namespace
}  // namespace fixtures
