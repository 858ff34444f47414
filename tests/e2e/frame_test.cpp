#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/layout.h"
#include "fixtures/sandbox.h"
#include "tmuxdriver.h"

namespace {

using fixtures::Bytes;
using fixtures::operator+;

constexpr const char* kReady = "F10 Menu";
constexpr auto kWait = e2e::kDefaultWait;
constexpr const char* kNoHelp = "No help available in this version.";
// The first menu title highlighted (white on blue) without its menu open.
constexpr const char* kSelectedGeneral = "\x1b[97m\x1b[44m General";

std::string bytes(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The configuration the setup writes when it starts without pelorin.cfg.
Bytes defaultConfig() { return fixtures::layMainConfig(fixtures::setupDefaultCfg()); }

class FrameTest : public ::testing::Test {
  protected:
    e2e::TmuxSession& start() {
        session = std::make_unique<e2e::TmuxSession>(box.dir(), PELOCFG_PATH);
        return *session;
    }
    e2e::TmuxSession& startReady() {
        start();
        EXPECT_TRUE(session->waitFor(kReady)) << session->screen();
        return *session;
    }
    // Sends one key and waits until `text` shows.
    void press(const std::string& key, const std::string& text) {
        session->sendKey(key);
        EXPECT_TRUE(session->waitFor(text)) << key << " did not show " << text << "\n"
                                            << session->screen();
    }
    // Sends one key (Escape again when it was lost) until `text` is gone.
    void pressUntilGone(const std::string& key, const std::string& text) {
        EXPECT_TRUE(session->sendKeyUntilGone(key, text)) << key << " left " << text << "\n"
                                                          << session->screen();
    }
    // Waits until `text` shows; for a part of the screen drawn with another.
    void expectShown(const std::string& text) {
        EXPECT_TRUE(session->waitFor(text)) << text << "\n" << session->screen();
    }
    // Waits until the screen is given back at the end of the program.
    void expectScreenGivenBack() {
        EXPECT_TRUE(session->waitUntil([](const std::string& screen) {
            return screen.substr(0, screen.find('\n')).find("General") == std::string::npos;
        })) << "screen not given back\n"
            << session->screen();
    }
    // Quits with Alt-X and returns the exit code.
    int quit() {
        session->sendKey("M-x");
        return session->waitForExit().value_or(-1);
    }

    fixtures::Sandbox box;
    std::unique_ptr<e2e::TmuxSession> session;
};

TEST_F(FrameTest, MenuBarAndStatusLine) {
    startReady();
    EXPECT_TRUE(session->waitUntil([](const std::string& screen) {
        return screen.rfind(" General  Scripts  Packing  Help", 0) == 0;
    })) << session->screen();
    EXPECT_EQ(session->row(25).rfind(" Alt-X Exit  F1 Help  F10 Menu", 0), 0u) << session->row(25);
}

struct MenuCase {
    const char* altKey;
    std::vector<std::string> items;  // as shown, top to bottom
};

const std::vector<MenuCase> kMenus = {
    {"M-g",
     {"General Options", "Address Maintenance", "Path and file Names", "Log Options",
      "Message Options", "-", "Quit            Alt-X"}},
    {"M-s", {"Script Options", "Scripts"}},
    {"M-p", {"Packing Options", "Domains and Outbounds", "Links and Passwords"}},
    {"M-h", {"About", "Contents", "Index   Ctrl-F1"}},
};

bool pullDownOpen(const std::string& screen) {
    for (const MenuCase& menu : kMenus)
        if (screen.find("│ " + menu.items.back()) != std::string::npos) return true;
    return false;
}

// The entries of the open pull-down, top to bottom, "-" for a separator.
std::vector<std::string> openMenuEntries(const std::string& screen) {
    const std::string bar = "│";
    std::istringstream in(screen);
    std::string line;
    std::vector<std::string> entries;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside) {
            inside = line.find("┌") != std::string::npos;
            continue;
        }
        if (line.find("└") != std::string::npos) break;
        if (line.find("├") != std::string::npos) {
            entries.push_back("-");
            continue;
        }
        const size_t left = line.find(bar);
        const size_t right = line.rfind(bar);
        if (left == std::string::npos || right <= left) return {"<not a menu row: " + line + ">"};
        std::string text = line.substr(left + bar.size(), right - left - bar.size());
        text.erase(text.find_last_not_of(' ') + 1);
        text.erase(0, text.find_first_not_of(' '));
        entries.push_back(text);
    }
    return entries;
}

// Waits until the open pull-down shows `items`.
void expectMenuItems(const e2e::TmuxSession& s, const std::vector<std::string>& items) {
    const bool shown =
        s.waitUntil([&](const std::string& screen) { return openMenuEntries(screen) == items; });
    const std::string screen = s.screen();
    EXPECT_TRUE(shown) << ::testing::PrintToString(openMenuEntries(screen)) << "\n" << screen;
}

TEST_F(FrameTest, EachMenuOpensWithAltLetter) {
    startReady();
    for (const MenuCase& menu : kMenus) {
        SCOPED_TRACE(menu.altKey);
        press(menu.altKey, "│ " + menu.items.back());
        expectMenuItems(*session, menu.items);
        pressUntilGone("Escape", "│ " + menu.items.back());
    }
    EXPECT_EQ(quit(), 0);
}

TEST_F(FrameTest, F10SelectsTheMenuBarAndArrowsWalkTheMenus) {
    startReady();
    session->sendKey("F10");
    EXPECT_TRUE(session->waitFor(kSelectedGeneral, kWait, true)) << session->screen(true);
    EXPECT_EQ(session->screen().find("│ General Options"), std::string::npos);
    press("Down", "│ " + kMenus[0].items.back());
    expectMenuItems(*session, kMenus[0].items);
    for (size_t i = 1; i < kMenus.size(); ++i) {
        press("Right", "│ " + kMenus[i].items.back());
        expectMenuItems(*session, kMenus[i].items);
    }
    pressUntilGone("Escape", "│ " + kMenus.back().items.back());
    EXPECT_EQ(quit(), 0);
}

TEST_F(FrameTest, AboutBoxClosesWithOkEnterAndEsc) {
    startReady();
    for (const char* closeKey : {"Enter", "Escape", "Space"}) {
        SCOPED_TRACE(closeKey);
        press("M-h", "│ Contents");
        press("a", "Pelorin 3.07");
        expectShown("About");
        expectShown("Ok");
        pressUntilGone(closeKey, "Pelorin 3.07");
    }
    EXPECT_EQ(quit(), 0);
}

// The help box comes from F1 everywhere (desktop, menu bar, pull-down, a
// modal dialog), from Contents and from Index or its hot key Ctrl-F1.
TEST_F(FrameTest, HelpPlaceholder) {
    startReady();
    const std::vector<std::vector<std::string>> routes = {
        {"F1"},        {"M-h", "c"},  {"C-F1"},        {"M-h", "i"},
        {"M-g", "F1"}, {"F10", "F1"}, {"M-s", "C-F1"}, {"M-h", "a", "F1"}};
    for (const auto& keys : routes) {
        std::string trace;
        for (const std::string& key : keys) trace += key + " ";
        SCOPED_TRACE(trace);
        for (size_t i = 0; i + 1 < keys.size(); ++i)
            EXPECT_TRUE(session->sendKeyAndWaitForChange(keys[i]));
        press(keys.back(), kNoHelp);
        expectShown("Information");
        pressUntilGone("Enter", kNoHelp);
        EXPECT_FALSE(pullDownOpen(session->screen())) << session->screen();
        if (keys.size() > 1 && keys[1] == "a") {  // the About box stays open under the help
            EXPECT_TRUE(session->waitFor("Pelorin 3.07")) << session->screen();
            pressUntilGone("Escape", "Pelorin 3.07");
        }
    }
    EXPECT_EQ(quit(), 0);
}

TEST_F(FrameTest, StatusLineItemsAnswerMouseClicks) {
    startReady();
    const size_t help = session->row(25).find("F1 Help");
    const size_t exit = session->row(25).find("Alt-X Exit");
    const size_t menu = session->row(25).find("F10 Menu");
    ASSERT_NE(help, std::string::npos);
    session->click(static_cast<int>(help) + 2, 25);
    EXPECT_TRUE(session->waitFor(kNoHelp)) << session->screen();
    pressUntilGone("Enter", kNoHelp);
    // As F10: the first title selected, its menu opened by Down.
    session->click(static_cast<int>(menu) + 2, 25);
    EXPECT_TRUE(session->waitFor(kSelectedGeneral, kWait, true)) << session->screen(true);
    press("Down", "│ " + kMenus[0].items.back());
    pressUntilGone("Escape", "│ " + kMenus[0].items.back());
    session->click(static_cast<int>(exit) + 2, 25);
    EXPECT_EQ(session->waitForExit(), 0);
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(defaultConfig()));
}

// Alt-X quits from an open menu too, but not from a modal dialog.
TEST_F(FrameTest, AltXInMenusAndDialogs) {
    startReady();
    press("M-h", "│ Contents");
    press("a", "Pelorin 3.07");
    session->sendKey("M-x");
    press("F1", kNoHelp);  // keys after Alt-X still reach the running program
    pressUntilGone("Enter", kNoHelp);
    expectShown("Pelorin 3.07");
    pressUntilGone("Escape", "Pelorin 3.07");

    press("M-p", "│ Domains and Outbounds");
    session->sendKey("M-x");
    EXPECT_EQ(session->waitForExit(), 0);
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(defaultConfig()));
}

// Every menu command opens its dialog or editor; Esc closes it again.
TEST_F(FrameTest, MenuCommandsOpenTheirDialogs) {
    struct Case {
        const char* menu;
        const char* item;
        const char* title;
    };
    const std::vector<Case> cases = {
        {"M-g", "g", "General Options"},
        {"M-g", "a", "Address Maintenance"},
        {"M-g", "p", "Path And File Names"},
        {"M-g", "l", "Log Options"},
        {"M-g", "m", "Message Options"},
        {"M-s", "o", "Script Options"},
        {"M-s", "s", "Script"},
        {"M-p", "p", "Packing Options"},
        {"M-p", "d", "Domain"},
        {"M-p", "l", "Link"},
    };
    // A dialog's title bar: a line below the menu bar ending in the centred
    // title (the capture drops trailing blanks), outside any frame.
    auto titleShown = [](const std::string& title) {
        return [title](const std::string& screen) {
            std::istringstream in(screen);
            std::string line;
            std::getline(in, line);
            while (std::getline(in, line)) {
                line.erase(line.find_last_not_of(' ') + 1);
                const std::string tail = " " + title;
                if (line.size() > tail.size() &&
                    line.compare(line.size() - tail.size(), tail.size(), tail) == 0 &&
                    line.find("│") == std::string::npos)
                    return true;
            }
            return false;
        };
    };
    startReady();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        press(c.menu, "┌");
        session->sendKey(c.item);
        EXPECT_TRUE(session->waitUntil(titleShown(c.title))) << session->screen();
        EXPECT_TRUE(session->sendKeyUntil("Escape", [&](const std::string& screen) {
            return !titleShown(c.title)(screen) && screen.find("┌") == std::string::npos;
        })) << session->screen();
    }
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(defaultConfig()));
}

// Keys typed while a modal box closes go to what is on the screen after it,
// however fast they follow: the key that closes each kind of box comes in
// one read with the keys that open the next thing.
TEST_F(FrameTest, KeysTypedAsABoxClosesReachWhatFollowsIt) {
    struct Step {
        const char* key;
        const char* shows;
    };
    struct Case {
        const char* box;
        std::vector<Step> open;
        std::vector<std::string> typed;  // sent at once: the close, then the next keys
        const char* next;                // what those open shows
    };
    const std::vector<Case> cases = {
        {"option dialog, close box",
         {{"M-s", "Script Options"}, {"o", "After DELETE/MOVE do"}, {"C-^", "Close"}},
         {"Up", "Enter", "M-p", "p"},
         "Clear before PACK"},
        {"option dialog, Ok",
         {{"M-p", "Domains and Outbounds"}, {"p", "Clear before PACK"}},
         {"Enter", "M-s", "o"},
         "After DELETE/MOVE do"},
        {"list editor, close box",
         {{"M-s", "Script Options"}, {"s", "│ 1/"}, {"C-^", "Close"}},
         {"Up", "Enter", "M-g", "g"},
         "SysOp Name"},
        {"About box",
         {{"M-h", "│ Contents"}, {"a", "Pelorin 3.07"}},
         {"Enter", "M-p"},
         "│ Domains and Outbounds"},
        {"message box", {{"F1", kNoHelp}}, {"Enter", "M-h", "a"}, "Pelorin 3.07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        startReady();
        for (const Step& step : c.open) press(step.key, step.shows);
        session->sendKeys(c.typed);
        expectShown(c.next);
        pressUntilGone("Escape", c.next);
        EXPECT_EQ(quit(), 0);
    }
}

// A busy file without a process id, or one whose lock a living process
// holds, keeps the setup out and is left as it is.
TEST_F(FrameTest, BusyFileRefusesToStart) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "process id with its lock held" : "no process id");
        const std::string content = locked ? "4242\n" : "tracker";
        box.write("pelorin.bsy", content);
        const int holder = open(box.path("pelorin.bsy").c_str(), O_RDONLY);
        ASSERT_GE(holder, 0);
        if (locked) {
            ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        start();
        EXPECT_TRUE(session->waitFor("Pelorin is busy")) << session->screen();
        expectShown("Error");
        session->sendKey("Enter");
        EXPECT_EQ(session->waitForExit(), 0);
        expectScreenGivenBack();
        EXPECT_EQ(box.read("pelorin.bsy"), content);
        EXPECT_FALSE(box.exists("pelorin.cfg"));
        close(holder);
        session.reset();
    }
}

// A process id whose lock is free: its holder is gone. The setup says so,
// goes on as the owner (the tracker is kept out) and removes the file at its end.
TEST_F(FrameTest, StaleBusyFileIsTakenOver) {
    box.write("pelorin.bsy", "4242\n");
    start();
    EXPECT_TRUE(session->waitFor("Removing stale pelorin.bsy (process 4242)")) << session->screen();
    pressUntilGone("Enter", "Removing stale");
    const std::optional<int> pid = session->programPid();
    ASSERT_TRUE(pid);
    EXPECT_EQ(box.read("pelorin.bsy"), std::to_string(*pid) + "\n");
    const auto tracker = fixtures::runProgram(PELORUN_PATH, {}, box.dir());
    EXPECT_NE(tracker.output.find("Pelorin is busy"), std::string::npos) << tracker.output;
    EXPECT_EQ(quit(), 0);
    EXPECT_FALSE(box.exists("pelorin.bsy"));
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(defaultConfig()));
}

// When the busy file could not be made, the one that is there at the end
// belongs to another run and stays.
TEST_F(FrameTest, BusyFileItDidNotMakeIsLeftAlone) {
    session =
        std::make_unique<e2e::TmuxSession>(box.dir(), PELOCFG_PATH, std::vector<std::string>{},
                                           std::vector<std::string>{"PELORIN_FAULTS=open:1:13"});
    EXPECT_TRUE(session->waitFor(kReady)) << session->screen();
    EXPECT_FALSE(box.exists("pelorin.bsy"));
    box.write("pelorin.bsy", "tracker");
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(box.read("pelorin.bsy"), "tracker");
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(defaultConfig()));
}

// A list file that cannot be read whole is named and left as it is by Quit.
TEST_F(FrameTest, UnreadableListIsNotSaved) {
    const Bytes cfg = fixtures::layMainConfig({});
    const Bytes msk = fixtures::layScriptEntry("a.scr") + fixtures::layScriptEntry("b.scr");
    box.write("pelorin.cfg", cfg);
    box.write("pelorin.msk", msk);
    // Reads: the 18 fields of pelorin.cfg, then one per script record.
    session =
        std::make_unique<e2e::TmuxSession>(box.dir(), PELOCFG_PATH, std::vector<std::string>{},
                                           std::vector<std::string>{"PELORIN_FAULTS=read:20:5"});
    EXPECT_TRUE(session->waitFor("Can't read pelorin.msk")) << session->screen();
    pressUntilGone("Enter", "Can't read");
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(box.read("pelorin.msk"), bytes(msk));
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(cfg));
    EXPECT_TRUE(box.exists("pelorin.dmn"));
    EXPECT_FALSE(box.exists("pelorin.bsy"));
}

TEST_F(FrameTest, QuitInFreshDirectoryWritesDefaultsAndTrackerReadsThem) {
    startReady();
    EXPECT_TRUE(box.exists("pelorin.bsy"));
    EXPECT_EQ(quit(), 0);
    EXPECT_FALSE(box.exists("pelorin.bsy"));
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(defaultConfig()));
    for (const char* name : {"pelorin.msk", "pelorin.dmn", "pelorin.aka"}) {
        EXPECT_TRUE(box.exists(name)) << name;
        EXPECT_EQ(box.read(name), "") << name;
    }

    const auto run = fixtures::runProgram(PELORUN_PATH, {}, box.dir());
    EXPECT_EQ(run.exitCode, 6) << run.output;
    EXPECT_NE(run.output.find("Loading PELORIN.DMN..."), std::string::npos) << run.output;
    EXPECT_NE(
        box.read("pelorin.log").find("File pelorin.dmn is empty or corrupt, run setup utility."),
        std::string::npos)
        << box.read("pelorin.log");
}

TEST_F(FrameTest, QuitFromMenuWritesFilesBackUnchanged) {
    fixtures::CfgFields f;
    f.scanMask = "netmail/*.msg";
    f.logFile = "pelorin.log";
    f.mainAddress = "2:5020/1";
    f.sysopName = "Op";
    Bytes cfg = fixtures::layMainConfig(f);
    cfg[12 + 100] = 0x7A;  // bytes after a terminator stay as they are
    const Bytes msk = fixtures::layScriptEntry("route.scr");
    const Bytes dmn = fixtures::layDomainRecord({"@fidonet", "out", 1, 1, 2, "2"});
    const Bytes aka = fixtures::layAkaRecord("2", "5020", "2:5020/1");
    box.write("pelorin.cfg", cfg);
    box.write("pelorin.msk", msk);
    box.write("pelorin.dmn", dmn);
    box.write("pelorin.aka", aka);
    box.mkdir("netmail");

    startReady();
    press("M-g", "│ Quit");
    session->sendKey("q");
    EXPECT_EQ(session->waitForExit(), 0) << session->screen();
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(cfg));
    EXPECT_EQ(box.read("pelorin.msk"), bytes(msk));
    EXPECT_EQ(box.read("pelorin.dmn"), bytes(dmn));
    EXPECT_EQ(box.read("pelorin.aka"), bytes(aka));
    EXPECT_FALSE(box.exists("pelorin.bsy"));

    const auto run = fixtures::runProgram(PELORUN_PATH, {}, box.dir());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Loading PELORIN.DMN..."), std::string::npos) << run.output;
}

TEST_F(FrameTest, FailedSaveKeepsTheOldFileAndEndsNormally) {
    const Bytes cfg = fixtures::layMainConfig({});
    const Bytes msk = fixtures::layScriptEntry("") + fixtures::layScriptEntry("a.scr");
    box.write("pelorin.cfg", cfg);
    box.write("pelorin.msk", msk);
    // The second rename of the run is the one of pelorin.msk.
    session =
        std::make_unique<e2e::TmuxSession>(box.dir(), PELOCFG_PATH, std::vector<std::string>{},
                                           std::vector<std::string>{"PELORIN_FAULTS=rename:2:5"});
    EXPECT_TRUE(session->waitFor(kReady)) << session->screen();
    press("M-x", "Can't write pelorin.msk");
    session->sendKey("Enter");
    EXPECT_EQ(session->waitForExit(), 0) << session->screen();
    EXPECT_EQ(box.read("pelorin.msk"), bytes(msk));
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(cfg));
    EXPECT_TRUE(box.exists("pelorin.dmn"));
    EXPECT_FALSE(box.exists("pelorin.bsy"));
}

TEST_F(FrameTest, NotAConfigurationFileEndsWithCodeOne) {
    box.write("pelorin.cfg", std::string("pelorin"));
    start();
    EXPECT_TRUE(session->waitFor("File pelorin.cfg is not a Pelorin configuration file"))
        << session->screen();
    session->sendKey("Enter");
    EXPECT_EQ(session->waitForExit(), 1);
    expectScreenGivenBack();
    EXPECT_FALSE(box.exists("pelorin.bsy"));
    EXPECT_EQ(box.read("pelorin.cfg"), "pelorin");
}

TEST_F(FrameTest, VersionQuestion) {
    fixtures::CfgFields f;
    f.versionId = 2;
    f.sysopName = "Op";
    const Bytes version2 = fixtures::layMainConfig(f);
    f.versionId = 1;
    const Bytes version1 = fixtures::layMainConfig(f);
    struct Case {
        std::vector<std::string> keys;  // "Right" moves to No
        int exitCode;
        Bytes after;
    };
    const std::vector<Case> cases = {
        {{"Enter"}, 0, version1}, {{"Escape"}, 0, version1}, {{"Right", "Enter"}, 1, version2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.front());
        box.write("pelorin.cfg", version2);
        start();
        EXPECT_TRUE(session->waitFor("Invalid Pelorin configuration version ID."))
            << session->screen();
        expectShown("Continue ?");
        for (size_t i = 0; i + 1 < c.keys.size(); ++i)
            EXPECT_TRUE(session->sendKeyAndWaitForChange(c.keys[i]));
        if (c.exitCode == 0) {
            pressUntilGone(c.keys.back(), "Continue ?");
            EXPECT_TRUE(session->waitFor(kReady)) << session->screen();
            session->sendKey("M-x");
        } else {
            session->sendKey(c.keys.back());
        }
        EXPECT_EQ(session->waitForExit(), c.exitCode);
        EXPECT_EQ(box.read("pelorin.cfg"), bytes(c.after));
        EXPECT_FALSE(box.exists("pelorin.bsy"));
        session.reset();
    }
}

// A termination signal ends the run wherever it is: nothing is saved, the
// busy file goes and the exit code is 128 + the signal's number.
TEST_F(FrameTest, TerminationSignalEndsWithoutSaving) {
    struct Case {
        const char* name;
        Bytes cfg;
        int signal;
        const char* ready;                                      // shown once started
        std::vector<std::pair<std::string, std::string>> keys;  // key, text it shows
    };
    const std::vector<Case> cases = {
        {"in a dialog",
         fixtures::layMainConfig({}),
         SIGTERM,
         kReady,
         {{"M-g", "│ Quit"}, {"g", "SysOp Name"}}},
        {"in the loader's box",
         Bytes{'p', 'e', 'l', 'o', 'r', 'i', 'n'},
         SIGHUP,
         "File pelorin.cfg is not a Pelorin configuration file",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.write("pelorin.cfg", c.cfg);
        start();
        EXPECT_TRUE(session->waitFor(c.ready)) << session->screen();
        for (const auto& [key, text] : c.keys) press(key, text);
        ASSERT_TRUE(session->signalProgram(c.signal));
        EXPECT_EQ(session->waitForExit(), 128 + c.signal);
        expectScreenGivenBack();
        EXPECT_EQ(box.read("pelorin.cfg"), bytes(c.cfg));
        EXPECT_FALSE(box.exists("pelorin.msk"));
        EXPECT_FALSE(box.exists("pelorin.bsy"));
        session.reset();
    }
}

TEST_F(FrameTest, WithoutTerminalPrintsErrorAndTouchesNothing) {
    const auto run = fixtures::runProgram(PELOCFG_PATH, {}, box.dir());
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("terminal"), std::string::npos) << run.output;
    EXPECT_FALSE(box.exists("pelorin.bsy"));
    EXPECT_FALSE(box.exists("pelorin.cfg"));
}

}  // namespace
