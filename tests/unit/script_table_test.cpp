/*
 * Pins the script command table, its lookup and the traits of its rows. A list of words and codes
 * kept here is compared with script::commandTable() place by place, so a new, dropped or moved
 * command has to be changed in both. The lookup tests go through script::findCommand with words in
 * other cases and with near misses. The last test starts from common::kAttributeNames instead,
 * builds the action words from it and looks at the bit, the direction and the file use of the rows
 * found. The tests share no changing state and can run in any order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "script/commands.h"

namespace {

// One expected table row. The place in kExpected counts as well as the contents, and codes need
// not rise with it: APPENDTOFILE has code 70 but stands between EXISTATTACH (122) and SECOND
// (123).
struct Row {
    const char* word;
    int code;
};

// The command words and codes in search order.
const Row kExpected[] = {
    {"OUTLOG", 1},
    {"LOGSTART", 2},
    {"LOGEND", 3},
    {"LOGDROP", 4},
    {"BREAK", 5},
    {"NOBREAK", 6},
    {"NOCASE", 7},
    {"REALCASE", 8},
    {"QUIT", 9},
    {"GOTO", 10},
    {"JMP", 10},
    {"JE", 11},
    {"JNE", 12},
    {"SUBJ", 13},
    {"INSUBJ", 14},
    {"TONAME", 15},
    {"FROMNAME", 16},
    {"FROMADR", 17},
    {"FROMADR3D", 18},
    {"TOADR", 19},
    {"TOADR3D", 20},
    {"TOZONE", 21},
    {"TONET", 22},
    {"TONODE", 23},
    {"TOPOINT", 24},
    {"FROMZONE", 25},
    {"FROMNET", 26},
    {"FROMNODE", 27},
    {"FROMPOINT", 28},
    {"LOOP", 29},
    {"DUPE", 30},
    {"INTL", 31},
    {"MSGID", 32},
    {"TOLISTED", 33},
    {"FROMLISTED", 34},
    {"EMPTY", 35},
    {"INBODY", 36},
    {"MSGSIZE", 37},
    {"UUE", 38},
    {"PVT", 39},
    {"CRA", 40},
    {"RCV", 41},
    {"SNT", 42},
    {"ATT", 43},
    {"TRS", 44},
    {"ORP", 45},
    {"K/S", 46},
    {"LOC", 47},
    {"HLD", 48},
    {"FRQ", 49},
    {"RRQ", 50},
    {"RRC", 51},
    {"ARQ", 52},
    {"URQ", 53},
    {"ZON", 54},
    {"DIR", 55},
    {"LOK", 56},
    {"KFS", 57},
    {"CFM", 58},
    {"XMA", 59},
    {"IMM", 60},
    {"TFS", 61},
    {"A/S", 62},
    {"HUB", 63},
    {"MOVE", 64},
    {"COPY", 65},
    {"SEMAPHORE", 66},
    {"DELETE", 67},
    {"DELETEATTACH", 68},
    {"WRITETOJAMECHO", 69},
    {"BOUNCE", 71},
    {"FORWARD", 72},
    {"MAKEMSG", 73},
    {"SETPVT", 74},
    {"CLEARPVT", 75},
    {"SETCRA", 76},
    {"CLEARCRA", 77},
    {"SETRCV", 78},
    {"CLEARRCV", 79},
    {"SETSNT", 80},
    {"CLEARSNT", 81},
    {"SETATT", 82},
    {"CLEARATT", 83},
    {"SETTRS", 84},
    {"CLEARTRS", 85},
    {"SETORP", 86},
    {"CLEARORP", 87},
    {"SETK/S", 88},
    {"CLEARK/S", 89},
    {"SETLOC", 90},
    {"CLEARLOC", 91},
    {"SETHLD", 92},
    {"CLEARHLD", 93},
    {"SETFRQ", 94},
    {"CLEARFRQ", 95},
    {"SETRRQ", 96},
    {"CLEARRRQ", 97},
    {"SETRRC", 98},
    {"CLEARRRC", 99},
    {"SETARQ", 100},
    {"CLEARARQ", 101},
    {"SETURQ", 102},
    {"CLEARURQ", 103},
    {"BUSYSYSTEMCHECK", 104},
    {"BUSYSYSTEMSET", 105},
    {"BUSYSYSTEMUNSET", 106},
    {"BUSYSYSTEMFLAGS", 107},
    {"NOBUSYSYSTEMFLAGS", 108},
    {"PACK", 109},
    {"PACKPKT", 110},
    {"ATTACH", 111},
    {"FREQ", 112},
    {"SETSUBJ", 113},
    {"SETFROMNAME", 114},
    {"SETTONAME", 115},
    {"INFROMNAME", 118},
    {"INTONAME", 119},
    {"MAKEPKT", 116},
    {"VIA", 117},
    {"EXEC", 120},
    {"WRITETOFILE", 121},
    {"EXISTATTACH", 122},
    {"APPENDTOFILE", 70},
    {"SECOND", 123},
    {"MINUTE", 124},
    {"HOUR", 125},
    {"STRIPPATH", 126},
    {"SETTOZONE", 128},
    {"SETFROMZONE", 127},
    {"EXISTFILE", 129},
    {"TODOWN", 130},
    {"TOHOLD", 131},
    {"TOPVT", 132},
    {"TOHUB", 133},
    {"FROMDOWN", 134},
    {"FROMHOLD", 135},
    {"FROMPVT", 136},
    {"FROMHUB", 137},
};

// Walks both tables in step. The size check is an ASSERT because the loop runs to table.size() and
// indexes kExpected with the same i.
TEST(ScriptCommandTable, RowsWordsCodesAndHandlers) {
    auto table = script::commandTable();
    ASSERT_EQ(table.size(), std::size(kExpected));
    std::set<std::string> folded;
    std::set<int> codes;
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].word, kExpected[i].word) << i;
        EXPECT_EQ(table[i].code, kExpected[i].code) << table[i].word;
        EXPECT_NE(table[i].handler, nullptr) << table[i].word;
        // Words are compared in upper case because the lookup ignores case: two rows differing
        // only in case would leave the later one out of reach.
        std::string word(table[i].word);
        for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(folded.insert(word).second) << "duplicate " << word;
        codes.insert(table[i].code);
    }
    // 138 rows give 137 codes, since GOTO and JMP share code 10. With 137 different codes, a
    // lowest of 1 and a highest of 137, no number between is left out.
    EXPECT_EQ(codes.size(), 137u);
    EXPECT_EQ(*codes.begin(), 1);
    EXPECT_EQ(*codes.rbegin(), 137);
    // Rows 9 and 10, counted from 0, are GOTO and JMP: two words for one handler.
    EXPECT_EQ(table[9].handler, table[10].handler);
}

TEST(ScriptCommandTable, LookupIgnoresCaseAndWantsTheWholeWord) {
    for (const char* word : {"outlog", "OutLog", "k/s", "Setk/S", "existfile"})
        ASSERT_NE(script::findCommand(word), nullptr) << word;
    // The code shows which row was found, not just that one was: SETK/S is 88, while K/S alone is
    // 46.
    EXPECT_EQ(script::findCommand("setk/s")->code, 88);
    EXPECT_EQ(script::findCommand("jmp")->code, 10);
    // Near misses: an empty word, a beginning of OUTLOG, a longer word, and OUTLOG with a tab or
    // blank attached. The lookup trims nothing, so the caller has to pass the bare word.
    for (const char* word : {"", "OUT", "OUTLOGX", "OUTLOG\tx", " OUTLOG"})
        EXPECT_EQ(script::findCommand(word), nullptr) << word;
}

}  // namespace

namespace {

// Every SETxxx/CLEARxxx row acts on the bit named by its word, in the
// direction its word says, and needs the message file; so does each row
// that reads or rewrites the stored message.
TEST(ScriptCommandTable, AttributeActionsCarryTheBitOfTheirName) {
    int rows = 0;
    for (const common::AttributeName& a : common::kAttributeNames) {
        for (bool set : {true, false}) {
            std::string word = (set ? "SET" : "CLEAR") + std::string(a.name);
            const script::ScriptCommand* row = script::findCommand(word);
            // Stops the test here, since the checks below read through the pointer.
            ASSERT_NE(row, nullptr) << word;
            EXPECT_EQ(row->target.attributeBit, a.bit) << word;
            EXPECT_EQ(row->target.bitChange,
                      set ? script::BitChange::Set : script::BitChange::Clear)
                << word;
            EXPECT_EQ(row->fileUse, script::FileUse::NeedsFile) << word;
            ++rows;
        }
    }
    // Two words for each of 15 attributes. Without the count, an empty or shortened name table
    // would pass with fewer checks.
    EXPECT_EQ(rows, 30);
    for (const char* word : {"INBODY", "MSGSIZE", "SETSUBJ", "SETFROMNAME", "SETTONAME",
                             "STRIPPATH", "MOVE", "COPY", "DELETE"})
        EXPECT_EQ(script::findCommand(word)->fileUse, script::FileUse::NeedsFile) << word;
    // The opposite group: a table that marked its whole contents NeedsFile would pass the checks
    // above but fail here.
    for (const char* word : {"SUBJ", "PVT", "SEMAPHORE", "DELETEATTACH", "EXEC", "SETTOZONE"})
        EXPECT_EQ(script::findCommand(word)->fileUse, script::FileUse::None) << word;
}

}  // namespace
