/*
 * Runs condition commands against a message whose facts are set by hand and compares the outcome
 * with tables of expected answers. Most tests write to the harness context, or change its header
 * and call writeMessage, and then let holds run one or more script lines. Lookups in the node
 * index need buildNodeIndexKeys after the index is filled. The clock test goes below the harness
 * and calls the line reader, the command table and the handler itself, so that it can choose the
 * start time.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "common/lookup.h"
#include "script/commands.h"
#include "script_harness.h"

namespace {

using scripttest::ScriptHarness;

// The lines may put switches such as NOCASE ahead of the condition, since a switch lasts only for
// the script it stands in.
struct Case {
    std::string lines;
    bool holds;
};

void expectCases(ScriptHarness& h, std::span<const Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(h.holds(c.lines), c.holds) << c.lines;
}

// A braced list does not convert to a span in C++20, hence this overload. The span refers to the
// list's own array, which lives until the call ends.
void expectCases(ScriptHarness& h, std::initializer_list<Case> cases) {
    expectCases(h, std::span<const Case>(cases.begin(), cases.size()));
}

// A message from 2:5020/1.3 to 1:234/56 with INTL, a loop, Via lines and 6 UUE lines.
void describeMessage(ScriptHarness& h) {
    common::CurrentMessage& m = h.ctx.message;
    m.fromAddress = {2, 5020, 1, 3};
    m.toAddress = {1, 234, 56, 0};
    m.intlKludge = "1:234/56 2:5020/1";
    m.isLoop = true;
    m.hasVia = true;
    m.isEmpty = false;
    m.uueLines = 6;
    // UUE needs more lines than this depth: the 6 lines above hold, while the 5 that
    // AnalysisVerdicts sets later do not.
    h.ctx.config.uueDepth = 5;
    h.ctx.nodeIndex.push_back({1, 234, 56, 0});
    // The keys are derived from nodeIndex, so they are built after the entry is added.
    common::buildNodeIndexKeys(h.ctx);
}

TEST(ScriptConditions, HeaderTexts) {
    ScriptHarness h;
    // SUBJ compares the whole subject, so "Hello" alone fails, while INSUBJ looks for a part and
    // finds an empty one in any subject. REALCASE takes back an earlier NOCASE.
    const Case texts[] = {
        {"SUBJ Hello World", true},
        {"SUBJ hello world", false},
        {"NOCASE\nSUBJ hello WORLD", true},
        {"NOCASE\nREALCASE\nSUBJ hello world", false},
        {"SUBJ Hello", false},
        {"SUBJ", false},
        {"INSUBJ World", true},
        {"INSUBJ world", false},
        {"NOCASE\nINSUBJ wORLD", true},
        {"INSUBJ", true},
        {"TONAME Jane Roe", true},
        {"TONAME John Doe", false},
        {"FROMNAME John Doe", true},
        {"INTONAME Roe", true},
        {"INTONAME Doe", false},
        {"INFROMNAME Doe", true},
        {"NOCASE\nINFROMNAME JOHN", true},
    };
    expectCases(h, texts);
    // The bare SUBJ that failed above now holds, because both texts are empty. The header change
    // is followed by writeMessage so that the script sees it.
    h.header.subject = "";
    h.writeMessage("");
    expectCases(h, {{"SUBJ", true}, {"INSUBJ", true}, {"INSUBJ x", false}});
}

TEST(ScriptConditions, AddressesAndNumbers) {
    ScriptHarness h;
    describeMessage(h);
    // One matching entry of a list is enough, and a domain after the address is ignored. The 3D
    // forms leave out the point on both sides. Numbers are not cut to 16 bits: 65537 would wrap to
    // 1, the recipient's zone, yet must fail. A word without digits reads as 0, so "TOPOINT x"
    // matches point 0, but a missing number matches nothing.
    const Case addresses[] = {
        {"FROMADR 2:5020/1", false},  {"FROMADR3D 2:5020/1", true},
        {"FROMADR 2:5020/1.3", true}, {"FROMADR 9:9/9 2:5020/1.3@fidonet", true},
        {"FROMADR", false},           {"FROMADR3D 2:5020/2", false},
        {"TOADR 1:234/56", true},     {"TOADR 1:234/56.1", false},
        {"TOADR3D 1:234/56.1", true}, {"TOZONE 3 2 1", true},
        {"TOZONE 2", false},          {"TOZONE 65537", false},
        {"TOZONE +1", true},          {"TOZONE", false},
        {"TONET 234", true},          {"TONODE 56", true},
        {"TONODE 55", false},         {"TOPOINT x", true},
        {"TOPOINT 1", false},         {"FROMZONE 2", true},
        {"FROMNET 5020", true},       {"FROMNODE 1", true},
        {"FROMPOINT 3", true},        {"FROMPOINT 0", false},
    };
    expectCases(h, addresses);
}

TEST(ScriptConditions, AnalysisVerdicts) {
    ScriptHarness h;
    describeMessage(h);
    const Case found[] = {
        {"LOOP", true},     {"LOOP anything after", true},
        {"DUPE", false},    {"INTL", true},
        {"MSGID", false},   {"EMPTY", false},
        {"VIA", true},      {"UUE", true},
        {"TOLISTED", true}, {"FROMLISTED", false},
    };
    expectCases(h, found);
    // Every fact used below is turned round, so a condition that ignores its field fails in one of
    // the two tables. The sender becomes 1:234/56.9 while the index holds 1:234/56: being listed
    // does not depend on the point.
    h.ctx.message.isDupe = true;
    h.ctx.message.isLoop = false;
    h.ctx.message.isEmpty = true;
    h.ctx.message.hasVia = false;
    h.ctx.message.msgidKludge = "2:5020/1 12345678";
    h.ctx.message.intlKludge.clear();
    h.ctx.message.uueLines = 5;
    h.ctx.message.fromAddress = {1, 234, 56, 9};
    const Case notFound[] = {
        {"LOOP", false}, {"DUPE", true}, {"INTL", false}, {"MSGID", true},
        {"EMPTY", true}, {"VIA", false}, {"UUE", false},  {"FROMLISTED", true},
    };
    expectCases(h, notFound);
}

// The nodelist status of sender and recipient: one index entry per keyword
// as pelondx numbers them, a second entry of a system (ignored: the first
// wins) and a keyword no nodelist has.
TEST(ScriptConditions, NodelistStatusOfEitherEnd) {
    ScriptHarness h;
    // The fourth number of an entry is its keyword, 0 for a plain node. System 2:5020/7 comes
    // first with 7 and again with 0, so taking the later entry would lose its Down status.
    h.ctx.nodeIndex = {{2, 2, 0, 1},    {2, 20, 0, 2},   {2, 5020, 0, 3}, {2, 5020, 4, 4},
                       {2, 5020, 5, 5}, {2, 5020, 6, 6}, {2, 5020, 7, 7}, {2, 5020, 8, 0},
                       {2, 5020, 7, 0}, {2, 5020, 9, 77}};
    common::buildNodeIndexKeys(h.ctx);
    struct Status {
        common::FidoAddress address;
        bool down, hold, pvt, hub;
    };
    const Status statuses[] = {
        {{2, 2, 0, 0}, false, false, false, true},       // Zone
        {{2, 20, 0, 0}, false, false, false, true},      // Region
        {{2, 5020, 0, 0}, false, false, false, true},    // Host
        {{2, 5020, 4, 0}, false, false, false, true},    // Hub
        {{2, 5020, 5, 0}, false, false, true, false},    // Pvt
        {{2, 5020, 6, 3}, false, true, false, false},    // a point of a Hold node
        {{2, 5020, 7, 0}, true, false, false, false},    // Down, listed again plain
        {{2, 5020, 8, 0}, false, false, false, false},   // plain node
        {{2, 5020, 9, 0}, false, false, false, false},   // keyword 77
        {{2, 5020, 10, 0}, false, false, false, false},  // unlisted
    };
    for (const Status& s : statuses) {
        const std::string where = common::formatAddress(s.address);
        h.ctx.message.toAddress = s.address;
        // The other end is a plain node with none of the four statuses. A condition that looked at
        // the wrong end would therefore give a wrong answer for a row with a status.
        h.ctx.message.fromAddress = {2, 5020, 8, 0};
        EXPECT_EQ(h.holds("TODOWN"), s.down) << where;
        EXPECT_EQ(h.holds("TOHOLD"), s.hold) << where;
        EXPECT_EQ(h.holds("TOPVT"), s.pvt) << where;
        EXPECT_EQ(h.holds("TOHUB"), s.hub) << where;
        // NOBREAK lets the script go on after a false line and | joins each outcome with the one
        // before. JE skips the QUIT if one of the four holds, so QUIT is reached only when all are
        // false.
        EXPECT_FALSE(h.holds("NOBREAK\nFROMDOWN\n|FROMHOLD\n|FROMPVT\n|FROMHUB\nJE x\nQUIT\n:x"));
        // The same row is now judged from the sender's side, with the plain node as recipient.
        std::swap(h.ctx.message.toAddress, h.ctx.message.fromAddress);
        EXPECT_EQ(h.holds("FROMDOWN"), s.down) << where;
        EXPECT_EQ(h.holds("FROMHOLD"), s.hold) << where;
        EXPECT_EQ(h.holds("FROMPVT"), s.pvt) << where;
        EXPECT_EQ(h.holds("FROMHUB"), s.hub) << where;
        EXPECT_FALSE(h.holds("NOBREAK\nTODOWN\n|TOHOLD\n|TOPVT\n|TOHUB\nJE x\nQUIT\n:x"));
    }
}

TEST(ScriptConditions, AttributeBits) {
    struct Bit {
        const char* test;
        uint16_t bit;
    };
    const Bit bits[] = {
        {"PVT", 0x0001}, {"CRA", 0x0002}, {"RCV", 0x0004}, {"SNT", 0x0008}, {"ATT", 0x0010},
        {"TRS", 0x0020}, {"ORP", 0x0040}, {"K/S", 0x0080}, {"LOC", 0x0100}, {"HLD", 0x0200},
        {"FRQ", 0x0800}, {"RRQ", 0x1000}, {"RRC", 0x2000}, {"ARQ", 0x4000}, {"URQ", 0x8000},
    };
    ScriptHarness h;
    for (const Bit& b : bits) {
        h.ctx.message.header.attribute = b.bit;
        EXPECT_TRUE(h.holds(b.test)) << b.test;
        // All other bits are set here, so a condition that tests a neighbouring bit is caught: for
        // PVT the attribute becomes 0xFFFE. The cast is needed because ~ widens the value to int.
        h.ctx.message.header.attribute = static_cast<uint16_t>(~b.bit);
        EXPECT_FALSE(h.holds(b.test)) << b.test;
    }
}

TEST(ScriptConditions, FlagsMarks) {
    struct Mark {
        const char* test;
        // A member pointer lets one loop set and clear the marks by name, although each is a
        // separate bool.
        bool common::CurrentMessage::*member;
    };
    using M = common::CurrentMessage;
    const Mark marks[] = {
        {"ZON", &M::flagZON}, {"DIR", &M::flagDIR}, {"LOK", &M::flagLOK}, {"KFS", &M::flagKFS},
        {"CFM", &M::flagCFM}, {"XMA", &M::flagXMA}, {"IMM", &M::flagIMM}, {"TFS", &M::flagTFS},
        {"A/S", &M::flagAS},  {"HUB", &M::flagHUB},
    };
    ScriptHarness h;
    for (const Mark& mark : marks) {
        // First only the tested mark is off, then only the tested mark is on. A condition that
        // reads another mark's member gives the wrong answer both times.
        for (const Mark& other : marks) h.ctx.message.*other.member = true;
        h.ctx.message.*mark.member = false;
        EXPECT_FALSE(h.holds(mark.test)) << mark.test;
        for (const Mark& other : marks) h.ctx.message.*other.member = false;
        h.ctx.message.*mark.member = true;
        EXPECT_TRUE(h.holds(mark.test)) << mark.test;
    }
}

TEST(ScriptConditions, FilesOnDisk) {
    ScriptHarness h;
    h.box.mkdir("out");
    h.box.write("out/a.zip", std::string("a"));
    h.box.write("out/b.zip", std::string("b"));
    // Directories whose names match are laid out on purpose: neither a plain name nor a wildcard
    // may count them as files.
    h.box.mkdir("out/dir.zip");
    h.box.mkdir("only");
    h.box.mkdir("only/sub.arc");
    std::string out = h.box.path("out");
    const Case files[] = {
        {"EXISTFILE " + out + "/A.ZIP", true},
        {"EXISTFILE " + out + "/*.zip", true},
        {"EXISTFILE " + out + "/c.zip", false},
        {"EXISTFILE " + h.box.path("only") + "/*.arc", false},
    };
    expectCases(h, files);
    // Relative names in the subject are looked up below this directory, while a name with a full
    // path is taken as it stands.
    h.ctx.config.outbound.assign(out + "/");
    struct Subject {
        std::string subject;
        bool holds;
    };
    // Each file named in the subject must exist, whichever position the missing one has. An empty
    // subject names none, so nothing is missing and the condition holds.
    const Subject subjects[] = {
        {"a.zip b.zip", true},
        {"a.zip c.zip", false},
        {"c.zip a.zip", false},
        {"dir.zip", false},
        {"", true},
        {out + "/b.zip", true},
        {"/nowhere/a.zip", false},
    };
    for (const Subject& s : subjects) {
        h.ctx.message.header.subject.assign(s.subject);
        EXPECT_EQ(h.holds("EXISTATTACH"), s.holds) << s.subject;
    }
    h.ctx.message.header.subject.assign("a.zip");
    // The outbound path also has to work without a closing separator and with a backslash as one.
    for (const std::string& outbound : {out, out + "\\"}) {
        h.ctx.config.outbound.assign(outbound);
        EXPECT_TRUE(h.holds("EXISTATTACH")) << outbound;
    }
}

TEST(ScriptConditions, MessageSize) {
    ScriptHarness h;
    h.writeMessage(std::string(808, 'x'));  // 190 + 808 + the closing NUL
    // The limit itself is excluded: a size of 999 is below 1000 but not below 999.
    expectCases(h, {{"MSGSIZE 1000", true}, {"MSGSIZE 999", false}, {"MSGSIZE -5", false}});
    h.writeMessage(std::string(809, 'x'));
    // One more character makes the size 1000, so the smallest limit that holds moves to 1001. A
    // limit too large for 32 bits still counts as large.
    expectCases(h,
                {{"MSGSIZE 1000", false}, {"MSGSIZE 1001", true}, {"MSGSIZE 99999999999", true}});
}

TEST(ScriptConditions, BodyText) {
    ScriptHarness h;
    std::string body = fixtures::kludge("MSGID: 2:5020/1 abcd") + "Hello there\rSecond line\r";
    h.writeMessage(body);
    // Kludge lines are searched like ordinary text, but the header is not: "Hello World" is the
    // subject and appears nowhere in the body.
    const Case bodyCases[] = {
        {"INBODY there", true},
        {"INBODY THERE", false},
        {"NOCASE\nINBODY THERE", true},
        {"INBODY MSGID: 2:5020/1", true},
        {"INBODY Second line", true},
        {"INBODY Hello World", false},
        {"INBODY", true},
    };
    expectCases(h, bodyCases);
    // Chunks of 254 bytes: a text across the border is not found.
    h.writeMessage(std::string(250, 'x') + "needle\r");
    // The 250 x and "need" fill the first chunk, and "le" opens the second, so both pieces are
    // found but not the whole word.
    expectCases(h, {{"INBODY need", true}, {"INBODY needle", false}, {"INBODY le", true}});
    // A line feed ends a chunk early, a NUL ends it for the search.
    h.writeMessage(std::string(200, 'x') + "\n" + std::string(50, 'y') + "needle\r");
    // Without the early end, 251 bytes would precede the word and the border would fall after
    // "nee". With it, the second chunk starts at the y and holds the word whole.
    expectCases(h, {{"INBODY needle", true}});
    // The length is given because a string built from the bare literal would stop at the NUL.
    h.writeMessage(std::string("abc\0def\r", 8));
    expectCases(h, {{"INBODY abc", true}, {"INBODY def", false}});
    h.writeMessage("");
    // layMessage closes the text with a NUL: one chunk of nothing to search.
    expectCases(h, {{"INBODY x", false}});
}

TEST(ScriptConditions, GoneMessageKeepsTheOutcome) {
    ScriptHarness h;
    h.ctx.message.file.reset();
    h.ctx.message.gone = true;
    // With the file gone, neither condition is evaluated. MSGSIZE 100000 would hold for a small
    // message, so the F after a false SUBJ shows that the earlier outcome was kept, not replaced
    // by a new one.
    for (const char* test : {"INBODY Hello", "MSGSIZE 100000"}) {
        EXPECT_TRUE(h.holds(test)) << test;
        EXPECT_EQ(h.linesAt('!'), ScriptHarness::one("Message file does not exist")) << test;
        EXPECT_EQ(h.runText("NOBREAK\nSUBJ other\n" + std::string(test) +
                            "\nJE yes\nOUTLOG F\nQUIT\n:yes\nOUTLOG T\n"),
                  ScriptHarness::one("F"))
            << test;
    }
}

TEST(ScriptConditions, ClockFieldsOfTheRunStart) {
    struct ClockCase {
        const char* test;
        int hour, minute, second;
        bool holds;
    };
    // The field must be greater than the number: HOUR 17 is still false at 17:59:59 and turns true
    // at 18:00:00. "SECOND x" reads as 0, so second 1 is past it.
    const ClockCase cases[] = {
        {"HOUR 0", 0, 0, 0, false},     {"HOUR 0", 1, 0, 0, true},
        {"HOUR 17", 17, 59, 59, false}, {"HOUR 17", 18, 0, 0, true},
        {"HOUR 17", 23, 59, 59, true},  {"MINUTE 30", 5, 30, 0, false},
        {"MINUTE 30", 5, 31, 0, true},  {"SECOND 10", 5, 0, 11, true},
        {"SECOND 10", 5, 0, 10, false}, {"SECOND x", 5, 0, 1, true},
        {"HOUR -1", 0, 0, 0, true},
    };
    ScriptHarness h;
    for (const ClockCase& c : cases) {
        script::ScriptRun run;
        run.startTime.tm_hour = c.hour;
        run.startTime.tm_min = c.minute;
        run.startTime.tm_sec = c.second;
        // The run starts with the opposite of the expected outcome, so a handler that leaves the
        // result alone fails.
        run.result = !c.holds;
        run.line = c.test;
        // The order matters: the word read here finds the row, and the row's argument shapes tell
        // readArguments how to split the rest of the line.
        script::readCommandWord(run);
        const script::ScriptCommand* row = script::findCommand(run.word);
        // A null row has to stop the test here, as the next lines dereference it.
        ASSERT_NE(row, nullptr);
        script::readArguments(run, row->arguments);
        row->handler(*row, run, h.ctx);
        EXPECT_EQ(run.result, c.holds) << c.test << " at " << c.hour << ":" << c.minute;
        EXPECT_EQ(run.previousResult, !c.holds) << c.test;
    }
    // Through the harness the real start time applies, so only limits that give the same answer at
    // any hour are used.
    EXPECT_TRUE(h.holds("HOUR -1"));
    EXPECT_FALSE(h.holds("HOUR 23"));
}

}  // namespace
