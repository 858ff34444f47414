// Type-2 packet writer: the header, appending the current message (masks,
// INTL, the text copy, the CR rule, the Via line, the ends), refusing damaged
// packets, cutting back on every failed write, and the parts of a new message.
#include "mailfmt/packet.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "common/kludges.h"
#include "common/records.h"
#include "fixtures/readback.h"
#include "mailfmt/storedmsg.h"
#include "script_harness.h"

namespace {

using fixtures::Bytes;
using fixtures::PackedMessageFields;
using fixtures::PacketHeaderFields;

// Net and node of the destination, as four hex digits each, give the packet name the tests look
// for: 5030 is 0x13a6 and 7 is 0x0007, so the file is 13a60007.out. Changing this address means
// changing that name throughout.
const common::FidoAddress kOrigin{2, 5020, 100, 0};
const common::FidoAddress kDestination{2, 5030, 7, 0};

// The Via line's time stamp as "@STAMP", after checking its digits.
std::string withoutStamp(const std::string& text) {
    // The pattern demands eight digits, a dot and six digits before ".UTC". A stamp of another
    // shape stays in the text, so the comparison with "@STAMP" fails instead of hiding it.
    static const std::regex stamp("(\x01Via [^ ]+ )@[0-9]{8}\\.[0-9]{6}(\\.UTC)");
    return std::regex_replace(text, stamp, "$1@STAMP$2");
}

// Each test starts with a message in 1.msg and an empty out directory. A test changes header,
// calls writeMessage to carry the change into the stored file and ctx.message, then calls pack and
// compares the packet, the stored message and the log with what it expects. The order matters: a
// change to header alone does not reach the file that pack reads.
class PacketTest : public testing::Test, public scripttest::ScriptHarness {
  protected:
    PacketTest() {
        header.fromUserName = "John Doe";
        header.toUserName = "Jane Roe";
        header.subject = "Hello World";
        header.origNet = 5020;
        header.origNode = 100;
        header.destNet = 5030;
        header.destNode = 7;
        header.attribute = 0x0181;
        writeMessage("Hello there\r");
        ctx.message.fromAddress = kOrigin;
        ctx.message.toAddress = kDestination;
        ctx.config.utcOffset.assign("+3");
        box.mkdir("out");
    }
    // Injected faults live in the platform layer, not in this object. A test that leaves early at
    // an ASSERT, or arms a fault that does not fire, would otherwise pass it on to the next test.
    ~PacketTest() override { platform::clearFaults(); }

    std::string packetPath() const { return box.path("out/13a60007.out"); }

    // Opens and packs the message as the analysis read it, with the options
    // PACK takes from the configuration; false when either step failed.
    bool pack(const std::string& via = "2:5020/100", const std::string& password = "") {
        mailfmt::PacketAppend packet;
        const common::LogSink sink = common::logSink(ctx);
        if (!mailfmt::openPacketForAppend(packetPath(), kOrigin, kDestination, password, sink,
                                          packet))
            return false;
        common::CurrentMessage& m = ctx.message;
        // The text is taken from the file through the sandbox and handed over in memory; m.file is
        // passed along as the open handle of the same message.
        m.bytes = box.read("1.msg");
        mailfmt::PackOptions options;
        options.clearBeforePack = common::attributeMaskToAttributes(ctx.config.clearBeforePack);
        options.setAfterPack = common::attributeMaskToAttributes(ctx.config.setAfterPack);
        options.viaAddressText = via;
        options.utcOffset = ctx.config.utcOffset.str();
        // The last member is the finished INTL line, destination first, or an empty string when
        // none is to be added. Both conditions must hold: the option is on and no INTL kludge was
        // recorded for the message.
        mailfmt::StoredForPack stored{m.header, *m.file, m.path, mailfmt::storedText(m.bytes),
                                      ctx.config.insertIntl != 0 && m.intlKludge.empty()
                                          ? common::intlLine(m.toAddress, m.fromAddress)
                                          : ""};
        return mailfmt::packStoredMessage(stored, options, packet, sink);
    }

    std::vector<PackedMessageFields> packed() const {
        return fixtures::readPackedMessages(box.read("out/13a60007.out"));
    }
    // The text of the one packed message, stamp replaced.
    std::string packedText() const {
        // A count other than one is reported without stopping the test, and the empty result then
        // keeps messages[0] from being read out of an empty vector.
        auto messages = packed();
        EXPECT_EQ(messages.size(), 1u);
        return messages.empty() ? "" : withoutStamp(messages[0].text);
    }
    uint16_t storedAttribute() const {
        return fixtures::readMsgHeader(box.read("1.msg")).attribute;
    }
};

TEST(PacketHeader, FieldsAsTheTableAndThePasswordCut) {
    // std::tm counts years from 1900 and months from 0, so 101 and 0 mean January 2001. The packet
    // holds the full year 2001 but keeps the month counted from 0.
    std::tm local{};
    local.tm_year = 101;
    local.tm_mon = 0;
    local.tm_mday = 5;
    local.tm_hour = 9;
    local.tm_min = 3;
    local.tm_sec = 7;
    struct Case {
        std::string given, laid;
    };
    // The password field holds eight characters: "12345678" fits exactly, and "123456789" loses
    // its last one.
    for (const Case& c : {Case{"", ""}, Case{"secret", "secret"}, Case{"12345678", "12345678"},
                          Case{"123456789", "12345678"}}) {
        // Encoding must print nothing, even when it cuts the password. The capture has to be ended
        // in each round, since gtest allows only one stdout capture at a time.
        testing::internal::CaptureStdout();
        const auto bytes =
            mailfmt::encodePacketHeader({2, 5020, 100, 3}, {1, 5030, 7, 9}, c.given, local);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the writer shows the mark";
        PacketHeaderFields want;
        want.origNode = 100;
        want.destNode = 7;
        want.year = 2001;
        want.month = 0;
        want.day = 5;
        want.hour = 9;
        want.minute = 3;
        want.second = 7;
        want.origNet = 5020;
        want.destNet = 5030;
        want.password = c.laid;
        // Each zone is laid in two places in the header, so both pairs get the same values. Origin
        // and destination zones differ here so that a swap shows.
        want.qOrigZone = 2;
        want.qDestZone = 1;
        want.origZone = 2;
        want.destZone = 1;
        want.origPoint = 3;
        want.destPoint = 9;
        const Bytes laid = fixtures::layPacketHeader(want);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), laid) << c.given;
    }
}

TEST_F(PacketTest, TwoAppendsGiveOnePacketWithOneEndMark) {
    // The stored attribute starts as 0x0181. The clear mask takes away 0x0100 and 0x0080 and
    // leaves 0x0001, which goes into the packet; the set mask then adds 0x0008 and 0x0800, giving
    // 0x0809 in the stored message only.
    ctx.config.clearBeforePack = 0x47EC;
    ctx.config.setAfterPack = 0x0408;  // SNT and the mask bit that stands for 0x0800
    ASSERT_TRUE(pack("2:5020/100", "pass"));
    const std::string first = box.read("out/13a60007.out");
    EXPECT_EQ(storedAttribute(), 0x0809);
    EXPECT_EQ(ctx.message.header.attribute, 0x0809);

    header.attribute = 0x0181;
    header.subject = "Second";
    writeMessage("Again\r");
    // The second password and Via address differ from the first, to tell apart what belongs to the
    // packet, fixed at its creation, from what belongs to each message.
    ASSERT_TRUE(pack("2:5020/100.5", "other"));
    const std::string both = box.read("out/13a60007.out");

    const PacketHeaderFields h = fixtures::readPacketHeader(both);
    EXPECT_EQ(h.password, "pass") << "the header of the packet's creation stays";
    EXPECT_EQ(h.origNode, 100);
    EXPECT_EQ(h.destNet, 5030);
    const auto messages = packed();
    ASSERT_EQ(messages.size(), 2u);
    PackedMessageFields want;
    want.origNode = 100;
    want.destNode = 7;
    want.origNet = 5020;
    want.destNet = 5030;
    want.attribute = 0x0001;
    want.toUserName = "Jane Roe";
    want.fromUserName = "John Doe";
    want.subject = "Hello World";
    want.text = "Hello there\r\x01Via 2:5020/100 @STAMP.UTC+3 Pelorin 3.07/386\r";
    PackedMessageFields got = messages[0];
    got.text = withoutStamp(got.text);
    EXPECT_EQ(got, want);
    EXPECT_EQ(withoutStamp(messages[1].text),
              "Again\r\x01Via 2:5020/100.5 @STAMP.UTC+3 Pelorin 3.07/386\r");
    EXPECT_EQ(messages[1].subject, "Second");

    const Bytes end = fixtures::layPacketEnd();
    // The second append overwrites the two zero bytes that ended the packet, so everything before
    // them must be unchanged.
    EXPECT_EQ(both.substr(0, first.size() - 2), first.substr(0, first.size() - 2));
    // The packet header is 58 bytes long. Each readPackedMessage call moves at behind the message
    // it read, so after two calls it must stand on the end mark.
    size_t at = 58;
    fixtures::readPackedMessage(both, at);
    fixtures::readPackedMessage(both, at);
    EXPECT_EQ(both.size(), at + end.size()) << "one end mark, nothing behind it";
    EXPECT_EQ(both.substr(at), std::string(2, '\0'));
}

// The copy ends at the first NUL or at the end of the file, and a CR is added unless the copied
// text already ends in CR or LF. "A\rB\0C\r" is cut to "A\rB" and gets a CR; "Hi\n" stays as it
// is; an empty text becomes a lone CR.
TEST_F(PacketTest, TextCopyStopsAtNulOrEndAndTheCrRuleHolds) {
    struct Case {
        std::string stored;  // bytes behind the header
        std::string packed;  // before the Via line
    };
    const Case cases[] = {
        {std::string("Hi\r\0", 4), "Hi\r"},
        {std::string("Hi\n\0", 4), "Hi\n"},
        {std::string("Hi\0", 3), "Hi\r"},
        {"Hi", "Hi\r"},
        {"", "\r"},
        {std::string("\0\r", 2), "\r"},
        {std::string("A\rB\0C\r", 6), "A\rB\r"},
    };
    for (const Case& c : cases) {
        // The file is laid out by hand so that the case alone decides whether a NUL follows the
        // text.
        Bytes bytes = fixtures::layMsgHeader(header);
        bytes.insert(bytes.end(), c.stored.begin(), c.stored.end());
        box.write("1.msg", bytes);
        // The message is opened for update, because packing may also rewrite its header.
        ctx.message.file = platform::openFile(box.path("1.msg"), "rb+");
        ctx.message.header.attribute = 0;
        // With the packet of the previous case gone, packedText finds exactly one message.
        platform::removeFile(packetPath());
        ASSERT_TRUE(pack());
        EXPECT_EQ(packedText(), c.packed + "\x01Via 2:5020/100 @STAMP.UTC+3 Pelorin 3.07/386\r")
            << testing::PrintToString(c.stored);
    }
}

TEST_F(PacketTest, LargeBinaryTextWithoutNulIsCopiedWhole) {
    // The bytes run through 1 to 255 and start over, so no NUL can end the copy early, while
    // control characters and high bytes all occur. The final 'x' makes sure that the CR rule adds
    // a CR whatever the length.
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(1 + i % 255);
    body.back() = 'x';
    Bytes bytes = fixtures::layMsgHeader(header);
    bytes.insert(bytes.end(), body.begin(), body.end());
    box.write("1.msg", bytes);
    ctx.message.file = platform::openFile(box.path("1.msg"), "rb+");
    ASSERT_TRUE(pack());
    const std::string all = box.read("out/13a60007.out");
    // The text starts behind the 58-byte packet header, 34 bytes of fixed message fields (14, then
    // a date of 19 characters with its NUL), "Jane Roe" and "John Doe" with their NULs, and "Hello
    // World" with its NUL: 122 in all.
    const size_t textAt = 58 + 34 + 9 + 9 + 12;
    ASSERT_GT(all.size(), textAt + body.size());
    EXPECT_EQ(all.substr(textAt, body.size()), body);
    EXPECT_EQ(all[textAt + body.size()], '\r');
    // The first zero byte ends the message text, the other two are the packet's end mark.
    EXPECT_EQ(all.substr(all.size() - 3), std::string(3, '\0'));
}

TEST_F(PacketTest, IntlIsInsertedOnlyWhenAskedAndMissing) {
    struct Case {
        uint8_t insertIntl;
        std::string intlKludge;
        bool inserted;
    };
    // In the second case the kludge is recorded in ctx.message but is not in the stored text, so
    // the packed text has no INTL at all. This shows that the decision rests on the recorded field
    // and not on a search of the text.
    for (const Case& c : {Case{1, "", true}, Case{1, "2:5030/7", false}, Case{0, "", false}}) {
        ctx.config.insertIntl = c.insertIntl;
        ctx.message.intlKludge = c.intlKludge;
        platform::removeFile(packetPath());
        ASSERT_TRUE(pack());
        const std::string text = packedText();
        // rfind with position 0 tests only for a match at the very start: an inserted line must
        // come before the text of the message.
        EXPECT_EQ(text.rfind("\x01INTL 2:5030/7 2:5020/100\rHello there\r", 0) == 0, c.inserted);
        EXPECT_EQ(text.find("INTL") == std::string::npos, !c.inserted);
    }
}

TEST_F(PacketTest, DamagedPacketsAreNeverAppendedTo) {
    const Bytes good = fixtures::layPacket({}, {});
    std::string goodText(fixtures::asText(good));
    // In order: a header with half an end mark, an end mark whose second byte is not zero, extra
    // bytes behind the end mark, a header cut short, and an empty file. The last shows that a file
    // that exists but is empty is refused too, not treated as a new packet.
    const std::string damaged[] = {
        std::string(59, '\0'),
        goodText.substr(0, 58) + std::string("\0\x01", 2),
        goodText + "junk",
        goodText.substr(0, 30),
        "",
    };
    for (const std::string& bytes : damaged) {
        box.write("out/13a60007.out", bytes);
        log.clear();
        EXPECT_FALSE(pack());
        EXPECT_EQ(box.read("out/13a60007.out"), bytes);
        EXPECT_EQ(log, (std::vector<scripttest::LogLine>{{'!', "Can't create " + packetPath()}}));
        // The refusal comes before any change to the message, so its attribute keeps the starting
        // value.
        EXPECT_EQ(storedAttribute(), 0x0181);
    }
}

TEST_F(PacketTest, EveryFailedWriteLeavesThePacketAndTheMessageAsTheyWere) {
    // With these masks a successful pack would change 0x0181 to 0x0109, so an unchanged attribute
    // shows that the message header was not left rewritten.
    ctx.config.setAfterPack = 0x0008;
    ctx.config.clearBeforePack = 0x0080;
    ASSERT_TRUE(pack());
    const std::string before = box.read("out/13a60007.out");
    for (platform::FaultKind kind : {platform::FaultKind::Write, platform::FaultKind::ShortWrite,
                                     platform::FaultKind::Close}) {
        int nth = 1;
        // Each round fails the nth operation of this kind on the packet. Once nth is larger than
        // the number of such operations, pack succeeds and the loop ends, so every one has been
        // failed in turn. The limit of 50 stops a loop in which pack can no longer succeed.
        for (;; ++nth) {
            ASSERT_LT(nth, 50);
            header.attribute = 0x0181;
            writeMessage("Second\r");
            const std::string message = box.read("1.msg");
            log.clear();
            platform::injectFault(kind, nth, ENOSPC, "*.out");
            if (pack()) break;
            EXPECT_EQ(box.read("out/13a60007.out"), before) << nth;
            EXPECT_EQ(box.read("1.msg"), message) << nth;
            EXPECT_EQ(ctx.message.header.attribute, 0x0181);
            EXPECT_EQ(log,
                      (std::vector<scripttest::LogLine>{{'!', "Can't write " + packetPath()}}));
        }
        EXPECT_GT(nth, 1) << "the message's one write (or the close) was failed";
        // The last fault armed did not fire and must not reach the next kind. The successful round
        // also appended a message, so the packet is put back to its starting content.
        platform::clearFaults();
        box.write("out/13a60007.out", before);
    }
}

// Here the packet does not exist beforehand, so undoing a failed append means deleting the file,
// not shortening it to a bare header.
TEST_F(PacketTest, FailedFirstAppendRemovesThePacketMadeForIt) {
    for (platform::FaultKind kind : {platform::FaultKind::Write, platform::FaultKind::ShortWrite}) {
        int nth = 1;
        for (;; ++nth) {
            ASSERT_LT(nth, 50);
            platform::removeFile(packetPath());
            platform::injectFault(kind, nth, EIO, "*.out");
            if (pack()) break;
            EXPECT_FALSE(box.exists("out/13a60007.out")) << nth;
            EXPECT_EQ(storedAttribute(), 0x0181);
        }
        // Stopping at 3 or later means that at least two separate writes were failed.
        EXPECT_GT(nth, 2) << "the header and the message each failed";
        platform::clearFaults();
    }
}

TEST_F(PacketTest, FailedHeaderRewriteCutsThePacketBackAndTheTextIsNotReadAgain) {
    ctx.config.setAfterPack = 0x0008;
    ASSERT_TRUE(pack());
    const std::string before = box.read("out/13a60007.out");
    writeMessage("Second\r");
    const std::string message = box.read("1.msg");

    // The packet is written before the attribute goes back into the message file. A failure in
    // that later step must therefore undo an append that had already succeeded, and the log names
    // the message, not the packet.
    platform::injectFault(platform::FaultKind::Write, 1, ENOSPC, "1.msg");
    log.clear();
    EXPECT_FALSE(pack());
    EXPECT_EQ(box.read("out/13a60007.out"), before);
    EXPECT_EQ(box.read("1.msg"), message);
    EXPECT_EQ(ctx.message.header.attribute, 0x0181);
    EXPECT_EQ(log, (std::vector<scripttest::LogLine>{{'!', "Can't write " + box.path("1.msg")}}));

    // PACK packs the text the analysis read: the message file is not read
    // again, so a read that would fail does not matter.
    platform::injectFault(platform::FaultKind::Read, 1, EIO, "1.msg");
    log.clear();
    EXPECT_TRUE(pack());
    EXPECT_EQ(packed().back().text.substr(0, 7), "Second\r");
    EXPECT_TRUE(log.empty());
}

TEST_F(PacketTest, NewMessagePartsForNetmailAndEchomail) {
    struct Case {
        std::string area, areaLine;
        common::FidoAddress origin, destination;
        std::string pointLines;
    };
    // Point lines appear only for points other than zero: 4 and 9 give FMPT and TOPT, a sender
    // without a point gives TOPT alone. NETMAIL is recognised in either case and has no AREA line.
    // The FMPT literal is split because F would be read as another digit of the hex escape.
    const Case cases[] = {
        {"NETMAIL", "", kOrigin, kDestination, ""},
        {"netmail",
         "",
         {2, 5020, 100, 4},
         {2, 5030, 7, 9},
         "\x01"
         "FMPT 4\r\x01TOPT 9\r"},
        {"FIDO.TEST", "AREA: FIDO.TEST\r", kOrigin, {2, 5030, 7, 9}, "\x01TOPT 9\r"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<platform::File> out = platform::openFile(box.path("new.pkt"), "wb");
        ctx.runCounter = 0;
        // The serial follows the clock, which may tick between this call and nextSerial. The check
        // at the end therefore also accepts a MSGID with serial + 1.
        const uint32_t serial = static_cast<uint32_t>(platform::now());
        ASSERT_TRUE(mailfmt::writePackedMessageHeader(
            {"From Me", c.origin, "To You", c.destination, "Subject", "", false,
             mailfmt::nextSerial(ctx.runCounter)},
            c.area, *out));
        out->write("Body\r");
        ASSERT_TRUE(mailfmt::writeNewMessageEnd(*out));
        ASSERT_TRUE(out->close());
        // Zero bytes stand in for the packet header, so the offsets are those of a whole packet.
        const std::string bytes = std::string(58, '\0') + box.read("new.pkt");
        size_t at = 58;
        const PackedMessageFields m = fixtures::readPackedMessage(bytes, at);
        EXPECT_EQ(bytes.size(), at + 2);
        EXPECT_EQ(bytes.substr(at), std::string(2, '\0'));
        EXPECT_EQ(m.attribute, 0x0101);
        EXPECT_EQ(m.origNode, c.origin.node);
        EXPECT_EQ(m.destNet, c.destination.net);
        EXPECT_EQ(m.dateTime.size(), 19u);
        EXPECT_EQ(bytes[58 + 14 + 19], '\0');
        EXPECT_EQ(m.toUserName, "To You");
        EXPECT_EQ(m.fromUserName, "From Me");
        EXPECT_EQ(m.subject, "Subject");
        char msgid[64];
        std::snprintf(msgid, sizeof msgid, "\x01MSGID: %s %08x\r",
                      common::formatAddress(c.origin).c_str(), serial);
        const std::string msgidAlso = [&] {
            std::string s = msgid;
            char next[16];
            std::snprintf(next, sizeof next, "%08x", serial + 1);
            // Cuts off the eight hex digits and the CR, then puts the next serial in their place.
            return s.substr(0, s.size() - 9) + next + "\r";
        }();
        // INTL carries both addresses without their points, which is why the point lines follow
        // it; MSGID carries the sender's full address.
        const std::string head = c.areaLine + "\x01INTL " + common::formatAddress3D(c.destination) +
                                 " " + common::formatAddress3D(c.origin) + "\r" + c.pointLines;
        // The second CR comes from writeNewMessageEnd, which adds one even though the body already
        // ends in a CR.
        EXPECT_TRUE(m.text == head + msgid + "Body\r\r" || m.text == head + msgidAlso + "Body\r\r")
            << testing::PrintToString(m.text);
    }
}

TEST_F(PacketTest, NewMessageNamesAreCutToTheirFields) {
    std::unique_ptr<platform::File> out = platform::openFile(box.path("new.pkt"), "wb");
    // Names are cut to 35 characters and the subject to 71. The recipient's 36 characters are just
    // one too many, which catches a limit that is off by one.
    ASSERT_TRUE(
        mailfmt::writePackedMessageHeader({std::string(40, 'f'), kOrigin, std::string(36, 't'),
                                           kDestination, std::string(80, 's'), "", false, 0},
                                          "NETMAIL", *out));
    ASSERT_TRUE(out->close());
    const std::string bytes = std::string(58, '\0') + box.read("new.pkt");
    size_t at = 58;
    const PackedMessageFields m = fixtures::readPackedMessage(bytes, at);
    EXPECT_EQ(m.toUserName, std::string(35, 't'));
    EXPECT_EQ(m.fromUserName, std::string(35, 'f'));
    EXPECT_EQ(m.subject, std::string(71, 's'));
}

TEST_F(PacketTest, NamedPacketTakesTheNextSerialWhoseNameIsFree) {
    box.mkdir("pkt");
    const uint32_t start = static_cast<uint32_t>(platform::now());
    // Takes eleven serials in a row, from the current time on. One name is in capitals, so a test
    // for a free name that minds case would wrongly accept start + 3.
    for (uint32_t s = start; s <= start + 10; ++s) {
        std::string name = mailfmt::packetName("", s);
        if (s == start + 3)
            for (char& ch : name) ch = common::upperAscii(ch);
        box.write("pkt/" + name, "taken");
    }
    std::string path;
    auto file =
        mailfmt::createNamedPacket(box.path("pkt"), ctx.runCounter, common::logSink(ctx), path);
    ASSERT_TRUE(file);
    const std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(name.size(), 12u);
    EXPECT_GT(std::stoul(name.substr(0, 8), nullptr, 16), start + 10);
    // The new file is created empty and left open for the caller; the "taken" files show that an
    // existing packet is not reused.
    EXPECT_EQ(box.read("pkt/" + name), "");
    EXPECT_EQ(mailfmt::packetName("", 0xABC), "00000abc.pkt");
    EXPECT_EQ(mailfmt::packetName("dir/", 1), "dir/00000001.pkt");
    EXPECT_EQ(mailfmt::packetName("dir", 1), "dir/00000001.pkt");

    log.clear();
    file =
        mailfmt::createNamedPacket(box.path("missing"), ctx.runCounter, common::logSink(ctx), path);
    EXPECT_FALSE(file);
    ASSERT_EQ(log.size(), 1u);
    // The path is filled in even when creation fails, and the log line is built on it.
    EXPECT_EQ(log[0].text, "Can't create " + path + ": No such file or directory");
}

TEST_F(PacketTest, PackCommandsRefuseOnceTheMessageIsGone) {
    // Makes out the outbound directory of the default domain with main zone 2, so the commands use
    // the same directory as packetPath.
    ctx.domainList.resize(1);
    ctx.domainList[0].outbound.assign(box.path("out"));
    ctx.domainList[0].isDefault = 1;
    ctx.domainList[0].hasMainZone = 1;
    ctx.domainList[0].mainZone = 2;
    ctx.message.gone = true;
    // Both commands must report the error on their own, and neither may leave a file behind. The
    // later run shows that they do create their packets once the message is there, with one base
    // name and two extensions.
    runText("PACK\nPACKPKT\n");
    EXPECT_EQ(linesAt('!'), (std::vector<std::string>{"Message file does not exist",
                                                      "Message file does not exist"}));
    EXPECT_FALSE(box.exists("out/13a60007.out"));
    EXPECT_FALSE(box.exists("out/13a60007.pkt"));

    ctx.message.gone = false;
    ctx.message.toAddressText = "2:5030/7";
    runText("PACK\nPACKPKT\n");
    EXPECT_TRUE(linesAt('!').empty());
    EXPECT_TRUE(box.exists("out/13a60007.out"));
    EXPECT_TRUE(box.exists("out/13a60007.pkt"));
}

}  // namespace
