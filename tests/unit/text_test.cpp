// Tokens, keyword tables, date-time texts, record clearing and C strings.
#include "common/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "common/msgheader.h"
#include "fixtures/sandbox.h"
#include "platform/platform.h"

namespace {

// Delimiters before the token are skipped, and so is the run behind it, so the returned position
// can be passed straight to the next call: the first three rows go 0, 6, 12, 17. A position past
// the end comes back unchanged. With NUL as delimiter the token is the rest of the text, blanks
// included.
TEST(NextToken, SplitsAtRunsOfTheDelimiter) {
    struct Case {
        const char* source;
        size_t position;
        char delimiter;
        const char* token;
        size_t next;
    };
    const Case cases[] = {
        {"INTL  1:2/3 4:5/6", 0, ' ', "INTL", 6},
        {"INTL  1:2/3 4:5/6", 6, ' ', "1:2/3", 12},
        {"INTL  1:2/3 4:5/6", 12, ' ', "4:5/6", 17},
        {"   lead", 0, ' ', "lead", 7},
        {"trail   ", 0, ' ', "trail", 8},
        {"   ", 0, ' ', "", 3},
        {"", 0, ' ', "", 0},
        {"abc", 3, ' ', "", 3},
        {"abc", 9, ' ', "", 9},
        {"rest of  line ", 5, '\0', "of  line ", 14},
        {"1:234/56.7", 0, ':', "1", 2},
        {"1:234/56.7", 2, '/', "234", 6},
        {"a,,b", 0, ',', "a", 3},
    };
    for (const Case& k : cases) {
        // The old content shows that the token is overwritten even when none is found.
        std::string out = "stale";
        size_t next = common::nextToken(k.source, out, k.position, k.delimiter);
        EXPECT_EQ(out, k.token) << '"' << k.source << "\" at " << k.position;
        EXPECT_EQ(next, k.next) << '"' << k.source << "\" at " << k.position;
    }
}

TEST(LookupKeyword, CaseRulesAndTheEndMark) {
    // The empty text ends the table: "/X" behind it is not found, and an empty search text does
    // not match the mark itself. Both give the fallback, -1 here.
    const common::Keyword options[] = {{"/H", 1}, {"/?", 1}, {"/Q", 2}, {"", 0}, {"/X", 9}};
    struct Case {
        const char* text;
        bool caseSensitive;
        int code;
    };
    const Case cases[] = {
        {"/H", false, 1}, {"/h", false, 1},  {"/?", false, 1}, {"/q", false, 2},   {"/h", true, -1},
        {"/H", true, 1},  {"/X", false, -1}, {"", false, -1},  {"/HH", false, -1}, {"H", false, -1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(common::lookupKeyword(options, k.text, -1, k.caseSensitive), k.code)
            << k.text << (k.caseSensitive ? " (case-sensitive)" : "");
    // Two entries that differ only in case: ignoring case, "goto" stops at the first and gives 10;
    // with case it passes that one and gives 11.
    const common::Keyword shared[] = {{"GOTO", 10}, {"goto", 11}, {"JMP", 10}, {"", 0}};
    EXPECT_EQ(common::lookupKeyword(shared, "goto", 0, false), 10) << "first match wins";
    EXPECT_EQ(common::lookupKeyword(shared, "goto", 0, true), 11);
    EXPECT_EQ(common::lookupKeyword(common::controlLineTable(), "intl", 0, true), 0);
}

TEST(DateTimeText, MonthsYearsAndTheNineteenCharacterForm) {
    EXPECT_STREQ(common::monthName(1), "Jan");
    EXPECT_STREQ(common::monthName(12), "Dec");
    // Months count from 1, and numbers outside 1 to 12 give an empty string.
    for (int month : {0, 13, -1, 100}) EXPECT_STREQ(common::monthName(month), "") << month;

    struct YearCase {
        int year, twoDigits;
    };
    const YearCase years[] = {{1998, 98}, {2005, 5}, {2000, 0}, {2026, 26}, {2099, 99}};
    for (const YearCase& k : years) EXPECT_EQ(common::twoDigitYear(k.year), k.twoDigits) << k.year;

    // std::tm counts years from 1900 and months from 0, so tm_mon 0 has to come out as
    // monthName(1). Day, year and time are padded to two digits and two blanks stand before the
    // time, which keeps the length at 19.
    std::tm t{};
    t.tm_year = 2005 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 3;
    t.tm_sec = 7;
    EXPECT_EQ(common::formatDateTime(t), "05 Jan 05  09:03:07");
    t.tm_year = 1998 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    EXPECT_EQ(common::formatDateTime(t), "31 Dec 98  23:59:59");
}

TEST(AppendVisible, ControlBytesBecomeEscapesAndTheRestStays) {
    for (int byte = 0; byte < 256; ++byte) {
        // The leading x shows that the text is appended and the old content stays.
        std::string out = "x";
        common::appendVisible(out, std::string(1, static_cast<char>(byte)));
        char escape[8];
        std::snprintf(escape, sizeof escape, "x\\x%02X", byte);
        // Only bytes below 0x20 and 0x7F are escaped, as \x and two upper-case hex digits; bytes
        // from 0x80 up pass unchanged.
        const bool control = byte < 0x20 || byte == 0x7F;
        EXPECT_EQ(out,
                  control ? std::string(escape) : "x" + std::string(1, static_cast<char>(byte)))
            << byte;
    }
    std::string out;
    // The length 12 is given because the literal holds a NUL, at which a plain C string would end.
    common::appendVisible(out, std::string("C:\\NET\0MAIL\x1b", 12));
    EXPECT_EQ(out, "C:\\NET\\x00MAIL\\x1B") << "backslashes stay as they are";
}

// Texts longer than the eight bytes taken at a time: every byte value at
// every place of a 19-byte text, and two of them apart.
TEST(AppendVisible, LongTextsAsByteByByte) {
    // The reference result: one call for each byte, a case the test above covers for all 256
    // values.
    const auto byByte = [](std::string_view text) {
        std::string out;
        for (char c : text) common::appendVisible(out, std::string_view(&c, 1));
        return out;
    };
    for (int byte = 0; byte < 256; ++byte) {
        for (size_t at = 0; at < 19; ++at) {
            std::string text(19, 'a');
            text[at] = static_cast<char>(byte);
            // The second byte lies 9 or 10 places from the first, so the two are never in the same
            // group of eight. 0xA0 has the top bit set and must pass unchanged. A text of 19 bytes
            // is two groups and three bytes over.
            text[(at + 9) % 19] = static_cast<char>(0xA0);
            std::string out = "x";
            common::appendVisible(out, text);
            // An ASSERT, so a fault stops at the first of 4864 combinations instead of reporting
            // each one.
            ASSERT_EQ(out, "x" + byByte(text)) << byte << " at " << at;
        }
    }
}

TEST(RecordMark, OneBang) {
    testing::internal::CaptureStdout();
    common::showRecordMark();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "!");
}

class ReadCStringTest : public testing::Test {
  protected:
    // Every string read from a file holding `bytes`, until the end of the file.
    std::vector<std::string> readAll(const std::string& bytes) {
        sandbox.write("strings", bytes);
        auto file = platform::openFile(sandbox.path("strings"), "rb");
        EXPECT_TRUE(file);
        std::vector<std::string> out;
        // The file position ends the loop, so an empty string counts as a result too: its NUL
        // moves the position on by one.
        while (file && file->tell() < static_cast<int64_t>(bytes.size())) {
            std::string s;
            common::readCString(*file, s);
            out.push_back(s);
        }
        return out;
    }
    fixtures::Sandbox sandbox;
};

// The first call takes characters 0 to 253 and drops number 254, which is not the NUL it looks
// for. The second goes on at 255 and finds the other 45 before the NUL.
TEST_F(ReadCStringTest, ReadsAtMost254CharactersAndDropsThe255th) {
    std::string field;
    for (int i = 0; i < 300; ++i) field += static_cast<char>('a' + i % 26);
    std::vector<std::string> got = readAll(field + '\0' + "next" + '\0');
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], field.substr(0, 254));
    EXPECT_EQ(got[1], field.substr(255)) << "the 255th character is lost";
    EXPECT_EQ(got[1].size(), 45u);
    EXPECT_EQ(got[2], "next");
}

// With 254 characters the dropped byte is the NUL itself, so "b" follows directly and no empty
// string comes between. A string without a NUL ends with the file.
TEST_F(ReadCStringTest, FieldsAtTheLimitAndAtTheEndOfTheFile) {
    std::string f253(253, 'x'), f254(254, 'y');
    EXPECT_EQ(readAll(f253 + '\0' + "b" + '\0'), (std::vector<std::string>{f253, "b"}));
    EXPECT_EQ(readAll(f254 + '\0' + "b" + '\0'), (std::vector<std::string>{f254, "b"}))
        << "the NUL behind 254 characters is consumed";
    EXPECT_EQ(readAll(std::string("\0\0", 2)), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(readAll("no terminator"), (std::vector<std::string>{"no terminator"}));
    EXPECT_EQ(readAll(std::string("\x01\xff\x80", 3) + '\0'),
              (std::vector<std::string>{"\x01\xff\x80"}))
        << "8-bit bytes pass as they are";
}

}  // namespace
