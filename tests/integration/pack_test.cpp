// PACK and PACKPKT in runs of the real tracker: packets in the outbound read
// back at the layout's offsets, flavours and words, the flow line, busy-flag
// mode, damaged packets, and every packet write failing in turn.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/readback.h"
#include "platform/platform.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

// The name is net and node as four hex digits each: 5030 is 13a6 and 7 is 0007. The tests add the
// extension themselves, so one base serves the packet, the flow file and the busy flag of the
// node.
constexpr const char* kBase = "out/13a60007";  // 2:5030/7 in the main zone's outbound
// Runs see the clock at 24 Dec 2025 13:00:00 UTC.
constexpr const char* kVia = "\x01Via 2:5020/100 @20251224.130000.UTC+3 Pelorin 3.07/386\r";

// 1766581200 is the UTC time kVia and the packet header check are written for, and TZ=UTC keeps
// the machine's own zone out of the result.
RunResult run(const Sandbox& box, std::vector<std::string> env = {}) {
    env.insert(env.end(), {"PELORIN_NOW=1766581200", "TZ=UTC"});
    return runProgram(PELORUN_PATH, {"/Q"}, box.dir(), env);
}

// The +3 shows up only as the suffix in the Via line; the time printed before it stays 130000. The
// bits of clearBeforePack are taken out of the attribute before the message goes into the packet,
// and the bit of setAfterPack is added to the stored message afterwards.
CfgFields packConfig() {
    CfgFields cfg = nodeConfig();
    cfg.utcOffset = "+3";
    cfg.clearBeforePack = 0x47EC;
    cfg.setAfterPack = 0x0008;  // SNT
    return cfg;
}

// pelorin.msk gets a single entry, so pack.scr is the one script of the run. A test that needs
// other settings starts from packConfig() and passes its changed copy.
void layPackNode(const Sandbox& box, const std::string& script,
                 const CfgFields& cfg = packConfig()) {
    layNode(box, cfg);
    box.mkdir("out");
    box.write("pack.scr", script);
    box.write("pelorin.msk", layScriptEntry("pack.scr"));
}

// The fields set here name no zone. layMessageTo5030 supplies it through INTL; a test that lays
// this header without INTL leaves it to the tracker to arrive at zone 2.
HeaderFields headerTo5030(uint16_t attribute = 0x0181) {
    HeaderFields h;
    h.fromUserName = "Sysop";
    h.toUserName = "Far Node";
    h.subject = "Report";
    h.origNet = 5020;
    h.origNode = 100;
    h.destNet = 5030;
    h.destNode = 7;
    h.attribute = attribute;
    return h;
}

// From 2:5020/100 to 2:5030/7 with INTL and MSGID, the body as given.
void layMessageTo5030(const Sandbox& box, const std::string& name, const std::string& body,
                      uint16_t attribute = 0x0181) {
    box.write("netmail/" + name,
              layMessage(headerTo5030(attribute), kludge("INTL 2:5030/7 2:5020/100") +
                                                      kludge("MSGID: 2:5020/100 00000001") + body));
}

// The level is the first character of an entry, and the text starts after the first space found at
// index 7 or later, so an earlier space does not split it. An entry without such a space comes
// back whole, because npos + 1 wraps to 0.
std::vector<std::string> entriesAt(const Sandbox& box, char level) {
    std::vector<std::string> out;
    for (const std::string& e : logEntries(box))
        if (!e.empty() && e[0] == level) out.push_back(e.substr(e.find(' ', 7) + 1));
    return out;
}

// The first two addresses are those of the message and stay fixed even when the script line sends
// the packet elsewhere; only the last one follows the line.
std::string packedLine(const std::string& to = "2:5030/7") {
    return "Message From 2:5020/100 to 2:5030/7 Packed to " + to;
}

// One body lacks its closing CR and the other has it, so both ways of joining the Via line are
// covered. The second PACK finds the packet made by the first and has to put its message where the
// end mark was.
TEST(PackReal, TwoMessagesGoIntoOnePacketWithOneEndMark) {
    Sandbox box;
    layPackNode(box, "PACK\n");
    layMessageTo5030(box, "2.msg", "First, no line end");
    layMessageTo5030(box, "3.msg", "Second\r", 0x0011);
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(entriesAt(box, '+'), (std::vector<std::string>{packedLine(), packedLine()}));

    const std::string packet = box.read(std::string(kBase) + ".out");
    PacketHeaderFields h = readPacketHeader(packet);
    EXPECT_EQ(h.origNode, 100);
    EXPECT_EQ(h.origNet, 5020);
    EXPECT_EQ(h.destNode, 7);
    EXPECT_EQ(h.destNet, 5030);
    EXPECT_EQ(h.origZone, 2);
    EXPECT_EQ(h.destZone, 2);
    EXPECT_EQ(h.packetType, 2);
    EXPECT_EQ(h.capWord, 0x0001);
    EXPECT_EQ(h.password, "");
    // The packet header counts months from 0, so December is 11.
    EXPECT_EQ((std::vector<int>{h.year, h.month, h.day, h.hour, h.minute, h.second}),
              (std::vector<int>{2025, 11, 24, 13, 0, 0}))
        << "the run's clock";
    const auto messages = readPackedMessages(packet);
    ASSERT_EQ(messages.size(), 2u);
    const std::string kludges =
        kludge("INTL 2:5030/7 2:5020/100") + kludge("MSGID: 2:5020/100 00000001");
    EXPECT_EQ(messages[0].text, kludges + "First, no line end\r" + kVia)
        << "a CR before the Via line";
    EXPECT_EQ(messages[1].text, kludges + "Second\r" + kVia);
    EXPECT_EQ(messages[0].attribute, 0x0001) << "clearBeforePack 0x47EC over 0x0181";
    // 0x0011 shares no bit with 0x47EC, so it passes unchanged, while 0x0181 loses 0x0180.
    EXPECT_EQ(messages[1].attribute, 0x0011);
    EXPECT_EQ(messages[0].toUserName, "Far Node");
    EXPECT_EQ(messages[0].fromUserName, "Sysop");
    EXPECT_EQ(messages[0].subject, "Report");
    // This is not the run's clock of 24 Dec 2025: packing carries over the date of the message and
    // does not stamp a new one.
    EXPECT_EQ(messages[0].dateTime, "22 Dec 26  13:00:00");
    // The packet header takes 58 bytes, so the first message starts there. Each read moves end
    // past one message; after two of them just the two zero bytes of the end mark may remain. A
    // mark left between the messages would upset the second read.
    size_t end = 58;
    readPackedMessage(packet, end);
    readPackedMessage(packet, end);
    EXPECT_EQ(packet.substr(end), std::string(2, '\0')) << "one end mark, nothing behind it";

    // 0x0009 is 0x0001 | 0x0008 and 0x0019 is 0x0011 | 0x0008. The clearing therefore reaches the
    // stored header as well, whereas the added 0x0008 is absent from the copies in the packet.
    EXPECT_EQ(readMsgHeader(box.read("netmail/2.msg")).attribute, 0x0009);
    EXPECT_EQ(readMsgHeader(box.read("netmail/3.msg")).attribute, 0x0019);
}

TEST(PackReal, FlavoursWordsAndIntlInsertion) {
    struct Case {
        std::string line;
        uint16_t attribute;
        std::string packet;    // path made
        std::string via;       // address in the Via line
        std::string password;  // in the packet header
        uint16_t headerOrigNode;
        std::string destination;  // in the log line
    };
    // Without a flavour word the attribute decides (0x0002 gives .cut, 0x0200 gives .hut), but a
    // word wins over it: "normal" with 0x0002 still gives .out. The x stands where a flavour would
    // and gives .out too. 5040 is 13b0 in hex, a point gets its own file below the .pnt directory,
    // and "secret123" is cut to the eight characters the header holds.
    const Case cases[] = {
        {"PACK", 0x0002, "out/13a60007.cut", "2:5020/100", "", 100, "2:5030/7"},
        {"PACK", 0x0200, "out/13a60007.hut", "2:5020/100", "", 100, "2:5030/7"},
        {"PACK crash", 0, "out/13a60007.cut", "2:5020/100", "", 100, "2:5030/7"},
        {"PACK Hold", 0, "out/13a60007.hut", "2:5020/100", "", 100, "2:5030/7"},
        {"PACK direct", 0, "out/13a60007.dut", "2:5020/100", "", 100, "2:5030/7"},
        {"PACK imm", 0, "out/13a60007.iut", "2:5020/100", "", 100, "2:5030/7"},
        {"PACK normal", 0x0002, "out/13a60007.out", "2:5020/100", "", 100, "2:5030/7"},
        {"PACK x 2:5040/9 2:5020/200 secret123", 0, "out/13b00009.out", "2:5020/200", "secret12",
         200, "2:5040/9"},
        {"PACK x 2:5030/7.3", 0, "out/13a60007.pnt/00000003.out", "2:5020/100", "", 100,
         "2:5030/7.3"},
        {"PACKPKT", 0, "out/13a60007.pkt", "2:5020/100", "", 100, "2:5030/7"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        CfgFields cfg = packConfig();
        // With nothing cleared, the attribute in the packet can be compared directly with the one
        // of the case. The message below is laid without INTL, so the kludge expected in the text
        // can only come from insertIntl.
        cfg.clearBeforePack = 0;
        cfg.insertIntl = 1;
        layPackNode(box, c.line + "\n", cfg);
        HeaderFields h = headerTo5030(c.attribute);
        box.write("netmail/2.msg", layMessage(h, kludge("MSGID: 2:5020/100 00000001") + "Body\r"));
        RunResult r = run(box);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string packet = box.read(c.packet);
        ASSERT_FALSE(packet.empty()) << c.line << "\n" << box.read("pelorin.log");
        EXPECT_EQ(readPacketHeader(packet).password, c.password) << c.line;
        EXPECT_EQ(readPacketHeader(packet).origNode, c.headerOrigNode) << c.line;
        const auto messages = readPackedMessages(packet);
        ASSERT_EQ(messages.size(), 1u) << c.line;
        // The 0x0008 of setAfterPack must not show here, since it belongs to the stored message
        // and not to the copy sent.
        EXPECT_EQ(messages[0].attribute, c.attribute) << c.line;
        // The inserted INTL goes in front of MSGID and names the message's own addresses even when
        // the packet is for 2:5040/9. The origin given on the line changes just the Via address
        // and the packet header.
        EXPECT_EQ(messages[0].text, kludge("INTL 2:5030/7 2:5020/100") +
                                        kludge("MSGID: 2:5020/100 00000001") + "Body\r\x01Via " +
                                        c.via + " @20251224.130000.UTC+3 Pelorin 3.07/386\r")
            << c.line;
        EXPECT_EQ(entriesAt(box, '+'), (std::vector<std::string>{packedLine(c.destination)}))
            << c.line;
    }
}

// pelorin.lnk gives the password where the line gives none; the line's word
// still wins. Links match all four address parts, and their domain only
// where the destination has one too. The password never reaches the log.
TEST(PackReal, LinkPasswordGoesIntoThePacketWhenTheLineGivesNone) {
    struct Case {
        std::string line;
        std::string packet;
        std::string password;
    };
    // FIDONET finds the record for fidonet, so case does not count in domains. 2:5060/1@fidonet
    // gets no password because its record names another domain, and 2:5030/8 has no record at all.
    // The point 2:5030/7.3 takes its own record and not the one of its node.
    const Case cases[] = {
        {"PACK", "out/13a60007.out", "LINKPW8X"},
        {"PACKPKT", "out/13a60007.pkt", "LINKPW8X"},
        {"PACK x 2:5030/7 2:5020/100 own", "out/13a60007.out", "own"},
        {"PACK x 2:5030/7.3", "out/13a60007.pnt/00000003.out", "POINT"},
        {"PACK x 2:5040/9@FIDONET", "out/13b00009.out", "FORTY"},
        {"PACK x 2:5040/9", "out/13b00009.out", "FORTY"},
        {"PACK x 2:5060/1@fidonet", "out/13c40001.out", ""},
        {"PACK x 2:5030/8", "out/13a60008.out", ""},
    };
    for (const Case& c : cases) {
        Sandbox box;
        layPackNode(box, c.line + "\n");
        // 2:5030/7 appears twice on purpose: the first record must win, so SECOND may not turn up
        // in a packet. For that the order of the records matters.
        box.write("pelorin.lnk", layLinkRecord("2:5030/7", "LINKPW8X") +
                                     layLinkRecord("2:5030/7.3", "POINT") +
                                     layLinkRecord("2:5040/9@fidonet", "FORTY") +
                                     layLinkRecord("2:5060/1@othernet", "OTHER") +
                                     layLinkRecord("2:5030/7", "SECOND"));
        layMessageTo5030(box, "2.msg", "Body\r");
        RunResult r = run(box);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string packet = box.read(c.packet);
        ASSERT_FALSE(packet.empty()) << c.line << "\n" << box.read("pelorin.log");
        EXPECT_EQ(readPacketHeader(packet).password, c.password) << c.line;
        const std::string log = box.read("pelorin.log");
        for (const char* secret : {"LINKPW8X", "POINT", "FORTY", "OTHER", "SECOND"})
            EXPECT_EQ(log.find(secret), std::string::npos) << c.line << "\n" << log;
    }
}

TEST(PackReal, PackPktListsItsPacketOnceWhenItMakesIt) {
    Sandbox box;
    // Both lines run for both messages, which makes four packings into the same packet. Only the
    // very first creates it and lists it, with no flavour, in .flo; "PACKPKT crash" then finds it
    // there and adds no .clo.
    layPackNode(box, "PACKPKT\nPACKPKT crash\n");
    layMessageTo5030(box, "2.msg", "One\r");
    layMessageTo5030(box, "3.msg", "Two\r");
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Comparing the whole file also proves that the later packings added no second line.
    EXPECT_EQ(box.read(std::string(kBase) + ".flo"), std::string("^") + kBase + ".pkt\r\n");
    EXPECT_FALSE(box.exists(std::string(kBase) + ".clo")) << "the packet existed by then";
    EXPECT_EQ(readPackedMessages(box.read(std::string(kBase) + ".pkt")).size(), 4u);
    EXPECT_EQ(entriesAt(box, '+').size(), 4u);
}

TEST(PackReal, DamagedPacketIsLeftAsItIs) {
    // A packet without messages is 60 bytes: the header of 58 and the end mark of 2. The three
    // damages are an end mark cut in half, bytes behind the end mark, and a pair after the header
    // that is neither an end mark nor the start of a message.
    const Bytes sound = layPacket({}, {});
    const std::string damaged[] = {
        std::string(asText(sound)).substr(0, 59),
        std::string(asText(sound)) + "garbage",
        std::string(asText(sound)).substr(0, 58) + "\x01\x02",
    };
    for (const std::string& bytes : damaged) {
        Sandbox box;
        layPackNode(box, "PACK\n");
        layMessageTo5030(box, "2.msg", "Body\r");
        box.write(std::string(kBase) + ".out", bytes);
        const std::string message = box.read("netmail/2.msg");
        RunResult r = run(box);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // The bytes must match exactly: the tracker may neither repair the packet nor append to
        // it, and the message stays unmarked so that it can be packed later.
        EXPECT_EQ(box.read(std::string(kBase) + ".out"), bytes);
        EXPECT_EQ(box.read("netmail/2.msg"), message);
        EXPECT_EQ(entriesAt(box, '!'),
                  (std::vector<std::string>{"Can't create " + std::string(kBase) + ".out"}));
        EXPECT_TRUE(entriesAt(box, '+').empty());
    }
}

TEST(PackReal, BusyFlagModeWaitsForTheMailerAndRemovesItsFlag) {
    Sandbox box;
    layPackNode(box, "BUSYSYSTEMFLAGS\nPACK\nPACKPKT\n");
    layMessageTo5030(box, "2.msg", "Body\r");
    box.write(std::string(kBase) + ".bsy", "mailer");
    RunResult r;
    // The thread writes r, so r may be read only after join(). The main thread meanwhile plays the
    // mailer and watches the log.
    std::thread tracker([&] { r = run(box); });
    // The flag goes only once the tracker waits for it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // If the line never comes, the loop gives up after 30 seconds and the flag is removed anyway,
    // so a tracker held by it can finish and join() returns. The log check at the end then fails.
    while (box.read("pelorin.log").find("Waiting for busy system 2:5030/7") == std::string::npos &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // This has to come before the flag is removed, as the tracker may write at once afterwards. It
    // must not be an ASSERT: returning while the thread is still joinable would end the whole test
    // program.
    EXPECT_FALSE(box.exists(std::string(kBase) + ".out")) << "nothing written while busy";
    platform::removeFile(box.path(std::string(kBase) + ".bsy"));
    tracker.join();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readPackedMessages(box.read(std::string(kBase) + ".out")).size(), 1u);
    EXPECT_EQ(readPackedMessages(box.read(std::string(kBase) + ".pkt")).size(), 1u);
    EXPECT_FALSE(box.exists(std::string(kBase) + ".bsy"));
    // A single waiting line for two actions: PACKPKT finds the node free after PACK waited for it.
    EXPECT_EQ(entriesAt(box, '+'), (std::vector<std::string>{"Waiting for busy system 2:5030/7",
                                                             packedLine(), packedLine()}));
}

// A mailer's flag left behind held the run for ever, and every later cron
// run found "Pelorin is busy". The wait now ends after --busy-wait seconds:
// the action is skipped with a false result and the message stays as it was
// for a later run. A second message for the node in the same run does not
// wait again.
TEST(PackReal, ABusyWaitEndsAfterItsLimitAndLeavesTheMessageForALaterRun) {
    Sandbox box;
    // A false result of PACK falls through to OUTLOG and QUIT; a true one jumps to DELETE. So the
    // log entry shows that the skip reached the script, and a vanished message shows that the
    // packing did.
    layPackNode(box,
                "BUSYSYSTEMFLAGS\nNOBREAK\nPACK\nJE packed\nOUTLOG left for later\nQUIT\n"
                ":packed\nDELETE\n");
    layMessageTo5030(box, "2.msg", "Body\r");
    layMessageTo5030(box, "3.msg", "Body\r");
    box.write(std::string(kBase) + ".bsy", "mailer");
    const std::string message = box.read("netmail/2.msg");
    const std::string skipped = "Busy system 2:5030/7, skipped";
    // The log is removed first so that the entries checked belong to this run alone. The clock is
    // not set here, as nothing below depends on it.
    const auto runWaiting = [&](const char* seconds) {
        std::remove(box.path("pelorin.log").c_str());
        return runProgram(PELORUN_PATH, {"/Q", "--busy-wait", seconds}, box.dir());
    };
    struct Case {
        const char* seconds;
        std::vector<std::string> bso;
    };
    // With a limit of 1 the first message waits and the second is skipped straight away, hence one
    // waiting line but two skipped lines. With 0 there is no wait at all, so no waiting line
    // either.
    for (const Case& c : {Case{"1", {"Waiting for busy system 2:5030/7"}}, Case{"0", {}}}) {
        const RunResult r = runWaiting(c.seconds);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(entriesAt(box, '+'), c.bso) << c.seconds;
        EXPECT_EQ(entriesAt(box, '!'), (std::vector<std::string>{skipped, skipped}));
        EXPECT_EQ(entriesAt(box, '-'),
                  (std::vector<std::string>{"left for later", "left for later"}));
        EXPECT_FALSE(box.exists(std::string(kBase) + ".out"));
        // The content is compared too: the tracker must neither remove nor rewrite a flag that is
        // not its own. Its own pelorin.bsy has to go, or the next run would find the tracker busy.
        EXPECT_EQ(box.read(std::string(kBase) + ".bsy"), "mailer");
        EXPECT_EQ(box.read("netmail/2.msg"), message);
        EXPECT_FALSE(box.exists("pelorin.bsy"));
    }
    // Once the node is free, the limit of 0 must not hinder the packing: both messages that were
    // left behind now go out and are deleted.
    platform::removeFile(box.path(std::string(kBase) + ".bsy"));
    EXPECT_EQ(runWaiting("0").exitCode, 0);
    EXPECT_EQ(readPackedMessages(box.read(std::string(kBase) + ".out")).size(), 2u);
    EXPECT_FALSE(box.exists("netmail/2.msg"));
    EXPECT_FALSE(box.exists("netmail/3.msg"));

    // 86401 is one second more than a day. The newline after the value in the expected text makes
    // sure the value is printed complete, which matters most for the empty one.
    for (const char* bad : {"x", "-1", "", "86401"}) {
        const RunResult r = runWaiting(bad);
        EXPECT_EQ(r.exitCode, 3) << bad;
        EXPECT_NE(r.output.find(std::string("Bad value for command line argument : --busy-wait ") +
                                bad + "\n"),
                  std::string::npos)
            << r.output;
    }
}

TEST(PackReal, FailedOpenOfThePacketRemovesTheBusyFlag) {
    Sandbox box;
    layPackNode(box, "BUSYSYSTEMFLAGS\nPACK\n");
    layMessageTo5030(box, "2.msg", "Body\r");
    box.mkdir(std::string(kBase) + ".out");  // neither opened nor created
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(entriesAt(box, '!'),
              (std::vector<std::string>{"Can't create " + std::string(kBase) + ".out"}));
    // The flag is taken before the packet is opened, so this failure path has to give it back, or
    // the node would look busy to later runs.
    EXPECT_FALSE(box.exists(std::string(kBase) + ".bsy"));
}

// Every write into the packet failing in turn (a plain error and a short
// write): the packet holds exactly the messages it held before, as a valid
// packet, and the message is not marked sent.
TEST(PackReal, EveryFailedPacketWriteKeepsThePacketAndTheMessage) {
    PacketHeaderFields ph;
    ph.origNode = 100;
    ph.origNet = 5020;
    ph.destNode = 7;
    ph.destNet = 5030;
    PackedMessageFields earlier;
    earlier.toUserName = "Far Node";
    earlier.fromUserName = "Sysop";
    earlier.subject = "Earlier";
    earlier.text = "Packed before\r";
    // One message is already in this packet, so a failed append can be told from a packet that was
    // emptied or cut short.
    const Bytes existing = layPacket(ph, {earlier});
    struct Case {
        std::string script, kind, pattern, packet;
        bool exists;
    };
    // With exists set the packet is laid beforehand and must survive; otherwise the run creates it
    // and must take it away again. The last case fails the write to the stored message instead,
    // after which the packet has to be put back as well.
    const Case cases[] = {
        {"PACK\n", "write", "*.?ut", "out/13a60007.out", true},
        {"PACK\n", "shortwrite", "*.?ut", "out/13a60007.out", true},
        {"PACK\n", "write", "*.?ut", "out/13a60007.out", false},
        {"PACK\n", "shortwrite", "*.?ut", "out/13a60007.out", false},
        {"PACKPKT\n", "write", "*.pkt", "out/13a60007.pkt", true},
        {"PACKPKT\n", "shortwrite", "*.pkt", "out/13a60007.pkt", false},
        {"PACK\n", "write", "*.msg", "out/13a60007.out", true},
    };
    for (const Case& c : cases) {
        int nth = 1;
        // Each round fails a later write in a new sandbox. If a packing needs N writes, rounds 1
        // to N fail and round N + 1 succeeds, which ends the loop; the limit of 30 stops a loop
        // that would never get there.
        for (;; ++nth) {
            ASSERT_LT(nth, 30) << c.kind;
            Sandbox box;
            layPackNode(box, c.script);
            layMessageTo5030(box, "2.msg", "Body\r");
            if (c.exists) box.write(c.packet, existing);
            const std::string message = box.read("netmail/2.msg");
            const std::string fault = c.kind + ":" + std::to_string(nth) + ":28:" + c.pattern;
            RunResult r = run(box, {"PELORIN_FAULTS=" + fault});
            ASSERT_EQ(r.exitCode, 0) << fault << r.output;
            // A '+' entry means the message was packed, so the nth write was never reached and
            // there are no more to fail.
            if (!entriesAt(box, '+').empty()) break;
            if (c.exists)
                EXPECT_EQ(box.read(c.packet), std::string(asText(existing))) << fault;
            else
                EXPECT_FALSE(box.exists(c.packet)) << fault;
            EXPECT_EQ(box.read("netmail/2.msg"), message) << fault;
            const std::vector<std::string> errors = entriesAt(box, '!');
            ASSERT_EQ(errors.size(), 1u) << fault;
            EXPECT_EQ(errors[0].rfind("Can't write ", 0), 0u) << fault;
        }
        // Had the pattern matched no file, the first round would succeed and the checks above
        // would never run; nth would then still be 1.
        EXPECT_GT(nth, 1) << c.kind << " " << c.pattern << ": no write was failed";
    }
}

TEST(PackReal, PackPktRemovesAPacketItCouldNotList) {
    // The faults hit the opening, the writing and the closing of the flow file in turn.
    for (const std::string fault : {"open:1:13:*.flo", "write:1:28:*.flo", "close:1:28:*.flo"}) {
        Sandbox box;
        layPackNode(box, "PACKPKT\n");
        layMessageTo5030(box, "2.msg", "Body\r");
        const std::string message = box.read("netmail/2.msg");
        RunResult r = run(box, {"PELORIN_FAULTS=" + fault});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // A packet is listed only by the action that creates it. If an unlisted one stayed behind,
        // later runs would add to it and still not list it, so it has to be removed.
        EXPECT_FALSE(box.exists(std::string(kBase) + ".pkt")) << fault;
        EXPECT_EQ(box.read("netmail/2.msg"), message) << fault;
        EXPECT_TRUE(entriesAt(box, '+').empty()) << fault;
        EXPECT_EQ(entriesAt(box, '!').size(), 1u) << fault << box.read("pelorin.log");
    }
}

}  // namespace
}  // namespace fixtures
