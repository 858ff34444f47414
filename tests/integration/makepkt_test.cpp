// MAKEPKT in runs of the real tracker: the new packet in pktOutbound read
// back at the layout's offsets, netmail and echomail, names taken, the
// missing template and failed writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/readback.h"
#include "platform/platform.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

// Each `env` entry is one NAME=value string, which is how the failing-write test below hands over
// its fault.
RunResult run(const Sandbox& box, const std::vector<std::string>& env = {}) {
    return runProgram(PELORUN_PATH, {"/Q"}, box.dir(), env);
}

// Lays the node so that one run works `script` once, on the single message 2.msg. The mask file is
// written after layNode, so the script named here is the one that counts.
void layMakeNode(const Sandbox& box, const std::string& script, const std::string& pktOutbound) {
    CfgFields cfg = nodeConfig();
    cfg.pktOutbound = pktOutbound;
    layNode(box, cfg);
    // An empty outbound means the sandbox itself, which is already there.
    if (!pktOutbound.empty()) box.mkdir(pktOutbound);
    box.write("make.scr", script);
    box.write("pelorin.msk", layScriptEntry("make.scr"));
    box.write("note.tpl", "Note for ~T\r");
    layPlainMessage(box, "2.msg");
}

// Names of the packets in `dir` ("" the sandbox), sorted.
std::vector<std::string> packets(const Sandbox& box, const std::string& dir) {
    std::vector<std::string> out;
    platform::FindState found;
    const std::string mask = dir.empty() ? box.path("*.pkt") : box.path(dir + "/*.pkt");
    // findFirst and findNext give 0 while they have an entry, so a directory without packets
    // yields an empty list. The name-taken test relies on the mask matching .PKT as well.
    for (int r = platform::findFirst(mask, 39, found); r == 0; r = platform::findNext(found))
        out.push_back(found.name);
    return out;
}

std::vector<std::string> entriesAt(const Sandbox& box, char level) {
    std::vector<std::string> out;
    for (const std::string& e : logEntries(box))
        if (!e.empty() && e[0] == level) out.push_back(e.substr(e.find(' ', 7) + 1));
    return out;
}

// Everything up to the area name; the trailing blank lets a test append the area directly. Both
// message addresses carry points, so FMPT and TOPT have something to show.
const std::string kLine =
    "MAKEPKT \"Robot\" 2:5020/100.2 \"Far Sysop\" 2:5030/7.9 \"Status report\" ";

TEST(MakePktReal, NetmailAndEchomailPackets) {
    struct Case {
        std::string area, areaLine;
    };
    // The area name decides between netmail and echomail whatever its case: "netmail" gives no
    // AREA line either.
    for (const Case& c :
         {Case{"NETMAIL", ""}, Case{"netmail", ""}, Case{"FIDO.TEST", "AREA: FIDO.TEST\r"}}) {
        Sandbox box;
        // The packet's own addresses differ from the message's: the packet goes to 2:5030/1, the
        // message inside it to 2:5030/7.9. The password is nine characters long and must come back
        // cut to eight.
        layMakeNode(box, kLine + c.area + " note.tpl 2:5030/1 2:5020/100 123456789\n", "pkt");
        RunResult r = run(box);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::vector<std::string> made = packets(box, "pkt");
        ASSERT_EQ(made.size(), 1u) << box.read("pelorin.log");
        EXPECT_EQ(made[0].size(), 12u);
        // Eight lower-case hex digits, then the dot at index 8; with the extension that makes the
        // 12 characters checked above.
        EXPECT_EQ(made[0].find_first_not_of("0123456789abcdef"), 8u) << made[0];
        EXPECT_EQ(entriesAt(box, '%'), (std::vector<std::string>{"Created PKT"}));

        const std::string bytes = box.read("pkt/" + made[0]);
        const PacketHeaderFields h = readPacketHeader(bytes);
        EXPECT_EQ(h.destNode, 1);
        EXPECT_EQ(h.destNet, 5030);
        EXPECT_EQ(h.origNode, 100);
        EXPECT_EQ(h.origNet, 5020);
        EXPECT_EQ(h.origPoint, 0);
        EXPECT_EQ(h.password, "12345678");
        // The packet header takes 58 bytes. readPackedMessage moves `at` behind the message it
        // read, so what remains must be the two zero bytes alone.
        size_t at = 58;
        const PackedMessageFields m = readPackedMessage(bytes, at);
        EXPECT_EQ(bytes.substr(at), std::string(2, '\0')) << "the end mark, nothing behind it";
        EXPECT_EQ(m.attribute, 0x0101);
        EXPECT_EQ(m.origNode, 100);
        // The node of the message's addressee, not node 1 from the packet header.
        EXPECT_EQ(m.destNode, 7);
        EXPECT_EQ(m.toUserName, "Far Sysop");
        EXPECT_EQ(m.fromUserName, "Robot");
        EXPECT_EQ(m.subject, "Status report");
        // The file name is a serial in hex, and the MSGID inside must carry a later one, so the
        // two never share a number.
        const unsigned long serial = std::stoul(made[0].substr(0, 8), nullptr, 16);
        const std::string msgidAt = "\x01MSGID: 2:5020/100.2 ";
        const size_t hex = m.text.find(msgidAt) + msgidAt.size();
        ASSERT_LT(hex + 8, m.text.size());
        EXPECT_GT(std::stoul(m.text.substr(hex, 8), nullptr, 16), serial) << "the next serial";
        // The serial changes from run to run, so it is taken from the text itself; the rest of the
        // text can then be compared exactly.
        const std::string msgid = msgidAt + m.text.substr(hex, 8) + "\r";
        // AREA comes before the control lines, INTL has no points, and ~T is "Point", the
        // addressee of the message being tracked, not the "Far Sysop" of the new one.
        EXPECT_EQ(m.text, c.areaLine + kludge("INTL 2:5030/7 2:5020/100") + kludge("FMPT 2") +
                              kludge("TOPT 9") + msgid +
                              "Note for Point\r\r--- Pelorin 3.07/386 netmail tracker for "
                              "FidoNet nodes\r * Origin: Pelorin 3.07/386 netmail tracker for "
                              "FidoNet nodes (2:5020/100.2)\r")
            << c.area;
    }
}

TEST(MakePktReal, LinkPasswordGoesIntoThePacketWhenTheLineGivesNone) {
    struct Case {
        std::string words, password;
    };
    // In turn: a known link and no password in the line, a known link whose password the line
    // overrides, and an address without a link record, which gets an empty password.
    for (const Case& c : {Case{"2:5030/1", "LINKPW"}, Case{"2:5030/1 2:5020/100 mine", "mine"},
                          Case{"2:5030/2", ""}}) {
        Sandbox box;
        layMakeNode(box, kLine + "NETMAIL note.tpl " + c.words + "\n", "pkt");
        box.write("pelorin.lnk", layLinkRecord("2:5030/1", "LINKPW"));
        RunResult r = run(box);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::vector<std::string> made = packets(box, "pkt");
        ASSERT_EQ(made.size(), 1u) << box.read("pelorin.log");
        EXPECT_EQ(readPacketHeader(box.read("pkt/" + made[0])).password, c.password) << c.words;
        // The link's password may go into the packet but never into the log.
        EXPECT_EQ(box.read("pelorin.log").find("LINKPW"), std::string::npos);
    }
}

TEST(MakePktReal, EachPacketGetsANameNotTaken) {
    Sandbox box;
    layMakeNode(box, kLine + "NETMAIL note.tpl 2:5030/1\n" + kLine + "NETMAIL note.tpl 2:5030/1\n",
                "pkt");
    // Taken before the run, because new names start from the clock; the 40 names ahead leave room
    // for the seconds until the tracker gets there.
    const uint32_t start = static_cast<uint32_t>(platform::now());
    std::vector<std::string> taken;
    for (uint32_t s = start - 2; s <= start + 40; ++s) {
        char name[16];
        // Every third name is in upper case. A name that differs from a taken one only in case
        // must count as taken, even where the file system would allow both.
        std::snprintf(name, sizeof name, s % 3 ? "%08x.pkt" : "%08X.PKT", s);
        box.write(std::string("pkt/") + name, "taken");
        taken.push_back(name);
    }
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(entriesAt(box, '%'), (std::vector<std::string>{"Created PKT", "Created PKT"}));
    const std::vector<std::string> all = packets(box, "pkt");
    ASSERT_EQ(all.size(), taken.size() + 2);
    for (const std::string& name : taken) EXPECT_EQ(box.read("pkt/" + name), "taken") << name;
    size_t made = 0;
    // The content "taken" tells the laid files from the new packets, whose serials must lie beyond
    // the whole laid range.
    for (const std::string& name : all)
        if (box.read("pkt/" + name) != "taken") {
            EXPECT_GT(std::stoul(name.substr(0, 8), nullptr, 16), start + 40) << name;
            EXPECT_EQ(readPackedMessages(box.read("pkt/" + name)).size(), 1u);
            ++made;
        }
    EXPECT_EQ(made, 2u);
}

TEST(MakePktReal, EmptyPacketDirectoryIsTheCurrentOne) {
    Sandbox box;
    layMakeNode(box, kLine + "NETMAIL note.tpl 2:5030/1\n", "");
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(packets(box, "").size(), 1u) << box.read("pelorin.log");
}

TEST(MakePktReal, MissingTemplateOrFailedWriteLeavesNoPacket) {
    Sandbox box;
    layMakeNode(box, kLine + "NETMAIL gone.tpl 2:5030/1\n", "pkt");
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(packets(box, "pkt").empty());
    EXPECT_EQ(entriesAt(box, '!'), (std::vector<std::string>{"File not exist gone.tpl"}));

    // Fails the nth write, short write or close on a packet, with nth growing from 1 until the run
    // makes fewer such calls than that and the packet is created. Every earlier failure must leave
    // no packet and exactly one error.
    for (const std::string kind : {"write", "shortwrite", "close"}) {
        int nth = 1;
        for (;; ++nth) {
            // Ends the loop if the packet is never created.
            ASSERT_LT(nth, 30);
            Sandbox faulty;
            layMakeNode(faulty, kLine + "NETMAIL note.tpl 2:5030/1\n", "pkt");
            const std::string fault = kind + ":" + std::to_string(nth) + ":28:*.pkt";
            r = run(faulty, {"PELORIN_FAULTS=" + fault});
            ASSERT_EQ(r.exitCode, 0) << r.output;
            if (!entriesAt(faulty, '%').empty()) break;
            EXPECT_TRUE(packets(faulty, "pkt").empty()) << fault;
            const std::vector<std::string> errors = entriesAt(faulty, '!');
            ASSERT_EQ(errors.size(), 1u) << fault;
            EXPECT_EQ(errors[0].rfind("Can't write pkt/", 0), 0u) << fault;
        }
        // Leaving the loop at nth 1 would mean the fault never struck and the checks above never
        // ran.
        EXPECT_GT(nth, 1) << kind;
    }

    Sandbox noDirectory;
    layMakeNode(noDirectory, kLine + "NETMAIL note.tpl 2:5030/1\n", "pkt");
    // rmdir succeeds only on an empty directory, which pkt still is before the run. The tracker
    // must report the missing directory, not make it.
    ASSERT_EQ(::rmdir(noDirectory.path("pkt").c_str()), 0);
    r = run(noDirectory);
    const std::vector<std::string> errors = entriesAt(noDirectory, '!');
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Can't create pkt/", 0), 0u) << errors[0];
}

}  // namespace
}  // namespace fixtures
