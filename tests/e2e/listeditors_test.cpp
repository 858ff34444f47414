/*
 * Drives the setup program in a tmux session through its list editors for scripts, domains,
 * addresses and links, the way a user at the keyboard would. A test puts its list files into the
 * sandbox, starts the program, opens an editor from the menu bar, sends keys and waits after them
 * for the text they should bring up. Lists are saved when the program ends, so files are read back
 * only after quit() and compared byte for byte with records laid out by the fixtures. The free
 * functions turn a captured screen into field values, and the fixture class polls them, since the
 * screen lags behind the keys.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/layout.h"
#include "fixtures/sandbox.h"
#include "setupfiles.h"
#include "tmuxdriver.h"

namespace {

using namespace std::chrono_literals;
using fixtures::Bytes;
using fixtures::operator+;

using e2e::bytes;
using e2e::setupDefaultFields;

// A newline at the very end adds no empty row, and an empty screen gives no rows at all, so
// callers must not count on a fixed number.
std::vector<std::string> lines(const std::string& screen) {
    std::vector<std::string> out;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Strips blanks only. The all-blank case has to leave early: first would be npos there, and substr
// throws when it starts past the end.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The text right of `label` on its row inside a dialog, up to the frame;
// only blanks stand between the frame and the label.
std::string fieldRightOf(const std::string& screen, const std::string& label) {
    // The frame character takes several bytes in UTF-8, so the code below steps over it with
    // frame.size(), not 1.
    const std::string frame = "│";
    for (const std::string& line : lines(screen)) {
        const auto left = line.find(frame);
        const auto at = line.find(" " + label + " ");
        if (left == std::string::npos || at == std::string::npos || at < left) continue;
        // Text between frame and label means that the label is only the tail of a longer one:
        // looking for "Main Zone" must pass over the row "[ ] Have Main Zone".
        if (!trim(line.substr(left + frame.size(), at - left - frame.size())).empty()) continue;
        // `at` is the blank before the label, so this lands on the blank after it: with at = 10
        // and "Script" start is 17. If no frame follows, the length becomes huge and substr stops
        // at the end of the row.
        const auto start = at + label.size() + 1;
        return trim(line.substr(start, line.find(frame, start) - start));
    }
    // Returned in place of an empty string, so that a missing label cannot pass for an empty
    // input.
    return "<no " + label + ">";
}

// The address record's three inputs, read under their labels ("Zone", ":",
// "Net", "Network Address" on the row above them).
struct AkaShown {
    std::string zone, net, address;
};
// Cuts the row of values at the byte offsets of the labels above it. That works only while both
// rows hold the same number of bytes before each column, which equal frame characters at the left
// give.
AkaShown akaShown(const std::string& screen) {
    const auto rows = lines(screen);
    // The bound leaves room for the row below the labels and, written as i + 1, does not wrap
    // around when there are no rows.
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        const auto zone = rows[i].find(" Zone ");
        if (zone == std::string::npos) continue;
        const auto colon = rows[i].find(':', zone);
        // The blank after "Net" keeps this from stopping at "Network Address".
        const auto net = rows[i].find("Net ", zone);
        const auto address = rows[i].find("Network Address", zone);
        const auto end = rows[i].find("│", address);
        const std::string& values = rows[i + 1];
        return {trim(values.substr(zone, colon - zone)), trim(values.substr(net, address - net)),
                trim(values.substr(address, end - address))};
    }
    return {"<no AKA box>", "", ""};
}

// Lays out the names as a whole pelorin.msk, in the order given; no names give an empty file.
Bytes scripts(const std::vector<std::string>& names) {
    Bytes out;
    for (const auto& name : names) out = out + fixtures::layScriptEntry(name);
    return out;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. The latter is
// called in an #if of its own, because a preprocessor that does not know it could not parse the
// call even behind a defined() test.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Holds one sandbox and one program run for a test. The helpers report a failure with the current
// screen and mostly let the test go on, so the first failure in the output is the one to look at.
class ListEditorTest : public ::testing::Test {
  protected:
    // List files must be in the sandbox before this call. Waiting for the status line keeps the
    // first keys from being sent before the program reads them. A failed ASSERT leaves only this
    // function, not the test that called it.
    void start() {
        session = std::make_unique<e2e::TmuxSession>(box.dir(), PELOCFG_PATH);
        ASSERT_TRUE(session->waitFor("F10 Menu")) << session->screen();
    }
    // Starts the setup with its address space limited to `kilobytes`.
    void startLimited(int kilobytes) {
        // ulimit counts in units of 1024 bytes and its limit outlives exec, which puts the setup
        // in the shell's own process. With && the setup does not run unlimited when the limit is
        // refused.
        const std::string command =
            "ulimit -v " + std::to_string(kilobytes) + " && exec " + e2e::shellQuote(PELOCFG_PATH);
        session = std::make_unique<e2e::TmuxSession>(box.dir(), "/bin/sh",
                                                     std::vector<std::string>{"-c", command});
        // Twice the usual wait, because the list loaded here is meant to be large.
        ASSERT_TRUE(session->waitFor("F10 Menu", 2 * e2e::kDefaultWait)) << session->screen();
    }
    // Opens an editor through its menu and waits for its position display.
    void open(const std::string& menuKey, const std::string& item, const std::string& itemKey) {
        // The position is matched only up to the slash, so it fits a list of any length, but it
        // relies on the editor opening at its first record.
        press(menuKey, item);
        press(itemKey, "│ 1/");
    }
    void openScripts() { open("M-s", "Script Options", "s"); }
    void openDomains() { open("M-p", "Domains and Outbounds", "d"); }
    void openAddresses() { open("M-g", "Address Maintenance", "a"); }
    void openLinks() { open("M-p", "Links and Passwords", "l"); }

    // Returns at once if `text` is already on the screen, so it proves something only when the key
    // is what brings the text up.
    void press(const std::string& key, const std::string& text) {
        session->sendKey(key);
        EXPECT_TRUE(session->waitFor(text)) << key << " did not show " << text << "\n"
                                            << session->screen();
    }
    // Sends a key that shows no new text (a focus or cursor move) and waits
    // until the screen's colours or the cursor change.
    void step(const std::string& key) {
        // A focus move may change nothing but colours, and a cursor move nothing in the captured
        // text, so both are compared. The screen must have settled before the call, or a late
        // redraw from an earlier key would pass for the effect of this one.
        const auto look = [this] { return session->screen(true) + cursor(); };
        const std::string before = look();
        session->sendKey(key);
        const auto end = std::chrono::steady_clock::now() + e2e::kDefaultWait;
        while (look() == before && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        EXPECT_NE(look(), before) << key << " changed nothing\n" << session->screen();
    }
    // `shows` differs from `text` where the input masks its letters, or where a label or blank in
    // front pins the match to one place on the screen.
    void type(const std::string& text, const std::string& shows) {
        session->sendText(text);
        EXPECT_TRUE(session->waitFor(shows)) << session->screen();
    }
    // Closes the editor with `key` and waits until `shown` (its position
    // display or title) is gone.
    void close(const std::string& key, const std::string& shown) {
        EXPECT_TRUE(session->sendKeyUntilGone(key, shown)) << key << "\n" << session->screen();
    }
    // An open editor must be closed first, since Alt-X does not quit from a modal dialog. A
    // program that does not end gives -1, which cannot be mistaken for its exit code 0.
    int quit() {
        session->sendKey("M-x");
        return session->waitForExit().value_or(-1);
    }
    // Polls until the text right of `label` is `expected`.
    void expectField(const std::string& label, const std::string& expected) {
        // Compares the whole trimmed field, so unlike waitFor() it can also wait for an input to
        // become empty. The last reading is kept for the failure message.
        const auto end = std::chrono::steady_clock::now() + e2e::kDefaultWait;
        std::string seen;
        do {
            seen = fieldRightOf(session->screen(), label);
            if (seen == expected) return;
            std::this_thread::sleep_for(50ms);
        } while (std::chrono::steady_clock::now() < end);
        ADD_FAILURE() << label << " shows '" << seen << "', not '" << expected << "'\n"
                      << session->screen();
    }
    // Polls until the address record shows `zone` and `net`, and `address`
    // unless it is null.
    void expectAka(const std::string& zone, const std::string& net, const char* address = nullptr) {
        // Takes all three inputs from one capture, so a half-drawn change of record cannot be
        // pieced together from two screens.
        const auto matches = [&](const std::string& screen) {
            const AkaShown shown = akaShown(screen);
            return shown.zone == zone && shown.net == net && (!address || shown.address == address);
        };
        EXPECT_TRUE(session->waitUntil(matches))
            << "zone " << zone << ", net " << net << ", address " << (address ? address : "-")
            << "\n"
            << session->screen();
    }
    void expectScript(const std::string& position, const std::string& name) {
        // The blank after the position ends the number: without it "1/1" would also match
        // "1/131072".
        EXPECT_TRUE(session->waitFor("│ " + position + " ")) << session->screen();
        expectField("Script", name);
    }
    // Asks the session's tmux server directly, as the captured text does not tell where the cursor
    // stands. TMUX is removed from the environment so that a tmux the tests themselves run in
    // plays no part.
    std::string cursor() const {
        return fixtures::runProgram("/usr/bin/env",
                                    {"-u", "TMUX", "tmux", "-L", session->socket(), "display", "-p",
                                     "-t", "main", "#{cursor_x},#{cursor_y}"},
                                    "/")
            .output;
    }

    // Declared before the session and so destroyed after it: the program's session goes first,
    // while its directory is still there.
    fixtures::Sandbox box;
    std::unique_ptr<e2e::TmuxSession> session;
};

TEST_F(ListEditorTest, ScriptEditorWithoutScriptFileShowsOneEmptyRecord) {
    start();
    openScripts();
    expectScript("1/1", "");
    close("Enter", "│ 1/1");
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(box.read("pelorin.msk"), "");  // the untouched empty record is left out
}

TEST_F(ListEditorTest, ScriptEditorMovesInsertsAndDeletes) {
    box.write("pelorin.msk", scripts({"one.pls", "two.pls", "three.pls"}));
    start();
    openScripts();
    expectScript("1/3", "one.pls");
    session->sendKey("Left");  // nothing before the first
    // Also checks the Left before it: had that wrapped round to 3/3, one Right could not lead to
    // 2/3. The Left after the second key without a wait does the same for the other end.
    press("Right", "│ 2/3 ");
    expectScript("2/3", "two.pls");
    press("End", "│ 3/3 ");
    expectScript("3/3", "three.pls");
    session->sendKey("Right");  // nothing after the last
    press("Left", "│ 2/3 ");
    press("End", "│ 3/3 ");
    press("IC", "│ 4/4 ");
    expectScript("4/4", "");
    press("DC", "│ 3/3 ");
    expectScript("3/3", "three.pls");
    press("Home", "│ 1/3 ");
    // Deleting the first record leaves the position at 1, and the next record moves up into it.
    press("DC", "│ 1/2 ");
    expectScript("1/2", "two.pls");
    press("Right", "│ 2/2 ");
    close("Enter", "│ 2/2 ");

    openScripts();  // each opening shows the first record
    expectScript("1/2", "two.pls");
    close("Escape", "│ 1/2 ");
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(box.read("pelorin.msk"), bytes(scripts({"two.pls", "three.pls"})));
}

TEST_F(ListEditorTest, ButtonsCarryOutTheListOperations) {
    box.write("pelorin.msk", scripts({"one.pls", "two.pls"}));
    start();
    openScripts();
    expectScript("1/2", "one.pls");
    press("M-e", "│ 2/2 ");
    step("Tab");  // a button: "<" and ">" have no Alt form and are text in an input
    press("<", "│ 1/2 ");
    press(">", "│ 2/2 ");
    press("M-h", "│ 1/2 ");
    // Insert puts the new record right after the one shown, hence from 1/2 to 2/3 and not to the
    // end of the list.
    press("M-i", "│ 2/3 ");
    // Delete goes back to the record before, here one.pls, although two.pls follows the deleted
    // one.
    press("M-d", "│ 1/2 ");
    expectScript("1/2", "one.pls");
    close("M-o", "│ 1/2 ");
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(box.read("pelorin.msk"), bytes(scripts({"one.pls", "two.pls"})));
}

TEST_F(ListEditorTest, EscDiscardsOnlyTheUnstoredTyping) {
    box.write("pelorin.msk", scripts({"one.pls"}));
    start();
    openScripts();
    expectScript("1/1", "one.pls");
    type(".lost", "one.pls.lost");
    press("C-^", "Close");  // the dialog's menu in place of a close box
    session->sendKey("Up");
    close("Enter", "│ 1/1 ");

    openScripts();
    expectScript("1/1", "one.pls");
    type(".lost", "one.pls.lost");
    close("Escape", "│ 1/1 ");

    openScripts();
    expectScript("1/1", "one.pls");
    type(".kept.hide", "one.pls.kept.hide");  // letters of the button hot keys are text here
    // Paging on the only record goes nowhere but still stores the typing. The position was on the
    // screen already, so this wait ends at once; the Escape below then drops just the second
    // ".lost".
    press("Right", "│ 1/1 ");
    type(".lost", "one.pls.kept.hide.lost");
    close("Escape", "│ 1/1 ");
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(box.read("pelorin.msk"), bytes(scripts({"one.pls.kept.hide"})));
}

TEST_F(ListEditorTest, DelInTheFocusedInputLeavesTheShownTextIntact) {
    box.write("pelorin.msk", scripts({"one.pls", "two.pls", "three.pls"}));
    start();
    openScripts();
    expectScript("1/3", "one.pls");
    press("Right", "│ 2/3 ");
    press("Home", "│ 1/3 ");  // the input's cursor goes to the start too
    // With the cursor at the start of the input, a Del that reached the input as well would eat a
    // letter and show "wo.pls".
    press("DC", "│ 1/2 ");
    expectScript("1/2", "two.pls");
    press("DC", "│ 1/1 ");
    expectScript("1/1", "three.pls");
    // Nothing changes on the screen, so there is nothing to wait for; the file compared at the end
    // shows that the record and its text survived.
    session->sendKey("DC");  // the only record stays
    close("Enter", "│ 1/1 ");
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(box.read("pelorin.msk"), bytes(scripts({"three.pls"})));
}

// 2^17 scripts (33 MB) load within 80 MB; growing the list for one more
// node needs twice the list again.
TEST_F(ListEditorTest, InsertWithoutMemoryShowsTheBoxAndKeepsTheList) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory needs no address limit";
    constexpr size_t kScripts = size_t{1} << 17;
    std::string msk;
    // At 255 bytes a record, 131072 records come to 33,423,360 bytes.
    msk.reserve(kScripts * 255);
    for (size_t i = 0; i < kScripts; ++i)
        msk += bytes(fixtures::layScriptEntry("s" + std::to_string(i)));
    box.write("pelorin.msk", msk);
    startLimited(80 * 1024);
    openScripts();
    expectScript("1/131072", "s0");
    press("IC", "Not enough memory to complete operation.");
    press("Enter", "│ 1/131072 ");
    // The position may be visible beside the box, so finding it does not prove that the box has
    // closed.
    EXPECT_TRUE(session->waitForGone("Not enough memory")) << session->screen();
    expectScript("1/131072", "s0");
    // The list must still be usable after the refusal, not just shown.
    press("Right", "│ 2/131072 ");
    expectScript("2/131072", "s1");
}

TEST_F(ListEditorTest, DomainEditorConvertsMainZoneAndCheckBoxes) {
    start();
    openDomains();
    EXPECT_TRUE(session->waitFor("│ 1/1 ")) << session->screen();
    EXPECT_TRUE(session->waitFor("[ ] Default")) << session->screen();
    EXPECT_TRUE(session->waitFor("[ ] Have Main Zone")) << session->screen();
    expectField("Main Zone", "0");
    type("fidonet", "fidonet");
    step("Tab");
    type("out", " out");
    step("Tab");
    session->sendKey("Space");  // Default
    EXPECT_TRUE(session->waitFor("[×] Default")) << session->screen();
    step("Tab");
    step("Tab");
    session->sendKey("BSpace");
    expectField("Main Zone", "");
    type("abc", "abc");
    // Refused: the record stays, and the field keeps the focus.
    press("IC", "Main Zone takes a whole number from 0 to 65535.");
    press("Enter", "│ 1/1 ");
    EXPECT_TRUE(session->waitForGone("takes a whole number")) << session->screen();
    // One BackSpace for each letter of "abc". They reach Main Zone only because the refusal left
    // the focus there.
    for (int i = 0; i < 3; ++i) session->sendKey("BSpace");
    // The label in front ties the match to this input; a bare "00" could be found elsewhere.
    type("00", "Main Zone  00");
    press("IC", "│ 2/2 ");
    expectField("Main Zone", "0");
    // The focus stays in Main Zone across the insert, so this removes the new record's 0.
    session->sendKey("BSpace");
    expectField("Main Zone", "");
    type("2", "Main Zone  2");
    step("Tab");
    type("1 2 3", "1 2 3");
    press("Home", "Zones In Domain takes zone numbers separated by commas");
    press("Enter", "│ 2/2 ");
    EXPECT_TRUE(session->waitForGone("takes zone numbers")) << session->screen();
    for (int i = 0; i < 5; ++i) session->sendKey("BSpace");
    type("1,2,3", "1,2,3");
    press("Home", "│ 1/2 ");
    expectField("Main Zone", "0");  // 00 stored as 0
    close("Enter", "│ 1/2 ");
    EXPECT_EQ(quit(), 0);

    // The two numbers after the names are the Default and Have Main Zone boxes, the third is Main
    // Zone. The second record is written although both its names are empty.
    const Bytes first = fixtures::layDomainRecord({"fidonet", "out", 1, 0, 0, ""});
    const Bytes second = fixtures::layDomainRecord({"", "", 0, 0, 2, "1,2,3"});
    EXPECT_EQ(box.read("pelorin.dmn"), bytes(first + second));
}

// Five-digit zones and check-box bytes beyond their item survive the stores
// of paging and Ok.
TEST_F(ListEditorTest, DomainRecordsComeBackWholeAfterPagingAndOk) {
    // 0x82 shows as an unticked Have Main Zone, yet must come back as 0x82; storing the box as
    // plain 0 or 1 would lose it. 65535 is the largest zone the editor takes.
    const Bytes dmn = fixtures::layDomainRecord({"fidonet", "out", 1, 0x82, 65535, "1,2,3"}) +
                      fixtures::layDomainRecord({"othernet", "other", 0, 1, 10000, "10000"});
    box.write("pelorin.dmn", dmn);
    start();
    openDomains();
    expectField("Main Zone", "65535");
    EXPECT_TRUE(session->waitFor("[×] Default")) << session->screen();
    EXPECT_TRUE(session->waitFor("[ ] Have Main Zone")) << session->screen();
    press("Right", "│ 2/2 ");
    expectField("Main Zone", "10000");
    EXPECT_TRUE(session->waitFor("[×] Have Main Zone")) << session->screen();
    press("Home", "│ 1/2 ");
    expectField("Main Zone", "65535");
    close("Enter", "│ 1/2 ");
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(box.read("pelorin.dmn"), bytes(dmn));
}

// Every checked input of the address editor, invalid at once: Ok names them
// one after the other, each time with the focus on the one named.
TEST_F(ListEditorTest, AddressEditorRefusesWhatDoesNotParse) {
    start();
    openAddresses();
    // Each input gets text that fails in its own way: words, a letter, a number above 65535 and an
    // address without its node part.
    type("fido node 5020", "fido node 5020");
    step("Tab");
    type("x", "x");
    step("Tab");
    type("70000", "70000");
    step("Tab");
    type("2:5020", "2:5020");
    // For each refusal the start of its message, the number of characters to erase and the text to
    // type then. The last one erases nothing: "/7" completes "2:5020" to "2:5020/7".
    struct Refusal {
        const char* box;
        int erase;
        const char* fix;
    } refusals[] = {
        {"Main Network Address takes an address such as 2:5020/1042, 2:5020/1042.5 or "
         "2:5020/1042@fidonet.",
         14, "2:5020/1042"},
        {"Zone takes a whole number from 0 to 65535.", 1, "2"},
        {"Net takes a whole number from 0 to 65535.", 5, "5020"},
        {"Network Address takes an address such as", 0, "/7"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.box);
        session->sendKey("Enter");
        // The box's text is broken into lines: look for its start.
        const std::string shown = std::string(r.box).substr(0, 30);
        EXPECT_TRUE(session->waitFor(shown)) << session->screen();
        session->sendKey("Enter");
        EXPECT_TRUE(session->waitForGone(shown)) << session->screen();
        // No Tab is sent here, so the correction lands in the right input only if the refusal
        // moved the focus there. Otherwise the same box would come up again on the next Enter.
        for (int i = 0; i < r.erase; ++i) session->sendKey("BSpace");
        type(r.fix, r.fix);
    }
    close("Enter", "│ 1/1 ");
    EXPECT_EQ(quit(), 0);
    fixtures::CfgFields f = setupDefaultFields();
    f.mainAddress = "2:5020/1042";
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(fixtures::layMainConfig(f)));
    EXPECT_EQ(box.read("pelorin.aka"), bytes(fixtures::layAkaRecord("2", "5020", "2:5020/7")));
}

// A paste: the Tabs among the letters move them on to the next input.
TEST_F(ListEditorTest, PastedFieldsWithTabsLandInTheirInputs) {
    start();
    openAddresses();
    // The closing \r acts as Enter and so as Ok. Nothing waits between the fields, so the letters
    // after a Tab must not overtake the focus move.
    session->sendText("2:5020/1042\t1\t123\t1:123/4567\r");
    EXPECT_TRUE(session->waitForGone("│ 1/1 ")) << session->screen();
    EXPECT_EQ(quit(), 0);
    fixtures::CfgFields f = setupDefaultFields();
    f.mainAddress = "2:5020/1042";
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(fixtures::layMainConfig(f)));
    EXPECT_EQ(box.read("pelorin.aka"), bytes(fixtures::layAkaRecord("1", "123", "1:123/4567")));
}

TEST_F(ListEditorTest, FiveDigitZoneAndNetComeBackWholeAfterPagingAndOk) {
    const Bytes aka = fixtures::layAkaRecord("10001", "65535", "10001:65535/1") +
                      fixtures::layAkaRecord("2", "5020", "2:5020/1");
    box.write("pelorin.aka", aka);
    start();
    openAddresses();
    // Paging away and back stores both records from their inputs, so an input too short for five
    // digits would cut 10001 or 65535 in the file.
    press("Right", "│ 2/2 ");
    press("Home", "│ 1/2 ");
    expectAka("10001", "65535");
    close("Enter", "│ 1/2 ");
    EXPECT_EQ(quit(), 0);
    EXPECT_EQ(box.read("pelorin.aka"), bytes(aka));
}

TEST_F(ListEditorTest, AddressEditorKeepsIncompleteRecordsButDoesNotWriteThem) {
    start();
    openAddresses();
    EXPECT_TRUE(session->waitFor("│ 1/1 ")) << session->screen();
    type("2:5020/1", "2:5020/1");
    step("Tab");
    // Blanks on both sides, because a bare "2" is already on the screen in "2:5020/1".
    type("2", " 2 ");
    step("Tab");
    step("Tab");  // Net left empty
    type("2:5020/1.1", "2:5020/1.1");
    press("IC", "│ 2/2 ");
    // After the insert the focus is still in Network Address, two inputs past Zone.
    step("BTab");
    step("BTab");
    type("2", " 2 ");
    step("Tab");
    type("5020", "5020");
    step("Tab");
    type("2:5020/1.2", "2:5020/1.2");
    press("Home", "│ 1/2 ");
    expectAka("2", "", "2:5020/1.1");
    close("Escape", "Address Maintenance");  // everything was stored by Home
    EXPECT_EQ(quit(), 0);

    // Only the second record is complete. The first keeps its place in the editor while the
    // program runs but is left out of the file for want of a Net.
    EXPECT_EQ(box.read("pelorin.aka"), bytes(fixtures::layAkaRecord("2", "5020", "2:5020/1.2")));
    auto cfg = setupDefaultFields();
    cfg.mainAddress = "2:5020/1";
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(fixtures::layMainConfig(cfg)));
}

TEST_F(ListEditorTest, EditedListsAreWrittenExactlyAndTheTrackerLoadsThem) {
    // Already there at the start, to check that storing the main address leaves the list itself
    // alone.
    box.write("pelorin.aka", fixtures::layAkaRecord("2", "5020", "2:5020/1.1"));
    start();
    openScripts();
    expectScript("1/1", "");
    type("route.pls", "route.pls");
    press("IC", "│ 2/2 ");
    type("bounce.pls", "bounce.pls");
    close("Enter", "│ 2/2 ");
    openDomains();
    type("fidonet", "fidonet");
    step("Tab");
    type("outbound", "outbound");
    close("Enter", "│ 1/1 ");
    openAddresses();
    expectField("Main Network Address", "");
    type("2:5020/1", "2:5020/1");
    close("Enter", "Address Maintenance");
    EXPECT_EQ(quit(), 0);

    EXPECT_EQ(box.read("pelorin.msk"), bytes(scripts({"route.pls", "bounce.pls"})));
    EXPECT_EQ(box.read("pelorin.dmn"),
              bytes(fixtures::layDomainRecord({"fidonet", "outbound", 0, 0, 0, ""})));
    EXPECT_EQ(box.read("pelorin.aka"), bytes(fixtures::layAkaRecord("2", "5020", "2:5020/1.1")));
    auto cfg = setupDefaultFields();
    cfg.mainAddress = "2:5020/1";
    EXPECT_EQ(box.read("pelorin.cfg"), bytes(fixtures::layMainConfig(cfg)));

    // The tracker reads what the setup wrote in the same directory. The domain entered above
    // matters here: with an empty pelorin.dmn it ends with code 6.
    const auto run = fixtures::runProgram(PELORUN_PATH, {}, box.dir());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Loading PELORIN.DMN..."), std::string::npos) << run.output;
    EXPECT_EQ(box.read("pelorin.log").find("corrupt"), std::string::npos)
        << box.read("pelorin.log");
}

// The link editor shows a password only masked, refuses an address that does
// not parse and a password the packet cannot hold, and its file is the
// owner's alone.
TEST_F(ListEditorTest, LinkEditorMasksThePasswordAndWritesAnOwnerOnlyFile) {
    box.write("pelorin.lnk", fixtures::layLinkRecord("2:5020/999", "OLDPW"));
    start();
    openLinks();
    EXPECT_TRUE(session->waitFor("│ 1/1 ")) << session->screen();
    expectField("Address", "2:5020/999");
    // One dot for each character, five for "OLDPW".
    expectField("Packet Password", "•••••");
    press("IC", "│ 2/2 ");
    type("2:5030", "2:5030");
    step("Tab");
    // Nine characters typed, eight kept. Nine dots would match this text too, so it is the file
    // compared below that proves the X was dropped.
    type("NEWPW123X", "••••••••");
    EXPECT_EQ(session->screen().find("NEWPW"), std::string::npos) << session->screen();
    press("Home", "Address takes an address such as");
    press("Enter", "│ 2/2 ");
    EXPECT_TRUE(session->waitForGone("takes an address")) << session->screen();
    // Goes on where the refused "2:5030" ended, as the focus is back in Address. The password
    // typed before the refusal has to survive it.
    type("/7", "2:5030/7");
    press("Home", "│ 1/2 ");
    close("Enter", "│ 1/2 ");
    EXPECT_EQ(quit(), 0);

    EXPECT_EQ(box.read("pelorin.lnk"), bytes(fixtures::layLinkRecord("2:5020/999", "OLDPW") +
                                             fixtures::layLinkRecord("2:5030/7", "NEWPW123")))
        << "the input takes 8 characters";
    // An exact match: one permission bit for the group or others, or an execute bit, fails the
    // test.
    EXPECT_EQ(std::filesystem::status(box.path("pelorin.lnk")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
