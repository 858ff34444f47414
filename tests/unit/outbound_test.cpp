// The outbound: domain choice and names from tables, flavours and attach
// lines, directory creation, flow-line writes under faults, the busy guard.
#include "mailfmt/outbound.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/sandbox.h"

namespace {

common::DomainRecord record(const std::string& name, const std::string& outbound, uint8_t isDefault,
                            uint8_t hasMainZone, uint16_t mainZone, const std::string& zones) {
    common::DomainRecord r;
    r.name.assign(name);
    r.outbound.assign(outbound);
    r.isDefault = isDefault;
    r.hasMainZone = hasMainZone;
    r.mainZone = mainZone;
    r.zones.assign(zones);
    return r;
}

// The base path of an address text over `records`, or "none".
std::string basePathOf(const std::vector<common::DomainRecord>& records, const std::string& text) {
    common::FidoAddress address = common::parseAddress(text);
    // Points into `records`, which must outlive its use. The domain is passed separately from the
    // parsed address, and a name that fits outranks the zone.
    const common::DomainRecord* chosen =
        mailfmt::chooseDomainRecord(records, address, common::domainPart(text));
    if (!chosen) return "none";
    return mailfmt::basePathName(mailfmt::zoneDirectoryName(*chosen, address.zone), address);
}

TEST(OutboundNames, BasePathsFromTheDomainTable) {
    const std::vector<common::DomainRecord> one = {record("", "C:/OUT", 1, 1, 2, "")};
    // Record 1 has main zone 2 but does not list it, so 2:5/6 goes to @late, which does: the main
    // zone plays no part in the choice. It only decides whether the directory gets a zone suffix,
    // and @late has none, hence late.002. Both @spare and @late are defaults, and zone 4, listed
    // nowhere, takes the first.
    const std::vector<common::DomainRecord> table = {
        record("@fidonet", "out", 0, 1, 2, "1, 3 ,5,300"),
        record("@othernet", "other", 0, 0, 0, "7"),
        record("@spare", "spare", 1, 1, 2, ""),
        record("@late", "late", 1, 0, 0, "2"),
    };
    // An empty item, a letter and blanks must not be read as zone 0, or 0:5/6 would find this
    // record.
    const std::vector<common::DomainRecord> none = {record("@x", "x", 0, 0, 0, "1,,x,  ")};
    const std::vector<common::DomainRecord> empty = {record("", "", 1, 1, 2, "")};
    struct Case {
        // A reference, so the tables above have to live as long as the cases.
        const std::vector<common::DomainRecord>& records;
        std::string address, base;
    };
    // Names are in hex: net and node take four digits each, so 45/678 becomes 002d02a6, and a
    // point takes eight inside the node's .pnt directory. The zone suffix has at least three
    // digits and grows when needed: 3 gives .003, 300 gives .12c and 4096 gives .1000.
    const Case cases[] = {
        {one, "2:5/6", "C:/OUT/00050006"},
        {one, "1:5/6", "C:/OUT.001/00050006"},
        {one, "2:5/6.1", "C:/OUT/00050006.pnt/00000001"},
        {one, "3:45/678", "C:/OUT.003/002d02a6"},
        {one, "2:45/678.9", "C:/OUT/002d02a6.pnt/00000009"},
        {one, "300:1/1", "C:/OUT.12c/00010001"},
        {one, "4096:1/1", "C:/OUT.1000/00010001"},
        {one, "2:65535/65535.65535", "C:/OUT/ffffffff.pnt/0000ffff"},
        // By name first (ignoring case), even against another record's zones.
        {table, "3:5/6@othernet", "other.003/00050006"},
        {table, "7:5/6@FIDONET", "out.007/00050006"},
        // By the zones list (blanks around items), then the first default.
        {table, "3:5/6", "out.003/00050006"},
        {table, "5:5/6", "out.005/00050006"},
        {table, "300:5/6", "out.12c/00050006"},
        {table, "7:5/6", "other.007/00050006"},
        {table, "2:5/6", "late.002/00050006"},
        {table, "2:5/6@nowhere", "late.002/00050006"},
        {table, "4:5/6", "spare.004/00050006"},
        // Items without digits match no zone; no default: no record.
        {none, "0:5/6", "none"},
        {none, "1:5/6", "x.001/00050006"},
        // An empty outbound is the current directory.
        {empty, "2:5/6", "00050006"},
        {empty, "2:5/6.1", "00050006.pnt/00000001"},
    };
    for (const Case& c : cases) EXPECT_EQ(basePathOf(c.records, c.address), c.base) << c.address;
}

TEST(OutboundNames, FilesOfABasePath) {
    EXPECT_EQ(mailfmt::mailPacketPath("o/00050006", 'c'), "o/00050006.cut");
    EXPECT_EQ(mailfmt::filePacketPath("o/00050006"), "o/00050006.pkt");
    EXPECT_EQ(mailfmt::flowFilePath("o/00050006", 'f'), "o/00050006.flo");
    EXPECT_EQ(mailfmt::requestFilePath("o/00050006"), "o/00050006.req");
    EXPECT_EQ(mailfmt::busyFlagPath("o/00050006"), "o/00050006.bsy");
    EXPECT_EQ(mailfmt::callFlagPath("o/00050006"), "o/00050006.csy");
    // The question mark stands for one character, so a single mask finds both the .bsy and the
    // .csy flag.
    EXPECT_EQ(mailfmt::anyBusyFlagMask("o/00050006"), "o/00050006.?sy");
}

TEST(OutboundNames, FlavourFromTheWordOrTheMessage) {
    struct Case {
        std::string word;
        bool imm, dir;
        uint16_t attribute;
        char normal, flavour;
    };
    // A word decides by its first letter, in either case, and the message's flags are then not
    // looked at: "x" is unknown and gives the normal flavour even with all of them set. Without a
    // word, attribute bit 0x0200 outranks 0x0002, so 0x0202 gives 'h'; 0x0002 outranks both flags,
    // and DIR outranks IMM.
    const Case cases[] = {
        {"hold", false, false, 0, 'o', 'h'},   {"Crash", false, false, 0, 'f', 'c'},
        {"d", false, false, 0x0202, 'o', 'd'}, {"i", false, false, 0, 'o', 'i'},
        {"x", true, true, 0x0202, 'o', 'o'},   {"normal", false, false, 0, 'f', 'f'},
        {"", false, false, 0, 'o', 'o'},       {"", true, false, 0, 'f', 'i'},
        {"", true, true, 0, 'f', 'd'},         {"", true, true, 0x0002, 'o', 'c'},
        {"", false, false, 0x0202, 'o', 'h'},
    };
    for (const Case& c : cases) {
        common::CurrentMessage m;
        m.flagIMM = c.imm;
        m.flagDIR = c.dir;
        m.header.attribute = c.attribute;
        EXPECT_EQ(mailfmt::chooseFlavour(m, c.word, c.normal), c.flavour) << c.word;
    }
}

TEST(OutboundNames, AttachLinesAndSubjectWords) {
    struct Prefix {
        std::string word;
        bool kfs, tfs;
        std::string prefix;
    };
    // Here too a word beats the flags: "none" gives no prefix although both are set. With an empty
    // word KFS wins over TFS.
    const Prefix prefixes[] = {
        {"K", false, false, "^"}, {"kill", false, false, "^"}, {"trunc", true, false, "#"},
        {"none", true, true, ""}, {"", true, true, "^"},       {"", false, true, "#"},
        {"", false, false, ""},
    };
    for (const Prefix& p : prefixes) {
        common::CurrentMessage m;
        m.flagKFS = p.kfs;
        m.flagTFS = p.tfs;
        EXPECT_EQ(mailfmt::attachPrefix(m, p.word), p.prefix) << p.word;
    }
    // Only a bare name gets the outbound put before it, with one slash between them whether or not
    // the directory ends in one. A name that has a directory part, even a relative one such as
    // files/b.zip, stays as it is.
    EXPECT_EQ(mailfmt::attachLine("^", "C:\\FILES\\A.ZIP", "D:/OUT"), "^C:\\FILES\\A.ZIP");
    EXPECT_EQ(mailfmt::attachLine("^", "B.ZIP", "D:/OUT"), "^D:/OUT/B.ZIP");
    EXPECT_EQ(mailfmt::attachLine("", "B.ZIP", "D:/OUT/"), "D:/OUT/B.ZIP");
    EXPECT_EQ(mailfmt::attachLine("#", "files/b.zip", "/out"), "#files/b.zip");
    EXPECT_EQ(mailfmt::attachLine("", "b.zip", ""), "b.zip");
    EXPECT_EQ(mailfmt::subjectWords("C:\\FILES\\A.ZIP  B.ZIP"),
              (std::vector<std::string>{"C:\\FILES\\A.ZIP", "B.ZIP"}));
    // CR and LF separate words just as blanks do. A word that kept one would break its entry in a
    // flow file into two lines.
    EXPECT_EQ(mailfmt::subjectWords(" a.zip\r\n/etc/passwd\rb\n"),
              (std::vector<std::string>{"a.zip", "/etc/passwd", "b"}));
    EXPECT_TRUE(mailfmt::subjectWords("  \r\n ").empty());
}

class OutboundFiles : public testing::Test {
  protected:
    OutboundFiles() {
        ctx.logWriter = [this](common::RunContext&, char level, std::string_view text) {
            log.push_back(std::string(1, level) + " " + std::string(text));
        };
        // Not a default and listing only zones 1 and 2, so that an address in zone 3 finds no
        // domain.
        ctx.domainList = {record("@fidonet", box.path("out"), 0, 1, 2, "1,2")};
    }
    // Faults are set outside the fixture and would outlast a test that stops at a failed
    // assertion. This body runs before the members are destroyed, so the sandbox's own clean-up is
    // not hit either.
    ~OutboundFiles() override { platform::clearFaults(); }
    fixtures::Sandbox box;
    common::RunContext ctx;
    std::vector<std::string> log;
};

TEST_F(OutboundFiles, BasePathMakesZoneAndPointDirectoriesOrSaysNoDomain) {
    std::string base = "unchanged";
    // Zone 1 is not the main zone, so the path leads through out.001. The directories on the way
    // are made, but the plain `out` is not touched.
    ASSERT_TRUE(mailfmt::nodeBasePath(ctx.domainList, common::parseAddress("1:5/6.7"), "",
                                      common::logSink(ctx), base));
    EXPECT_EQ(base, box.path("out.001/00050006.pnt/00000007"));
    EXPECT_TRUE(box.exists("out.001/00050006.pnt"));
    EXPECT_FALSE(box.exists("out"));

    base = "unchanged";
    // Without a domain the caller's base stays as it was.
    EXPECT_FALSE(mailfmt::nodeBasePath(ctx.domainList, common::parseAddress("3:5/6"), "",
                                       common::logSink(ctx), base));
    EXPECT_EQ(base, "unchanged");
    EXPECT_FALSE(mailfmt::isNodeBusy(ctx.domainList, common::parseAddress("3:5/6"), "",
                                     common::logSink(ctx)));
    mailfmt::setBusyFlag(ctx.domainList, common::parseAddress("3:5/6"), "", common::logSink(ctx));
    // One line from each of the three calls: nodeBasePath, isNodeBusy and setBusyFlag. A node
    // without a domain counts as not busy, and no flag is made for it.
    EXPECT_EQ(log, std::vector<std::string>(3, "! No default domain"));
    EXPECT_FALSE(box.exists("out.003"));
}

TEST_F(OutboundFiles, AFailedLineWriteLeavesNoPartOfIt) {
    ctx.message.header.subject.assign("a.zip b.zip");
    const std::string flow = box.path("00050006.flo");
    struct Fault {
        platform::FaultKind kind;
        int nth;  // each line is one write and one flush; short writes count writes only
    };
    // Write faults count flushes too: the first line uses 1 and 2, the second is written at 3 and
    // flushed at 4. Short writes count writes only, so there the second line is number 2. Each
    // fault therefore hits b.zip after a.zip has gone out whole.
    for (Fault fault :
         {Fault{platform::FaultKind::ShortWrite, 2}, Fault{platform::FaultKind::Write, 3},
          Fault{platform::FaultKind::Write, 4}}) {
        box.write("00050006.flo", "old\r\n");
        log.clear();
        auto file = mailfmt::openOutboundList(flow, common::logSink(ctx));
        size_t written = 0;
        ASSERT_TRUE(file);
        // Set after the file is prepared and opened, so that the count starts at the first line.
        platform::injectFault(fault.kind, fault.nth, 28, "*.flo");
        EXPECT_FALSE(
            mailfmt::writeOutboundLines(*file,
                                        mailfmt::attachLines(ctx.message.header.subject.str(),
                                                             mailfmt::attachPrefix(ctx.message, ""),
                                                             ctx.config.outbound.str(), "2:5/6"),
                                        common::logSink(ctx), written));
        EXPECT_TRUE(mailfmt::closeOutboundList(std::move(file), common::logSink(ctx)));
        platform::clearFaults();
        // The file is taken back to the end of the last complete line. What was there before and
        // a.zip remain, and `written` tells the caller how many lines are in.
        EXPECT_EQ(box.read("00050006.flo"), "old\r\na.zip\r\n");
        EXPECT_EQ(written, 1u);
        EXPECT_EQ(log,
                  (std::vector<std::string>{"+ Attached a.zip To 2:5/6", "! Can't write " + flow}));
    }
}

TEST_F(OutboundFiles, BusyGuardRaisesExclusivelyAndRemovesOnEveryWayOut) {
    const std::string base = box.path("00050006");
    {
        mailfmt::NodeBusyGuard busy;
        EXPECT_TRUE(busy.acquire(ctx, base, "2:5/6"));
        EXPECT_TRUE(box.exists("00050006.bsy"));
        // A .csy that turns up while the guard holds the node is removed by release together with
        // the guard's own .bsy.
        box.write("00050006.csy", "");
        busy.release(common::logSink(ctx));
        EXPECT_FALSE(box.exists("00050006.bsy"));
        EXPECT_FALSE(box.exists("00050006.csy"));
    }
    try {
        mailfmt::NodeBusyGuard busy;
        EXPECT_TRUE(busy.acquire(ctx, base, "2:5/6"));
        // Leaves by an exception, so the guard's destructor has to remove the flag during
        // unwinding; release is never called on this path.
        common::fatalExit(ctx, 7);
    } catch (const common::FatalExit& e) {
        EXPECT_EQ(e.code, 7);
    }
    EXPECT_FALSE(box.exists("00050006.bsy"));

    // A flag that cannot be made is not waited for and not held.
    platform::injectFault(platform::FaultKind::Open, 1, 13, "*.bsy");
    {
        mailfmt::NodeBusyGuard busy;
        // Success although no flag exists: the work goes on without one. The guard must remember
        // that it holds nothing, or its destructor would delete the flag written below, which
        // belongs to someone else.
        EXPECT_TRUE(busy.acquire(ctx, base, "2:5/6"));
        EXPECT_FALSE(box.exists("00050006.bsy"));
        box.write("00050006.bsy", "mailer");
    }
    EXPECT_EQ(box.read("00050006.bsy"), "mailer");
    std::remove(box.path("00050006.bsy").c_str());

    // A flag that cannot be removed would keep the mailer off: it is said.
    log.clear();
    {
        mailfmt::NodeBusyGuard busy;
        EXPECT_TRUE(busy.acquire(ctx, base, "2:5/6"));
        // Set only after the flag is up, so that the failing removal is the one in release.
        platform::injectFault(platform::FaultKind::Unlink, 1, 5, "*.bsy");
        busy.release(common::logSink(ctx));
    }
    // The guard has been destroyed by now, so this also shows that its destructor does not report
    // the failure a second time.
    EXPECT_EQ(log, std::vector<std::string>{"! Can't erase " + base + ".bsy"});
}

TEST_F(OutboundFiles, BusyWaitEndsAfterItsLimitAndTheWorkIsSkipped) {
    const std::string base = box.path("00050006");
    // A .csy alone is enough to make the node busy for acquire.
    box.write("00050006.csy", "mailer");
    for (uint32_t seconds : {0u, 1u}) {
        log.clear();
        ctx.busyWaitSeconds = seconds;
        // A node given up on in the first round would not be waited for in the second, and its
        // "Waiting" line would be missing.
        ctx.busyGivenUp.clear();
        {
            mailfmt::NodeBusyGuard busy;
            EXPECT_FALSE(busy.acquire(ctx, base, "2:5/6")) << seconds;
            // Releasing after a failed acquire must do nothing, since the only flag there is the
            // mailer's.
            busy.release(common::logSink(ctx));
        }
        std::vector<std::string> expected = {"! Busy system 2:5/6, skipped"};
        // With a limit of 0 the flags are tested once and the node is skipped at once, without the
        // line about waiting.
        if (seconds != 0) expected.insert(expected.begin(), "+ Waiting for busy system 2:5/6");
        EXPECT_EQ(log, expected) << seconds;
        EXPECT_FALSE(box.exists("00050006.bsy")) << seconds;
        EXPECT_EQ(box.read("00050006.csy"), "mailer") << "the mailer's flag stays";
    }
    // Given up on once in the run: tested, not waited for.
    log.clear();
    // The limit is still 1 second here, but the last round has left the node in busyGivenUp, so no
    // waiting line comes first.
    mailfmt::NodeBusyGuard again;
    EXPECT_FALSE(again.acquire(ctx, base, "2:5/6"));
    EXPECT_EQ(log, std::vector<std::string>{"! Busy system 2:5/6, skipped"});
    std::remove(box.path("00050006.csy").c_str());
    // Having given up is not final: once the flag is gone the same guard can take the node.
    EXPECT_TRUE(again.acquire(ctx, base, "2:5/6"));
    again.release(common::logSink(ctx));
}

}  // namespace
