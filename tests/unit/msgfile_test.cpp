// New stored messages: numbering over lastread and the directory's names,
// exclusive creation, and the header and control lines of a script-made
// message, read back at the layout's offsets.
#include "mailfmt/msgfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixtures/layout.h"
#include "fixtures/readback.h"
#include "fixtures/sandbox.h"

namespace {

struct Logged {
    char level;
    std::string text;
};

// Gives each test a sandbox with an empty net/ and a context whose log lines are collected in
// `log`.
class MsgFileTest : public testing::Test {
  protected:
    MsgFileTest() {
        ctx.logWriter = [this](common::RunContext&, char level, std::string_view text) {
            log.push_back({level, std::string(text)});
        };
        box.mkdir("net");
    }
    // The name of the file made in net/, or "none".
    std::string allocate(const std::string& dir = "net") {
        std::string path;
        auto file = mailfmt::allocateMessageFile(box.path(dir), ctx.config.updateLastread != 0,
                                                 ctx.numbering, common::logSink(ctx), path);
        // Kept on failure as well, because the tests check what the allocator leaves in the path
        // when it makes no file.
        lastPath = path;
        if (!file) return "none";
        EXPECT_TRUE(file->close());
        return path.substr(path.rfind('/') + 1);
    }
    fixtures::Sandbox box;
    common::RunContext ctx;
    std::vector<Logged> log;
    std::string lastPath;
};

TEST_F(MsgFileTest, NumbersFollowLastreadAndTheHighestName) {
    struct Case {
        std::vector<std::string> names;
        std::string lastread;  // bytes; "-" for no file
        uint8_t update;
        std::string made, lastreadAfter;
    };
    // The new number is one more than the larger of lastread and the highest name, in 16 bits: 9
    // against 5 gives 10, 65535 wraps to 0, and 70000 counts as 4464 and gives 4465. Lastread is a
    // little-endian word, of which a single byte is enough: "ab" is 0x6261 or 25185, so 25186.msg
    // is made and 0x6262 written back over those two bytes, with "cd" kept. The literals are split
    // there because \x would take c and d as further hex digits.
    const Case cases[] = {
        {{}, "-", 0, "1.msg", "-"},
        {{}, "-", 1, "1.msg", std::string("\x01\x00", 2)},
        {{"1.msg", "5.MSG", "abc.msg"},
         std::string("\x09\x00", 2),
         0,
         "10.msg",
         std::string("\x09\x00", 2)},
        {{"7.msg"}, std::string("\x03\x00", 2), 1, "8.msg", std::string("\x08\x00", 2)},
        {{"65535.msg"}, "-", 0, "0.msg", "-"},
        {{}, "\x05", 0, "6.msg", "\x05"},
        {{}, "", 1, "1.msg", std::string("\x01\x00", 2)},
        {{"2.msg"}, "abcd", 1, "25186.msg", std::string("\x62\x62", 2) + "cd"},
        {{"70000.msg"}, "-", 0, "4465.msg", "-"},
        {{"7.txt", "x7.msg", "3"}, "-", 0, "1.msg", "-"},
    };
    for (const Case& c : cases) {
        fixtures::Sandbox fresh;
        // A new context keeps the numbering of one case out of the next. It also drops the log
        // writer, which therefore has to be set again.
        ctx = common::RunContext();
        ctx.logWriter = [this](common::RunContext&, char level, std::string_view text) {
            log.push_back({level, std::string(text)});
        };
        ctx.config.updateLastread = c.update;
        fresh.mkdir("net");
        for (const std::string& n : c.names) fresh.write("net/" + n, "x");
        // "-" makes no file, whereas an empty text makes an empty lastread, which counts as 0.
        if (c.lastread != "-") fresh.write("net/lastread", c.lastread);
        std::string path;
        auto file = mailfmt::allocateMessageFile(fresh.path("net"), ctx.config.updateLastread != 0,
                                                 ctx.numbering, common::logSink(ctx), path);
        ASSERT_TRUE(file) << c.made;
        EXPECT_EQ(path, fresh.path("net/" + c.made));
        EXPECT_EQ(file->size(), 0);
        EXPECT_EQ(fresh.exists("net/lastread") ? fresh.read("net/lastread") : "-", c.lastreadAfter)
            << c.made;
    }
}

TEST_F(MsgFileTest, ConsecutiveCreationsCountOnAndSeeOtherProgramsFiles) {
    EXPECT_EQ(allocate(), "1.msg");
    EXPECT_EQ(allocate(), "2.msg");
    // Taken behind the allocator's back: 3 would be its next number. It must pass on to 4 and
    // leave the existing file's content alone.
    box.write("net/3.msg", "made elsewhere");
    EXPECT_EQ(allocate(), "4.msg") << "never overwritten";
    EXPECT_EQ(box.read("net/3.msg"), "made elsewhere");
    for (int i = 5; i <= 40; ++i) EXPECT_EQ(allocate(), std::to_string(i) + ".msg");
}

TEST_F(MsgFileTest, FailuresGiveNoFileAndTheirLine) {
    // With updating on, a lastread that cannot be made ends the attempt before any message name is
    // tried, hence the empty path and the logged line.
    ctx.config.updateLastread = 1;
    EXPECT_EQ(allocate("missing"), "none");
    EXPECT_EQ(lastPath, "");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].level, '!');
    EXPECT_EQ(log[0].text, "Can't create " + box.path("missing/lastread") + ".");

    // Without updating, the message file itself is the first thing that fails. Nothing is logged
    // then, and the path still names the file that could not be made.
    ctx.config.updateLastread = 0;
    log.clear();
    EXPECT_EQ(allocate("missing"), "none");
    EXPECT_EQ(lastPath, box.path("missing/1.msg")) << "the path tried";
    EXPECT_TRUE(log.empty());
}

TEST_F(MsgFileTest, EmptyDirectoryMeansTheCurrentOne) {
    std::string path;
    ASSERT_EQ(chdir(box.path("net").c_str()), 0);
    auto file = mailfmt::allocateMessageFile("", ctx.config.updateLastread != 0, ctx.numbering,
                                             common::logSink(ctx), path);
    // The working directory belongs to the whole process, so the test leaves the sandbox before an
    // assertion below can end it early.
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_TRUE(file);
    // No slash may be put before the name, or the file would go to the root directory.
    EXPECT_EQ(path, "1.msg");
    EXPECT_TRUE(box.exists("net/1.msg"));
}

TEST_F(MsgFileTest, HeaderAndControlLinesOfAScriptMadeMessage) {
    auto file = platform::openFile(box.path("m"), "wb+");
    ctx.runCounter = 5;
    // Longer than the 36-byte name field, which keeps 35 characters and a NUL.
    const std::string longName(40, 'N');
    ASSERT_TRUE(mailfmt::writeNetmailHeader({longName,
                                             {1, 234, 56, 0},
                                             "Jane",
                                             {3, 45, 678, 9},
                                             "Re: hello",
                                             "@fidonet",
                                             ctx.config.killAnswers != 0,
                                             mailfmt::nextSerial(ctx.runCounter)},
                                            *file));
    ASSERT_TRUE(file->close());
    std::string bytes = box.read("m");
    fixtures::HeaderFields h = fixtures::readMsgHeader(bytes);
    EXPECT_EQ(h.fromUserName, std::string(35, 'N'));
    EXPECT_EQ(h.toUserName, "Jane");
    EXPECT_EQ(h.subject, "Re: hello");
    EXPECT_EQ(h.dateTime.size(), 19u);
    EXPECT_EQ(h.origNet, 234);
    EXPECT_EQ(h.origNode, 56);
    EXPECT_EQ(h.destNet, 45);
    EXPECT_EQ(h.destNode, 678);
    // The fixed header has zones and points, but they stay 0. They travel in the control lines
    // behind it: the zones in INTL, the points in TOPT and FMPT.
    EXPECT_EQ(h.destZone + h.origZone + h.destPoint + h.origPoint + h.cost + h.timesRead, 0);
    EXPECT_EQ(h.attribute, 0x0101);
    // The addressee's field takes bytes 36 to 71 and "Jane" ends at 40, so this looks at the last
    // 16 bytes of the field.
    EXPECT_EQ(bytes.substr(36 + 20, 16), std::string(16, '\0')) << "cleared behind the NUL";
    // The control lines start right behind the 190-byte header. INTL names the destination before
    // the origin, and no FMPT appears here because the sender's point is 0.
    std::string lines = bytes.substr(190);
    const std::string head = fixtures::kludge("INTL 3:45/678 1:234/56") +
                             fixtures::kludge("TOPT 9") + "\x01MSGID: 1:234/56@fidonet ";
    ASSERT_EQ(lines.substr(0, head.size()), head);
    // Without a NUL the message text can be written straight after these lines.
    EXPECT_EQ(lines.size(), head.size() + 9) << "8 hex digits and CR, no NUL";
    EXPECT_EQ(lines.back(), '\r');
    EXPECT_EQ(ctx.runCounter, 6u);

    // The setting adds 0x80 to the attribute, which turns 0x0101 into 0x0181. This second message
    // also swaps the points round, for FMPT without TOPT, and has no domain, so its MSGID shows
    // the bare address with the point.
    ctx.config.killAnswers = 1;
    file = platform::openFile(box.path("k"), "wb+");
    ASSERT_TRUE(mailfmt::writeNetmailHeader({"A",
                                             {2, 5020, 1, 7},
                                             "B",
                                             {2, 5020, 2, 0},
                                             "",
                                             "",
                                             ctx.config.killAnswers != 0,
                                             mailfmt::nextSerial(ctx.runCounter)},
                                            *file));
    ASSERT_TRUE(file->close());
    bytes = box.read("k");
    EXPECT_EQ(fixtures::readMsgHeader(bytes).attribute, 0x0181);
    const std::string pointHead = fixtures::kludge("INTL 2:5020/2 2:5020/1") +
                                  fixtures::kludge("FMPT 7") + "\x01MSGID: 2:5020/1.7 ";
    EXPECT_EQ(bytes.substr(190, pointHead.size()), pointHead);
}

TEST(NextSerial, CountsUpWithinOneSecond) {
    common::RunContext ctx;
    // The serial grows with the clock as well as with the counter, so it is 2 higher if a second
    // passes between the two calls. The declarators are evaluated from left to right, so a is
    // always the earlier one.
    uint32_t a = mailfmt::nextSerial(ctx.runCounter), b = mailfmt::nextSerial(ctx.runCounter);
    EXPECT_TRUE(b == a + 1 || b == a + 2);
    EXPECT_EQ(ctx.runCounter, 2u);
}

}  // namespace
