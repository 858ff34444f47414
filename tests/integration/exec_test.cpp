// EXEC run by the real tracker: no shell between the script and the program,
// a clean start for the child, and a termination signal that waits for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tracker_node.h"

namespace fixtures {
namespace {

void layScript(const Sandbox& box, const std::string& text) {
    box.write("a.scr", text);
    box.write("pelorin.msk", layScriptEntry("a.scr"));
}

void layExecutable(const Sandbox& box, const std::string& name, const std::string& text) {
    box.write(name, text);
    ASSERT_EQ(chmod(box.path(name).c_str(), 0755), 0);
}

Bytes messageWithSubject(const std::string& subject) {
    HeaderFields h;
    h.fromUserName = "Remote";
    h.toUserName = "Sysop";
    h.subject = subject;
    h.origNet = 5020;
    h.destNet = 5020;
    h.destNode = 100;
    return layMessage(h, kludge("MSGID: 2:5020/0 00000001") + "text\r");
}

// Log texts of the given level, without level, stamp and path.
std::vector<std::string> textsAt(const Sandbox& box, char level) {
    std::vector<std::string> out;
    for (const std::string& e : logEntries(box)) {
        size_t at = e.find(".msg ");
        if (e[0] == level && at != std::string::npos) out.push_back(e.substr(at + 5));
    }
    return out;
}

TEST(Exec, ProgramThatCannotStartLogsTheErrorOfTheStart) {
    Sandbox box;
    layNode(box);
    layExecutable(box, "ok.sh", "#!/bin/sh\nexit 3\n");
    box.write("plain.sh", "#!/bin/sh\n");  // not executable
    layScript(box,
              "EXEC pelorin-no-such-program a  b\nEXEC ./missing.sh\nEXEC ./plain.sh x\n"
              "EXEC\nEXEC ./ok.sh why not\n");
    box.write("netmail/1.msg", messageWithSubject("Run"));
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(textsAt(box, '!'),
              (std::vector<std::string>{"Error Executing 'pelorin-no-such-program a  b' error 2",
                                        "Error Executing './missing.sh ' error 2",
                                        "Error Executing './plain.sh x' error 13",
                                        "Error Executing ' ' error 2"}));
    // Its exit code is not looked at.
    EXPECT_EQ(textsAt(box, '@'), std::vector<std::string>{"Executed './ok.sh why not'"});
}

TEST(Exec, MessageTextReachesTheProgramAsPlainWords) {
    Sandbox box;
    layNode(box);
    layExecutable(box, "argv.sh",
                  "#!/bin/sh\nfor a in \"$@\"; do printf '<%s>' \"$a\"; done > argv.out\n");
    const std::string subject = "$(touch p1) `touch p2`;x|y>p3 \"q  w\" n\nl 'z' *";
    box.write("netmail/1.msg", messageWithSubject(subject));
    layScript(box, "EXEC ./argv.sh one ~S\n");
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The subject's quotes are plain characters: they group nothing.
    EXPECT_EQ(box.read("argv.out"),
              "<one><$(touch><p1)><`touch><p2`;x|y>p3><\"q><w\"><n\nl><'z'><*>");
    for (const char* planted : {"p1", "p2", "p3"}) EXPECT_FALSE(box.exists(planted)) << planted;
    EXPECT_EQ(textsAt(box, '@'),
              std::vector<std::string>{
                  "Executed './argv.sh one $(touch p1) `touch p2`;x|y>p3 \"q  w\" n\\x0Al 'z' *'"});
}

bool waitForFile(const Sandbox& box, const std::string& name) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!box.exists(name) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return box.exists(name);
}

// The tracker started with an inheritance a child must not see: SIGINT and
// SIGUSR2 ignored, SIGUSR1 blocked, descriptor 7 open on marker.fd.
pid_t startTrackerWithInheritedState(const Sandbox& box) {
    box.write("marker.fd", "inherited");
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(box.dir().c_str()) != 0) _exit(126);
        int devNull = open("/dev/null", O_RDWR);
        int console = open("console.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(devNull, 0);
        dup2(console, 1);
        dup2(console, 2);
        dup2(open("marker.fd", O_RDONLY), 7);
        signal(SIGINT, SIG_IGN);
        signal(SIGUSR2, SIG_IGN);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        sigprocmask(SIG_BLOCK, &blocked, nullptr);
        execl(PELORUN_PATH, PELORUN_PATH, "/Q", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

TEST(Exec, ChildStartsCleanAndATerminationSignalWaitsForIt) {
    Sandbox box;
    layNode(box);
    layExecutable(box, "child.sh",
                  "#!/bin/sh\n"
                  "ls -l /proc/$$/fd > fds.out\n"
                  ": > started\n"
                  "while [ ! -e release ]; do sleep 0.01; done\n"
                  ": > finished\n");
    // grep reports its own start state on the tracker's console.
    layScript(box, "EXEC grep -E ^Sig(Blk|Ign) /proc/self/status\nEXEC ./child.sh\nOUTLOG rest\n");
    box.write("netmail/1.msg", messageWithSubject("First"));
    box.write("netmail/2.msg", messageWithSubject("Second"));

    pid_t pid = startTrackerWithInheritedState(box);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForFile(box, "started"));
    kill(pid, SIGTERM);
    // Time for the signal to arrive: the tracker still waits for its child.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);
    EXPECT_FALSE(box.exists("finished"));
    box.write("release", "");
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 143);

    EXPECT_TRUE(box.exists("finished"));
    // Signals 1 to 31: glibc's spawn leaves its own internal signals (32, 33)
    // ignored, which no program sees through the C library.
    const std::string console = box.read("console.out");
    size_t blocked = console.find("SigBlk:\t"), ignored = console.find("SigIgn:\t");
    ASSERT_NE(blocked, std::string::npos) << console;
    ASSERT_NE(ignored, std::string::npos) << console;
    EXPECT_EQ(std::stoull(console.substr(blocked + 8, 16), nullptr, 16), 0u) << console;
    EXPECT_EQ(std::stoull(console.substr(ignored + 8, 16), nullptr, 16) & 0x7FFFFFFF, 0u)
        << console;
    const std::string fds = box.read("fds.out");
    for (const char* held : {"marker.fd", ".msg", "pelorin.", "a.scr"})
        EXPECT_EQ(fds.find(held), std::string::npos) << held << " in\n" << fds;

    std::vector<std::string> log = entriesBeforeSummary(box);
    auto at = [&log](const std::string& text) {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].find(text) != std::string::npos) return i;
        return log.size();
    };
    const size_t executed = at("netmail/1.msg Executed './child.sh '");
    const size_t rest = at("netmail/1.msg rest");
    ASSERT_LT(executed, log.size());
    EXPECT_LT(rest, log.size() - 1) << "the message's script runs to its end before the run ends";
    EXPECT_GT(rest, executed);
    EXPECT_NE(log.back().find("Interrupted by signal 15"), std::string::npos) << log.back();
    for (const std::string& e : log) EXPECT_EQ(e.find("2.msg"), std::string::npos) << e;
    EXPECT_FALSE(box.exists("pelorin.bsy"));
}

// Files a program changes in the middle of a run: a script rewritten in place
// (same inode, same length) is read again for the next message; a log moved
// aside (as a rotation does) is followed by a new one under its name.
TEST(Exec, ScriptAndLogChangedMidRunAreSeen) {
    Sandbox box;
    layNode(box);
    layExecutable(box, "edit.sh",
                  "#!/bin/sh\nprintf 'OUTLOG two\\nEXEC ./edit.sh\\n' >a.scr\n"
                  "[ -e old.log ] || mv pelorin.log old.log\n");
    layScript(box, "OUTLOG one\nEXEC ./edit.sh\n");
    box.write("netmail/1.msg", messageWithSubject("First"));
    box.write("netmail/2.msg", messageWithSubject("Second"));
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string before = box.read("old.log"), after = box.read("pelorin.log");
    EXPECT_NE(before.find("netmail/1.msg one"), std::string::npos) << before;
    EXPECT_EQ(before.find("netmail/2.msg"), std::string::npos) << before;
    EXPECT_NE(after.find("netmail/2.msg two"), std::string::npos) << after;
    EXPECT_EQ(after.find(" one"), std::string::npos) << after;
}

}  // namespace
}  // namespace fixtures
