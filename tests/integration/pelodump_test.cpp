// pelodump: stored messages, packets and JAM bases laid by offset and written
// by the tracker, the kinds recognised from names and contents, and damaged,
// empty and random files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

RunResult dumpFiles(const Sandbox& box, const std::vector<std::string>& args) {
    return runProgram(PELODUMP_PATH, args, box.dir());
}

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Only a complete line matches, leading spaces included, so a packet's own field is told apart
// from the indented field of a message in it.
bool hasLine(const std::string& output, const std::string& line) {
    return ("\n" + output + "\n").find("\n" + line + "\n") != std::string::npos;
}

HeaderFields sampleHeader() {
    HeaderFields h;
    h.fromUserName = "John Doe";
    // 36 characters leave no room for a NUL in the field, so the reader must stop at the field's
    // end and say so rather than run on into the subject.
    h.toUserName = std::string(36, 'T');
    h.subject = "Hello";
    h.origNet = 5020;
    h.origNode = 2;
    h.destNet = 5020;
    h.destNode = 1;
    // The value is 0x0001 + 0x0080 + 0x0100 + 0x0400; the dump names the first three, and 0x0400
    // shows only in the hex number.
    h.attribute = 0x0581;  // PVT K/S LOC and the bit without a name
    return h;
}

// Each piece tries one rule of the text display: two kludges (24 and 26 bytes with their ^A and
// CR), an ESC that must be escaped, a CR LF that ends one line and not two, an empty line, and a
// last line without CR. With 18, 1 and 9 bytes for the rest the body is 78 bytes long.
const std::string kSampleBody = kludge("INTL 2:5020/1 2:5020/2") +
                                kludge("MSGID: 2:5020/2 1234abcd") + "Hello\x1B[31m world\r\n" +
                                "\r" + "last line";

TEST(PeloDump, StoredMessageFieldByField) {
    Sandbox box;
    box.write("12.msg", layMessage(sampleHeader(), kSampleBody));
    RunResult r = dumpFiles(box, {"12.msg"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Compares the whole output, so any added, lost or reordered line fails. The size is 190 bytes
    // of header, 78 of text and the closing NUL, 269 in all.
    EXPECT_EQ(r.output,
              "== 12.msg\n"
              "Stored message, 269 bytes\n"
              "From:          John Doe\n"
              "To:            TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT  (fills its field, no NUL)\n"
              "Subject:       Hello\n"
              "Date:          22 Dec 26  13:00:00\n"
              "Times read:    0\n"
              "Dest node:     1\n"
              "Orig node:     2\n"
              "Cost:          0\n"
              "Orig net:      5020\n"
              "Dest net:      5020\n"
              "Dest zone:     0\n"
              "Orig zone:     0\n"
              "Dest point:    0\n"
              "Orig point:    0\n"
              "Reply to:      0\n"
              "Attributes:    0x0581 PVT K/S LOC\n"
              "Next reply:    0\n"
              "Text:          78 bytes, then its NUL\n"
              "  @INTL 2:5020/1 2:5020/2\n"
              "  @MSGID: 2:5020/2 1234abcd\n"
              "  Hello\\x1B[31m world\n"
              "  \n"
              "  last line\n");
}

TEST(PeloDump, RawAddsOffsets) {
    Sandbox box;
    // The two bytes after the NUL must be reported, not shown as text. They start at 190 + 78 + 1
    // = 269, which is 0x10d.
    box.write("12.msg", layMessage(sampleHeader(), kSampleBody) + Bytes{'x', 'y'});
    RunResult r = dumpFiles(box, {"--raw", "12.msg"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The title stands for no place in the file and gets ten spaces instead of eight hex digits
    // and two spaces, so the columns still line up. Text lines carry their own offsets: the first
    // kludge is at 190 (0xbe), the second 24 bytes on at 214 (0xd6).
    EXPECT_TRUE(hasLine(r.output, "          Stored message, 271 bytes")) << r.output;
    EXPECT_TRUE(hasLine(r.output, "00000048  Subject:       Hello")) << r.output;
    EXPECT_TRUE(hasLine(r.output, "000000ba  Attributes:    0x0581 PVT K/S LOC")) << r.output;
    EXPECT_TRUE(hasLine(r.output, "000000be    @INTL 2:5020/1 2:5020/2")) << r.output;
    EXPECT_TRUE(hasLine(r.output, "000000d6    @MSGID: 2:5020/2 1234abcd")) << r.output;
    EXPECT_TRUE(hasLine(r.output, "0000010d  2 bytes after the NUL")) << r.output;
}

PacketHeaderFields samplePacketHeader() {
    PacketHeaderFields h;
    h.origNode = 2;
    h.destNode = 1;
    h.origNet = 5020;
    h.destNet = 5020;
    h.qOrigZone = h.qDestZone = h.origZone = h.destZone = 2;
    // The dump may tell only that a password is set and that it has 6 characters;
    // PacketHeaderAndEveryMessage looks for this word in the whole output.
    h.password = "SECRET";
    return h;
}

std::vector<PackedMessageFields> sampleMessages() {
    PackedMessageFields first;
    first.origNet = first.destNet = 5020;
    first.origNode = 2;
    first.destNode = 1;
    first.attribute = 0x0101;
    first.toUserName = "Jane Roe";
    first.fromUserName = "John Doe";
    first.subject = "First";
    first.text = kludge("INTL 2:5020/1 2:5020/2") + "One\r";
    PackedMessageFields second = first;
    second.subject = "Second";
    second.toUserName = std::string(40, 'L');
    second.text = "AREA:TEST\rTwo\r";
    return {first, second};
}

TEST(PeloDump, PacketHeaderAndEveryMessage) {
    Sandbox box;
    // The file size follows from the parts: 58 bytes of packet header, 87 for the first message,
    // 106 for the second and 2 for the end mark make 253.
    box.write("0001.pkt", layPacket(samplePacketHeader(), sampleMessages()));
    RunResult r = dumpFiles(box, {"0001.pkt"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const char* line : {
             "Type-2 packet, 253 bytes",
             "Orig node:     2",
             "Date:          2026-12-22 13:00:00 (month field 11)",
             "Packet type:   2",
             "Password:      set (6 characters, not shown)",
             "Cap word copy: 0x0100",
             "Cap word:      0x0001",
             "Orig zone:     2",
             "Message 1",
             "  Attributes:    0x0101 PVT LOC",
             "  To:            Jane Roe",
             "  From:          John Doe",
             "  Subject:       First",
             "  Text:          28 bytes",
             "    @INTL 2:5020/1 2:5020/2",
             "    One",
             "Message 2",
             ("  To:            LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL  (40 bytes, longer than "
              "its field)"),
             "    AREA:TEST",
             "End mark, 2 messages",
         })
        EXPECT_TRUE(hasLine(r.output, line)) << line << "\n" << r.output;
    EXPECT_EQ(r.output.find("SECRET"), std::string::npos);
}

struct JamSample {
    std::string jhr, jdt, jdx;
};

JamSample sampleJamBase() {
    JamBaseHeaderFields base;
    base.activeMsgs = 2;
    base.dateCreated = 1798549200;  // 2026-12-29 13:00:00
    const std::string firstText = "Hello all\r" + kludge("PID: x") + "Bye\r";
    JamMessageHeaderFields first;
    first.dateWritten = first.dateReceived = 1798549200;
    first.txtLen = static_cast<uint32_t>(firstText.size());
    JamMessageHeaderFields second = first;
    second.messageNumber = 2;
    second.attribute = 0x81000001;  // LOCAL TYPEECHO DELETED
    // Both messages share one .jdt, so the second text starts where the first ends: 10 + 8 + 4 =
    // 22 bytes in, then 4 bytes for "Two" and its CR. The copy brought the first text's place and
    // length along, which is why both fields are set again.
    second.txtOffset = first.txtLen;
    second.txtLen = 4;
    // The fixed part takes 76 bytes and each subfield 8 plus its data: 76 + 5 * 8 + 48 = 164,
    // which puts the second header at 1024 + 164 = 1188.
    const Bytes firstLaid = layJamMessage(first, {{0, 0, "2:5020/100"},
                                                  {2, 0, "Echo Robot"},
                                                  {3, 0, "All"},
                                                  {6, 0, "Notice"},
                                                  {4, 0, "2:5020/100 0000002a"}});
    // The dump has no name for subfield 77, so it must appear by its numbers, as 77/5, and not be
    // dropped.
    const Bytes secondLaid = layJamMessage(second, {{2, 0, "Robot"}, {77, 5, "odd"}});
    JamSample s;
    s.jhr = text(layJamBaseHeader(base) + firstLaid + secondLaid);
    s.jdt = firstText + "Two\r";
    // Each record holds the offset of its header in the .jhr. The second is computed from the size
    // of the first header, so it follows a change of the subfields above, though the 1188 expected
    // in the tests must then change too.
    s.jdx = text(layJamIndexRecord(1024) +
                 layJamIndexRecord(static_cast<uint32_t>(1024 + firstLaid.size())));
    return s;
}

void writeJamBase(const Sandbox& box, const std::string& base, const JamSample& s) {
    box.write(base + ".jhr", s.jhr);
    box.write(base + ".jdt", s.jdt);
    box.write(base + ".jdx", s.jdx);
}

TEST(PeloDump, JamBaseHeadersSubfieldsTextAndIndex) {
    Sandbox box;
    writeJamBase(box, "area", sampleJamBase());
    // The bare base name and any of its three files must lead to the same full dump. area.JDX is
    // written with capitals while the file on disk is area.jdx, so the extension has to be matched
    // without regard to case.
    for (std::string name : {"area", "area.jhr", "area.JDX", "area.jdt"}) {
        RunResult r = dumpFiles(box, {name});
        EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.output;
        for (const char* line : {
                 "JAM base area",
                 "area.jhr, 1288 bytes: base header",
                 "Signature:     JAM",
                 "Created:       1798549200 (2026-12-29 13:00:00)",
                 "Active msgs:   2",
                 "Password CRC:  0xffffffff",
                 "Message header 1",
                 "  Attributes:    0x01000001 LOCAL TYPEECHO",
                 "  OADDRESS (0):  2:5020/100",
                 "  SENDERNAME (2): Echo Robot",
                 "  RECEIVERNAME (3): All",
                 "  SUBJECT (6):   Notice",
                 "  MSGID (4):     2:5020/100 0000002a",
                 "  Text in area.jdt, 22 bytes:",
                 "    Hello all",
                 "    @PID: x",
                 "    Bye",
                 "Message header 2",
                 "  Message num:   2",
                 "  Attributes:    0x81000001 LOCAL TYPEECHO DELETED",
                 "  subfield 77/5: odd",
                 "    Two",
                 "area.jdx, 16 bytes: 2 index records",
                 "Record 1: user CRC 0xffffffff, header at 1024",
                 "Record 2: user CRC 0xffffffff, header at 1188",
             })
            EXPECT_TRUE(hasLine(r.output, line)) << name << ": " << line << "\n" << r.output;
    }
}

TEST(PeloDump, KindFromNameThenContent) {
    Sandbox box;
    const Bytes packet = layPacket(samplePacketHeader(), sampleMessages());
    const Bytes message = layMessage(sampleHeader(), kSampleBody);
    box.write("mail.cut", packet);
    box.write("packet.bin", packet);
    box.write("packet.msg", packet);  // named a message: shown as one
    box.write("message.bin", message);
    // A .jhr without its extension and with no .jdt or .jdx beside it: nothing but its contents
    // can tell that it is JAM.
    box.write("jamfile", sampleJamBase().jhr);
    writeJamBase(box, "base", sampleJamBase());
    struct Case {
        std::vector<std::string> args;
        std::string title;
    };
    // The -t option wins over the name, and the name over the contents: the same 253 bytes are a
    // message as packet.msg and a packet with -t pkt. The kind is also taken in capitals, as MSG.
    // Only the title line is compared, not the exit code.
    for (const Case& c : {Case{{"mail.cut"}, "Type-2 packet, 253 bytes"},
                          Case{{"packet.bin"}, "Type-2 packet, 253 bytes"},
                          Case{{"packet.msg"}, "Stored message, 253 bytes"},
                          Case{{"-t", "pkt", "packet.msg"}, "Type-2 packet, 253 bytes"},
                          Case{{"--type=MSG", "mail.cut"}, "Stored message, 253 bytes"},
                          Case{{"message.bin"}, "Stored message, 269 bytes"},
                          Case{{"jamfile"}, "JAM base jamfile"}, Case{{"base"}, "JAM base base"}}) {
        RunResult r = dumpFiles(box, c.args);
        EXPECT_TRUE(hasLine(r.output, c.title)) << c.args.back() << "\n" << r.output;
    }
}

// A dupe file of pelorun --dupe-file, found by its signature whatever its
// name: the header and one line per entry; damage shown where it lies.
TEST(PeloDump, DupeFileHeaderAndEveryEntry) {
    Sandbox box;
    // The header is 20 bytes and each entry 12, so two entries make 44 and the second starts at 32
    // (0x20). Its values, 42 and time 0, show the padding to 16 hex digits and the start of the
    // epoch.
    const Bytes dupes = layDupeFile({{0x0123456789ABCDEFull, 1766545801}, {42, 0}});
    box.write("dupes", dupes);
    RunResult r = dumpFiles(box, {"dupes"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const char* line :
         {"Dupe file, 44 bytes", "Signature:     PLRNDUPE", "Version:       1", "Entry size:    12",
          "Entries:       2", "  2025-12-24 03:10:01 UTC  0x0123456789abcdef",
          "  1970-01-01 00:00:00 UTC  0x000000000000002a"})
        EXPECT_TRUE(hasLine(r.output, line)) << line << "\n" << r.output;
    r = dumpFiles(box, {"-r", "dupes"});
    EXPECT_TRUE(hasLine(r.output, "00000020    1970-01-01 00:00:00 UTC  0x000000000000002a"))
        << r.output;

    Bytes badCrc = dupes;
    // Byte 25 lies in the first entry (20 to 31). The stored checksum stays as it was, and the
    // damage is reported where that checksum stands, at offset 16.
    badCrc[25] ^= 0x10;
    box.write("bad", badCrc);
    // 38 bytes are the header, one entry and 6 bytes of the next: the whole entry counts, and the
    // damage is placed at 32, where the cut one begins.
    box.write("short", Bytes(dupes.begin(), dupes.begin() + 38));
    const std::pair<const char*, const char*> damaged[] = {
        {"bad", "*** damaged at offset 16 (0x10): the checksum of the entries is 0x"},
        {"short", "*** damaged at offset 32 (0x20): the file ends after 1 entry of 2"},
    };
    for (const auto& [name, line] : damaged) {
        r = dumpFiles(box, {"-t", "dupe", name});
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_NE(r.output.find(line), std::string::npos) << name << "\n" << r.output;
    }
}

TEST(PeloDump, CommandLine) {
    Sandbox box;
    box.write("1.msg", layMessage(sampleHeader(), "Hi\r"));
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string contains;
    };
    // Exit code 2 is for a wrong command line and 1 for a file that can't be read. In the run of
    // three files the blank line before "== 1.msg" can only come with the third, so a missing file
    // does not stop the ones after it. A lone "-" is a file name, not standard input.
    for (const Case& c : {
             Case{{"--help"}, 0, "Usage: pelodump [-r] [-t KIND] FILE..."},
             Case{{"-h"}, 0, "Usage: pelodump"},
             Case{{"--version"}, 0, "pelodump (Pelorin) 3.07/386\n"},
             Case{{"-V"}, 0, "pelodump (Pelorin) 3.07/386\n"},
             Case{{}, 2, "pelodump: no file given\nTry 'pelodump --help'.\n"},
             Case{{"-x", "1.msg"}, 2, "pelodump: unknown option '-x'"},
             Case{
                 {"-t", "arc", "1.msg"}, 2, "pelodump: unknown kind 'arc' (msg, pkt, jam or dupe)"},
             Case{{"1.msg", "-t"}, 2, "pelodump: option -t needs a value"},
             Case{{"1.msg", "--type"}, 2, "pelodump: option --type needs a value"},
             Case{{"--raw=1", "1.msg"}, 2, "pelodump: unknown option '--raw=1'"},
             Case{{"none.msg"}, 1, "pelodump: can't read none.msg: No such file or directory"},
             Case{{"none"}, 1, "pelodump: can't read none: No such file or directory"},
             Case{{"1.msg", "none.msg", "1.msg"}, 1, "\n\n== 1.msg\n"},
             Case{{"--", "1.msg"}, 0, "== 1.msg\n"},
             Case{{"-"}, 1, "pelodump: can't read -: No such file or directory"},
         }) {
        RunResult r = dumpFiles(box, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_NE(r.output.find(c.contains), std::string::npos) << c.contains << "\n" << r.output;
    }
}

std::string cut(const std::string& bytes, size_t length) { return bytes.substr(0, length); }

// Builds the full line pelodump prints, so hasLine can check place and reason together: offset 100
// with the reason "x" gives "*** damaged at offset 100 (0x64): x". JAM cases name the file as
// well, because the damage may lie in any of the three.
std::string damage(size_t offset, const std::string& why, const std::string& file = "") {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%zx", offset);
    return "*** damaged at offset " + std::to_string(offset) + " (0x" + hex + ")" +
           (file.empty() ? "" : " of " + file) + ": " + why;
}

TEST(PeloDump, DamagedFilesShownAsFarAsTheyGo) {
    const std::string message = text(layMessage(sampleHeader(), kSampleBody));
    const std::string packet = text(layPacket(samplePacketHeader(), sampleMessages()));
    const JamSample jam = sampleJamBase();
    PacketHeaderFields type1 = samplePacketHeader();
    type1.packetType = 1;
    PackedMessageFields type3 = sampleMessages()[0];
    type3.messageType = 3;
    std::string badIndex = jam.jdx;
    // Record 2 begins at 8 and its header offset at 12, lowest byte first. 1188 is 0x04A4, so the
    // new low byte makes 0x0405, an offset inside the first message header.
    badIndex[12] = 0x05;  // the second record points at 1029
    const std::string header = "the file ends inside the 190-byte header";
    const std::string packetHeader = "the file ends inside the 58-byte packet header";
    const std::string baseHeader = "the file ends inside the 1024-byte base header";
    // The defaults give each JAM case a sound text and index, so a case has to name only what it
    // breaks. The member damage hides the function of that name inside the struct alone; the table
    // below still calls the function.
    struct Case {
        std::string name, bytes;
        int exitCode;
        std::string damage;  // empty: sound
        std::string jdt = sampleJamBase().jdt, jdx = sampleJamBase().jdx;
        std::string stderrLine = "";
    };
    // The packet cuts follow the layout of the first message: fixed header at 58, date at 72,
    // toUserName at 92, fromUserName at 101, subject at 110, text at 116. So 95 falls in
    // toUserName and 112 in the subject. Those cuts are reported at the file's end, while a half
    // end mark, a cut subfield block and a partial index record are reported where they begin. A
    // stored message with no text or no NUL counts as sound.
    const Case cases[] = {
        {"empty.msg", "", 1, damage(0, header)},
        {"one.msg", cut(message, 1), 1, damage(1, header)},
        {"subject.msg", cut(message, 100), 1, damage(100, header)},
        {"lastbyte.msg", cut(message, 189), 1, damage(189, header)},
        {"notext.msg", cut(message, 190), 0, ""},
        {"nonul.msg", cut(message, 200), 0, ""},
        {"empty.pkt", "", 1, damage(0, packetHeader)},
        {"half.pkt", cut(packet, 30), 1, damage(30, packetHeader)},
        {"header.pkt", cut(packet, 58), 1, damage(58, "the packet ends without its end mark")},
        {"msghead.pkt", cut(packet, 70), 1,
         damage(70, "the packet ends inside the message header")},
        {"to.pkt", cut(packet, 95), 1, damage(95, "the packet ends inside toUserName")},
        {"subject.pkt", cut(packet, 112), 1, damage(112, "the packet ends inside subject")},
        {"text.pkt", cut(packet, 130), 1, damage(130, "the packet ends inside the message text")},
        {"noend.pkt", cut(packet, packet.size() - 2), 1,
         damage(packet.size() - 2, "the packet ends without its end mark")},
        {"halfend.pkt", cut(packet, packet.size() - 1), 1,
         damage(packet.size() - 2, "the packet ends without its end mark")},
        {"type1.pkt", text(layPacket(type1, {})), 1, damage(18, "not a Type-2 packet")},
        {"type3.pkt", text(layPacket(samplePacketHeader(), {type3})), 1,
         damage(58, "message type 3")},
        {"empty.jhr", "", 1, damage(0, baseHeader, "empty.jhr")},
        {"base.jhr", cut(jam.jhr, 500), 1, damage(500, baseHeader, "base.jhr")},
        {"nosig.jhr", "JAN" + jam.jhr.substr(3), 1, damage(0, "no JAM signature", "nosig.jhr")},
        {"msghead.jhr", cut(jam.jhr, 1064), 1,
         damage(1064, "the file ends inside a message header", "msghead.jhr")},
        {"subfields.jhr", cut(jam.jhr, 1110), 1,
         damage(1100, "the file ends inside the subfields", "subfields.jhr")},
        {"nohead.jhr", cut(jam.jhr, 1188) + "garbage", 1,
         damage(1188, "no message header signature", "nohead.jhr")},
        {"shorttext.jhr", jam.jhr, 1,
         damage(1024 + 60, "the text runs past the end of shorttext.jdt (10 bytes)",
                "shorttext.jhr"),
         cut(jam.jdt, 10)},
        {"badindex.jhr", jam.jhr, 1,
         damage(12, "points at no message header of badindex.jhr", "badindex.jdx"), jam.jdt,
         badIndex},
        {"partial.jhr", jam.jhr, 1, damage(16, "a partial index record", "partial.jdx"), jam.jdt,
         jam.jdx + "xyz"},
    };
    for (const Case& c : cases) {
        // A new sandbox for each case keeps a .jdt or .jdx of one case from being found by
        // another.
        Sandbox box;
        box.write(c.name, c.bytes);
        if (c.name.ends_with(".jhr")) {
            const std::string base = c.name.substr(0, c.name.size() - 4);
            box.write(base + ".jdt", c.jdt);
            box.write(base + ".jdx", c.jdx);
        }
        RunResult r = dumpFiles(box, {c.name});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.output;
        if (c.damage.empty()) {
            EXPECT_EQ(r.output.find("damaged"), std::string::npos) << c.name << "\n" << r.output;
            continue;
        }
        EXPECT_TRUE(hasLine(r.output, c.damage)) << c.name << "\n" << r.output;
    }
}

TEST(PeloDump, RandomAndTruncatedBytesNeverCrashIt) {
    Sandbox box;
    const std::string message = text(layMessage(sampleHeader(), kSampleBody));
    const std::string packet = text(layPacket(samplePacketHeader(), sampleMessages()));
    const JamSample jam = sampleJamBase();
    // A fixed seed, and a generator whose sequence the C++ standard defines, give the same files
    // on each run, so a failure can be repeated.
    std::mt19937 random(20261224);
    std::vector<std::string> args;
    for (int i = 0; i < 12; ++i) {
        std::string bytes(random() % 3000, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        // Packet-like and JAM-like starts lead the readers past their first checks.
        if (i % 3 == 1 && bytes.size() > 20) bytes.replace(0, 20, packet.substr(0, 20));
        // Files with i % 3 == 0 stay random from the first byte. The size checks keep replace from
        // lengthening a shorter file.
        if (i % 3 == 2 && bytes.size() > 4) bytes.replace(0, 4, jam.jhr.substr(0, 4));
        const std::string name = "random" + std::to_string(i);
        box.write(name, bytes);
        args.push_back(name);
    }
    for (size_t length = 0; length <= packet.size(); length += 7) {
        box.write("cut" + std::to_string(length) + ".pkt", cut(packet, length));
        box.write("cut" + std::to_string(length) + ".msg", cut(message, length));
        args.push_back("cut" + std::to_string(length) + ".pkt");
        args.push_back("cut" + std::to_string(length) + ".msg");
    }
    for (size_t length = 1000; length <= jam.jhr.size(); length += 5) {
        const std::string base = "jam" + std::to_string(length);
        box.write(base + ".jhr", cut(jam.jhr, length));
        // The remainders, below 26 for the text and below 16 for the index, cut both files short
        // by amounts unrelated to the cut of the header file, so the three disagree in many ways.
        box.write(base + ".jdt", cut(jam.jdt, length % jam.jdt.size()));
        box.write(base + ".jdx", cut(jam.jdx, length % jam.jdx.size()));
        args.push_back(base);
    }
    // All files go to one process: if it died at one of them, the titles of the later ones would
    // be missing from the count below.
    RunResult r = dumpFiles(box, args);
    EXPECT_EQ(r.exitCode, 1) << r.output.substr(0, 2000);
    // Every file had its title line: the run went through all of them.
    size_t titles = 0;
    // The first title starts the output and has no newline before it; the later searches ask for
    // one, so "== " inside a line isn't counted.
    for (size_t at = r.output.find("== "); at != std::string::npos;
         at = r.output.find("\n== ", at + 1))
        ++titles;
    EXPECT_EQ(titles, args.size());
}

// Names in `dir` of the sandbox matching `mask`, sorted.
std::vector<std::string> filesIn(const Sandbox& box, const std::string& dir,
                                 const std::string& mask) {
    std::vector<std::string> out;
    platform::FindState found;
    for (int r = platform::findFirst(box.path(dir + "/" + mask), 39, found); r == 0;
         r = platform::findNext(found))
        out.push_back(dir + "/" + found.name);
    return out;
}

TEST(PeloDump, FilesTheTrackerWrote) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    cfg.pktOutbound = "pkt";
    layNode(box, cfg);
    for (const char* dir : {"out", "pkt", "echo", "copies", "moved"}) box.mkdir(dir);
    layPlainMessage(box, "1.msg");
    box.write("t.tpl", "Report for ~T\r");
    box.write("all.scr",
              "COPY copies\n"
              "MAKEMSG \"Robot\" 2:5020/100 \"Sysop\" 2:5020/7 \"Status\" t.tpl\n"
              "MAKEPKT \"Robot\" 2:5020/100.2 \"Far Sysop\" 2:5030/7.9 \"Packet\" NETMAIL t.tpl "
              "2:5030/1 2:5020/100 secret\n"
              "PACKPKT\n"
              "WRITETOJAMECHO echo/area \"Echo Robot\" 2:5020/100.1 \"All\" t.tpl \"Notice\"\n"
              "WRITETOJAMECHO echo/area \"Echo Robot\" 2:5020/100.1 \"Sysop\" t.tpl \"Again\"\n"
              "MOVE moved\n");
    box.write("pelorin.msk", layScriptEntry("all.scr"));
    // One run makes all the files checked below. MOVE is the last line of the script, after the
    // commands that still work on 1.msg in its old place.
    RunResult run = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> made = filesIn(box, "pkt", "*.pkt");
    ASSERT_EQ(made.size(), 1u) << box.read("pelorin.log");
    struct Case {
        std::string file;
        std::vector<std::string> lines;
    };
    // 139c0064 is the destination in hex: 0x139c = 5020 and 0x0064 = 100. "Report for Point" shows
    // ~T of the template filled with the addressee of 1.msg, and the points .2 and .9 of MAKEPKT
    // come back as FMPT and TOPT.
    const Case cases[] = {
        {"copies/1.msg", {"Subject:       Hello", "  @MSGID: 2:5020/100 00000001", "  Hi"}},
        {"moved/1.msg", {"From:          Sysop", "To:            Point", "  Hi"}},
        {"netmail/2.msg",
         {"From:          Robot", "To:            Sysop", "Subject:       Status",
          "  @INTL 2:5020/7 2:5020/100", "  Report for Point"}},
        {made[0],
         {"Password:      set (6 characters, not shown)", "Dest net:      5030",
          "  Subject:       Packet", "    @FMPT 2", "    @TOPT 9", "    Report for Point",
          "End mark, 1 message"}},
        {"out/139c0064.pkt",
         {"Dest node:     100", "  Subject:       Hello", "    @MSGID: 2:5020/100 00000001",
          "    Hi", "End mark, 1 message"}},
        {"echo/area",
         {"Active msgs:   2", "  SENDERNAME (2): Echo Robot", "  RECEIVERNAME (3): All",
          "  SUBJECT (6):   Again", "    Report for Point",
          "Record 2: user CRC 0xffffffff, header at 1192"}},
    };
    for (const Case& c : cases) {
        RunResult r = dumpFiles(box, {c.file});
        EXPECT_EQ(r.exitCode, 0) << c.file << "\n" << r.output;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(hasLine(r.output, line)) << c.file << ": " << line << "\n" << r.output;
    }
}

TEST(PeloDump, FailedOutputIsAnError) {
    Sandbox box;
    box.write("1.msg", layMessage(sampleHeader(), "Hi\r"));
    // /dev/full accepts the open and fails each write with ENOSPC. The redirection needs a shell,
    // and it takes only standard output, so the error line, and nothing else, must come through.
    RunResult r =
        runProgram("/bin/sh", {"-c", std::string(PELODUMP_PATH) + " 1.msg > /dev/full"}, box.dir());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(r.output, "pelodump: can't write the output: No space left on device\n");
}

}  // namespace
}  // namespace fixtures
