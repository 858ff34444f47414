/*
 * Writes message files into a sandbox, runs tracker::analyseMessage on them and compares the
 * resulting message fields and log lines with expected values. The fixture's analyse lays a header
 * and a body into bytes and passes them to analyseBytes, which stores the file, points the context
 * at it, empties the log and starts the analysis. One context lives for a whole test, so the node
 * index, the dupe base and the settings carry over from one message to the next, while the log
 * covers the latest run only. Faults injected through the platform layer stand in for failing
 * opens and reads. The uue line test needs no fixture and calls tracker::isUueLine directly.
 */
#include "tracker/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/lookup.h"
#include "common/runcontext.h"
#include "fixtures/layout.h"
#include "fixtures/sandbox.h"
#include "platform/platform.h"
#include "tracker/bodylines.h"

namespace {

using fixtures::kludge;

// The defaulted comparison lets a whole log be checked with one EXPECT_EQ, so level, text, order
// and number of lines all have to match.
struct LogLine {
    char level;
    std::string text;
    bool operator==(const LogLine&) const = default;
};

// Built from iterators because the header is binary: a C string would end at its first zero byte.
std::string toText(const fixtures::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class Analysis : public testing::Test {
  protected:
    // The writer captures this and copies the text, since a string_view need not stay valid after
    // the call that logged it.
    Analysis() {
        ctx.logWriter = [this](common::RunContext&, char level, std::string_view text) {
            log.push_back({level, std::string(text)});
        };
        // Given without a domain on purpose: the loop test relies on a Via line with
        // 2:5020/1@fidonet matching this address.
        ctx.config.mainAddress.assign("2:5020/1");
    }
    // Injected faults live in the platform layer and not in the fixture, so one that was never
    // used up would otherwise hit the next test.
    ~Analysis() override { platform::clearFaults(); }

    // Takes the raw bytes of the file, which lets a test cut the header short, put a NUL into the
    // body or leave out the one at the end.
    void analyseBytes(const std::string& bytes, const std::string& name = "1.msg") {
        box.write(name, bytes);
        ctx.message.path = box.path(name);
        ctx.message.directory = box.dir() + "/";
        // Cleared before each analysis, so warnings() and log describe one message even when a
        // test analyses several.
        log.clear();
        tracker::analyseMessage(ctx);
    }
    void analyse(const std::string& body, const fixtures::HeaderFields& header = {}) {
        analyseBytes(toText(fixtures::layMessage(header, body)));
    }
    // The keys are derived from nodeIndex, so they are built again after an entry is added;
    // without that the lookup would work on the old list.
    void listNode(uint16_t zone, uint16_t net, uint16_t node) {
        ctx.nodeIndex.push_back({zone, net, node, 0});
        common::buildNodeIndexKeys(ctx);
    }
    // Keeps the '^' lines in the order they were logged, so comparing the result checks the order
    // too. Errors logged with '!' do not appear here and have to be checked in log itself.
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const LogLine& l : log)
            if (l.level == '^') out.push_back(l.text);
        return out;
    }

    // Picks out both kinds of flag message, "Unknown flag X" and "N more unknown flags", and
    // leaves out the warnings about addresses and missing kludges that the same message may cause.
    std::vector<std::string> flagWarnings() const {
        std::vector<std::string> out;
        for (const std::string& w : warnings())
            if (w.find("flag") != std::string::npos) out.push_back(w);
        return out;
    }

    fixtures::Sandbox box;
    common::RunContext ctx;
    std::vector<LogLine> log;
};

// The warnings are the complete expected list in log order, so a case fails on an extra line as
// well as on a missing one.
struct AddressCase {
    const char* what;
    std::string body;
    std::string from, to;
    std::vector<std::string> warnings;
};

// Zones come from INTL, failing that from the MSGID, failing that they are 0. Net and node come
// from INTL or else from the header, and points only from FMPT and TOPT.
TEST_F(Analysis, ResolvesAddressesFromKludgesAndHeader) {
    fixtures::HeaderFields header;
    // Net and node given here are the fall-back values: an expected 5020/10 or 100/5 without an
    // INTL line was put together from them.
    header.origNet = 5020;
    header.origNode = 10;
    header.destNet = 100;
    header.destNode = 5;
    header.origZone = 7;  // header zones and points are never used
    header.destZone = 7;
    header.origPoint = 9;
    header.destPoint = 9;
    const std::string kMsgid = "No MSGID Kludge", kIntl = "No INTL Kludge",
                      kFrom = "Unlisted From Address", kTo = "Unlisted To Address";
    // For the one-token INTL, 1:100/5 still serves as the destination. The sender gets zone 2 from
    // MSGID 2:9/9 and 5020/10 from the header, giving 2:5020/10 and not 2:9/9, and no INTL warning
    // is logged. In the last case the malformed lines are logged first, before the warnings about
    // absent kludges and unlisted addresses.
    const AddressCase cases[] = {
        {"INTL, MSGID and both points",
         kludge("INTL 1:100/5 2:5020/10") + kludge("FMPT 3") + kludge("TOPT 7") +
             kludge("MSGID: 2:5020/10.3 12345678") + "Hi\r",
         "2:5020/10.3",
         "1:100/5.7",
         {kFrom, kTo}},
        {"INTL zones win over the MSGID zone",
         kludge("MSGID: 3:1/1 00000001") + kludge("INTL 4:100/5 5:5020/10"),
         "5:5020/10",
         "4:100/5",
         {kFrom, kTo}},
        {"no INTL: both zones from the MSGID, domain cut off",
         kludge("MSGID: 2:5020/10@fidonet 00000001") + kludge("FMPT 4"),
         "2:5020/10.4",
         "2:100/5",
         {kFrom, kIntl, kTo}},
        {"neither MSGID nor INTL: zone 0",
         "Text\r",
         "0:5020/10",
         "0:100/5",
         {kMsgid, kFrom, kIntl, kTo}},
        {"INTL with one token: sender silently from MSGID zone and header",
         kludge("INTL 1:100/5") + kludge("MSGID: 2:9/9 00000001"),
         "2:5020/10",
         "1:100/5",
         {kFrom, kTo}},
        {"a later line overwrites an earlier one",
         kludge("INTL 1:1/1 1:2/2") + kludge("INTL 3:3/3 3:4/4") + kludge("TOPT 1") +
             kludge("TOPT 2") + kludge("MSGID: 3:4/4 1"),
         "3:4/4",
         "3:3/3.2",
         {kFrom, kTo}},
        {"control lines with no tokens",
         kludge("INTL") + kludge("MSGID:") + kludge("FMPT"),
         "0:5020/10",
         "0:100/5",
         {"Malformed INTL kludge", "Malformed MSGID kludge", "Malformed FMPT kludge", kMsgid, kFrom,
          kIntl, kTo}},
    };
    for (const AddressCase& c : cases) {
        analyse(c.body, header);
        EXPECT_EQ(ctx.message.fromAddressText, c.from) << c.what;
        EXPECT_EQ(ctx.message.toAddressText, c.to) << c.what;
        // The parsed address is held against the same expected text, so the two forms the message
        // carries cannot drift apart.
        EXPECT_EQ(ctx.message.fromAddress, common::parseAddress(c.from)) << c.what;
        EXPECT_EQ(ctx.message.toAddress, common::parseAddress(c.to)) << c.what;
        EXPECT_EQ(warnings(), c.warnings) << c.what;
    }
}

// INTL and MSGID are both present, so only the unlisted warnings can appear. The second run
// repeats the MSGID and is therefore a dupe, which adds no warning of its own.
TEST_F(Analysis, UnlistedWarningsFollowTheIndex) {
    const std::string body =
        kludge("INTL 1:100/5 2:5020/10") + kludge("FMPT 3") + kludge("MSGID: 2:5020/10.3 1");
    listNode(2, 5020, 10);  // the sender's node: its point counts as listed
    analyse(body);
    EXPECT_EQ(warnings(), std::vector<std::string>{"Unlisted To Address"});
    listNode(1, 100, 5);
    analyse(body);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(Analysis, TextsAreCutToTheirFields) {
    // The address is 6 + 600 = 606 characters long, far beyond the 254 kept. The origin alone
    // fills the sender's text, so the point from FMPT 1 finds no room and is dropped.
    const std::string longAddress = "2:2/2@" + std::string(600, 'd');
    analyse(kludge("INTL 1:1/1 " + longAddress) + kludge("FMPT 1") +
            kludge("MSGID: " + longAddress));
    EXPECT_EQ(ctx.message.intlOrigin, longAddress.substr(0, 254));
    EXPECT_EQ(ctx.message.msgidKludge, longAddress.substr(0, 254));
    EXPECT_EQ(ctx.message.fromAddressText, longAddress.substr(0, 254));

    // Here the origin has 6 + 246 = 252 characters. Adding ".12345" would make 258, so the cut at
    // 254 leaves only ".1" of the point.
    analyse(kludge("INTL 1:1/1 2:2/2@" + std::string(246, 'd')) + kludge("FMPT 12345"));
    EXPECT_EQ(ctx.message.fromAddressText.size(), 254u);
    EXPECT_EQ(ctx.message.fromAddressText.substr(252), ".1");
}

// A kludge whose address is not well-formed counts as absent: the header and
// the fall-backs apply, as without it, and one line per kludge kind says so.
TEST_F(Analysis, MalformedKludgeAddressesCountAsAbsent) {
    // The zones are not set here, so the zone in an expected address comes from INTL or MSGID, or
    // is 0.
    fixtures::HeaderFields header;
    header.origNet = 5020;
    header.origNode = 10;
    header.destNet = 100;
    header.destNode = 5;
    const std::string kMsgid = "No MSGID Kludge", kIntl = "No INTL Kludge",
                      kFrom = "Unlisted From Address", kTo = "Unlisted To Address";
    // A well-formed MSGID supplies zone 2. An expected 2:100/5 therefore shows that INTL was
    // refused and the MSGID zone used, where a missing MSGID would give 0:100/5.
    const std::string msgid = kludge("MSGID: 2:5020/10 00000001");
    const AddressCase cases[] = {
        {"INTL origin climbing out of a directory",
         kludge("INTL 1:100/5 ../../../tmp/owned") + msgid,
         "2:5020/10",
         "2:100/5",
         {"Malformed INTL kludge", kFrom, kIntl, kTo}},
        {"INTL origin that reads as an option",
         kludge("INTL 1:100/5 --config=/tmp/evil.cfg") + msgid,
         "2:5020/10",
         "2:100/5",
         {"Malformed INTL kludge", kFrom, kIntl, kTo}},
        {"INTL destination out of range, then a second bad one: logged once",
         kludge("INTL 1:100/70000 2:5020/10") + kludge("INTL x 2:5020/10") + msgid,
         "2:5020/10",
         "2:100/5",
         {"Malformed INTL kludge", kFrom, kIntl, kTo}},
        {"an earlier well-formed INTL stands",
         kludge("INTL 1:100/5 3:5020/10") + kludge("INTL 1:100/5 3:5020/10/../x") + msgid,
         "3:5020/10",
         "1:100/5",
         {"Malformed INTL kludge", kFrom, kTo}},
        {"bare INTL",
         kludge("INTL") + msgid,
         "2:5020/10",
         "2:100/5",
         {"Malformed INTL kludge", kFrom, kIntl, kTo}},
        {"points that are not numbers",
         kludge("INTL 1:100/5 2:5020/10") + kludge("FMPT ../x") + kludge("TOPT -1") +
             kludge("FMPT") + msgid,
         "2:5020/10",
         "1:100/5",
         {"Malformed FMPT kludge", "Malformed TOPT kludge", kFrom, kTo}},
        {"point out of range",
         kludge("FMPT 65536") + kludge("TOPT 65535") + msgid,
         "2:5020/10",
         "2:100/5.65535",
         {"Malformed FMPT kludge", kFrom, kIntl, kTo}},
        {"MSGID address that is no address: zone 0",
         kludge("MSGID: <1234@example.com> 00000001"),
         "0:5020/10",
         "0:100/5",
         {"Malformed MSGID kludge", kMsgid, kFrom, kIntl, kTo}},
        {"MSGID domain with a slash",
         kludge("MSGID: 2:5020/10@fido/../x 00000001"),
         "0:5020/10",
         "0:100/5",
         {"Malformed MSGID kludge", kMsgid, kFrom, kIntl, kTo}},
        {"domains of letters, digits, - and _ with inner dots",
         kludge("INTL 1:100/5@fido-net.z_1 2:5020/10@FidoNet") + kludge("FMPT 3") +
             kludge("MSGID: 2:5020/10.3@fidonet.org 1"),
         "2:5020/10@FidoNet.3",
         "1:100/5@fido-net.z_1",
         {kFrom, kTo}},
    };
    for (const AddressCase& c : cases) {
        analyse(c.body, header);
        EXPECT_EQ(ctx.message.fromAddressText, c.from) << c.what;
        EXPECT_EQ(ctx.message.toAddressText, c.to) << c.what;
        EXPECT_EQ(warnings(), c.warnings) << c.what;
    }
    // The stored kludge texts must stay empty too; the address checks above do not show that.
    analyse(kludge("INTL 1:100/5 ../x") + kludge("MSGID: x 1"), header);
    EXPECT_EQ(ctx.message.intlKludge, "") << "the INTL condition sees no INTL line";
    EXPECT_EQ(ctx.message.msgidKludge, "") << "nor the MSGID condition a MSGID line";
}

// The set field holds pointers to the bool members expected to be true; flags not listed in it are
// expected to be false.
struct FlagsCase {
    const char* nonStdFlags;
    std::string names;
    std::vector<bool common::CurrentMessage::*> set;
    std::vector<std::string> unknown;
};

// Names on the line are separated by blanks and compared whole and by case. The names accepted
// from nonStdFlags are separated by commas only.
TEST_F(Analysis, FlagsNamesAndAcceptedNames) {
    using M = common::CurrentMessage;
    const std::vector<bool M::*> all = {&M::flagZON, &M::flagDIR, &M::flagLOK, &M::flagKFS,
                                        &M::flagCFM, &M::flagXMA, &M::flagIMM, &M::flagTFS,
                                        &M::flagAS,  &M::flagHUB};
    // In "BAR, FOO" the blank after the comma belongs to the configured name, so a plain FOO on
    // the line does not match and is reported. Empty entries, as in ",,FOO,", do no harm. FO and
    // FOOO show that neither a part of an accepted name nor a longer one will do.
    const FlagsCase cases[] = {
        {"FOO,BAR", "DIR FOO", {&M::flagDIR}, {}},
        {"BAR, FOO", "DIR FOO", {&M::flagDIR}, {"FOO"}},
        {"", "ZON DIR LOK KFS CFM XMA IMM TFS A/S HUB", all, {}},
        {"", "dir  Imm", {}, {"dir", "Imm"}},
        {",,FOO,", "  FOO   KFS ", {&M::flagKFS}, {}},
        {"FOO", "FO FOOO", {}, {"FO", "FOOO"}},
    };
    for (const FlagsCase& c : cases) {
        ctx.config.nonStdFlags.assign(c.nonStdFlags);
        analyse(kludge("FLAGS " + c.names) + kludge("MSGID: 2:5020/1 1"));
        // All ten flags are checked for every case, so a name that sets the wrong flag fails as
        // surely as one that sets none.
        for (bool M::*flag : all) {
            bool expected = std::find(c.set.begin(), c.set.end(), flag) != c.set.end();
            EXPECT_EQ(ctx.message.*flag, expected) << c.names;
        }
        std::vector<std::string> unknown;
        // The rfind at position 0 is a test for the prefix, and 13 is the length of "Unknown flag
        // " with its blank, so the bare name remains.
        for (const std::string& w : warnings())
            if (w.rfind("Unknown flag ", 0) == 0) unknown.push_back(w.substr(13));
        EXPECT_EQ(unknown, c.unknown) << c.nonStdFlags << " / " << c.names;
    }
}

// 1 MB of FLAGS names: each distinct unknown name once, 16 at most, then
// one line that counts every further unknown name.
TEST_F(Analysis, UnknownFlagsCannotFloodTheLog) {
    ctx.config.nonStdFlags.assign("NPD");
    std::string body = kludge("FLAGS U0 U0 DIR NPD U1 U0");
    // Starts at 2 because U0 and U1 already stand in the first line.
    int next = 2;
    // Lines stop growing soon after 4000 characters, which keeps them below the split at 4096, so
    // every name is still read as part of a FLAGS line.
    while (body.size() < (1u << 20)) {
        std::string line = "FLAGS";
        while (line.size() < 4000) line += " U" + std::to_string(next++) + " U1 NPD";
        body += kludge(line);
    }
    analyse(body + kludge("MSGID: 2:5020/1 1"));
    std::vector<std::string> expected;
    expected.reserve(17);
    for (int i = 0; i < 16; ++i) expected.push_back("Unknown flag U" + std::to_string(i));
    // The names run from U0 to U(next-1), which makes next different ones. Sixteen are listed,
    // leaving next - 16 for the closing line; the repeated U1 is among the listed ones and must
    // not be counted again.
    expected.push_back(std::to_string(next - 16) + " more unknown flags");
    EXPECT_EQ(flagWarnings(), expected);
    EXPECT_TRUE(ctx.message.flagDIR);

    analyse(kludge("FLAGS U1 U2") + kludge("FLAGS U2 U1") + kludge("MSGID: 2:5020/1 1"));
    EXPECT_EQ(flagWarnings(), (std::vector<std::string>{"Unknown flag U1", "Unknown flag U2"}))
        << "once per message, again for the next one";
}

TEST_F(Analysis, FlagsAreResetForEveryMessage) {
    analyse(kludge("FLAGS HUB"));
    EXPECT_TRUE(ctx.message.flagHUB);
    // This message has no FLAGS line at all, so the flag can only become false if the analysis
    // resets it.
    analyse("Text\r");
    EXPECT_FALSE(ctx.message.flagHUB);
}

struct ViaCase {
    const char* what;
    std::string lines;
    bool loop;
};

// A loop needs one of our addresses as the first token and our program's name, in its own letter
// case, at the start of the third. The domain of the Via address is ignored. Any Via line sets
// hasVia, even a bare one.
TEST_F(Analysis, ViaLinesAndTheLoopTest) {
    // The AKAs count in addition to the main address 2:5020/1 from the fixture.
    ctx.akaList.resize(2);
    ctx.akaList[0].address.assign("1:100/1");
    ctx.akaList[1].address.assign("2:5020/1.7");
    const ViaCase cases[] = {
        {"ours, main address with domain",
         kludge("Via 2:5020/1@fidonet @20261222.130000.UTC+1 Pelorin 3.07/386"), true},
        {"ours, second AKA", kludge("Via 2:5020/1.7 @20261222.130000.UTC Pelorin 3.07/386"), true},
        {"another program", kludge("Via 2:5020/1 @20261222.130000.UTC binkd/1.0"), false},
        {"program name case differs", kludge("Via 2:5020/1 @20261222.130000.UTC pelorin"), false},
        {"another system", kludge("Via 2:5020/2 @20261222.130000.UTC Pelorin 3.07/386"), false},
        {"fewer than three tokens", kludge("Via 2:5020/1 Pelorin"), false},
        {"bare Via", kludge("Via"), false},
        {"a later own Via after a foreign one",
         kludge("Via 3:1/1 @1 Pelorin") + kludge("Via 1:100/1 @2 Pelorin"), true},
    };
    for (const ViaCase& c : cases) {
        analyse(c.lines);
        EXPECT_TRUE(ctx.message.hasVia) << c.what;
        EXPECT_EQ(ctx.message.isLoop, c.loop) << c.what;
    }
}

// The Via address is compared without its domain, but mainAddress as configured: 2:5020/1 is held
// against 2:5020/1@fidonet and no loop is found.
TEST_F(Analysis, MainAddressWithDomainNeverMatchesAVia) {
    ctx.config.mainAddress.assign("2:5020/1@fidonet");
    analyse(kludge("Via 2:5020/1@fidonet @20261222.130000.UTC Pelorin 3.07/386"));
    EXPECT_TRUE(ctx.message.hasVia);
    EXPECT_FALSE(ctx.message.isLoop);
}

TEST(UueLine, Shapes) {
    // An M followed by the 60 characters from '!' (0x21) to '\' (0x5C), hence the 61 checked
    // below. This is the length of a full uue line.
    std::string alphabet60 = "M";
    for (char c = '!'; c <= '\\'; ++c) alphabet60 += c;
    ASSERT_EQ(alphabet60.size(), 61u);
    // A line needs a capital M in front, at least 16 characters, and none above 0x60. Blanks may
    // only trail: one in the middle followed by more text spoils the line.
    const std::pair<std::string, bool> cases[] = {
        {alphabet60, true},
        {alphabet60 + "`\\]^_", true},  // up to 0x60
        {alphabet60.substr(0, 30) + " " + alphabet60.substr(30), false},
        {alphabet60 + "   ", true},  // only blanks after the first blank
        {alphabet60 + "a", false},
        {alphabet60 + "\x80", false},
        {"M" + std::string(14, 'A'), false},  // 15 characters
        {"M" + std::string(15, 'A'), true},   // 16 characters
        {"N" + alphabet60.substr(1), false},
        {"m" + alphabet60.substr(1), false},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(tracker::isUueLine(line), expected) << line;
}

TEST_F(Analysis, BodyLinesAndVerdicts) {
    const std::string uue = "M" + std::string(60, 'A');
    analyse(kludge("MSGID: 1:1/1 1") + "\r\r\r" + kludge("FLAGS DIR"));
    EXPECT_TRUE(ctx.message.isEmpty) << "only control lines and empty lines";

    // The LF of a CR LF pair lands at the start of the next line and is skipped, so the second uue
    // line still begins with its M. The last line has only 6 characters, below the 16 needed, and
    // is not counted.
    analyse(uue + "\r\n" + uue + "\r" + "Text\r" + "M" + std::string(5, 'A') + "\r");
    EXPECT_FALSE(ctx.message.isEmpty);
    EXPECT_EQ(ctx.message.uueLines, 2);

    analyse("M" + std::string(20, 'A') + "\n" + std::string(20, 'B') + "\r");
    EXPECT_EQ(ctx.message.uueLines, 1) << "LF bytes are skipped inside a line";

    // The SOH is written by hand so that the control line can be left without a CR.
    analyse(
        "Text\r\x01"
        "Via 2:5020/1 @1 Pelorin");
    EXPECT_FALSE(ctx.message.hasVia) << "last line without CR is not examined";
    EXPECT_FALSE(ctx.message.isLoop);
    analyse(
        "\x01"
        "INTL 1:2/3 4:5/6");
    EXPECT_TRUE(ctx.message.intlKludge.empty()) << "last line without CR is not examined";

    // The bytes are put together here to place a NUL in the middle of the body. It needs
    // std::string(1, '\0'), since appending the literal "\0" would add nothing.
    analyseBytes(toText(fixtures::layMsgHeader({})) + "Text\r" + std::string(1, '\0') +
                 kludge("INTL 1:2/3 4:5/6") + uue + "\r");
    EXPECT_TRUE(ctx.message.intlKludge.empty()) << "the body ends at NUL";
    EXPECT_EQ(ctx.message.uueLines, 0);

    // Twenty characters starting with M are enough for a uue line, so it is only the lacking CR
    // that keeps this one from being looked at.
    analyse(uue.substr(0, 20));
    EXPECT_TRUE(ctx.message.isEmpty) << "a lone unterminated line";
}

TEST_F(Analysis, LongLinesSplitAt4096) {
    // The literal is divided after \x01 because a hex escape takes in all hex digits that follow
    // and would swallow the F of FMPT.
    std::string first =
        "\x01"
        "FMPT 3";
    // Blanks fill the control line up to exactly 4096 characters without adding a token, so the M
    // that follows is the first character of the next piece.
    first += std::string(4096 - first.size(), ' ');
    analyse(first + "M" + std::string(903, 'A') + "\r");
    EXPECT_EQ(ctx.message.fmptKludge, "3");
    EXPECT_EQ(ctx.message.uueLines, 1) << "the 904 characters after the split are a text line";
    EXPECT_FALSE(ctx.message.isEmpty);

    analyse("M" + std::string(4095, 'A') + "\r" + kludge("TOPT 5"));
    EXPECT_EQ(ctx.message.uueLines, 1) << "a CR right after 4096 characters adds no line";
    EXPECT_EQ(ctx.message.toptKludge, "5");

    // The loop leaves 5 + 1249 * 4 = 5001 characters, so the HUB added afterwards lies well past
    // the split.
    std::string flags = "FLAGS";
    while (flags.size() < 5000) flags += " DIR";
    analyse(kludge(flags + " HUB"));
    EXPECT_TRUE(ctx.message.flagDIR);
    EXPECT_FALSE(ctx.message.flagHUB) << "names past the split are not FLAGS";
}

TEST_F(Analysis, UueCountStopsAtItsLimit) {
    std::string body;
    const std::string line = "M" + std::string(15, 'A') + "\r";
    // 70000 lines exceed the limit of 65535. A 16-bit counter that wrapped round would show 70000
    // - 65536 = 4464 instead.
    for (int i = 0; i < 70000; ++i) body += line;
    analyse(body);
    EXPECT_EQ(ctx.message.uueLines, 65535);
}

TEST_F(Analysis, DupeBaseKeepsWholeMsgidLinesForTheRun) {
    const std::string line = "MSGID: 2:5020/10 1234abcd";
    analyse(kludge(line));
    EXPECT_FALSE(ctx.message.isDupe);
    analyse("Other text\r" + kludge(line));
    EXPECT_TRUE(ctx.message.isDupe);

    // Letter case, the last digit, a trailing blank and a doubled blank each make a different
    // line, because the text is compared as a whole and not by its tokens.
    const std::string notDupes[] = {"MSGID: 2:5020/10 1234ABCD", "MSGID: 2:5020/10 1234abce",
                                    "MSGID: 2:5020/10 1234abcd ", "MSGID:  2:5020/10 1234abcd"};
    for (const std::string& other : notDupes) {
        analyse(kludge(other));
        EXPECT_FALSE(ctx.message.isDupe) << other;
    }

    ctx.dupeBase.clear();
    analyse(kludge(line));
    EXPECT_FALSE(ctx.message.isDupe) << "a new run starts with an empty dupe base";

    // This MSGID is new to the cleared base, so the first of the two lines must already be entered
    // when the second is looked up.
    analyse(kludge("MSGID: 1:1/1 00000001") + "Text\r" + kludge("MSGID: 1:1/1 00000001"));
    EXPECT_TRUE(ctx.message.isDupe) << "a message carrying its own MSGID twice";
}

TEST_F(Analysis, OnlyTheFirst16MsgidLinesOfAMessageEnterTheDupeBase) {
    std::string body;
    for (int i = 0; body.size() < (1u << 20); ++i)
        body += kludge("MSGID: 2:5020/10 " + std::to_string(i));
    // The lines are numbered from 0, so the first sixteen are 0 to 15. That is why 15 is a dupe
    // below and 16 is not, although both stood in this message.
    analyse(body);
    EXPECT_EQ(ctx.dupeBase.size(), 16u);
    analyse(kludge("MSGID: 2:5020/10 15"));
    EXPECT_TRUE(ctx.message.isDupe);
    analyse(kludge("MSGID: 2:5020/10 16"));
    EXPECT_FALSE(ctx.message.isDupe);
}

TEST_F(Analysis, FileShorterThanTheHeaderIsSkipped) {
    const std::vector<LogLine> kSkipped = {
        {'^', "Message file is shorter than its header, skipped"}};
    // The header takes 190 bytes, so 189 is the longest file still refused.
    for (const std::string& bytes : {std::string(), std::string(50, 'A'), std::string(189, 'A')}) {
        analyseBytes(bytes);
        EXPECT_EQ(log, kSkipped) << bytes.size();
        EXPECT_TRUE(ctx.message.gone);
        EXPECT_FALSE(ctx.message.file);
        EXPECT_EQ(box.read("1.msg"), bytes);
    }
    // Exactly 190 bytes make a complete header with an empty body. The name field has no NUL here
    // and is read to its full 36 characters.
    analyseBytes(std::string(190, 'A'));
    EXPECT_EQ(ctx.message.header.fromUserName.str(), std::string(36, 'A'));
    EXPECT_TRUE(ctx.message.isEmpty);
}

TEST_F(Analysis, UnopenableMessageIsLoggedAndLeftAlone) {
    analyse(kludge("INTL 1:2/3 4:5/6") + kludge("FLAGS DIR") + "Text\r");
    // The fault is set before analyse writes the new file. The log below shows that the analysis
    // meets it, so the sandbox's own write does not use it up.
    platform::injectFault(platform::FaultKind::Open, 1, EACCES);
    analyse(kludge("INTL 9:9/9 9:9/9"));
    // Logged with '!' and not '^', so warnings() would come back empty here.
    EXPECT_EQ(log, (std::vector<LogLine>{{'!', "Can't open this message: Permission denied"}}));
    EXPECT_EQ(ctx.message.intlKludge, "1:2/3") << "no field is reset";
    EXPECT_TRUE(ctx.message.flagDIR);
    EXPECT_FALSE(ctx.message.isEmpty);
    EXPECT_TRUE(ctx.message.gone);
    EXPECT_FALSE(ctx.message.file);

    // analyseBytes would write a regular file, so the path is set and the log cleared by hand to
    // give the analysis a directory.
    box.mkdir("2.msg");
    ctx.message.path = box.path("2.msg");
    log.clear();
    tracker::analyseMessage(ctx);
    EXPECT_EQ(log, (std::vector<LogLine>{{'!', "Can't open this message: Is a directory"}}));
}

// The node index is empty, so a full analysis of this body would warn about unlisted addresses.
// The single expected log line shows that it stopped at the read.
TEST_F(Analysis, ReadErrorsStopTheMessageBeforeTheScripts) {
    const std::string body = kludge("INTL 1:2/3 4:5/6") + kludge("MSGID: 4:5/6 1") + "Text\r";
    for (int nth : {1}) {  // the one read of the whole file
        platform::clearFaults();
        platform::injectFault(platform::FaultKind::Read, nth, EIO);
        analyse(body);
        EXPECT_EQ(log, (std::vector<LogLine>{{'!', "Can't read " + box.path("1.msg")}})) << nth;
        EXPECT_TRUE(ctx.message.gone);
        EXPECT_FALSE(ctx.message.file);
    }
}

// The gone mark is set after a successful analysis as well as after the failures above, so it does
// not by itself tell an error.
TEST_F(Analysis, MessageIsClosedAfterwards) {
    analyse(kludge("MSGID: 1:1/1 1"));
    EXPECT_TRUE(ctx.message.gone);
    EXPECT_FALSE(ctx.message.file);
    EXPECT_EQ(box.read("1.msg"), toText(fixtures::layMessage({}, kludge("MSGID: 1:1/1 1"))))
        << "the analysis does not change the file";
}

TEST_F(Analysis, BadInputDoesNotCrash) {
    // A fixed seed gives the same garbage on every run, so a failure can be repeated.
    std::mt19937 random(20261222);
    std::string garbage(200000, '\0');
    for (char& c : garbage) c = static_cast<char>(random() & 0xFF);
    std::string manyNames = "FLAGS";
    for (int i = 0; i < 4000; ++i) manyNames += " FOO";
    std::string manyTokens = "INTL";
    for (int i = 0; i < 1000; ++i) manyTokens += " 1:2/" + std::to_string(i);
    const std::string header = toText(fixtures::layMsgHeader({}));
    // Garbage without a header still counts as a message: its first 190 bytes are taken as the
    // header and the rest as the body.
    const std::pair<const char*, std::string> cases[] = {
        {"header only", header},
        {"header cut at 189 bytes", header.substr(0, 189)},
        {"no NUL at the end", header + "Text\r" + kludge("MSGID: 1:1/1 1")},
        {"1 MB line", header + std::string(1 << 20, 'M') + "\r"},
        {"binary garbage", garbage},
        {"garbage body", header + garbage},
        {"a thousand tokens", header + kludge(manyTokens)},
        {"10 KB MSGID", header + kludge("MSGID: " + std::string(10240, '1') + " 2")},
        {"4000 FLAGS names", header + kludge(manyNames)},
        {"SOH alone", header + "\x01\r\x01 \r"},
    };
    for (const auto& [what, bytes] : cases) {
        analyseBytes(bytes);
        EXPECT_TRUE(ctx.message.gone) << what;
        EXPECT_LE(ctx.message.msgidKludge.size(), 254u) << what;
    }
    // The domain runs past the 4096-character split, yet the MSGID is accepted and stored cut to 6
    // + 248 = 254 characters. In the 10 KB case above the token is digits only and forms no
    // address.
    analyseBytes(header + kludge("MSGID: 1:1/1@" + std::string(10240, 'd') + " 2"));
    EXPECT_EQ(ctx.message.msgidKludge, "1:1/1@" + std::string(248, 'd'));
}

}  // namespace
