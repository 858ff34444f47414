// The message actions under failing file operations (the fault seam of the
// real tracker): every message stays whole in its old place, or in both
// places, and the failure is logged.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tracker_node.h"

namespace fixtures {
namespace {

// netmail/5.msg; MOVE and COPY make out/1.msg.
const std::string kSource = "netmail/5.msg";
const std::string kCopy = "out/1.msg";
const std::string kBody = kludge("INTL 2:5020/100 2:5020/7") + kludge("MSGID: 2:5020/7 00000005") +
                          "A body that is worth keeping\r";

Bytes sourceMessage(uint16_t attribute) {
    HeaderFields h;
    h.fromUserName = "Point Seven";
    h.toUserName = "Boss";
    h.subject = "a.zip b.zip";
    h.origNet = 5020;
    h.origNode = 7;
    h.destNet = 5020;
    h.destNode = 100;
    h.attribute = attribute;
    return layMessage(h, kBody);
}

const std::string kOriginal = [] {
    Bytes b = sourceMessage(0);
    return std::string(b.begin(), b.end());
}();
const std::string kWithPvt = [] {
    Bytes b = sourceMessage(0x0001);
    return std::string(b.begin(), b.end());
}();
const std::string kAbsent = "<absent>";

// The analysis reads the whole file in one call; the copy's first read of the
// source comes next.
const std::string kFirstCopyRead = "2";

std::vector<std::string> actionLines(const Sandbox& box) {
    std::vector<std::string> out;
    const std::string tag = "PLRN " + kSource + " ";
    for (const std::string& e : logEntries(box)) {
        size_t at = e.find(tag);
        if (at != std::string::npos && std::string("#!&").find(e[0]) != std::string::npos)
            out.push_back(e.substr(0, 1) + " " + e.substr(at + tag.size()));
    }
    return out;
}

struct Case {
    std::string script;
    std::string faults;
    std::vector<std::string> logged;
    std::map<std::string, std::string> files;  // path -> bytes, or kAbsent
};

void runCase(const Case& c) {
    Sandbox box;
    layNode(box);
    box.mkdir("out");
    box.write("a.zip", "first attachment");
    box.write("b.zip", "second attachment");
    box.write("flag.sem", "old");
    box.write("a.scr", c.script);
    box.write("pelorin.msk", layScriptEntry("a.scr"));
    box.write(kSource, sourceMessage(0));
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.dir(), {"PELORIN_FAULTS=" + c.faults});
    const std::string label = c.faults + " with\n" + c.script;
    ASSERT_EQ(r.exitCode, 0) << label << r.output;
    EXPECT_EQ(actionLines(box), c.logged) << label;
    for (const auto& [path, bytes] : c.files) {
        if (bytes == kAbsent)
            EXPECT_FALSE(box.exists(path)) << path << " after " << label;
        else
            EXPECT_EQ(box.read(path), bytes) << path << " after " << label;
    }
}

TEST(ActionFaults, MoveAndCopyKeepTheOriginalUntilTheCopyIsWhole) {
    const std::vector<std::string> copySteps = {"open:1:13:1.msg",
                                                "write:1:28:1.msg",
                                                "write:2:28:1.msg",
                                                "shortwrite:1:28:1.msg",
                                                "shortwrite:2:28:1.msg",
                                                "close:1:5:1.msg",
                                                "read:" + kFirstCopyRead + ":5:5.msg"};
    for (const char* command : {"MOVE", "COPY"}) {
        const std::string failed =
            std::string("! Can't ") + (command[0] == 'M' ? "move" : "copy") + " message";
        for (const std::string& fault : copySteps) {
            // Still open and current: SETPVT reaches the original.
            runCase({std::string(command) + " out\nSETPVT\n",
                     fault,
                     {failed, "# Seting PVT Flag"},
                     {{kSource, kWithPvt}, {kCopy, kAbsent}}});
        }
    }
}

TEST(ActionFaults, PartOfACopyThatCannotBeRemovedIsNamed) {
    runCase({"COPY out\n",
             "write:2:28:1.msg,unlink:1:13:1.msg",
             {"! Can't erase out/1.msg", "! Can't copy message"},
             {{kSource, kOriginal}, {kCopy, kOriginal.substr(0, 190)}}});
}

TEST(ActionFaults, MoveWhoseOriginalCannotGoLeavesBothCopies) {
    // The original goes once the copy is synced, after the message's script.
    runCase({"MOVE out\nSETPVT\n",
             "unlink:1:13:5.msg",
             {"# Moved to out/1.msg", "! Message file does not exist",
              "! Permision denied to delete message file"},
             {{kSource, kOriginal}, {kCopy, kOriginal}}});
    // The copy is whole before the original is closed: a failing close of the
    // original is logged and the move goes on.
    runCase({"MOVE out\n",
             "close:1:5:5.msg",
             {"! Can't write netmail/5.msg", "# Moved to out/1.msg"},
             {{kSource, kAbsent}, {kCopy, kOriginal}}});
}

TEST(ActionFaults, DeleteAttachmentsAndSemaphores) {
    const Case cases[] = {
        {"DELETE\nSETPVT\n",
         "unlink:1:13:5.msg",
         {"! Can't erase message file", "! Message file does not exist"},
         {{kSource, kOriginal}}},
        {"DELETE\n",
         "close:1:5:5.msg",
         {"! Can't write netmail/5.msg", "# Erased"},
         {{kSource, kAbsent}}},
        {"DELETEATTACH\n",
         "unlink:1:13:a.zip",
         {"! Can't erase a.zip", "# Erased b.zip"},
         {{"a.zip", "first attachment"}, {"b.zip", kAbsent}, {kSource, kOriginal}}},
        {"SEMAPHORE flag.sem\n",
         "open:1:13:flag.sem",
         {"! Can't Create flag.sem: Permission denied"},
         {{"flag.sem", "old"}, {kSource, kOriginal}}},
        {"SEMAPHORE new.sem\n",
         "close:1:5:new.sem",
         {"! Can't Create new.sem: Input/output error"},
         {{kSource, kOriginal}}},
    };
    for (const Case& c : cases) runCase(c);
}

TEST(ActionFaults, FailedHeaderRewriteKeepsTheChangeInMemoryOnly) {
    // The write itself (one write at the offset, no seek), half of it
    // written (the half that SETPVT leaves as it was).
    for (const char* fault : {"write:1:28:5.msg", "shortwrite:1:28:5.msg"}) {
        runCase({"SETPVT\nCOPY out\n",
                 fault,
                 {"! Can't write netmail/5.msg", "# Copied to out/1.msg"},
                 {{kSource, kOriginal}, {kCopy, kWithPvt}}});
    }
}

}  // namespace
}  // namespace fixtures
