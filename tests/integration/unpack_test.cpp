// /U: packets laid byte by byte in in/ unpacked by the real tracker into
// netmail/, checked at the stored-header offsets; damaged packets, and the
// fault seam at every file call of the unpacking.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "background_run.h"
#include "fixtures/readback.h"
#include "platform/platform.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

// /F moves the scan from netmail/ to in/, where these tests lay no .msg file. The unpacked
// messages are then left as stored, and the log gets a closing "Nothing to do" warning that the
// exact log comparisons below include.
const std::vector<std::string> kUnpackOnly = {"/F", "in/*.msg", "/U", "in", "netmail"};

// `env` is how a test reaches the fault seam: PELORIN_FAULTS=kind:nth:errno, with an optional
// :pattern for the file. "rename:1:13:u.pkt" makes the first rename of u.pkt fail with errno 13,
// permission denied.
RunResult run(const Sandbox& box, const std::vector<std::string>& args,
              const std::vector<std::string>& env = {}) {
    return runProgram(PELORUN_PATH, args, box.dir(), env);
}

// The node with a script that does nothing and an empty in/ for the packets.
void layUnpackNode(const Sandbox& box) {
    layNode(box);
    box.write("pelorin.msk", layScriptEntry("quiet.scr"));
    box.write("quiet.scr", "; nothing to do\n");
    box.mkdir("in");
}

// Names and subject are derived from `toName`, so "Jane" also gives "Sender Jane" and "About Jane"
// and a stored message can be told from its neighbours. The origin and destination nets and nodes
// differ, so a swap of the two shows up in expectStored.
PackedMessageFields netmail(const std::string& toName, const std::string& text) {
    PackedMessageFields m;
    m.origNode = 1;
    m.destNode = 100;
    m.origNet = 5021;
    m.destNet = 5020;
    m.attribute = 0x0001;
    m.cost = 7;
    m.dateTime = "23 Dec 26  10:11:12";
    m.toUserName = toName;
    m.fromUserName = "Sender " + toName;
    m.subject = "About " + toName;
    m.text = text;
    return m;
}

// Lays a packet with the default header and its end mark; tests that need a broken one cut or
// extend these bytes, or join the header and messages themselves.
std::string packet(const std::vector<PackedMessageFields>& messages) {
    return std::string(asText(layPacket(PacketHeaderFields{}, messages)));
}

// The message files of a directory in number order.
std::vector<std::string> storedNames(const Sandbox& box, const std::string& dir = "netmail") {
    std::vector<std::string> names;
    platform::FindState found;
    // Nothing is sorted here: the order is the one findFirst and findNext give, and callers that
    // index the result depend on it.
    for (int r = platform::findFirst(box.path(dir + "/*.msg"), 39, found); r == 0;
         r = platform::findNext(found))
        names.push_back(found.name);
    return names;
}

// The unpacked form of a netmail: its header fields and text and one NUL.
void expectStored(const std::string& bytes, const PackedMessageFields& m) {
    HeaderFields h = readMsgHeader(bytes);
    EXPECT_EQ(h.fromUserName, m.fromUserName);
    EXPECT_EQ(h.toUserName, m.toUserName);
    // With the file attach bit set the subject is rewritten to name files in the packet directory,
    // so the test concerned checks it by itself.
    if ((m.attribute & 0x0010) == 0) {
        EXPECT_EQ(h.subject, m.subject);
    }
    EXPECT_EQ(h.dateTime, m.dateTime);
    EXPECT_EQ(h.origNode, m.origNode);
    EXPECT_EQ(h.destNode, m.destNode);
    EXPECT_EQ(h.origNet, m.origNet);
    EXPECT_EQ(h.destNet, m.destNet);
    EXPECT_EQ(h.cost, m.cost);
    // Bits outside 0x7413 are dropped on storing: 0xFFFF in the packet becomes 0x7413, while
    // 0x0001 stays as it is.
    EXPECT_EQ(h.attribute, m.attribute & 0x7413);
    // A packed message has no place for these fields, so they must be stored as zero instead of
    // holding leftover bytes.
    EXPECT_EQ(
        h.timesRead + h.destZone + h.origZone + h.destPoint + h.origPoint + h.replyTo + h.nextReply,
        0);
    // The comparison runs from the end of the 190-byte header to the end of the file, so a missing
    // NUL, a second one or leftover bytes all fail it.
    EXPECT_EQ(bytes.substr(190), m.text + std::string(1, '\0'));
}

// Relies on logEntries keeping the level as the first character: '!' for errors, '^' for warnings.
// The run summary starts with '#' and is left out, so a test can compare the whole list.
std::vector<std::string> errorsAndWarnings(const Sandbox& box) {
    std::vector<std::string> out;
    for (const std::string& e : logEntries(box))
        if (!e.empty() && (e[0] == '!' || e[0] == '^')) out.push_back(e);
    return out;
}

TEST(Unpack, TwoNetmailsBecomeTwoMessagesThenThePacketGoesAndTheScanRuns) {
    Sandbox box;
    layUnpackNode(box);
    PackedMessageFields first = netmail("Jane", kludge("INTL 2:5020/100 2:5021/1") + "Hi\r");
    PackedMessageFields second = netmail("John", "no kludges, no CR");
    // All bits are set, among them file attach, so each word of the subject "About John" is taken
    // as a file name and gets in/ before it.
    second.attribute = 0xFFFF;
    box.write("in/a.pkt", packet({first, second}));
    RunResult r = run(box, {"/U", "in", "netmail"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Netmail : Unpacking in/a.pkt\n"), std::string::npos) << r.output;

    ASSERT_EQ(storedNames(box), (std::vector<std::string>{"1.msg", "2.msg"}));
    expectStored(box.read("netmail/1.msg"), first);
    expectStored(box.read("netmail/2.msg"), second);
    EXPECT_EQ(readMsgHeader(box.read("netmail/2.msg")).attribute, 0x7413);
    EXPECT_EQ(readMsgHeader(box.read("netmail/2.msg")).subject, "in/About in/John");  // ATT
    EXPECT_FALSE(box.exists("in/a.pkt"));

    // One line for the packet, none per message; the scan then reads both.
    std::vector<std::string> log = logEntries(box);
    // Stops the test before the indexing below when the log is too short.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "# PLRN  Unpacking in/a.pkt");
    EXPECT_EQ(log[1], "~ PLRN netmail/1.msg Scaning : netmail/1.msg");
    EXPECT_TRUE(hasEntry(box, "~ PLRN netmail/2.msg Scaning : netmail/2.msg"));
}

TEST(Unpack, PacketsAreFoundInAnyLetterCaseInNameOrderAndEachUnpackOptionRuns) {
    Sandbox box;
    layUnpackNode(box);
    box.mkdir("in2");
    // By byte value "B.PKT" would come before "a.Pkt"; the expected order a, B shows that letter
    // case is ignored in sorting as well as in matching.
    box.write("in/B.PKT", packet({netmail("Second", "b\r")}));
    box.write("in/a.Pkt", packet({netmail("First", "a\r")}));
    box.write("in2/c.pkt", packet({netmail("Third", "c\r")}));
    box.write("in/a.msg", "not a packet name");
    // The second /U continues the numbering of the first, so its message becomes 3.msg. Its
    // directories end in a slash, which must not be doubled: the log shows in2/c.pkt.
    RunResult r = run(box, {"/F", "in/*.msg", "/U", "in", "netmail", "/U", "in2/", "netmail/"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(storedNames(box), (std::vector<std::string>{"1.msg", "2.msg", "3.msg"}));
    EXPECT_EQ(readMsgHeader(box.read("netmail/1.msg")).toUserName, "First");
    EXPECT_EQ(readMsgHeader(box.read("netmail/2.msg")).toUserName, "Second");
    EXPECT_EQ(readMsgHeader(box.read("netmail/3.msg")).toUserName, "Third");
    std::vector<std::string> log = logEntries(box);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], "# PLRN  Unpacking in/a.Pkt");
    EXPECT_EQ(log[1], "# PLRN  Unpacking in/B.PKT");
    EXPECT_EQ(log[2], "# PLRN  Unpacking in2/c.pkt");
    EXPECT_TRUE(box.exists("in/a.msg"));
}

TEST(Unpack, EmptyDirectoriesMeanTheCurrentOne) {
    Sandbox box;
    layUnpackNode(box);
    // The packet lies in the sandbox root, the working directory of the run. With an empty
    // directory the logged path is the bare name, without a leading slash.
    box.write("x.pkt", packet({netmail("Here", "text\r")}));
    RunResult r = run(box, {"/F", "in/*.msg", "/U", "", ""});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(box.exists("x.pkt"));
    expectStored(box.read("1.msg"), netmail("Here", "text\r"));
    EXPECT_TRUE(hasEntry(box, "# PLRN  Unpacking x.pkt"));
}

TEST(Unpack, APacketHoldingEchomailStaysWholeAndNothingOfItIsStored) {
    // Netmail before the echomail, after it, and an echomail text cut by the
    // end of the packet: the survey finds it before anything is stored.
    PackedMessageFields echo = netmail("All", "area:TEST.ECHO\rbody\r");
    const std::string cutEcho = std::string(asText(layPacketHeader({}))) +
                                std::string(asText(layPackedMessage(netmail("Jane", "x\r")))) +
                                std::string(asText(layPackedMessage(echo))).substr(0, 130);
    const std::vector<std::string> packets = {
        packet({netmail("Jane", "first\r"), echo, netmail("Late", "x\r")}),
        packet({echo, netmail("Late", "x\r")}), cutEcho};
    for (const std::string& bytes : packets) {
        SCOPED_TRACE(bytes.size());
        Sandbox box;
        layUnpackNode(box);
        box.write("in/e.pkt", bytes);
        // The packet stays in in/, so later runs meet it again. Each pass must give the same
        // warning, leave the same bytes and store nothing.
        for (int pass = 1; pass <= 3; ++pass) {
            RunResult r = run(box, kUnpackOnly);
            ASSERT_EQ(r.exitCode, 0) << r.output;
            EXPECT_EQ(box.read("in/e.pkt"), bytes);
            EXPECT_EQ(errorsAndWarnings(box),
                      (std::vector<std::string>{"^ PLRN in/e.pkt PKT contains echomail",
                                                "^ PLRN  Nothing to do"}));
            // Without this the next pass would compare its expected two lines with the entries of
            // earlier passes as well.
            std::remove(box.path("pelorin.log").c_str());
            EXPECT_TRUE(storedNames(box).empty());
        }
    }
}

TEST(Unpack, FileAttachSubjectNamesTheFilesInThePacketDirectory) {
    struct Case {
        std::string packetDirectory;  // as given to /U
        std::string subject;
        std::string expected;
    };
    // The subject is split at spaces, each word loses everything up to its last slash, backslash
    // or colon, and the packet directory goes in front. "c:b.arj" becomes in/b.arj, runs of spaces
    // shrink to one and a trailing space goes. "D:\\X\\" leaves an empty name and so just in/,
    // while an empty subject has no word and stays empty. In the last case 43 + 1 + 43 = 87
    // characters are cut to 71, which leaves 24 of the b's.
    const std::vector<Case> cases = {
        {"in", "C:\\OUT\\A.ZIP B.ZIP", "in/A.ZIP in/B.ZIP"},
        {"in/", "/var/out/a.zip   c:b.arj ", "in/a.zip in/b.arj"},
        {"in\\", "D:\\X\\", "in/"},
        {"in", "", ""},
        // Cut to the field: 71 characters.
        {"in", std::string(40, 'a') + " " + std::string(40, 'b'),
         ("in/" + std::string(40, 'a') + " in/" + std::string(40, 'b')).substr(0, 71)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        Sandbox box;
        layUnpackNode(box);
        PackedMessageFields attach = netmail("Jane", "files\r");
        attach.attribute = 0x0011;
        attach.subject = c.subject;
        box.write("in/f.pkt", packet({attach}));
        RunResult r = run(box, {"/F", "in/*.msg", "/U", c.packetDirectory, "netmail"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        HeaderFields h = readMsgHeader(box.read("netmail/1.msg"));
        EXPECT_EQ(h.subject, c.expected);
        EXPECT_EQ(h.attribute, 0x0011);
    }
}

TEST(Unpack, NoPacketsIsAWarningAndTheScanGoesOn) {
    Sandbox box;
    layUnpackNode(box);
    box.mkdir("in/x.pkt");  // a directory is no packet
    layPlainMessage(box, "5.msg");
    // The second /U names a directory that does not exist: it logs an error and then the same
    // warning as the first. Neither ends the run, and with no /F the scan still reaches 5.msg.
    RunResult r = run(box, {"/U", "in", "netmail", "/U", "missing", "netmail"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> log = logEntries(box);
    ASSERT_GE(log.size(), 3u);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "^ PLRN  No PKT files found");
    EXPECT_EQ(log[1], "! PLRN  Can't read directory missing: No such file or directory");
    EXPECT_EQ(log[2], "^ PLRN  No PKT files found");
    EXPECT_EQ(log[3], "~ PLRN netmail/5.msg Scaning : netmail/5.msg");
}

TEST(Unpack, FilesThatAreNoType2PacketStay) {
    PacketHeaderFields type0;
    type0.packetType = 0;
    // The packet type is the two bytes at offset 18 of the header, so 19 bytes end in the middle
    // of it and the type cannot be told. A header cut at 40 bytes does have its type and is
    // treated as a damaged packet instead, in a test further down.
    const std::vector<std::string> files = {
        std::string(asText(layPacket(type0, {netmail("Jane", "x\r")}))),
        "abc",
        std::string(asText(layPacketHeader({}))).substr(0, 19),
        "",
    };
    for (const std::string& bytes : files) {
        SCOPED_TRACE(bytes.size());
        Sandbox box;
        layUnpackNode(box);
        box.write("in/n.pkt", bytes);
        RunResult r = run(box, kUnpackOnly);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // Such a file keeps its name and its bytes; it is not renamed to .bad as a damaged packet
        // is.
        EXPECT_EQ(box.read("in/n.pkt"), bytes);
        EXPECT_EQ(errorsAndWarnings(box),
                  (std::vector<std::string>{"^ PLRN in/n.pkt Not a Type-2 packet",
                                            "^ PLRN  Nothing to do"}));
        EXPECT_TRUE(storedNames(box).empty());
    }
}

TEST(Unpack, AnUnreadablePacketIsReportedAndTheNextOneStillUnpacks) {
    Sandbox box;
    layUnpackNode(box);
    box.write("in/1.pkt", packet({netmail("Locked", "x\r")}));
    box.write("in/2.pkt", packet({netmail("Open", "y\r")}));
    ::chmod(box.path("in/1.pkt").c_str(), 0);
    // Root reads whatever the mode says: the seam refuses the open instead.
    std::vector<std::string> env;
    // The fault is open, first call, errno 13, for 1.pkt, which gives the same "Permission denied"
    // text that the file mode causes for other users.
    if (::geteuid() == 0) env.push_back("PELORIN_FAULTS=open:1:13:1.pkt");
    RunResult r = run(box, kUnpackOnly, env);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(errorsAndWarnings(box).front(), "! PLRN  Can't open in/1.pkt: Permission denied");
    EXPECT_TRUE(box.exists("in/1.pkt"));
    EXPECT_FALSE(box.exists("in/2.pkt"));
    ASSERT_EQ(storedNames(box).size(), 1u);
    // The refused packet used up no message number, so the message of the second one is 1.msg.
    EXPECT_EQ(readMsgHeader(box.read("netmail/1.msg")).toUserName, "Open");
}

TEST(Unpack, DamagedPacketsKeepTheirWholeMessagesAndAreRenamedBad) {
    PackedMessageFields whole = netmail("Jane", "whole\r");
    PackedMessageFields cut = netmail("John", "the text runs on");
    const std::string header = std::string(asText(layPacketHeader({})));
    const std::string first = std::string(asText(layPackedMessage(whole)));
    const std::string second = std::string(asText(layPackedMessage(cut)));
    const std::string end(2, '\0');
    // The packet header is 58 bytes. Jane's message is 14 fixed bytes, 20 for the date, 5 + 12 +
    // 11 for the names and subject and 7 for the text, 69 in all, so the next item starts at
    // offset 127.
    const size_t afterFirst = 58 + first.size();
    struct Case {
        std::string name;
        std::string bytes;
        size_t messages;  // stored, Jane's
        size_t offset;    // in the log line
    };
    // The logged offset is where the item that could not be read starts, not where the bytes run
    // out: every cut inside John's message gives 127. A cut header gives 0, a header with nothing
    // valid after it gives 58, and junk after the two-byte end mark gives 127 + 2 = 129.
    const std::vector<Case> cases = {
        {"header cut", header.substr(0, 40), 0, 0},
        {"header only", header, 0, 58},
        {"end mark cut", header + first + std::string(1, '\0'), 1, afterFirst},
        {"no end mark", header + first, 1, afterFirst},
        {"in the fixed part", header + first + second.substr(0, 9), 1, afterFirst},
        {"in the names", header + first + second.substr(0, 40), 1, afterFirst},
        {"in the text", header + first + second.substr(0, second.size() - 5), 1, afterFirst},
        {"text without NUL", header + first + second.substr(0, second.size() - 1), 1, afterFirst},
        {"bytes after the end mark", header + first + end + "junk", 1, afterFirst + 2},
        {"short garbage after the header", header + std::string(13, '\x7f'), 0, 58},
        {"garbage after the header", header + std::string(200, '\xff'), 0, 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        layUnpackNode(box);
        box.write("in/t.pkt", c.bytes);
        // The second run must find no packet any more: in/t.bad is not taken as one, so Jane's
        // message is not stored twice.
        for (int pass = 1; pass <= 2; ++pass) {
            RunResult r = run(box, kUnpackOnly);
            ASSERT_EQ(r.exitCode, 0) << r.output;
        }
        EXPECT_FALSE(box.exists("in/t.pkt"));
        EXPECT_EQ(box.read("in/t.bad"), c.bytes);
        EXPECT_TRUE(hasEntry(box, "! PLRN  Damaged packet in/t.pkt at offset " +
                                      std::to_string(c.offset) + ", kept as in/t.bad"));
        std::vector<std::string> names = storedNames(box);
        ASSERT_EQ(names.size(), c.messages);
        for (const std::string& name : names) expectStored(box.read("netmail/" + name), whole);
    }
}

TEST(Unpack, ADamagedPacketTakesAFreeBadNameOrStaysWhenItCannotBeRenamed) {
    Sandbox box;
    layUnpackNode(box);
    // The cut at 100 is 42 bytes into the message that starts at 58, within its names, so there is
    // no whole message to store.
    const std::string cut = packet({netmail("Jane", "x\r")}).substr(0, 100);
    box.write("in/t.bad", "older");
    // A directory occupies a name as much as a file does: t.bad and t-1.bad are both taken, so the
    // packet goes to t-2.bad and the older file keeps its content.
    box.mkdir("in/t-1.bad");
    box.write("in/t.pkt", cut);
    RunResult r = run(box, kUnpackOnly);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(box.read("in/t.bad"), "older");
    EXPECT_EQ(box.read("in/t-2.bad"), cut);
    EXPECT_TRUE(hasEntry(box, "! PLRN  Damaged packet in/t.pkt at offset 58, kept as in/t-2.bad"));

    // A rename that fails keeps the packet as it was and stores nothing of it.
    box.write("in/u.pkt", packet({netmail("Jane", "x\r")}) + "junk");
    r = run(box, kUnpackOnly, {"PELORIN_FAULTS=rename:1:13:u.pkt"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(hasEntry(box, "! PLRN  Can't rename in/u.pkt: Permission denied"));
    EXPECT_TRUE(box.exists("in/u.pkt"));
    EXPECT_TRUE(storedNames(box).empty());
}

TEST(Unpack, LongTextsAreCutToTheirFieldsWithTheirNul) {
    Sandbox box;
    layUnpackNode(box);
    // dateTime read up to its NUL, not as 20 bytes; a 300-byte name is read as
    // 254 characters, one is lost and the other 45 are the next field.
    std::string bytes = std::string(asText(layPacketHeader({})));
    // The 14 fixed bytes of a packed message: the message type 2 in the low byte first, and zeros
    // for everything else.
    bytes += std::string(1, '\2') + std::string(13, '\0');
    bytes += "Thursday 24 December 2026 at noon" + std::string(1, '\0');
    // No separate sender is laid. The 45 characters left over from the long name, 300 - 254 - 1,
    // are read as fromUserName, and the subject after them still lands in its own field.
    bytes += std::string(254, 'T') + "L" + std::string(45, 'F') + std::string(1, '\0');
    bytes += std::string(100, 'S') + std::string(1, '\0');
    bytes += "text\r" + std::string(1, '\0') + std::string(2, '\0');
    box.write("in/l.pkt", bytes);
    RunResult r = run(box, kUnpackOnly);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string stored = box.read("netmail/1.msg");
    HeaderFields h = readMsgHeader(stored);
    // Stored fields hold one character less than their size: 19 of 20 for the date, 35 of 36 for
    // the names and 71 of 72 for the subject.
    EXPECT_EQ(h.dateTime, "Thursday 24 Decembe");
    EXPECT_EQ(h.toUserName, std::string(35, 'T'));
    EXPECT_EQ(h.fromUserName, std::string(35, 'F'));
    EXPECT_EQ(h.subject, std::string(71, 'S'));
    // Each field keeps its NUL.
    EXPECT_EQ(stored[35], '\0');
    // The fields lie at 0-35, 36-71, 72-143 and 144-163, so these offsets are the last byte of
    // each.
    EXPECT_EQ(stored[71], '\0');
    EXPECT_EQ(stored[143], '\0');
    EXPECT_EQ(stored[163], '\0');
    EXPECT_EQ(stored.substr(190), "text\r" + std::string(1, '\0'));
}

// A sandbox in memory where the system has one (/dev/shm): the test below
// makes 65,536 files, which on a disk shared with other tests costs them all.
class MemorySandbox {
  public:
    // TMPDIR is changed just while the Sandbox is made and then put back, or unset if it was not
    // set, so programs started later inherit the old value. The value is copied first because
    // setenv may invalidate the pointer from getenv; after that `old` serves as a yes or no.
    MemorySandbox() {
        const char* old = std::getenv("TMPDIR");
        if (old) saved_ = old;
        // Used as a test of whether /dev/shm exists; the time itself is not needed. Without it the
        // sandbox goes where TMPDIR already pointed.
        if (platform::modificationTime("/dev/shm", unused_)) ::setenv("TMPDIR", "/dev/shm", 1);
        box_ = std::make_unique<Sandbox>();
        if (old)
            ::setenv("TMPDIR", saved_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    const Sandbox& box() const { return *box_; }

  private:
    std::string saved_;
    int64_t unused_ = 0;
    // Held by pointer because the Sandbox must be made in the constructor's body, between the two
    // changes of TMPDIR; a plain member would be made before either.
    std::unique_ptr<Sandbox> box_;
};

TEST(Unpack, APacketOfAHundredThousandMessagesFillsTheNumbersAndStays) {
    MemorySandbox memory;
    const Sandbox& box = memory.box();
    layUnpackNode(box);
    // More messages than the 65,536 numbers there are, and all alike, so any stored file can be
    // compared with messages[0].
    std::vector<PackedMessageFields> messages(100000, netmail("Many", "text\r"));
    const std::string bytes = packet(messages);
    box.write("in/big.pkt", bytes);
    RunResult r = run(box, kUnpackOnly);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Numbers are 16 bits: 1.msg to 65535.msg, then 0.msg, then none is free.
    std::vector<std::string> names = storedNames(box);
    ASSERT_EQ(names.size(), 65536u);
    // storedNames gives number order, so 0.msg comes first although it was the last number to be
    // used.
    EXPECT_EQ(names.front(), "0.msg");
    EXPECT_EQ(names.back(), "65535.msg");
    expectStored(box.read("netmail/0.msg"), messages[0]);
    expectStored(box.read("netmail/65535.msg"), messages[0]);
    EXPECT_TRUE(hasEntry(box, "! PLRN  Can't unpack in/big.pkt"));
    // The messages stored before the numbers ran out stay, and so does the packet, unchanged,
    // since part of it has no place yet.
    EXPECT_EQ(box.read("in/big.pkt"), bytes);
}

TEST(Unpack, ASignalStopsBetweenPacketsAndCostsNoMessage) {
    MemorySandbox memory;
    const Sandbox& box = memory.box();
    layUnpackNode(box);
    const size_t perPacket = 1000;
    const std::string bytes =
        packet(std::vector<PackedMessageFields>(perPacket, netmail("M", "t\r")));
    const int packets = 100;
    for (int i = 1; i <= packets; ++i) box.write("in/" + std::to_string(i) + ".pkt", bytes);
    BackgroundRun run(box, {"/Q", "/F", "in/*.msg", "/U", "in", "netmail"});
    ASSERT_TRUE(run.waitUntilOwner());
    // Signalled once the unpacking is under way.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The wait also ends when the run is over or 30 seconds have passed, so a run that stores
    // nothing fails the checks below instead of hanging the test.
    while (!box.exists("netmail/1.msg") && !run.hasEnded() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run.signal(SIGTERM);
    RunResult r = run.finish();
    // 143 is 128 + 15, the usual exit status for an end by SIGTERM.
    EXPECT_EQ(r.exitCode, 143) << r.output;
    EXPECT_NE(entriesBeforeSummary(box).back().find("Interrupted by signal 15"), std::string::npos);
    // Each packet was stored whole and deleted, or left as it was.
    size_t left = 0;
    for (int i = 1; i <= packets; ++i) {
        std::string name = "in/" + std::to_string(i) + ".pkt";
        if (!box.exists(name)) continue;
        EXPECT_EQ(box.read(name), bytes) << name;
        ++left;
    }
    // At least one packet must be left and at least one gone, or the count below would say nothing
    // about a stop between packets.
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, static_cast<size_t>(packets));
    // Ties messages to packets: with 90 packets left, exactly 10 * 1000 messages must be there. A
    // packet stored in part would break the equation.
    EXPECT_EQ(storedNames(box).size(), (packets - left) * perPacket);
}

// Three netmails, the second with a text of two copy chunks and more.
std::vector<PackedMessageFields> threeNetmails() {
    // The second text is 150,001 bytes, more than two blocks of 64 KB (131,072), so a fault can
    // strike in the middle of a message that is already partly written.
    return {netmail("One", kludge("MSGID: 2:5021/1 00000001") + "first\r"),
            netmail("Two", std::string(150000, 'x') + "\r"), netmail("Three", "third\r")};
}

// The messages of netmail/ are `expected` from the first on, each whole.
void expectStoredInOrder(const Sandbox& box, const std::vector<PackedMessageFields>& expected,
                         size_t count) {
    std::vector<std::string> names = storedNames(box);
    // A failed ASSERT leaves this helper but not its caller, which goes on with its own checks.
    ASSERT_EQ(names.size(), count);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(names[i]);
        // The modulo starts `expected` again from its first message should `count` be larger than
        // the list.
        expectStored(box.read("netmail/" + names[i]), expected[i % expected.size()]);
    }
}

// With the nth call of a kind failing, for n = 1, 2, ... until a run is no
// longer hurt by it: a hurt run logs "Can't unpack", keeps the packet as it
// was and only whole messages; the next run without faults then stores the
// whole packet behind them and deletes it.
void expectFaultsCostNothing(const std::string& kind, const std::string& pattern,
                             const std::vector<int>& calls,
                             const std::vector<PackedMessageFields>& messages = threeNetmails()) {
    const std::string bytes = packet(messages);
    // Guards the list of calls itself: if it ends before a run gets through unhurt, later calls
    // were left untried and the test fails.
    bool reachedEnd = false;
    for (int nth : calls) {
        SCOPED_TRACE(kind + " " + std::to_string(nth));
        Sandbox box;
        layUnpackNode(box);
        box.write("in/p.pkt", bytes);
        // For example "write:3:28:*.msg": the third write to a message file fails with errno 28,
        // no space left on the device.
        const std::string fault = kind + ":" + std::to_string(nth) + ":28:" + pattern;
        RunResult r = run(box, kUnpackOnly, {"PELORIN_FAULTS=" + fault});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // The fault met no call of the unpacking, so the run must look like one without faults,
        // and higher numbers would show nothing new.
        if (!hasEntry(box, "! PLRN  Can't unpack in/p.pkt")) {
            EXPECT_FALSE(box.exists("in/p.pkt"));
            expectStoredInOrder(box, messages, messages.size());
            reachedEnd = true;
            break;
        }
        EXPECT_EQ(box.read("in/p.pkt"), bytes);
        size_t before = storedNames(box).size();
        // All messages may already be stored in a failed run, as when the sync after them fails,
        // so equality is allowed.
        ASSERT_LE(before, messages.size());
        expectStoredInOrder(box, messages, before);

        // Run without the fault. The packet starts again from its first message behind those kept:
        // if One was stored before, netmail/ then holds One, One, Two, Three. A message may come
        // twice, but none is lost.
        r = run(box, kUnpackOnly);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_FALSE(box.exists("in/p.pkt"));
        std::vector<PackedMessageFields> expected(
            messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(before));
        expected.insert(expected.end(), messages.begin(), messages.end());
        std::vector<std::string> names = storedNames(box);
        ASSERT_EQ(names.size(), expected.size());
        for (size_t i = 0; i < names.size(); ++i)
            expectStored(box.read("netmail/" + names[i]), expected[i]);
    }
    EXPECT_TRUE(reachedEnd) << kind << ": every call tried failed the unpacking";
}

std::vector<int> oneTo(int last) {
    std::vector<int> out;
    for (int n = 1; n <= last; ++n) out.push_back(n);
    return out;
}

TEST(UnpackFaults, AFailingCreateWriteOrCloseOfAMessageKeepsThePacket) {
    // The pattern limits the count to message files, so calls on the packet or the log do not use
    // up numbers. 30 is a bound, and the helper fails if it turns out too low.
    for (const char* kind : {"open", "write", "shortwrite", "close"})
        expectFaultsCostNothing(kind, "*.msg", oneTo(30));
}

TEST(UnpackFaults, AFailingReadOfThePacketOrSyncKeepsIt) {
    // A packet under 1 MiB is read whole in one call.
    expectFaultsCostNothing("read", "p.pkt", oneTo(2));
    // A longer one: its first MiB, then a call per 64 KB block, 19 for the
    // survey and 19 for the storing.
    std::vector<PackedMessageFields> longer = threeNetmails();
    // The text alone is over 1 MiB (1,048,576 bytes). Its 1,200,001 bytes need 19 blocks of 64 KB,
    // so there are 1 + 19 + 19 = 39 reads to fail, and the 40th run goes through.
    longer[1].text = std::string(1200000, 'x') + "\r";
    expectFaultsCostNothing("read", "p.pkt", oneTo(40), longer);
    // Call 1 is the sync of netmail/ and has to fail the packet; with 2 nothing is hit, which
    // shows there is one such sync in a run.
    expectFaultsCostNothing("sync", "netmail", {1, 2});
}

TEST(UnpackFaults, AFailedSyncKeepsEveryPacketItWasFor) {
    Sandbox box;
    layUnpackNode(box);
    box.write("in/1.pkt", packet({netmail("One", "x\r")}));
    box.write("in/2.pkt", packet({netmail("Two", "y\r")}));
    // Errno 5 is an I/O error, and without a pattern the first sync of any file is hit. Both
    // packets depend on that one sync, so neither may be deleted, though both messages have been
    // written and stay.
    RunResult r = run(box, kUnpackOnly, {"PELORIN_FAULTS=sync:1:5"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(errorsAndWarnings(box),
              (std::vector<std::string>{"! PLRN  Can't unpack in/1.pkt",
                                        "! PLRN  Can't unpack in/2.pkt", "^ PLRN  Nothing to do"}));
    EXPECT_TRUE(box.exists("in/1.pkt"));
    EXPECT_TRUE(box.exists("in/2.pkt"));
    EXPECT_EQ(storedNames(box).size(), 2u);
}

TEST(UnpackFaults, APacketThatCannotBeDeletedIsReported) {
    Sandbox box;
    layUnpackNode(box);
    box.write("in/p.pkt", packet({netmail("Jane", "x\r")}));
    RunResult r = run(box, kUnpackOnly, {"PELORIN_FAULTS=unlink:1:13:p.pkt"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Deleting comes after storing, so the message is kept and the failure is about the packet
    // alone, with a text of its own.
    EXPECT_TRUE(hasEntry(box, "! PLRN  Can't erase in/p.pkt"));
    EXPECT_TRUE(box.exists("in/p.pkt"));
    EXPECT_EQ(storedNames(box).size(), 1u);
}

TEST(UnpackFaults, AFileSizeLimitCostsNoMessageAndNoPacket) {
    Sandbox box;
    layUnpackNode(box);
    const std::vector<PackedMessageFields> messages = threeNetmails();
    const std::string bytes = packet(messages);
    box.write("in/p.pkt", bytes);
    // 64 KB: the log and the small messages fit, the second message does not.
    RunResult r = runProgram("/bin/sh",
                             {"-c", std::string("ulimit -f 64 && exec ") + PELORUN_PATH +
                                        " /F none/*.msg /U in netmail"},
                             box.dir());
    // By default a write past the limit ends a process with SIGXFSZ. Exit code 0 shows that the
    // tracker outlives it and handles it as a failed write.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(hasEntry(box, "! PLRN  Can't unpack in/p.pkt"));
    EXPECT_EQ(box.read("in/p.pkt"), bytes);
    // The first message stays, nothing remains of the second, and the third is not tried.
    expectStoredInOrder(box, messages, 1);

    r = run(box, kUnpackOnly);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(box.exists("in/p.pkt"));
    std::vector<std::string> names = storedNames(box);
    // One message from the limited run and three from this one: names[0] and names[1] both hold
    // the first netmail, and names[2] has the long text whole.
    ASSERT_EQ(names.size(), 4u);
    expectStored(box.read("netmail/" + names[1]), messages[0]);
    expectStored(box.read("netmail/" + names[2]), messages[1]);
}

}  // namespace
}  // namespace fixtures
