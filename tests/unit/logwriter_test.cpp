/*
 * Drives tracker::writeLogLine with a log file in a sandbox and checks both things it writes: the
 * console line, led by a category word, and the file line with level, time, PLRN and message path.
 * write() captures the console, and the tests read the file back themselves. The RunContext
 * carries the state between calls: the mask picks the levels, a written line uses up prefix,
 * suffix and a pending progress line, and logFailed records a file that would not open. The last
 * test goes through common::writeLog as well, to see how such a failure ends the run.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "fixtures/sandbox.h"
#include "tracker/log.h"

namespace {

class LogWriter : public ::testing::Test {
  protected:
    void SetUp() override {
        ctx.config.logFile.assign(box.path("pelorin.log"));
        // The ten low bits, one for each category in the table further down, so tests that set no
        // mask see every level.
        ctx.config.logMask = 0x03FF;
    }

    // Writes one line; returns what it showed on the console.
    std::string write(char level, std::string_view text) {
        ::testing::internal::CaptureStdout();
        // Called directly and not through common::writeLog, so a failing log file is only recorded
        // here and throws nothing.
        tracker::writeLogLine(ctx, level, text);
        return ::testing::internal::GetCapturedStdout();
    }

    fixtures::Sandbox box;
    common::RunContext ctx;
};

TEST_F(LogWriter, LineFormatWithAndWithoutMessagePath) {
    EXPECT_EQ(write('^', "No MSGID Kludge"), "Warning : No MSGID Kludge\n");
    // The path goes into the file line alone; the console line stays without it.
    ctx.message.path = "netmail/12.msg";
    EXPECT_EQ(write('#', "Erased"), "Netmail : Erased\n");
    // With no path the space on either side of it remains, hence two spaces after PLRN in the
    // first line.
    std::regex line(
        "\\^ \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d\\d:\\d\\d:\\d\\d "
        "PLRN  No MSGID Kludge\n"
        "# \\d\\d [A-Z][a-z]{2} \\d\\d:\\d\\d:\\d\\d PLRN netmail/12.msg Erased\n");
    std::string file = box.read("pelorin.log");
    EXPECT_TRUE(std::regex_match(file, line)) << file;
}

TEST_F(LogWriter, EveryLevelHasItsCategoryAndMaskBit) {
    struct Case {
        char level;
        const char* category;
        uint16_t bit;
    };
    // '?' and the NUL character stand for levels outside the table; both fall under Unknown and
    // share its bit.
    const Case cases[] = {
        {'!', "Error", 0x001},   {'^', "Warning", 0x002}, {'-', "User", 0x004},
        {'#', "Netmail", 0x008}, {'+', "BSO", 0x010},     {'&', "Semaphore", 0x020},
        {'%', "File", 0x040},    {'~', "Debug", 0x080},   {'@', "External", 0x100},
        {'?', "Unknown", 0x200}, {'\0', "Unknown", 0x200}};
    for (const Case& c : cases) {
        // First all bits but the level's own, which must silence it, then its own bit alone, which
        // must let it through. Together they prove that this one bit decides.
        ctx.config.logMask = static_cast<uint16_t>(0xFFFF & ~c.bit);
        EXPECT_EQ(write(c.level, "text"), "") << c.category;
        ctx.config.logMask = c.bit;
        EXPECT_EQ(write(c.level, "text"), std::string(c.category) + " : text\n");
    }
    // One whole line per level that passed, each starting with its level character.
    std::string file = box.read("pelorin.log");
    size_t start = 0;
    for (const Case& c : cases) {
        size_t end = file.find('\n', start);
        ASSERT_NE(end, std::string::npos) << c.category;
        std::string line = file.substr(start, end - start);
        EXPECT_EQ(line[0], c.level) << c.category;
        // The stamp in front varies but has a fixed width: level, space, two-digit day, space,
        // month of three letters, space and eight characters of time make 1 + 1 + 2 + 1 + 3 + 1 +
        // 8 = 17.
        EXPECT_EQ(line.substr(17), " PLRN  text") << c.category;
        start = end + 1;
    }
    // Nothing follows the last expected line, so the masked calls wrote nothing to the file
    // either.
    EXPECT_EQ(start, file.size());
}

TEST_F(LogWriter, PrefixAndSuffixWaitForTheFirstWrittenLine) {
    ctx.config.logMask = 0x0001;
    ctx.logPrefix = "<<";
    ctx.logSuffix = ">>";
    EXPECT_EQ(write('~', "masked"), "");
    EXPECT_EQ(write('-', "masked too"), "");
    // Masked lines must leave the prefix in place, or it would be lost without having been shown.
    EXPECT_EQ(ctx.logPrefix, "<<");
    EXPECT_EQ(write('!', "shown"), "Error : <<shown>>\n");
    // The line before used up both texts, so this one comes without them.
    EXPECT_EQ(write('!', "plain"), "Error : plain\n");
    std::string file = box.read("pelorin.log");
    EXPECT_NE(file.find(" PLRN  <<shown>>\n"), std::string::npos) << file;
    EXPECT_NE(file.find(" PLRN  plain\n"), std::string::npos) << file;
}

TEST_F(LogWriter, PendingProgressLineIsEndedFirst) {
    ctx.progressPending = true;
    // The line feed ends the unfinished progress line, so the message starts on a line of its own.
    // Clearing the flag keeps the next line from getting another.
    EXPECT_EQ(write('^', "one"), "\nWarning : one\n");
    EXPECT_FALSE(ctx.progressPending);
    EXPECT_EQ(write('^', "two"), "Warning : two\n");
}

TEST_F(LogWriter, QuietModeWritesTheFileOnly) {
    ctx.quietMode = true;
    ctx.progressPending = true;
    ctx.logPrefix = "p:";
    EXPECT_EQ(write('!', "quiet"), "");
    // Nothing went to the console, so its progress line is still open and the flag must stay. The
    // prefix is used up all the same, because the file line carried it.
    EXPECT_TRUE(ctx.progressPending);
    EXPECT_TRUE(ctx.logPrefix.empty());
    EXPECT_NE(box.read("pelorin.log").find(" PLRN  p:quiet\n"), std::string::npos);
}

TEST_F(LogWriter, LongLinesAreWrittenWholeAndTextIsNeverAFormat) {
    ctx.message.path = std::string(254, 'p');
    ctx.logPrefix = std::string(254, '[');
    ctx.logSuffix = std::string(254, ']');
    // The conversions would change the output, or worse, if the text were used as a printf format;
    // they must come out as they stand. The text is 307 characters, 815 with prefix and suffix.
    std::string text = "%s%n%d " + std::string(300, 't');
    EXPECT_EQ(write('-', text),
              "User : " + std::string(254, '[') + text + std::string(254, ']') + "\n");
    std::string file = box.read("pelorin.log");
    std::string tail = " PLRN " + std::string(254, 'p') + " " + std::string(254, '[') + text +
                       std::string(254, ']') + "\n";
    ASSERT_GE(file.size(), tail.size());
    // Compared from the end, since the time stamp in front differs from run to run.
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
}

// Message texts may hold anything: every control byte is shown as an
// escape, in the file and on the console, so that a line feed cannot forge a
// line and an escape sequence cannot reach the terminal. 8-bit text stays.
TEST_F(LogWriter, ControlBytesOfTheTextsAreShownAsEscapes) {
    // The path, the prefix and the suffix each carry a control byte too, so the escaping is
    // checked for all the parts and not only for the text.
    ctx.message.path = "netmail/1\x01.msg";
    ctx.logPrefix = "<\t";
    ctx.logSuffix = ">\x1f";
    const std::string text = "a\nX 01 Jan 00:00:00 PLRN forged\x1b[2J\x7f\x80\xff\r";
    // An escape is \x and two upper-case hex digits, so the line feed becomes \x0A. 0x7F counts as
    // a control byte, while 0x80 and 0xFF pass unchanged.
    const std::string shown =
        "<\\x09a\\x0AX 01 Jan 00:00:00 PLRN forged\\x1B[2J\\x7F\x80\xff\\x0D>\\x1F";
    EXPECT_EQ(write('-', text), "User : " + shown + "\n");
    std::string file = box.read("pelorin.log");
    ASSERT_FALSE(file.empty());
    // The only line feed is the one that ends the line.
    EXPECT_EQ(file.find('\n'), file.size() - 1) << file;
    EXPECT_EQ(file.substr(17), " PLRN netmail/1\\x01.msg " + shown + "\n");
}

// The writer records the failure and returns; the run ends with 7 at once
// outside the work on a message, else when that work is done.
TEST_F(LogWriter, LogFileThatCannotBeOpenedIsRecordedAndEndsTheRunWithSeven) {
    // The directory does not exist, so opening the file for writing fails.
    ctx.config.logFile.assign(box.path("missing/pelorin.log"));
    // Quiet mode does not hide this failure: the console still gets the Fatal line, and the
    // pending progress line is ended before it.
    ctx.progressPending = true;
    ctx.quietMode = true;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    tracker::writeLogLine(ctx, '!', "lost");
    // The second failure adds nothing to either stream; the texts expected below appear once.
    tracker::writeLogLine(ctx, '!', "lost again");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nFatal : Can't Open/Create Log File " + box.path("missing/pelorin.log") + "\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "pelorun: can't write " +
                                                            box.path("missing/pelorin.log") +
                                                            ": No such file or directory\n");
    EXPECT_TRUE(ctx.logFailed);

    // From here the lines go through common::writeLog, which needs the tracker's writer installed
    // in the context.
    tracker::installLogWriter(ctx);
    int code = -1;
    {
        // While this object lives the context counts as working on a message, and the failed write
        // must not throw. The block stands outside the try, so a FatalExit from it would fail the
        // test.
        const common::MessageWork work(ctx);
        common::writeLog(ctx, '!', "during a message");
    }
    try {
        common::writeLog(ctx, '!', "outside");
    } catch (const common::FatalExit& fatal) {
        code = fatal.code;
    }
    EXPECT_EQ(code, 7);

    ctx.logFailed = false;
    // The flag was reset first, so its staying false shows that the masked line never reached the
    // file that cannot be opened.
    ctx.config.logMask = 0;  // nothing passes the mask: the path is never tried
    EXPECT_EQ(write('!', "lost"), "");
    EXPECT_FALSE(ctx.logFailed);
}

}  // namespace
