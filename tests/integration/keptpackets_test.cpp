// Packets that a run keeps open between its appends: whatever another
// program does to a packet between two messages (here an EXEC after each
// PACK), the next append goes only into the file the path names then, checked
// afresh, and every packet is left whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/readback.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

constexpr const char* kPacket = "out/13a60007.out";  // 2:5030/7

RunResult run(const Sandbox& box, std::vector<std::string> env = {}) {
    env.insert(env.end(), {"PELORIN_NOW=1766581200", "TZ=UTC"});
    return runProgram(PELORUN_PATH, {"/Q"}, box.dir(), env);
}

HeaderFields headerTo(uint16_t net, uint16_t node, const std::string& subject) {
    HeaderFields h;
    h.fromUserName = "Sysop";
    h.toUserName = "Far Node";
    h.subject = subject;
    h.origNet = 5020;
    h.origNode = 100;
    h.destNet = net;
    h.destNode = node;
    h.attribute = 0x0181;
    return h;
}

// A message from 2:5020/100 to 2:5030/<node> with the subject given.
Bytes messageTo(uint16_t node, const std::string& subject) {
    return layMessage(headerTo(5030, node, subject),
                      kludge("INTL 2:5030/" + std::to_string(node) + " 2:5020/100") + "Text\r");
}

// `count` messages 1.msg ... from 2:5020/100 to 2:5030/7, each with its
// number as its subject, and the script.
void layNodeWithMessages(const Sandbox& box, const std::string& script, int count) {
    layNode(box);
    box.mkdir("out");
    box.write("a.scr", script);
    box.write("pelorin.msk", layScriptEntry("a.scr"));
    for (int i = 1; i <= count; ++i)
        box.write("netmail/" + std::to_string(i) + ".msg", messageTo(7, std::to_string(i)));
}

// A program for EXEC that acts once, after the first message.
void layActOnce(const Sandbox& box, const std::string& commands) {
    box.write("act.sh", "#!/bin/sh\n[ -e acted ] && exit 0\ntouch acted\n" + commands + "\n");
    ASSERT_EQ(chmod(box.path("act.sh").c_str(), 0755), 0);
}

PackedMessageFields otherMessage() {
    PackedMessageFields m;
    m.origNode = 1;
    m.origNet = 5020;
    m.destNode = 7;
    m.destNet = 5030;
    m.toUserName = "Far Node";
    m.fromUserName = "Mailer";
    m.subject = "Other";
    m.text = "From elsewhere\r";
    return m;
}

std::vector<std::string> subjectsIn(const std::string& packet) {
    std::vector<std::string> out;
    for (const PackedMessageFields& m : readPackedMessages(packet)) out.push_back(m.subject);
    return out;
}

// A header, whole messages, the end mark as the last two bytes.
bool wholePacket(const std::string& b) {
    if (b.size() < 60 || readPacketHeader(b).packetType != 2) return false;
    size_t at = 58;
    while (at + 2 < b.size() && b[at] == 2 && b[at + 1] == 0) readPackedMessage(b, at);
    return at == b.size() - 2 && b[at] == 0 && b[at + 1] == 0;
}

std::vector<std::string> errorTexts(const Sandbox& box) {
    std::vector<std::string> out;
    for (const std::string& e : logEntries(box))
        if (!e.empty() && e[0] == '!') out.push_back(e.substr(e.find(' ', 7) + 1));
    return out;
}

TEST(KeptPackets, TheNextAppendGoesOnlyIntoTheFileThePathNamesNow) {
    Bytes other = layPacket(PacketHeaderFields{}, {otherMessage()});
    Bytes extra = layPackedMessage(otherMessage());
    extra.insert(extra.end(), {0, 0});
    struct Case {
        const char* name;
        std::string commands;
        std::vector<std::string> subjects;  // in the packet at the end
        std::string error;                  // the one '!' line, if any
    };
    const Case cases[] = {
        {"removed", "rm out/13a60007.out", {"2"}, ""},
        {"replaced by a sound packet",
         "cp out/13a60007.out before.out && mv out/13a60007.out moved.out && "
         "cp other.pkt out/13a60007.out",
         {"Other", "2"},
         ""},
        {"grown in place by a message",
         "head -c -2 out/13a60007.out > t && cat t extra.bin > out/13a60007.out",
         {"1", "Other", "2"},
         ""},
        {"cut in place", "truncate -s 30 out/13a60007.out", {}, "Can't create out/13a60007.out"},
        {"grown in place by bytes",
         "printf xy >> out/13a60007.out",
         {"1"},
         "Can't create out/13a60007.out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        layNodeWithMessages(box, "PACK\nEXEC ./act.sh\n", 2);
        box.write("other.pkt", other);
        box.write("extra.bin", extra);
        layActOnce(box, c.commands);
        RunResult r = run(box);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string packet = box.read(kPacket);
        if (c.error.empty()) {
            EXPECT_TRUE(wholePacket(packet));
            EXPECT_EQ(subjectsIn(packet), c.subjects);
            EXPECT_EQ(errorTexts(box), std::vector<std::string>{});
        } else {
            EXPECT_EQ(errorTexts(box), std::vector<std::string>{c.error});
        }
        if (c.name == std::string("cut in place")) {
            EXPECT_EQ(packet.size(), 30u);
        }
        if (c.name == std::string("grown in place by bytes")) {
            EXPECT_EQ(packet.substr(packet.size() - 4), std::string("\0\0xy", 4));
        }
        if (box.exists("moved.out")) {
            EXPECT_EQ(box.read("moved.out"), box.read("before.out"));
            EXPECT_EQ(subjectsIn(box.read("moved.out")), std::vector<std::string>{"1"});
        }
    }
}

// A new packet made after the first one was taken away has a header of its own.
TEST(KeptPackets, PacketMadeAfterARemovalHasItsHeader) {
    Sandbox box;
    layNodeWithMessages(box, "PACK\nEXEC ./act.sh\n", 2);
    layActOnce(box, "mv out/13a60007.out first.out");
    ASSERT_EQ(run(box).exitCode, 0);
    const std::string first = box.read("first.out");
    const std::string second = box.read(kPacket);
    ASSERT_TRUE(wholePacket(first));
    ASSERT_TRUE(wholePacket(second));
    EXPECT_EQ(first.substr(0, 58), second.substr(0, 58));
    EXPECT_EQ(subjectsIn(second), std::vector<std::string>{"2"});
}

// More packets than stay open at once, each appended to twice: the ones let
// go are opened again and every packet ends up with its two messages.
TEST(KeptPackets, PacketsLetGoAreOpenedAgain) {
    constexpr int kDestinations = 140;
    Sandbox box;
    layNodeWithMessages(box, "PACK\n", 0);
    for (int i = 1; i <= 2 * kDestinations; ++i)
        box.write("netmail/" + std::to_string(i) + ".msg",
                  messageTo(static_cast<uint16_t>(1 + i % kDestinations), std::to_string(i)));
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(errorTexts(box), std::vector<std::string>{});
    for (int node = 1; node <= kDestinations; ++node) {
        char name[32];
        std::snprintf(name, sizeof name, "out/13a6%04x.out", node);
        const std::string packet = box.read(name);
        SCOPED_TRACE(name);
        ASSERT_TRUE(wholePacket(packet));
        EXPECT_EQ(subjectsIn(packet).size(), 2u);
    }
}

// A failed append into a kept packet cuts it back to what the first append
// left, and the message stays as it was.
TEST(KeptPackets, FailedAppendIntoAKeptPacketIsCutBack) {
    for (const std::string kind : {"write", "shortwrite"}) {
        SCOPED_TRACE(kind);
        Sandbox box;
        layNodeWithMessages(box, "PACK\n", 2);
        box.write(kPacket, layPacket(PacketHeaderFields{}, {otherMessage()}));
        const std::string second = box.read("netmail/2.msg");
        RunResult r = run(box, {"PELORIN_FAULTS=" + kind + ":2:28:*.out"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string packet = box.read(kPacket);
        EXPECT_TRUE(wholePacket(packet));
        EXPECT_EQ(subjectsIn(packet), (std::vector<std::string>{"Other", "1"}));
        EXPECT_EQ(box.read("netmail/2.msg"), second);
        EXPECT_EQ(errorTexts(box), std::vector<std::string>{"Can't write out/13a60007.out"});
    }
}

// A kept packet whose close fails at the end of the run: the failure is
// logged, and the originals deleted after packing stay.
TEST(KeptPackets, FailedCloseAtTheEndIsLoggedAndKeepsTheOriginals) {
    Sandbox box;
    layNodeWithMessages(box, "PACK\nDELETE\n", 2);
    RunResult r = run(box, {"PELORIN_FAULTS=close:1:5:*.out"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(subjectsIn(box.read(kPacket)), (std::vector<std::string>{"1", "2"}));
    const std::vector<std::string> errors = errorTexts(box);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Can't write out/13a60007.out");
    EXPECT_TRUE(box.exists("netmail/1.msg"));
    EXPECT_TRUE(box.exists("netmail/2.msg"));
}

}  // namespace
}  // namespace fixtures
