// Messages of any size under an address-space limit: a message longer than
// the whole-read limit is analysed and packed from its file in blocks, gives
// the packet the same bytes as one read whole, and the run goes on to the
// next message; a packet holding such a message is unpacked the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/readback.h"
#include "fixtures/sanitizer.h"
#include "tracker_node.h"

namespace fixtures {
namespace {

constexpr size_t kHeaderSize = 190;
constexpr size_t kWholeReadLimit = size_t{4} << 20;      // the longest file read whole
constexpr size_t kBlock = 65536;                         // the blocks a longer one is read in
constexpr const char* kAddressSpace = "--as=125829120";  // 120 MiB
constexpr uint64_t kHugeMessage = uint64_t{150} << 20;
constexpr const char* kVia = "\x01Via 2:5020/100 @20251224.130000.UTC+3 Pelorin 3.07/386\r";

RunResult runLimited(const Sandbox& box, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {kAddressSpace, "--", PELORUN_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram("/usr/bin/prlimit", argv, box.dir(), {"PELORIN_NOW=1766581200", "TZ=UTC"});
}

HeaderFields headerFrom5020() {
    HeaderFields h;
    h.fromUserName = "Sysop";
    h.toUserName = "Far Node";
    h.subject = "Large";
    h.origNet = 5020;
    h.origNode = 100;
    h.destNet = 5040;
    h.destNode = 9;
    h.attribute = 0x0101;
    return h;
}

// Lines of text until the text is `size` long (the last line cut there).
void fillTo(std::string& text, size_t size) {
    for (unsigned n = 0; text.size() < size; ++n)
        text += "Line " + std::to_string(n) + " of a long text\r";
    text.resize(size);
}

// A text of almost the whole-read limit whose INTL kludge, a CR LF pair and
// a line longer than 4096 bytes straddle block boundaries of the file (the
// text begins behind the 190-byte header), ending without a CR.
std::string straddlingText() {
    std::string text = kludge("MSGID: 2:5020/100 00000001");
    fillTo(text, 20 * kBlock - kHeaderSize - 7);
    text += "\r" + kludge("INTL 2:5040/9 2:5020/100");
    fillTo(text, 30 * kBlock - kHeaderSize - 1);
    text += "\r\n";
    fillTo(text, 50 * kBlock - kHeaderSize - 100);
    text += "\r" + std::string(5000, 'w') + "\r";
    fillTo(text, kWholeReadLimit - kHeaderSize - 4000);
    return text + "last words";
}

// Header, text and its NUL, then `fill` bytes behind the NUL up to `size`.
void layLongMessage(const Sandbox& box, const std::string& name, const std::string& text,
                    size_t size, char fill) {
    Bytes bytes = layMessage(headerFrom5020(), text);
    if (bytes.size() < size) bytes.resize(size, static_cast<uint8_t>(fill));
    box.write("netmail/" + name, bytes);
}

CfgFields packConfig() {
    CfgFields cfg = nodeConfig();
    cfg.utcOffset = "+3";
    cfg.setAfterPack = 0x0008;  // SNT
    return cfg;
}

TEST(LargeMessage, PackedFromItsFileUnderAnAddressSpaceLimitAndTheRunGoesOn) {
#ifdef PELORIN_ASAN
    GTEST_SKIP() << "address space limits do not work with the sanitizer";
#endif
    Sandbox box;
    layNode(box, packConfig());
    box.mkdir("out");
    box.write("pack.scr", "PACK\n");
    box.write("pelorin.msk", layScriptEntry("pack.scr"));
    const std::string text = straddlingText();
    layLongMessage(box, "1.msg", text, kWholeReadLimit, 'x');      // read whole
    layLongMessage(box, "2.msg", text, kWholeReadLimit + 1, 'x');  // read in blocks
    layLongMessage(box, "4.msg", text, 0, 0);
    std::filesystem::resize_file(box.path("netmail/4.msg"), kHugeMessage);  // a sparse tail
    HeaderFields small = headerFrom5020();
    small.destNet = 5030;
    small.destNode = 7;
    box.write("netmail/3.msg",
              layMessage(small, kludge("INTL 2:5030/7 2:5020/100") + "Small one\r"));

    const RunResult r = runLimited(box, {"/Q"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> packed;
    for (const std::string& e : logEntries(box))
        if (e.starts_with("+ ")) packed.push_back(e.substr(e.find(' ', 7) + 1));
    std::sort(packed.begin(), packed.end());
    const std::string large = "Message From 2:5020/100 to 2:5040/9 Packed to 2:5040/9";
    EXPECT_EQ(packed,
              (std::vector<std::string>{"Message From 2:5020/100 to 2:5030/7 Packed to 2:5030/7",
                                        large, large, large}))
        << "the INTL that straddles a block boundary is read";

    const std::string packet = box.read("out/13b00009.out");
    const std::vector<PackedMessageFields> messages = readPackedMessages(packet);
    ASSERT_EQ(messages.size(), 3u);
    for (const PackedMessageFields& m : messages) {
        EXPECT_EQ(m.text.size(), text.size() + 1 + std::string(kVia).size());
        EXPECT_TRUE(m.text == text + "\r" + kVia) << "the text up to its NUL, a CR, the Via line";
        EXPECT_EQ(m.subject, "Large");
    }
    EXPECT_TRUE(packet.ends_with(std::string(kVia) + std::string(3, '\0')))
        << "the last message's NUL and the end mark";
    EXPECT_EQ(readMsgHeader(box.read("netmail/2.msg")).attribute, 0x0109);
    EXPECT_EQ(std::filesystem::file_size(box.path("netmail/4.msg")), kHugeMessage);
}

// A read failing in the analysis' or PACK's blocks, or a write of the packet
// failing between them: the message is left as it was, an existing packet
// keeps its bytes, and the run goes on to the next message.
TEST(LargeMessage, FailedBlockLeavesMessageAndPacketAsTheyWere) {
    const std::string text = straddlingText();
    const size_t fileSize = kWholeReadLimit + 1;
    // The analysis reads the header, then the blocks up to the text's NUL.
    const size_t analysisReads = 1 + (text.size() + 1 + kBlock - 1) / kBlock;
    struct Case {
        std::string fault;
        std::string line;
        bool scriptsRan;  // the analysis read the text whole
    };
    const Case cases[] = {
        {"read:3:5:2.msg", "! PLRN netmail/2.msg Can't read netmail/2.msg", false},
        {"read:" + std::to_string(analysisReads + 2) + ":5:2.msg",
         "! PLRN netmail/2.msg Can't read netmail/2.msg", true},
        {"write:3:5:13b00009.out", "! PLRN netmail/2.msg Can't write out/13b00009.out", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Sandbox box;
        layNode(box, packConfig());
        box.mkdir("out");
        box.write("pack.scr", "PACK\n");
        box.write("pelorin.msk", layScriptEntry("pack.scr"));
        layLongMessage(box, "2.msg", text, fileSize, 'x');
        HeaderFields small = headerFrom5020();
        small.destNet = 5030;
        small.destNode = 7;
        box.write("netmail/3.msg",
                  layMessage(small, kludge("INTL 2:5030/7 2:5020/100") + "Small\r"));
        PacketHeaderFields ph;
        ph.origNet = 5020;
        ph.origNode = 100;
        ph.destNet = 5040;
        ph.destNode = 9;
        PackedMessageFields earlier;
        earlier.text = "Earlier\r";
        box.write("out/13b00009.out", layPacket(ph, {earlier}));
        const std::string packetBefore = box.read("out/13b00009.out");
        const std::string messageBefore = box.read("netmail/2.msg");

        const RunResult r =
            runProgram(PELORUN_PATH, {"/Q"}, box.dir(),
                       {"PELORIN_NOW=1766581200", "TZ=UTC", "PELORIN_FAULTS=" + c.fault,
                        "PELORIN_FAULTS_FIRED=" + box.path("fired")});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_FALSE(box.read("fired").empty()) << "the fault hit";
        EXPECT_TRUE(hasEntry(box, c.line));
        EXPECT_EQ(hasEntry(box, "~ PLRN netmail/2.msg Parsing script command : 'PACK'"),
                  c.scriptsRan);
        EXPECT_TRUE(hasEntry(
            box, "+ PLRN netmail/3.msg Message From 2:5020/100 to 2:5030/7 Packed to 2:5030/7"));
        EXPECT_TRUE(box.read("out/13b00009.out") == packetBefore) << "cut back";
        EXPECT_TRUE(box.read("netmail/2.msg") == messageBefore);
    }
}

// `n` bytes of the file at `at`.
std::string sliceOf(const std::string& path, uint64_t at, size_t n) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(at));
    std::string out(n, '\0');
    in.read(out.data(), static_cast<std::streamsize>(n));
    out.resize(static_cast<size_t>(in.gcount()));
    return out;
}

// A packet whose one message holds a text of 150 MB: the unpacker stores it
// and the scan reads it under the limit, block by block.
TEST(LargeMessage, UnpackedAndScannedUnderAnAddressSpaceLimit) {
#ifdef PELORIN_ASAN
    GTEST_SKIP() << "address space limits do not work with the sanitizer";
#endif
    Sandbox box;
    layNode(box);
    box.write("pelorin.msk", layScriptEntry("look.scr"));
    box.write("look.scr", "INBODY never there\n");
    box.mkdir("in");
    PackedMessageFields m;
    m.origNet = 5021;
    m.origNode = 1;
    m.destNet = 5020;
    m.destNode = 100;
    m.toUserName = "Sysop";
    m.fromUserName = "Far";
    m.subject = "Huge";
    Bytes head = layPacketHeader(PacketHeaderFields{}) + layPackedMessage(m);
    head.pop_back();  // the text goes before its NUL
    std::string piece;
    fillTo(piece, 1 << 20);
    const std::string start = kludge("INTL 2:5020/100 2:5021/1");
    const size_t pieces = kHugeMessage >> 20;
    {
        std::ofstream out(box.path("in/1.pkt"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(head.data()),
                  static_cast<std::streamsize>(head.size()));
        out << start;
        for (size_t i = 0; i < pieces; ++i) out << piece;
        out << "end" << std::string(3, '\0');
    }
    const uint64_t textSize = start.size() + pieces * piece.size() + 3;

    const RunResult r = runLimited(box, {"/Q", "/U", "in", "netmail"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(box.exists("in/1.pkt"));
    EXPECT_TRUE(hasEntry(box, "~ PLRN netmail/1.msg Parsing script command : 'INBODY'"))
        << "the scan analysed the stored message";
    const std::string stored = box.path("netmail/1.msg");
    ASSERT_EQ(std::filesystem::file_size(stored), kHeaderSize + textSize + 1);
    EXPECT_EQ(readMsgHeader(sliceOf(stored, 0, kHeaderSize)).subject, "Huge");
    EXPECT_EQ(sliceOf(stored, kHeaderSize, start.size()), start);
    EXPECT_TRUE(sliceOf(stored, kHeaderSize + start.size() + 77 * piece.size(), piece.size()) ==
                piece);
    EXPECT_EQ(sliceOf(stored, kHeaderSize + textSize - 3, 5), std::string("end\0", 4));
}

// A JAM posting of 128 MiB (a template of 128 copies of a 1 MiB text) is
// written from pelorin.tmp in blocks under the limit.
TEST(LargeMessage, LongJamPostingUnderAnAddressSpaceLimit) {
#ifdef PELORIN_ASAN
    GTEST_SKIP() << "address space limits do not work with the sanitizer";
#endif
    Sandbox box;
    layNode(box);
    box.mkdir("echo");
    std::string text;
    fillTo(text, 1 << 20);
    text.back() = '\r';
    box.write("netmail/1.msg", layMessage(headerFrom5020(), text));
    std::string tpl;
    for (int i = 0; i < 128; ++i) tpl += "~I";
    box.write("big.tpl", tpl);
    box.write("jam.scr", "WRITETOJAMECHO echo/big \"Robot\" 2:5020/100 \"All\" big.tpl \"Big\"\n");
    box.write("pelorin.msk", layScriptEntry("jam.scr"));

    const RunResult r = runLimited(box, {"/Q"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(box.exists("pelorin.tmp"));
    const uint64_t jdtSize = std::filesystem::file_size(box.path("echo/big.jdt"));
    EXPECT_EQ(readJamMessageHeader(box.read("echo/big.jhr"), 1024).txtLen, jdtSize);
    const std::string jdt = box.path("echo/big.jdt");
    EXPECT_TRUE(sliceOf(jdt, 0, text.size()) == text);
    EXPECT_TRUE(sliceOf(jdt, 127 * text.size(), text.size()) == text);
    EXPECT_TRUE(sliceOf(jdt, 128 * text.size(), 5) == "\r--- ") << "the tear line behind the text";
}

}  // namespace
}  // namespace fixtures
