// The dry run over every action: nothing of the node changes, and the dry
// run shows, marked, the lines the real run then logs, with what earlier
// actions would have done seen by the later ones.
#include "dryrun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fixtures {
namespace {

// Two messages from 2:5020/300 to 2:5020/200 attaching a.zip and b.zip.
void layActionNode(const Sandbox& box) {
    // The two messages differ only in file number and MSGID serial, so what the first message's
    // actions change is what the second one meets.
    layNode(box);
    for (const char* directory : {"archive", "flags", "echo", "out"}) box.mkdir(directory);
    // With 5.msg already in archive, the number given to a copy has to follow from what the
    // directory holds. In the dry run it also has to follow from copies that were only announced,
    // or its lines would differ from the real run's.
    box.write("archive/5.msg", "");
    box.write("t.tpl", "Template for ~T.\r");
    box.write("q.tpl", "Your text:\r~I\r");
    // Only a.zip is laid here, though both subjects name b.zip too. DELETEATTACH therefore counts
    // 1 marked line for two messages: the first removes a.zip and the second must find it gone.
    box.write("a.zip", "zip");
    for (int n = 1; n <= 2; ++n) {
        HeaderFields h;
        h.fromUserName = "Anna Point";
        h.toUserName = "Bob Node";
        h.subject = "a.zip b.zip";
        h.origNet = h.destNet = 5020;
        h.origNode = 300;
        h.destNode = 200;
        box.write("netmail/" + std::to_string(n) + ".msg",
                  layMessage(h, kludge("INTL 2:5020/200 2:5020/300") +
                                    kludge("MSGID: 2:5020/300 " + std::to_string(n)) + "Hi.\r"));
    }
}

struct ActionCase {
    const char* name;
    const char* script;
    std::vector<std::string> options = {};
    // In out/139c00c8.bsy the name is the address in hex: 0x139c is net 5020 and 0x00c8 is node
    // 200, the node both messages go to.
    const char* setUp = nullptr;  // a file laid before the runs
    // dryRunEntries takes the marker out before the lines are compared, so a dry run that forgot
    // to mark would still match the log. This count catches that. It covers both messages: COPY,
    // COPY and MOVE give 3 each, 6 in all.
    size_t marked = 0;            // action lines of the two messages
};

TEST(DryRun, LeavesTheNodeAsItWasAndShowsWhatTheRunLogs) {
    // Later commands of a script lean on what earlier ones did. MOVE, COPY, SETPVT counts 2 and
    // not 6, because after the MOVE each message is gone for the rest of its script, and the dry
    // run must know this without having moved anything.
    const ActionCase cases[] = {
        {"header rewrites",
         "SETPVT\nCLEARPVT\nSETSUBJ New\nSETFROMNAME A\nSETTONAME B\nSTRIPPATH\nSETTOZONE 3\n",
         {},
         nullptr,
         10},
        {"copies and moves take the next numbers",
         "COPY archive\nCOPY archive\nMOVE archive\n",
         {},
         nullptr,
         6},
        {"a moved message is gone", "MOVE archive\nCOPY archive\nSETPVT\n", {}, nullptr, 2},
        {"a deleted message is gone", "DELETE\nMOVE archive\n", {}, nullptr, 2},
        {"attachments go once", "DELETEATTACH\n", {}, nullptr, 1},
        {"a semaphore is seen",
         "SEMAPHORE flags/now\nEXISTFILE flags/now\nOUTLOG seen\n",
         {},
         nullptr,
         2},
        {"programs", "EXEC true\nEXEC false\nEXEC no-such-program\nEXEC ./t.tpl\n", {}, nullptr, 4},
        {"template files",
         "WRITETOFILE t.tpl made.txt\nAPPENDTOFILE t.tpl made.txt\nWRITETOFILE t.tpl archive\n",
         {},
         nullptr,
         6},
        {"missing template",
         "WRITETOFILE none.tpl made.txt\nMAKEMSG \"A\" 2:5020/100 \"B\" "
         "2:5020/200 \"S\" none.tpl\n",
         {},
         nullptr,
         0},
        {"JAM posting",
         "WRITETOJAMECHO echo/area \"Robot\" 2:5020/100 \"All\" t.tpl \"S\"\n",
         {},
         nullptr,
         2},
        {"new messages then a copy into their directory",
         "BOUNCE t.tpl\nFORWARD 2:5020/1 t.tpl\nMAKEMSG \"A\" 2:5020/100 \"B\" 2:5020/200 \"S\" "
         "t.tpl\nCOPY netmail\n",
         {},
         nullptr,
         8},
        {"templates read as in a run",
         "BOUNCE none.tpl\nFORWARD 2:5020/1 none.tpl\nDELETE\nMAKEMSG \"A\" 2:5020/100 \"B\" "
         "2:5020/200 \"S\" q.tpl\nWRITETOJAMECHO echo/area \"Robot\" 2:5020/100 \"All\" q.tpl "
         "\"S\"\n",
         {},
         nullptr,
         10},
        {"attach and request", "ATTACH\nFREQ\nATTACH H 2:5020/1 K\n", {}, nullptr, 12},
        {"packing", "PACK\nPACKPKT\nPACK C 2:5020/1\n", {}, nullptr, 6},
        {"a packet of its own",
         "MAKEPKT \"A\" 2:5020/100 \"B\" 2:5020/200 \"S\" NETMAIL t.tpl 2:5020/200\n",
         {},
         nullptr,
         2},
        {"busy flags set, seen and cleared",
         "BUSYSYSTEMSET 2:5020/200\nBUSYSYSTEMCHECK 2:5020/200\nOUTLOG busy\n"
         "BUSYSYSTEMUNSET 2:5020/200\n-BUSYSYSTEMCHECK 2:5020/200\nOUTLOG free\n",
         {},
         nullptr,
         4},
        {"a busy node is skipped",
         "BUSYSYSTEMFLAGS\nPACK\nATTACH\n",
         {"--busy-wait", "0"},
         "out/139c00c8.bsy",
         0},
        {"a node made busy by the run is skipped",
         "BUSYSYSTEMSET 2:5020/200\nBUSYSYSTEMFLAGS\nNOBREAK\nPACK\n",
         {"--busy-wait", "0"},
         nullptr,
         2},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The real run does change the node, so each case needs a new one.
        Sandbox box;
        layActionNode(box);
        box.write("t.scr", c.script);
        box.write("pelorin.msk", layScriptEntry("t.scr"));
        if (c.setUp) box.write(c.setUp, "");
        // The counter is only ever added to, so it has to start from zero for each case.
        size_t marked = 0;
        // The tree, exit code and log comparisons are made inside this call; its result is not
        // needed here.
        runAfterDryRun(box, c.options, {}, &marked);
        EXPECT_EQ(marked, c.marked);
    }
}

// The dry run stands alone here, without a real run after it, because pelorin.bsy is present.
TEST(DryRun, KeepsNoDupeFileSummaryOrBusyFileAndStartsBesideARun) {
    Sandbox box;
    layActionNode(box);
    box.write("t.scr", "DUPE\nOUTLOG dupe\n");
    box.write("pelorin.msk", layScriptEntry("t.scr"));
    box.write("pelorin.bsy", "");  // a run is under way: a dry run goes on beside it
    // Taken after pelorin.bsy is laid, so the comparison below fails if the dry run removes that
    // file as well as if it leaves dupes, s.json or a log behind.
    const std::map<std::string, std::string> before = wholeTree(box);
    const RunResult dry = runProgram(
        PELORUN_PATH, {"-n", "--dupe-file", "dupes", "--summary-json", "s.json"}, box.dir());
    EXPECT_EQ(dry.exitCode, 0);
    EXPECT_EQ(wholeTree(box), before);
    // An unchanged tree would also result from a run that gave up at once. The summary line with 2
    // messages shows that this one went through the netmail to its end.
    EXPECT_NE(dry.output.find("PLRN  Run ended: 2 messages in "), std::string::npos) << dry.output;
    EXPECT_EQ(dry.output.find("Pelorin is busy"), std::string::npos);
}

}  // namespace
}  // namespace fixtures
