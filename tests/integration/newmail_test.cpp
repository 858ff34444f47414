// Mail made by scripts, through the real tracker: template macros, the copy
// of the message text, BOUNCE, FORWARD, MAKEMSG, WRITETOFILE, APPENDTOFILE
// and WRITETOJAMECHO, read back at the layouts' offsets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "fixtures/readback.h"
#include "platform/platform.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

RunResult run(const Sandbox& box, const std::vector<std::string>& env = {}) {
    return runProgram(PELORUN_PATH, {"/Q"}, box.dir(), env);
}

// Can be called again on the same sandbox to replace the script between runs, as the last test
// does.
void layScript(const Sandbox& box, const std::string& text) {
    box.write("mail.scr", text);
    box.write("pelorin.msk", layScriptEntry("mail.scr"));
}

// Log entries from "PLRN netmail/1.msg " on, as "<level> <text>".
std::vector<std::string> messageLog(const Sandbox& box) {
    std::vector<std::string> out;
    const std::string tag = "PLRN netmail/1.msg ";
    // Keeps the level and its blank and drops tag and message name: "# PLRN netmail/1.msg Bounced
    // to 2:5020/7.1" becomes "# Bounced to 2:5020/7.1". The '~' progress lines are left out, so
    // tests can look at the last or the next entry without meeting them.
    for (const std::string& e : logEntries(box)) {
        size_t at = e.find(tag);
        if (at != std::string::npos && e[0] != '~')
            out.push_back(e.substr(0, 2) + e.substr(at + tag.size()));
    }
    return out;
}

// The entries of the actions' levels ('#', '%', '!').
std::vector<std::string> actionLog(const Sandbox& box) {
    std::vector<std::string> out;
    for (const std::string& e : messageLog(box))
        if (e[0] == '#' || e[0] == '%' || e[0] == '!') out.push_back(e);
    return out;
}

// Compares whole entries, not parts of them.
bool logged(const Sandbox& box, const std::string& entry) {
    for (const std::string& e : messageLog(box))
        if (e == entry) return true;
    return false;
}

// The domain in the main address matters: messages sent from that address show it in their MSGID,
// while INTL lines go without it.
CfgFields mailConfig() {
    CfgFields cfg = nodeConfig();
    cfg.sysopName = "Node Keeper";
    cfg.mainAddress = "2:5020/100@fidonet";
    return cfg;
}

// From the point 2:5020/7.1 ("Point Seven") to 2:5020/100 ("Boss").
void layCurrentMessage(const Sandbox& box, const std::string& body) {
    // The header holds only net and node. Zone and point come from the control lines in `body`, so
    // a body without them describes no point.
    HeaderFields h;
    h.fromUserName = "Point Seven";
    h.toUserName = "Boss";
    h.subject = "Weekly report";
    h.origNet = 5020;
    h.origNode = 7;
    h.destNet = 5020;
    h.destNode = 100;
    box.write("netmail/1.msg", layMessage(h, body));
}

// INTL names the destination first, then the origin; FMPT adds the point, which makes the sender
// 2:5020/7.1.
std::string controlLines() {
    return kludge("INTL 2:5020/100 2:5020/7") + kludge("FMPT 1") +
           kludge("MSGID: 2:5020/7.1 12345678");
}

// Starts with its own CR, so a template that ends in CR is followed by an empty line, and has no
// CR behind it because a stored netmail message ends right there.
const std::string kTear = "\r--- Pelorin 3.07/386 netmail tracker for FidoNet nodes";
// Follows the tear line in echomail only; the netmail made below ends with kTear.
std::string originLine(const std::string& address) {
    return "\r * Origin: Pelorin 3.07/386 netmail tracker for FidoNet nodes (" + address + ")";
}

TEST(Templates, EveryMacroAndTheCodesThatAreNone) {
    struct Case {
        std::string tpl, expected;
    };
    // The byte case gives its length of 7 explicitly, because a plain literal would end at the
    // NUL. It shows that control and high bytes pass through unchanged, just as the empty template
    // gives an empty file.
    const Case cases[] = {
        {"~F|~f", "Point Seven|Point Seven"},
        {"~T|~t", "Boss|Boss"},
        {"~S|~s", "Weekly report|Weekly report"},
        {"~O ~o", "2:5020/7.1 2:5020/7.1"},
        {"~D ~d", "2:5020/100 2:5020/100"},
        {"~N ~n", "Node Keeper Node Keeper"},
        {"~V ~v", "3.07/386 3.07/386"},
        {"~3F ~3f", "2:5020/7 2:5020/7"},
        {"~3T ~3t", "2:5020/100 2:5020/100"},
        {"[~3x]", "[]"},     // ~3 with another code writes nothing
        {"a~~b", "a~b"},     // ~~ is one ~
        {"~qu~!x", "qu!x"},  // a code that is no macro writes itself
        {"end~", "end~"},    // a final ~ writes ~
        {"end~3", "end"},    // ~3 at the end writes nothing
        {std::string("x\r\n\0\x7F\xFFy", 7), std::string("x\r\n\0\x7F\xFFy", 7)},
        {"", ""},
    };
    Sandbox box;
    layNode(box, mailConfig());
    layCurrentMessage(box, controlLines() + "Text\r");
    std::string script;
    // Case i reads ti.tpl and writes oi.txt, so one run covers the whole table and the index
    // printed on failure names the case.
    for (size_t i = 0; i < std::size(cases); ++i) {
        box.write("t" + std::to_string(i) + ".tpl", cases[i].tpl);
        script += "WRITETOFILE t" + std::to_string(i) + ".tpl o" + std::to_string(i) + ".txt\n";
    }
    layScript(box, script);
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(box.read("o" + std::to_string(i) + ".txt"), cases[i].expected) << i;
    EXPECT_TRUE(logged(box, "% Writing template t0.tpl to file o0.txt"));
}

TEST(Templates, MessageTextWithAndWithoutControlLinesAndTheGuards) {
    Sandbox box;
    layNode(box, mailConfig());
    // Of two dashes the second becomes "+", and so does an asterisk behind a blank, while "-x"
    // stays. Which of three dashes changes depends on where they stand: "---" at the start of a
    // line gives "-+-" here, and behind "Body " it gives "--+" in the forward test.
    const std::string text = "Hello\r--- Old tear\r * Origin: Old (1:1/1)\ra--b -x *y -- **\r";
    layCurrentMessage(box, controlLines() + text + kludge("Via 2:5020/7 x") + "bye-");
    box.write("i.tpl", "[~I]");
    box.write("b.tpl", "[~b]");
    layScript(box, "WRITETOFILE i.tpl i.txt\nWRITETOFILE b.tpl b.txt\n");
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string guarded = "Hello\r-+- Old tear\r + Origin: Old (1:1/1)\ra-+b -x +y -- +*\r";
    // The text ends right behind the last "-": nothing follows it.
    EXPECT_EQ(box.read("i.txt"), "[" + guarded + "bye-]");
    EXPECT_EQ(box.read("b.txt"),
              "[@INTL 2:5020/100 2:5020/7\r@FMPT 1\r@MSGID: 2:5020/7.1 12345678\r" + guarded +
                  "@Via 2:5020/7 x\rbye-]");
}

// A stored message made by the tracker, split into header, control lines and text.
struct Made {
    HeaderFields header;
    std::vector<std::string> kludges;  // without SOH and CR
    std::string text;
};

// Reads a new message back from netmail/. Only the control lines at the very top go into
// `kludges`; from the first line without SOH on, everything stays in `text`.
Made readMade(const Sandbox& box, const std::string& name) {
    const std::string bytes = box.read("netmail/" + name);
    Made m;
    m.header = readMsgHeader(bytes);
    EXPECT_GE(bytes.size(), 190u);
    EXPECT_EQ(bytes.find('\0', 190), std::string::npos) << "no NUL after the last line";
    // The size check above does not stop the test, and substr throws when its start lies behind
    // the end.
    std::string body = bytes.size() > 190 ? bytes.substr(190) : "";
    while (!body.empty() && body[0] == '\x01') {
        size_t end = body.find('\r');
        m.kludges.push_back(body.substr(1, end - 1));
        // A control line without a CR takes up the whole rest, which ends the loop.
        body.erase(0, end == std::string::npos ? body.size() : end + 1);
    }
    m.text = body;
    return m;
}

// The serial differs in each run, so only its form is checked: eight lower-case hex digits.
void expectMsgid(const std::string& line, const std::string& addressAndDomain) {
    EXPECT_TRUE(std::regex_match(line, std::regex("MSGID: " + addressAndDomain + " [0-9a-f]{8}")))
        << line;
}

TEST(Bounce, AnswersFromTheAkaOfTheSendersZoneElseFromTheMainAddress) {
    struct Case {
        std::string intl;  // of the bounced message
        std::string answeredFrom, msgidFrom;
        uint16_t origNet, origNode, destNet, destNode;
        std::string fromText;
    };
    // The sender's address comes from INTL, not from the 5020/7 in the message header. Zone 1 has
    // an aka and is answered from 1:234/5. Zone 3 has none, so the main address answers. The MSGID
    // takes the sender's domain: @othernet in the first case rather than the aka's @fido, and none
    // in the second although the main address has @fidonet.
    const Case cases[] = {
        {"INTL 2:5020/100 1:234/77@othernet", "1:234/5", "1:234/5@othernet", 234, 5, 234, 77,
         "1:234/77@othernet"},
        {"INTL 2:5020/100 3:33/3", "2:5020/100", "2:5020/100", 5020, 100, 33, 3, "3:33/3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intl);
        Sandbox box;
        layNode(box, mailConfig());
        box.write("pelorin.aka", layAkaRecord("1", "234", "1:234/5@fido"));
        layCurrentMessage(box, kludge(c.intl) + "Text\r");
        box.write("bounce.tpl", "Dear ~F, ~D is not listed.\r");
        layScript(box, "BOUNCE bounce.tpl\n");
        RunResult r = run(box);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        Made m = readMade(box, "2.msg");
        EXPECT_EQ(m.header.fromUserName, "Pelorin");
        EXPECT_EQ(m.header.toUserName, "Point Seven");
        EXPECT_EQ(m.header.subject, "Bounced message");
        EXPECT_EQ(m.header.origNet, c.origNet);
        EXPECT_EQ(m.header.origNode, c.origNode);
        EXPECT_EQ(m.header.destNet, c.destNet);
        EXPECT_EQ(m.header.destNode, c.destNode);
        EXPECT_EQ(m.header.attribute, 0x0101);
        ASSERT_EQ(m.kludges.size(), 2u);
        // INTL goes without a domain, so the expected address is cut at the "@"; without one, find
        // gives npos and the whole address stays.
        EXPECT_EQ(m.kludges[0],
                  "INTL " + c.fromText.substr(0, c.fromText.find('@')) + " " + c.answeredFrom);
        expectMsgid(m.kludges[1], c.msgidFrom);
        // Template macros describe the bounced message: ~F is its sender, who is now the
        // addressee, and ~D the address it was sent to.
        EXPECT_EQ(m.text, "Dear Point Seven, 2:5020/100 is not listed.\r" + kTear);
        EXPECT_EQ(messageLog(box).back(), "# Bounced to " + c.fromText);
    }
}

// Unlike MAKEMSG, which makes nothing without its template, BOUNCE warns with '^' and sends an
// answer that holds the tear line alone.
TEST(Bounce, MissingTemplateStillMakesTheAnswer) {
    Sandbox box;
    CfgFields cfg = mailConfig();
    // Adds the kill-after-sending bit 0x0080 to the usual 0x0101.
    cfg.killAnswers = 1;
    layNode(box, cfg);
    layCurrentMessage(box, controlLines() + "Text\r");
    layScript(box, "BOUNCE nothere.tpl\n");
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    Made m = readMade(box, "2.msg");
    EXPECT_EQ(m.header.attribute, 0x0181);  // PVT, LOC, K/S
    EXPECT_EQ(m.text, kTear);
    EXPECT_TRUE(logged(box, "^ Can't open nothere.tpl: No such file or directory"));
    EXPECT_TRUE(logged(box, "# Bounced to 2:5020/7.1"));
}

TEST(Forward, CopiesTheTextBehindTheTemplateOrFwdTpl) {
    Sandbox box;
    layNode(box, mailConfig());
    const std::string text = "Body --- text\r";
    layCurrentMessage(box, controlLines() + text);
    box.write("fwd.tpl", "Forwarded by ~N:\r");
    box.write("own.tpl", "For ~T:\r");
    // The first line names a template that is missing and no addressee, so fwd.tpl and "SysOp"
    // step in. In the second, everything behind the template is the name, blanks included and
    // without quotes.
    layScript(box, "FORWARD 2:5020/200.3 missing.tpl\nFORWARD 2:5020/201 own.tpl Chief Editor\n");
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The copy is what ~b would give: the original control lines show with "@", so they are plain
    // text in the new message, and the dashes are guarded.
    const std::string copy =
        "@INTL 2:5020/100 2:5020/7\r@FMPT 1\r@MSGID: 2:5020/7.1 12345678\r"
        "Body --+ text\r";

    Made first = readMade(box, "2.msg");
    EXPECT_EQ(first.header.fromUserName, "Pelorin");
    EXPECT_EQ(first.header.toUserName, "SysOp");
    EXPECT_EQ(first.header.subject, "Weekly report");
    EXPECT_EQ(first.header.destNet, 5020);
    EXPECT_EQ(first.header.destNode, 200);
    // There is no FMPT, because the main address that forwards has no point; TOPT carries the
    // point of 2:5020/200.3.
    ASSERT_EQ(first.kludges.size(), 3u);
    EXPECT_EQ(first.kludges[0], "INTL 2:5020/200 2:5020/100");
    EXPECT_EQ(first.kludges[1], "TOPT 3");
    expectMsgid(first.kludges[2], "2:5020/100@fidonet");
    EXPECT_EQ(first.text, "Forwarded by Node Keeper:\r" + copy + kTear);

    Made second = readMade(box, "3.msg");
    EXPECT_EQ(second.header.toUserName, "Chief Editor");
    // A template that can be opened is used alone; nothing of fwd.tpl appears.
    EXPECT_EQ(second.text, "For Boss:\r" + copy + kTear);

    EXPECT_TRUE(logged(box, "^ Can't open missing.tpl: No such file or directory"));
    EXPECT_TRUE(logged(box, "# Forwarded to 2:5020/200.3"));
    EXPECT_TRUE(logged(box, "# Forwarded to 2:5020/201"));
}

TEST(MakeMsg, NamesAddressesSubjectAndTheirFields) {
    Sandbox box;
    layNode(box, mailConfig());
    layCurrentMessage(box, controlLines() + "Text\r");
    box.write("t.tpl", "Report of ~F\r");
    // Both are longer than their fields: a name keeps 35 of its 40 characters, the subject 71 of
    // its 80.
    const std::string longName(40, 'N'), longSubject(80, 'S');
    layScript(box,
              "MAKEMSG \"Robot\" 2:5020/100.5@fidonet \"Sysop\" 1:234/56.7 \"Status\" t.tpl\n"
              // Unquoted: the from-name runs to the next quote, blanks included.
              "MAKEMSG Night Robot \"2:5020/100\" \"Sysop\" 2:5020/7 \"Night\" t.tpl\n"
              "MAKEMSG \"" +
                  longName + "\" 2:5020/100 \"" + longName + "\" 2:5020/7 \"" + longSubject +
                  "\" t.tpl\n"
                  "MAKEMSG \"Robot\" 2:5020/100 \"Sysop\" 2:5020/7 \"Status\" none.tpl\n");
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;

    Made m = readMade(box, "2.msg");
    EXPECT_EQ(m.header.fromUserName, "Robot");
    EXPECT_EQ(m.header.toUserName, "Sysop");
    EXPECT_EQ(m.header.subject, "Status");
    EXPECT_EQ(m.header.origNet, 5020);
    EXPECT_EQ(m.header.origNode, 100);
    // The header has no place for zone 1 or point 7; the INTL and TOPT lines below carry them.
    EXPECT_EQ(m.header.destNet, 234);
    EXPECT_EQ(m.header.destNode, 56);
    ASSERT_EQ(m.kludges.size(), 4u);
    EXPECT_EQ(m.kludges[0], "INTL 1:234/56 2:5020/100");
    EXPECT_EQ(m.kludges[1], "FMPT 5");
    EXPECT_EQ(m.kludges[2], "TOPT 7");
    // Only the MSGID holds the sender's address in full, with point and domain.
    expectMsgid(m.kludges[3], "2:5020/100.5@fidonet");
    EXPECT_EQ(m.text, "Report of Point Seven\r" + kTear);

    // The blank before the next quote belongs to an unquoted name, hence the one at the end.
    EXPECT_EQ(readMade(box, "3.msg").header.fromUserName, "Night Robot ");
    EXPECT_EQ(readMade(box, "3.msg").header.subject, "Night");

    Made cut = readMade(box, "4.msg");
    EXPECT_EQ(cut.header.fromUserName, longName.substr(0, 35));
    EXPECT_EQ(cut.header.toUserName, longName.substr(0, 35));
    EXPECT_EQ(cut.header.subject, longSubject.substr(0, 71));
    // From-name, to-name and subject start at 0, 36 and 72 and are 36, 36 and 72 bytes long. The
    // last byte of each must stay NUL however long the value was.
    const std::string raw = box.read("netmail/4.msg");
    EXPECT_EQ(raw[35], '\0');
    EXPECT_EQ(raw[36 + 35], '\0');
    EXPECT_EQ(raw[72 + 71], '\0');

    // The fourth line's template is missing, so no message is made and its number stays free.
    EXPECT_FALSE(box.exists("netmail/5.msg"));
    std::vector<std::string> log = actionLog(box);
    EXPECT_EQ(std::count(log.begin(), log.end(), "# Created Message"), 3);
    EXPECT_EQ(log.back(), "! File not exist none.tpl");
}

TEST(NewMessages, NoFileOrAFailedWriteMeansNoMessage) {
    struct Case {
        std::string faults;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"PELORIN_FAULTS=open:1:13:2.msg", {"! Can't Create New Message: Permission denied"}},
        {"PELORIN_FAULTS=write:1:28:2.msg", {"! Can't write netmail/2.msg"}},
        {"PELORIN_FAULTS=shortwrite:2:28:2.msg", {"! Can't write netmail/2.msg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        Sandbox box;
        layNode(box, mailConfig());
        layCurrentMessage(box, controlLines() + "Text\r");
        // Long enough that the message is not written in one go; the case that fails the second
        // write depends on it.
        box.write("t.tpl", std::string(20000, 'x'));
        layScript(box, "BOUNCE t.tpl\n");
        RunResult r = run(box, {c.faults});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // The whole list is compared, so a "# Bounced to" entry after a failed write would be
        // noticed too. The run itself still ends with 0.
        EXPECT_EQ(actionLog(box), c.log);
        EXPECT_FALSE(box.exists("netmail/2.msg"));
    }
}

TEST(TemplateFiles, WriteReplacesAppendAddsAndFailuresAreLogged) {
    Sandbox box;
    layNode(box, mailConfig());
    layCurrentMessage(box, controlLines() + "Text\r");
    box.write("t.tpl", "~F\r\n");
    // Longer than the new contents, so a write that did not drop the old tail would show.
    box.write("w.txt", "old contents that are longer\r\n");
    // Covers each command twice on one file, then a directory that does not exist, a missing
    // template, and a file appended to itself.
    layScript(box,
              "WRITETOFILE t.tpl w.txt\nWRITETOFILE t.tpl w.txt\n"
              "APPENDTOFILE t.tpl a.txt\nAPPENDTOFILE t.tpl a.txt\n"
              "WRITETOFILE t.tpl nodir/x.txt\nAPPENDTOFILE t.tpl nodir/y.txt\n"
              "WRITETOFILE none.tpl z.txt\nAPPENDTOFILE none.tpl z.txt\n"
              "APPENDTOFILE self.tpl self.tpl\n");
    // Laid after the script but before the run, which is when it is needed.
    box.write("self.tpl", "~F\r\n");
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(box.read("w.txt"), "Point Seven\r\n");
    EXPECT_EQ(box.read("a.txt"), "Point Seven\r\nPoint Seven\r\n");
    // The missing template is noticed before the target is opened, so not even an empty file
    // appears.
    EXPECT_FALSE(box.exists("z.txt"));
    // A template appended to itself is read as it was when the copy began.
    EXPECT_EQ(box.read("self.tpl"), "~F\r\nPoint Seven\r\n");
    // A target that can't be opened is announced with '%' first and then reported, while a missing
    // template is reported without an announcement.
    EXPECT_EQ(actionLog(box), (std::vector<std::string>{
                                  "% Writing template t.tpl to file w.txt",
                                  "% Writing template t.tpl to file w.txt",
                                  "% Appending template t.tpl to file a.txt",
                                  "% Appending template t.tpl to file a.txt",
                                  "% Writing template t.tpl to file nodir/x.txt",
                                  "! Can't create file: No such file or directory",
                                  "% Appending template t.tpl to file nodir/y.txt",
                                  "! Can't open/create file: No such file or directory",
                                  "! File not exist none.tpl",
                                  "! File not exist none.tpl",
                                  "% Appending template self.tpl to file self.tpl",
                              }));
}

TEST(TemplateFiles, WriteReplacesTheFileALinkLeadsTo) {
    Sandbox box;
    layNode(box, mailConfig());
    layCurrentMessage(box, controlLines() + "Text\r");
    box.write("t.tpl", "~F\r\n");
    box.mkdir("notes");
    box.write("notes/real.txt", "old contents\r\n");
    // The second link is relative to notes/, where it lies, not to the sandbox. Following w.txt to
    // notes/last.txt to notes/real.txt works only if each target is taken from its own link's
    // directory.
    ASSERT_EQ(symlink("real.txt", box.path("notes/last.txt").c_str()), 0);
    ASSERT_EQ(symlink("notes/last.txt", box.path("w.txt").c_str()), 0);
    layScript(box, "WRITETOFILE t.tpl w.txt\n");
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(box.read("notes/real.txt"), "Point Seven\r\n");
    // Both links must survive: the new contents replace the file at the end of the chain, and a
    // rename onto w.txt itself would put a plain file in place of the link.
    EXPECT_TRUE(platform::isSymbolicLink(box.path("w.txt")));
    EXPECT_TRUE(platform::isSymbolicLink(box.path("notes/last.txt")));
}

TEST(TemplateFiles, WriteLeavesTheOldFileWhenTheNewOneIsNotWhole) {
    struct Case {
        std::string faults;
        std::string logged;  // behind "% Writing template t.tpl to file w.txt"
    };
    // The new contents go to a file named w.txt.* first and reach w.txt only by the rename, so a
    // failure in any step before it leaves the old file untouched. A template that can't be opened
    // is a '^' warning; one that fails while being read counts as a failed write.
    const Case cases[] = {
        {"PELORIN_FAULTS=read:1:5:t.tpl", "! Can't write w.txt"},
        {"PELORIN_FAULTS=open:1:13:t.tpl", "^ Can't open t.tpl: Permission denied"},
        {"PELORIN_FAULTS=write:1:28:w.txt.*", "! Can't write w.txt"},
        {"PELORIN_FAULTS=sync:1:5:w.txt.*", "! Can't write w.txt"},
        {"PELORIN_FAULTS=rename:1:5:w.txt.*", "! Can't write w.txt"},
        {"PELORIN_FAULTS=open:1:13:w.txt.*", "! Can't create file: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        Sandbox box;
        layNode(box, mailConfig());
        layCurrentMessage(box, controlLines() + "Text\r");
        box.write("t.tpl", "~F\r\n");
        box.write("w.txt", "old contents\r\n");
        layScript(box, "WRITETOFILE t.tpl w.txt\n");
        RunResult r = run(box, {c.faults});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(box.read("w.txt"), "old contents\r\n");
        const std::vector<std::string> log = messageLog(box);
        const auto at = std::find(log.begin(), log.end(), "% Writing template t.tpl to file w.txt");
        ASSERT_NE(at, log.end());
        // at[1] below reads the entry behind the announcement, so there has to be one.
        ASSERT_NE(at + 1, log.end());
        EXPECT_EQ(at[1], c.logged);
        // The partly written file must be gone as well, whichever step failed.
        for (const auto& entry : std::filesystem::directory_iterator(box.dir()))
            EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
    }
}

// The JAM files of base `name` in the sandbox.
struct JamFiles {
    std::string jhr, jdx, jdt;
};
// Leaves out the .jlr lastread file, which has a test of its own below.
JamFiles readBase(const Sandbox& box, const std::string& name) {
    return {box.read(name + ".jhr"), box.read(name + ".jdx"), box.read(name + ".jdt")};
}

TEST(WriteToJamEcho, NewBaseThenSecondPostingAndNoTemporaryFileLeft) {
    Sandbox box;
    layNode(box, mailConfig());
    layCurrentMessage(box, controlLines() + "Text\r");
    box.mkdir("echo");
    box.write("echo.tpl", "Seen from ~F.\r");
    layScript(
        box,
        "WRITETOJAMECHO echo/area \"Echo Robot\" 2:5020/100.1 \"All\" echo.tpl \"Notice\"\n"
        "WRITETOJAMECHO echo/area \"Echo Robot\" 2:5020/100.1 \"Sysop\" echo.tpl \"Again\"\n");
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(box.exists("pelorin.tmp"));
    std::vector<std::string> log = messageLog(box);
    EXPECT_EQ(std::count(log.begin(), log.end(), "% Posted message to JAM"), 2);

    const JamFiles base = readBase(box, "echo/area");
    // No CR follows the origin line, so the two postings lie in the .jdt back to back with nothing
    // between them.
    const std::string text = "Seen from Point Seven.\r" + kTear + originLine("2:5020/100.1");
    EXPECT_EQ(base.jdt, text + text);
    JamBaseHeaderFields h = readJamBaseHeader(base.jhr);
    EXPECT_EQ(h.activeMsgs, 2u);
    EXPECT_EQ(h.modCounter, 1u);
    EXPECT_EQ(h.baseMsgNum, 1u);
    JamMessageHeaderFields first = readJamMessageHeader(base.jhr, 1024);
    EXPECT_EQ(first.messageNumber, 1u);
    EXPECT_EQ(first.txtLen, text.size());
    // Message headers follow the 1024 bytes of the base header. Each has 76 fixed bytes and then
    // its subfields, so the second starts at 1024 + 76 + the first one's subfieldLen.
    const size_t secondAt = 1024 + 76 + first.subfieldLen;
    JamMessageHeaderFields second = readJamMessageHeader(base.jhr, secondAt);
    EXPECT_EQ(second.messageNumber, 2u);
    // Text offsets count from the start of the .jdt, so the second text begins where the first
    // ends.
    EXPECT_EQ(second.txtOffset, text.size());
    // One index record per message, in posting order, each holding the offset of that message's
    // header in the .jhr.
    EXPECT_EQ(base.jdx,
              asText(layJamIndexRecord(1024) + layJamIndexRecord(static_cast<uint32_t>(secondAt))));
    // The order is part of the check: sender's address, sender, addressee, subject.
    std::vector<JamSubfield> s = readJamSubfields(base.jhr, secondAt);
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].data, "2:5020/100.1");
    EXPECT_EQ(s[1].data, "Echo Robot");
    EXPECT_EQ(s[2].data, "Sysop");
    EXPECT_EQ(s[3].data, "Again");
}

// A base kept by other programs needs its lastread file: made empty where it
// is missing, never written where it is there, never made through a link.
TEST(WriteToJamEcho, LastreadFileMadeWhereMissingAndOtherwiseLeftAlone) {
    Sandbox box;
    layNode(box, mailConfig());
    layCurrentMessage(box, "Text\r");
    box.mkdir("echo");
    box.write("echo.tpl", "x\r");
    box.write("victim", "keep");
    std::string script;
    for (const char* base : {"new", "old", "kept", "linked"})
        script += std::string("WRITETOJAMECHO echo/") + base +
                  " \"R\" 2:5020/100 \"All\" echo.tpl \"S\"\n";
    layScript(box, script);
    // The first run exists only to make real bases; each is then changed to suit its case.
    ASSERT_EQ(run(box).exitCode, 0);  // echo/old, echo/kept, echo/linked made with one posting
    ASSERT_EQ(std::remove(box.path("echo/old.jlr").c_str()), 0);
    // Sixteen bytes that no empty or fresh file would have, so any rewrite shows.
    box.write("echo/kept.jlr", std::string(16, '\x07'));
    ASSERT_EQ(std::remove(box.path("echo/linked.jlr").c_str()), 0);
    // The link leads to a file outside the base. Opening the .jlr through it for writing could
    // empty or change "victim".
    ASSERT_EQ(symlink(box.path("victim").c_str(), box.path("echo/linked.jlr").c_str()), 0);
    // All four files of "new" go, so the second run has to build that base again from nothing.
    ASSERT_EQ(std::remove(box.path("echo/new.jhr").c_str()), 0);
    ASSERT_EQ(std::remove(box.path("echo/new.jdt").c_str()), 0);
    ASSERT_EQ(std::remove(box.path("echo/new.jdx").c_str()), 0);
    ASSERT_EQ(std::remove(box.path("echo/new.jlr").c_str()), 0);
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // "new" holds only the second run's posting, the others one from each run. Even the linked
    // base gets its message: the odd .jlr must not stop the posting.
    for (const char* base : {"new", "old", "kept", "linked"})
        EXPECT_EQ(readJamBaseHeader(box.read(std::string("echo/") + base + ".jhr")).activeMsgs,
                  std::string(base) == "new" ? 1u : 2u)
            << base;
    EXPECT_TRUE(box.exists("echo/new.jlr"));
    EXPECT_EQ(box.read("echo/new.jlr"), "");
    EXPECT_TRUE(box.exists("echo/old.jlr"));
    EXPECT_EQ(box.read("echo/old.jlr"), "");
    EXPECT_EQ(box.read("echo/kept.jlr"), std::string(16, '\x07'));
    EXPECT_EQ(box.read("victim"), "keep");
}

TEST(WriteToJamEcho, FailuresLeaveTheBaseAsItWas) {
    Sandbox box;
    layNode(box, mailConfig());
    layCurrentMessage(box, controlLines() + "Text\r");
    box.mkdir("echo");
    box.write("echo.tpl", "Text\r");
    const std::string post = "WRITETOJAMECHO echo/area \"R\" 2:5020/100 \"All\" echo.tpl \"S\"\n";
    layScript(box, post);
    // Makes the base with one message, the state that every case must find again afterwards.
    ASSERT_EQ(run(box).exitCode, 0);
    const JamFiles before = readBase(box, "echo/area");

    struct Case {
        std::string script, faults, line;
    };
    const Case cases[] = {
        {post, "PELORIN_FAULTS=open:1:13:pelorin.tmp",
         "! Can't create pelorin.tmp: Permission denied"},
        {"WRITETOJAMECHO nodir/area \"R\" 2:5020/100 \"All\" echo.tpl \"S\"\n", "",
         "! Can't Create JAM Base: No such file or directory"},
        {"WRITETOJAMECHO echo/area \"R\" 2:5020/100 \"All\" none.tpl \"S\"\n", "",
         "! File not exist none.tpl"},
        {post, "PELORIN_FAULTS=shortwrite:1:28:*.jdx", "! Can't write echo/area.jdx"},
    };
    // The cases share one sandbox, so damage done by one would also show in those after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script + c.faults);
        // The log is appended to from run to run; without this the count of "Posted" entries would
        // include the first run's.
        platform::removeFile(box.path("pelorin.log"));
        layScript(box, c.script);
        // A case without a fault passes no environment entry at all, rather than an empty one.
        RunResult r = run(box, c.faults.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{c.faults});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::vector<std::string> log = actionLog(box);
        ASSERT_FALSE(log.empty());
        // The last case fails at the index, the others before the base is touched, so only there
        // does anything already written have to be taken back.
        EXPECT_EQ(log.back(), c.line);
        EXPECT_EQ(std::count(log.begin(), log.end(), "% Posted message to JAM"), 0);
        EXPECT_FALSE(box.exists("pelorin.tmp"));
        const JamFiles after = readBase(box, "echo/area");
        EXPECT_EQ(after.jdx, before.jdx);
        EXPECT_EQ(after.jdt, before.jdt);
        // The first 24 bytes of the base header are left out, since they hold counters that an
        // attempt may change. The one that matters, activeMsgs, is checked on its own below.
        EXPECT_EQ(after.jhr.substr(24), before.jhr.substr(24));
        EXPECT_EQ(readJamBaseHeader(after.jhr).activeMsgs, 1u);
    }
}

}  // namespace
}  // namespace fixtures
