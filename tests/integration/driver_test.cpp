/*
 * Drives the pelorun program from its command line and checks what a user or a calling script
 * sees: exit code, console text, log entries and the busy file. Most tests lay a node in a
 * Sandbox, change or add the files that matter, call run() and compare the output with the text
 * constants below. Where standard error must be seen apart from the console, runWithStderrFile()
 * sends it to a file. The signal tests need a run that is still going, so they use runAndSignal(),
 * which works on a background process.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "background_run.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

// The expected texts keep the program's own spelling, such as "Scaning", because they are compared
// character by character.
const std::string kBanner = "Pelorin 3.07/386 - netmail tracker for FidoNet nodes\n";
const std::string kLoading =
    "Loading PELORIN.NDX...\nLoading PELORIN.MSK...\nLoading PELORIN.DMN...\n";
const std::string kHelp =
    "Command line arguments:\n"
    " /H - Display this help message.\n"
    " /Q - Quiet mode.\n"
    " /F <mask> - Scan files using <mask> instead of configuration file mask.\n"
    " /S <script> - Execute only one script <script>.\n"
    " /U <fromdir> <todir> - Unpack PKT from directory <fromdir> to directory <todir>.\n";
// Blanks the progress line in place: a carriage return, 79 spaces over the old text, and a second
// return to column one. With 79 characters an 80-column terminal does not wrap to a new line.
const std::string kProgressClear = "\r" + std::string(79, ' ') + "\r";

// The sandbox is the working directory, so the relative names in arguments and control files are
// looked up there. `env` adds settings such as PELORIN_FAULTS for a single run.
RunResult run(const Sandbox& box, const std::vector<std::string>& args,
              const std::vector<std::string>& env = {}) {
    return runProgram(PELORUN_PATH, args, box.dir(), env);
}

// A busy node is a normal end, with exit code 0. The run must stop before it opens the log and
// must leave the other run's lock untouched.
TEST(Driver, BusyFileStopsTheRunAndIsLeftAlone) {
    Sandbox box;
    layNode(box);
    box.write("pelorin.bsy", "held by another run");
    RunResult r = run(box, {});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, kBanner + "Pelorin is busy\n");
    EXPECT_EQ(box.read("pelorin.bsy"), "held by another run");
    EXPECT_FALSE(box.exists("pelorin.log"));
}

TEST(Driver, BusyFileIsCreatedForTheRunAndRemovedAtItsEnd) {
    Sandbox box;
    layNode(box);
    RunResult r = run(box, {});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(box.exists("pelorin.bsy"));

    // When its removal fails the file stays behind, holding the run's process
    // id (the next run takes it over).
    r = run(box, {}, {"PELORIN_FAULTS=unlink:1:13:pelorin.bsy"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string left = box.read("pelorin.bsy");
    // A positive decimal number without leading zeros, then one newline, and nothing else in the
    // file.
    EXPECT_TRUE(std::regex_match(left, std::regex("[1-9][0-9]*\n"))) << left;
    // Clears what the earlier runs left. A "Nothing to do" in the old log could otherwise satisfy
    // the last check without the third run having got that far.
    std::remove(box.path("pelorin.bsy").c_str());
    std::remove(box.path("pelorin.log").c_str());

    // A lock that cannot be created is not reported; the run goes on.
    r = run(box, {}, {"PELORIN_FAULTS=open:1:13"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(hasEntry(box, "^ PLRN  Nothing to do"));
}

TEST(Driver, FirstPassEndsAtHelpUnknownOrMissingValueWithoutReadingControlFiles) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string output;
    };
    // The console's lines, then the reason on stderr.
    const auto refused = [](const std::string& reason) {
        return reason + "\nTry PELORIN /H.\npelorun: " + reason + "\n";
    };
    const std::string unknownX = refused("Unknown command line argument : /X");
    // Arguments are taken from left to right and the first decisive one ends the pass: "/H /X"
    // shows the help, while "/X /H" is refused. Values are consumed before that, so in "/S /X /X"
    // the first /X is the script name and only the second is unknown; /U swallows two in the same
    // way. A refusal quotes the option as typed, "/s" and not "/S".
    const std::vector<Case> cases = {
        {{"/H"}, 0, kHelp},
        {{"/h"}, 0, kHelp},
        {{"/X", "/H"}, 3, unknownX},
        {{"/H", "/X"}, 0, kHelp},
        {{"/Q", "/X"}, 3, unknownX},
        {{"netmail/*.msg"}, 3, refused("Unknown command line argument : netmail/*.msg")},
        {{"/F"}, 3, refused("Missing value for command line argument : /F")},
        {{"/s"}, 3, refused("Missing value for command line argument : /s")},
        {{"/U", "in"}, 3, refused("Missing value for command line argument : /U")},
        {{"/H", "/F"}, 0, kHelp},
        {{"/S", "/X", "/X"}, 3, unknownX},
        {{"/U", "/X", "/H", "/X"}, 3, unknownX},
    };
    for (const Case& c : cases) {
        // The exact output check below also proves that nothing was loaded, since a "Loading" line
        // or a complaint about a missing file would show up in it.
        Sandbox box;  // no control files at all
        RunResult r = run(box, c.args);
        std::string label = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.exitCode, c.exitCode) << label;
        EXPECT_EQ(r.output, kBanner + c.output) << label;
        EXPECT_FALSE(box.exists("pelorin.bsy")) << label;
    }
}

TEST(Driver, ValuesAreNeverTakenForOptions) {
    Sandbox box;
    layNode(box);
    RunResult r = run(box, {"/F", "/H"});  // /H is the scan mask here
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(hasEntry(box, "^ PLRN  Nothing to do"));

    // Were /H or /X read as options here, the run would end with the help text or exit code 3. The
    // closing /q is still seen as an option, which is why no warning follows the loading lines.
    r = run(box, {"/U", "/H", "/X", "/q"});  // /U takes two values: directories here
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, kBanner + kLoading + "\n");
}

TEST(Driver, NothingToDoIsAWarningAndANormalEnd) {
    Sandbox box;
    layNode(box);
    RunResult r = run(box, {});
    EXPECT_EQ(r.exitCode, 0);
    // The time taken differs from run to run, so the seconds are blanked before the texts are
    // compared.
    EXPECT_EQ(secondsBlanked(r.output), kBanner +
                                            "Loading PELORIN.NDX...\nLoading PELORIN.MSK...\n"
                                            "Warning : Can't open pelorin.msk, scaning without any "
                                            "user script.: No such file or directory\n"
                                            "Loading PELORIN.DMN...\n"
                                            "Warning : Nothing to do\n\n" +
                                            kNothingDone);
    // These warnings belong to no message, so the path between "PLRN" and the text is empty and
    // two spaces stand there.
    EXPECT_EQ(logEntries(box),
              (std::vector<std::string>{"^ PLRN  Can't open pelorin.msk, scaning without any user "
                                        "script.: No such file or directory",
                                        "^ PLRN  Nothing to do", "# PLRN  " + kNothingDoneText}));
    EXPECT_FALSE(box.exists("pelorin.bsy"));
}

// Runs pelorun in `box` with `options`, its standard error into err.txt.
RunResult runWithStderrFile(const Sandbox& box, const std::string& options) {
    return runProgram("/bin/sh",
                      {"-c", std::string("exec '") + PELORUN_PATH + "' " + options + " 2>err.txt"},
                      box.dir());
}

// With /Q a fatal end's reason went to the log alone; it is on stderr too,
// with /Q or without, also when its level is not logged.
TEST(Driver, FatalReasonsReachStandardErrorInQuietModeToo) {
    // `lay` damages a node that is already complete, so it has to run after layNode(), which would
    // otherwise put the files back.
    struct Case {
        const char* name;
        std::function<void(const Sandbox&)> lay;
        int exitCode;
        std::string reason;
    };
    // Each cause has its own exit code, which calling scripts can tell apart. The missing script
    // needs a message in the netmail directory, because the script is opened for a message and not
    // at the start.
    const std::vector<Case> cases = {
        {"empty pelorin.dmn", [](const Sandbox& box) { box.write("pelorin.dmn", Bytes{}); }, 6,
         "File pelorin.dmn is empty or corrupt, run setup utility."},
        {"empty pelorin.ndx", [](const Sandbox& box) { box.write("pelorin.ndx", Bytes{}); }, 4,
         "File pelorin.ndx is empty or corrupt, run nodelist compiler."},
        {"missing script",
         [](const Sandbox& box) {
             box.write("pelorin.msk", layScriptEntry("gone.scr"));
             layPlainMessage(box, "1.msg");
         },
         5, "Can't open script gone.scr: No such file or directory"},
        {"missing pelorin.cfg",
         [](const Sandbox& box) { std::remove(box.path("pelorin.cfg").c_str()); }, 1,
         "Can't open pelorin.cfg"},
    };
    for (const Case& c : cases) {
        for (const char* options : {"/Q", ""}) {
            Sandbox box;
            layNode(box);
            c.lay(box);
            const RunResult r = runWithStderrFile(box, options);
            EXPECT_EQ(r.exitCode, c.exitCode) << c.name << options;
            EXPECT_EQ(box.read("err.txt"), "pelorun: " + c.reason + "\n") << c.name << options;
            EXPECT_FALSE(box.exists("pelorin.bsy")) << c.name;
        }
    }
    // With a log mask of 0 no entry is written and the log file is not even created, so standard
    // error is the one place left for the reason.
    Sandbox box;  // the reason of a line the log mask leaves out
    CfgFields cfg = nodeConfig();
    cfg.logMask = 0;
    layNode(box, cfg);
    box.write("pelorin.dmn", Bytes{});
    EXPECT_EQ(runWithStderrFile(box, "/Q").exitCode, 6);
    EXPECT_EQ(box.read("err.txt"),
              "pelorun: File pelorin.dmn is empty or corrupt, run setup utility.\n");
    EXPECT_FALSE(box.exists("pelorin.log"));
}

TEST(Driver, AScanDirectoryThatCannotBeReadIsNamedBeforeNothingToDo) {
    Sandbox box;
    layNode(box);
    RunResult r = run(box, {"/Q", "/F", "nowhere/*.msg"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::vector<std::string> log = logEntries(box);
    // Guards the fixed indexes below. Entry 0 is the warning about the missing pelorin.msk, which
    // this node does not have.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1], "! PLRN  Can't read directory nowhere: No such file or directory");
    EXPECT_EQ(log[2], "^ PLRN  Nothing to do");

    // Emptying the log makes index 1 point into the second run's entries.
    box.write("pelorin.log", std::string());  // an empty directory is only nothing to do
    r = run(box, {"/Q", "/F", "netmail/*.msg"});
    EXPECT_EQ(logEntries(box)[1], "^ PLRN  Nothing to do");
}

// Sorted as text, 10.msg would come before 2.MSG; the scan goes by number. The upper-case
// extension is accepted and notes.txt is left out.
TEST(Driver, ProgressLineForEveryMessageInNumericOrder) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    // This mask drops warnings and the summary from console and log alike, which leaves just the
    // lines under test.
    cfg.logMask = 0x0080;  // Debug only
    layNode(box, cfg);
    layPlainMessage(box, "10.msg");
    layPlainMessage(box, "2.MSG");
    box.write("netmail/notes.txt", "not a message");
    RunResult r = run(box, {});
    EXPECT_EQ(r.exitCode, 0);
    // A progress line carries no newline of its own. The debug line that follows has to end it
    // first, so each name shows up twice, on two lines.
    EXPECT_EQ(r.output, kBanner + kLoading + kProgressClear +
                            "Scaning : netmail/2.MSG\nDebug : Scaning : netmail/2.MSG\n" +
                            kProgressClear +
                            "Scaning : netmail/10.msg\nDebug : Scaning : netmail/10.msg\n" + "\n");
    EXPECT_EQ(logEntries(box),
              (std::vector<std::string>{"~ PLRN netmail/2.MSG Scaning : netmail/2.MSG",
                                        "~ PLRN netmail/10.msg Scaning : netmail/10.msg"}));

    // Laying the node again replaces the configuration, while both messages stay in place for the
    // second scan.
    cfg.logMask = 0;  // the progress lines alone, the last one ended by the final newline
    layNode(box, cfg);
    r = run(box, {});
    EXPECT_EQ(r.output, kBanner + kLoading + kProgressClear + "Scaning : netmail/2.MSG" +
                            kProgressClear + "Scaning : netmail/10.msg" + "\n");
}

TEST(Driver, QuietModeShowsNoProgressAndLogsNoScanLines) {
    Sandbox box;
    layNode(box);
    layPlainMessage(box, "1.msg");
    RunResult r = run(box, {"/q"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, kBanner + kLoading + "\n");
    // Quiet mode also drops the scan lines from the log, but warnings must still get there, as the
    // last check shows.
    for (const std::string& e : logEntries(box))
        EXPECT_EQ(e.find("Scaning : "), std::string::npos) << e;
    EXPECT_TRUE(hasEntry(box,
                         "^ PLRN  Can't open pelorin.msk, scaning without any user script.: No "
                         "such file or directory"));
}

// The configured mask would find netmail/1.msg and the first /F nothing at all, so an entry for
// other/7.msg proves that the last mask won. "/f" and "*.MSG" show that case matters neither in
// options nor in masks.
TEST(Driver, LaterScanMaskOverridesEarlierOneAndTheConfiguredOne) {
    Sandbox box;
    layNode(box);
    box.mkdir("other");
    layPlainMessage(box, "1.msg");
    box.write("other/7.msg", layMessage({}, ""));
    RunResult r = run(box, {"/F", "nowhere/*.msg", "/f", "other/*.MSG"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(hasEntry(box, "~ PLRN other/7.msg Scaning : other/7.msg"));
    EXPECT_FALSE(hasEntry(box, "~ PLRN netmail/1.msg Scaning : netmail/1.msg"));
    EXPECT_FALSE(hasEntry(box, "^ PLRN  Nothing to do"));
}

TEST(Driver, ScanMaskWithBackslashesFindsMessagesThatOpen) {
    Sandbox box;
    layNode(box);
    box.mkdir("other");
    box.mkdir("other/in");
    box.write("other/in/7.msg", layMessage({}, ""));
    box.write("seen.scr", "OUTLOG seen\r\n");
    RunResult r = run(box, {"/F", "other\\in/*.msg", "/S", "seen.scr"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(hasEntry(box, "- PLRN other/in/7.msg seen")) << r.output;
    for (const std::string& e : logEntries(box)) EXPECT_NE(e[0], '!') << e;
}

TEST(Driver, LaterSingleScriptReplacesEarlierOneAndTheScriptList) {
    Sandbox box;
    layNode(box);
    layPlainMessage(box, "1.msg");
    // Each script logs its own name, so the log tells which of the three ran.
    box.write("pelorin.msk", layScriptEntry("listed.scr"));
    box.write("listed.scr", "OUTLOG listed\r\n");
    box.write("first.scr", "OUTLOG first\r\n");
    box.write("second.scr", "OUTLOG second\r\n");
    RunResult r = run(box, {"/S", "first.scr", "/s", "second.scr"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(hasEntry(box, "- PLRN netmail/1.msg second"));
    EXPECT_FALSE(hasEntry(box, "- PLRN netmail/1.msg first"));
    EXPECT_FALSE(hasEntry(box, "- PLRN netmail/1.msg listed"));

    // A single script that cannot be opened is fatal, even though the listed one exists: the run
    // does not fall back to the list.
    r = run(box, {"/S", "missing.scr"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(entriesBeforeSummary(box).back(),
              "! PLRN netmail/1.msg Can't open script missing.scr: No such file or directory");
    EXPECT_FALSE(box.exists("pelorin.bsy"));
}

TEST(Driver, OverlongScanMaskIsCutToItsField) {
    Sandbox box;
    layNode(box);
    std::string dir(240, 'd');
    box.mkdir(dir);
    box.write(dir + "/1.msg", layMessage({}, ""));
    // The first 254 characters end in stars that match nothing more; the
    // cut-off "zzzz" would match no file.
    std::string mask = dir + "/1.msg" + std::string(8, '*');
    // 240 for the directory, 6 for "/1.msg" and 8 stars make 254. If the directory length changes,
    // the number of stars has to change with it, or the cut no longer falls right before "zzzz".
    ASSERT_EQ(mask.size(), 254u);
    RunResult r = run(box, {"/F", mask + "zzzz"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(hasEntry(box, "~ PLRN " + dir + "/1.msg Scaning : " + dir + "/1.msg"));
}

// Starts pelorun without reading its output, so that the pipe fills and the
// run blocks mid-scan; signals it once it holds the busy lock, then drains
// the output.
RunResult runAndSignal(const Sandbox& box, int signalNumber) {
    BackgroundRun run(box);
    EXPECT_TRUE(run.waitUntilOwner());
    run.signal(signalNumber);
    return run.finish();
}

// A progress line takes at least 81 characters to clear and 23 for the text, so 3000 messages give
// over 300,000 bytes, against the 64 KiB a Linux pipe holds by default. The run therefore cannot
// finish before the signal comes.
TEST(Driver, TerminationSignalEndsTheScanBetweenMessages) {
    Sandbox box;
    layNode(box);
    // Far more progress output than a pipe holds.
    for (int i = 1; i <= 3000; ++i) box.write("netmail/" + std::to_string(i) + ".msg", "");
    RunResult r = runAndSignal(box, SIGTERM);
    // 128 plus the signal number, 15 for SIGTERM, as shells report it.
    EXPECT_EQ(r.exitCode, 143);
    EXPECT_FALSE(box.exists("pelorin.bsy"));
    // An interrupted run still closes its log with the summary, so the reason is the entry before
    // it.
    ASSERT_TRUE(isRunSummary(logEntries(box).back()));
    std::vector<std::string> log = entriesBeforeSummary(box);
    ASSERT_FALSE(log.empty());
    // Only the start and the reason are compared, because the message at which the signal arrives
    // varies.
    EXPECT_EQ(log.back().substr(0, 7), "! PLRN ");
    EXPECT_NE(log.back().find(" Interrupted by signal 15"), std::string::npos) << log.back();
    // Message 3000 is the last in numeric order, so its absence shows that the scan stopped early.
    EXPECT_EQ(r.output.find("Scaning : netmail/3000.msg"), std::string::npos);
}

TEST(Driver, TerminationSignalEndsAnEndlessScript) {
    Sandbox box;
    layNode(box);
    layPlainMessage(box, "1.msg");
    // The script jumps back to its own label for ever and prints nothing that could fill the pipe.
    // The run can end only if the signal is noticed while a script executes; a check between
    // messages alone would leave this test hanging.
    box.write("loop.scr", ":again\nGOTO again\n");
    box.write("pelorin.msk", layScriptEntry("loop.scr"));
    RunResult r = runAndSignal(box, SIGTERM);
    EXPECT_EQ(r.exitCode, 143);
    EXPECT_FALSE(box.exists("pelorin.bsy"));
    std::vector<std::string> log = entriesBeforeSummary(box);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find(" Interrupted by signal 15"), std::string::npos) << log.back();
}

}  // namespace
}  // namespace fixtures
