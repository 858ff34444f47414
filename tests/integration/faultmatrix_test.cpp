// Every writer under every failing file call: for each scenario, each kind of
// call and each file-name pattern, the n-th call fails with ENOSPC and with
// EIO, for every n until the fault no longer fires. After each run no file
// that was there before is lost or damaged, nothing half-written is left, the
// busy file is gone, and the failure is reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/readback.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

constexpr const char* kFiredRecord = "fired.rec";

// ---- Scenarios -------------------------------------------------------------

struct Scenario {
    const char* name;
    void (*lay)(const Sandbox&);
    const char* program;
    std::vector<std::string> args;
    std::vector<std::string> patterns;  // the scenario's files, one pattern per pass
};

RunResult runTracker(const Sandbox& box, const std::vector<std::string>& env = {}) {
    return runProgram(PELORUN_PATH, {"/Q"}, box.dir(), env);
}

void layScript(const Sandbox& box, const std::string& text) {
    box.write("matrix.scr", text);
    box.write("pelorin.msk", layScriptEntry("matrix.scr"));
}

CfgFields matrixConfig() {
    CfgFields cfg = nodeConfig();
    cfg.mainAddress = "2:5020/100@fidonet";
    cfg.sysopName = "Node Keeper";
    cfg.utcOffset = "+3";
    cfg.clearBeforePack = 0x47EC;
    cfg.setAfterPack = 0x0008;
    cfg.pktOutbound = "pkt";
    return cfg;
}

// A node with out/ and pkt/, one message 1.msg from 2:5020/7 to 2:5030/7
// with two files in its subject, and the script given.
void layMatrixNode(const Sandbox& box, const std::string& script) {
    layNode(box, matrixConfig());
    box.mkdir("out");
    box.mkdir("pkt");
    box.write("reply.tpl", "Your mail to ~T came back.\r");
    box.write("quote.tpl", "Your mail to ~T came back:\r~I\r");
    HeaderFields h;
    h.fromUserName = "Point Seven";
    h.toUserName = "Far Node";
    h.subject = "a.zip b.zip";
    h.origNet = 5020;
    h.origNode = 7;
    h.destNet = 5030;
    h.destNode = 7;
    h.attribute = 0x0181;
    box.write("netmail/1.msg",
              layMessage(h, kludge("INTL 2:5030/7 2:5020/7") + kludge("MSGID: 2:5020/7 00000001") +
                                "Text of the message\r"));
    layScript(box, script);
}

// A packet of one message, as a packet already waiting in the outbound.
Bytes onePacket() {
    PacketHeaderFields h;
    h.origNode = 100;
    h.destNode = 7;
    h.origNet = 5020;
    h.destNet = 5030;
    PackedMessageFields m;
    m.origNode = 100;
    m.destNode = 7;
    m.origNet = 5020;
    m.destNet = 5030;
    m.toUserName = "Far Node";
    m.fromUserName = "Sysop";
    m.subject = "Waiting";
    m.text = "Packed before\r";
    return layPacket(h, {m});
}

void layMove(const Sandbox& box) {
    layMatrixNode(box, "MOVE archive\n");
    box.mkdir("archive");
    layPlainMessage(box, "../archive/4.msg");
}
void layCopy(const Sandbox& box) {
    layMove(box);
    layScript(box, "SETPVT\nCOPY archive\n");
}

// Two netmails for this node in in/, one packet.
void layUnpack(const Sandbox& box) {
    layMatrixNode(box, "");
    box.mkdir("in");
    PacketHeaderFields h;
    std::vector<PackedMessageFields> mail(2);
    for (size_t i = 0; i < mail.size(); ++i) {
        mail[i].origNode = 7;
        mail[i].destNode = 100;
        mail[i].origNet = 5020;
        mail[i].destNet = 5020;
        mail[i].toUserName = "Sysop";
        mail[i].fromUserName = "Point Seven";
        mail[i].subject = "Packed " + std::to_string(i);
        mail[i].text = "Packed text " + std::to_string(i) + "\r";
    }
    box.write("in/0000abcd.pkt", layPacket(h, mail));
}

void layRewrite(const Sandbox& box) { layMatrixNode(box, "SETSUBJ Changed\nSETPVT\nCLEARRCV\n"); }
void layBounce(const Sandbox& box) { layMatrixNode(box, "BOUNCE quote.tpl\n"); }
void layForward(const Sandbox& box) { layMatrixNode(box, "FORWARD 2:5020/200 reply.tpl\n"); }
void layMakeMsg(const Sandbox& box) {
    layMatrixNode(box, "MAKEMSG \"Robot\" 2:5020/100 \"Sysop\" 2:5020/7 \"Status\" reply.tpl\n");
}
void layPack(const Sandbox& box) {
    layMatrixNode(box, "PACK\n");
    box.write("out/13a60007.out", onePacket());
}
void layPackPkt(const Sandbox& box) {
    layMatrixNode(box, "PACKPKT x\n");
    box.write("out/13a60007.flo", "^/old/sent.pkt\r\n");
}
void layMakePkt(const Sandbox& box) {
    layMatrixNode(box,
                  "MAKEPKT \"Robot\" 2:5020/100 \"Far Sysop\" 2:5030/7 \"Status\" NETMAIL "
                  "reply.tpl 2:5030/7 2:5020/100 secret\n");
}
void layAttach(const Sandbox& box) {
    layMatrixNode(box, "ATTACH\nFREQ\n");
    box.write("out/13a60007.flo", "old.zip\r\n");
    box.write("out/13a60007.req", "OLDFILE\r\n");
}
void layBusyAttach(const Sandbox& box) {
    layMatrixNode(box, "BUSYSYSTEMFLAGS\nATTACH crash\n");
    box.write("out/13a60007.clo", "old.zip\r\n");
}
void layJam(const Sandbox& box) {
    layMatrixNode(box, "WRITETOJAMECHO echo/area \"Robot\" 2:5020/100 \"All\" reply.tpl \"S\"\n");
    box.mkdir("echo");
    // The base as an earlier run left it.
    ASSERT_EQ(runTracker(box).exitCode, 0);
    std::remove(box.path("pelorin.log").c_str());
}

#ifdef PELOCFG_PATH
void laySetup(const Sandbox& box) {
    layNode(box, matrixConfig());
    box.write("pelorin.msk", layScriptEntry("old.scr"));
    box.write("pelorin.aka", layAkaRecord("1", "123", "1:123/4567"));
    RunResult out = runProgram(PELOCFG_PATH, {"--export", "node.toml"}, box.dir());
    ASSERT_EQ(out.exitCode, 0) << out.output;
    std::string text = box.read("node.toml");
    for (auto [from, to] : {std::pair<std::string, std::string>{"old.scr", "new.scr"},
                            {"netmail/*.msg", "mail/*.msg"},
                            {"\"out\"", "\"outbound\""},
                            {"1:123/4567", "1:123/4568"}}) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << "\n" << text;
        text.replace(at, from.size(), to);
    }
    box.write("node.toml", text);
}
#endif

std::string nodelistLines() {
    return "Zone,2,Europe,Europe,Zone_2_Coordinator,-Unpublished-,300,CM\r\n"
           "Host,5020,Moscow,Moscow,Net_Coordinator,-Unpublished-,300,CM\r\n"
           ",100,Station,Moscow,Sysop,-Unpublished-,300,CM\r\n"
           ",200,Other,Moscow,Sysop,-Unpublished-,300,CM\r\n";
}
void layNodelist(const Sandbox& box) {
    box.write("NODELIST.001", nodelistLines());
    box.write("pelorin.ndx", layNodeIndexEntry(1, 2, 3));
}

std::vector<Scenario> scenarios() {
    std::vector<Scenario> all = {
        {"Move", layMove, PELORUN_PATH, {"/Q"}, {"*.msg"}},
        {"Copy", layCopy, PELORUN_PATH, {"/Q"}, {"*.msg"}},
        {"Unpack",
         layUnpack,
         PELORUN_PATH,
         {"/Q", "/F", "in/*.msg", "/U", "in", "netmail"},
         {"*.pkt", "*.msg", "netmail"}},
        {"HeaderRewrite", layRewrite, PELORUN_PATH, {"/Q"}, {"*.msg"}},
        {"Bounce", layBounce, PELORUN_PATH, {"/Q"}, {"*.msg"}},
        {"Forward", layForward, PELORUN_PATH, {"/Q"}, {"*.msg"}},
        {"MakeMsg", layMakeMsg, PELORUN_PATH, {"/Q"}, {"*.msg"}},
        {"Pack", layPack, PELORUN_PATH, {"/Q"}, {"*.out", "*.msg"}},
        {"PackPkt", layPackPkt, PELORUN_PATH, {"/Q"}, {"*.pkt", "*.flo", "*.msg"}},
        {"MakePkt", layMakePkt, PELORUN_PATH, {"/Q"}, {"*.pkt"}},
        {"AttachAndRequest", layAttach, PELORUN_PATH, {"/Q"}, {"*.flo", "*.req"}},
        {"BusyFlagAttach", layBusyAttach, PELORUN_PATH, {"/Q"}, {"13a60007.*"}},
        {"JamEcho", layJam, PELORUN_PATH, {"/Q"}, {"area.j*", "pelorin.tmp"}},
        {"Pelondx", layNodelist, PELONDX_PATH, {"-q", "NODELIST.001"}, {"pelorin.ndx*"}},
    };
#ifdef PELOCFG_PATH
    all.push_back({"SetupSaver",
                   laySetup,
                   PELOCFG_PATH,
                   {"--import", "node.toml"},
                   {"*.tmp", "pelorin.cfg", "pelorin.msk"}});
#endif
    return all;
}

// ---- The tree before and after ---------------------------------------------

using Tree = std::map<std::string, std::string>;  // relative path -> bytes

Tree snapshot(const Sandbox& box) {
    Tree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(box.dir())) {
        if (!entry.is_regular_file()) continue;
        std::string name = std::filesystem::relative(entry.path(), box.dir()).string();
        if (name == kFiredRecord || name == "pelorin.log") continue;
        tree[name] = box.read(name);
    }
    return tree;
}

std::string extensionOf(const std::string& path) {
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? "" : path.substr(dot);
}

uint16_t word(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1])
                                                                   << 8);
}

// A header, whole packed messages, and the end mark as the last two bytes.
bool wholePacket(const std::string& b) {
    if (b.size() < 60 || word(b, 18) != 2) return false;
    size_t at = 58;
    while (at + 2 < b.size() && word(b, at) == 2) readPackedMessage(b, at);
    return at == b.size() - 2 && word(b, at) == 0;
}

bool isPacket(const std::string& path) {
    const std::string ext = extensionOf(path);
    return ext == ".pkt" || (ext.size() == 4 && ext.substr(2) == "ut");
}

bool isLineFile(const std::string& path) {
    const std::string ext = extensionOf(path);
    return ext == ".req" || (ext.size() == 4 && ext.substr(2) == "lo");
}

bool startsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// A file that was there before and is still there: its old bytes, the bytes
// of a clean run, or a change the writer may leave part way.
bool keptWhole(const std::string& path, const std::string& before, const std::string& now,
               const Tree& clean) {
    if (now == before) return true;
    auto c = clean.find(path);
    if (c != clean.end() && c->second == now) return true;
    const std::string ext = extensionOf(path);
    if (ext == ".msg") return now.size() == before.size() && now.substr(190) == before.substr(190);
    if (isPacket(path))
        return wholePacket(now) && startsWith(now, before.substr(0, before.size() - 2));
    if (isLineFile(path))
        return startsWith(now, before) && now.size() >= 2 && now.substr(now.size() - 2) == "\r\n";
    if (ext == ".jdt" || ext == ".jdx") return startsWith(now, before);
    if (ext == ".jhr")
        return now.size() >= 1024 && startsWith(now.substr(1024), before.substr(1024));
    return false;
}

// Text of a stored message behind its header.
std::string bodyOf(const std::string& bytes) { return bytes.size() > 190 ? bytes.substr(190) : ""; }

// Every message of an unpacked packet is a stored message whose text is the
// packed text.
bool packetStored(const std::string& packet, const Tree& after) {
    for (const PackedMessageFields& m : readPackedMessages(packet)) {
        bool found = false;
        for (const auto& [name, bytes] : after)
            found = found || (extensionOf(name) == ".msg" && readMsgBody(bytes) == m.text);
        if (!found) return false;
    }
    return true;
}

// A file gone from its place: allowed only where the clean run takes it away
// too and its text lives on in another message or in a packet.
bool livesOn(const std::string& path, const std::string& before, const Tree& after,
             const Tree& clean) {
    if (clean.count(path)) return false;
    if (isPacket(path)) return packetStored(before, after);
    if (extensionOf(path) != ".msg") return false;
    for (const auto& [name, bytes] : after) {
        if (extensionOf(name) == ".msg" && bodyOf(bytes) == bodyOf(before)) return true;
        if (isPacket(name) && wholePacket(bytes)) {
            for (const PackedMessageFields& m : readPackedMessages(bytes))
                if (m.subject == readMsgHeader(before).subject) return true;
        }
    }
    return false;
}

// A new file is whole when the clean run made one of the same place, kind
// and size (names may differ: numbers and packet names follow the clock).
bool madeWhole(const std::string& path, const std::string& now, const Tree& before,
               const Tree& clean) {
    if (isPacket(path) && !wholePacket(now)) return false;
    const std::string dir = std::filesystem::path(path).parent_path().string();
    for (const auto& [name, bytes] : clean) {
        if (before.count(name)) continue;
        if (std::filesystem::path(name).parent_path().string() == dir &&
            extensionOf(name) == extensionOf(path) && bytes.size() == now.size())
            return true;
    }
    return false;
}

bool leftFlag(const std::string& path) {
    const std::string ext = extensionOf(path);
    return ext.size() == 4 && ext.substr(2) == "sy";
}

bool flagLeft(const Tree& before, const Tree& after) {
    for (const auto& entry : after)
        if (!before.count(entry.first) && leftFlag(entry.first)) return true;
    return false;
}

std::vector<std::string> damage(const Tree& before, const Tree& after, const Tree& clean) {
    std::vector<std::string> problems;
    for (const auto& [path, bytes] : before) {
        auto now = after.find(path);
        if (now == after.end()) {
            if (!livesOn(path, bytes, after, clean)) problems.push_back("lost " + path);
        } else if (!keptWhole(path, bytes, now->second, clean)) {
            problems.push_back("damaged " + path);
        }
    }
    for (const auto& [path, bytes] : after) {
        if (before.count(path)) continue;
        if (path == "pelorin.bsy") problems.push_back("busy file left");
        // The JAM writer's scratch file is emptied by the next one that opens
        // it; a node's busy flag that could not be removed is reported.
        else if (path != "pelorin.tmp" && !leftFlag(path) && !madeWhole(path, bytes, before, clean))
            problems.push_back("left part " + path);
    }
    return problems;
}

// What a run leaves, as far as it does not follow the clock: the bytes of
// the files that were there before (their size for packets and JAM bases,
// whose new parts carry time stamps), and the place, kind and size of new ones.
std::vector<std::string> shape(const Tree& before, const Tree& after) {
    std::vector<std::string> out;
    for (const auto& [path, bytes] : after) {
        const std::string ext = extensionOf(path);
        if (path == "pelorin.tmp") continue;  // scratch, see damage()
        if (!before.count(path))
            out.push_back("new " + std::filesystem::path(path).parent_path().string() + " " + ext +
                          " " + std::to_string(bytes.size()));
        else if (isPacket(path) || (ext.size() == 4 && ext.substr(0, 2) == ".j"))
            out.push_back(path + " " + std::to_string(bytes.size()));
        else
            out.push_back(path + " " + bytes);
    }
    std::sort(out.begin(), out.end());
    return out;
}

size_t errorLines(const Sandbox& box) {
    size_t n = 0;
    for (const std::string& e : logEntries(box))
        if (!e.empty() && e[0] == '!') ++n;
    return n;
}

struct Outcome {
    RunResult result;
    Tree before, after;
    size_t errors = 0;
    bool fired = false;
};

// With `logFails` every log line of the run fails to open (the log is a
// directory).
Outcome runScenario(const Scenario& s, const std::string& fault, bool logFails = false) {
    Sandbox box;
    s.lay(box);
    if (logFails) {
        std::remove(box.path("pelorin.log").c_str());
        box.mkdir("pelorin.log");
    }
    Outcome o;
    o.before = snapshot(box);
    std::vector<std::string> env;
    if (!fault.empty())
        env = {"PELORIN_FAULTS=" + fault, "PELORIN_FAULTS_FIRED=" + box.path(kFiredRecord)};
    o.result = runProgram(s.program, s.args, box.dir(), env);
    o.after = snapshot(box);
    o.errors = logFails ? 0 : errorLines(box);
    o.fired = box.exists(kFiredRecord);
    return o;
}

// ---- The matrix --------------------------------------------------------------

struct Cell {
    size_t scenario;
    std::string kind;
};

std::vector<Cell> cells() {
    std::vector<Cell> out;
    for (size_t s = 0; s < scenarios().size(); ++s)
        for (const char* kind : {"open", "write", "shortwrite", "close", "rename", "unlink", "seek",
                                 "truncate", "sync"})
            out.push_back({s, kind});
    return out;
}

void PrintTo(const Cell& c, std::ostream* os) {
    *os << scenarios()[c.scenario].name << " " << c.kind;
}

class FaultMatrix : public ::testing::TestWithParam<Cell> {};

// The tracker's scenarios also run with the log failing as a second fault:
// the writers finish their undo steps and the run ends with 7 after the
// message, the files as without the log fault.
bool logFaultApplies(const Scenario& s) { return std::string(s.program) == PELORUN_PATH; }

TEST_P(FaultMatrix, NothingLostOrDamagedAndTheFailureReported) {
    const Scenario s = scenarios()[GetParam().scenario];
    const Outcome clean = runScenario(s, "");
    ASSERT_EQ(clean.result.exitCode, 0) << clean.result.output;
    ASSERT_EQ(clean.errors, 0u);
    ASSERT_NE(clean.after, clean.before) << "the scenario writes something";
    if (logFaultApplies(s)) {
        const Outcome unlogged = runScenario(s, "", true);
        EXPECT_EQ(unlogged.result.exitCode, 7) << unlogged.result.output;
        EXPECT_EQ(shape(unlogged.before, unlogged.after), shape(clean.before, clean.after));
    }

    for (const std::string& pattern : s.patterns) {
        for (int error : {28, 5}) {  // ENOSPC, EIO
            for (int n = 1;; ++n) {
                const std::string fault = GetParam().kind + ":" + std::to_string(n) + ":" +
                                          std::to_string(error) + ":" + pattern;
                SCOPED_TRACE(fault);
                const Outcome o = runScenario(s, fault);
                if (error == 28 && logFaultApplies(s)) {
                    SCOPED_TRACE("with the log failing");
                    const Outcome both = runScenario(s, fault, true);
                    EXPECT_EQ(damage(both.before, both.after, clean.after),
                              std::vector<std::string>{});
                    EXPECT_EQ(both.result.exitCode, 7) << both.result.output;
                }
                if (!o.fired) {
                    EXPECT_EQ(o.result.exitCode, clean.result.exitCode) << o.result.output;
                    // The figures of the matrix: calls of this kind on these files.
                    std::printf("matrix %s %s %s errno %d: %d calls\n", s.name,
                                GetParam().kind.c_str(), pattern.c_str(), error, n - 1);
                    break;
                }
                ASSERT_LT(n, 200) << "a fault fires on every call";
                EXPECT_EQ(damage(o.before, o.after, clean.after), std::vector<std::string>{});
                // A failed call that changed nothing (a probe, the close of a
                // file only read) needs no word; any other is reported.
                const bool changed = shape(o.before, o.after) != shape(clean.before, clean.after);
                const bool reported = o.result.exitCode != clean.result.exitCode ||
                                      o.errors > clean.errors ||
                                      o.result.output != clean.result.output;
                EXPECT_TRUE(reported || (!changed && !flagLeft(o.before, o.after)))
                    << "exit " << o.result.exitCode << ", " << o.errors << " error lines\n"
                    << o.result.output;
            }
        }
    }
}

std::string cellName(const ::testing::TestParamInfo<Cell>& info) {
    std::string kind = info.param.kind;
    kind[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(kind[0])));
    return std::string(scenarios()[info.param.scenario].name) + kind;
}

INSTANTIATE_TEST_SUITE_P(Writers, FaultMatrix, ::testing::ValuesIn(cells()), cellName);

// The log failing while PACK fails to write: the packet is put back byte for
// byte before the run ends with 7, and stderr says why.
TEST(FaultMatrixTwice, PackFailingWithTheLogLeavesThePacketAsItWas) {
    Sandbox box;
    layPack(box);
    const std::string packet = box.read("out/13a60007.out");
    const std::string message = box.read("netmail/1.msg");
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.dir(),
                             {"PELORIN_FAULTS=shortwrite:1:28:*.out,open:1:28:pelorin.log"});
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(box.read("out/13a60007.out"), packet);
    EXPECT_EQ(box.read("netmail/1.msg"), message);
    EXPECT_NE(r.output.find("pelorun: can't write pelorin.log: No space left on device\n"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(box.exists("pelorin.bsy"));
}

// A failed MOVE with the log failing is not lost in silence: stderr says so
// once and the run ends with 7 after the message; the message stays.
TEST(FaultMatrixTwice, FailedMoveWithAFailingLogEndsWithSeven) {
    Sandbox box;
    layMove(box);
    const std::string message = box.read("netmail/1.msg");
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.dir(),
                             {"PELORIN_FAULTS=shortwrite:1:28:*.msg,write:1:28:pelorin.log"});
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(box.read("netmail/1.msg"), message);
    EXPECT_FALSE(box.exists("archive/5.msg"));
    const std::string said = "pelorun: can't write pelorin.log: No space left on device\n";
    const size_t at = r.output.find(said);
    EXPECT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(said, at + 1), std::string::npos) << "said once";
}

// A failed update of lastread is logged.
TEST(FaultMatrixTwice, LastreadThatCannotBeWrittenIsLogged) {
    Sandbox box;
    layBounce(box);
    CfgFields cfg = matrixConfig();
    cfg.updateLastread = 1;
    layNode(box, cfg);
    RunResult r =
        runProgram(PELORUN_PATH, {"/Q"}, box.dir(), {"PELORIN_FAULTS=write:1:28:lastread"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(hasEntry(box, "! PLRN netmail/1.msg Can't write lastread"));
    EXPECT_TRUE(hasEntry(box, "# PLRN netmail/1.msg Bounced to 2:5020/7"));
}

// A failed append whose cut back fails too (the truncate): the packet is left
// whole, or such that the next append refuses it, and the next run leaves it
// as it is.
TEST(FaultMatrixTwice, PacketWhoseCutBackFailsIsRefusedByTheNextAppend) {
    constexpr const char* kPacket = "out/13a60007.out";
    int refused = 0;
    for (const char* kind : {"write", "shortwrite"}) {
        for (int n = 1;; ++n) {
            const std::string fault =
                std::string(kind) + ":" + std::to_string(n) + ":28:*.out,truncate:1:5:*.out";
            SCOPED_TRACE(fault);
            Sandbox box;
            layPack(box);
            const std::string before = box.read(kPacket);
            RunResult r = runProgram(
                PELORUN_PATH, {"/Q"}, box.dir(),
                {"PELORIN_FAULTS=" + fault, "PELORIN_FAULTS_FIRED=" + box.path(kFiredRecord)});
            if (!box.exists(kFiredRecord)) break;
            ASSERT_LT(n, 50);
            EXPECT_GT(errorLines(box), 0u) << r.output;
            const std::string left = box.read(kPacket);
            EXPECT_TRUE(startsWith(left, before.substr(0, before.size() - 2)));
            const bool whole = wholePacket(left);
            EXPECT_TRUE(whole || left.size() < 60 || left[left.size() - 1] != 0 ||
                        left[left.size() - 2] != 0)
                << "a damaged packet the next append would add to";
            if (whole) continue;
            ++refused;
            std::remove(box.path("pelorin.log").c_str());
            runProgram(PELORUN_PATH, {"/Q"}, box.dir());
            EXPECT_EQ(box.read(kPacket), left);
            EXPECT_TRUE(hasEntry(box, std::string("! PLRN netmail/1.msg Can't create ") + kPacket));
        }
    }
    std::printf("%d packets left refused by a failed cut back\n", refused);
}

}  // namespace
}  // namespace fixtures
