// pelondx, the nodelist compiler: real-looking lists, bad lines, daily
// nodelists, faults while the index is written, and the tracker reading the
// index it wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tracker_node.h"

namespace fixtures {
namespace {

RunResult compile(const Sandbox& box, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {}) {
    return runProgram(PELONDX_PATH, args, box.dir(), env);
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

const std::string kZoneLine = "Zone,2,Europe,Europe,Zone_2_Coordinator,-Unpublished-,300,CM,IBN";
const std::string kHostLine = "Host,5020,Moscow,Moscow,Net_Coordinator,-Unpublished-,300,CM";
const std::string kNodeLine = ",1042,Demo_Station,Moscow,Demo_Sysop,-Unpublished-,300,CM,IBN";

// A part of zones 1 and 2 as the weekly list has them; names in code page 437.
const std::string kRealList =
    crlf(
        {";A FidoNet Nodelist for Friday, December 18, 2026 -- Day number 352 : 41257",
         ";A",
         ";S Copyright 2026 by the FidoNet Zone Coordinators",
         ";E Errors of the last week: none",
         "Zone,1,North_America,Sterling_VA,Zone_1_Coordinator,1-703-555-0100,9600,CM,XA,IBN",
         ("Region,12,Eastern_Canada,Montreal_QC,Region_12_Coordinator,-Unpublished-,300,CM,INA:r12."
          "example.org,IBN"),
         "Host,123,Montreal_Net,Montreal_QC,Net_Coordinator,1-514-555-0123,33600,CM,V34,IBN",
         "Hub,400,Montreal_Hub,Montreal_QC,Hub_Sysop,-Unpublished-,300,CM,IBN:hub.example.org",
         ",456,Carols_BBS,Montr\202al_QC,Carol_Far,1-514-555-0456,33600,CM,V34,XA",
         "Pvt,457,Private_Point_Boss,Laval_QC,Someone_Else,-Unpublished-,300,IBN",
         "Hold,458,On_Holiday,Laval_QC,Away_Sysop,-Unpublished-,300",
         "Down,459,Broken_Modem,Laval_QC,Unlucky_Sysop,1-514-555-0459,2400",
         ";S zone 2 starts here",
         kZoneLine,
         ",2,Zone_Gate,Amsterdam,Gate_Keeper,-Unpublished-,300,CM,IBN",
         "Region,50,Russia,Moscow,Region_50_Coordinator,-Unpublished-,300,CM,IBN",
         kHostLine,
         "Hub,100,Moscow_Hub,Moscow,Anna_Hub,-Unpublished-,300,CM,IBN,U,ENC",
         kNodeLine,
         "Boss,2:5020/1042",
         "Point,3,Anna_Point,Moscow,Anna_Point,-Unpublished-,300"}) +
    "\x1A";

// An index in these tests is a plain run of such records in list order, so the expected files are
// built by joining them and compared byte for byte.
std::string entry(uint16_t zone, uint16_t net, uint16_t node, uint16_t keyword) {
    Bytes bytes = layNodeIndexEntry(zone, net, node, keyword);
    return std::string(bytes.begin(), bytes.end());
}

// Keywords of the fourth field: node 0, Zone 1, Region 2, Host 3, Hub 4, Pvt 5, Hold 6, Down 7.
const std::string kRealIndex =
    entry(1, 1, 0, 1) + entry(1, 12, 0, 2) + entry(1, 123, 0, 3) + entry(1, 123, 400, 4) +
    entry(1, 123, 456, 0) + entry(1, 123, 457, 5) + entry(1, 123, 458, 6) + entry(1, 123, 459, 7) +
    entry(2, 2, 0, 1) + entry(2, 2, 2, 0) + entry(2, 50, 0, 2) + entry(2, 5020, 0, 3) +
    entry(2, 5020, 100, 4) + entry(2, 5020, 1042, 0);

// Names in the sandbox besides the given ones: leftovers of a failed run.
std::vector<std::string> otherFiles(const Sandbox& box, const std::vector<std::string>& expected) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(box.dir())) {
        std::string name = e.path().filename();
        if (std::find(expected.begin(), expected.end(), name) == expected.end())
            out.push_back(name);
    }
    return out;
}

void setFileTime(const Sandbox& box, const std::string& name, std::time_t t) {
    struct utimbuf times {
        t, t
    };
    // Sets both the access and the modification time to t. The ASSERT ends only this helper; the
    // test that called it goes on, marked as failed.
    ASSERT_EQ(utime(box.path(name).c_str(), &times), 0);
}

TEST(Pelondx, CompilesARealLookingNodelist) {
    Sandbox box;
    box.write("NODELIST.352", kRealList);
    RunResult r = compile(box, {"NODELIST.352"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(box.read("pelorin.ndx"), kRealIndex);
    EXPECT_EQ(r.output,
              "NODELIST.352: 14 systems\n"
              "pelorin.ndx: 14 systems written\n");
    // Nothing may stay behind, such as the temporary file the index is first written to.
    EXPECT_EQ(otherFiles(box, {"NODELIST.352", "pelorin.ndx"}), std::vector<std::string>{});
}

TEST(Pelondx, LineEndsAndTheEndMarkDoNotChangeTheIndex) {
    std::string lf = kRealList;
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    const std::string withoutMark = kRealList.substr(0, kRealList.size() - 1);
    // Everything after the 0x1A must be ignored. Were it read, the control bytes and the short
    // line ",9,x" would be reported as skipped.
    const std::string garbageAfterMark = kRealList + "\x01\x02 not a nodelist\n,9,x\n";
    // The last variant takes off both the end mark and the LF before it, so the Point line ends
    // with the file.
    for (const std::string& text :
         {lf, withoutMark, garbageAfterMark, lf.substr(0, lf.size() - 2)}) {
        Sandbox box;
        box.write("list", text);
        RunResult r = compile(box, {"list"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("skipped"), std::string::npos) << r.output;
        EXPECT_EQ(box.read("pelorin.ndx"), kRealIndex) << r.output;
    }
}

TEST(Pelondx, BadLinesAreReportedWithTheirPlaceAndSkipped) {
    struct Case {
        std::string line;
        std::string message;
    };
    // Columns count from 1: in ",7,Bad" the bytes take columns 1 to 6, so the NUL is at 7. The NUL
    // is added as a char because a literal would end there. An empty keyword counts as a field, so
    // ",7,Name,Place" has 4. Numbers must be plain digits: a sign or a space is refused, and a
    // number of 30 digits is reported as it was written, not wrapped into range.
    const std::vector<Case> cases = {
        {"this is not a nodelist", "unknown keyword 'this is not a nodelist'"},
        {"Hubb,7,x,x,x,x,300", "unknown keyword 'Hubb'"},
        {std::string(",7,") + std::string(1100, 'x') + ",x,x,x,300", "line longer than 1024 bytes"},
        {std::string(",7,Bad") + '\0' + "Name,x,x,x,300", "control byte 0x00 at column 7"},
        {",7,Tab\tName,x,x,x,300", "control byte 0x09 at column 7"},
        {",7,Name,Place", "missing fields: 4 of at least 7"},
        {"Hub", "missing fields: 1 of at least 7"},
        {",70000,x,x,x,x,300", "number 70000 above 65535"},
        {",123456789012345678901234567890,x,x,x,x,300",
         "number 123456789012345678901234567890 above 65535"},
        {",-1,x,x,x,x,300", "bad number '-1'"},
        {", 7,x,x,x,x,300", "bad number ' 7'"},
        {",,x,x,x,x,300", "bad number ''"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        // The bad line is third, between good ones, to show that its number is right and that
        // reading goes on. The node after it still lands in 2:2: none of these lines opens a net,
        // so none may lose it.
        box.write("NODELIST.352", crlf({";A list", kZoneLine, c.line, kNodeLine}));
        RunResult r = compile(box, {"NODELIST.352"});
        EXPECT_EQ(r.exitCode, 0) << c.message;
        EXPECT_NE(r.output.find("NODELIST.352:3: " + c.message + "\n"), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("NODELIST.352: 2 systems, 1 line skipped\n"), std::string::npos)
            << r.output;
        EXPECT_EQ(box.read("pelorin.ndx"), entry(2, 2, 0, 1) + entry(2, 2, 1042, 0)) << c.message;
    }
}

TEST(Pelondx, SystemsWithoutAKnownZoneOrNetAreSkipped) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> messages;
        std::string index;
    };
    // In the first case the Host line comes before its zone is known and is skipped for good: the
    // second copy of the node line, after the Zone line, is 2:2/1042 and not 2:5020/1042. When a
    // Zone or Host line that should have changed the place can't be used, the systems after it are
    // left out rather than filed under the previous zone or net.
    const std::vector<Case> cases = {
        {{kHostLine, kNodeLine, kZoneLine, kNodeLine},
         {"list:1: no Zone line before this entry", "list:2: no Zone line before this entry"},
         entry(2, 2, 0, 1) + entry(2, 2, 1042, 0)},
        // A bad Zone line loses the zone until the next Zone line.
        {{kZoneLine, "Zone,x,Bad,x,x,x,300", kHostLine, kNodeLine},
         {"list:2: bad number 'x'", "list:3: zone unknown after the bad Zone line 2",
          "list:4: zone unknown after the bad Zone line 2"},
         entry(2, 2, 0, 1)},
        // A bad Host line loses the net until the next Host, Region or Zone line.
        {{kZoneLine, kHostLine, "Host,99999,Bad,x,x,x,300", kNodeLine, kHostLine, kNodeLine},
         {"list:3: number 99999 above 65535", "list:4: net unknown after the bad Host line 3"},
         entry(2, 2, 0, 1) + entry(2, 5020, 0, 3) + entry(2, 5020, 1042, 0)},
        // So does one skipped for its bytes.
        {{kZoneLine, kHostLine, "Host,5030,x,x,x,x,300,\t", kNodeLine},
         {"list:3: control byte 0x09 at column 23",
          "list:4: net unknown after the bad Host line 3"},
         entry(2, 2, 0, 1) + entry(2, 5020, 0, 3)},
        {{kZoneLine, "Zone,3,x,x,x,x,300," + std::string(1100, 'x'), kNodeLine},
         {"list:2: line longer than 1024 bytes", "list:3: zone unknown after the bad Zone line 2"},
         entry(2, 2, 0, 1)},
        // A Host line short of fields still moves to its net.
        {{kZoneLine, "Host,5020,Moscow", kNodeLine},
         {"list:2: missing fields: 3 of at least 7"},
         entry(2, 2, 0, 1) + entry(2, 5020, 1042, 0)},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("list", crlf(c.lines));
        RunResult r = compile(box, {"list"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        for (const std::string& m : c.messages)
            EXPECT_NE(r.output.find(m + "\n"), std::string::npos) << m << "\n" << r.output;
        EXPECT_EQ(box.read("pelorin.ndx"), c.index) << r.output;
    }
}

TEST(Pelondx, ProblemsGoToStderrAndTheSummaryToStdoutUnlessQuiet) {
    Sandbox box;
    box.write("list", crlf({kZoneLine, "garbage", kNodeLine}));
    // The shell splits the streams: r.output holds standard output alone and the file err the
    // problems.
    RunResult r =
        runProgram("/bin/sh", {"-c", std::string(PELONDX_PATH) + " list 2>err"}, box.dir());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "list: 2 systems, 1 line skipped\npelorin.ndx: 2 systems written\n");
    EXPECT_EQ(box.read("err"), "list:2: unknown keyword 'garbage'\n");

    // -q drops the summary but not the problems. 2>err empties the file first, so it holds the
    // second run's line only.
    r = runProgram("/bin/sh", {"-c", std::string(PELONDX_PATH) + " -q list 2>err"}, box.dir());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "") << "quiet: no summary";
    EXPECT_EQ(box.read("err"), "list:2: unknown keyword 'garbage'\n");
}

TEST(Pelondx, ManyBadLinesAreCountedBeyondAHundred) {
    Sandbox box;
    std::vector<std::string> lines = {kZoneLine};
    for (int i = 0; i < 150; ++i) lines.push_back("garbage");
    box.write("list", crlf(lines));
    RunResult r = compile(box, {"list"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("list:101: unknown keyword"), std::string::npos);
    EXPECT_EQ(r.output.find("list:102: "), std::string::npos);
    EXPECT_NE(r.output.find("list: 50 more malformed lines not shown\n"), std::string::npos);
}

TEST(Pelondx, NothingUsableLeavesTheOldIndexAndFails) {
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 7919) % 256));
    struct Case {
        std::string name;
        std::string text;
        std::string message;
    };
    // Five ways to have no system: no lines, only comments, not text at all, systems with no zone,
    // and a good Zone line hidden behind the end mark.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"comments", crlf({";A nothing here", ";S"}), ""},
        {"binary", binary, "binary:1: control byte"},
        {"nozone", crlf({kHostLine, kNodeLine}), "nozone:2: no Zone line before this entry"},
        {"eof", "\x1A" + crlf({kZoneLine}), ""},
    };
    for (const Case& c : cases) {
        Sandbox box;
        // An index from before must survive byte for byte: a list that yields nothing may not
        // replace it with an empty one.
        box.write("pelorin.ndx", entry(1, 2, 3, 0));
        box.write(c.name, c.text);
        RunResult r = compile(box, {c.name});
        EXPECT_EQ(r.exitCode, 1) << c.name << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("pelondx: no systems read; pelorin.ndx not written\n"),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(box.read("pelorin.ndx"), entry(1, 2, 3, 0)) << c.name;
    }
}

TEST(Pelondx, AMissingListIsReportedAndTheOthersAreUsed) {
    Sandbox box;
    box.write("list", crlf({kZoneLine, kNodeLine}));
    RunResult r = compile(box, {"missing", "list"});
    // One usable list is enough for success; with the missing one alone there is no system, and
    // the run below fails.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("pelondx: missing: no such file, and no missing.nnn\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(box.read("pelorin.ndx"), entry(2, 2, 0, 1) + entry(2, 2, 1042, 0));

    r = compile(box, {"missing"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
}

TEST(Pelondx, SeveralListsMakeOneIndexWithEachSystemOnce) {
    Sandbox box;
    box.mkdir("lists");
    box.write("lists/zone2", crlf({kZoneLine, kHostLine, kNodeLine}));
    box.write("lists/net5020", crlf({kZoneLine, kHostLine, ",7,New,x,x,x,300", kNodeLine}));
    // Zone 2, net 5020 and node 1042 are in both lists, so net5020 has 4 systems of which 3 are
    // repeats. The first sighting sets the place, which leaves the new 2:5020/7 last in the index.
    // "--" only ends the options: the names on both sides of it are read.
    RunResult r = compile(box, {"-o", "lists/out.ndx", "lists/zone2", "--", "lists/net5020"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("lists/net5020: 4 systems, 3 already listed\n"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("lists/out.ndx: 4 systems written\n"), std::string::npos);
    EXPECT_EQ(box.read("lists/out.ndx"), entry(2, 2, 0, 1) + entry(2, 5020, 0, 3) +
                                             entry(2, 5020, 1042, 0) + entry(2, 5020, 7, 0));
    EXPECT_FALSE(box.exists("pelorin.ndx"));
}

TEST(Pelondx, ABaseNameStandsForTheNewestDailyList) {
    Sandbox box;
    box.mkdir("nl");
    // The new year's list is newer than day 360, though its number is smaller.
    box.write("nl/NODELIST.360", crlf({kZoneLine, ",360,x,x,x,x,300"}));
    // The node numbers 360 and 2002 tell from the index which list was read. This name is in small
    // letters and is still found for the base NODELIST.
    box.write("nl/nodelist.002", crlf({kZoneLine, ",2002,x,x,x,x,300"}));
    box.write("nl/NODELIST.Z02", "not a list");
    box.write("nl/NODELIST.0003", "not a daily list");
    setFileTime(box, "nl/NODELIST.360", 1798000000);
    setFileTime(box, "nl/nodelist.002", 1798600000);
    // The latest date of the three goes to the four-digit name, so it would win if more than three
    // digits were let through.
    setFileTime(box, "nl/NODELIST.0003", 1799000000);
    RunResult r = compile(box, {"nl/NODELIST"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("nl/nodelist.002: 2 systems\n"), std::string::npos) << r.output;
    EXPECT_EQ(box.read("pelorin.ndx"), entry(2, 2, 0, 1) + entry(2, 2, 2002, 0));

    // Same date: the higher day number.
    setFileTime(box, "nl/NODELIST.360", 1798600000);
    // Both daily lists now have the date 1798600000, so 360 beats 002.
    r = compile(box, {"nl/NODELIST"});
    EXPECT_NE(r.output.find("nl/NODELIST.360: 2 systems\n"), std::string::npos) << r.output;

    // A file of the name itself is read as it is.
    box.write("nl/NODELIST", crlf({kZoneLine}));
    r = compile(box, {"nl/NODELIST"});
    EXPECT_NE(r.output.find("nl/NODELIST: 1 system\n"), std::string::npos) << r.output;
}

TEST(Pelondx, AFailedWriteLeavesNothingHalfWritten) {
    // The second part counts the calls: write:1 hits the first record and write:9 one in the
    // middle of the 14. The faults run from opening the temporary file to the rename, and none may
    // touch the index in place.
    const std::vector<std::string> faults = {
        "open:1:28:*.tmp",  // the temporary file
        "write:1:28",       // first record
        "write:9:28",       // a record in the middle
        "shortwrite:5:28",  // half a record
        "close:1:5",        // the data cannot be flushed
        "rename:1:13",
        "read:1:5",  // the list cannot be read: nothing usable
    };
    // Without an old index a failed run must not leave a new one either, nor a partial one under
    // the temporary name.
    for (bool hadIndex : {true, false}) {
        for (const std::string& fault : faults) {
            Sandbox box;
            box.write("NODELIST.352", kRealList);
            if (hadIndex) box.write("pelorin.ndx", entry(1, 2, 3, 0));
            RunResult r = compile(box, {"NODELIST.352"}, {"PELORIN_FAULTS=" + fault});
            EXPECT_EQ(r.exitCode, 1) << fault << "\n" << r.output;
            EXPECT_NE(r.output.find("pelorin.ndx not"), std::string::npos) << r.output;
            EXPECT_EQ(box.exists("pelorin.ndx"), hadIndex) << fault;
            if (hadIndex) {
                EXPECT_EQ(box.read("pelorin.ndx"), entry(1, 2, 3, 0)) << fault;
            }
            EXPECT_EQ(otherFiles(box, {"NODELIST.352", "pelorin.ndx"}), std::vector<std::string>{})
                << fault;
        }
    }
}

TEST(Pelondx, ReplacingTheIndexKeepsItsPermissions) {
    Sandbox box;
    box.write("NODELIST.352", kRealList);
    box.write("pelorin.ndx", entry(1, 2, 3, 0));
    // The new index arrives by rename, so it is a new file with a mode of its own; 0640 survives
    // only if the mode is carried over from the old one.
    ASSERT_EQ(chmod(box.path("pelorin.ndx").c_str(), 0640), 0);
    RunResult r = compile(box, {"NODELIST.352"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    struct stat st;
    ASSERT_EQ(stat(box.path("pelorin.ndx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(box.read("pelorin.ndx"), kRealIndex);
}

TEST(Pelondx, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string output;  // the start of it
    };
    // Only the start is compared, so the help may go on after its usage line. A wrong command line
    // gives 2, told apart from the 1 of a run that read no system, and none of these runs may
    // create an index.
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: pelondx [-q] [-o INDEX] NODELIST...\n"},
        {{"--version"}, 0, "pelondx (Pelorin) 3.07/386\n"},
        {{"-V"}, 0, "pelondx (Pelorin) 3.07/386\n"},
        {{"-h"}, 0, "Usage: pelondx [-q] [-o INDEX] NODELIST...\n"},
        {{}, 2, "pelondx: no nodelist given\nTry 'pelondx --help'.\n"},
        {{"-x", "list"}, 2, "pelondx: unknown option '-x'\n"},
        {{"list", "-o"}, 2, "pelondx: option -o needs a value\n"},
        {{"list", "--output"}, 2, "pelondx: option --output needs a value\n"},
        {{"--bogus", "list"}, 2, "pelondx: unknown option '--bogus'\n"},
        {{"--output=", "list"}, 2, "pelondx: the index name is empty\n"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        RunResult r = compile(box, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_EQ(r.output.substr(0, c.output.size()), c.output);
        EXPECT_FALSE(box.exists("pelorin.ndx"));
    }
}

TEST(Pelondx, TheTrackerFindsTheSystemsOfACompiledIndex) {
    Sandbox box;
    layNode(box);
    box.write("NODELIST.352", kRealList);
    // Fatal, as without an index the checks below would say nothing about listed systems.
    ASSERT_EQ(compile(box, {"NODELIST.352"}).exitCode, 0);
    // JNE jumps past the OUTLOG when the address isn't listed, so each log line appears only for a
    // listed side. The sender and the recipient are tested in turn, and the label "to" lets the
    // second test run whatever the first gave.
    box.write("listed.scr", std::string("NOBREAK\nFROMLISTED\nJNE to\nOUTLOG from listed\n"
                                        ":to\nTOLISTED\nJNE end\nOUTLOG to listed\n:end\n"));
    box.write("pelorin.msk", layScriptEntry("listed.scr"));
    // 1:123/456 and 2:5020/1042 are plain nodes of the two zones in kRealList. The header gets
    // only net and node here; the zones are given in INTL, destination first.
    HeaderFields h;
    h.fromUserName = "Carol Far";
    h.toUserName = "Demo Sysop";
    h.origNet = 123;
    h.origNode = 456;
    h.destNet = 5020;
    h.destNode = 1042;
    box.write("netmail/1.msg", layMessage(h, kludge("INTL 2:5020/1042 1:123/456") +
                                                 kludge("MSGID: 1:123/456 00000001") + "Hello\r"));
    // A point of a listed node counts as listed; net 5099 is not in the list.
    h.origNet = 5099;
    h.origNode = 7;
    h.destNet = 5020;
    h.destNode = 1042;
    box.write("netmail/2.msg",
              layMessage(h, kludge("INTL 2:5020/1042 2:5099/7") + kludge("TOPT 3") +
                                kludge("MSGID: 2:5099/7 00000002") + "Hello\r"));
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Each side is checked from two ends: where the script's own line must be there the tracker's
    // Unlisted line must not, and for the sender of 2.msg it is the reverse.
    EXPECT_TRUE(hasEntry(box, "- PLRN netmail/1.msg from listed"));
    EXPECT_TRUE(hasEntry(box, "- PLRN netmail/1.msg to listed"));
    EXPECT_FALSE(hasEntry(box, "^ PLRN netmail/1.msg Unlisted From Address"));
    EXPECT_FALSE(hasEntry(box, "^ PLRN netmail/1.msg Unlisted To Address"));
    EXPECT_TRUE(hasEntry(box, "^ PLRN netmail/2.msg Unlisted From Address"));
    EXPECT_FALSE(hasEntry(box, "- PLRN netmail/2.msg from listed"));
    EXPECT_TRUE(hasEntry(box, "- PLRN netmail/2.msg to listed"));
}

}  // namespace
}  // namespace fixtures
