// pelocfg without a terminal: --export and --import of the text
// configuration, --help, --version and -C.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tracker_node.h"

#ifdef PELOCFG_PATH

namespace fixtures {
namespace {

// Runs pelocfg in the sandbox directory; paths in `args` are relative to it until -C changes the
// directory. `env` passes extra variables such as PELORIN_FAULTS, which makes a chosen file
// operation fail.
RunResult pelocfg(const Sandbox& box, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {}) {
    return runProgram(PELOCFG_PATH, args, box.dir(), env);
}

// Built from the whole range, so zero bytes inside the records are kept and the result can be
// compared with what box.read returns.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Takes the defaults of a new setup and sets fields to values that are easily lost on the way
// through text: bytes that are not ASCII, numbers above 32767 and masks with high bits.
CfgFields nodeFields() {
    CfgFields f = setupDefaultCfg();
    f.scanMask = "/var/spool/fido/netmail/*.msg";
    f.mainAddress = "2:5020/1042";
    f.utcOffset = "3";  // kept as it stands: only the dialog normalises
    f.outbound = "/var/spool/fido/out";
    f.killAnswers = 1;
    // The first four bytes are not valid UTF-8, which TOML text has to be, so the export must
    // write this name as an array of bytes.
    f.sysopName = "\x8F\xA5\xE2\xF0 Sysop";
    f.uueDepth = 40000;
    f.updateLastread = 2;
    f.nonStdFlags = "NPD,RQ";
    f.afterDeleteMove = 1;
    // 0xFC81 has bits 0, 7 and 10 to 15 set. The export writes them from the lowest up: "Error",
    // "Debug", then "bit10" for a bit without a name.
    f.logMask = 0xFC81;
    f.pktOutbound = "/var/spool/fido/pkt";
    f.clearBeforePack = 0x8001;
    f.setAfterPack = 0x0400;
    return f;
}

// The exact bytes of four control files. pelorin.lnk is not among them; the test about passwords
// lays and compares it itself.
struct ControlFiles {
    Bytes cfg, msk, dmn, aka;
};

// Includes a script name with a blank and an empty domain record between two filled ones, which
// has to keep its place through export and import.
ControlFiles nodeFiles() {
    return {layMainConfig(nodeFields()),
            layScriptEntry("scripts/a.scr") + layScriptEntry("b c.scr"),
            layDomainRecord({"@fidonet", "/var/spool/fido/out", 1, 1, 2, "1,2,3,4,5,6"}) +
                layDomainRecord({}) + layDomainRecord({"@othernet", "/out2", 0, 0, 99, "99"}),
            layAkaRecord("1", "123", "1:123/4567") + layAkaRecord("21", "1", "21:1/100.3")};
}

void layFiles(const Sandbox& box, const std::string& dir, const ControlFiles& f) {
    box.mkdir(dir);
    box.write(dir + "/pelorin.cfg", f.cfg);
    box.write(dir + "/pelorin.msk", f.msk);
    box.write(dir + "/pelorin.dmn", f.dmn);
    box.write(dir + "/pelorin.aka", f.aka);
}

// Compares whole files byte for byte, so it serves both to show that an import wrote the right
// bytes and that a refused one changed nothing.
void expectFiles(const Sandbox& box, const std::string& dir, const ControlFiles& f) {
    EXPECT_EQ(box.read(dir + "/pelorin.cfg"), text(f.cfg));
    EXPECT_EQ(box.read(dir + "/pelorin.msk"), text(f.msk));
    EXPECT_EQ(box.read(dir + "/pelorin.dmn"), text(f.dmn));
    EXPECT_EQ(box.read(dir + "/pelorin.aka"), text(f.aka));
}

// Only the control files and what the test put there.
std::vector<std::string> names(const Sandbox& box, const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(box.path(dir)))
        out.push_back(e.path().filename());
    // A directory iterator gives its entries in no fixed order, so they are sorted before a test
    // compares them with a list.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ConfigTools, ExportThenImportGivesTheMeaningfulBytesBack) {
    Sandbox box;
    ControlFiles files = nodeFiles();
    // `files` stays as the result to expect; `withJunk` is what gets exported.
    ControlFiles withJunk = files;
    // Bytes after a terminator mean nothing; a script entry with an empty
    // name and an address record with an empty field are what the saver drops.
    withJunk.cfg[12 + 40] = 'Z';      // scanMask at 12
    // The name is 10 characters long, so offset 200 lies well behind its terminator, just as
    // offset 40 does for the 29 characters of scanMask.
    withJunk.cfg[1289 + 200] = 0xFF;  // sysopName at 1289
    withJunk.msk = layScriptEntry("") + withJunk.msk;
    // Byte 100 falls into the empty entry that was just put in front, behind its terminator. The
    // name stays empty, so the entry must still be dropped.
    withJunk.msk[100] = 'j';
    withJunk.aka = withJunk.aka + layAkaRecord("2", "", "2:5020/1");
    // The damaged bytes go into "from", while the imports below are compared with the undamaged
    // `files`.
    layFiles(box, "from", withJunk);

    // pelocfg changes to "from" first, so "../node.toml" is the sandbox's own node.toml.
    RunResult out = pelocfg(box, {"-C", "from", "--export", "../node.toml"});
    ASSERT_EQ(out.exitCode, 0) << out.output;
    EXPECT_EQ(out.output, "");
    EXPECT_FALSE(box.exists("from/pelorin.bsy"));
    const std::string toml = box.read("node.toml");
    EXPECT_NE(toml.find("sysopName = [0x8F, 0xA5, 0xE2, 0xF0, 0x20, 0x53"), std::string::npos)
        << toml;
    EXPECT_NE(toml.find("logMask = [\"Error\", \"Debug\", \"bit10\","), std::string::npos);

    // The import starts from an empty directory, so each of the files found there afterwards was
    // made by it.
    box.mkdir("to");
    RunResult in = pelocfg(box, {"--directory", "to", "--import", "../node.toml"});
    ASSERT_EQ(in.exitCode, 0) << in.output;
    EXPECT_EQ(in.output, "");
    expectFiles(box, "to", files);
    // No busy file and no temporary file may remain, and without any link no pelorin.lnk appears.
    EXPECT_EQ(names(box, "to"), (std::vector<std::string>{"pelorin.aka", "pelorin.cfg",
                                                          "pelorin.dmn", "pelorin.msk"}));

    // Through standard output and standard input, the same text.
    box.mkdir("piped");
    // A pipeline returns the exit code of its last command, here the import; a failed export would
    // show in the files compared below.
    RunResult piped = runProgram("/bin/sh",
                                 {"-c", std::string(PELOCFG_PATH) + " -C from --export - | " +
                                            PELOCFG_PATH + " -C piped --import -"},
                                 box.dir());
    EXPECT_EQ(piped.exitCode, 0) << piped.output;
    expectFiles(box, "piped", files);
}

// The links' passwords: pelorin.lnk comes back byte for byte and for its
// owner alone, and an export that holds a password is made for its owner
// alone as well, whatever the umask lets through.
TEST(ConfigTools, LinkPasswordsTravelOnlyInFilesOfTheOwner) {
    Sandbox box;
    layFiles(box, "from", nodeFiles());
    // The second link has an empty password and must come back all the same.
    const Bytes lnk =
        layLinkRecord("2:5020/999", "S3cret") + layLinkRecord("1:123/4567@fidonet", "");
    box.write("from/pelorin.lnk", lnk);
    const auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    // Returns the mode bits of a file in the sandbox for comparison with the expected ones.
    const auto mode = [&box](const std::string& name) {
        return std::filesystem::status(box.path(name)).permissions();
    };

    // The argument after the shell text becomes $0, which hands over the program's path without
    // quoting it into the text. With umask 0 nothing is masked, so a mode of 0600 can come only
    // from pelocfg itself.
    RunResult out = runProgram(
        "/bin/sh", {"-c", "umask 0 && exec \"$0\" -C from --export ../node.toml", PELOCFG_PATH},
        box.dir());
    ASSERT_EQ(out.exitCode, 0) << out.output;
    EXPECT_NE(box.read("node.toml")
                  .find("[[link]]\naddress = \"2:5020/999\"\n"
                        "packetPassword = \"S3cret\"\n"),
              std::string::npos)
        << box.read("node.toml");
    EXPECT_EQ(mode("node.toml"), ownerOnly);

    box.mkdir("to");
    RunResult in = runProgram(
        "/bin/sh", {"-c", "umask 0 && exec \"$0\" -C to --import ../node.toml", PELOCFG_PATH},
        box.dir());
    ASSERT_EQ(in.exitCode, 0) << in.output;
    EXPECT_EQ(box.read("to/pelorin.lnk"), text(lnk));
    EXPECT_EQ(mode("to/pelorin.lnk"), ownerOnly);
    // The tight mode belongs to the file with passwords; pelorin.cfg, written by the same import,
    // stays readable for others.
    EXPECT_EQ(mode("to/pelorin.cfg") & std::filesystem::perms::others_read,
              std::filesystem::perms::others_read);

    // Without a password nothing is secret: the export keeps the usual mode.
    box.write("to/pelorin.lnk", layLinkRecord("2:5020/999", ""));
    out = runProgram("/bin/sh",
                     {"-c", "umask 0 && exec \"$0\" -C to --export ../open.toml", PELOCFG_PATH},
                     box.dir());
    ASSERT_EQ(out.exitCode, 0) << out.output;
    EXPECT_EQ(mode("open.toml") & std::filesystem::perms::others_read,
              std::filesystem::perms::others_read);
}

TEST(ConfigTools, ImportProblemsAreReportedWithLinesAndNothingIsWritten) {
    Sandbox box;
    layFiles(box, ".", nodeFiles());
    box.write("bad.toml",
              "scripts = ['a.scr']\n"
              "[config]\n"
              "uueDepth = 99999\n"
              "utcOffset = 'Moscow'\n"
              "sysopName = '" +
                  std::string(300, 'x') +
                  "'\n"
                  "colour = 'blue'\n");
    RunResult r = pelocfg(box, {"--import", "bad.toml"});
    EXPECT_EQ(r.exitCode, 1);
    // All four problems are reported in one go and in the order of their lines, and the closing
    // line says that nothing was written.
    EXPECT_EQ(r.output,
              "bad.toml:3: uueDepth takes a whole number from 0 to 65535.\n"
              "bad.toml:4: utcOffset takes hours from -12 to +14, whole or with quarter hours: +3, "
              "+5:30, +0545 or -3:30.\n"
              "bad.toml:5: sysopName takes a text of at most 254 characters.\n"
              "bad.toml:6: unknown key \"colour\" in [config].\n"
              "pelocfg: nothing written\n");
    expectFiles(box, ".", nodeFiles());

    box.write("syntax.toml", "[config]\nscanMask = 'open\n");
    r = pelocfg(box, {"--import", "syntax.toml"});
    EXPECT_EQ(r.exitCode, 1);
    // "syntax.toml:2:" has 14 characters. Only the file and line are compared; the wording after
    // them is left open.
    EXPECT_EQ(r.output.substr(0, 14), "syntax.toml:2:") << r.output;

    r = pelocfg(box, {"--import", "missing.toml"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "pelocfg: can't read missing.toml: No such file or directory\n");
    expectFiles(box, ".", nodeFiles());
    // Besides the four control files there are just the two texts the test wrote: a refused import
    // leaves no other file behind.
    EXPECT_EQ(names(box, "."),
              (std::vector<std::string>{"bad.toml", "pelorin.aka", "pelorin.cfg", "pelorin.dmn",
                                        "pelorin.msk", "syntax.toml"}));
}

// A fragment with only [config]: --merge keeps the lists byte for byte, a
// plain import empties them and says so.
TEST(ConfigTools, MergeKeepsWhatTheFileLeavesOutAndAPlainImportSaysWhatItEmptied) {
    Sandbox box;
    const ControlFiles files = nodeFiles();
    layFiles(box, ".", files);
    box.write("part.toml", "[config]\nsysopName = 'New Sysop'\nutcOffset = '+5:45'\n");
    RunResult r = pelocfg(box, {"--import", "part.toml", "--merge"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");
    // The expected configuration is the old one with the two keys of part.toml replaced; any other
    // field that changed would show in the comparison.
    CfgFields merged = nodeFields();
    merged.sysopName = "New Sysop";
    merged.utcOffset = "+5:45";
    EXPECT_EQ(box.read("pelorin.cfg"), text(layMainConfig(merged)));
    EXPECT_EQ(box.read("pelorin.msk"), text(files.msk));
    EXPECT_EQ(box.read("pelorin.aka"), text(files.aka));
    // The domain list is written as the saver writes it (the empty record
    // in the middle stays), so the same bytes.
    EXPECT_EQ(box.read("pelorin.dmn"), text(files.dmn));

    r = pelocfg(box, {"--import", "part.toml"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The count of 3 domains includes the empty record in the middle. Each list is named with the
    // number of entries it lost, and the warning about domains follows.
    EXPECT_EQ(r.output,
              "pelocfg: scripts emptied: it held 2 entries (--merge keeps what the file leaves "
              "out)\n"
              "pelocfg: [[domain]] emptied: it held 3 entries (--merge keeps what the file leaves "
              "out)\n"
              "pelocfg: [[aka]] emptied: it held 2 entries (--merge keeps what the file leaves "
              "out)\n"
              "pelocfg: warning: no [[domain]]: pelorun stops with exit code 6 until one is "
              "added\n");
    EXPECT_EQ(box.read("pelorin.msk"), "");

    // Nothing to empty, nothing said; --merge without --import is a usage error.
    r = pelocfg(box, {"--import", "part.toml"});
    EXPECT_EQ(r.output,
              "pelocfg: warning: no [[domain]]: pelorun stops with exit code 6 until "
              "one is added\n");
    r = pelocfg(box, {"--merge", "--export", "out.toml"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output, "pelocfg: --merge goes with --import\nTry pelocfg --help.\n");

    // A merge into control files that cannot be read writes nothing.
    layFiles(box, ".", files);
    // The fault makes reading pelorin.msk fail. A merge has to know the old contents to keep them,
    // so it must stop instead of taking the list as empty.
    r = pelocfg(box, {"--import", "part.toml", "--merge"}, {"PELORIN_FAULTS=read:1:5:pelorin.msk"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("pelocfg: nothing written\n"), std::string::npos) << r.output;
    expectFiles(box, ".", files);
}

// Texts that crashed the parser or reached the terminal: each is refused
// with its line, its control bytes made visible, and nothing is written.
TEST(ConfigTools, HostileTomlIsRefusedWithItsLineAndNothingIsWritten) {
    // Builds the long inputs: repeat("a.", 50000) followed by "a" is a key of 50001 parts, against
    // a limit of 16.
    auto repeat = [](const std::string& part, size_t times) {
        std::string out;
        for (size_t i = 0; i < times; ++i) out += part;
        return out;
    };
    // `output` is what pelocfg prints before its closing line. The comment text of 2 * 1024 * 1024
    // characters is over the limit of 1048576 bytes, and is refused although it sets nothing.
    const struct Case {
        std::string text;
        std::string output;
    } cases[] = {
        {"[config]\n" + repeat("a.", 50000) + "a = 1\n",
         "in.toml:2: a key or table name of more than 16 parts.\n"},
        {"[" + repeat("a.", 50000) + "a]\n",
         "in.toml:1: a key or table name of more than 16 parts.\n"},
        {"x = " + repeat("[", 50000) + repeat("]", 50000) + "\n",
         "in.toml:1: arrays and tables nested deeper than 16 levels.\n"},
        {"# " + std::string(size_t{2} * 1024 * 1024, 'x') + "\n",
         "in.toml:1: the text is larger than 1048576 bytes, more than a configuration holds.\n"},
        {"[config]\n\"\\u001b[2J\\u001b]0;owned\\u0007\" = 1\n",
         "in.toml:2: unknown key \"\\x1B[2J\\x1B]0;owned\\x07\" in [config].\n"},
        {"\"\\u009b31m\\r\" = 1\n",
         "in.toml:1: unknown key \"\xC2\x9B"
         "31m\\x0D\".\n"},
    };
    for (const Case& c : cases) {
        // Each text gets a fresh sandbox, and both ways of importing run in it one after the
        // other, which works because neither may change a file.
        Sandbox box;
        const ControlFiles files = nodeFiles();
        layFiles(box, ".", files);
        box.write("in.toml", c.text);
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--import", "in.toml"}, {"--import", "in.toml", "--merge"}}) {
            RunResult r = pelocfg(box, args);
            EXPECT_EQ(r.exitCode, 1) << c.output;
            EXPECT_EQ(r.output, c.output + "pelocfg: nothing written\n");
            expectFiles(box, ".", files);
        }
    }
}

TEST(ConfigTools, BothHonourTheBusyFile) {
    Sandbox box;
    layFiles(box, ".", nodeFiles());
    // An empty text is a valid import, so the busy file is the one thing that can stop it.
    box.write("empty.toml", "");
    // "held" is not a process id, so the file does not count as stale and both commands must give
    // up with exit code 4.
    box.write("pelorin.bsy", "held");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--export", "out.toml"}, {"--import", "empty.toml"}}) {
        RunResult r = pelocfg(box, args);
        EXPECT_EQ(r.exitCode, 4) << args[0];
        EXPECT_EQ(r.output, "pelocfg: Pelorin is busy\n");
    }
    EXPECT_EQ(box.read("pelorin.bsy"), "held");
    EXPECT_FALSE(box.exists("out.toml"));
    expectFiles(box, ".", nodeFiles());

    // A stale one (a process id whose lock is free) is taken over, as the
    // setup takes it over.
    box.write("pelorin.bsy", "4242\n");
    RunResult r = pelocfg(box, {"--export", "out.toml"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "pelocfg: Removing stale pelorin.bsy (process 4242)\n");
    // After taking over the stale file, pelocfg also removes its own when it is done.
    EXPECT_FALSE(box.exists("pelorin.bsy"));
    EXPECT_TRUE(box.exists("out.toml"));
}

TEST(ConfigTools, ExportReportsWhatTheSetupWouldAsk) {
    Sandbox box;
    CfgFields f = nodeFields();
    f.versionId = 2;
    box.write("pelorin.cfg", layMainConfig(f));
    RunResult r = pelocfg(box, {"--export", "out.toml"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "pelocfg: Invalid Pelorin configuration version ID.\n");
    // The version is set back so that the wrong magic is the one thing left to refuse.
    f.versionId = 1;
    f.magic = "PELORIX";
    box.write("pelorin.cfg", layMainConfig(f));
    r = pelocfg(box, {"--export", "out.toml"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "pelocfg: File pelorin.cfg is not a Pelorin configuration file\n");
    // Checked after both refused exports: neither may leave an output file or a busy file.
    EXPECT_FALSE(box.exists("out.toml"));
    EXPECT_FALSE(box.exists("pelorin.bsy"));

    // A control file that cannot be read whole is not exported as empty.
    layFiles(box, ".", nodeFiles());
    r = pelocfg(box, {"--export", "out.toml"}, {"PELORIN_FAULTS=read:4:5"});
    EXPECT_EQ(r.exitCode, 1);
    // rfind with position 0 tests for a beginning. The name behind "pelorin." is left open, as the
    // fault is not tied to one file.
    EXPECT_EQ(r.output.rfind("pelocfg: Can't read pelorin.", 0), 0u) << r.output;
    EXPECT_FALSE(box.exists("out.toml"));

    // Without pelorin.cfg the export is not an error: it writes the defaults, says so and exits
    // with 0, unlike the cases above where the file exists but is wrong.
    std::remove(box.path("pelorin.cfg").c_str());
    r = pelocfg(box, {"--export", "out.toml"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "pelocfg: no pelorin.cfg here: exporting the values of a new setup\n");
    EXPECT_NE(box.read("out.toml").find("sysopName = \"SysOp\""), std::string::npos);
}

TEST(ConfigTools, WriteFailuresAreReported) {
    Sandbox box;
    layFiles(box, ".", nodeFiles());
    box.write("empty.toml", "");
    // The fault makes the first rename fail. The old pelorin.cfg must then be intact, which holds
    // as long as the new contents go to another file that is renamed over it at the end.
    RunResult r = pelocfg(box, {"--import", "empty.toml"}, {"PELORIN_FAULTS=rename:1:13"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.output, "pelocfg: Can't write pelorin.cfg\n");
    EXPECT_EQ(box.read("pelorin.cfg"), text(nodeFiles().cfg));
    EXPECT_FALSE(box.exists("pelorin.bsy"));

    // 28 is the error number that the message shows as "No space left on device". This failure
    // also gives exit code 5, and out.toml must not exist, not even in part.
    r = pelocfg(box, {"--export", "out.toml"}, {"PELORIN_FAULTS=rename:1:28"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.output, "pelocfg: can't write out.toml: No space left on device\n");
    EXPECT_FALSE(box.exists("out.toml"));

    // A configuration without domains is written, with a warning.
    r = pelocfg(box, {"--import", "empty.toml"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output,
              "pelocfg: warning: no [[domain]]: pelorun stops with exit code 6 until one is "
              "added\n");
    // An empty text sets no key, so the result is the default configuration of a new setup, byte
    // for byte.
    EXPECT_EQ(box.read("pelorin.cfg"), text(layMainConfig(setupDefaultCfg())));
    EXPECT_EQ(box.read("pelorin.dmn"), "");
}

TEST(ConfigTools, HelpVersionAndWrongArguments) {
    Sandbox box;
    // Arguments are read from left to right: "-h --bogus" prints the help before the wrong
    // argument is seen, while "--bogus -h" fails at once. In the same way -C fails before the
    // --help behind it is reached.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string output;  // its beginning
    } cases[] = {
        {{"--help"}, 0, "Usage: pelocfg [options]\n"},
        {{"-h", "--bogus"}, 0, "Usage: pelocfg [options]\n"},
        {{"-V"}, 0, "Pelorin 3.07/386 - setup of the control files\n"},
        {{"--version"}, 0, "Pelorin 3.07/386 - setup of the control files\n"},
        {{"--bogus", "-h"}, 3, "pelocfg: unknown argument --bogus\nTry pelocfg --help.\n"},
        {{"--export"}, 3, "pelocfg: missing value for --export\nTry pelocfg --help.\n"},
        {{"--merge"}, 3, "pelocfg: --merge goes with --import\nTry pelocfg --help.\n"},
        {{"--export", "a", "--import", "b"},
         3,
         "pelocfg: one --export or --import at a time\nTry pelocfg --help.\n"},
        {{"-C", "nowhere", "--help"},
         3,
         "pelocfg: can't change to directory nowhere: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        RunResult r = pelocfg(box, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
        // Compares just as many characters as the row gives, so the help text can grow without
        // touching this table.
        EXPECT_EQ(r.output.substr(0, c.output.size()), c.output);
    }
    // None of the calls may leave anything in the directory, neither a busy file nor a control
    // file.
    EXPECT_TRUE(std::filesystem::is_empty(box.dir()));
}

TEST(ConfigTools, OnlyTheSetupLinksTheTomlLibrary) {
    // ldd lists the shared libraries a program is linked with; on a system without it the test is
    // skipped instead of failing.
    if (!std::filesystem::exists("/usr/bin/ldd")) GTEST_SKIP() << "ldd is not installed";
    const RunResult tracker = runProgram("/usr/bin/ldd", {PELORUN_PATH}, "/");
    const RunResult setup = runProgram("/usr/bin/ldd", {PELOCFG_PATH}, "/");
    EXPECT_EQ(tracker.output.find("toml"), std::string::npos) << tracker.output;
    // Also guards the check before it: finding the library in pelocfg shows that the listing works
    // and that the search would have found it in pelorun.
    EXPECT_NE(setup.output.find("libtomlplusplus"), std::string::npos) << setup.output;
}

}  // namespace
}  // namespace fixtures

#endif
