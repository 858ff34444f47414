// The run summary: the line that ends a run's log with the counts of the
// actions that succeeded and of the error lines, and the same counts with
// the exit code in the JSON file of --summary-json.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tracker_node.h"

namespace fixtures {
namespace {

namespace fs = std::filesystem;

// One script that does what the subject of the message names; "failing"
// moves to a directory that does not exist.
constexpr const char* kScript =
    "NOBREAK\n"
    "SUBJ pack\nJE pack\nSUBJ move\nJE move\nSUBJ copy\nJE copy\nSUBJ delete\nJE delete\n"
    "SUBJ bounce\nJE bounce\nSUBJ forward\nJE forward\nSUBJ create\nJE create\n"
    "SUBJ post\nJE post\nSUBJ a.zip b.zip\nJE attach\nSUBJ failing\nJE failing\nQUIT\n"
    ":pack\nPACK\nQUIT\n"
    ":move\nMOVE moved\nQUIT\n"
    ":copy\nCOPY copies\nQUIT\n"
    ":delete\nDELETE\nQUIT\n"
    ":bounce\nBOUNCE t.tpl\nQUIT\n"
    ":forward\nFORWARD 2:5020/100.1 t.tpl\nQUIT\n"
    ":create\nMAKEMSG \"Robot\" 2:5020/100 \"Sysop\" 2:5020/100 \"Note\" t.tpl\n"
    "MAKEPKT \"Robot\" 2:5020/100 \"All\" 2:5020/200 \"Stats\" STATS t.tpl 2:5020/200\nQUIT\n"
    ":post\nWRITETOJAMECHO echo/notices \"Pelorin\" 2:5020/100 \"All\" t.tpl \"Notice\"\nQUIT\n"
    ":attach\nATTACH normal\nQUIT\n"
    ":failing\nMOVE nowhere\nCOPY nowhere\n";

void layMail(const Sandbox& box, const std::string& name, const std::string& subject) {
    HeaderFields h;
    h.fromUserName = "Anna";
    h.toUserName = "Bob";
    h.subject = subject;
    h.origNet = 5020;
    h.origNode = 300;
    h.destNet = 5020;
    h.destNode = 200;
    box.write("netmail/" + name, layMessage(h, kludge("INTL 2:5020/200 2:5020/300") +
                                                   kludge("MSGID: 2:5020/300 " + name) + "Hi\r"));
}

void laySummaryNode(const Sandbox& box) {
    CfgFields cfg = nodeConfig();
    cfg.pktOutbound = "pkts";
    layNode(box, cfg);
    for (const char* dir : {"moved", "copies", "echo", "pkts", "in"}) box.mkdir(dir);
    box.write("t.tpl", "Text\n");
    box.write("all.scr", kScript);
    const std::vector<std::string> subjects = {"pack",        "move",    "copy",   "delete",
                                               "bounce",      "forward", "create", "post",
                                               "a.zip b.zip", "failing", "nothing"};
    for (size_t i = 0; i < subjects.size(); ++i)
        layMail(box, std::to_string(i + 1) + ".msg", subjects[i]);
    PacketHeaderFields header;
    header.origNet = header.destNet = 5020;
    header.origNode = 300;
    header.destNode = 100;
    for (const char* name : {"in/00000001.pkt", "in/00000002.pkt"})
        box.write(name, layPacket(header, {}));
}

nlohmann::json readJson(const Sandbox& box, const std::string& name) {
    return nlohmann::json::parse(box.read(name));
}

TEST(RunSummary, CountsTheActionsThatSucceededAndEveryErrorLine) {
    Sandbox box;
    laySummaryNode(box);
    const RunResult r = runProgram(
        PELORUN_PATH, {"/U", "in", "netmail", "/S", "all.scr", "--summary-json", "run.json"},
        box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const std::string counts =
        "1 packed, 1 moved, 1 copied, 1 deleted, 1 bounced, 1 forwarded, 2 created, 1 posted, "
        "2 attached, 2 unpacked, 2 errors";
    const std::vector<std::string> log = logEntries(box);
    EXPECT_EQ(log.back(), "# PLRN  Run ended: 11 messages in * s; " + counts);
    EXPECT_NE(secondsBlanked(r.output).find("\nNetmail : Run ended: 11 messages in * s; " + counts +
                                            "\n"),
              std::string::npos)
        << r.output;

    const nlohmann::json json = readJson(box, "run.json");
    EXPECT_EQ(json.size(), 14u) << json.dump();
    EXPECT_EQ(json["exitCode"], 0);
    EXPECT_EQ(json["messages"], 11);
    EXPECT_TRUE(json["seconds"].is_number());
    EXPECT_GE(json["seconds"].get<double>(), 0.0);
    const std::pair<const char*, int> expected[] = {
        {"packed", 1},   {"moved", 1},     {"copied", 1},  {"deleted", 1},
        {"bounced", 1},  {"forwarded", 1}, {"created", 2}, {"posted", 1},
        {"attached", 2}, {"unpacked", 2},  {"errors", 2}};
    for (const auto& [name, count] : expected) EXPECT_EQ(json[name], count) << name;
    for (const auto& entry : fs::directory_iterator(box.dir()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

// The summary ends every run that loaded its control files, also one that a
// fatal error ends; the JSON has that run's exit code, and an error line the
// log mask leaves out still counts.
TEST(RunSummary, FatalEndsAndMaskedErrorsAndQuietRuns) {
    Sandbox box;
    CfgFields cfg = nodeConfig();
    cfg.logMask = 0x0008;  // Netmail only
    layNode(box, cfg);
    layPlainMessage(box, "1.msg");
    RunResult r =
        runProgram(PELORUN_PATH, {"/Q", "/S", "missing.scr", "--summary-json", "j"}, box.dir());
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.output.find("Run ended"), std::string::npos) << r.output;
    EXPECT_EQ(logEntries(box),
              (std::vector<std::string>{"# PLRN  Run ended: 1 messages in * s; 0 packed, 0 moved, "
                                        "0 copied, 0 deleted, 0 bounced, 0 forwarded, 0 created, "
                                        "0 posted, 0 attached, 0 unpacked, 1 errors"}));
    nlohmann::json json = readJson(box, "j");
    EXPECT_EQ(json["exitCode"], 5);
    EXPECT_EQ(json["errors"], 1);

    // A command line that stops the run before the control files: no
    // summary line, the JSON still tells.
    r = runProgram(PELORUN_PATH, {"--summary-json", "j", "/X"}, box.dir());
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(readJson(box, "j")["exitCode"], 3);
    EXPECT_EQ(logEntries(box).size(), 1u);

    // A file that cannot be written is named on stderr; the run's code stays.
    r = runProgram(PELORUN_PATH, {"--summary-json", "none/j"}, box.dir());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("pelorun: can't write none/j: No such file or directory"),
              std::string::npos)
        << r.output;
}

}  // namespace
}  // namespace fixtures
