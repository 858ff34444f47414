/*
 * Drives loading and saving of the setup state against real files in a sandbox directory. A test
 * typically writes files from bytes built by the fixtures, calls load(), may change the state,
 * calls save(), and then compares the directory with the bytes it expects. Boxes end up in
 * recorded, which also supplies the answer to the confirmation box. Failures come from two
 * switches, the replaced operator new for memory and the platform's injected faults for file
 * calls, and a test arms them just before the call it examines.
 */
#include "setup/core/loadsave.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "fixtures/layout.h"
#include "fixtures/sandbox.h"
#include "platform/platform.h"

// Allocation of exactly this many bytes fails while it is non-zero; lets the
// tests run the loader out of memory on one chosen list.
static size_t failingAllocationSize = 0;

// g++ takes the malloc/free pair of the replaced operators for a mismatch
// once it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Replaces the allocator of the whole test program, so requests of other sizes must go through
// untouched. A request for 0 bytes becomes 1, because malloc(0) may return null, which would look
// like running out of memory here.
void* operator new(size_t size) {
    if (size != 0 && size == failingAllocationSize) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The compiler may call the plain or the sized form for the same block, so both have to end in
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
// The nothrow forms too (std::stable_sort's buffer), so that every block
// comes from malloc and goes back to free.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        // Going through the throwing form makes the chosen size fail here too, as a null pointer.
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
// Called only when a constructor throws inside a nothrow new expression.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using fixtures::Bytes;
using fixtures::operator+;
using setup::cmCancel;
using setup::cmNo;
using setup::cmYes;

// Records the boxes shown; the confirmation box is answered with `answer`.
struct RecordedPrompts {
    std::vector<std::string> errors;
    std::vector<std::string> confirms;
    int answer = cmYes;

    // The callbacks keep a pointer to this object, so it must outlive them and stay where it is.
    // The answer is read when the box is shown, which lets a test change it between two loads.
    setup::SetupPrompts prompts() {
        return {[this](const std::string& text) { errors.push_back(text); },
                [this](const std::string& text) {
                    confirms.push_back(text);
                    return answer;
                }};
    }
};

class LoadSaveTest : public ::testing::Test {
  protected:
    // A failed ASSERT leaves a test before its own clearFaults call; without this an armed fault
    // could strike in the next test.
    void TearDown() override { platform::clearFaults(); }

    // An empty result means that setup goes on; a number is the code it ends with. Repeated calls
    // load into the same state, so the loops below also check that nothing is left over from the
    // previous case.
    std::optional<int> load() {
        return setup::loadSetupFiles(state, recorded.prompts(), box.dir());
    }
    bool save() { return setup::saveSetupFiles(state, recorded.prompts(), box.dir()); }
    std::string bytes(const Bytes& b) const { return std::string(b.begin(), b.end()); }

    // Comparing the complete set of names catches temporaries left behind as well as missing
    // files.
    std::set<std::string> filesInDirectory() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(box.dir()))
            names.insert(entry.path().filename().string());
        return names;
    }

    // The test framework builds a new fixture object for each test, so files, recorded boxes and
    // state are not shared between tests.
    fixtures::Sandbox box;
    RecordedPrompts recorded;
    setup::SetupState state;
};

// A configuration with every field set and garbage after each text's NUL.
Bytes fullConfigWithGarbage() {
    fixtures::CfgFields f;
    f.scanMask = "c:\\netmail\\*.msg";
    f.logFile = "pelorin.log";
    f.mainAddress = "2:5020/1";
    f.utcOffset = "-5";
    f.outbound = "c:\\out";
    f.killAnswers = 1;
    f.insertIntl = 1;
    f.sysopName = "Vasily Pupkin";
    f.uueDepth = 12;
    f.updateLastread = 1;
    f.nonStdFlags = "NPD,XYZ";
    f.afterDeleteMove = 1;
    f.logMask = 0x0155;
    f.pktOutbound = "c:\\pkt";
    f.clearBeforePack = 0x1234;
    f.setAfterPack = 0x4321;
    Bytes b = fixtures::layMainConfig(f);
    // These are the offsets of the text fields. Every text is far shorter than 250 characters, so
    // the byte set lies behind its NUL, and it can come back on a save only if the whole field is
    // kept and not just the text.
    for (size_t field : {12, 267, 522, 777, 1032, 1289, 1547, 1806}) b[field + 250] = 0xEE;
    return b;
}

TEST_F(LoadSaveTest, FreshDirectoryGetsDefaultsAndEmptyListFiles) {
    EXPECT_EQ(load(), std::nullopt);
    EXPECT_TRUE(recorded.errors.empty());
    EXPECT_TRUE(recorded.confirms.empty());
    EXPECT_TRUE(state.scriptList.nodes.empty());
    // A list without nodes still counts as one, while nodes itself stays empty. That is why the
    // save can write empty files although the count is 1.
    EXPECT_EQ(state.scriptList.count(), 1u);
    EXPECT_EQ(state.domainList.position, 1u);

    ASSERT_TRUE(save());
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(fixtures::layMainConfig(fixtures::setupDefaultCfg())));
    for (const char* name : {"pelorin.msk", "pelorin.dmn", "pelorin.aka"}) {
        EXPECT_TRUE(box.exists(name)) << name;
        EXPECT_EQ(box.read(name), "") << name;
    }
    // The exact set also shows that no pelorin.lnk appears when there were no links and no such
    // file before.
    EXPECT_EQ(filesInDirectory(),
              (std::set<std::string>{"pelorin.cfg", "pelorin.msk", "pelorin.dmn", "pelorin.aka"}));
}

TEST_F(LoadSaveTest, AllFilesWrittenBackByteForByte) {
    const Bytes cfg = fullConfigWithGarbage();
    Bytes script = fixtures::layScriptEntry("route.scr");
    script[200] = 0x55;  // garbage after the terminator
    const Bytes msk = script + fixtures::layScriptEntry("bounce.scr");
    // The second domain is entirely blank and must survive, as domains are not filtered on saving.
    const Bytes dmn = fixtures::layDomainRecord({"@fidonet", "c:\\out", 1, 1, 2, "1,2,3"}) +
                      fixtures::layDomainRecord({});
    const Bytes aka = fixtures::layAkaRecord("2", "5020", "2:5020/1.1") +
                      fixtures::layAkaRecord("1", "100", "1:100/2");
    box.write("pelorin.cfg", cfg);
    box.write("pelorin.msk", msk);
    box.write("pelorin.dmn", dmn);
    box.write("pelorin.aka", aka);

    ASSERT_EQ(load(), std::nullopt);
    EXPECT_EQ(state.scriptList.count(), 2u);
    EXPECT_EQ(state.domainList.count(), 2u);
    EXPECT_EQ(state.akaList.count(), 2u);
    EXPECT_EQ(state.config.sysopName.str(), "Vasily Pupkin");
    ASSERT_TRUE(save());

    EXPECT_EQ(box.read("pelorin.cfg"), bytes(cfg));
    EXPECT_EQ(box.read("pelorin.msk"), bytes(msk));
    EXPECT_EQ(box.read("pelorin.dmn"), bytes(dmn));
    EXPECT_EQ(box.read("pelorin.aka"), bytes(aka));
}

TEST_F(LoadSaveTest, ShortConfigIsAcceptedWithoutDefaults) {
    Bytes cfg = fixtures::layMainConfig({});
    cfg.resize(12);  // magic and versionId only
    box.write("pelorin.cfg", cfg);

    ASSERT_EQ(load(), std::nullopt);
    // A file that ends early leaves the remaining fields zero. The defaults belong to a missing
    // file only: there the sysop name would be "SysOp", here it is empty.
    EXPECT_TRUE(state.config.scanMask.empty());
    EXPECT_TRUE(state.config.sysopName.empty());
    EXPECT_EQ(state.config.uueDepth, 0);
    EXPECT_EQ(state.config.logMask, 0);
    EXPECT_EQ(state.config.clearBeforePack, 0);
}

TEST_F(LoadSaveTest, NotAConfigurationFileEndsWithCodeOne) {
    const Bytes valid = fixtures::layMainConfig({});
    Bytes lowerCase = valid;
    lowerCase[0] = 'p';
    Bytes eighthByte = valid;
    // The magic takes eight bytes with a zero as the last, so seven matching letters are not
    // enough, and neither is a different eighth byte.
    eighthByte[7] = 'S';
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"seven bytes", Bytes(valid.begin(), valid.begin() + 7)},
        {"lower case", lowerCase},
        {"eighth byte not zero", eighthByte},
    };
    for (const auto& [name, cfg] : cases) {
        SCOPED_TRACE(name);
        recorded.errors.clear();
        box.write("pelorin.cfg", cfg);
        EXPECT_EQ(load(), 1);
        EXPECT_EQ(recorded.errors,
                  std::vector<std::string>{"File pelorin.cfg is not a Pelorin configuration file"});
        // A rejected file must be left untouched, since it may belong to something else.
        EXPECT_EQ(box.read("pelorin.cfg"), bytes(cfg));
    }
}

TEST_F(LoadSaveTest, OtherVersionAsksAndOnlyNoEnds) {
    fixtures::CfgFields f;
    f.versionId = 2;
    f.sysopName = "Op";
    const Bytes cfg = fixtures::layMainConfig(f);
    // Cancel counts as consent here; only cmNo ends the run.
    for (int answer : {cmYes, cmCancel, cmNo}) {
        SCOPED_TRACE(answer);
        box.write("pelorin.cfg", cfg);
        recorded.answer = answer;
        recorded.confirms.clear();
        const auto code = load();
        EXPECT_EQ(recorded.confirms, std::vector<std::string>{
                                         "Invalid Pelorin configuration version ID.\nContinue ?"});
        if (answer == cmNo) {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(box.read("pelorin.cfg"), bytes(cfg));
            continue;
        }
        EXPECT_EQ(code, std::nullopt);
        ASSERT_TRUE(save());
        // The save writes version 1 whatever was loaded, with all other fields kept. Changing f
        // affects just the expected bytes, because cfg was built before the loop.
        f.versionId = 1;
        EXPECT_EQ(box.read("pelorin.cfg"), bytes(fixtures::layMainConfig(f)));
        f.versionId = 2;
    }
}

TEST_F(LoadSaveTest, PartialRecordsAreDropped) {
    box.write("pelorin.cfg", fixtures::layMainConfig({}));
    struct Case {
        const char* name;
        Bytes msk, dmn, aka;
        size_t scripts, domains, akas;
    };
    const Bytes script = fixtures::layScriptEntry("a.scr");
    const Bytes domain = fixtures::layDomainRecord({"@fidonet", "out", 1, 0, 0, "2"});
    const Bytes aka = fixtures::layAkaRecord("2", "5020", "2:5020/1");
    // Each file is cut at its last complete record: two address records and ten more bytes give 2
    // nodes, and a domain record lacking its last byte gives none.
    const std::vector<Case> cases = {
        {"one and a tail", script + Bytes(45, 'x'), domain + Bytes(500, 'y'),
         aka + aka + Bytes(10, 'z'), 1, 1, 2},
        {"first record short", Bytes(200, 'x'), Bytes(domain.begin(), domain.end() - 1),
         Bytes(aka.begin(), aka.begin() + 764), 0, 0, 0},
        {"zero length", {}, {}, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.write("pelorin.msk", c.msk);
        box.write("pelorin.dmn", c.dmn);
        box.write("pelorin.aka", c.aka);
        // The first case leaves 1, 1 and 2 nodes in the state and the next one expects none, so a
        // load has to replace the old lists rather than append to them.
        ASSERT_EQ(load(), std::nullopt);
        EXPECT_TRUE(recorded.errors.empty());
        EXPECT_EQ(state.scriptList.nodes.size(), c.scripts);
        EXPECT_EQ(state.domainList.nodes.size(), c.domains);
        EXPECT_EQ(state.akaList.nodes.size(), c.akas);
        // Mirrors the rule of count(), which reports 1 for a list without nodes.
        EXPECT_EQ(state.scriptList.count(), std::max<size_t>(c.scripts, 1));
        EXPECT_EQ(state.domainList.count(), std::max<size_t>(c.domains, 1));
        EXPECT_EQ(state.akaList.count(), std::max<size_t>(c.akas, 1));
        EXPECT_EQ(state.akaList.position, 1u);
    }
}

TEST_F(LoadSaveTest, OutOfMemoryWhileLoadingAList) {
    struct Case {
        // The size picks the list that fails. This works only while the loader requests a block of
        // exactly one record for that list and nothing allocated earlier in the load has the same
        // size.
        size_t recordSize;
        const char* message;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {common::ScriptEntry::kSize, "Not Enough memmory to load pelorin.msk.", 2},
        {common::DomainRecord::kSize, "Not Enough memmory to load pelorin.dmn.", 2},
        {common::AkaRecord::kSize, "Not Enough memmory to load pelorin.aka.", 8},
    };
    // There is no pelorin.cfg here, so the configuration takes its defaults and the load gets as
    // far as the lists.
    box.write("pelorin.msk", fixtures::layScriptEntry("a.scr"));
    box.write("pelorin.dmn", fixtures::layDomainRecord({}));
    box.write("pelorin.aka", fixtures::layAkaRecord("2", "5020", "2:5020/1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        recorded.errors.clear();
        failingAllocationSize = c.recordSize;
        const auto code = load();
        // Has to be reset before the checks, which allocate memory themselves and could otherwise
        // hit the failing size.
        failingAllocationSize = 0;
        // The exit code depends on the list: 2 for scripts and domains, 8 for addresses.
        EXPECT_EQ(code, c.exitCode);
        EXPECT_EQ(recorded.errors, std::vector<std::string>{c.message});
    }
}

TEST_F(LoadSaveTest, SaverLeavesOutEmptyScriptsAndIncompleteAddresses) {
    ASSERT_EQ(load(), std::nullopt);
    auto script = [](const std::string& name) {
        common::ScriptEntry e;
        e.fileName.assign(name);
        return e;
    };
    auto aka = [](const std::string& zone, const std::string& net, const std::string& address) {
        common::AkaRecord r;
        r.zone.assign(zone);
        r.net.assign(net);
        r.address.assign(address);
        return r;
    };
    // The filter works at save time and keeps the order, so one.scr and two.scr become adjacent
    // records.
    state.scriptList.nodes = {script(""), script("one.scr"), script(""), script("two.scr")};
    state.domainList.nodes = {common::DomainRecord{}};
    // An address is written only if zone, net and address are all filled in. Of these four the
    // second alone qualifies; the others lack net, zone and address in turn.
    state.akaList.nodes = {aka("2", "", "2:5020/1"), aka("2", "5020", "2:5020/1"),
                           aka("", "5020", "x"), aka("1", "1", "")};
    ASSERT_TRUE(save());

    EXPECT_EQ(box.read("pelorin.msk"),
              bytes(fixtures::layScriptEntry("one.scr") + fixtures::layScriptEntry("two.scr")));
    EXPECT_EQ(box.read("pelorin.dmn"), bytes(fixtures::layDomainRecord({})));
    EXPECT_EQ(box.read("pelorin.aka"), bytes(fixtures::layAkaRecord("2", "5020", "2:5020/1")));
}

// Every way a file can fail on its way to disk leaves the old file as it was
// and no temporary behind; the other files are still written.
TEST_F(LoadSaveTest, FailedSaveKeepsTheOldFile) {
    const Bytes oldCfg = fullConfigWithGarbage();
    const Bytes oldMsk = fixtures::layScriptEntry("old.scr");
    struct Case {
        const char* name;
        platform::FaultKind kind;
        // Counts calls of the given kind during the save. The configuration makes write 1 and the
        // two scripts make writes 2 and 3, so write 3 is the second script. Closes 1 and 2 belong
        // to pelorin.cfg, 3 to the old pelorin.msk and 4 to its temporary.
        int nth;
        const char* failing;
    };
    // Calls in order: cfg (open and close of the old file, create, one write,
    // close), msk (the same with two writes), dmn, aka.
    const std::vector<Case> cases = {
        {"old file not writable", platform::FaultKind::Open, 1, "pelorin.cfg"},
        {"create of the first temporary", platform::FaultKind::Open, 2, "pelorin.cfg"},
        {"second script record", platform::FaultKind::Write, 3, "pelorin.msk"},
        {"close", platform::FaultKind::Close, 4, "pelorin.msk"},
        {"rename", platform::FaultKind::Rename, 1, "pelorin.cfg"},
        // Sync calls: each temporary before its rename, the directory after it.
        {"sync of the first temporary", platform::FaultKind::Sync, 1, "pelorin.cfg"},
        {"sync of the second temporary", platform::FaultKind::Sync, 3, "pelorin.msk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.write("pelorin.cfg", oldCfg);
        box.write("pelorin.msk", oldMsk);
        // With these two removed, finding them again after the save proves that the failure did
        // not stop the files behind it.
        std::filesystem::remove(box.path("pelorin.dmn"));
        std::filesystem::remove(box.path("pelorin.aka"));
        recorded.errors.clear();
        ASSERT_EQ(load(), std::nullopt);
        state.config.sysopName.assign("Changed");
        // The old file holds one script; the second node gives the save a second record write to
        // fail on.
        state.scriptList.nodes.resize(2);
        state.scriptList.nodes[1].fileName.assign("new.scr");

        // Armed after the load, so that the opens and closes of loading do not shift the count.
        platform::injectFault(c.kind, c.nth, EIO);
        EXPECT_FALSE(save());
        platform::clearFaults();

        EXPECT_EQ(recorded.errors,
                  std::vector<std::string>{std::string("Can't write ") + c.failing});
        const std::string failing = c.failing;
        if (failing == "pelorin.cfg") {
            EXPECT_EQ(box.read("pelorin.cfg"), bytes(oldCfg));
            // Two records instead of the old one show that the scripts were saved in spite of the
            // failed configuration.
            EXPECT_EQ(box.read("pelorin.msk").size(), 2 * common::ScriptEntry::kSize);
        } else {
            EXPECT_EQ(box.read("pelorin.msk"), bytes(oldMsk));
            EXPECT_NE(box.read("pelorin.cfg"), bytes(oldCfg));
        }
        EXPECT_EQ(filesInDirectory(), (std::set<std::string>{"pelorin.cfg", "pelorin.msk",
                                                             "pelorin.dmn", "pelorin.aka"}));
    }
}

// The new name is on the disk once renamed; a failed sync of the directory
// can only bring the old file back after a power loss, so the save goes on.
TEST_F(LoadSaveTest, FailedDirectorySyncStillReplacesTheFile) {
    box.write("pelorin.cfg", fullConfigWithGarbage());
    ASSERT_EQ(load(), std::nullopt);
    state.config.sysopName.assign("Changed");
    // Sync 1 is the temporary of pelorin.cfg, sync 2 the directory after the rename.
    platform::injectFault(platform::FaultKind::Sync, 2, EIO);
    EXPECT_TRUE(save());
    EXPECT_TRUE(recorded.errors.empty());
    // A second state is filled from the disk, because the first one holds "Changed" whether or not
    // the file was replaced.
    setup::SetupState again;
    ASSERT_EQ(setup::loadSetupFiles(again, recorded.prompts(), box.dir()), std::nullopt);
    EXPECT_EQ(again.config.sysopName.str(), "Changed");
}

// A read error is not the end of a file: the file is named in a box and left
// as it is by the save, whatever was changed in memory; the others are saved.
TEST_F(LoadSaveTest, ReadErrorKeepsTheFileOnSave) {
    const Bytes cfg = fullConfigWithGarbage();
    const Bytes script = fixtures::layScriptEntry("a.scr");
    const Bytes msk = script + script + script;
    const Bytes domain = fixtures::layDomainRecord({"@fidonet", "out", 1, 0, 0, "2"});
    const Bytes dmn = domain + domain;
    const Bytes aka = fixtures::layAkaRecord("2", "5020", "2:5020/1");
    struct Case {
        const char* name;
        // Counted over the whole load. Read 20, for example, is the second of the script list's
        // reads 19 to 22, so one script has arrived by then and the case expects 1 script, while
        // both domains still load.
        int failingRead;  // one read per field
        const char* unread;
        size_t scripts, domains;
    };
    // Reads in order: pelorin.cfg 1-18, pelorin.msk 19-22 (three records and the
    // end), pelorin.dmn 23-40 (two records of six fields and the end),
    // pelorin.aka from 41.
    const std::vector<Case> cases = {
        {"configuration after its magic", 5, "pelorin.cfg", 3, 2},
        {"second script record", 20, "pelorin.msk", 1, 2},
        {"end of the script list", 22, "pelorin.msk", 3, 2},
        {"first domain field", 23, "pelorin.dmn", 3, 0},
        {"address record", 42, "pelorin.aka", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::pair<const char*, const Bytes*> files[] = {{"pelorin.cfg", &cfg},
                                                              {"pelorin.msk", &msk},
                                                              {"pelorin.dmn", &dmn},
                                                              {"pelorin.aka", &aka}};
        // Written anew for each case, since the save of the previous case has changed all files
        // but one.
        for (const auto& [name, content] : files) box.write(name, *content);
        recorded.errors.clear();
        platform::injectFault(platform::FaultKind::Read, c.failingRead, EIO);
        ASSERT_EQ(load(), std::nullopt);
        platform::clearFaults();
        EXPECT_EQ(recorded.errors, std::vector<std::string>{std::string("Can't read ") + c.unread});
        // This list is what makes the save pass over a file. It must hold just the current case's
        // name, so each load has to start it afresh.
        EXPECT_EQ(state.unreadFiles, std::vector<std::string>{c.unread});
        EXPECT_EQ(state.scriptList.nodes.size(), c.scripts);
        EXPECT_EQ(state.domainList.nodes.size(), c.domains);

        state.config.sysopName.assign("Changed");
        // Every part of the state is changed, so each file would differ if it were written. An
        // unread file that still matches was therefore really left alone.
        state.scriptList.nodes.resize(1);
        state.domainList.nodes.resize(1);
        state.akaList.nodes.clear();
        // Leaving out an unread file does not count as a failed save.
        ASSERT_TRUE(save());
        for (const auto& [name, content] : files) {
            if (std::string(name) == c.unread)
                EXPECT_EQ(box.read(name), bytes(*content)) << name;
            else
                EXPECT_NE(box.read(name), bytes(*content)) << name;
        }
    }

    // Without its magic the configuration is not known at all: the run ends.
    box.write("pelorin.cfg", cfg);
    recorded.errors.clear();
    // Read 1 fetches the magic. Failing there ends the run with code 1, unlike read 5 in the
    // table, after which the load goes on.
    platform::injectFault(platform::FaultKind::Read, 1, EIO);
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(recorded.errors, std::vector<std::string>{"Can't read pelorin.cfg"});
}

// Control files are found by their exact names; an upper-case twin is not
// read, not replaced and does not stop the save.
TEST_F(LoadSaveTest, NamesDifferingInCaseAreOtherFiles) {
    const Bytes twin = fixtures::layScriptEntry("dos.scr");
    // Needs a file system that tells upper from lower case; elsewhere both names would mean the
    // same file.
    box.write("PELORIN.MSK", twin);
    box.write("Pelorin.Cfg", std::string("not a configuration"));
    ASSERT_EQ(load(), std::nullopt);
    EXPECT_TRUE(state.scriptList.nodes.empty());
    // The default name shows that Pelorin.Cfg was not taken for the configuration, which would
    // have been refused for its missing magic.
    EXPECT_EQ(state.config.sysopName.str(), "SysOp");
    state.scriptList.nodes.resize(1);
    state.scriptList.nodes[0].fileName.assign("new.scr");

    ASSERT_TRUE(save());
    EXPECT_TRUE(recorded.errors.empty());
    EXPECT_EQ(box.read("pelorin.msk"), bytes(fixtures::layScriptEntry("new.scr")));
    EXPECT_EQ(box.read("pelorin.cfg").size(), common::MainConfig::kSize);
    EXPECT_EQ(box.read("PELORIN.MSK"), bytes(twin));
    EXPECT_EQ(box.read("Pelorin.Cfg"), "not a configuration");
}

TEST_F(LoadSaveTest, SavedFileKeepsThePermissionsOfTheOldOne) {
    box.write("pelorin.cfg", fullConfigWithGarbage());
    // The save puts a new file in place of the old one, so the mode survives only if it is carried
    // over on purpose. Owner-only access differs from the usual mode and makes a lost one visible.
    std::filesystem::permissions(box.path("pelorin.cfg"), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write);
    ASSERT_EQ(load(), std::nullopt);
    ASSERT_TRUE(save());
    EXPECT_EQ(std::filesystem::status(box.path("pelorin.cfg")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// pelorin.lnk holds the packet passwords: written for its owner alone,
// whatever the old file's bits or the umask; links without an address are
// left out; a node that had links keeps an empty file.
TEST_F(LoadSaveTest, LinkFileIsWrittenWholeForItsOwnerOnly) {
    const Bytes lnk = fixtures::layLinkRecord("2:5020/999", "SECRET12") +
                      fixtures::layLinkRecord("2:5020/998@fidonet", "");
    box.write("pelorin.lnk", lnk + fixtures::layLinkRecord("", "LOST"));
    std::filesystem::permissions(box.path("pelorin.lnk"), std::filesystem::perms::all);
    // With a umask of 0 nothing is masked out, so the narrow mode of the link file must come from
    // the save itself. The umask belongs to the whole process and has to be restored.
    const mode_t umaskBefore = ::umask(0);
    ASSERT_EQ(load(), std::nullopt);
    // The link without an address is loaded all the same; it is left out only on saving.
    EXPECT_EQ(state.linkList.count(), 3u);
    EXPECT_EQ(state.linkList.nodes[0].packetPassword.str(), "SECRET12");
    // Both results are kept and checked after the umask is restored, as a failing ASSERT would
    // leave the test at once.
    const bool saved = save();
    const auto linkBits = std::filesystem::status(box.path("pelorin.lnk")).permissions();
    // The file exists by now, so saving an empty list must empty it; otherwise the old passwords
    // would stay on the disk.
    state.linkList.nodes.clear();
    const bool savedEmpty = save();
    ::umask(umaskBefore);
    ASSERT_TRUE(saved);
    EXPECT_EQ(linkBits, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_NE(std::filesystem::status(box.path("pelorin.aka")).permissions() &
                  std::filesystem::perms::others_read,
              std::filesystem::perms::none)
        << "the other files keep the usual mode";
    ASSERT_TRUE(savedEmpty);
    EXPECT_EQ(box.read("pelorin.lnk"), "");
    EXPECT_EQ(std::filesystem::status(box.path("pelorin.lnk")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(LoadSaveTest, LinkFileBytesComeBackAsTheyWere) {
    // The second link has an address but no password. It is kept, as only a missing address drops
    // a link.
    Bytes lnk = fixtures::layLinkRecord("2:5020/999", "PW") + fixtures::layLinkRecord("1:1/1", "");
    lnk[100] = 0x77;  // garbage after the terminator
    box.write("pelorin.lnk", lnk);
    ASSERT_EQ(load(), std::nullopt);
    ASSERT_TRUE(save());
    EXPECT_EQ(box.read("pelorin.lnk"), bytes(lnk));
}

}  // namespace
