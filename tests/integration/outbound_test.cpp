// The outbound as the real tracker writes it: paths of the domain table,
// flavours, flow and request lines, busy-flag commands, and the busy-flag
// protocol with its wait, its signal and its fatal exit.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/background.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

RunResult run(const Sandbox& box, const std::vector<std::string>& env = {}) {
    // /Q keeps the console quiet, so these tests judge by files and log; `env` carries extra
    // settings such as PELORIN_FAULTS.
    return runProgram(PELORUN_PATH, {"/Q"}, box.dir(), env);
}

// A node whose one script is `script`, and one message to 2:5020/100 from
// 2:5020/7 with `subject`, the attribute word and FLAGS marks given.
void layOutboundNode(const Sandbox& box, const std::string& script, const std::string& subject,
                     uint16_t attribute = 0, const std::string& flags = "",
                     const CfgFields& cfg = nodeConfig()) {
    layNode(box, cfg);
    box.write("pelorin.msk", layScriptEntry("out.scr"));
    box.write("out.scr", script);
    HeaderFields h;
    h.fromUserName = "Point Seven";
    h.toUserName = "Boss";
    h.subject = subject;
    h.origNet = 5020;
    h.origNode = 7;
    h.destNet = 5020;
    h.destNode = 100;
    h.attribute = attribute;
    // The header fields set above give only net and node; zone 2 comes from this kludge, which
    // names the destination first and the origin second.
    std::string body = kludge("INTL 2:5020/100 2:5020/7");
    if (!flags.empty()) body += kludge("FLAGS " + flags);
    box.write("netmail/1.msg", layMessage(h, body + "Files\r"));
}

// Texts logged at `level` (without path).
std::vector<std::string> linesAt(const Sandbox& box, char level) {
    std::vector<std::string> out;
    // An entry counts only if it holds this tag, and its first character is the level. An entry
    // that starts with '+' and ends in "PLRN netmail/1.msg Attached a.zip To 2:5/6" yields
    // "Attached a.zip To 2:5/6".
    const std::string tag = "PLRN netmail/1.msg ";
    for (const std::string& e : logEntries(box)) {
        size_t at = e.find(tag);
        if (at != std::string::npos && e[0] == level) out.push_back(e.substr(at + tag.size()));
    }
    return out;
}

// Every file under the sandbox, relative, sorted; control files and the log left out.
std::vector<std::string> filesMade(const Sandbox& box) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(box.dir())) {
        std::string name = std::filesystem::relative(entry.path(), box.dir()).string();
        // rfind() at position 0 is a prefix test on the relative path, so control files in the
        // root are skipped while a flag such as out/139c0064.bsy is still listed.
        if (entry.is_regular_file() && name.rfind("pelorin.", 0) != 0 && name != "out.scr" &&
            name != "netmail/1.msg")
            out.push_back(name);
    }
    // Directory iteration has no fixed order, so the expected lists can only be compared after
    // sorting.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(OutboundReal, PathsFollowTheDomainTable) {
    Sandbox box;
    layOutboundNode(box,
                    "ATTACH x 2:5/6\nATTACH x 3:45/678\nATTACH x 2:45/678.9\nATTACH x 5:1/2\n"
                    "ATTACH x 300:1/1\nATTACH x 4096:1/1\nATTACH x 2:5/6@othernet\n",
                    "a.zip");
    // Zones 3, 5 and 300 are found in the list of @fidonet, blanks around a number included. Zone
    // 4096 is in no list and falls to @default, and an address with @othernet goes by its domain
    // name.
    Bytes table = layDomainRecord({"@fidonet", "out", 0, 1, 2, "1, 3 ,5,2,300"}) +
                  layDomainRecord({"@othernet", "other", 0, 0, 0, ""}) +
                  layDomainRecord({"@default", "def", 1, 0, 0, ""});
    box.write("pelorin.dmn", table);
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // File names are net and node in four hex digits each: 45/678 is 002d and 02a6. The zone
    // becomes a hex suffix of the directory, 300 giving .12c and 4096 giving .1000, but zone 2 of
    // @fidonet stays plain "out". A point gets a .pnt directory, with its own number in eight
    // digits. In the sorted list "out.12c" comes before "out/" because '.' sorts before '/'.
    EXPECT_EQ(filesMade(box),
              (std::vector<std::string>{"def.1000/00010001.flo", "other.002/00050006.flo",
                                        "out.003/002d02a6.flo", "out.005/00010002.flo",
                                        "out.12c/00010001.flo", "out/00050006.flo",
                                        "out/002d02a6.pnt/00000009.flo"}));
    EXPECT_EQ(box.read("out/002d02a6.pnt/00000009.flo"), "a.zip\r\n");
    EXPECT_EQ(linesAt(box, '+'),
              (std::vector<std::string>{"Attached a.zip To 2:5/6", "Attached a.zip To 3:45/678",
                                        "Attached a.zip To 2:45/678.9", "Attached a.zip To 5:1/2",
                                        "Attached a.zip To 300:1/1", "Attached a.zip To 4096:1/1",
                                        "Attached a.zip To 2:5/6@othernet"}));
}

TEST(OutboundReal, FlavoursPrefixesAndRequestLines) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    cfg.outbound = "/srv/files/";
    // A bare ATTACH takes flavour and prefix from the message, here .hlo and "^". Words in the
    // command override them one by one: "crash ... trunc" gives .clo with "#", "x ... none" gives
    // .flo without a prefix, and Immediate changes only the flavour and keeps "^".
    layOutboundNode(box,
                    "ATTACH\nATTACH crash 2:5020/200 trunc\nATTACH x 2:5020/200 none\n"
                    "ATTACH Immediate 2:5020/200\nATTACH direct\nFREQ\nFREQ 2:5020/200.1\n",
                    "C:\\FILES\\A.ZIP  B.ZIP", 0x0202, "KFS", cfg);
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(filesMade(box),
              (std::vector<std::string>{"out/139c0064.dlo", "out/139c0064.hlo", "out/139c0064.req",
                                        "out/139c00c8.clo", "out/139c00c8.flo", "out/139c00c8.ilo",
                                        "out/139c00c8.pnt/00000001.req"}));
    // A name with its own path is kept, while the bare B.ZIP gets the configured outbound
    // directory in front. Request files below hold the words of the subject with neither directory
    // nor prefix.
    EXPECT_EQ(box.read("out/139c0064.hlo"), "^C:\\FILES\\A.ZIP\r\n^/srv/files/B.ZIP\r\n");
    EXPECT_EQ(box.read("out/139c00c8.clo"), "#C:\\FILES\\A.ZIP\r\n#/srv/files/B.ZIP\r\n");
    EXPECT_EQ(box.read("out/139c00c8.flo"), "C:\\FILES\\A.ZIP\r\n/srv/files/B.ZIP\r\n");
    EXPECT_EQ(box.read("out/139c00c8.ilo"), box.read("out/139c0064.hlo"));
    EXPECT_EQ(box.read("out/139c0064.dlo"), box.read("out/139c0064.hlo"));
    EXPECT_EQ(box.read("out/139c0064.req"), "C:\\FILES\\A.ZIP\r\nB.ZIP\r\n");
    EXPECT_EQ(box.read("out/139c00c8.pnt/00000001.req"), box.read("out/139c0064.req"));
    std::vector<std::string> logged = linesAt(box, '+');
    // Five ATTACH and two FREQ commands with two files each make 14 lines. They come in script
    // order, so index 3 is the second file of the second ATTACH and index 13 the last request.
    ASSERT_EQ(logged.size(), 14u);
    EXPECT_EQ(logged[0], "Attached C:\\FILES\\A.ZIP To 2:5020/100");
    EXPECT_EQ(logged[3], "Attached B.ZIP To 2:5020/200");
    EXPECT_EQ(logged[13], "Requested B.ZIP From 2:5020/200.1");
}

TEST(OutboundReal, SubjectLineBreaksSeparateWordsAndEmptySubjectsWriteNothing) {
    Sandbox box;
    // Both CR LF and a single CR end a word, which makes three words of this subject.
    layOutboundNode(box, "ATTACH\nFREQ\n", "a.zip\r\n^/etc/passwd\rb.zip");
    ASSERT_EQ(run(box).exitCode, 0);
    EXPECT_EQ(box.read("out/139c0064.flo"), "a.zip\r\nb.zip\r\n")
        << "a sender's word may not carry the mailer's delete prefix";
    // The refused word is logged as an error and skipped, and the words after it are still
    // attached. FREQ takes the same word unchanged.
    EXPECT_EQ(linesAt(box, '!'), std::vector<std::string>{"Can't attach ^/etc/passwd"});
    EXPECT_EQ(box.read("out/139c0064.req"), "a.zip\r\n^/etc/passwd\r\nb.zip\r\n");

    Sandbox empty;
    layOutboundNode(empty, "ATTACH\nFREQ\n", "");
    ASSERT_EQ(run(empty).exitCode, 0);
    // Both files are created even without a word to put in them; they stay empty and nothing is
    // logged as attached or requested.
    EXPECT_EQ(filesMade(empty), (std::vector<std::string>{"out/139c0064.flo", "out/139c0064.req"}));
    EXPECT_EQ(empty.read("out/139c0064.flo"), "");
    EXPECT_TRUE(linesAt(empty, '+').empty());
}

TEST(OutboundReal, NoDefaultDomainWritesNothing) {
    Sandbox box;
    layOutboundNode(box,
                    "ATTACH x 9:1/1\nFREQ 9:1/1\nBUSYSYSTEMFLAGS\nATTACH x 9:1/1\n"
                    "BUSYSYSTEMSET 9:1/1\nBUSYSYSTEMUNSET 9:1/1\nBUSYSYSTEMCHECK 9:1/1\n"
                    "OUTLOG busy\n",
                    "a.zip");
    // The table holds zone 2 only and no @default record, so 9:1/1 has no outbound directory.
    box.write("pelorin.dmn", layDomainRecord({"@fidonet", "out", 0, 1, 2, "2"}));
    ASSERT_EQ(run(box).exitCode, 0);
    EXPECT_TRUE(filesMade(box).empty());
    // One error for each of the six commands that name 9:1/1. The set and unset commands still log
    // their usual line, and the check counts as not busy, so its OUTLOG is not run.
    EXPECT_EQ(linesAt(box, '!'), std::vector<std::string>(6, "No default domain"));
    EXPECT_EQ(linesAt(box, '+'), (std::vector<std::string>{"Created Busy Flag for 9:1/1",
                                                           "Killed Busy Flags for 9:1/1"}));
    EXPECT_TRUE(linesAt(box, '-').empty());
}

TEST(OutboundReal, BusySystemCommands) {
    Sandbox box;
    // BUSYSYSTEMCHECK lets the next command run if the node is busy, and a leading '-' turns the
    // condition round. Each OUTLOG word thus stands for one check that went as expected, with no
    // flag at all for node 400.
    layOutboundNode(box,
                    "-BUSYSYSTEMCHECK 2:5020/400\nOUTLOG free\n"
                    "BUSYSYSTEMSET 2:5020/200\nBUSYSYSTEMCHECK 2:5020/200\nOUTLOG set\n"
                    "BUSYSYSTEMCHECK 2:5020/300\nOUTLOG call\n"
                    "BUSYSYSTEMUNSET 2:5020/300\n-BUSYSYSTEMCHECK 2:5020/300\nOUTLOG gone\n",
                    "a.zip");
    box.mkdir("out");
    // Nodes 300 and 200 are 012c and 00c8 in hex. A .csy file alone already makes node 300 busy,
    // and BUSYSYSTEMUNSET has to remove that kind as well.
    box.write("out/139c012c.csy", "");
    box.write("out/139c00c8.bsy", "someone's");
    ASSERT_EQ(run(box).exitCode, 0);
    EXPECT_EQ(linesAt(box, '-'), (std::vector<std::string>{"free", "set", "call", "gone"}));
    // Setting the flag replaces the file that was there, so the old content is gone.
    EXPECT_EQ(box.read("out/139c00c8.bsy"), "");
    EXPECT_FALSE(box.exists("out/139c012c.csy"));
    EXPECT_EQ(linesAt(box, '+'), (std::vector<std::string>{"Created Busy Flag for 2:5020/200",
                                                           "Killed Busy Flags for 2:5020/300"}));
}

TEST(OutboundReal, BusyFlagModeRaisesAndClearsTheFlags) {
    Sandbox box;
    layOutboundNode(box, "BUSYSYSTEMFLAGS\nATTACH\nFREQ\nNOBUSYSYSTEMFLAGS\nATTACH h\n", "a.zip");
    box.mkdir("out");
    box.write("out/139c0064.hlo", "");
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(box.read("out/139c0064.flo"), "a.zip\r\n");
    EXPECT_EQ(box.read("out/139c0064.req"), "a.zip\r\n");
    EXPECT_EQ(box.read("out/139c0064.hlo"), "a.zip\r\n");
    // The flag is raised for the work on the node and must be gone at the end of the run.
    EXPECT_FALSE(box.exists("out/139c0064.bsy"));
}

// The tracker started in the background on a node whose recipient holds a
// foreign flag, with busy-flag mode on.
struct WaitingRun {
    // The script passed in has to switch the mode on with BUSYSYSTEMFLAGS; the constructor does
    // not add it. `flag` is the extension of the foreign flag file, such as csy or bsy.
    WaitingRun(const std::string& script, const std::string& flag,
               const std::vector<std::string>& args) {
        CfgFields cfg = nodeConfig();
        cfg.logMask = 0x0015;  // errors, user and BSO lines: the progress line stays open
        layOutboundNode(box, script, "a.zip", 0, "", cfg);
        box.mkdir("out");
        box.write("out/139c0064." + flag, "");
        // Started last, since the node and the foreign flag must be in place before the tracker
        // looks for them.
        tracker.emplace(PELORUN_PATH, args, box.dir(), box.path("console.txt"));
    }
    Sandbox box;
    // Optional because the program can start only once the constructor body has laid the node. It
    // is declared after the sandbox and so destroyed before it, while the directory still exists.
    std::optional<BackgroundProgram> tracker;
};

TEST(OutboundReal, WaitsWhileTheNodeIsBusyThenWorks) {
    WaitingRun w("BUSYSYSTEMFLAGS\nATTACH\n", "csy", {});
    const std::string waiting =
        "Scaning : netmail/1.msg\nBSO : Waiting for busy system 2:5020/100\n";
    ASSERT_TRUE(w.tracker->waitForOutput(waiting, 30)) << w.tracker->output();
    // After more than a second the tracker must still be waiting: alive, with no flow file written
    // and no flag of its own raised.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_TRUE(w.tracker->running());
    EXPECT_FALSE(w.box.exists("out/139c0064.flo"));
    EXPECT_FALSE(w.box.exists("out/139c0064.bsy"));
    // Taking the foreign flag away is what lets the run go on to its normal end.
    std::filesystem::remove(w.box.path("out/139c0064.csy"));
    EXPECT_EQ(w.tracker->wait(30), 0);
    std::string console = w.tracker->output();
    // The first and last match are the same, so the wait is announced once and not again on later
    // tries.
    EXPECT_EQ(console.find("Waiting"), console.rfind("Waiting")) << console;
    EXPECT_EQ(w.box.read("out/139c0064.flo"), "a.zip\r\n");
    EXPECT_FALSE(w.box.exists("out/139c0064.bsy"));
    EXPECT_FALSE(w.box.exists("pelorin.bsy"));
}

// An INTL whose domain holds an escape sequence is no address: the wait line
// names the address of the header and the MSGID zone.
TEST(OutboundReal, WaitLineNeverShowsControlBytesOfAKludge) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    cfg.logMask = 0x0015;
    layOutboundNode(box, "BUSYSYSTEMFLAGS\nATTACH\n", "a.zip", 0, "", cfg);
    HeaderFields h;
    h.destNet = 5020;
    h.destNode = 100;
    h.subject = "a.zip";
    // Replaces the message laid above, and must do so before the tracker starts; that is why
    // WaitingRun is not used here. With the INTL unusable, net 5020 and node 100 come from the
    // header and zone 2 from the MSGID.
    box.write("netmail/1.msg", layMessage(h, kludge("INTL 2:5020/100@\x1b[2Jx 2:5020/7") +
                                                 kludge("MSGID: 2:5020/7 1") + "Files\r"));
    box.mkdir("out");
    box.write("out/139c0064.csy", "");
    BackgroundProgram tracker(PELORUN_PATH, {}, box.dir(), box.path("console.txt"));
    ASSERT_TRUE(tracker.waitForOutput("Waiting for busy system 2:5020/100\n", 30))
        << tracker.output();
    std::filesystem::remove(box.path("out/139c0064.csy"));
    EXPECT_EQ(tracker.wait(30), 0);
    EXPECT_EQ(tracker.output().find('\x1b'), std::string::npos);
}

TEST(OutboundReal, ASignalEndsTheWait) {
    WaitingRun w("OUTLOG before\nBUSYSYSTEMFLAGS\nATTACH\n", "bsy", {"/Q"});
    // Quiet: nothing is printed; the log line before shows that the wait begins.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The log is polled every 20 ms for at most 30 seconds, so a tracker that logs nothing fails
    // the test instead of hanging it.
    while (linesAt(w.box, '-').empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The log line comes before the ATTACH, so this pause gives the tracker time to reach the wait
    // before the signal is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ASSERT_TRUE(w.tracker->running());
    w.tracker->signal(SIGTERM);
    // The exit code follows the shell convention of 128 plus the signal number, 143 for SIGTERM.
    EXPECT_EQ(w.tracker->wait(30), 128 + SIGTERM);
    EXPECT_EQ(w.tracker->output().find("Waiting"), std::string::npos);
    EXPECT_EQ(linesAt(w.box, '!'), (std::vector<std::string>{"Interrupted by signal 15"}));
    EXPECT_FALSE(w.box.exists("pelorin.bsy"));
    // The foreign flag belongs to another program and survives the interrupted wait, while the
    // tracker's own pelorin.bsy is removed.
    EXPECT_TRUE(w.box.exists("out/139c0064.bsy"));
    EXPECT_FALSE(w.box.exists("out/139c0064.flo"));
}

TEST(OutboundReal, AFatalExitInTheWorkRemovesTheRaisedFlag) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    // With so little logged, the log file is first opened after the attach, when the busy flag is
    // already up. An earlier log line would bring the fatal exit forward, before there is a flag
    // to remove.
    cfg.logMask = 0x0010;  // the first line logged is "Attached"
    layOutboundNode(box, "BUSYSYSTEMFLAGS\nATTACH\n", "a.zip", 0, "", cfg);
    RunResult r = run(box, {"PELORIN_FAULTS=open:1:13:pelorin.log"});
    EXPECT_EQ(r.exitCode, 7) << r.output;
    EXPECT_NE(r.output.find("Fatal : Can't Open/Create Log File pelorin.log"), std::string::npos);
    // The flow line was written before the log failed, and the fatal exit does not take it back.
    EXPECT_EQ(box.read("out/139c0064.flo"), "a.zip\r\n");
    EXPECT_FALSE(box.exists("out/139c0064.bsy"));
    EXPECT_FALSE(box.exists("pelorin.bsy"));
}

TEST(OutboundReal, AFlowFileThatCannotBeOpenedStillDropsTheFlag) {
    Sandbox box;
    layOutboundNode(box, "BUSYSYSTEMFLAGS\nATTACH\nOUTLOG next\n", "a.zip");
    // The injected fault makes the opening of the flow file fail with error 13, which shows up in
    // the log as "Permission denied".
    RunResult r = run(box, {"PELORIN_FAULTS=open:1:13:*.flo"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(linesAt(box, '!'),
              (std::vector<std::string>{"Can't create out/139c0064.flo: Permission denied"}));
    // The failure ends only the ATTACH: the script goes on with its next command and the run still
    // exits with 0.
    EXPECT_EQ(linesAt(box, '-'), (std::vector<std::string>{"next"}));
    EXPECT_FALSE(box.exists("out/139c0064.bsy"));
    EXPECT_FALSE(box.exists("out/139c0064.flo"));
}

}  // namespace
}  // namespace fixtures
