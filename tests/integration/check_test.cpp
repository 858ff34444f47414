// pelorun --check on scripts and configurations with problems, and
// pelorun --trace on a small script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tracker_node.h"

namespace fixtures {
namespace {

// The whole program output starts with this text, so tests either compare it as a prefix or put it
// in front of the full text they expect.
const std::string kBanner = "Pelorin 3.07/386 - netmail tracker for FidoNet nodes\n";
// reportLines looks for these three lines as one block. When the loader stops partway, as it does
// on an empty pelorin.ndx, the block is not in the output and cannot be cut away.
const std::string kLoading =
    "Loading PELORIN.NDX...\nLoading PELORIN.MSK...\nLoading PELORIN.DMN...\n";

// A node that --check finds clean: its outbound, a script list of `scripts`
// (clean.scr, which only quits, unless given).
void layCheckedNode(const Sandbox& box, const std::vector<std::string>& scripts = {"clean.scr"},
                    const CfgFields& cfg = nodeConfig()) {
    // Goes first because it lays the base files. The tests then overwrite or remove single files
    // after layCheckedNode has returned, so a change made before the call could be lost.
    layNode(box, cfg);
    box.mkdir("out");
    // Written even when `scripts` names other files. It does no harm there, because a script
    // counts for the check through its entry in pelorin.msk.
    box.write("clean.scr", "QUIT\n");
    // The list is the plain concatenation of the entries in the order of `scripts`. A name given
    // twice makes two entries, which one test uses on purpose.
    Bytes list;
    for (const std::string& name : scripts) list = list + layScriptEntry(name);
    box.write("pelorin.msk", list);
}

// The lines of the output after the loader's lines.
std::vector<std::string> reportLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = output.find(kLoading);
    // Without the loader's block the lines start at the top of the output, so a failing comparison
    // shows the banner and any fatal message instead of an empty list.
    start = start == std::string::npos ? 0 : start + kLoading.size();
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        // A last line without a newline is kept whole. With one, as in "a\nb\n", start ends up
        // equal to the size after "b", so no empty line is added at the end; an empty line in the
        // middle stays as an empty string.
        if (end == std::string::npos) end = output.size();
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Runs pelorun in the sandbox directory, so relative names in scripts and configuration resolve
// there. The tests expect exit code 9 when problems are reported and 0 when there are none.
RunResult check(const Sandbox& box, std::vector<std::string> args = {}) {
    // `args` is taken by value, so the caller's vector stays as it was. The option always goes in
    // front; a test that needs it elsewhere calls runProgram itself.
    args.insert(args.begin(), "--check");
    return runProgram(PELORUN_PATH, args, box.dir());
}

TEST(CheckScripts, OneProblemOfEachKind) {
    Sandbox box;
    layCheckedNode(box, {"bad.scr"});
    // "OUTLOG " has 7 characters and the run of 'a' has 247, which makes exactly 254. The cut
    // therefore falls right before XYZZY, and "XYZZY rest" becomes a part of its own.
    const std::string longLine = "OUTLOG " + std::string(247, 'a') + "XYZZY rest";
    box.write("bad.scr",
              "; one problem a line\n"
              "PAK crash\n"
              "JMP nowhere\n"
              "JE Done\n"
              "JNE spaced\n"
              " :done\n"
              "BOUNCE bounce.tpl\n"
              "FORWARD 2:5020/1 fwdown.tpl Boss\n"
              "MAKEMSG \"Joe\" 2:5020/1 \"Bob\" 2:5020/2 \"Hi\" make.tpl\n"
              "WRITETOFILE write.tpl out.txt\n"
              "APPENDTOFILE append.tpl out.txt\n"
              "WRITETOJAMECHO jam/echo \"Joe\" 2:5020/1 \"All\" jam.tpl \"Hi\"\n"
              "MAKEPKT \"Joe\" 2:5020/1 \"Bob\" 2:5020/2 \"Hi\" NETMAIL pkt.tpl 2:5020/2\n"
              "TOZONE 2 two\n"
              "FROMNET 70000\n"
              "FROMADR 2:5020\n"
              "BUSYSYSTEMSET\n"
              "PACK 2:5020/1\n"
              "ATTACH Zebra\n"
              "MSGSIZE big\n"
              "SETTOZONE x\n" +
                  longLine +
                  "\n"
                  "FORWARD fido\n"
                  "OUTLOG\tx\n"
                  "MOVE archive\n"
                  ":done\n"
                  ": spaced\n");
    const RunResult r = check(box);
    EXPECT_EQ(r.exitCode, 9) << r.output;
    // Checked on its own because reportLines drops everything up to the end of the loader's lines.
    EXPECT_EQ(r.output.substr(0, kBanner.size()), kBanner);
    const std::vector<std::string> expected = {
        "bad.scr:2: unknown command 'PAK'",
        "bad.scr:3: JMP: label 'nowhere' does not exist",
        ("bad.scr:4: JE: label 'Done' does not exist (a label differs in letter case only, and "
         "NOCASE is not in force)"),
        ("bad.scr:5: JNE: label 'spaced' does not exist (a label has blanks after its colon, which "
         "belong to it)"),
        "bad.scr:6: unknown command ':done'",
        "bad.scr:7: BOUNCE: template 'bounce.tpl' does not exist",
        "bad.scr:8: FORWARD: template 'fwdown.tpl' does not exist, nor does fwd.tpl",
        "bad.scr:9: MAKEMSG: template 'make.tpl' does not exist",
        "bad.scr:10: WRITETOFILE: template 'write.tpl' does not exist",
        "bad.scr:11: APPENDTOFILE: template 'append.tpl' does not exist",
        "bad.scr:12: WRITETOJAMECHO: template 'jam.tpl' does not exist",
        "bad.scr:13: MAKEPKT: template 'pkt.tpl' does not exist",
        "bad.scr:14: TOZONE: 'two' is not a number from 0 to 65535",
        "bad.scr:15: FROMNET: '70000' is not a number from 0 to 65535",
        "bad.scr:16: FROMADR: '2:5020' is not an address such as 2:5020/1042",
        "bad.scr:17: BUSYSYSTEMSET needs an address such as 2:5020/1042",
        ("bad.scr:18: PACK: '2:5020/1' is not a flavour word (Crash, Direct, Hold, Immediate or "
         "Normal) (a destination goes behind a flavour word)"),
        ("bad.scr:19: ATTACH: 'Zebra' is not a flavour word (Crash, Direct, Hold, Immediate or "
         "Normal)"),
        "bad.scr:20: MSGSIZE: 'big' is not a number",
        "bad.scr:21: SETTOZONE: 'x' is not a number from 0 to 65535",
        ("bad.scr:22: the line is longer than 254 characters; the run reads \"XYZZY rest\" as a "
         "line of its own"),
        ("bad.scr:22: unknown command 'XYZZY' (in the part of a line over 254 characters that "
         "runs as a line)"),
        "bad.scr:23: FORWARD: 'fido' is not an address such as 2:5020/1042",
        "bad.scr:23: FORWARD: no template given, and fwd.tpl does not exist",
        "bad.scr:24: unknown command 'OUTLOG\\x09x' (only a blank ends a command word, not a tab)",
        "bad.scr:25: MOVE: directory 'archive' does not exist",
        "Checked the configuration and 1 script: 26 problems.",
    };
    // The comparison is exact, so an extra problem, a lost one or a changed order fails the test.
    // A new line in the script needs its entry here and a new total in the summary.
    EXPECT_EQ(reportLines(r.output), expected) << r.output;
}

// A value between quotes is one piece of its text whatever it holds, so the
// words behind it are where the line shows them; behind a value outside
// quotes (its blanks separate words) nothing is looked at.
TEST(CheckScripts, WordsBehindAQuotedMacroAreChecked) {
    Sandbox box;
    layCheckedNode(box, {"macro.scr"});
    box.write("macro.scr",
              "MAKEMSG \"~F\" 2:5020/1 \"x~T\" 2:5020/2 \"~S\" missing.tpl\n"
              "MAKEMSG \"Joe\" ~O \"Bob\" 2:5020/2 \"Hi\" missing.tpl\n"
              "WRITETOJAMECHO echo \"~F\" nowhere \"~T\" t.tpl \"~S\"\n");
    const RunResult r = check(box);
    EXPECT_EQ(r.exitCode, 9) << r.output;
    EXPECT_EQ(reportLines(r.output),
              (std::vector<std::string>{
                  "macro.scr:1: MAKEMSG: template 'missing.tpl' does not exist",
                  "macro.scr:3: WRITETOJAMECHO: 'nowhere' is not an address such as 2:5020/1042",
                  "macro.scr:3: WRITETOJAMECHO: template 't.tpl' does not exist",
                  "Checked the configuration and 1 script: 3 problems."}))
        << r.output;
}

TEST(CheckScripts, MacrosAndValidFormsAreLeftAlone) {
    Sandbox box;
    // The same script stands in the list twice, yet the summary speaks of 1 script: a repeated
    // name is counted once.
    layCheckedNode(box, {"good.scr", "good.scr"});
    box.write("bounce.tpl", "Sorry.\r");
    // With fwd.tpl in place, the FORWARD line that names missing.tpl raises no problem, because a
    // missing template falls back to this one.
    box.write("fwd.tpl", "Forwarded.\r");
    // A macro in the command word, the label, the template name or a number has no value before
    // the run, so the check stays silent there. NOCASE comes before "JMP DONE" and lets it match
    // ":done"; without it the same difference in case is a problem. "JE later" jumps forward to a
    // label further down, "MSGSIZE -5" shows that a negative size is a number, and PACK and MOVE
    // also stand without any argument.
    box.write("good.scr",
              "-&TOLISTED\n"
              "OUTLOG ~F wrote ~S\n"
              "~S\n"
              "-~T and more\n"
              "WRITETOFILE ~S.tpl out.txt\n"
              "MAKEMSG \"~F\" 2:5020/1 \"Bob\" 2:5020/2 \"Hi\" bounce.tpl\n"
              "MAKEMSG \"Joe\" ~O \"Bob\" 2:5020/2 \"Hi\" missing.tpl\n"
              "JMP ~S\n"
              "TOZONE 1 2 ~3T\n"
              "PACK\n"
              "PACK crash 2:5020/1@fidonet 2:5020/100 secret\n"
              "PACK x 2:5020/1.3\n"
              "ATTACH Normal 2:5020/1 kill\n"
              "FREQ 1:2/3\n"
              "FORWARD 2:5020/1 missing.tpl Boss\n"
              "BOUNCE bounce.tpl\n"
              "FROMADR 2:5020/1.5 1:1/1@fidonet\n"
              "MSGSIZE -5\n"
              "HOUR 17\n"
              "SETFROMZONE 3\n"
              "BUSYSYSTEMCHECK 2:5020/1\n"
              "NOCASE\n"
              "JMP DONE\n"
              "JE later\n"
              "EXEC /bin/true now\n"
              "COPY netmail\n"
              "MOVE\n"
              ":done\n"
              ":later\n");
    const RunResult r = check(box);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(reportLines(r.output),
              std::vector<std::string>{"Checked the configuration and 1 script: no problems."});
}

// The run reads a line in parts of 254 characters, so a part behind the cut
// runs as a command: the check names each one that is not just blanks.
TEST(CheckScripts, LinesTheCutSplitsAreReported) {
    Sandbox box;
    layCheckedNode(box, {"long.scr"});
    // Again 7 + 247 = 254 characters, so whatever is appended to this text lies behind the cut.
    const std::string outlog = "OUTLOG " + std::string(247, 'x');
    box.write("long.scr", outlog + "DELETE\r\n" +                       // the cut puts DELETE alone
                              ";" + std::string(253, 'c') + "QUIT\n" +  // a comment, too
                              outlog + "\r\n" +                         // only the line end behind
                              outlog + "     \n" +                      // only blanks behind
                              "QUIT\n");
    // The check itself does not need a message; the real run at the end does, since it must have
    // something to delete.
    layPlainMessage(box, "1.msg");
    RunResult r = check(box);
    EXPECT_EQ(r.exitCode, 9) << r.output;
    EXPECT_EQ(reportLines(r.output),
              (std::vector<std::string>{
                  "long.scr:1: the line is longer than 254 characters; the run reads \"DELETE\" "
                  "as a line of its own",
                  "long.scr:2: the line is longer than 254 characters; the run reads \"QUIT\" as "
                  "a line of its own",
                  "Checked the configuration and 1 script: 2 problems."}));

    // What the check warns of: the run deletes the message.
    r = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(box.exists("netmail/1.msg"));
}

TEST(CheckScripts, TheOneScriptOfSlashSAndAMissingScript) {
    Sandbox box;
    // Uses layNode directly and writes its own script, because the script to check comes from /S
    // here and not from an entry the test adds to pelorin.msk.
    layNode(box);
    // The outbound directory has to exist, or the check would report the domain's outbound as a
    // further problem.
    box.mkdir("out");
    box.write("one.scr", "QUIT\n");
    RunResult r = check(box, {"/S", "one.scr"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(reportLines(r.output).back(), "Checked the configuration and 1 script: no problems.");

    // A script that cannot be opened is still counted in "1 script". The check exits with 9 like
    // for any other problem, while the message names exit code 5, the one a run would give.
    r = check(box, {"/Q", "/S", "gone.scr"});
    EXPECT_EQ(r.exitCode, 9) << r.output;
    EXPECT_EQ(reportLines(r.output),
              (std::vector<std::string>{
                  "gone.scr: cannot be opened (No such file or directory): a run stops with exit "
                  "code 5",
                  "Checked the configuration and 1 script: 1 problem."}));
}

// One row of the table below: `lay` fills an empty sandbox, `args` follow --check on the command
// line, and `problem` must be the single line before `summary`.
struct ConfigCase {
    const char* name;
    std::function<void(const Sandbox&)> lay;
    std::vector<std::string> args;
    std::string problem;
    // Rows leave this out unless the number of scripts differs; the row with a broken script list
    // is the one that sets it.
    const char* summary = "Checked the configuration and 1 script: 1 problem.";
};

// Starts from a fresh nodeConfig() at each call, so a row differs from the node without problems
// in just the fields its change touches.
CfgFields configWith(const std::function<void(CfgFields&)>& change) {
    CfgFields cfg = nodeConfig();
    change(cfg);
    return cfg;
}

TEST(CheckConfiguration, EachProblemIsReported) {
    // Turns a change of the configuration into a `lay` function. The inner lambda must capture
    // `change` by value: it runs in the loop further down, long after the function object passed
    // in here has been destroyed.
    const auto node = [](const std::function<void(CfgFields&)>& change) {
        return [change](const Sandbox& box) {
            layCheckedNode(box, {"clean.scr"}, configWith(change));
        };
    };
    // Each row breaks one thing, so that one problem line is expected. The text before the first
    // colon says where the fault lies: a control file by name, or pelorun when the value came from
    // the command line, as with /F and /U. In the /U row only 'inbound' is reported, since netmail
    // exists.
    const ConfigCase cases[] = {
        {"scan directory",
         node([](CfgFields& c) { c.scanMask = "inbound/*.msg"; }),
         {},
         "pelorin.cfg: scan mask 'inbound/*.msg': directory 'inbound/' does not exist"},
        {"scan directory of /F",
         node([](CfgFields&) {}),
         {"/F", "in/*.msg"},
         "pelorun: scan mask 'in/*.msg': directory 'in/' does not exist"},
        {"log directory",
         node([](CfgFields& c) { c.logFile = "logs/pelorin.log"; }),
         {},
         "pelorin.cfg: log file 'logs/pelorin.log' cannot be opened for appending (its directory "
         "'logs/' does not exist): a run stops with exit code 7"},
        {"log under a file",
         node([](CfgFields& c) { c.logFile = "pelorin.cfg/pelorin.log"; }),
         {},
         "pelorin.cfg: log file 'pelorin.cfg/pelorin.log' cannot be opened for appending (Not a "
         "directory): a run stops with exit code 7"},
        {"log is a directory",
         node([](CfgFields& c) { c.logFile = "netmail"; }),
         {},
         "pelorin.cfg: log file 'netmail' cannot be opened for appending (it is a directory): a "
         "run stops with exit code 7"},
        {"no log file",
         node([](CfgFields& c) { c.logFile = ""; }),
         {},
         "pelorin.cfg: no log file is set: a run stops with exit code 7"},
        {"main address",
         node([](CfgFields& c) { c.mainAddress = "fido node 5020"; }),
         {},
         "pelorin.cfg: main address 'fido node 5020' does not parse (an address such as "
         "2:5020/1042)"},
        {"empty scan mask",
         node([](CfgFields& c) { c.scanMask = ""; }),
         {},
         "pelorin.cfg: the scan mask is empty: a run finds nothing to do"},
        {"outbound missing",
         [](const Sandbox& box) {
             // Lays the good node first and then replaces its domain list; the other way round,
             // the good list would overwrite the broken one. The same order holds for the rows
             // below.
             layCheckedNode(box);
             box.write("pelorin.dmn", layDomainRecord({"@fidonet", "outb", 1, 1, 2, "2"}));
         },
         {},
         "pelorin.dmn: domain '@fidonet': outbound 'outb' does not exist"},
        {"outbound is a file",
         [](const Sandbox& box) {
             // pelorin.cfg serves as a path that exists but is a regular file, so the message
             // differs from the one for a missing outbound.
             layCheckedNode(box);
             box.write("pelorin.dmn", layDomainRecord({"@fidonet", "pelorin.cfg", 1, 1, 2, "2"}));
         },
         {},
         "pelorin.dmn: domain '@fidonet': outbound 'pelorin.cfg' is not a directory"},
        {"AKA address",
         [](const Sandbox& box) {
             // The good first record shows that records are counted from 1 and that a valid one is
             // passed over: the broken address is reported as AKA 2.
             layCheckedNode(box);
             box.write("pelorin.aka", layAkaRecord("1", "123", "1:123/4567") +
                                          layAkaRecord("2", "5020", "2:5020"));
         },
         {},
         "pelorin.aka: AKA 2: address '2:5020' does not parse (an address such as 2:5020/1042)"},
        {"AKA zone",
         [](const Sandbox& box) {
             // The address is valid here, so the zone text alone causes the problem.
             layCheckedNode(box);
             box.write("pelorin.aka", layAkaRecord("two", "5020", "2:5020/7"));
         },
         {},
         "pelorin.aka: AKA 1: zone 'two' is not a number from 0 to 65535"},
        {"link address",
         [](const Sandbox& box) {
             // The first link is good, so the report must name link 2. Both passwords end in "PW",
             // which the loop below searches for in the output.
             layCheckedNode(box);
             box.write("pelorin.lnk", layLinkRecord("2:5020/999", "GOODPW") +
                                          layLinkRecord("2:5020/99x", "BADPW"));
         },
         {},
         "pelorin.lnk: link 2: address '2:5020/99x' does not parse (an address such as "
         "2:5020/1042): the link is never used"},
        {"link without address",
         [](const Sandbox& box) {
             // An empty address has a message of its own instead of the one for an address that
             // does not parse.
             layCheckedNode(box);
             box.write("pelorin.lnk", layLinkRecord("", "LOSTPW"));
         },
         {},
         "pelorin.lnk: link 1: no address is set: the link is never used"},
        {"no script list",
         [](const Sandbox& box) {
             // 100 bytes are less than one script entry, so the list counts as holding none, and
             // the summary speaks of 0 scripts.
             layCheckedNode(box);
             box.write("pelorin.msk", Bytes(100, 'x'));
         },
         {},
         "pelorin.msk: holds no whole script entry: no script runs; add scripts in pelocfg "
         "(Scripts, Scripts)",
         "Checked the configuration and 0 scripts: 1 problem."},
        {"pelorin.dmn missing",
         [](const Sandbox& box) {
             // Removed after layCheckedNode, which would lay it again. A missing list and an empty
             // one have different messages, but both name exit code 6.
             layCheckedNode(box);
             std::filesystem::remove(box.path("pelorin.dmn"));
         },
         {},
         "pelorin.dmn: missing: a run stops here with exit code 6; add a domain with its outbound "
         "in pelocfg (Packing, Domains and Outbounds)"},
        {"pelorin.dmn empty",
         [](const Sandbox& box) {
             layCheckedNode(box);
             box.write("pelorin.dmn", std::string());
         },
         {},
         "pelorin.dmn: holds no whole domain record: a run stops here with exit code 6; add a "
         "domain with its outbound in pelocfg (Packing, Domains and Outbounds)"},
        {"pelorin.ndx missing",
         [](const Sandbox& box) {
             // A missing nodelist index does not stop the loader, so the check goes on and reports
             // it as a problem. An empty one is fatal with exit code 4, see
             // LoaderFatalExitsKeepTheirCodes.
             layCheckedNode(box);
             std::filesystem::remove(box.path("pelorin.ndx"));
         },
         {},
         "pelorin.ndx: missing: every address counts as unlisted; compile the nodelist with "
         "pelondx"},
        {"/U directory",
         node([](CfgFields&) {}),
         {"/U", "inbound", "netmail"},
         "pelorun: /U: directory 'inbound' does not exist"},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own sandbox, so files laid by one row cannot cause a second problem
        // in the next.
        Sandbox box;
        c.lay(box);
        const RunResult r = check(box, c.args);
        EXPECT_EQ(r.exitCode, 9) << r.output;
        // The report must consist of exactly these two lines; a side effect of a row that raises
        // another problem fails it here.
        EXPECT_EQ(reportLines(r.output), (std::vector<std::string>{c.problem, c.summary}));
        // The passwords laid in the link rows all contain "PW", while the expected messages do
        // not, so a hit means that a password reached the output.
        EXPECT_EQ(r.output.find("PW"), std::string::npos) << "no password is shown";
    }
}

// As root the check runs as nobody (setpriv, util-linux), for whom the
// sandbox is readable, the log file writable and the outbound not writable.
TEST(CheckConfiguration, OutboundThatCannotBeWritten) {
    namespace fs = std::filesystem;
    Sandbox box;
    layCheckedNode(box);
    // This is mode 0755: anyone may read and enter, and only the owner may write.
    const fs::perms readable = fs::perms::owner_all | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec;
    for (const auto& entry : fs::recursive_directory_iterator(box.dir()))
        fs::permissions(entry.path(), readable);
    // The iterator yields the entries below the directory but not the directory itself, so it
    // needs its own call; without access to it the other user could not reach the files.
    fs::permissions(box.dir(), readable);
    // Created after the loop, which would otherwise take away the write access for others that the
    // next call grants.
    box.write("pelorin.log", std::string());
    // All permissions less the three execute bits is mode 0666. The log must stay writable for the
    // other user, or it would be reported as a problem ahead of the outbound.
    fs::permissions(box.path("pelorin.log"), fs::perms::all & ~fs::perms::owner_exec &
                                                 ~fs::perms::group_exec & ~fs::perms::others_exec);
    // Mode 0505 leaves out every write bit, so the outbound can be listed and entered but not
    // written.
    fs::permissions(box.path("out"), fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    RunResult r;
    // Root passes permission checks whatever the mode bits say, so the outbound would count as
    // writable; an ordinary user can run the check directly.
    if (geteuid() != 0) {
        r = check(box);
    } else {
        if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv (util-linux) is missing";
        // check() always starts pelorun itself, so the call is spelled out here with setpriv as
        // the program and pelorun with --check as its arguments.
        r = runProgram(
            "/usr/bin/setpriv",
            {"--reuid=65534", "--regid=65534", "--clear-groups", PELORUN_PATH, "--check"},
            box.dir());
    }
    fs::permissions(box.path("out"), fs::perms::owner_all);
    EXPECT_EQ(r.exitCode, 9) << r.output;
    // Only the first line is compared, not the whole report as in the table above.
    EXPECT_EQ(reportLines(r.output).front(),
              "pelorin.dmn: domain '@fidonet': outbound 'out' is not writable: Permission denied");
}

TEST(CheckConfiguration, LoaderFatalExitsKeepTheirCodes) {
    // A loader failure ends the program before any report, so these rows give the exit code and
    // the complete text behind the banner.
    struct Case {
        const char* name;
        std::function<void(const Sandbox&)> lay;
        int exitCode;
        std::string output;  // what follows the banner
    };
    // The first row leaves the sandbox empty, so pelorin.cfg cannot be opened. In the last row the
    // loader has already announced pelorin.ndx, so that one loading line comes before the error.
    const Case cases[] = {
        {"no pelorin.cfg", [](const Sandbox&) {}, 1, "Fatal : Can't open pelorin.cfg\n"},
        {"version 2",
         [](const Sandbox& box) {
             CfgFields cfg = nodeConfig();
             cfg.versionId = 2;
             layCheckedNode(box, {"clean.scr"}, cfg);
         },
         1, "Fatal : Invalid Pelorin configuration version ID\n"},
        {"empty pelorin.ndx",
         [](const Sandbox& box) {
             layCheckedNode(box);
             box.write("pelorin.ndx", std::string());
         },
         4,
         "Loading PELORIN.NDX...\n"
         "pelorun: File pelorin.ndx is empty or corrupt, run nodelist compiler.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        c.lay(box);
        const RunResult r = check(box);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Compared with the raw output and not through reportLines, since the loader never gets to
        // print its full block of lines.
        EXPECT_EQ(r.output, kBanner + c.output);
        // Even a fatal end under --check must not create the log file.
        EXPECT_FALSE(box.exists("pelorin.log"));
    }
}

// Every file of the tree with its bytes and modification time.
std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> snapshot(
    const Sandbox& box) {
    // Keyed by the path relative to the sandbox. Two snapshots are equal when the same files exist
    // with the same bytes and times, so a file rewritten with its old contents still shows.
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(box.dir())) {
        const std::string relative = std::filesystem::relative(entry.path(), box.dir());
        // A directory has no bytes to read and gets a fixed text instead. Its modification time
        // changes when an entry is added or removed, so even a file created and deleted again
        // leaves a trace.
        files[relative] = {entry.is_regular_file() ? box.read(relative) : "<dir>",
                           entry.last_write_time()};
    }
    return files;
}

TEST(CheckRun, TakesNoLockAndWritesNothing) {
    Sandbox box;
    layCheckedNode(box, {"all.scr"});
    layPlainMessage(box, "1.msg");
    box.write("note.tpl", "Note.\r");
    // Each of these commands would leave something behind in a run: a log entry, a changed
    // message, an output file, a semaphore or a deleted message.
    box.write("all.scr",
              "OUTLOG hello\nSETPVT\nWRITETOFILE note.tpl out.txt\nSEMAPHORE flag.sem\nDELETE\n");
    std::filesystem::remove(box.path("pelorin.ndx"));  // a run would log its warning
    box.write("pelorin.bsy", std::string());           // made by hand: a run would be busy
    // Taken after the last change to the sandbox, since any later write by the test itself would
    // make the comparison fail.
    const auto before = snapshot(box);

    const RunResult r = check(box);
    EXPECT_EQ(r.exitCode, 9) << r.output;
    // The one problem is the missing pelorin.ndx. That the check gets this far shows that the
    // existing pelorin.bsy does not stop it.
    EXPECT_EQ(reportLines(r.output).back(), "Checked the configuration and 1 script: 1 problem.");
    EXPECT_EQ(snapshot(box), before);

    // The second check runs without the busy file, to see that the check does not leave one of its
    // own; with the hand-made file still there, that could not be told apart.
    std::filesystem::remove(box.path("pelorin.bsy"));
    const RunResult again = check(box);
    EXPECT_EQ(again.exitCode, 9) << again.output;
    EXPECT_FALSE(box.exists("pelorin.bsy"));
    EXPECT_FALSE(box.exists("pelorin.log"));
}

TEST(CheckRun, OptionsAreReadAsForARun) {
    Sandbox box;
    layCheckedNode(box);
    // A wrong argument ends the program with 3 before the loader prints anything, so the code
    // differs from the 9 of a check with problems.
    RunResult r = check(box, {"/X"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output, kBanner + "Unknown command line argument : /X\nTry PELORIN /H.\n");
    // Started in "/" with the node given by -C, and with --check as the last argument: its place
    // among the options does not matter.
    r = runProgram(PELORUN_PATH, {"-C", box.dir(), "-q", "--check"}, "/");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(reportLines(r.output).back(), "Checked the configuration and 1 script: no problems.");
    // /S takes the next argument as its value whatever it looks like, so no check is asked for
    // here.
    r = runProgram(PELORUN_PATH, {"/S", "--check"}, box.dir());
    EXPECT_EQ(r.exitCode, 0) << "--check is the value of /S here: a run of that script";
    EXPECT_FALSE(box.exists("pelorin.bsy"));
}

// Runs pelorun in `box` with its standard error into trace.txt.
RunResult runWithStderrFile(const Sandbox& box, const std::string& options) {
    // The shell opens trace.txt in the sandbox before pelorun starts, so the file exists, empty,
    // even when nothing is traced. `options` goes in unquoted and is split into words by the
    // shell, while exec puts pelorun in the shell's place.
    return runProgram(
        "/bin/sh", {"-c", std::string("exec '") + PELORUN_PATH + "' " + options + " 2>trace.txt"},
        box.dir());
}

void layTracedNode(const Sandbox& box) {
    // The four scripts end in four ways: by a false result under BREAK, at the end of the file, by
    // QUIT and at an unknown command. Their order here is the order in the trace.
    layCheckedNode(box, {"small.scr", "eof.scr", "quit.scr", "unknown.scr"});
    box.write("eof.scr", "NOCASE\n");
    box.write("quit.scr", "QUIT\nOUTLOG never\n");
    box.write("unknown.scr", "nope\n");
    layPlainMessage(box, "1.msg");
    box.write("small.scr",
              "NOBREAK\n"
              "-SUBJ Hello\n"
              "JE skip\n"
              "OUTLOG ~S from ~F\x01\n"
              "JMP done\n"
              ":skip\n"
              "OUTLOG skipped\n"
              ":done\n"
              "BREAK\n"
              "TONAME Nobody\n"
              "OUTLOG never\n");
}

TEST(TraceRun, EveryScriptLineOnStandardError) {
    Sandbox box;
    layTracedNode(box);
    const RunResult r = runWithStderrFile(box, "--trace /Q");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(box.read("trace.txt"),
              "small.scr: runs over netmail/1.msg\n"
              "small.scr:1: NOBREAK -> NOBREAK: result true, previous true\n"
              "small.scr:2: -SUBJ Hello -> SUBJ: result true, previous true, prefixes - act at "
              "the next line\n"
              "small.scr:3: JE skip -> JE: result false, previous true\n"
              "small.scr:4: OUTLOG Hello from Sysop\\x01 -> OUTLOG: result false, previous true\n"
              "small.scr:5: JMP done -> JMP: result false, previous true; jumped to line 8\n"
              "small.scr:9: BREAK -> BREAK: result false, previous true\n"
              "small.scr:10: ends: result false with BREAK in force\n"
              "eof.scr: runs over netmail/1.msg\n"
              "eof.scr:1: NOCASE -> NOCASE: result true, previous true\n"
              "eof.scr: ends: end of the script\n"
              "quit.scr: runs over netmail/1.msg\n"
              "quit.scr:1: QUIT -> QUIT: result true, previous true\n"
              "quit.scr:1: ends: by QUIT\n"
              "unknown.scr: runs over netmail/1.msg\n"
              "unknown.scr:1: nope -> unknown command\n"
              "unknown.scr:1: ends: unknown command\n");
}

TEST(TraceRun, AScriptEndsWhenTheMessageIsGone) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    cfg.afterDeleteMove = 1;  // Stop Current Script
    layCheckedNode(box, {"gone.scr"}, cfg);
    layPlainMessage(box, "1.msg");
    box.write("gone.scr", "DELETE\nOUTLOG after\n");
    const RunResult r = runWithStderrFile(box, "--trace /Q");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(box.read("trace.txt"),
              "gone.scr: runs over netmail/1.msg\n"
              "gone.scr:1: DELETE -> DELETE: result true, previous true\n"
              "gone.scr:2: ends: the message is gone\n");
    EXPECT_FALSE(box.exists("netmail/1.msg"));
}

TEST(TraceRun, LeavesLogAndFilesAsARunWithoutIt) {
    // Two nodes laid alike, so that any difference after the runs comes from --trace.
    Sandbox plain, traced;
    layTracedNode(plain);
    layTracedNode(traced);
    EXPECT_EQ(runWithStderrFile(plain, "/Q").exitCode, 0);
    EXPECT_EQ(runWithStderrFile(traced, "/Q --trace").exitCode, 0);
    // The empty file shows that a run without --trace writes nothing to standard error, and the
    // next line makes sure that the other run did trace.
    EXPECT_EQ(plain.read("trace.txt"), "");
    EXPECT_NE(traced.read("trace.txt"), "");
    EXPECT_EQ(logEntries(plain), logEntries(traced));
    EXPECT_EQ(plain.read("netmail/1.msg"), traced.read("netmail/1.msg"));
}

}  // namespace
}  // namespace fixtures
