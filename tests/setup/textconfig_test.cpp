/*
 * Checks the text form of a setup in both directions: exportConfiguration writes a SetupState as
 * TOML, and importConfiguration reads text into a state and returns a list of problems, empty on
 * success. oddState supplies values that are hard to write, and expectSameState compares the
 * result after a round trip or a refused import. Further tests fix the accepted spellings, the
 * wording and line of each problem, and the nesting limits. An import is all or nothing: with a
 * problem reported, the state passed in stays as it was. ImportMode::Merge differs from a plain
 * import only in what happens to keys and lists the text leaves out.
 */
#include "setup/core/textconfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/core/loadsave.h"

namespace setup {
namespace {

using common::AkaRecord;
using common::DomainRecord;
using common::ScriptEntry;

// The flags are plain bytes here, not bool, so that a test can store values beyond 1, such as the
// 7 in oddState.
DomainRecord domain(const std::string& name, uint8_t isDefault, uint8_t hasMainZone,
                    uint16_t mainZone, const std::string& zones) {
    DomainRecord d;
    d.name.assign(name);
    d.outbound.assign("out/" + name);
    d.isDefault = isDefault;
    d.hasMainZone = hasMainZone;
    d.mainZone = mainZone;
    d.zones.assign(zones);
    return d;
}

AkaRecord aka(const std::string& zone, const std::string& net, const std::string& address) {
    AkaRecord a;
    a.zone.assign(zone);
    a.net.assign(net);
    a.address.assign(address);
    return a;
}

common::LinkRecord link(const std::string& address, const std::string& password) {
    common::LinkRecord l;
    l.address.assign(address);
    l.packetPassword.assign(password);
    return l;
}

ScriptEntry script(const std::string& name) {
    ScriptEntry e;
    e.fileName.assign(name);
    return e;
}

std::string everyByte() {
    std::string text;
    // Starts at 1 because a zero byte would end the text. That makes 255 characters, one more than
    // the field holds, so the cut to 254 drops byte 0xFF.
    for (int b = 1; b < 256; ++b) text += static_cast<char>(b);
    return text.substr(0, 254);
}

// Values a TOML writer can get wrong: every byte, quotes and backslashes,
// control characters, UTF-8, full-length texts, flag bytes beyond 1, a radio
// value without an item, mask bits that no check box shows.
SetupState oddState() {
    SetupState s;
    s.config = defaultMainConfig();
    s.config.scanMask.assign("C:\\NET MAIL\\*.MSG \"quoted\" 'single' # not a comment");
    s.config.logFile.assign(everyByte());
    s.config.mainAddress.assign("2:5020/1042.7@fidonet");
    // The round trip must keep this spelling: the text import stores the offset as written, while
    // the options dialog would turn it into "-5".
    s.config.utcOffset.assign("-05");
    s.config.outbound.assign("\t\r\n\x1b\x7f");
    // A flag byte beyond 1 must be written as a number; as true it would come back as 1.
    s.config.killAnswers = 2;
    s.config.insertIntl = 0;
    s.config.sysopName.assign("Ёлкин Пётр \xF0\x9F\x93\xAB");
    s.config.uueDepth = 65535;
    s.config.updateLastread = 255;
    s.config.nonStdFlags.assign(std::string(254, 'N'));
    s.config.afterDeleteMove = 7;
    s.config.logMask = 0xFFFF;
    s.config.pktOutbound.assign("");
    // Bits 0 and 15: the first has a name in the export, the second is written as "bit15".
    s.config.clearBeforePack = 0x8001;
    s.config.setAfterPack = 0x7FFE;
    // The second name is not valid UTF-8, which a TOML string must be, so the export has to write
    // it as an array of byte values.
    s.scriptList.nodes = {script("a.scr"), script("\x8F\xA5.scr")};
    // The blank record in the middle checks that a domain without a name is still exported and
    // keeps its place in the list.
    s.domainList.nodes = {domain("@fidonet", 1, 1, 2, "1,2,3"), DomainRecord{},
                          domain("@othernet", 7, 0, 65535, "")};
    s.akaList.nodes = {aka("1", "123", "1:123/4567"), aka("65535", "0", "65535:0/1")};
    // The first password uses all 8 characters the field takes, among them both kinds of quote, a
    // backslash and a "#" that must not start a comment.
    s.linkList.nodes = {link("2:5020/999", "A\"B\\C#D'"), link("1:1/1.1@fidonet", ""),
                        link("2:5020/998", "\x8F\xA5\x01\x7F")};
    return s;
}

// Compares part by part with EXPECT, so a failure names the part that differs and the remaining
// parts are still checked.
void expectSameState(const SetupState& a, const SetupState& b) {
    EXPECT_EQ(a.config, b.config);
    EXPECT_EQ(a.scriptList.nodes, b.scriptList.nodes);
    EXPECT_EQ(a.domainList.nodes, b.domainList.nodes);
    EXPECT_EQ(a.akaList.nodes, b.akaList.nodes);
    EXPECT_EQ(a.linkList.nodes, b.linkList.nodes);
}

TEST(TextConfiguration, ExportThenImportGivesEveryValueBack) {
    const SetupState original = oddState();
    const std::string text = exportConfiguration(original);
    SetupState imported;
    const auto problems = importConfiguration(text, imported);
    // problems[0] is safe to use in the message, as the streamed text is evaluated only when the
    // assertion fails, and then the list is not empty.
    ASSERT_TRUE(problems.empty()) << problems[0].line << ": " << problems[0].message << "\n"
                                  << text;
    expectSameState(imported, original);
    // Exporting the imported state again must give the same text, so a repeated export and import
    // does not drift.
    EXPECT_EQ(exportConfiguration(imported), text);
}

// Adds a script without a name, an aka without a net and a link without an address. Each must
// vanish without disturbing its neighbours, so the import equals the plain oddState. The empty
// script goes first to show that the export skips it and carries on.
TEST(TextConfiguration, ExportLeavesOutWhatTheSaverLeavesOut) {
    SetupState s = oddState();
    s.scriptList.nodes.insert(s.scriptList.nodes.begin(), script(""));
    s.akaList.nodes.push_back(aka("2", "", "2:5020/1"));
    s.linkList.nodes.push_back(link("", "NOADDR"));
    SetupState imported;
    ASSERT_TRUE(importConfiguration(exportConfiguration(s), imported).empty());
    expectSameState(imported, oddState());
}

// Fixes the spelling people see and edit. Flags of 0 and 1 are written as false and true, other
// values as numbers; masks become lists of names; text that is not UTF-8 becomes an indented line
// of byte values. The line ends in the patterns make sure that nothing follows the value.
TEST(TextConfiguration, ReadableForms) {
    const std::string text = exportConfiguration(oddState());
    for (const char* line :
         {"scanMask = \"C:\\\\NET MAIL\\\\*.MSG \\\"quoted\\\" 'single' # not a comment\"\n",
          "killAnswers = 2\n", "insertIntl = false\n", "afterDeleteMove = 7\n",
          "clearBeforePack = [\"PVT\", \"bit15\"]\n", "isDefault = true\n",
          "    [0x8F, 0xA5, 0x2E, 0x73, 0x63, 0x72],\n", "[[aka]]\nzone = \"1\"\n",
          "[[link]]\naddress = \"2:5020/999\"\npacketPassword = \"A\\\"B\\\\C#D'\"\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

// The first import has no text at all, which is valid and gives the default config with empty
// lists. In the second, a table with a single key leaves its other fields as in a freshly made
// record.
TEST(TextConfiguration, KeysLeftOutTakeTheValuesOfANewSetup) {
    SetupState s;
    ASSERT_TRUE(importConfiguration("", s).empty());
    EXPECT_EQ(s.config, defaultMainConfig());
    EXPECT_TRUE(s.scriptList.nodes.empty());
    EXPECT_TRUE(s.domainList.nodes.empty());
    EXPECT_TRUE(s.akaList.nodes.empty());

    ASSERT_TRUE(
        importConfiguration("[config]\nuueDepth = 9\n[[domain]]\nname = \"@f\"\n", s).empty());
    common::MainConfig expected = defaultMainConfig();
    expected.uueDepth = 9;
    EXPECT_EQ(s.config, expected);
    DomainRecord d;
    d.name.assign("@f");
    EXPECT_EQ(s.domainList.nodes, std::vector<DomainRecord>{d});
}

// The import is more lenient than the export. Names match in any case, and integers are turned
// into text for utcOffset and the aka numbers. The mask is error (bit 0, 0x0001) plus debug (bit
// 7, 0x0080) plus bit 12 (0x1000), which makes 0x1081.
TEST(TextConfiguration, TakesNamesInAnyCaseNumbersForFlagsAndIntegersForAkaNumbers) {
    SetupState s;
    const auto problems = importConfiguration(
        "[config]\n"
        "afterDeleteMove = \"stop current script\"\n"
        "logMask = [\"error\", \"DEBUG\", \"Bit12\"]\n"
        "killAnswers = 3\n"
        "utcOffset = -2\n"
        "sysopName = [0x8F, 0xA5]\n"
        "[[aka]]\nzone = 2\nnet = 5020\naddress = \"2:5020/1\"\n",
        s);
    ASSERT_TRUE(problems.empty()) << problems[0].message;
    EXPECT_EQ(s.config.afterDeleteMove, 1);
    EXPECT_EQ(s.config.logMask, 0x1081);
    EXPECT_EQ(s.config.killAnswers, 3);
    EXPECT_EQ(s.config.utcOffset.str(), "-2");
    EXPECT_EQ(s.config.sysopName.str(), "\x8F\xA5");
    EXPECT_EQ(s.akaList.nodes, std::vector<AkaRecord>{aka("2", "5020", "2:5020/1")});
}

// Each text holds one mistake and must give one problem. Lines count from 1 and point at the
// nearest place: an unknown name in a multi-line list is reported on its own line, while a missing
// key, having no line, is reported on the header of its table.
TEST(TextConfiguration, ProblemsNameTheLineAndLeaveTheStateAlone) {
    struct Case {
        std::string text;
        size_t line;
        std::string message;
    } cases[] = {
        {"[config]\nscanMask = \"a\n", 2, ""},  // syntax: the parser's own words
        {"[config]\nscanMask = 'a'\nscanMask = 'b'\n", 3, ""},
        {"colour = 1\n", 1, "unknown key \"colour\"."},
        {"[config]\n\nmagic = 'x'\n", 3, "unknown key \"magic\" in [config]."},
        {"config = 3\n", 1, "config takes a table, written as [config]."},
        {"[config]\nscanMask = 5\n", 2,
         "scanMask takes a text: a string, or an array of byte values from 1 to 255."},
        {"[config]\nscanMask = [0, 65]\n", 2,
         "scanMask takes a text: a string, or an array of byte values from 1 to 255."},
        {"[config]\nsysopName = \"" + std::string(255, 'x') + "\"\n", 2,
         "sysopName takes a text of at most 254 characters."},
        {"[config]\nsysopName = \"a\\u0000b\"\n", 2,
         "sysopName takes a text of at most 254 characters."},
        {"[config]\nuueDepth = 99999\n", 2, "uueDepth takes a whole number from 0 to 65535."},
        {"[config]\nuueDepth = -1\n", 2, "uueDepth takes a whole number from 0 to 65535."},
        {"[config]\nuueDepth = \"5\"\n", 2, "uueDepth takes a whole number from 0 to 65535."},
        {"[config]\nutcOffset = \"+5:17\"\n", 2,
         "utcOffset takes hours from -12 to +14, whole or with quarter hours: +3, +5:30, +0545 "
         "or -3:30."},
        {"[config]\nmainAddress = \"fido node 5020\"\n", 2,
         "mainAddress takes an address such as 2:5020/1042, 2:5020/1042.5 or "
         "2:5020/1042@fidonet."},
        {"[config]\nkillAnswers = 256\n", 2,
         "killAnswers takes true, false or a number from 0 to 255."},
        {"[config]\nafterDeleteMove = \"Stop\"\n", 2,
         "afterDeleteMove takes \"Nothing\", \"Stop Current Script\", \"Stop All Scripts\" or a "
         "number from 0 to 65535."},
        {"[config]\nlogMask = [\n  \"Error\",\n  \"Loud\",\n]\n", 4,
         "logMask takes a list of names from Error, Warning, User, Netmail, BSO, Semaphore, "
         "File, Debug, External, Unknown, bit10 to bit15."},
        {"[config]\nsetAfterPack = \"RCV\"\n", 2,
         "setAfterPack takes a list of names from PVT, CRA, RCV, SNT, ATT, TRS, ORP, K/S, LOC, "
         "HLD, FRQ, RRQ, RRC, ARQ, URQ, bit15."},
        {"scripts = [\"a\", \"\"]\n", 1,
         "scripts takes a list of script file names of 1 to 254 characters."},
        {"scripts = \"a\"\n", 1,
         "scripts takes a list of script file names of 1 to 254 characters."},
        {"domain = 1\n", 1, "domain takes tables, written as [[domain]]."},
        {"[[domain]]\nmainZone = 65536\n", 2, "mainZone takes a whole number from 0 to 65535."},
        {"[[domain]]\nzones = \"1 2 3\"\n", 2,
         "zones takes zone numbers separated by commas, such as 1,2,3."},
        {"[[domain]]\nflavour = 'crash'\n", 2, "unknown key \"flavour\" in [[domain]]."},
        {"\n[[aka]]\nzone = \"2\"\nnet = \"5020\"\n", 2, "[[aka]] needs address."},
        {"[[aka]]\nzone = \"\"\nnet = \"5020\"\naddress = \"2:5020/1\"\n", 2,
         "zone takes a whole number from 0 to 65535."},
        {"link = 'x'\n", 1, "link takes tables, written as [[link]]."},
        {"[[link]]\npacketPassword = \"pw\"\n", 1, "[[link]] needs address."},
        {"[[link]]\naddress = \"2:5020\"\n", 2,
         "address takes an address such as 2:5020/1042, 2:5020/1042.5 or 2:5020/1042@fidonet."},
        {"[[link]]\naddress = \"2:5020/1\"\npacketPassword = \"NINECHARS\"\n", 3,
         "packetPassword takes a text of at most 8 characters."},
        {"[[link]]\naddress = \"2:5020/1\"\npacketPassword = 12345678\n", 3,
         "packetPassword takes a text: a string, or an array of byte values from 1 to 255."},
        {"[[link]]\naddress = \"2:5020/1\"\nsessionPassword = \"x\"\n", 3,
         "unknown key \"sessionPassword\" in [[link]]."},
    };
    for (const auto& c : cases) {
        // A fresh, well-filled state for each case, so that a partial write to any field or list
        // would show in the comparison at the end.
        SetupState s = oddState();
        const auto problems = importConfiguration(c.text, s);
        // Must stop here on a mismatch, because the next lines index the first problem.
        ASSERT_EQ(problems.size(), 1u) << c.text;
        EXPECT_EQ(problems[0].line, c.line) << c.text;
        if (!c.message.empty()) {
            EXPECT_EQ(problems[0].message, c.message) << c.text;
        }
        expectSameState(s, oddState());
    }
}

// Asks about what would be written, not what is in memory. A password on a link without an address
// does not count, since the export drops that link.
TEST(TextConfiguration, OnlyAnExportWithAPasswordHoldsASecret) {
    SetupState s;
    EXPECT_FALSE(exportHoldsSecret(s));
    s.linkList.nodes = {link("2:5020/1", ""), link("", "LOST")};
    EXPECT_FALSE(exportHoldsSecret(s)) << "neither is exported with a password";
    s.linkList.nodes.push_back(link("2:5020/2", "pw"));
    EXPECT_TRUE(exportHoldsSecret(s));
}

// Reading goes on after a problem, and the list is sorted by line even though missing keys can
// only be known once a whole table has been read.
TEST(TextConfiguration, EveryProblemIsReportedInTextOrder) {
    SetupState s;
    const auto problems = importConfiguration(
        "[config]\nuueDepth = 99999\nlogFile = 1\n[[aka]]\nzone = 'x'\n[[domain]]\nzones = ','\n",
        s);
    std::vector<size_t> lines;
    lines.reserve(problems.size());
    for (const auto& p : problems) lines.push_back(p.line);
    // The two lines 4 are the [[aka]] without net and address.
    EXPECT_EQ(lines, (std::vector<size_t>{2, 3, 4, 4, 5, 7}));
}

// Dots, brackets and quotes that TOML does not nest by (in strings and
// comments) pass the limits; nesting and key parts at the limit pass, one
// more is refused on its line before the parser sees it.
TEST(TextConfiguration, LimitsCountOnlyWhatTheParserNestsBy) {
    auto repeat = [](const std::string& part, size_t times) {
        std::string out;
        for (size_t i = 0; i < times; ++i) out += part;
        return out;
    };
    // One "a" and 15 times ".a" make 16 key parts, the most allowed, so adding another ".a" gives
    // the smallest key that is refused.
    const std::string key16 = "a" + repeat(".a", 15);
    struct Case {
        std::string text;
        size_t line;  // 0: within the limits (what the parser says is no matter)
    } cases[] = {
        {"[config]\nscanMask = '" + repeat("[.{", 400) + "'\n", 0},
        {"[config]\nscanMask = \"" + repeat("\\\".[", 400) + "\"\n", 0},
        {"[config] # " + repeat("[.", 400) + "\n", 0},
        {"[config]\nscanMask = '''\n" + repeat("[.\n", 40) + "'''\n", 0},
        {"[config]\nscanMask = \"\"\"\n" + repeat("[.\\\"\"\"\n", 40) + "\"\"\"\n", 0},
        {"'" + repeat(".", 400) + "' = 1\n", 0},
        {key16 + " = 1\n", 0},
        {"[" + key16 + "]\n", 0},
        {"x = " + repeat("[", 16) + repeat("]", 16) + "\n", 0},
        {"\n\n" + key16 + ".a = 1\n", 3},
        {"x = 1\n[[" + key16 + " . a]]\n", 2},
        {"a = '''\n\n'''\n" + repeat("[", 17) + "\n", 4},
        {"x = " + repeat("{a = ", 17) + "1" + repeat("}", 17) + "\n", 1},
        {"x = 'open\n" + key16 + ".a = 1\n", 2},
        {"# " + std::string(kImportMaxBytes, 'x') + "\n", 1},
    };
    for (const Case& c : cases) {
        SetupState s;
        const auto problems = importConfiguration(c.text, s);
        const std::string shown = c.text.substr(0, 60);
        if (c.line == 0) {
            // Other problems are allowed here. A scanMask of 1200 characters, for instance, is too
            // long for its field, but that must not be reported as nesting.
            for (const auto& p : problems) {
                EXPECT_EQ(p.message.find("nested deeper"), std::string::npos) << shown;
                EXPECT_EQ(p.message.find("more than 16 parts"), std::string::npos) << shown;
            }
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << shown;
        EXPECT_EQ(problems[0].line, c.line) << shown;
    }
}

// In a merge, keys and lists absent from the text stay, and a list that is present replaces the
// old one as a whole: the aka list ends with the new entry alone, not with two.
TEST(TextConfiguration, MergeKeepsWhatTheTextLeavesOutAndReplacesTheListsItGives) {
    SetupState s;
    s.config = defaultMainConfig();
    s.config.sysopName.assign("Old Name");
    s.config.uueDepth = 77;
    s.scriptList.nodes = {script("a.scr"), script("b.scr")};
    s.domainList.nodes = {domain("@fidonet", 1, 1, 2, "1,2")};
    s.akaList.nodes = {aka("1", "123", "1:123/4")};
    const SetupState before = s;
    ASSERT_TRUE(importConfiguration("[config]\nsysopName = 'New'\n[[aka]]\nzone = 2\nnet = 5020\n"
                                    "address = '2:5020/1'\n",
                                    s, ImportMode::Merge)
                    .empty());
    EXPECT_EQ(s.config.sysopName.str(), "New");
    EXPECT_EQ(s.config.uueDepth, 77);
    ASSERT_EQ(s.scriptList.nodes.size(), 2u);
    EXPECT_EQ(s.scriptList.nodes[1].fileName.str(), "b.scr");
    ASSERT_EQ(s.domainList.nodes.size(), 1u);
    ASSERT_EQ(s.akaList.nodes.size(), 1u);
    EXPECT_EQ(s.akaList.nodes[0].address.str(), "2:5020/1");
    // The aka list was replaced but still has an entry, so it does not count as emptied.
    EXPECT_TRUE(emptiedLists(before, s).empty());

    // An empty list given empties it, in a merge too; a problem changes nothing.
    SetupState merged = s;
    ASSERT_TRUE(importConfiguration("scripts = []\n", merged, ImportMode::Merge).empty());
    EXPECT_TRUE(merged.scriptList.nodes.empty());
    ASSERT_EQ(merged.akaList.nodes.size(), 1u);
    // The empty scripts list comes before the bad number, so this fails if values are applied
    // while the text is still being read.
    SetupState refused = s;
    EXPECT_FALSE(
        importConfiguration("scripts = []\n[config]\nuueDepth = -1\n", refused, ImportMode::Merge)
            .empty());
    EXPECT_EQ(refused.scriptList.nodes.size(), 2u);

    // A plain import of the same text takes the defaults and empty lists.
    SetupState plain = before;
    ASSERT_TRUE(importConfiguration("[config]\nsysopName = 'New'\n", plain).empty());
    EXPECT_EQ(plain.config.uueDepth, defaultMainConfig().uueDepth);
    // Only lists that had entries before and have none now are named, with the number of entries
    // lost. The link list was empty from the start and is therefore not among the three.
    const auto emptied = emptiedLists(before, plain);
    ASSERT_EQ(emptied.size(), 3u);
    EXPECT_EQ(emptied[0].name, "scripts");
    EXPECT_EQ(emptied[0].entries, 2u);
    EXPECT_EQ(emptied[1].name, "[[domain]]");
    EXPECT_EQ(emptied[2].name, "[[aka]]");
    EXPECT_EQ(emptied[2].entries, 1u);
}

}  // namespace
}  // namespace setup
