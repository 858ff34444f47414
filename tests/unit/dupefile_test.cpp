#include "common/dupefile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/layout.h"

namespace {

using common::DupeEntry;
using common::DupeHistory;

std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(DupeFileCodec, HashAndChecksumAreTheKnownFunctions) {
    EXPECT_EQ(common::msgidHash("a"), 0xAF63DC4C8601EC8Cull);  // FNV-1a 64 test vector
    EXPECT_EQ(common::msgidHash("\x01MSGID: 2:5020/1 12345678"),
              fixtures::fnv1a64("\x01MSGID: 2:5020/1 12345678"));
    const std::string digits = "123456789";
    EXPECT_EQ(common::crc32(bytesOf(digits)), 0xCBF43926u);
}

TEST(DupeFileCodec, EncodesAsLaidAndDecodesBack) {
    const std::vector<DupeEntry> entries = {{0x0102030405060708ull, 1'700'000'000},
                                            {0xFFFFFFFFFFFFFFFFull, 0}};
    const std::string file = common::encodeDupeFile(entries);
    const fixtures::Bytes laid =
        fixtures::layDupeFile({{0x0102030405060708ull, 1'700'000'000}, {0xFFFFFFFFFFFFFFFFull, 0}});
    EXPECT_EQ(file, std::string(laid.begin(), laid.end()));
    std::vector<DupeEntry> back;
    EXPECT_EQ(common::decodeDupeFile(bytesOf(file), back), "");
    EXPECT_EQ(back, entries);

    const std::string empty = common::encodeDupeFile({});
    EXPECT_EQ(empty.size(), common::DupeFileHeader::kSize);
    EXPECT_EQ(common::decodeDupeFile(bytesOf(empty), back), "");
    EXPECT_EQ(back.size(), 2u) << "nothing taken away, nothing added";
}

TEST(DupeFileCodec, RefusesWhatIsNotASoundFile) {
    const std::string sound = common::encodeDupeFile(std::vector<DupeEntry>{{7, 9}});
    auto changed = [&sound](size_t at, char byte) {
        std::string s = sound;
        s[at] = byte;
        return s;
    };
    std::string tooMany = sound;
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
    for (const auto& [bytes, why] : cases) {
        std::vector<DupeEntry> out;
        EXPECT_EQ(common::decodeDupeFile(bytesOf(bytes), out), why);
        EXPECT_TRUE(out.empty()) << why;
    }
}

TEST(DupeHistoryTable, RemembersTheLatestTimeOfEachHash) {
    DupeHistory history;
    EXPECT_FALSE(history.contains(5));
    for (uint64_t h = 1; h <= 5000; ++h) history.remember(h * 0x9E3779B97F4A7C15ull, 100);
    history.remember(0x9E3779B97F4A7C15ull, 300);
    history.remember(0x9E3779B97F4A7C15ull, 200);  // earlier: kept at 300
    EXPECT_EQ(history.size(), 5000u);
    EXPECT_TRUE(history.contains(4999 * 0x9E3779B97F4A7C15ull));
    EXPECT_FALSE(history.contains(5001 * 0x9E3779B97F4A7C15ull));
    const std::vector<DupeEntry> kept = history.keptEntries(300, 1);
    ASSERT_EQ(kept.size(), 5000u);
    EXPECT_EQ(kept.back(), (DupeEntry{0x9E3779B97F4A7C15ull, 300}));
}

TEST(DupeHistoryTable, KeepsRecentEntriesOldestFirstAtMostAMillion) {
    const uint32_t now = 10'000'000;
    DupeHistory history;
    history.remember(1, now - 2 * common::kSecondsPerDay);      // two days old: dropped
    history.remember(2, now - 2 * common::kSecondsPerDay + 1);  // just under two days
    history.remember(3, now + 50);                              // from a clock ahead
    std::vector<DupeEntry> kept = history.keptEntries(now, 2);
    EXPECT_EQ(kept,
              (std::vector<DupeEntry>{{2, now - 2 * common::kSecondsPerDay + 1}, {3, now + 50}}));

    DupeHistory full;
    const size_t over = common::kMaxDupeEntries + 5;
    for (size_t i = 0; i < over; ++i) full.remember(i + 1, static_cast<uint32_t>(now - over + i));
    kept = full.keptEntries(now, 30);
    ASSERT_EQ(kept.size(), common::kMaxDupeEntries);
    EXPECT_EQ(kept.front().hash, 6u) << "the five oldest are dropped";
    EXPECT_EQ(kept.back().hash, over);
    for (size_t i = 1; i < kept.size(); ++i) ASSERT_LT(kept[i - 1].lastSeen, kept[i].lastSeen);
}

}  // namespace
