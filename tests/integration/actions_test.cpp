// Message-changing actions run by the real tracker: the stored bytes they
// leave, the new messages they make and the lines they log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fixtures/readback.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

// The sandbox directory is the program's working directory, so relative names in the scripts below
// ("out", "flags/done.sem") and the "netmail/" files are found there.
RunResult run(const Sandbox& box, const std::vector<std::string>& env = {}) {
    return runProgram(PELORUN_PATH, {"/Q"}, box.dir(), env);
}

// Writes the scripts and one list entry for each, in the order given. That order is the run order:
// tests with a.scr and b.scr expect the lines of b.scr last.
void layScripts(const Sandbox& box, const std::vector<std::pair<std::string, std::string>>& s) {
    Bytes list;
    for (const auto& [name, text] : s) {
        box.write(name, text);
        list = list + layScriptEntry(name);
    }
    box.write("pelorin.msk", list);
}

// The action lines logged for one message, as "<level> <text>": levels
// '#', '!', '-', '&' and '@'.
std::vector<std::string> actionLines(const Sandbox& box, const std::string& message) {
    std::vector<std::string> out;
    // The folder in front and the space behind keep the match exact: the tag for "1.msg" does not
    // match an entry about "11.msg".
    const std::string tag = "PLRN netmail/" + message + " ";
    for (const std::string& e : logEntries(box)) {
        size_t at = e.find(tag);
        // The level is the entry's first character. An empty entry cannot contain the tag, so the
        // first test stops it before e[0] is looked at. Entries of other levels are dropped, which
        // keeps the expected lists down to what the actions log.
        if (at == std::string::npos || std::string("#!-&@").find(e[0]) == std::string::npos)
            continue;
        // The part before the tag is cut out apart from the level, so the expected lines hold
        // nothing that changes from run to run.
        out.push_back(e.substr(0, 1) + " " + e.substr(at + tag.size()));
    }
    return out;
}

// From 2:5020/7.1 to 2:5020/100, with a body that runs past the header.
Bytes actionMessage(const std::string& subject, uint16_t attribute = 0x0001) {
    // The header fields set here carry net and node but no zone or point. Zone 2 comes from the
    // INTL line and point 1 from FMPT, which is why the zone test sees the sender as 5020/7.1.
    HeaderFields h;
    h.fromUserName = "Point Seven";
    h.toUserName = "Boss";
    h.subject = subject;
    h.origNet = 5020;
    h.origNode = 7;
    h.destNet = 5020;
    h.destNode = 100;
    // The default 0x0001 has the PVT bit set already. A test that wants to see SETPVT take effect
    // must pass 0, as the one with unusable directories does.
    h.attribute = attribute;
    std::string body = kludge("INTL 2:5020/100 2:5020/7") + kludge("FMPT 1") +
                       kludge("MSGID: 2:5020/7.1 0badcafe") + "Body line one\rline two\r";
    return layMessage(h, body);
}

std::string asString(const Bytes& b) { return {b.begin(), b.end()}; }

uint16_t attributeOf(const std::string& bytes) { return readMsgHeader(bytes).attribute; }

// The bytes of a stored message with a header field group replaced.
std::string withSubject(const Bytes& message, const std::string& subject) {
    // Starts from the message's own header, so that names, addresses and attribute carry over and
    // the subject is the one field replaced.
    HeaderFields h = readMsgHeader(asText(message));
    h.subject = subject;
    // The header takes the first 190 bytes; what follows is the text, taken over byte for byte.
    return asString(layMsgHeader(h)) + asString(message).substr(190);
}

// Runs 32 messages through one program run: a SET and a CLEAR for each of the 15 names, and two
// whose bit needs no change. Every message has its own command, so a result belongs to exactly one
// case.
TEST(Actions, AttributeCommandsRewriteTheirBitAndLog) {
    struct Attribute {
        const char* name;
        uint16_t bit;
    };
    // Bit 0x0400 has no entry, so no command here aims at it. It still counts in the CLEAR cases,
    // which start from 0xFFFF and must leave it set.
    const Attribute attributes[] = {
        {"PVT", 0x0001}, {"CRA", 0x0002}, {"RCV", 0x0004}, {"SNT", 0x0008}, {"ATT", 0x0010},
        {"TRS", 0x0020}, {"ORP", 0x0040}, {"K/S", 0x0080}, {"LOC", 0x0100}, {"HLD", 0x0200},
        {"FRQ", 0x0800}, {"RRQ", 0x1000}, {"RRC", 0x2000}, {"ARQ", 0x4000}, {"URQ", 0x8000},
    };
    struct Case {
        std::string command;
        uint16_t before, after;
        std::string logged;
    };
    std::vector<Case> cases;
    for (const Attribute& a : attributes) {
        // SET starts with all bits clear and CLEAR with all bits set, so a command that touches a
        // second bit shows up. CLEARCRA, for example, must turn 0xFFFF into 0xFFFD.
        cases.push_back({std::string("SET") + a.name, 0x0000, a.bit,
                         std::string("Seting ") + a.name + " Flag"});
        cases.push_back({std::string("CLEAR") + a.name, 0xFFFF,
                         static_cast<uint16_t>(0xFFFF & ~a.bit),
                         std::string("Cleaning ") + a.name + " Flag"});
    }
    // The bit has the wanted value already: rewritten and logged all the same.
    cases.push_back({"SETPVT", 0x0001, 0x0001, "Seting PVT Flag"});
    cases.push_back({"CLEARK/S", 0x0000, 0x0000, "Cleaning K/S Flag"});

    Sandbox box;
    layNode(box);
    // Each message names its command in its subject; the script runs it.
    layScripts(box, {{"run.scr", "~S\n"}});
    // The bytes as laid are kept, because the expected result is built from them after the run.
    std::vector<Bytes> laid;
    for (size_t i = 0; i < cases.size(); ++i) {
        laid.push_back(actionMessage(cases[i].command, cases[i].before));
        // Names count from 1 while the vectors count from 0: cases[0] is 1.msg. The check loop
        // below uses the same shift.
        box.write("netmail/" + std::to_string(i + 1) + ".msg", laid.back());
    }
    RunResult r = run(box);
    // A failed ASSERT leaves the test at once. The checks below would mean little after a run that
    // ended badly.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string name = std::to_string(i + 1) + ".msg";
        std::string stored = box.read("netmail/" + name);
        EXPECT_EQ(attributeOf(stored), c.after) << c.command;
        std::string expected = asString(laid[i]);
        // The attribute lies at offsets 186 and 187, low byte first: 0x8000 for SETURQ becomes 00
        // 80. Comparing the whole file then shows that no other byte changed.
        expected[186] = static_cast<char>(c.after & 0xFF);
        expected[187] = static_cast<char>(c.after >> 8);
        EXPECT_EQ(stored, expected) << c.command;
        EXPECT_EQ(actionLines(box, name), std::vector<std::string>{"# " + c.logged}) << c.command;
    }
}

TEST(Actions, HeaderTextsAreCutToTheirFieldsAndLoggedAsGiven) {
    Sandbox box;
    layNode(box);
    // 80 characters against a field that keeps 71. The name below has 45 against 35, and its cut
    // falls right behind the space after "Thirty-Five", so the stored name ends in a space.
    const std::string longSubject(80, 's');
    const std::string longName = "A Name Far Longer Than Thirty-Five Characters";
    // OUTLOG stands between the long values and the empty SETSUBJ, since the file shows just the
    // final subject. The log line is what proves the cut to 71 characters. SETSUBJ without text
    // empties the subject, and the bare SUBJ adds no line at the levels collected.
    layScripts(box, {{"text.scr", "SETSUBJ " + longSubject + "\nSETFROMNAME " + longName +
                                      "\nSETTONAME New To\nOUTLOG [~S] [~F] [~T]\n"
                                      "SETSUBJ\nSUBJ\nOUTLOG empty\n"}});
    Bytes laid = actionMessage("Old subject");
    box.write("netmail/1.msg", laid);
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string stored = box.read("netmail/1.msg");
    HeaderFields h = readMsgHeader(stored);
    EXPECT_EQ(h.subject, "");
    EXPECT_EQ(h.fromUserName, longName.substr(0, 35));
    EXPECT_EQ(h.toUserName, "New To");
    // From byte 190 on the text must be as laid: changing header fields must not shift or shorten
    // it.
    EXPECT_EQ(stored.substr(190), asString(laid).substr(190));
    EXPECT_EQ(actionLines(box, "1.msg"),
              (std::vector<std::string>{
                  "# Seting Subject : " + longSubject, "# Seting From Name : " + longName,
                  "# Seting TO Name : New To",
                  "- [" + longSubject.substr(0, 71) + "] [" + longName.substr(0, 35) + "] [New To]",
                  "# Seting Subject : ", "- empty"}));
}

TEST(Actions, ZoneCommandsChangeOnlyTheAddressesInMemory) {
    Sandbox box;
    layNode(box);
    // The macros show both forms of the address: ~O prints the sender's point (.1) and ~3F leaves
    // it out. The receiver has no point, so ~D and ~3T look alike.
    layScripts(box, {{"zone.scr",
                      "SETTOZONE 3\nTOZONE 3\nSETFROMZONE 70000\nOUTLOG ~O to ~D, ~3F to ~3T\n"}});
    Bytes laid = actionMessage("Zones");
    box.write("netmail/1.msg", laid);
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The file stays byte for byte the same, INTL line included, so the new zones can be seen
    // through the log alone.
    EXPECT_EQ(box.read("netmail/1.msg"), asString(laid));
    // 70000 keeps its low 16 bits, as the 16-bit zone field takes it.
    EXPECT_EQ(actionLines(box, "1.msg"),
              std::vector<std::string>{"- 4464:5020/7.1 to 3:5020/100, 4464:5020/7 to 3:5020/100"});
}

TEST(Actions, StripPathLeavesBareNamesAndLogsNothing) {
    Sandbox box;
    layNode(box);
    layScripts(box, {{"strip.scr", "STRIPPATH\nOUTLOG [~S]\n"}});
    // Mixes both kinds of separator, a drive letter, a relative path, a name without a path and a
    // run of three spaces. The names come back joined by single spaces.
    Bytes laid = actionMessage("C:\\FILES\\A.ZIP   /tmp/b.tar.gz c ../up/d.txt");
    box.write("netmail/1.msg", laid);
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(box.read("netmail/1.msg"), withSubject(laid, "A.ZIP b.tar.gz c d.txt"));
    // The macro reads the subject in memory and the check above reads the file, so the two
    // together show that both were changed.
    EXPECT_EQ(actionLines(box, "1.msg"), std::vector<std::string>{"- [A.ZIP b.tar.gz c d.txt]"});
}

TEST(Actions, NewMessageNumbersThroughMoveAndCopy) {
    // Stands for "no lastread file". It must differ from every lastread content in the table, as
    // the checks compare against it.
    const std::string none = "-";
    struct Case {
        std::vector<std::string> names;  // already in out/
        std::string lastread;            // bytes, or "-" for no file
        uint8_t updateLastread;
        std::string command;
        std::string made, lastreadAfter;
    };
    // The new number is one more than the larger of the highest numbered name and lastread, kept
    // to 16 bits. With 7.msg and lastread 3 it is 8; with 17.msg and lastread 32 it is 33. 65535
    // wraps to 0, and 70000 counts as 4464, giving 4465. A name without a number is passed over.
    // lastread counts even when updateLastread is 0, but is then not rewritten. It is stored low
    // byte first, and a one-byte file still reads as 5. The explicit length 2 keeps the zero byte
    // in the string.
    const Case cases[] = {
        {{}, none, 0, "MOVE", "1.msg", none},
        {{}, none, 1, "COPY", "1.msg", std::string("\x01\x00", 2)},
        {{"1.msg", "5.msg", "abc.msg"},
         std::string("\x09\x00", 2),
         0,
         "COPY",
         "10.msg",
         std::string("\x09\x00", 2)},
        {{"7.msg"}, std::string("\x03\x00", 2), 1, "MOVE", "8.msg", std::string("\x08\x00", 2)},
        {{"17.msg", "3.MSG"},
         std::string("\x20\x00", 2),
         1,
         "MOVE",
         "33.msg",
         std::string("\x21\x00", 2)},
        {{"65535.msg"}, none, 0, "MOVE", "0.msg", none},
        {{"70000.msg", "12.msg"}, none, 0, "COPY", "4465.msg", none},
        {{}, "\x05", 1, "COPY", "6.msg", std::string("\x06\x00", 2)},
    };
    for (const Case& c : cases) {
        Sandbox box;
        CfgFields cfg = nodeConfig();
        cfg.updateLastread = c.updateLastread;
        layNode(box, cfg);
        box.mkdir("out");
        // The one-byte content marks the files that were there first, so an overwritten one is
        // noticed below.
        for (const std::string& n : c.names) box.write("out/" + n, "x");
        if (c.lastread != none) box.write("out/lastread", c.lastread);
        layScripts(box, {{"a.scr", c.command + " out\n"}});
        Bytes laid = actionMessage("Numbered");
        box.write("netmail/1.msg", laid);
        RunResult r = run(box);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const std::string label = c.command + " to " + c.made;
        EXPECT_EQ(box.read("out/" + c.made), asString(laid)) << label;
        for (const std::string& n : c.names) EXPECT_EQ(box.read("out/" + n), "x") << label;
        // With updateLastread 0 a missing lastread must not be created; with 1 it must appear,
        // holding the number just given.
        EXPECT_EQ(box.exists("out/lastread"), c.lastreadAfter != none) << label;
        if (c.lastreadAfter != none) {
            EXPECT_EQ(box.read("out/lastread"), c.lastreadAfter) << label;
        }
        const bool moved = c.command == "MOVE";
        EXPECT_EQ(box.exists("netmail/1.msg"), !moved) << label;
        EXPECT_EQ(
            actionLines(box, "1.msg"),
            std::vector<std::string>{(moved ? "# Moved to out/" : "# Copied to out/") + c.made})
            << label;
    }
}

// Three messages go out of one script: 17.msg is there, so they become 18, 19 and 20, each number
// counting the file made just before. "out/" and "out" name the same directory and log alike.
TEST(Actions, CopiesNumberOnAndMoveCarriesTheChangedHeader) {
    Sandbox box;
    layNode(box);
    box.mkdir("out");
    box.write("out/17.msg", "x");
    layScripts(box, {{"a.scr",
                      "COPY out/\nCOPY out\nSETSUBJ Moved along\nMOVE out\n"
                      "SETPVT\nOUTLOG after\n"},
                     {"b.scr", "OUTLOG next script\n"}});
    Bytes laid = actionMessage("First subject");
    box.write("netmail/1.msg", laid);
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(box.read("out/18.msg"), asString(laid));
    EXPECT_EQ(box.read("out/19.msg"), asString(laid));
    // SETSUBJ comes after the copies, so 18 and 19 keep the first subject and the moved message
    // alone has the new one.
    EXPECT_EQ(box.read("out/20.msg"), withSubject(laid, "Moved along"));
    EXPECT_FALSE(box.exists("netmail/1.msg"));
    // The default afterDeleteMove 0: the script goes on with the message gone.
    EXPECT_EQ(
        actionLines(box, "1.msg"),
        (std::vector<std::string>{"# Copied to out/18.msg", "# Copied to out/19.msg",
                                  "# Seting Subject : Moved along", "# Moved to out/20.msg",
                                  "! Message file does not exist", "- after", "- next script"}));
}

TEST(Actions, MoveWithoutDirectoryGoesToTheCurrentOne) {
    Sandbox box;
    layNode(box);
    box.write("7.msg", "x");
    // One command has no argument and the other just a trailing space; both mean the current
    // directory. 7.msg there makes the new ones 8 and 9, and they are logged without a directory
    // in front.
    layScripts(box, {{"a.scr", "COPY\nMOVE \n"}});
    Bytes laid = actionMessage("Here");
    box.write("netmail/1.msg", laid);
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(box.read("8.msg"), asString(laid));
    EXPECT_EQ(box.read("9.msg"), asString(laid));
    EXPECT_EQ(actionLines(box, "1.msg"),
              (std::vector<std::string>{"# Copied to 8.msg", "# Moved to 9.msg"}));
}

TEST(Actions, UnusableTargetDirectoryLeavesTheMessageInPlace) {
    struct Case {
        std::string command;
        uint8_t updateLastread;
        std::vector<std::string> logged;
    };
    // With updateLastread 1 the lastread file is tried first, so its failure is logged ahead of
    // the command's own. A plain file in place of the directory fails in the same way as a missing
    // one.
    const Case cases[] = {
        {"MOVE missing", 0, {"! Can't move message"}},
        {"COPY missing", 0, {"! Can't copy message"}},
        {"MOVE missing", 1, {"! Can't create missing/lastread.", "! Can't move message"}},
        {"MOVE plain.txt", 0, {"! Can't move message"}},
        {"COPY plain.txt", 1, {"! Can't create plain.txt/lastread.", "! Can't copy message"}},
    };
    for (const Case& c : cases) {
        Sandbox box;
        CfgFields cfg = nodeConfig();
        cfg.updateLastread = c.updateLastread;
        layNode(box, cfg);
        box.write("plain.txt", "a file, not a directory");
        layScripts(box, {{"a.scr", c.command + "\nSETPVT\n"}});
        // Attribute 0, so that the PVT bit set by the script's second line can be seen in the
        // file.
        Bytes laid = actionMessage("Stays", 0);
        box.write("netmail/1.msg", laid);
        RunResult r = run(box);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // Still open and current: the next line changes it.
        EXPECT_EQ(attributeOf(box.read("netmail/1.msg")), 0x0001) << c.command;
        EXPECT_EQ(box.read("plain.txt"), "a file, not a directory");
        // The target directory must not be created on the way.
        EXPECT_FALSE(box.exists("missing"));
        std::vector<std::string> expected = c.logged;
        expected.push_back("# Seting PVT Flag");
        EXPECT_EQ(actionLines(box, "1.msg"), expected) << c.command;
    }
}

TEST(Actions, DeleteThenFurtherLinesByAfterDeleteMove) {
    struct Case {
        uint16_t afterDeleteMove;
        std::vector<std::string> logged;
    };
    // SETPVT and STRIPPATH need the message file and log one complaint each; OUTLOG does not need
    // it and still runs.
    const std::vector<std::string> all = {"# Erased", "! Message file does not exist",
                                          "! Message file does not exist", "- still here",
                                          "- second script"};
    // Settings 1 and 2 leave the same action lines here: nothing follows the erasure, from either
    // script.
    const Case cases[] = {
        {0, all},
        {1, {"# Erased"}},  // the second script ends at its first line
        {2, {"# Erased"}},
    };
    for (const Case& c : cases) {
        Sandbox box;
        CfgFields cfg = nodeConfig();
        cfg.afterDeleteMove = c.afterDeleteMove;
        layNode(box, cfg);
        layScripts(box, {{"a.scr", "DELETE\nSETPVT\nSTRIPPATH\nOUTLOG still here\n"},
                         {"b.scr", "OUTLOG second script\n"}});
        box.write("netmail/1.msg", actionMessage("Gone"));
        // A second message shows that the setting ends the work on one message and not the run:
        // 2.msg must be treated just like 1.msg.
        box.write("netmail/2.msg", actionMessage("Gone too"));
        RunResult r = run(box);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_FALSE(box.exists("netmail/1.msg"));
        EXPECT_FALSE(box.exists("netmail/2.msg"));
        EXPECT_EQ(actionLines(box, "1.msg"), c.logged) << c.afterDeleteMove;
        EXPECT_EQ(actionLines(box, "2.msg"), c.logged) << c.afterDeleteMove;
    }
}

TEST(Actions, DeleteAttachAndSemaphore) {
    Sandbox box;
    layNode(box);
    box.mkdir("files");
    box.mkdir("flags");
    box.write("files/b.zip", "attached");
    box.write("flags/done.sem", "old contents");
    layScripts(box, {{"a.scr",
                      "DELETEATTACH\nSEMAPHORE flags/done.sem\nSEMAPHORE flags/new.sem\n"
                      "SEMAPHORE nodir/x.sem\nDELETE\nDELETEATTACH\n"}});
    // The missing name comes first, so the erased b.zip shows that one failure does not stop the
    // list. The double space must not produce an empty name.
    box.write("netmail/1.msg", actionMessage("missing.zip  files/b.zip"));
    RunResult r = run(box);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(box.exists("files/b.zip"));
    EXPECT_TRUE(box.exists("flags/done.sem"));
    // An existing semaphore file is emptied, not left as it was.
    EXPECT_EQ(box.read("flags/done.sem"), "");
    EXPECT_TRUE(box.exists("flags/new.sem"));
    // SEMAPHORE creates the file but not its directory, so this one fails with the system's error
    // text. In the last DELETEATTACH both names fail, b.zip because the first one already erased
    // it.
    EXPECT_FALSE(box.exists("nodir"));
    // DELETEATTACH needs no message file: after DELETE it still runs.
    EXPECT_EQ(actionLines(box, "1.msg"),
              (std::vector<std::string>{
                  "! Can't erase missing.zip", "# Erased files/b.zip",
                  "& Creating Semaphore flags/done.sem", "& Creating Semaphore flags/new.sem",
                  "! Can't Create nodir/x.sem: No such file or directory", "# Erased",
                  "! Can't erase missing.zip", "! Can't erase files/b.zip"}));
}

}  // namespace
}  // namespace fixtures
