// The dupe file of --dupe-file: MSGIDs of messages that left the netmail
// directory are duplicates in later runs within --dupe-days; the file is
// bounded, replaced whole, and a bad one never stops a run.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tracker_node.h"

namespace fixtures {
namespace {

// Seconds in a day, the unit of the time stamps in the dupe file.
constexpr uint32_t kDay = 86400;

// Duplicates are logged; a message with the subject "gone" is deleted.
constexpr const char* kScript =
    "NOBREAK\nDUPE\nJE dupe\nSUBJ gone\nJNE done\nDELETE\nQUIT\n:dupe\nOUTLOG Dupe ~S\n:done\n";

// The same text is laid in messages and hashed for the expected entries, so the hash covers the
// leading 0x01 byte but not the carriage return that layMail adds.
std::string msgidLine(const std::string& serial) { return "\x01MSGID: 2:5020/300 " + serial; }

// The serial decides whether two messages are duplicates, and the subject decides what kScript
// does with one that is not: "gone" is deleted, others stay.
void layMail(const Sandbox& box, const std::string& name, const std::string& subject,
             const std::string& serial) {
    HeaderFields h;
    h.subject = subject;
    h.origNet = h.destNet = 5020;
    h.origNode = 300;
    h.destNode = 100;
    box.write("netmail/" + name, layMessage(h, msgidLine(serial) + "\rHi\r"));
}

void layDupeNode(const Sandbox& box) {
    layNode(box);
    box.write("dupes.scr", kScript);
}

RunResult runWithDupes(const Sandbox& box, const std::vector<std::string>& more = {},
                       const std::vector<std::string>& env = {}) {
    std::vector<std::string> args = {"/S", "dupes.scr", "--dupe-file", "dupes"};
    args.insert(args.end(), more.begin(), more.end());
    return runProgram(PELORUN_PATH, args, box.dir(), env);
}

// The level "- " is needed in the test, since the tracker's own "^ PLRN  Dupe file ..." lines
// contain " Dupe " as well.
std::vector<std::string> dupeLines(const Sandbox& box) {
    std::vector<std::string> out;
    for (const std::string& e : logEntries(box))
        if (e.starts_with("- ") && e.find(" Dupe ") != std::string::npos) out.push_back(e);
    return out;
}

// An entry takes 12 bytes in the file, 8 of hash and 4 of time. The struct may be padded to more,
// so entries are put together field by field and not copied over.
struct Entry {
    uint64_t hash;
    uint32_t lastSeen;
};

// Little-endian, lowest byte first. The top byte is cast before the shift because a value such as
// 0x80 moved up by 24 bits does not fit in an int. The caller makes sure that four bytes follow
// `at`.
uint32_t readU32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t readU16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// The entries of a sound dupe file, read by offset; fails the test when the
// header or the checksum is not as laid.
std::vector<Entry> readDupeFile(const Sandbox& box) {
    const std::string bytes = box.read("dupes");
    const Bytes all(bytes.begin(), bytes.end());
    EXPECT_GE(all.size(), 20u);
    // EXPECT_GE only records the failure and goes on, so this return keeps the header reads below
    // inside the buffer.
    if (all.size() < 20) return {};
    EXPECT_EQ(bytes.substr(0, 8), "PLRNDUPE");
    EXPECT_EQ(readU16(all, 8), 1);
    EXPECT_EQ(readU16(all, 10), 12);
    const uint32_t count = readU32(all, 12);
    // Widening the count first keeps a large damaged value from wrapping in 32 bits. Two entries
    // make 20 + 24 = 44 bytes.
    EXPECT_EQ(all.size(), 20 + 12 * size_t{count});
    EXPECT_EQ(readU32(all, 16), crc32Bitwise(all, 20));
    std::vector<Entry> out;
    // The bound asks for a whole entry, so a cut one at the end is not read even when the size
    // check above has failed.
    for (size_t at = 20; at + 12 <= all.size(); at += 12)
        out.push_back(
            {readU32(all, at) | uint64_t{readU32(all, at + 4)} << 32, readU32(all, at + 8)});
    return out;
}

uint32_t now() { return static_cast<uint32_t>(std::time(nullptr)); }

TEST(DupeFile, MessagesThatLeftAreDuplicatesInLaterRunsThoseThatStayAreNot) {
    Sandbox box;
    layDupeNode(box);
    layMail(box, "1.msg", "gone", "aaaa0001");
    layMail(box, "2.msg", "stays", "bbbb0002");
    // This and the now() after the run bracket the time stamp, so the test needs no fixed clock.
    const uint32_t before = now();
    RunResult r = runWithDupes(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(box.exists("netmail/1.msg"));
    EXPECT_TRUE(hasEntry(box, "^ PLRN  Dupe file dupes does not exist, taken as empty"));
    const std::vector<Entry> entries = readDupeFile(box);
    // Only the deleted message is recorded. The size is asserted because entries[0] is read next.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].hash, fnv1a64(msgidLine("aaaa0001")));
    EXPECT_GE(entries[0].lastSeen, before);
    EXPECT_LE(entries[0].lastSeen, now());

    // The deleted message comes again; the one that stayed is seen again.
    layMail(box, "3.msg", "again", "aaaa0001");
    r = runWithDupes(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The log still holds the first run's lines, so this one expected entry also shows that the
    // first run found no duplicates.
    EXPECT_EQ(dupeLines(box), std::vector<std::string>{"- PLRN netmail/3.msg Dupe again"});
    // Had 2.msg been recorded while it stayed in netmail, every later run would take it for a
    // duplicate of itself.
    EXPECT_FALSE(hasEntry(box, "- PLRN netmail/2.msg Dupe stays"));

    // Without the option a run sees only its own MSGIDs, as before.
    std::remove(box.path("pelorin.log").c_str());
    r = runProgram(PELORUN_PATH, {"/S", "dupes.scr"}, box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(dupeLines(box).empty());
}

TEST(DupeFile, EntriesOlderThanTheDupeDaysAreDroppedTheRestKept) {
    struct Case {
        std::vector<std::string> days;
        bool oldIsDupe;
    };
    // With no option the 31 day old entry goes and the 29 day old one stays, so the default limit
    // lies between them. With 40 days both are kept.
    const Case cases[] = {{{}, false}, {{"--dupe-days", "40"}, true}};
    for (const Case& c : cases) {
        Sandbox box;
        layDupeNode(box);
        // One base time for all three ages. They are a full day or more from the limits tested, so
        // the seconds a run takes do not matter.
        const uint32_t t = now();
        const uint64_t recent = fnv1a64(msgidLine("00000001"));
        const uint64_t old = fnv1a64(msgidLine("00000002"));
        // Belongs to no message laid here: an entry must be kept for its age alone, even if this
        // run never meets its MSGID.
        const uint64_t other = 0x1234567890ABCDEFull;
        box.write("dupes",
                  layDupeFile({{old, t - 31 * kDay}, {recent, t - 29 * kDay}, {other, t - kDay}}));
        layMail(box, "1.msg", "recent", "00000001");
        layMail(box, "2.msg", "old", "00000002");
        RunResult r = runWithDupes(box, c.days);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::string> expected = {"- PLRN netmail/1.msg Dupe recent"};
        if (c.oldIsDupe) expected.push_back("- PLRN netmail/2.msg Dupe old");
        EXPECT_EQ(dupeLines(box), expected);
        const std::vector<Entry> entries = readDupeFile(box);
        // Must hold before front() and back() are used, which need a non-empty vector. By default
        // 2 entries remain: 2.msg stays in netmail, so its dropped entry is not put back.
        ASSERT_EQ(entries.size(), c.oldIsDupe ? 3u : 2u);
        // In the default case `recent` has to stand before `other`, so meeting its MSGID again in
        // a message that stays has not moved it to the end.
        EXPECT_EQ(entries.front().hash, c.oldIsDupe ? old : recent) << "oldest first";
        EXPECT_EQ(entries.back().hash, other);
    }
}

TEST(DupeFile, ABadFileIsAWarningAndTakenAsEmpty) {
    // The one entry is the MSGID of the message laid below. If any of a bad file's contents were
    // used, that message would be logged as a duplicate and not deleted.
    Bytes sound = layDupeFile({{fnv1a64(msgidLine("00000001")), now()}});
    Bytes badCrc = sound;
    // Byte 20 is the first one after the header, part of the entry's hash. The stored checksum is
    // left alone and so no longer fits.
    badCrc[20] ^= 1;
    Bytes badMagic = sound;
    badMagic[0] = 'X';
    Bytes longer = sound;
    // One entry wants 12 bytes; with this one 13 follow the header.
    longer.push_back(0);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string warning;
    };
    const Case cases[] = {
        {"short", Bytes(sound.begin(), sound.begin() + 10),
         "damaged: short: 10 of the 20 bytes of its header"},
        {"checksum", badCrc, "damaged: checksum does not match"},
        {"magic", badMagic, "damaged: no dupe file signature"},
        {"size", longer, "damaged: 1 entries want 12 bytes, 13 follow the header"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        layDupeNode(box);
        box.write("dupes", c.bytes);
        layMail(box, "1.msg", "gone", "00000001");
        RunResult r = runWithDupes(box);
        EXPECT_EQ(r.exitCode, 0) << c.name << r.output;
        EXPECT_TRUE(hasEntry(box, "^ PLRN  Dupe file dupes is " + c.warning + ", taken as empty"))
            << c.name << "\n"
            << box.read("pelorin.log");
        EXPECT_TRUE(dupeLines(box).empty()) << c.name;
        // The message was deleted, so its MSGID is the single entry of the new file that replaces
        // the bad one.
        EXPECT_EQ(readDupeFile(box).size(), 1u) << c.name << ": written sound";
    }
}

TEST(DupeFile, AFailedWriteKeepsTheOldFileAndIsAnError) {
    Sandbox box;
    layDupeNode(box);
    const Bytes old = layDupeFile({{42, now()}});
    box.write("dupes", old);
    // The message must be deleted, so that the run has a new MSGID to put in the file.
    layMail(box, "1.msg", "gone", "00000001");
    // The rename onto dupes fails with error 13, which is the "Permission denied" expected in the
    // log.
    RunResult r = runWithDupes(box, {}, {"PELORIN_FAULTS=rename:1:13:dupes*"});
    // The failure shows in the log and in the summary's error count, not in the exit code.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(box.read("dupes"), std::string(old.begin(), old.end()));
    const std::vector<std::string> log = logEntries(box);
    // Guards the size() - 2 below, which would wrap around on a shorter log. The error has to come
    // just before the summary, which then counts it.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "! PLRN  Can't write dupe file dupes: Permission denied");
    EXPECT_TRUE(
        log.back().ends_with(", 1 deleted, 0 bounced, 0 forwarded, 0 created, 0 posted, "
                             "0 attached, 0 unpacked, 1 errors"))
        << log.back();
    // The failed replacement must not leave its temporary file in the node's directory.
    for (const auto& entry : std::filesystem::directory_iterator(box.dir()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

TEST(DupeFile, DupeDaysMustBeADayCount) {
    Sandbox box;
    layDupeNode(box);
    for (const char* days : {"0", "x", "36501", "-1", ""}) {
        // The days come after a valid --dupe-file, so the day count is the only thing wrong. One
        // node serves all the values, since a refused command line leaves no dupe file.
        RunResult r = runWithDupes(box, {"--dupe-days", days});
        EXPECT_EQ(r.exitCode, 3) << days;
        EXPECT_NE(r.output.find(std::string("Bad value for command line argument : --dupe-days ") +
                                days + "\nTry PELORIN /H.\n"),
                  std::string::npos)
            << r.output;
    }
    EXPECT_FALSE(box.exists("dupes"));
}

}  // namespace
}  // namespace fixtures
