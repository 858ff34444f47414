// Record codecs against records laid byte by byte by the fixture helper.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/msgheader.h"
#include "common/records.h"
#include "common/text.h"
#include "fixtures/layout.h"

namespace {

using fixtures::Bytes;

std::string repeat(char c, size_t n) { return std::string(n, c); }

// The two-byte values 0x1234, 0x02A5, 0x47EC and 0x8001 have unlike bytes, so a swapped byte order
// shows up in the checks.
fixtures::CfgFields sampleConfig() {
    fixtures::CfgFields f;
    f.scanMask = "netmail/*.msg";
    f.logFile = "pelorin.log";
    f.mainAddress = "2:5020/999";
    f.utcOffset = "+3";
    f.outbound = "/var/spool/out";
    f.killAnswers = 1;
    f.insertIntl = 2;
    f.sysopName = "Test Sysop";
    f.uueDepth = 0x1234;
    f.updateLastread = 3;
    f.nonStdFlags = "FOO,BAR";
    f.afterDeleteMove = 2;
    f.logMask = 0x02A5;
    f.pktOutbound = "pkt";
    f.clearBeforePack = 0x47EC;
    f.setAfterPack = 0x8001;
    return f;
}

TEST(MainConfigCodec, DecodesEveryFieldAndEncodesTheSameBytes) {
    // The bytes come from the fixture and not from encodeMainConfig, so an offset that is wrong in
    // both the decoder and the encoder cannot cancel out.
    Bytes laid = fixtures::layMainConfig(sampleConfig());
    common::MainConfig c;
    ASSERT_EQ(common::decodeMainConfig(laid, c), "");
    // The sample sets neither the magic nor the version; both come from the defaults of the
    // fixture.
    EXPECT_TRUE(common::hasPelorinMagic(c));
    EXPECT_EQ(c.versionId, 1u);
    EXPECT_EQ(c.scanMask.str(), "netmail/*.msg");
    EXPECT_EQ(c.logFile.str(), "pelorin.log");
    EXPECT_EQ(c.mainAddress.str(), "2:5020/999");
    EXPECT_EQ(c.utcOffset.str(), "+3");
    EXPECT_EQ(c.outbound.str(), "/var/spool/out");
    EXPECT_EQ(c.killAnswers, 1);
    EXPECT_EQ(c.insertIntl, 2);
    EXPECT_EQ(c.sysopName.str(), "Test Sysop");
    EXPECT_EQ(c.uueDepth, 0x1234);
    EXPECT_EQ(c.updateLastread, 3);
    EXPECT_EQ(c.nonStdFlags.str(), "FOO,BAR");
    EXPECT_EQ(c.afterDeleteMove, 2);
    EXPECT_EQ(c.logMask, 0x02A5);
    EXPECT_EQ(c.pktOutbound.str(), "pkt");
    EXPECT_EQ(c.clearBeforePack, 0x47EC);
    EXPECT_EQ(c.setAfterPack, 0x8001);
    // Comparing the complete record also covers bytes that none of the field checks above looks
    // at.
    EXPECT_EQ(common::encodeMainConfig(c), laid);
}

// A text field has to keep all its stored bytes and not just the text. Encoding from str() alone
// would replace what lies behind the NUL and alter a file that was merely read and written back.
TEST(MainConfigCodec, GarbageAfterTextTerminatorsSurvivesARoundTrip) {
    Bytes laid = fixtures::layMainConfig(sampleConfig());
    // Bytes behind the NUL of scanMask, at the last byte of logFile and of pktOutbound.
    const size_t garbage[] = {12 + 14, 12 + 200, 267 + 254, 1806 + 254, 1547 + 8};
    // The values lie between 0xA0 and 0xAF, so none can pass for a terminator, and the five
    // offsets give five different ones, so a byte stored in the wrong place is noticed.
    for (size_t at : garbage) laid[at] = static_cast<uint8_t>(0xA0 + at % 16);
    common::MainConfig c;
    ASSERT_EQ(common::decodeMainConfig(laid, c), "");
    EXPECT_EQ(c.scanMask.str(), "netmail/*.msg");
    EXPECT_EQ(c.nonStdFlags.str(), "FOO,BAR");
    EXPECT_EQ(c.logFile.str(), "pelorin.log");
    EXPECT_EQ(common::encodeMainConfig(c), laid);
}

// The magic field is eight bytes wide. PELORINX fills it completely and fails because the last
// byte must be zero.
TEST(MainConfigCodec, MagicMustBeExactlyPelorinAndAZeroByte) {
    struct Case {
        std::string magic;
        bool valid;
    };
    const Case cases[] = {
        {std::string("PELORIN", 7), true},
        {std::string("pelorin", 7), false},
        {std::string("PELORINX", 8), false},
        {std::string("PELORI", 6), false},
        {std::string(), false},
    };
    for (const Case& k : cases) {
        fixtures::CfgFields f;
        f.magic = k.magic;
        common::MainConfig c;
        common::decodeMainConfig(fixtures::layMainConfig(f), c);
        EXPECT_EQ(common::hasPelorinMagic(c), k.valid) << k.magic;
    }
    // The reverse direction: setPelorinMagic on a fresh config has to produce the seven letters
    // and the zero byte in front of the record.
    common::MainConfig c;
    common::setPelorinMagic(c);
    Bytes encoded = common::encodeMainConfig(c);
    EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + 8),
              (Bytes{'P', 'E', 'L', 'O', 'R', 'I', 'N', 0}));
}

TEST(MainConfigCodec, ShortBufferNamesTheFirstFieldNotThereAndLeavesTheRestZero) {
    struct Case {
        size_t length;
        const char* error;
    };
    // A field counts as missing as soon as one of its bytes is. At 1545 bytes only half of
    // uueDepth at 1544 has arrived, so uueDepth is named. The record is complete at 2065 bytes,
    // and anything longer is accepted with the excess ignored.
    const Case cases[] = {
        {0, "short record: magic at offset 0"},
        {7, "short record: magic at offset 0"},
        {8, "short record: versionId at offset 8"},
        {12, "short record: scanMask at offset 12"},
        {1287, "short record: killAnswers at offset 1287"},
        {1545, "short record: uueDepth at offset 1544"},
        {1806, "short record: pktOutbound at offset 1806"},
        {2062, "short record: clearBeforePack at offset 2061"},
        {2064, "short record: setAfterPack at offset 2063"},
        {2065, ""},
        {3000, ""},
    };
    Bytes laid = fixtures::layMainConfig(sampleConfig());
    // Filler beyond the record makes the 3000-byte case possible.
    laid.resize(3000, 0xEE);
    for (const Case& k : cases) {
        common::MainConfig c;
        Bytes cut(laid.begin(), laid.begin() + static_cast<long>(k.length));
        EXPECT_EQ(common::decodeMainConfig(cut, c), k.error) << k.length;
    }
    common::MainConfig c;
    // Twelve bytes hold just the magic and versionId, so the fields from scanMask onwards must
    // keep their zeros.
    common::decodeMainConfig(Bytes(laid.begin(), laid.begin() + 12), c);
    EXPECT_EQ(c.versionId, 1u);
    EXPECT_TRUE(c.scanMask.empty());
    EXPECT_EQ(c.logMask, 0);
    EXPECT_EQ(c.setAfterPack, 0);
}

TEST(ListRecordCodecs, DecodeAndEncodeTheLaidBytes) {
    Bytes script = fixtures::layScriptEntry("scripts/route.scr");
    common::ScriptEntry e;
    ASSERT_EQ(common::decodeScriptEntry(script, e), "");
    EXPECT_EQ(e.fileName.str(), "scripts/route.scr");
    EXPECT_EQ(common::encodeScriptEntry(e), script);

    // The main zone 0x0102 has two unlike bytes and would read as 0x0201 if they were swapped.
    Bytes domain = fixtures::layDomainRecord({"@fidonet", "/out/fido", 1, 1, 0x0102, "1,2,3"});
    common::DomainRecord d;
    ASSERT_EQ(common::decodeDomainRecord(domain, d), "");
    EXPECT_EQ(d.name.str(), "@fidonet");
    EXPECT_EQ(d.outbound.str(), "/out/fido");
    EXPECT_EQ(d.isDefault, 1);
    EXPECT_EQ(d.hasMainZone, 1);
    EXPECT_EQ(d.mainZone, 0x0102);
    EXPECT_EQ(d.zones.str(), "1,2,3");
    EXPECT_EQ(common::encodeDomainRecord(d), domain);

    // Zone and net are stored as text in this record, whereas the node index entry below holds
    // them as numbers.
    Bytes aka = fixtures::layAkaRecord("2", "5020", "2:5020/999.1");
    common::AkaRecord a;
    ASSERT_EQ(common::decodeAkaRecord(aka, a), "");
    EXPECT_EQ(a.zone.str(), "2");
    EXPECT_EQ(a.net.str(), "5020");
    EXPECT_EQ(a.address.str(), "2:5020/999.1");
    EXPECT_EQ(common::encodeAkaRecord(a), aka);

    Bytes link = fixtures::layLinkRecord("2:5020/999@fidonet", "SECRET12");
    common::LinkRecord l;
    ASSERT_EQ(common::decodeLinkRecord(link, l), "");
    EXPECT_EQ(l.address.str(), "2:5020/999@fidonet");
    EXPECT_EQ(l.packetPassword.str(), "SECRET12");
    EXPECT_EQ(common::encodeLinkRecord(l), link);
    // A password field without its zero byte reads as its first 8 characters.
    Bytes unterminated = fixtures::layLinkRecord("2:5020/999", "ABCDEFGHI");
    ASSERT_EQ(common::decodeLinkRecord(unterminated, l), "");
    EXPECT_EQ(l.packetPassword.str(), "ABCDEFGH");
    // The ninth character is not part of the text that str() returns, but it stays in the stored
    // bytes, so encoding gives it back.
    EXPECT_EQ(common::encodeLinkRecord(l), unterminated);

    // A node of 0x8001 would turn negative in a signed 16-bit field. The last number, 0xBEEF, is
    // covered only by the comparison of the encoded bytes.
    Bytes entry = fixtures::layNodeIndexEntry(2, 5020, 0x8001, 0xBEEF);
    common::NodeIndexEntry n;
    ASSERT_EQ(common::decodeNodeIndexEntry(entry, n), "");
    EXPECT_EQ(n.zone, 2);
    EXPECT_EQ(n.net, 5020);
    EXPECT_EQ(n.node, 0x8001);
    EXPECT_EQ(common::encodeNodeIndexEntry(n), entry);
}

TEST(ListRecordCodecs, ShortBuffersNameTheField) {
    Bytes domain = fixtures::layDomainRecord({"@fidonet", "out", 0, 0, 0, "2"});
    Bytes aka = fixtures::layAkaRecord("2", "5020", "2:5020/1");
    Bytes entry = fixtures::layNodeIndexEntry(1, 2, 3);
    common::DomainRecord d;
    common::AkaRecord a;
    common::NodeIndexEntry n;
    common::ScriptEntry s;
    EXPECT_EQ(common::decodeScriptEntry(Bytes(200, 'x'), s), "short record: fileName at offset 0");
    // Name and outbound take 255 bytes each, so 511 bytes end right after isDefault at 510 and
    // hasMainZone is the first field not there.
    EXPECT_EQ(common::decodeDomainRecord(Bytes(domain.begin(), domain.begin() + 511), d),
              "short record: hasMainZone at offset 511");
    // With a single byte lacking at the very end, the error still gives the offset where the field
    // starts, 514.
    EXPECT_EQ(common::decodeDomainRecord(Bytes(domain.begin(), domain.end() - 1), d),
              "short record: zones at offset 514");
    // Fields in front of the incomplete one are decoded in spite of the error, so a caller has to
    // look at the returned text and not at the fields.
    EXPECT_EQ(d.name.str(), "@fidonet");
    // The address starts at 2 * 255 = 510, so 600 bytes break off inside it, while zone and net
    // are complete.
    EXPECT_EQ(common::decodeAkaRecord(Bytes(aka.begin(), aka.begin() + 600), a),
              "short record: address at offset 510");
    EXPECT_EQ(a.net.str(), "5020");
    common::LinkRecord l;
    const Bytes link = fixtures::layLinkRecord("2:5020/999", "pw");
    EXPECT_EQ(common::decodeLinkRecord(Bytes(link.begin(), link.end() - 1), l),
              "short record: packetPassword at offset 255");
    EXPECT_EQ(l.address.str(), "2:5020/999");
    EXPECT_EQ(common::decodeNodeIndexEntry(Bytes(entry.begin(), entry.begin() + 5), n),
              "short record: node at offset 4");
    // The byte at offset 4 is the low one. Node 3 is stored as 3, 0, so the value still reads 3
    // with the high byte left at zero.
    EXPECT_EQ(n.node, 3) << "a number delivered in part keeps the bytes that were there";
    EXPECT_EQ(n.keyword, 0);
}

TEST(Text255, HoldsAtMost254CharactersAndKeepsTheStoredBytes) {
    struct Case {
        size_t length;
        size_t kept;
    };
    // 254 and 255 are the two sides of the limit: the field has 255 bytes and assign keeps the
    // last one for the terminator.
    const Case cases[] = {{253, 253}, {254, 254}, {255, 254}, {300, 254}};
    for (const Case& k : cases) {
        common::Text255 t;
        t.assign(repeat('a', k.length));
        EXPECT_EQ(t.str().size(), k.kept) << k.length;
        EXPECT_EQ(t.bytes[254], 0) << "the terminator is kept";
    }
    // 255 non-zero bytes as a file may hold them: read as 254, written back whole.
    Bytes script(255, 'z');
    common::ScriptEntry e;
    common::decodeScriptEntry(script, e);
    // Decoding takes over all 255 bytes, so here the last one is not zero. The text returned by
    // str() stops at 254 all the same.
    EXPECT_EQ(e.fileName.str(), repeat('z', 254));
    EXPECT_EQ(common::encodeScriptEntry(e), script);
}

// All the numbers differ from one another, so mixing up two neighbours, such as the destination
// and origin node, fails a check.
fixtures::HeaderFields sampleHeader() {
    fixtures::HeaderFields f;
    f.fromUserName = "Sender Name";
    f.toUserName = "Recipient Name";
    f.subject = "Subject line";
    f.dateTime = "05 Jan 01  09:03:07";
    f.timesRead = 1;
    f.destNode = 56;
    f.origNode = 999;
    f.cost = 2;
    f.origNet = 5020;
    f.destNet = 234;
    f.destZone = 3;
    f.origZone = 4;
    f.destPoint = 5;
    f.origPoint = 6;
    f.replyTo = 7;
    f.attribute = 0x8181;
    f.nextReply = 9;
    return f;
}

TEST(MsgHeaderCodec, DecodesEveryFieldAndEncodesTheSameBytes) {
    Bytes laid = fixtures::layMsgHeader(sampleHeader());
    // Starts with a text of its own, so the check below proves that a successful decode empties
    // it. Unlike the other decoders, this one returns the record and reports through an optional
    // pointer.
    std::string error = "unset";
    common::MsgHeader h = common::decodeMsgHeader(laid, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(h.fromUserName.str(), "Sender Name");
    EXPECT_EQ(h.toUserName.str(), "Recipient Name");
    EXPECT_EQ(h.subject.str(), "Subject line");
    EXPECT_EQ(h.dateTime.str(), "05 Jan 01  09:03:07");
    EXPECT_EQ(h.timesRead, 1);
    EXPECT_EQ(h.destNode, 56);
    EXPECT_EQ(h.origNode, 999);
    EXPECT_EQ(h.cost, 2);
    EXPECT_EQ(h.origNet, 5020);
    EXPECT_EQ(h.destNet, 234);
    EXPECT_EQ(h.destZone, 3);
    EXPECT_EQ(h.origZone, 4);
    EXPECT_EQ(h.destPoint, 5);
    EXPECT_EQ(h.origPoint, 6);
    EXPECT_EQ(h.replyTo, 7);
    EXPECT_EQ(h.attribute, 0x8181);
    EXPECT_EQ(h.nextReply, 9);
    auto encoded = common::encodeMsgHeader(h);
    // Both sides are compared as Bytes, the encoded one copied through its iterators, so the test
    // does not depend on which container encodeMsgHeader returns.
    EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), laid);
}

TEST(MsgHeaderCodec, TextsEndAtTheirFieldWithoutTerminator) {
    // Full-width fields with no NUL: each text stops at its own field's end.
    fixtures::HeaderFields f;
    // The four lengths are the full field widths. Read from a file, a text may fill its field
    // completely, whereas assign always leaves room for a NUL: 36 characters can be read but only
    // 35 set.
    f.fromUserName = repeat('F', 36);
    f.toUserName = repeat('T', 36);
    f.subject = repeat('S', 72);
    f.dateTime = repeat('D', 20);
    Bytes laid = fixtures::layMsgHeader(f);
    common::MsgHeader h = common::decodeMsgHeader(laid);
    EXPECT_EQ(h.fromUserName.str(), repeat('F', 36));
    EXPECT_EQ(h.toUserName.str(), repeat('T', 36));
    EXPECT_EQ(h.subject.str(), repeat('S', 72));
    EXPECT_EQ(h.dateTime.str(), repeat('D', 20));
    auto encoded = common::encodeMsgHeader(h);
    EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), laid);

    // Texts set by the system are cut to their field with the NUL kept.
    h.fromUserName.assign(repeat('x', 40));
    // 71 characters are the most that fit the 72-byte subject together with its terminator, so
    // nothing is cut here.
    h.subject.assign(repeat('y', 71));
    EXPECT_EQ(h.fromUserName.str(), repeat('x', 35));
    EXPECT_EQ(h.subject.str(), repeat('y', 71));
    EXPECT_EQ(h.fromUserName.bytes[35], 0);
}

TEST(MsgHeaderCodec, ShortBufferReadsAsZeroFilled) {
    Bytes laid = fixtures::layMsgHeader(sampleHeader());
    struct Case {
        size_t length;
        const char* error;
    };
    // The offsets follow from the widths: two names of 36 bytes put the subject at 72. At 187 and
    // 189 bytes one half of a two-byte number is there, and that number is reported as missing.
    const Case cases[] = {
        {0, "short record: fromUserName at offset 0"},
        {100, "short record: subject at offset 72"},
        {187, "short record: attribute at offset 186"},
        {189, "short record: nextReply at offset 188"},
    };
    for (const Case& k : cases) {
        std::string error;
        common::decodeMsgHeader(Bytes(laid.begin(), laid.begin() + static_cast<long>(k.length)),
                                &error);
        EXPECT_EQ(error, k.error) << k.length;
    }
    // Eight of the 80 bytes belong to the subject at offset 72, which gives "Subject " with its
    // blank. A text cut off this way is kept in part, and the numbers behind it read as zero.
    common::MsgHeader h = common::decodeMsgHeader(Bytes(laid.begin(), laid.begin() + 80));
    EXPECT_EQ(h.toUserName.str(), "Recipient Name");
    EXPECT_EQ(h.subject.str(), "Subject ");
    EXPECT_EQ(h.attribute, 0);
}

TEST(AttributeMask, ConvertsToTheAttributeWord) {
    struct Case {
        uint16_t mask, attributes;
    };
    // Mask bits 0 to 9 stay in place, bits 10 to 14 move up by one and bit 15 is dropped. For
    // 0x47EC the low part 0x03EC stays and 0x4400 becomes 0x8800, together 0x8BEC.
    const Case cases[] = {
        {0x7FFF, 0xFBFF}, {0x0400, 0x0800}, {0x47EC, 0x8BEC}, {0x03FF, 0x03FF},
        {0x4000, 0x8000}, {0x8000, 0x0000}, {0x0000, 0x0000}, {0xFFFF, 0xFBFF},
    };
    for (const Case& k : cases)
        EXPECT_EQ(common::attributeMaskToAttributes(k.mask), k.attributes) << std::hex << k.mask;
    // The counter is wider than the mask because a 16-bit one would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (uint32_t mask = 0; mask <= 0xFFFF; ++mask)
        ASSERT_EQ(common::attributeMaskToAttributes(static_cast<uint16_t>(mask)) & 0x0400, 0)
            << "the unnamed bit is never touched";
}

TEST(AttributeNames, MaskBitsFollowTheNamedAttributesInOrder) {
    const char* const names[] = {"PVT", "CRA", "RCV", "SNT", "ATT", "TRS", "ORP", "K/S",
                                 "LOC", "HLD", "FRQ", "RRQ", "RRC", "ARQ", "URQ"};
    // Must stop the test on a mismatch, since the loop below uses the same index for both tables.
    ASSERT_EQ(common::kAttributeNames.size(), std::size(names));
    for (size_t i = 0; i < common::kAttributeNames.size(); ++i) {
        EXPECT_STREQ(common::kAttributeNames[i].name, names[i]);
        // The position in the table is the bit number in the mask. FRQ, at index 10, has mask
        // 0x0400 and therefore attribute bit 0x0800.
        EXPECT_EQ(common::kAttributeNames[i].bit,
                  common::attributeMaskToAttributes(static_cast<uint16_t>(1u << i)))
            << names[i];
    }
}

TEST(KeywordTables, ControlLinesAndFlagsAreCaseSensitive) {
    struct Case {
        const char* word;
        int code;
    };
    // Code 0 means that the word is not known. MSGID is only recognised with its colon, and Via
    // only in mixed case.
    const Case controlLines[] = {{"INTL", 1},   {"TOPT", 2}, {"FMPT", 3}, {"FLAGS", 4},
                                 {"MSGID:", 5}, {"Via", 6},  {"intl", 0}, {"MSGID", 0},
                                 {"VIA", 0},    {"", 0}};
    for (const Case& k : controlLines)
        EXPECT_EQ(common::lookupKeyword(common::controlLineTable(), k.word, 0, true), k.code)
            << k.word;
    const Case flags[] = {{"ZON", 1}, {"DIR", 2}, {"LOK", 3}, {"KFS", 4},  {"CFM", 5}, {"XMA", 6},
                          {"IMM", 7}, {"TFS", 8}, {"A/S", 9}, {"HUB", 10}, {"imm", 0}, {"AS", 0}};
    for (const Case& k : flags)
        EXPECT_EQ(common::lookupKeyword(common::flagsTable(), k.word, 0, true), k.code) << k.word;

    // Since 0 stands for an unknown word, no entry before the end mark may use it, and a name
    // listed twice would leave one of its entries out of reach.
    for (auto table : {common::controlLineTable(), common::flagsTable()}) {
        EXPECT_EQ(table.back().code, 0) << "ends with its end mark";
        std::set<std::string> names;
        for (const common::Keyword& k : table.first(table.size() - 1)) {
            EXPECT_NE(k.code, 0);
            EXPECT_TRUE(names.insert(k.name).second) << k.name;
        }
    }
}

}  // namespace
