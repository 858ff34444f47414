/*
 * Lays control files in a sandbox, makes it the current directory, runs common::loadControlFiles
 * there and compares what it leaves in the RunContext. SetUp writes a small pelorin.cfg and
 * pelorin.dmn; a test replaces or adds files and then calls load(), which turns a FatalExit into
 * its code and keeps the console output. Log lines reach a vector through ctx.logWriter. Files cut
 * inside a record show the two outcomes: a list loses its partial record and the run goes on,
 * while a short pelorin.cfg ends it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/loader.h"
#include "common/lookup.h"
#include "fixtures/layout.h"
#include "fixtures/sandbox.h"

namespace {

using fixtures::Bytes;
using fixtures::operator+;

Bytes cut(Bytes bytes, size_t size) {
    // The argument is a copy, so the caller's bytes stay whole. A size beyond the present one
    // would append zero bytes instead of cutting.
    bytes.resize(size);
    return bytes;
}

// Loads the control files of a sandbox as the current directory, recording
// the log instead of writing it.
class LoaderLists : public ::testing::Test {
  protected:
    void SetUp() override {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        oldDir = here;
        // The tests give the loader no path, and it finds its files by name in the current
        // directory. That directory belongs to the whole process, so the old one is kept for
        // TearDown.
        ASSERT_EQ(chdir(box.dir().c_str()), 0);
        fixtures::CfgFields cfg;
        cfg.scanMask = "netmail/*.msg";
        cfg.logFile = "pelorin.log";
        box.write("pelorin.cfg", fixtures::layMainConfig(cfg));
        box.write("pelorin.dmn", fixtures::layDomainRecord({"@fidonet", "out", 1, 0, 0, "2"}));
        // Each entry is the level character, a space and the text, the form in which the tests
        // compare it.
        ctx.logWriter = [this](common::RunContext&, char level, std::string_view text) {
            log.push_back(std::string(1, level) + " " + std::string(text));
        };
    }
    // Runs before the members are destroyed, so the process has left the sandbox by the time `box`
    // goes away.
    void TearDown() override { ASSERT_EQ(chdir(oldDir.c_str()), 0); }

    // Runs the loader; the exit code of a fatal end, or -1.
    int load() {
        ::testing::internal::CaptureStdout();
        // Stays -1 when the loader returns normally, which keeps that apart from the code of a
        // fatal end.
        int code = -1;
        try {
            common::loadControlFiles(ctx);
        } catch (const common::FatalExit& fatal) {
            code = fatal.code;
        }
        // Reached after a normal return and after a FatalExit alike. The capture begun above must
        // be ended before the next load() can start another.
        console = ::testing::internal::GetCapturedStdout();
        return code;
    }

    fixtures::Sandbox box;
    std::string oldDir;
    common::RunContext ctx;
    std::vector<std::string> log;
    std::string console;
};

TEST_F(LoaderLists, WholeConfigurationIsReadFieldForField) {
    fixtures::CfgFields cfg;
    // 254 characters must come back uncut.
    cfg.scanMask = std::string(254, 'm');
    cfg.logFile = "log/pelorin.log";
    cfg.mainAddress = "2:5020/100";
    cfg.utcOffset = "+3";
    cfg.outbound = "out";
    cfg.killAnswers = 1;
    cfg.insertIntl = 2;
    cfg.sysopName = "Sysop Name";
    // The two bytes differ, so reading them in the wrong order would show; the words further down
    // are chosen alike.
    cfg.uueDepth = 0x1234;
    cfg.updateLastread = 3;
    cfg.nonStdFlags = "NPD,RQ";
    cfg.afterDeleteMove = 2;
    cfg.logMask = 0x017F;
    cfg.pktOutbound = "pkt";
    cfg.clearBeforePack = 0x47EC;
    cfg.setAfterPack = 0xA55A;
    box.write("pelorin.cfg", fixtures::layMainConfig(cfg));
    ASSERT_EQ(load(), -1);
    const common::MainConfig& c = ctx.config;
    EXPECT_EQ(c.versionId, 1u);
    EXPECT_EQ(c.scanMask.str(), cfg.scanMask);
    EXPECT_EQ(c.logFile.str(), cfg.logFile);
    EXPECT_EQ(c.mainAddress.str(), cfg.mainAddress);
    EXPECT_EQ(c.utcOffset.str(), cfg.utcOffset);
    EXPECT_EQ(c.outbound.str(), cfg.outbound);
    EXPECT_EQ(c.killAnswers, 1);
    EXPECT_EQ(c.insertIntl, 2);
    EXPECT_EQ(c.sysopName.str(), cfg.sysopName);
    EXPECT_EQ(c.uueDepth, 0x1234);
    EXPECT_EQ(c.updateLastread, 3);
    EXPECT_EQ(c.nonStdFlags.str(), cfg.nonStdFlags);
    EXPECT_EQ(c.afterDeleteMove, 2);
    EXPECT_EQ(c.logMask, 0x017F);
    EXPECT_EQ(c.pktOutbound.str(), cfg.pktOutbound);
    EXPECT_EQ(c.clearBeforePack, 0x47EC);
    EXPECT_EQ(c.setAfterPack, 0xA55A);

    // One byte short: no configuration at all.
    box.write("pelorin.cfg", cut(fixtures::layMainConfig(cfg), 2064));
    // Cleared so that the second load does not start from the values of the first.
    ctx.config = {};
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(console, "Fatal : File pelorin.cfg is not a Pelorin configuration file\n");
}

TEST_F(LoaderLists, TrailingPartialRecordsAreDropped) {
    Bytes ndx;
    // A thousand whole entries of 8 bytes, then 5 bytes of one more. The cut entry is for 3:3/3,
    // so the lookup below would find that address if the partial entry were taken.
    for (uint16_t i = 0; i < 1000; ++i) {
        Bytes e = fixtures::layNodeIndexEntry(2, 5020, i, 0xFFFF);
        ndx.insert(ndx.end(), e.begin(), e.end());
    }
    Bytes tail = fixtures::layNodeIndexEntry(3, 3, 3);
    ndx.insert(ndx.end(), tail.begin(), tail.begin() + 5);
    box.write("pelorin.ndx", ndx);
    // Two entries make 510 bytes. 300 keeps the first 255 and 45 bytes of the second.
    box.write(
        "pelorin.msk",
        cut(fixtures::layScriptEntry("first.scr") + fixtures::layScriptEntry("second.scr"), 300));
    box.write("pelorin.dmn",
              fixtures::layDomainRecord({"@fidonet", "out", 1, 1, 2, "1,2,3"}) +
                  cut(fixtures::layDomainRecord({"@other", "o2", 0, 0, 0, "9"}), 500));
    // Here the cut record lacks a single byte, 764 of 765, and is still dropped; two whole ones
    // remain.
    box.write("pelorin.aka", fixtures::layAkaRecord("2", "5020", "2:5020/100.1") +
                                 fixtures::layAkaRecord("1", "1", "1:1/1") +
                                 cut(fixtures::layAkaRecord("3", "3", "3:3/3"), 764));
    box.write("pelorin.lnk", fixtures::layLinkRecord("2:5020/999", "SECRET") +
                                 cut(fixtures::layLinkRecord("2:5020/998", "OTHER"), 263));
    ASSERT_EQ(load(), -1);

    ASSERT_EQ(ctx.nodeIndex.size(), 1000u);
    // The last whole entry, just before the cut one.
    EXPECT_EQ(ctx.nodeIndex[999].node, 999);
    EXPECT_TRUE(common::isListed(ctx, common::FidoAddress{2, 5020, 999, 0}));
    EXPECT_FALSE(common::isListed(ctx, common::FidoAddress{3, 3, 3, 0}));

    ASSERT_EQ(ctx.scriptList.size(), 1u);
    EXPECT_EQ(ctx.scriptList[0].fileName.str(), "first.scr");

    ASSERT_EQ(ctx.domainList.size(), 1u);
    const common::DomainRecord& d = ctx.domainList[0];
    EXPECT_EQ(d.name.str(), "@fidonet");
    EXPECT_EQ(d.outbound.str(), "out");
    EXPECT_EQ(d.isDefault, 1);
    EXPECT_EQ(d.hasMainZone, 1);
    EXPECT_EQ(d.mainZone, 2);
    EXPECT_EQ(d.zones.str(), "1,2,3");

    ASSERT_EQ(ctx.akaList.size(), 2u);
    EXPECT_EQ(ctx.akaList[1].address.str(), "1:1/1");
    ASSERT_EQ(ctx.linkList.size(), 1u);
    EXPECT_EQ(ctx.linkList[0].address.str(), "2:5020/999");
    EXPECT_EQ(ctx.linkList[0].packetPassword.str(), "SECRET");
    // Dropping a partial record is silent, in contrast to a script list that ends up with no
    // entry, which the next test covers.
    EXPECT_EQ(log, std::vector<std::string>{});
    // Three files are announced on the console; the AKA and link lists are read without a word.
    EXPECT_EQ(console, "Loading PELORIN.NDX...\nLoading PELORIN.MSK...\nLoading PELORIN.DMN...\n");
}

TEST_F(LoaderLists, ShortFirstRecordsOfOptionalListsLeaveThemEmpty) {
    box.write("pelorin.ndx", fixtures::layNodeIndexEntry(2, 5020, 1));
    // One byte short of the first entry, so no whole one is left. The same is done to the AKA file
    // below.
    box.write("pelorin.msk", cut(fixtures::layScriptEntry("a.scr"), 254));
    box.write("pelorin.aka", cut(fixtures::layAkaRecord("2", "5020", "2:5020/100.1"), 764));
    ASSERT_EQ(load(), -1);
    EXPECT_TRUE(ctx.scriptList.empty());
    EXPECT_TRUE(ctx.akaList.empty());
    EXPECT_TRUE(ctx.linkList.empty()) << "no pelorin.lnk: no links, and nothing said";
    // The comparison is with the whole log: the empty script list gives the one warning, while the
    // empty AKA list and the absent link file add nothing.
    EXPECT_EQ(log, std::vector<std::string>{
                       "^ File pelorin.msk is empty or corrupt, scaning without any user script."});
}

}  // namespace
