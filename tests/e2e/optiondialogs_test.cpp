#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/layout.h"
#include "fixtures/sandbox.h"
#include "setupfiles.h"
#include "tmuxdriver.h"

namespace {

using fixtures::Bytes;

constexpr const char* kReady = "F10 Menu";

using e2e::bytes;
using e2e::setupDefaultFields;

struct DialogKeys {
    const char* menuKey;
    const char* menuShows;  // a text of the open pull-down
    const char* itemKey;
    const char* title;
    const char* marker;  // a text only the open dialog shows (menu items repeat titles)
};

const DialogKeys kGeneral{"M-g", "Address Maintenance", "g", "General Options", "SysOp Name"};
const DialogKeys kPaths{"M-g", "Address Maintenance", "p", "Path And File Names", "Scan Files"};
const DialogKeys kLog{"M-g", "Address Maintenance", "l", "Log Options", "Log File"};
const DialogKeys kMessage{"M-g", "Address Maintenance", "m", "Message Options",
                          "Non Standart Flags"};
const DialogKeys kScript{"M-s", "Script Options", "o", "Script Options", "After DELETE/MOVE do"};
const DialogKeys kPacking{"M-p", "Domains and Outbounds", "p", "Packing Options",
                          "Clear before PACK"};

class OptionDialogsTest : public ::testing::Test {
  protected:
    void start() {
        session = std::make_unique<e2e::TmuxSession>(box.dir(), PELOCFG_PATH);
        ASSERT_TRUE(session->waitFor(kReady)) << session->screen();
    }
    void press(const std::string& key, const std::string& text) {
        session->sendKey(key);
        EXPECT_TRUE(session->waitFor(text)) << key << " did not show " << text << "\n"
                                            << session->screen();
    }
    // Keys that only move the focus or toggle an item: wait for the redraw.
    void move(const std::string& key) {
        EXPECT_TRUE(session->sendKeyAndWaitForChange(key)) << key << "\n" << session->screen();
    }
    void type(const std::string& text) {
        session->sendText(text);
        EXPECT_TRUE(session->waitFor(text.substr(text.size() > 20 ? text.size() - 20 : 0)))
            << text << "\n"
            << session->screen();
    }
    void open(const DialogKeys& d) {
        press(d.menuKey, d.menuShows);
        press(d.itemKey, d.marker);
    }
    // Ends the dialog with `key` (Enter or Escape) and waits until it is gone.
    void close(const DialogKeys& d, const std::string& key) {
        EXPECT_TRUE(session->sendKeyUntilGone(key, d.marker)) << key << "\n" << session->screen();
    }
    // Waits until every one of `texts` shows (a dialog may be drawn in parts).
    void expectShown(const std::vector<std::string>& texts) {
        session->waitUntil([&](const std::string& screen) {
            for (const auto& t : texts)
                if (screen.find(t) == std::string::npos) return false;
            return true;
        });
        const std::string screen = session->screen();
        for (const auto& t : texts)
            EXPECT_NE(screen.find(t), std::string::npos) << t << "\n" << screen;
    }
    int quit() {
        session->sendKey("M-x");
        return session->waitForExit().value_or(-1);
    }

    fixtures::Sandbox box;
    std::unique_ptr<e2e::TmuxSession> session;
};

TEST_F(OptionDialogsTest, EachDialogShowsItsControlsAndTheDefaults) {
    struct Case {
        DialogKeys keys;
        std::vector<std::string> texts;
    } cases[] = {
        {kGeneral, {"SysOp Name  SysOp", "UTC  +3", "UUE Depth  5", "Ok"}},
        {kPaths, {"Scan Files  *.msg", "PKT Outbound", "Outbound", "Ok"}},
        {kLog,
         {"Log File  pelorin.log", "[×] Error", "[×] Warning", "[×] User", "[×] Netmail", "[×] BSO",
          "[×] Semaphore", "[×] File", "[ ] Debug", "[×] External", "[ ] Unknown",
          // the rows of the 4-row cluster
          "│[×] Error     [×] BSO       [×] External  │",
          "│[×] Warning   [×] Semaphore [ ] Unknown   │",
          "│[×] User      [×] File                    │",
          "│[×] Netmail   [ ] Debug                   │"}},
        {kMessage, {"[ ] Update lastread", "Non Standart Flags", "Ok"}},
        {kScript,
         {"[×] Keep Pelorin Answers", "After DELETE/MOVE do", "( ) Nothing",
          "( ) Stop Current Script", "(•) Stop All Scripts",
          // one column of three rows inside its box
          "│( ) Nothing             │", "│( ) Stop Current Script │",
          "│(•) Stop All Scripts    │"}},
        {kPacking,
         {"[×] Insert INTL Kludge", "Clear before PACK", "Set after PACK",
          // rows of the two 5-row clusters, left then right (mask 0x47EC and 0)
          "│[ ] PVT [×] TRS [×] FRQ │    │[ ] PVT [ ] TRS [ ] FRQ │",
          "│[ ] CRA [×] ORP [ ] RRQ │    │[ ] CRA [ ] ORP [ ] RRQ │",
          "│[×] RCV [×] K/S [ ] RRC │    │[ ] RCV [ ] K/S [ ] RRC │",
          "│[×] SNT [×] LOC [ ] ARQ │    │[ ] SNT [ ] LOC [ ] ARQ │",
          "│[ ] ATT [×] HLD [×] URQ │    │[ ] ATT [ ] HLD [ ] URQ │"}},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.title);
        open(c.keys);
        expectShown({c.keys.title});
        expectShown(c.texts);
        close(c.keys, "Escape");
    }
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(fixtures::layMainConfig(setupDefaultFields())));
}

TEST_F(OptionDialogsTest, AcceptedChangesReachTheFileAndTheTracker) {
    box.write("pelorin.dmn", fixtures::layDomainRecord({"@fidonet", "out", 1, 1, 2, "2"}));
    start();

    open(kGeneral);
    move("Tab");
    move("BSpace");
    move("BSpace");
    type("12");
    close(kGeneral, "Enter");

    // 255 characters typed: the last one does not fit.
    const std::string longMask = std::string(250, 'a') + "bcde";
    open(kPaths);
    for (int i = 0; i < 5; ++i) move("BSpace");
    type(longMask);
    session->sendText("f");
    close(kPaths, "Enter");

    open(kLog);
    for (int i = 0; i < 11; ++i) move("BSpace");
    type("changed.log");
    move("Tab");
    move("Right");
    move("Down");
    move("Down");
    move("Down");
    move("Space");  // Debug on
    close(kLog, "Enter");

    open(kMessage);
    move("Space");  // Update lastread on; Enter on the box presses Ok
    close(kMessage, "Enter");

    open(kScript);
    move("Space");  // Keep Pelorin Answers off
    move("Tab");
    move("Up");  // the arrow selects "Stop Current Script"
    expectShown({"(•) Stop Current Script", "( ) Stop All Scripts"});
    close(kScript, "Enter");

    open(kPacking);
    move("Tab");
    move("Tab");
    move("Right");
    move("Right");
    move("Space");  // FRQ in "Set after PACK": bit 10 of the mask
    close(kPacking, "Enter");

    EXPECT_EQ(quit(), 0);
    fixtures::CfgFields f = setupDefaultFields();
    f.utcOffset = "+12";
    f.scanMask = longMask;
    f.logFile = "changed.log";
    f.logMask = 0x01FF;
    f.updateLastread = 1;
    f.killAnswers = 1;
    f.afterDeleteMove = 1;
    f.setAfterPack = 0x0400;
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(fixtures::layMainConfig(f)));

    const auto run = fixtures::runProgram(PELORUN_PATH, {}, box.dir());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(box.read("changed.log").find("Can't open pelorin.ndx"), std::string::npos)
        << run.output;
    EXPECT_FALSE(box.exists("pelorin.log"));

    // What the saver wrote comes back byte for byte through the text form.
    fixtures::Sandbox copy;
    const auto exported = fixtures::runProgram(PELOCFG_PATH, {"--export", "node.toml"}, box.dir());
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    const auto imported = fixtures::runProgram(
        PELOCFG_PATH, {"-C", copy.dir(), "--import", box.path("node.toml")}, box.dir());
    ASSERT_EQ(imported.exitCode, 0) << imported.output;
    for (const char* name : {"pelorin.cfg", "pelorin.msk", "pelorin.dmn", "pelorin.aka"})
        EXPECT_EQ(copy.read(name), box.read(name)) << name;
}

// Ok names the first input whose text the field cannot hold; the dialog stays
// open with that input focused, so that what is typed next goes there.
TEST_F(OptionDialogsTest, GeneralOptionsRefuseWhatTheFieldsCannotHold) {
    // The first line of each box.
    const std::string utc = "UTC takes hours from -12 to +14";
    const std::string uue = "UUE Depth takes a whole number from 0 to 65535.";
    start();
    open(kGeneral);
    move("Tab");
    move("BSpace");
    move("BSpace");
    type("+5:17");
    move("Tab");
    move("BSpace");
    type("99999");  // the focus is on UUE Depth when Ok is pressed
    struct Refusal {
        const std::string& box;
        int erase;
        const char* retype;
    } refusals[] = {{utc, 5, "Moscow"}, {utc, 6, "-0330"}, {uue, 5, "abc"}, {uue, 3, "12"}};
    for (const Refusal& r : refusals) {
        press("Enter", r.box);
        session->sendKey("Enter");
        EXPECT_TRUE(session->waitForGone(r.box)) << session->screen();
        expectShown({"SysOp Name"});
        for (int i = 0; i < r.erase; ++i) move("BSpace");
        type(r.retype);
    }
    close(kGeneral, "Enter");
    EXPECT_EQ(quit(), 0);
    fixtures::CfgFields f = setupDefaultFields();
    f.utcOffset = "-3:30";  // as the dialog normalises "-0330"
    f.uueDepth = 12;
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(fixtures::layMainConfig(f)));
}

// Keys that arrive together, as a paste delivers them: every one is handled,
// in order, each by the input that has the focus by then.
TEST_F(OptionDialogsTest, APasteWithTabsFillsSeveralInputs) {
    start();
    open(kGeneral);
    for (int i = 0; i < 5; ++i) move("BSpace");
    session->sendText("Joe Sysop\t\b\b+2\t\b77\r");
    EXPECT_TRUE(session->waitForGone(kGeneral.marker)) << session->screen();
    EXPECT_EQ(quit(), 0);
    fixtures::CfgFields f = setupDefaultFields();
    f.sysopName = "Joe Sysop";
    f.utcOffset = "+2";
    f.uueDepth = 77;
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(fixtures::layMainConfig(f)));
}

TEST_F(OptionDialogsTest, DirectoryOptionRunsTheSetupThere) {
    box.mkdir("node");
    session = std::make_unique<e2e::TmuxSession>(box.dir(), PELOCFG_PATH,
                                                 std::vector<std::string>{"-C", "node"});
    ASSERT_TRUE(session->waitFor(kReady)) << session->screen();
    EXPECT_TRUE(box.exists("node/pelorin.bsy"));
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(box.read("node/pelorin.cfg"), bytes(fixtures::layMainConfig(setupDefaultFields())));
    EXPECT_FALSE(box.exists("pelorin.cfg"));
    EXPECT_FALSE(box.exists("node/pelorin.bsy"));
}

TEST_F(OptionDialogsTest, CancelledDialogsLeaveNoTrace) {
    // Values that an accepted dialog would change: a UTC text to normalise,
    // a radio value without a button, bytes after a terminator.
    fixtures::CfgFields f = setupDefaultFields();
    f.utcOffset = "3";
    f.afterDeleteMove = 7;
    f.logMask = 0xFC7F;
    Bytes cfg = fixtures::layMainConfig(f);
    cfg[1289 + 100] = 0x7A;
    box.write("pelorin.cfg", cfg);
    start();

    open(kGeneral);
    type("Joe");
    close(kGeneral, "Escape");

    open(kLog);
    move("Tab");
    move("Space");
    close(kLog, "Escape");

    open(kScript);
    expectShown({"( ) Nothing", "( ) Stop Current Script", "( ) Stop All Scripts"});
    move("Space");
    move("Tab");
    move("Space");
    // The close box: the title bar's menu, "Close".
    press("C-^", "Close");
    move("Up");
    close(kScript, "Enter");

    open(kPacking);
    move("Space");
    close(kPacking, "Escape");

    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(cfg));
}

TEST_F(OptionDialogsTest, AcceptedDialogsKeepHiddenBitsOddValuesAndEightBitText) {
    fixtures::CfgFields f = setupDefaultFields();
    f.utcOffset = "3";
    f.afterDeleteMove = 7;
    f.logMask = 0xFC7F;
    f.clearBeforePack = 0x8000;
    f.updateLastread = 2;
    f.sysopName = "\x8F\xA5\xE2\xF0";  // 8-bit text as DOS code pages hold it
    box.write("pelorin.cfg", fixtures::layMainConfig(f));
    start();

    open(kGeneral);
    type("x");
    close(kGeneral, "Enter");
    for (const DialogKeys& d : {kGeneral, kLog, kMessage, kScript, kPacking}) {
        SCOPED_TRACE(d.title);
        open(d);
        close(d, "Enter");
    }
    EXPECT_EQ(quit(), 0);
    f.utcOffset = "+3";  // the only value that Ok changes
    f.sysopName += "x";
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(fixtures::layMainConfig(f)));
}

}  // namespace
