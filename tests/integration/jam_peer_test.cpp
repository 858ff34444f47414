// A JAM base written by WRITETOJAMECHO, read and kept by independent
// implementations: crashmail exports its messages into a packet, which is read
// back at the packet layout's offsets (sender, receiver, subject, text,
// MSGID), and tosses echomail into it, keeping what the tracker posted;
// jamnntpd lists and serves the postings from the base as written.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/background.h"
#include "fixtures/peers.h"
#include "fixtures/readback.h"
#include "platform/platform.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

// Checks the tracker's JAM bases by handing them to other programs and comparing what comes back.
// Each test works in its own Sandbox: the tracker runs first and writes echo/test, then a peer's
// configuration is laid around that base, the peer runs, and its packet, its replies or the base
// itself are read back. The export test writes its own script because it needs controlled sizes,
// while the other two get their base from postTo. layCrashmailNode serves both crashmail tests,
// once over a copy of the base and once over the base itself.
bool crashmailInstalled() { return platform::fileExists("/usr/bin/crashmail"); }

// crashmail node 2:5020/999 with the JAM area TEST at `area`, exporting to
// 2:5020/1.
void layCrashmailNode(const Sandbox& box, const std::string& area = "peer/test") {
    for (const char* dir : {"inbound", "outbound", "tmp", "pkt", "cmnet", "bad", "peer"})
        box.mkdir(dir);
    const std::string& d = box.dir();
    std::string prefs = "SYSOP \"Test Peer\"\n";
    prefs += "LOGFILE \"" + d + "/crashmail.log\"\nLOGLEVEL 5\n";
    prefs += "DUPEFILE \"" + d + "/crashmail.dupes\" 200\nDUPEMODE IGNORE\nLOOPMODE IGNORE\n";
    prefs += "DEFAULTZONE 2\n";
    prefs += "INBOUND \"" + d + "/inbound\"\nOUTBOUND \"" + d + "/outbound\"\n";
    prefs += "TEMPDIR \"" + d + "/tmp\"\nCREATEPKTDIR \"" + d + "/tmp\"\n";
    prefs += "PACKETDIR \"" + d + "/pkt\"\n";
    prefs += "AKA 2:5020/999\nDOMAIN \"fidonet\"\nNOROUTE\n";
    prefs += "NETMAIL \"NETMAIL\" 2:5020/999 MSG \"" + d + "/cmnet\"\n";
    prefs += "AREA \"BAD\" 2:5020/999 MSG \"" + d + "/bad\"\n";
    prefs += "NODE 2:5020/1 \"\" \"\"\n";
    // The EXPORT line applies to the AREA line before it. It names the node that SCAN packs for,
    // which is also the sender of the packet the toss test lays in inbound/.
    prefs += "AREA \"TEST\" 2:5020/999 JAM \"" + d + "/" + area + "\"\nEXPORT 2:5020/1\n";
    box.write("crashmail.prefs", prefs);
}

// crashmail decodes JAM numbers through plain char: every byte of the numbers
// it reads must stay below 0x80 for its reading to be right.
bool readableThroughPlainChar(uint32_t value) {
    // Looks at each of the four bytes in turn: 0x0144 passes (0x44, 0x01, 0, 0), while 0x0180
    // fails on its lowest byte.
    for (int shift = 0; shift < 32; shift += 8)
        if (((value >> shift) & 0xFF) >= 0x80) return false;
    return true;
}

TEST(JamPeer, CrashmailExportsWhatWriteToJamEchoPosted) {
    if (!crashmailInstalled()) {
        // On a CI machine a missing peer is a failure, so the check can't drop out unnoticed;
        // elsewhere the test is skipped.
        if (std::getenv("CI")) FAIL() << "crashmail is not installed (scripts/install-deps.sh)";
        GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
    }
    Sandbox box;
    layNode(box);
    layPlainMessage(box, "1.msg");
    box.mkdir("echo");
    // Sizes chosen so that lengths and offsets keep every byte below 0x80.
    std::string tpl = "Hello from ~F,\r";
    while (tpl.size() < 150) tpl += "this line only gives the text its length.\r";
    // The loop stops at 183 characters, 15 plus four lines of 42. With ~F filled in and the
    // closing lines expected below, the text comes to 324 bytes, 0x0144, so both bytes are low.
    box.write("echo.tpl", tpl);
    const std::string from = "Echo Poster With Long Name";
    // 8 + 119 = 127 characters, the longest a subfield may be here while its length stays below
    // 0x80.
    const std::string subject = "Subject " + std::string(119, 's');
    const std::vector<std::string> to = {"All Readers Of This Echo 1",
                                         "All Readers Of This Echo 2"};
    std::string script;
    // Both commands stand in one script, so a single run over the one message writes both
    // postings, in the order of `to`.
    for (const std::string& name : to)
        script += "WRITETOJAMECHO echo/test \"" + from + "\" 2:5020/999@fidonet \"" + name +
                  "\" echo.tpl \"" + subject + "\"\n";
    box.write("jam.scr", script);
    box.write("pelorin.msk", layScriptEntry("jam.scr"));
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const std::string jhr = box.read("echo/test.jhr");
    const std::string jdx = box.read("echo/test.jdx");
    ASSERT_EQ(jdx.size(), 16u);
    // The second header follows the first directly: 1024 bytes of base header, 76 of fixed message
    // header, then the subfields. With 300 bytes of subfields it would start at 1400.
    const size_t secondAt = 1024 + 76 + size_t{readJamMessageHeader(jhr, 1024).subfieldLen};
    // Checks the fixture before the peer runs: a size or offset with a high byte would make
    // crashmail misread a sound base, and the failure would look like the tracker's.
    for (size_t at : {size_t{1024}, secondAt}) {
        JamMessageHeaderFields h = readJamMessageHeader(jhr, at);
        for (uint32_t v : {h.subfieldLen, h.txtOffset, h.txtLen, static_cast<uint32_t>(at)})
            ASSERT_TRUE(readableThroughPlainChar(v)) << "fixture sizes: " << v << " at " << at;
        for (const JamSubfield& s : readJamSubfields(jhr, at))
            ASSERT_LT(s.data.size(), 0x80u) << "fixture sizes: " << s.data;
    }

    layCrashmailNode(box);
    // crashmail gets a copy of all four files of the base, so whatever it writes while scanning
    // leaves echo/test alone.
    for (const char* ext : {".jhr", ".jdx", ".jdt", ".jlr"})
        box.write(std::string("peer/test") + ext, box.read(std::string("echo/test") + ext));
    RunResult scan = runProgram("/usr/bin/crashmail",
                                {"SETTINGS", box.path("crashmail.prefs"), "SCAN"}, box.dir());
    ASSERT_EQ(scan.exitCode, 0) << scan.output;
    ASSERT_NE(scan.output.find("2 messages exported"), std::string::npos) << scan.output;

    platform::FindState found;
    // crashmail picks the packet's name, so it is searched for by pattern. Only the first match is
    // read, and the count below therefore needs both messages in that one packet.
    ASSERT_EQ(platform::findFirst(box.path("pkt/*.pkt"), platform::kSearchAttributes, found), 0)
        << scan.output;
    const std::vector<PackedMessageFields> messages =
        readPackedMessages(box.read("pkt/" + found.name));
    ASSERT_EQ(messages.size(), 2u);
    // The template's first line is replaced by its filled-in form; the rest must arrive unchanged,
    // followed by the tear and origin lines.
    const std::string text = "Hello from Sysop,\r" + tpl.substr(tpl.find('\r') + 1) +
                             "\r--- Pelorin 3.07/386 netmail tracker for FidoNet nodes"
                             "\r * Origin: Pelorin 3.07/386 netmail tracker for FidoNet nodes "
                             "(2:5020/999@fidonet)";
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i].fromUserName, from);
        EXPECT_EQ(messages[i].toUserName, to[i]);
        // 71 characters are left of the 127: "Subject " and 63 times "s".
        EXPECT_EQ(messages[i].subject, subject.substr(0, 71));  // the packet's field
        const std::string& t = messages[i].text;
        ASSERT_EQ(t.rfind("AREA:TEST\r\x01MSGID: 2:5020/999@fidonet ", 0), 0u) << t;
        // The body starts after the carriage return that ends the MSGID line. Comparing only
        // text.size() characters leaves the serial number before it and any lines crashmail adds
        // after it out of the check.
        const size_t body = t.find('\r', t.find("MSGID")) + 1;
        EXPECT_EQ(t.substr(body, text.size()), text);
    }
}

// One posting for each of `readers` into the new base echo/test, from a
// template with Unix line ends; the run's exit code.
int postTo(const Sandbox& box, const std::vector<std::string>& readers) {
    layNode(box);
    layPlainMessage(box, "1.msg");
    box.mkdir("echo");
    box.write("echo.tpl", "Hello from ~F,\nthis is the second line.\n");
    std::string script;
    // The postings follow the order of `readers`, and each subject repeats its reader's name, so a
    // listing shows which posting was served.
    for (const std::string& to : readers)
        script += "WRITETOJAMECHO echo/test \"Echo Poster\" 2:5020/999@fidonet \"" + to +
                  "\" echo.tpl \"Notice for " + to + "\"\n";
    box.write("jam.scr", script);
    box.write("pelorin.msk", layScriptEntry("jam.scr"));
    return runProgram(PELORUN_PATH, {"/Q"}, box.dir()).exitCode;
}

// The sender names of the base's messages, through its index.
std::vector<std::string> senderNames(const Sandbox& box) {
    const std::string jhr = box.read("echo/test.jhr");
    const std::string jdx = box.read("echo/test.jdx");
    std::vector<std::string> names;
    for (size_t at = 0; at + 8 <= jdx.size(); at += 8) {
        // The second half of an 8-byte index record is the header's offset, lowest byte first: 00
        // 04 00 00 gives 1024. Without the uint8_t casts a byte from 0x80 up could be
        // sign-extended and spoil the higher bits.
        const uint32_t offset = static_cast<uint8_t>(jdx[at + 4]) |
                                static_cast<uint32_t>(static_cast<uint8_t>(jdx[at + 5])) << 8 |
                                static_cast<uint32_t>(static_cast<uint8_t>(jdx[at + 6])) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(jdx[at + 7])) << 24;
        // Subfield 2 is the sender's name. A message without one adds nothing, so the list can be
        // shorter than the index.
        for (const JamSubfield& f : readJamSubfields(jhr, offset))
            if (f.loId == 2) names.push_back(f.data);
    }
    return names;
}

TEST(JamPeer, CrashmailTossesIntoTheTrackersBaseAndKeepsItsPostings) {
    if (!peerPresent("/usr/bin/crashmail", "crashmail")) return;
    Sandbox box;
    ASSERT_EQ(postTo(box, {"Reader One", "Reader Two"}), 0);
    EXPECT_TRUE(box.exists("echo/test.jlr"));
    EXPECT_EQ(box.read("echo/test.jlr"), "");

    // The area is the tracker's own base this time, not a copy, so the toss appends to the files
    // the tracker wrote.
    layCrashmailNode(box, "echo/test");
    // The addresses must agree with the prefs: from 2:5020/1, the NODE there, to 2:5020/999, its
    // AKA. The zone goes into both pairs of zone fields.
    PacketHeaderFields ph;
    ph.origNode = 1;
    ph.origNet = 5020;
    ph.origZone = ph.qOrigZone = 2;
    ph.destNode = 999;
    ph.destNet = 5020;
    ph.destZone = ph.qDestZone = 2;
    PackedMessageFields m;
    m.origNode = 1;
    m.origNet = 5020;
    m.destNode = 999;
    m.destNet = 5020;
    m.fromUserName = "Far Poster";
    m.toUserName = "All";
    m.subject = "Tossed";
    m.text =
        "AREA:TEST\r\x01MSGID: 2:5020/1 12345678\rTossed text.\r--- x\r * Origin: x "
        "(2:5020/1)\rSEEN-BY: 5020/1 999\r\x01PATH: 5020/1\r";
    box.write("inbound/00000001.pkt", layPacket(ph, {m}));
    RunResult toss = runProgram("/usr/bin/crashmail",
                                {"SETTINGS", box.path("crashmail.prefs"), "TOSS"}, box.dir());
    ASSERT_EQ(toss.exitCode, 0) << toss.output;
    const std::string log = box.read("crashmail.log");
    // This log line would mean that crashmail had started a new base instead of accepting the
    // existing one.
    EXPECT_EQ(log.find("Creating JAM messagebase"), std::string::npos) << log;
    EXPECT_EQ(senderNames(box),
              (std::vector<std::string>{"Echo Poster", "Echo Poster", "Far Poster"}))
        << toss.output << log;
    // The count in the base header is kept apart from the index, so it is checked as well.
    EXPECT_EQ(readJamBaseHeader(box.read("echo/test.jhr")).activeMsgs, 3u);
}

// One NNTP client session on 127.0.0.1:`port`: sends each command and keeps
// every reply (a multi-line reply up to its "." line); empty when no
// connection could be made within 30 seconds (the server may still be starting).
std::vector<std::string> nntpSession(int port, const std::vector<std::string>& commands) {
    int fd = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
        // Each attempt takes a new socket, and the failed one is closed first, so that waiting for
        // the server doesn't use up descriptors.
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (fd < 0) return {};
    // The limit holds for each recv, so a server that falls silent ends the read instead of
    // hanging the test.
    timeval limit{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Holds bytes received beyond the current line. If "211 x\r\n1\ty" arrives at once, "211 x" is
    // returned and "1\ty" waits for the next readLine.
    std::string pending;
    auto readLine = [&](std::string& line) {
        for (;;) {
            const size_t end = pending.find("\r\n");
            if (end != std::string::npos) {
                line = pending.substr(0, end);
                pending.erase(0, end + 2);
                return true;
            }
            char buffer[4096];
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return false;
            pending.append(buffer, static_cast<size_t>(got));
        }
    };
    auto readReply = [&](bool multiLine) {
        std::string reply, line;
        if (!readLine(reply)) return reply;
        // Only a reply starting with 2 is followed by a text block; after an error status, waiting
        // for the "." line would last until the timeout.
        if (!multiLine || (reply.rfind('2', 0) != 0)) return reply;
        while (readLine(line) && line != ".") reply += "\n" + line;
        return reply;
    };
    // The server greets first, so replies[0] is the greeting and the reply to command i is
    // replies[i + 1].
    std::vector<std::string> replies{readReply(false)};
    for (const std::string& command : commands) {
        const std::string sent = command + "\r\n";
        // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE could end
        // the whole test program. Stopping early leaves fewer replies, which the caller's count
        // shows.
        if (send(fd, sent.data(), sent.size(), MSG_NOSIGNAL) < 0) break;
        const bool multiLine = command.rfind("XOVER", 0) == 0 || command.rfind("BODY", 0) == 0 ||
                               command.rfind("HEAD", 0) == 0;
        replies.push_back(readReply(multiLine));
    }
    close(fd);
    return replies;
}

// A port of 127.0.0.1 that nothing listens on at the moment.
int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The port is still zero when bind is called, so the system picks a free one and getsockname
    // tells which. If either fails, 0 is returned.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// Debian's 64-bit jamnntpd reads ".jdx" at a 16-byte stride: of a sound
// index of four 8-byte records it takes the first and the third as its
// messages 1 and 2, which it must then serve from the tracker's base as
// written.
TEST(JamPeer, JamnntpdListsThePostingsFromTheBaseAsWritten) {
    if (!peerPresent("/usr/sbin/jamnntpd", "jamnntpd")) return;
    Sandbox box;
    ASSERT_EQ(postTo(box, {"Reader One", "Reader Two", "Reader Three", "Reader Four"}), 0);
    // Taken before the server starts, for the comparison at the end.
    const std::string before = box.read("echo/test.jhr") + box.read("echo/test.jdt");
    box.write("nntp.groups", "TEST A 2:5020/999 " + box.path("echo/test") + "\n");
    box.write("nntp.allow", "127.0.0.1 A -\n");
    box.write("nntp.users", "");
    const int port = freePort();
    ASSERT_NE(port, 0);
    // `timeout` ends the server after 60 seconds even if nothing else stops it, and passes on the
    // SIGTERM sent below.
    BackgroundProgram server("timeout",
                             {"60", "/usr/sbin/jamnntpd", "-port", std::to_string(port), "-groups",
                              box.path("nntp.groups"), "-allow", box.path("nntp.allow"), "-users",
                              box.path("nntp.users"), "-xlat", "/etc/jamnntpd.xlat", "-logfile",
                              box.path("nntp.log"), "-noecholog", "-noencode"},
                             box.dir(), box.path("nntp.out"));
    const std::vector<std::string> replies =
        nntpSession(port, {"GROUP TEST", "XOVER 1-2", "BODY 2", "QUIT"});
    server.signal(SIGTERM);
    server.wait(10);
    // Five replies: the greeting and one for each of the four commands.
    ASSERT_EQ(replies.size(), 5u) << server.output() << box.read("nntp.log");
    EXPECT_EQ(replies[1].rfind("211 2 1 2 TEST", 0), 0u) << replies[1];
    // Readers One and Three are the index's first and third records. The leading line break ties
    // each number to the start of its line.
    for (const char* line : {"\n1\tNotice for Reader One\t\"Echo Poster -> Reader One\"",
                             "\n2\tNotice for Reader Three\t\"Echo Poster -> Reader Three\""})
        EXPECT_NE(replies[2].find(line), std::string::npos) << replies[2];
    EXPECT_NE(replies[3].find("\nHello from Sysop,\nthis is the second line.\n\n--- Pelorin "),
              std::string::npos)
        << replies[3];
    EXPECT_EQ(box.read("echo/test.jhr") + box.read("echo/test.jdt"), before)
        << "read in place, not rewritten";
}

}  // namespace
}  // namespace fixtures
