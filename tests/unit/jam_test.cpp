// The JAM writer: base header, message header, subfields, text and index
// read back at the layout's offsets; bases that are not used; a write
// failing anywhere leaves the base as it was; the time stamps.
#include "mailfmt/jam.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/layout.h"
#include "fixtures/readback.h"
#include "fixtures/sandbox.h"
#include "mailfmt/msgfile.h"

namespace {

using fixtures::Bytes;
using fixtures::JamSubfield;
using fixtures::operator+;

struct Logged {
    char level;
    std::string text;
    bool operator==(const Logged&) const = default;
};

// The tests count on the lengths of these defaults: 18 bytes of text, and 8, 11, 3 and 10 bytes
// for origin, from, to and subject. Changing one shifts the expected offsets and subfield lengths.
struct Posting {
    std::string text = "Line one\rLine two\r";
    std::string origin = "1:234/56";
    std::string from = "Echo Poster";
    std::string to = "All";
    std::string subject = "Hello echo";
};

// Each test gets its own sandbox with an empty echo directory, so the first post() creates the
// base and later ones extend it. What the writer logs is collected in `log`, and tests read the
// three files back as raw bytes through file().
class JamTest : public testing::Test {
  protected:
    JamTest() { box.mkdir("echo"); }
    // Faults are set through free functions, not in the fixture. One that never fired would stay
    // armed for the next test.
    ~JamTest() override { platform::clearFaults(); }

    // One WRITETOJAMECHO sequence: open, append, close. Returns whether the
    // message was appended; `opened` tells whether the base was opened.
    bool post(const Posting& p = {}, bool* opened = nullptr) {
        mailfmt::JamBaseHeader info;
        auto jhr = mailfmt::jamOpenBase(base(), info, sink);
        // Set before the early return, so a caller can tell a base that did not open from an
        // append that failed; post() returns false for both.
        if (opened) *opened = jhr != nullptr;
        if (!jhr) return false;
        mailfmt::JamPosting posting;
        // Only a view of the caller's text. `p`, even when it is the default argument, lives until
        // post() returns, which covers the append.
        posting.text = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(p.text.data()),
                                                p.text.size());
        posting.originAddressText = p.origin;
        posting.fromName = p.from;
        posting.toName = p.to;
        posting.subject = p.subject;
        posting.serial = mailfmt::nextSerial(runCounter);
        bool ok = mailfmt::jamAppendMessage(base(), *jhr, info, posting, sink);
        // Closing also follows a failed append, and it takes over the handle. `info` passes
        // through all three calls, so the base header is written back even when no message was
        // added; several tests below expect just that.
        mailfmt::jamCloseBase(std::move(jhr), info, sink);
        return ok;
    }
    std::string base() const { return box.path("echo/base"); }
    std::string file(const char* ext) const { return box.read(std::string("echo/base") + ext); }
    // Keeps the '!' entries alone, so lines of other levels do not disturb the comparisons.
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const Logged& l : log)
            if (l.level == '!') out.push_back(l.text);
        return out;
    }

    fixtures::Sandbox box;
    std::vector<Logged> log;
    uint32_t runCounter = 0;
    common::LogSink sink = [this](char level, std::string_view text) {
        // The text comes as a view, so it is copied to outlive the call.
        log.push_back({level, std::string(text)});
    };
};

// Takes the local clock through the conversion the JAM code offers, so the result can be compared
// with the stamps in the base.
uint32_t now32() {
    return static_cast<uint32_t>(mailfmt::unixTimeFromLocal(platform::localTime(platform::now())));
}

TEST_F(JamTest, NewBaseThenSecondPosting) {
    // The clock may tick during the posting, so the stamps are checked against a range from before
    // to after it instead of one value.
    const uint32_t before = now32();
    ASSERT_TRUE(post());
    const uint32_t after = now32();
    std::string jhr = file(".jhr");
    fixtures::JamBaseHeaderFields baseHeader = fixtures::readJamBaseHeader(jhr);
    EXPECT_EQ(std::string(jhr.substr(0, 4)), std::string("JAM\0", 4));
    EXPECT_GE(baseHeader.dateCreated, before);
    EXPECT_LE(baseHeader.dateCreated, after);
    fixtures::JamBaseHeaderFields expectedBase;
    // The creation time cannot be foretold, so it is copied from what was read, after the range
    // check. The comparison then covers the other fields.
    expectedBase.dateCreated = baseHeader.dateCreated;
    expectedBase.activeMsgs = 1;
    EXPECT_EQ(baseHeader, expectedBase);
    EXPECT_EQ(jhr.substr(24, 1000), std::string(1000, '\0'));

    fixtures::JamMessageHeaderFields first = fixtures::readJamMessageHeader(jhr, 1024);
    EXPECT_GE(first.dateWritten, before);
    EXPECT_LE(first.dateWritten, after);
    fixtures::JamMessageHeaderFields expected;
    expected.dateWritten = expected.dateReceived = first.dateWritten;
    expected.messageNumber = 1;
    expected.txtOffset = 0;
    expected.txtLen = 18;
    std::vector<JamSubfield> subfields = fixtures::readJamSubfields(jhr, 1024);
    ASSERT_EQ(subfields.size(), 5u);
    // The serial differs from run to run, so only its form is checked: the address, a space and
    // eight hex digits, 8 + 1 + 8 = 17 bytes. The list below reuses the text that was read.
    EXPECT_TRUE(std::regex_match(subfields[4].data, std::regex("1:234/56 [0-9a-f]{8}")))
        << subfields[4].data;
    EXPECT_EQ(subfields, (std::vector<JamSubfield>{{0, 0, "1:234/56"},
                                                   {2, 0, "Echo Poster"},
                                                   {3, 0, "All"},
                                                   {6, 0, "Hello echo"},
                                                   {4, 0, subfields[4].data}}));
    // Five subfields with 8 bytes in front of each, then the data: 40 + 8 + 11 + 3 + 10 + 17 = 89.
    expected.subfieldLen = 5 * 8 + 8 + 11 + 3 + 10 + 17;
    EXPECT_EQ(first, expected);
    // Header and subfields exactly as laid independently.
    EXPECT_EQ(jhr.substr(1024), fixtures::asText(fixtures::layJamMessage(expected, subfields)));
    EXPECT_EQ(file(".jdx"), fixtures::asText(fixtures::layJamIndexRecord(1024)));
    EXPECT_EQ(file(".jdt"), "Line one\rLine two\r");

    Posting second;
    second.text = "Second";
    second.to = "";
    ASSERT_TRUE(post(second));
    jhr = file(".jhr");
    baseHeader = fixtures::readJamBaseHeader(jhr);
    EXPECT_EQ(baseHeader.activeMsgs, 2u);
    // The posting that created the base left the counter at its default. The second one opened an
    // existing base and raised it by one.
    EXPECT_EQ(baseHeader.modCounter, 1u);
    // The second header starts right behind the first message's subfields: 1024 + 76 + 89 = 1189.
    const uint32_t secondAt = 1024 + 76 + expected.subfieldLen;
    fixtures::JamMessageHeaderFields next = fixtures::readJamMessageHeader(jhr, secondAt);
    EXPECT_EQ(next.messageNumber, 2u);
    // The first text filled bytes 0 to 17 of the .jdt, so the second starts at 18.
    EXPECT_EQ(next.txtOffset, 18u);
    EXPECT_EQ(next.txtLen, 6u);
    subfields = fixtures::readJamSubfields(jhr, secondAt);
    ASSERT_EQ(subfields.size(), 5u);
    EXPECT_EQ(subfields[2], (JamSubfield{3, 0, ""}));  // DatLen 0, no data bytes
    // The empty name drops 3 data bytes but keeps its 8-byte subfield head: 89 - 3 = 86.
    EXPECT_EQ(next.subfieldLen, 5 * 8 + 8 + 11 + 0 + 10 + 17);
    EXPECT_EQ(jhr.size(), secondAt + 76 + next.subfieldLen);
    EXPECT_EQ(file(".jdx"), fixtures::asText(fixtures::layJamIndexRecord(1024) +
                                             fixtures::layJamIndexRecord(secondAt)));
    EXPECT_EQ(file(".jdt"), "Line one\rLine two\rSecond");
    EXPECT_TRUE(errors().empty());
}

// A base filled by another writer: the new message must go behind what is there, and whatever the
// posting has no reason to change must keep its bytes.
TEST_F(JamTest, ExistingBaseKeepsItsHeaderBytesAndNumbersFromBaseMsgNum) {
    fixtures::JamBaseHeaderFields f;
    f.baseMsgNum = 100;
    f.activeMsgs = 5;
    f.modCounter = 7;
    f.dateCreated = 123456;
    f.signature = "XYZ";  // not tested
    Bytes header = fixtures::layJamBaseHeader(f);
    header[500] = 0xAB;  // reserved bytes are kept
    Bytes jdx;
    // Five records of 8 bytes, so the base counts as holding five messages. The new one gets
    // number 100 + 5 = 105, and its index record lands at byte 40.
    for (uint32_t i = 0; i < 5; ++i) jdx = jdx + fixtures::layJamIndexRecord(1024 + 100 * i);
    // 500 filler bytes stand where the message headers would be. The new header must start behind
    // them, at 1024 + 500 = 1524. 0x55 is 'U', which the check below looks for.
    box.write("echo/base.jhr", header + Bytes(500, 0x55));
    box.write("echo/base.jdx", jdx);
    box.write("echo/base.jdt", std::string(77, 'x'));
    ASSERT_TRUE(post());
    std::string jhr = file(".jhr");
    fixtures::JamBaseHeaderFields after = fixtures::readJamBaseHeader(jhr);
    // Only these two fields may differ. Comparing the whole structure shows that the creation
    // time, the base number and even the odd signature are kept.
    f.modCounter = 8;
    f.activeMsgs = 6;
    EXPECT_EQ(after, f);
    EXPECT_EQ(static_cast<uint8_t>(jhr[500]), 0xAB);
    EXPECT_EQ(jhr.substr(1024, 500), std::string(500, 'U'));
    fixtures::JamMessageHeaderFields m = fixtures::readJamMessageHeader(jhr, 1524);
    EXPECT_EQ(m.messageNumber, 105u);
    EXPECT_EQ(m.txtOffset, 77u);
    EXPECT_EQ(file(".jdx").substr(40), fixtures::asText(fixtures::layJamIndexRecord(1524)));
}

TEST_F(JamTest, BasesThatAreNotUsedStayUnchanged) {
    struct Case {
        const char* name;
        // A jdx of "-" means that the file is not made at all, unlike an empty string, which would
        // make an empty file.
        std::string jhr, jdx;
        bool jhrChanged;  // the base header written back, ModCounter raised
        std::vector<std::string> errors;
    };
    const std::string full(fixtures::asText(fixtures::layJamBaseHeader({})));
    // 1023 bytes is one short of a base header, and 12 bytes of index is one and a half 8-byte
    // records.
    const Case cases[] = {
        {"empty jhr", "", "-", false, {"Can't Open JAM Base"}},
        {"jhr of 1023 bytes", full.substr(0, 1023), "-", false, {"Can't Open JAM Base"}},
        {"jdx of 12 bytes", full, std::string(12, '\xFF'), true, {"Can't Open JAM Base"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        box.write("echo/base.jhr", c.jhr);
        if (c.jdx != "-") box.write("echo/base.jdx", c.jdx);
        EXPECT_FALSE(post());
        EXPECT_EQ(errors(), c.errors);
        std::string jhr = file(".jhr");
        if (c.jhrChanged) {
            // Here the .jhr itself was good, so the base was opened and closed again. That raised
            // the counter, but no message was counted and the file did not grow.
            EXPECT_EQ(fixtures::readJamBaseHeader(jhr).modCounter, 1u);
            EXPECT_EQ(fixtures::readJamBaseHeader(jhr).activeMsgs, 0u);
            EXPECT_EQ(jhr.size(), c.jhr.size());
        } else {
            EXPECT_EQ(jhr, c.jhr);
        }
        // A refused base must not gain an index either, so the file exists only where the case
        // laid one.
        EXPECT_EQ(box.exists("echo/base.jdx"), c.jdx != "-");
        if (c.jdx != "-") {
            EXPECT_EQ(file(".jdx"), c.jdx);
        }
        EXPECT_FALSE(box.exists("echo/base.jdt"));
        // The next case may ask for no .jdx, so nothing of this one may be left behind.
        platform::removeFile(box.path("echo/base.jhr"));
        platform::removeFile(box.path("echo/base.jdx"));
    }
}

TEST_F(JamTest, FilesThatCannotBeOpenedOrMade) {
    // No directory: nothing to create in.
    mailfmt::JamBaseHeader info;
    // Called directly, since post() works on a base whose directory exists.
    EXPECT_EQ(mailfmt::jamOpenBase(box.path("missing/base"), info, sink), nullptr);
    EXPECT_EQ(errors(),
              std::vector<std::string>{"Can't Create JAM Base: No such file or directory"});

    // An existing .jhr that cannot be opened is never replaced.
    ASSERT_TRUE(post());
    const std::string before = file(".jhr");
    log.clear();
    // The file is there but its first open fails with EACCES. Taking any failed open for a missing
    // file would create a new base over the old one.
    platform::injectFault(platform::FaultKind::Open, 1, EACCES, "*.jhr");
    bool opened = true;
    EXPECT_FALSE(post({}, &opened));
    EXPECT_FALSE(opened);
    EXPECT_EQ(errors(), std::vector<std::string>{"Can't Create JAM Base: Permission denied"});
    EXPECT_EQ(file(".jhr"), before);

    for (const char* pattern : {"*.jdx", "*.jdt"}) {
        SCOPED_TRACE(pattern);
        log.clear();
        // Read anew in each pass, right before the fault is set, so the comparison is with the
        // state this posting found.
        const std::string jdx = file(".jdx"), jdt = file(".jdt");
        platform::injectFault(platform::FaultKind::Open, 1, EACCES, pattern);
        EXPECT_FALSE(post());
        EXPECT_EQ(errors(), std::vector<std::string>{"Can't Open JAM Base"});
        EXPECT_EQ(file(".jdx"), jdx);
        EXPECT_EQ(file(".jdt"), jdt);
        // The .jhr opens normally in these passes and its base header may be written back with a
        // raised counter. So its size and message count are compared, not its bytes.
        EXPECT_EQ(file(".jhr").size(), before.size());
        EXPECT_EQ(fixtures::readJamBaseHeader(file(".jhr")).activeMsgs, 1u);
    }
}

// Every write of a posting into an existing base failing in turn, whole or
// half way: either the message is there whole, or the index, text and
// message headers are as before and only the base header was written back.
TEST_F(JamTest, AFailedWriteLeavesNoIndexRecordWithoutItsMessage) {
    ASSERT_TRUE(post());
    const std::string jhr0 = file(".jhr"), jdx0 = file(".jdx"), jdt0 = file(".jdt");
    for (platform::FaultKind kind : {platform::FaultKind::Write, platform::FaultKind::ShortWrite}) {
        // nth walks through the writes of one posting: the first fails, then the second, and so
        // on. Once nth is larger than the number of writes, the fault hits nothing, the posting
        // succeeds without an error and the loop ends.
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            // Stops the loop if the postings never come through without an error.
            ASSERT_LT(nth, 40);
            // All three files go back to the one-message state, so each pass does the same writes
            // in the same order and nth keeps its meaning.
            box.write("echo/base.jhr", jhr0);
            box.write("echo/base.jdx", jdx0);
            box.write("echo/base.jdt", jdt0);
            log.clear();
            platform::injectFault(kind, nth, ENOSPC);
            const bool ok = post();
            // In the last pass the fault has not fired. Left armed, it could hit writes that
            // follow.
            platform::clearFaults();
            const std::string jhr = file(".jhr"), jdx = file(".jdx"), jdt = file(".jdt");
            if (ok && errors().empty()) {
                // Two index records of 8 bytes: the old message and the new one.
                EXPECT_EQ(jdx.size(), 16u);
                EXPECT_EQ(fixtures::readJamBaseHeader(jhr).activeMsgs, 2u);
                break;
            }
            ASSERT_FALSE(errors().empty());
            if (ok) {
                // Only the final base-header write failed: the message is whole.
                EXPECT_EQ(jdx.size(), 16u);
                EXPECT_EQ(jhr.substr(1024, jhr0.size() - 1024), jhr0.substr(1024));
                continue;
            }
            // Whatever had been written before the failure must be taken back. The .jhr is
            // compared from byte 1024 on, because the base header in front of it may have been
            // rewritten with a raised counter.
            EXPECT_EQ(jdx, jdx0);
            EXPECT_EQ(jdt, jdt0);
            EXPECT_EQ(jhr.size(), jhr0.size());
            EXPECT_EQ(jhr.substr(1024), jhr0.substr(1024));
            EXPECT_EQ(fixtures::readJamBaseHeader(jhr).activeMsgs, 1u);
        }
    }
}

TEST(UnixTimeFromLocal, CountsEveryFourthYearAsLeap) {
    auto at = [](int year, int month, int day, int h, int m, int s) {
        // std::tm counts years from 1900 and months from 0; the zeroed structure leaves the fields
        // not set here at 0.
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = h;
        t.tm_min = m;
        t.tm_sec = s;
        return mailfmt::unixTimeFromLocal(t);
    };
    EXPECT_EQ(at(1970, 1, 1, 0, 0, 0), 0u);
    // One day of 86400 seconds and one second more.
    EXPECT_EQ(at(1970, 1, 2, 0, 0, 1), 86401u);
    EXPECT_EQ(at(2000, 3, 1, 0, 0, 0), at(2000, 2, 29, 0, 0, 0) + 86400);
    EXPECT_EQ(at(1999, 12, 31, 23, 59, 59) + 1, at(2000, 1, 1, 0, 0, 0));
    EXPECT_EQ(at(2001, 3, 1, 0, 0, 0), at(2001, 2, 28, 0, 0, 0) + 86400);
    // 20811 days after 1 January 1970, and 20:15 is 72900 seconds: 20811 * 86400 + 72900 =
    // 1798143300.
    EXPECT_EQ(at(2026, 12, 24, 20, 15, 0), 1798143300u);  // the calendar's value
    // The calendar has no 29 February 2100, but a rule of every fourth year does. So 28 February
    // and 1 March lie two days apart here, where 2001 above gives one.
    EXPECT_EQ(at(2100, 3, 1, 0, 0, 0), at(2100, 2, 28, 0, 0, 0) + 2 * 86400);
}

}  // namespace
