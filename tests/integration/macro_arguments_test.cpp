// Macro values in script lines run by the real tracker: a value never changes
// the arguments of its line. Its quotes are plain characters (inside quotes a
// value is one piece of its word, outside them its blanks separate words as
// the script's do), and in a path it names no other place than the line shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixtures/readback.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

const std::string kSecret = "SECRET-MARKER of a file outside the node";

// A node in node/ of the sandbox, beside secret.txt, with one message whose
// names and subject are `value` and whose INTL origin is `value` too.
void layNodeWithValue(const Sandbox& box, const std::string& value, const std::string& script) {
    box.write("secret.txt", kSecret);
    box.mkdir("node");
    CfgFields cfg = nodeConfig();
    cfg.sysopName = "Sys Op";
    cfg.pktOutbound = "pkt";
    box.write("node/pelorin.cfg", layMainConfig(cfg));
    box.write("node/pelorin.dmn", layDomainRecord({"@fidonet", "out", 1, 1, 2, "1,2,3"}));
    box.write("node/a.scr", script);
    box.write("node/pelorin.msk", layScriptEntry("a.scr"));
    box.write("node/t.tpl", "Template text, ~F.\r");
    box.write("node/argv.sh",
              "#!/bin/sh\n{ for a in \"$@\"; do printf '<%s>' \"$a\"; done; echo; } >> argv.out\n");
    ASSERT_EQ(chmod(box.path("node/argv.sh").c_str(), 0755), 0);
    for (const char* dir : {"netmail", "jam", "pkt", "out", "notes", "sem", "archive", "tpl"})
        box.mkdir(std::string("node/") + dir);
    HeaderFields h;
    h.fromUserName = value;
    h.toUserName = value;
    h.subject = value;
    h.origNet = 5020;
    h.origNode = 10;
    h.destNet = 5020;
    h.destNode = 100;
    box.write("node/netmail/1.msg",
              layMessage(h, kludge("INTL 2:5020/100 " + value) +
                                kludge("MSGID: 2:5020/10 00000001") + "text\r"));
}

using Tree = std::map<std::string, std::string>;

// Every file of the sandbox by its path inside it, with its bytes.
Tree snapshot(const Sandbox& box) {
    Tree out;
    const std::filesystem::path root = box.dir();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            out[std::filesystem::relative(entry.path(), root).string()] =
                box.read(std::filesystem::relative(entry.path(), root).string());
    return out;
}

// The places the script names for what it writes (out.ZZZ/: outbounds of
// other zones).
bool isNamedPlace(const std::string& path) {
    for (const char* place : {"node/netmail/", "node/jam/", "node/pkt/", "node/out/", "node/out.",
                              "node/notes/", "node/sem/", "node/archive/"})
        if (path.rfind(place, 0) == 0 && path.find("/../") == std::string::npos) return true;
    return path == "node/pelorin.log" || path == "node/argv.out" || path == "node/lastread";
}

// The words a line's unquoted value gives: blanks separate, nothing else.
std::vector<std::string> blankSplit(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    bool inWord = false;
    for (char c : text) {
        if (c == ' ') {
            if (inWord) out.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) out.push_back(word);
    return out;
}

struct Macro {
    const char* code;
    std::string value;  // what it expands to for the message of the run
};

std::vector<Macro> macrosFor(const std::string& value) {
    // The origin is no address, so ~O is the one the header and MSGID give.
    return {{"~F", value},       {"~T", value},        {"~S", value},
            {"~O", "2:5020/10"}, {"~D", "2:5020/100"}, {"~N", "Sys Op"},
            {"~V", "3.07/386"},  {"~3F", "2:5020/10"}, {"~3T", "2:5020/100"}};
}

// Every command that takes arguments, "@" where the macro goes.
const char* const kCommandLines[] = {
    "MAKEMSG \"@\" 2:5020/1 \"@\" 2:5020/2 \"@\" t.tpl",
    "WRITETOJAMECHO jam/@ \"@\" 2:5020/1 \"@\" t.tpl \"@\"",
    "MAKEPKT \"@\" 2:5020/1 \"@\" 2:5020/2 \"@\" NETMAIL t.tpl 2:5020/2",
    "BOUNCE tpl/@",
    "FORWARD 2:5020/3 tpl/@ @",
    "WRITETOFILE t.tpl notes/@.txt",
    "APPENDTOFILE tpl/@ notes/a@",
    "COPY archive/@",
    "SEMAPHORE sem/@.flag",
    "ATTACH Normal 2:5020/1 @",
    "FREQ @",
    "PACK @ @ @ @",
    "PACK Hold 2:5020/4 @ @",
    "EXEC ./argv.sh @ \"@\" x@y",
};

std::string withMacro(std::string line, const std::string& code) {
    for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at + code.size()))
        line.replace(at, 1, code);
    return line;
}

const std::string kQuoting = "x\" 9:9/9 \"y\" ../secret.txt \"";

TEST(MacroArguments, NoValueMovesAnArgumentReachesAFileOrChangesAnArgv) {
    const std::string values[] = {kQuoting,
                                  "a b  c",
                                  ("a\rb\nc\x01"
                                   "d"),
                                  "../secret.txt",
                                  "../../secret",
                                  "-rf --output=../x",
                                  "\"",
                                  "..",
                                  "/tmp/abs \"q  w\""};
    for (const std::string& value : values) {
        Sandbox box;
        std::string script;
        std::string expectedArgv;
        for (const Macro& macro : macrosFor(value)) {
            for (const char* line : kCommandLines) script += withMacro(line, macro.code) + "\n";
            std::string argv;
            for (const std::string& w : blankSplit(macro.value)) argv += "<" + w + ">";
            argv += "<" + macro.value + ">";
            for (const std::string& w : blankSplit("x" + macro.value + "y")) argv += "<" + w + ">";
            expectedArgv += argv + "\n";
        }
        script += "MOVE archive/~S\n";
        layNodeWithValue(box, value, script);
        const Tree before = snapshot(box);
        RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.path("node"));
        ASSERT_EQ(r.exitCode, 0) << r.output;

        EXPECT_EQ(box.read("node/argv.out"), expectedArgv) << value;
        const Tree after = snapshot(box);
        for (const auto& [path, bytes] : after) {
            const auto was = before.find(path);
            if (was != before.end() && was->second == bytes) continue;
            EXPECT_TRUE(isNamedPlace(path)) << path << " written for value " << value;
            EXPECT_EQ(bytes.find("SECRET-MARKER"), std::string::npos)
                << path << " holds the secret for value " << value;
        }
        EXPECT_EQ(after.at("secret.txt"), kSecret);
        // Every quoted name and subject is the value whole, cut to its field.
        const std::string made = box.read("node/netmail/2.msg");
        const HeaderFields h = readMsgHeader(made);
        EXPECT_EQ(h.fromUserName, value.substr(0, 35)) << value;
        EXPECT_EQ(h.subject, value.substr(0, 71)) << value;
        EXPECT_EQ(h.destNode, 2) << value;
    }
}

// The reproductions: a from-name or subject that closes its quotes.
TEST(MacroArguments, FromNameClosingItsQuotesMakesNoMessageElsewhere) {
    Sandbox box;
    const std::string name = "x\" 9:9/9 \"y\" /etc/passwd \"";
    layNodeWithValue(box, name, "MAKEMSG \"Robot\" 2:5020/1042 \"~F\" ~O \"Your mail\" t.tpl\n");
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.path("node"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string made = box.read("node/netmail/2.msg");
    const HeaderFields h = readMsgHeader(made);
    EXPECT_EQ(h.toUserName, name);
    EXPECT_EQ(h.subject, "Your mail");
    EXPECT_EQ(h.destNet, 5020);
    EXPECT_EQ(h.destNode, 10);
    EXPECT_NE(readMsgBody(made).find("Template text"), std::string::npos);
    EXPECT_EQ(readMsgBody(made).find("root:"), std::string::npos);
}

TEST(MacroArguments, FromNameClosingItsQuotesPostsNoFileToAnEcho) {
    Sandbox box;
    const std::string name = "x\" 2:9/9 \"y\" ../secret.txt \"";
    layNodeWithValue(box, name,
                     "WRITETOJAMECHO jam/echo \"~F\" 2:5020/100 \"All\" t.tpl \"Hello\"\n");
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.path("node"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string jdt = box.read("node/jam/echo.jdt");
    EXPECT_NE(jdt.find("Template text"), std::string::npos);
    EXPECT_EQ(jdt.find("SECRET-MARKER"), std::string::npos);
    const std::string jhr = box.read("node/jam/echo.jhr");
    EXPECT_NE(jhr.find(name), std::string::npos) << "the from-name whole";
    EXPECT_NE(jhr.find("Hello"), std::string::npos);
}

TEST(MacroArguments, SubjectClosingItsQuotesGivesTheProgramOneArgument) {
    Sandbox box;
    const std::string subject = "hi there\" --output=/etc/x \"";
    layNodeWithValue(box, subject, "EXEC ./argv.sh notify \"~S\"\n");
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.path("node"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(box.read("node/argv.out"), "<notify><" + subject + ">\n");
}

}  // namespace
}  // namespace fixtures
