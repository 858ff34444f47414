/*
 * Runs the built program in a sandbox whose start-up files are missing, cut short, foreign or too
 * large, and checks how far it gets. The configuration comes first and must be whole; in the lists
 * read after it, a fault either ends the run with a set exit code or leaves at most a warning and
 * lets it go on. The tests lay a node, then spoil files of it, run the program and compare exit
 * code, output and log. Memory limits are set through a shell that starts the program.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixtures/sanitizer.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

const std::string kBanner = "Pelorin 3.07/386 - netmail tracker for FidoNet nodes\n";

// Takes its argument by value, so the record handed in stays whole for the next case. Callers pass
// sizes below the record's, since resize would otherwise pad with zeros.
Bytes cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(Loader, UnusableConfigurationStopsWithExitOneBeforeAnythingIsLoaded) {
    // The console's line, then the reason on stderr.
    const auto refused = [](const std::string& reason) {
        return "Fatal : " + reason + "\npelorun: " + reason + "\n";
    };
    const std::string cantOpen = refused("Can't open pelorin.cfg");
    const std::string notOurs = refused("File pelorin.cfg is not a Pelorin configuration file");
    const std::string badVersion = refused("Invalid Pelorin configuration version ID");
    Bytes good = layMainConfig(nodeConfig());
    CfgFields lower = nodeConfig();
    lower.magic = "pelorin";
    CfgFields version2 = nodeConfig();
    version2.versionId = 2;
    Bytes eighthByte = good;
    // Index 7 holds the zero that ends the seven-letter magic; a letter there makes the name run
    // on.
    eighthByte[7] = 'S';
    Bytes noise(2065);
    // The full length of 2065 bytes leaves just the content to refuse. The formula gives the same
    // bytes in every run: 11, 48, 85 and so on, with 270 at index 7 stored as 14.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 37 + 11);

    struct Case {
        const char* name;
        bool present;
        Bytes cfg;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"missing", false, {}, cantOpen},
        {"empty", true, {}, notOurs},
        {"one byte", true, cut(good, 1), notOurs},
        {"lower-case magic", true, layMainConfig(lower), notOurs},
        {"8th byte not zero", true, eighthByte, notOurs},
        {"random bytes", true, noise, notOurs},
        {"version 2", true, layMainConfig(version2), badVersion},
        // A record cut short is refused whatever its version says.
        {"magic without its zero", true, cut(good, 7), notOurs},
        {"cut after magic", true, cut(good, 8), notOurs},
        {"cut after version", true, cut(good, 12), notOurs},
        {"one byte short", true, cut(good, 2064), notOurs},
        {"one byte short, version 2", true, cut(layMainConfig(version2), 2064), notOurs},
    };
    for (const Case& c : cases) {
        Sandbox box;
        layNode(box);
        if (c.present)
            box.write("pelorin.cfg", c.cfg);
        else
            std::remove(box.path("pelorin.cfg").c_str());
        RunResult r = runProgram(PELORUN_PATH, {}, box.dir());
        EXPECT_EQ(r.exitCode, 1) << c.name;
        // Equality with the whole output also shows that no Loading line was printed, so no list
        // had been started.
        EXPECT_EQ(r.output, kBanner + c.output) << c.name;
        EXPECT_FALSE(box.exists("pelorin.bsy")) << c.name;
        EXPECT_FALSE(box.exists("pelorin.log")) << c.name;
    }
}

TEST(Loader, ConfigurationLongerThanItsRecordIsRead) {
    Sandbox box;
    layNode(box);
    Bytes cfg = layMainConfig(nodeConfig());
    cfg.push_back('x');
    box.write("pelorin.cfg", cfg);
    RunResult r = runProgram(PELORUN_PATH, {}, box.dir());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(hasEntry(box, "^ PLRN  Nothing to do"));
}

TEST(Loader, FatalListFilesLogTheirErrorAndExit) {
    struct Case {
        const char* name;
        const char* file;
        bool present;
        Bytes bytes;
        int exitCode;
        std::string entry;
    };
    const std::string ndxBad =
        "! PLRN  File pelorin.ndx is empty or corrupt, run nodelist compiler.";
    const std::string dmnBad = "! PLRN  File pelorin.dmn is empty or corrupt, run setup utility.";
    Bytes domain = layDomainRecord({"@fidonet", "out", 1, 1, 2, "2"});
    // A cut to 7 leaves the 8-byte index entry incomplete, and 768 is one short of the 769-byte
    // domain record.
    const std::vector<Case> cases = {
        {"empty ndx", "pelorin.ndx", true, {}, 4, ndxBad},
        {"ndx one byte short", "pelorin.ndx", true, cut(layNodeIndexEntry(2, 5020, 1), 7), 4,
         ndxBad},
        {"dmn missing",
         "pelorin.dmn",
         false,
         {},
         6,
         "! PLRN  Can't open pelorin.dmn, run setup utility.: No such file or directory"},
        {"empty dmn", "pelorin.dmn", true, {}, 6, dmnBad},
        {"dmn one byte short", "pelorin.dmn", true, cut(domain, 768), 6, dmnBad},
        {"dmn cut mid-record", "pelorin.dmn", true, cut(domain, 300), 6, dmnBad},
    };
    for (const Case& c : cases) {
        Sandbox box;
        layNode(box);
        if (c.present)
            box.write(c.file, c.bytes);
        else
            std::remove(box.path(c.file).c_str());
        RunResult r = runProgram(PELORUN_PATH, {}, box.dir());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        std::vector<std::string> log = logEntries(box);
        ASSERT_FALSE(log.empty()) << c.name;
        // The fatal entry has to be the last one: no closing summary follows it as in a run that
        // completes.
        EXPECT_EQ(log.back(), c.entry) << c.name;
        // The console shows the entry without its first 8 characters, the level mark and the PLRN
        // column, behind the word Error.
        EXPECT_NE(r.output.find("Error : " + c.entry.substr(8) + "\n"), std::string::npos)
            << c.name;
        EXPECT_FALSE(box.exists("pelorin.bsy")) << c.name;
    }
}

TEST(Loader, OptionalFilesOnlyWarnOrStaySilent) {
    Sandbox box;
    layNode(box);
    // A missing index is only a warning, whereas an empty one ends the run with exit code 4.
    std::remove(box.path("pelorin.ndx").c_str());
    box.write("pelorin.msk", cut(layScriptEntry("a.scr"), 200));
    // This is the silent case: neither the log nor the console output expected below holds a line
    // on the cut pelorin.aka.
    box.write("pelorin.aka", cut(layAkaRecord("2", "5020", "2:5020/100.1"), 764));
    RunResult r = runProgram(PELORUN_PATH, {}, box.dir());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(
        logEntries(box),
        (std::vector<std::string>{
            "^ PLRN  Can't open pelorin.ndx, run nodelist compiler.: No such file or directory",
            "^ PLRN  File pelorin.msk is empty or corrupt, scaning without any user script.",
            "^ PLRN  Nothing to do", "# PLRN  " + kNothingDoneText}));
    EXPECT_EQ(
        secondsBlanked(r.output),
        kBanner +
            "Loading PELORIN.NDX...\n"
            "Warning : Can't open pelorin.ndx, run nodelist compiler.: No such file or directory\n"
            "Loading PELORIN.MSK...\n"
            "Warning : File pelorin.msk is empty or corrupt, scaning without any user script.\n"
            "Loading PELORIN.DMN...\n"
            "Warning : Nothing to do\n\n" +
            kNothingDone);
}

TEST(Loader, LoggedFailuresNeedAWritableLogOnlyWhenTheirLevelIsRecorded) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    // The empty index produces an error to log, and logging it fails because the directory does
    // not exist. Exit code 7 then takes the place of the 4 that the index alone would give.
    cfg.logFile = "missing/dir/pelorin.log";
    layNode(box, cfg);
    box.write("pelorin.ndx", Bytes{});
    RunResult r = runProgram(PELORUN_PATH, {}, box.dir());
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.output, kBanner +
                            "Loading PELORIN.NDX...\n"
                            "Fatal : Can't Open/Create Log File missing/dir/pelorin.log\n"
                            "pelorun: can't write missing/dir/pelorin.log: No such file or "
                            "directory\n");
    EXPECT_FALSE(box.exists("pelorin.bsy"));

    cfg.logMask = 0x0002;  // warnings only: the index error is not logged, yet it ends the run
    layNode(box, cfg);
    box.write("pelorin.ndx", Bytes{});
    r = runProgram(PELORUN_PATH, {}, box.dir());
    EXPECT_EQ(r.exitCode, 4);
    // With errors masked out the console's Error line is missing too, and the reason is left on
    // stderr alone.
    EXPECT_EQ(r.output,
              kBanner +
                  "Loading PELORIN.NDX...\n"
                  "pelorun: File pelorin.ndx is empty or corrupt, run nodelist compiler.\n");
}

}  // namespace
}  // namespace fixtures

namespace fixtures {
namespace {

TEST(Loader, ListThatDoesNotFitInMemoryEndsTheRun) {
#ifdef PELORIN_ASAN
    GTEST_SKIP() << "address space limits do not work with the sanitizer";
#endif
    struct Case {
        const char* file;
        std::string entry;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"pelorin.ndx", "! PLRN  Not Enough memmory to load pelorin.ndx.", 2},
        {"pelorin.msk", "! PLRN  Not Enough memmory to load pelorin.msk.", 2},
        {"pelorin.dmn", "! PLRN  Not Enough memmory to load pelorin.dmn.", 2},
        {"pelorin.aka", "! PLRN  Not Enough memmory to load pelorin.aka.", 8},
        {"pelorin.lnk", "! PLRN  Not Enough memmory to load pelorin.lnk.", 8},
    };
    for (const Case& c : cases) {
        Sandbox box;
        layNode(box);
        // Whole records, far more than the address space allows.
        box.write(c.file, Bytes{});
        // Growing an existing file with truncate leaves a hole, so on file systems with sparse
        // files the 128 MiB cost hardly any disk space. The empty file has to be written first, as
        // truncate creates none.
        ASSERT_EQ(truncate(box.path(c.file).c_str(), 128L << 20), 0);
        // The limit counts in KiB: 49152 is 48 MiB, well below the 128 MiB file. exec puts the
        // program in the shell's place, so it keeps the limit and its exit code is the one
        // returned.
        std::string command = std::string("ulimit -v 49152; exec '") + PELORUN_PATH + "'";
        RunResult r = runProgram("/bin/sh", {"-c", command}, box.dir());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.file << "\n" << r.output;
        std::vector<std::string> log = logEntries(box);
        ASSERT_FALSE(log.empty()) << c.file;
        EXPECT_EQ(log.back(), c.entry) << c.file;
        EXPECT_FALSE(box.exists("pelorin.bsy")) << c.file;
    }
}

// The index is looked up in its own records, in address order: 2 million
// distinct nodes (16 MB), out of order, need no more room than that.
TEST(Loader, LargeIndexNeedsNoRoomBeyondItsRecords) {
#ifdef PELORIN_ASAN
    GTEST_SKIP() << "address space limits do not work with the sanitizer";
#endif
    Bytes distinctNodes;
    distinctNodes.reserve(16000000);
    // The test comes before the decrement, so i runs from 1999999 down to 0 in the body. The upper
    // bits become the net and the lower 16 the node: 1999999 gives net 30, node 33919. No pair
    // occurs twice, and they lie in descending order.
    for (uint32_t i = 2000000; i-- > 0;) {
        Bytes e = layNodeIndexEntry(1, static_cast<uint16_t>(i >> 16), static_cast<uint16_t>(i));
        distinctNodes.insert(distinctNodes.end(), e.begin(), e.end());
    }
    Sandbox box;
    layNode(box);
    box.write("pelorin.ndx", distinctNodes);
    // Of the 48 MiB the records take 16 MB. An extra table of 24 bytes a node would need 48 MB
    // more and could not fit.
    std::string command = std::string("ulimit -v 49152; exec '") + PELORUN_PATH + "'";
    RunResult r = runProgram("/bin/sh", {"-c", command}, box.dir());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> log = logEntries(box);
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.back().starts_with("# PLRN  Run ended: ")) << log.back();
}

}  // namespace
}  // namespace fixtures
