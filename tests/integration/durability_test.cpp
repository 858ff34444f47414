// Moves and deletes that survive a power loss: the system calls of a real run
// (strace) show every removal of an original that was copied elsewhere after
// a file-system sync that followed the last write of the copies.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/peers.h"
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

}  // namespace
}  // namespace fixtures
