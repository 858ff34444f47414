// A JAM base written by WRITETOJAMECHO, read by an independent implementation:
// crashmail exports its messages into a packet, which is read back at the
// packet layout's offsets (sender, receiver, subject, text, MSGID).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/readback.h"
#include "platform/platform.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

bool crashmailInstalled() { return platform::fileExists("/usr/bin/crashmail"); }

// crashmail node 2:5020/999 with the JAM area TEST at peer/test, exporting to
// 2:5020/1.
void layCrashmailNode(const Sandbox& box) {
    for (const char* dir : {"inbound", "outbound", "tmp", "pkt", "cmnet", "bad", "peer"})
        box.mkdir(dir);
    const std::string d = box.dir();
    std::string prefs = "SYSOP \"Test Peer\"\n";
    prefs += "LOGFILE \"" + d + "/crashmail.log\"\nLOGLEVEL 5\n";
    prefs += "DUPEFILE \"" + d + "/crashmail.dupes\" 200\nDUPEMODE IGNORE\nLOOPMODE IGNORE\n";
    prefs += "DEFAULTZONE 2\n";
    prefs += "INBOUND \"" + d + "/inbound\"\nOUTBOUND \"" + d + "/outbound\"\n";
    prefs += "TEMPDIR \"" + d + "/tmp\"\nCREATEPKTDIR \"" + d + "/tmp\"\n";
    prefs += "PACKETDIR \"" + d + "/pkt\"\n";
    prefs += "AKA 2:5020/999\nDOMAIN \"fidonet\"\nNOROUTE\n";
    prefs += "NETMAIL \"NETMAIL\" 2:5020/999 MSG \"" + d + "/cmnet\"\n";
    prefs += "AREA \"BAD\" 2:5020/999 MSG \"" + d + "/bad\"\n";
    prefs += "NODE 2:5020/1 \"\" \"\"\n";
    prefs += "AREA \"TEST\" 2:5020/999 JAM \"" + d + "/peer/test\"\nEXPORT 2:5020/1\n";
    box.write("crashmail.prefs", prefs);
}

// crashmail decodes JAM numbers through plain char: every byte of the numbers
// it reads must stay below 0x80 for its reading to be right.
bool readableThroughPlainChar(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        if (((value >> shift) & 0xFF) >= 0x80) return false;
    return true;
}

TEST(JamPeer, CrashmailExportsWhatWriteToJamEchoPosted) {
    if (!crashmailInstalled()) {
        if (std::getenv("CI")) FAIL() << "crashmail is not installed (scripts/install-deps.sh)";
        GTEST_SKIP() << "crashmail is not installed (apt-get install crashmail)";
    }
    Sandbox box;
    layNode(box);
    layPlainMessage(box, "1.msg");
    box.mkdir("echo");
    // Sizes chosen so that lengths and offsets keep every byte below 0x80.
    std::string tpl = "Hello from ~F,\r";
    while (tpl.size() < 150) tpl += "this line only gives the text its length.\r";
    box.write("echo.tpl", tpl);
    const std::string from = "Echo Poster With Long Name";
    const std::string subject = "Subject " + std::string(119, 's');
    const std::vector<std::string> to = {"All Readers Of This Echo 1",
                                         "All Readers Of This Echo 2"};
    std::string script;
    for (const std::string& name : to)
        script += "WRITETOJAMECHO echo/test \"" + from + "\" 2:5020/999@fidonet \"" + name +
                  "\" echo.tpl \"" + subject + "\"\n";
    box.write("jam.scr", script);
    box.write("pelorin.msk", layScriptEntry("jam.scr"));
    RunResult r = runProgram(PELORUN_PATH, {"/Q"}, box.dir());
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const std::string jhr = box.read("echo/test.jhr");
    const std::string jdx = box.read("echo/test.jdx");
    ASSERT_EQ(jdx.size(), 16u);
    const size_t secondAt = 1024 + 76 + size_t{readJamMessageHeader(jhr, 1024).subfieldLen};
    for (size_t at : {size_t{1024}, secondAt}) {
        JamMessageHeaderFields h = readJamMessageHeader(jhr, at);
        for (uint32_t v : {h.subfieldLen, h.txtOffset, h.txtLen, static_cast<uint32_t>(at)})
            ASSERT_TRUE(readableThroughPlainChar(v)) << "fixture sizes: " << v << " at " << at;
        for (const JamSubfield& s : readJamSubfields(jhr, at))
            ASSERT_LT(s.data.size(), 0x80u) << "fixture sizes: " << s.data;
    }

    layCrashmailNode(box);
    for (const char* ext : {".jhr", ".jdx", ".jdt"})
        box.write(std::string("peer/test") + ext, box.read(std::string("echo/test") + ext));
    box.write("peer/test.jlr", "");
    RunResult scan = runProgram("/usr/bin/crashmail",
                                {"SETTINGS", box.path("crashmail.prefs"), "SCAN"}, box.dir());
    ASSERT_EQ(scan.exitCode, 0) << scan.output;
    ASSERT_NE(scan.output.find("2 messages exported"), std::string::npos) << scan.output;

    platform::FindState found;
    ASSERT_EQ(platform::findFirst(box.path("pkt/*.pkt"), platform::kSearchAttributes, found), 0)
        << scan.output;
    const std::vector<PackedMessageFields> messages =
        readPackedMessages(box.read("pkt/" + found.name));
    ASSERT_EQ(messages.size(), 2u);
    const std::string text = "Hello from Sysop,\r" + tpl.substr(tpl.find('\r') + 1) +
                             "\r--- Pelorin 3.07/386 netmail tracker for FidoNet nodes"
                             "\r * Origin: Pelorin 3.07/386 netmail tracker for FidoNet nodes "
                             "(2:5020/999@fidonet)";
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(messages[i].fromUserName, from);
        EXPECT_EQ(messages[i].toUserName, to[i]);
        EXPECT_EQ(messages[i].subject, subject.substr(0, 71));  // the packet's field
        const std::string& t = messages[i].text;
        ASSERT_EQ(t.rfind("AREA:TEST\r\x01MSGID: 2:5020/999@fidonet ", 0), 0u) << t;
        const size_t body = t.find('\r', t.find("MSGID")) + 1;
        EXPECT_EQ(t.substr(body, text.size()), text);
    }
}

}  // namespace
}  // namespace fixtures
