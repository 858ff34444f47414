/*
 * Checks the binary file of message hashes with their times, and the in-memory history behind such
 * entries. Entries go through the real writer into a sandbox file, come back as raw bytes, and are
 * judged by the checker, which returns an empty string or the reason for refusal, before they are
 * decoded. The history tests work without a file: they remember hashes with times and look at
 * which entries are kept for a given clock and number of days, and in what order.
 */
#include "common/dupefile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/layout.h"
#include "fixtures/sandbox.h"
#include "platform/platform.h"

namespace {

using common::DupeEntry;
using common::DupeHistory;

// The span only points into the string, so the string must outlive it; a temporary serves just
// until the end of the full expression.
std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(DupeFileCodec, HashAndChecksumAreTheKnownFunctions) {
    EXPECT_EQ(common::msgidHash("a"), 0xAF63DC4C8601EC8Cull);  // FNV-1a 64 test vector
    EXPECT_EQ(common::msgidHash("\x01MSGID: 2:5020/1 12345678"),
              fixtures::fnv1a64("\x01MSGID: 2:5020/1 12345678"));
    const std::string digits = "123456789";
    // 0xCBF43926 is the well-known check value of CRC-32 over these nine digits.
    EXPECT_EQ(common::crc32(bytesOf(digits)), 0xCBF43926u);
}

// The file as writeDupeFile writes it, through a real file.
std::string writtenFile(const std::vector<DupeEntry>& entries) {
    fixtures::Sandbox box;
    EXPECT_TRUE(platform::replaceFile(box.path("dupes"), [&entries](platform::File& file) {
        return common::writeDupeFile(file, entries);
    }));
    return box.read("dupes");
}

// Count and entries are taken from the bytes without a check here, so the test runs checkDupeFile
// on the file first.
std::vector<DupeEntry> entriesOf(const std::string& file) {
    std::vector<DupeEntry> out;
    for (size_t i = 0; i < common::dupeEntryCount(bytesOf(file)); ++i)
        out.push_back(common::dupeEntryAt(bytesOf(file), i));
    return out;
}

TEST(DupeFileCodec, WritesAsLaidAndReadsBack) {
    const std::vector<DupeEntry> entries = {{0x0102030405060708ull, 1'700'000'000},
                                            {0xFFFFFFFFFFFFFFFFull, 0}};
    const std::string file = writtenFile(entries);
    // The expected bytes are laid by the fixture and not by the writer, so an error shared by
    // writer and reader cannot cancel itself out.
    const fixtures::Bytes laid =
        fixtures::layDupeFile({{0x0102030405060708ull, 1'700'000'000}, {0xFFFFFFFFFFFFFFFFull, 0}});
    EXPECT_EQ(file, std::string(laid.begin(), laid.end()));
    EXPECT_EQ(common::checkDupeFile(bytesOf(file)), "");
    EXPECT_EQ(entriesOf(file), entries);

    // More entries than one piece of the writer, and none.
    std::vector<DupeEntry> many(10000);
    for (size_t i = 0; i < many.size(); ++i) many[i] = {i * 7919 + 1, static_cast<uint32_t>(i)};
    const std::string big = writtenFile(many);
    EXPECT_EQ(common::checkDupeFile(bytesOf(big)), "");
    EXPECT_EQ(entriesOf(big), many);
    const std::string empty = writtenFile({});
    // No entries still make a sound file: the header alone.
    EXPECT_EQ(empty.size(), common::DupeFileHeader::kSize);
    EXPECT_EQ(common::checkDupeFile(bytesOf(empty)), "");
}

TEST(DupeFileCodec, RefusesWhatIsNotASoundFile) {
    // One entry makes 20 + 12 = 32 bytes, so the last valid offset is 31. The cases below change
    // or cut this file in one place each, apart from the count, which takes three bytes.
    const std::string sound = writtenFile({{7, 9}});
    auto changed = [&sound](size_t at, char byte) {
        std::string s = sound;
        s[at] = byte;
        return s;
    };
    std::string tooMany = sound;
    // The count is stored from offset 12 with its low byte first, so 41 42 0F and the untouched
    // zero at 15 read as 0x000F4241.
    tooMany[12] = '\x41';  // 0x000F4241 = 1000001 entries
    tooMany[13] = '\x42';
    tooMany[14] = '\x0F';
    const std::pair<std::string, std::string> cases[] = {
        {"", "short: 0 of the 20 bytes of its header"},
        {sound.substr(0, 19), "short: 19 of the 20 bytes of its header"},
        {changed(7, 'e'), "no dupe file signature"},
        {changed(8, 2), "version 2 is not known"},
        {changed(10, 16), "entry size 16 is not 12"},
        {tooMany, "1000001 entries, more than 1000000"},
        {sound.substr(0, 31), "1 entries want 12 bytes, 11 follow the header"},
        {changed(31, 1), "checksum does not match"},
    };
    // The exact reason matters, as some cases break several rules: the file with too many entries
    // is also far too short for them, yet the count is what must be reported.
    for (const auto& [bytes, why] : cases) EXPECT_EQ(common::checkDupeFile(bytesOf(bytes)), why);
}

TEST(DupeHistoryTable, RemembersTheLatestTimeOfEachHash) {
    DupeHistory history;
    EXPECT_FALSE(history.contains(5));
    // Multiplying by an odd constant is one-to-one modulo 2^64, so the 5000 hashes are distinct
    // and spread over all bits, and the one for 5001 below is surely absent.
    for (uint64_t h = 1; h <= 5000; ++h) history.remember(h * 0x9E3779B97F4A7C15ull, 100);
    history.remember(0x9E3779B97F4A7C15ull, 300);
    history.remember(0x9E3779B97F4A7C15ull, 200);  // earlier: kept at 300
    EXPECT_EQ(history.size(), 5000u);
    EXPECT_TRUE(history.contains(4999 * 0x9E3779B97F4A7C15ull));
    EXPECT_FALSE(history.contains(5001 * 0x9E3779B97F4A7C15ull));
    // The clock stands at 300 seconds, so one day back lies before zero; the limit must not wrap
    // round and drop the entries from time 100.
    const std::vector<DupeEntry> kept = history.keptEntries(300, 1);
    ASSERT_EQ(kept.size(), 5000u);
    EXPECT_EQ(kept.back(), (DupeEntry{0x9E3779B97F4A7C15ull, 300}));
}

TEST(DupeHistoryTable, KeepsRecentEntriesOldestFirstAtMostAMillion) {
    const uint32_t now = 10'000'000;
    DupeHistory history;
    // The age limit is exclusive: an age of exactly two days is dropped, one second less is kept.
    // A time ahead of the clock counts as recent, not as a huge unsigned age.
    history.remember(1, now - 2 * common::kSecondsPerDay);      // two days old: dropped
    history.remember(2, now - 2 * common::kSecondsPerDay + 1);  // just under two days
    history.remember(3, now + 50);                              // from a clock ahead
    std::vector<DupeEntry> kept = history.keptEntries(now, 2);
    EXPECT_EQ(kept,
              (std::vector<DupeEntry>{{2, now - 2 * common::kSecondsPerDay + 1}, {3, now + 50}}));

    DupeHistory full;
    const size_t over = common::kMaxDupeEntries + 5;
    // Each entry is one second newer than the one before, the last at now - 1. The oldest is under
    // twelve days old, so the 30 days drop nothing and only the limit on the number of entries can
    // remove hashes 1 to 5.
    for (size_t i = 0; i < over; ++i) full.remember(i + 1, static_cast<uint32_t>(now - over + i));
    kept = full.keptEntries(now, 30);
    ASSERT_EQ(kept.size(), common::kMaxDupeEntries);
    EXPECT_EQ(kept.front().hash, 6u) << "the five oldest are dropped";
    EXPECT_EQ(kept.back().hash, over);
    for (size_t i = 1; i < kept.size(); ++i) ASSERT_LT(kept[i - 1].lastSeen, kept[i].lastSeen);
}

}  // namespace
