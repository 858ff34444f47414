// Decoders of packets and JAM records: every field at its offset (each laid
// with a value of its own, so that two swapped offsets show), short buffers,
// and the ends of a packet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/layout.h"
#include "mailfmt/jam.h"
#include "mailfmt/packet.h"

namespace {

using fixtures::Bytes;
using fixtures::operator+;

TEST(PacketDecode, HeaderFieldsAtTheirOffsets) {
    fixtures::PacketHeaderFields f;
    // Field number n gets n in both of its bytes, from 0x0101 up to 0x1515 for the 21st. A read
    // that starts one byte off would mix two neighbours, such as 0x0201, and so show as well as a
    // swap of two fields.
    uint16_t v = 1;
    for (uint16_t* field :
         {&f.origNode,  &f.destNode,  &f.year,     &f.month,       &f.day,     &f.hour,
          &f.minute,    &f.second,    &f.baud,     &f.packetType,  &f.origNet, &f.destNet,
          &f.qOrigZone, &f.qDestZone, &f.auxNet,   &f.capWordCopy, &f.capWord, &f.origZone,
          &f.destZone,  &f.origPoint, &f.destPoint})
        *field = static_cast<uint16_t>(0x0101 * v++);
    f.productCodeLow = 0xA1;
    f.revisionMajor = 0xA2;
    f.productCodeHigh = 0xA3;
    f.revisionMinor = 0xA4;
    f.password = "PASSWORD";
    // Four different bytes, so that the byte order is checked too, which the words with two equal
    // bytes cannot do.
    f.productData = 0x12345678;
    const Bytes laid = fixtures::layPacketHeader(f);
    // Starts non-empty to prove that a successful decode clears the text.
    std::string error = "unset";
    const mailfmt::PacketHeader h = mailfmt::decodePacketHeader(laid, &error);
    EXPECT_EQ(error, "");
    // Must keep the order of the list of pointers above, because the loop derives each expected
    // value from the position alone.
    const uint16_t decoded[] = {
        h.origNode, h.destNode,    h.year,       h.month,    h.day,      h.hour,      h.minute,
        h.second,   h.baud,        h.packetType, h.origNet,  h.destNet,  h.qOrigZone, h.qDestZone,
        h.auxNet,   h.capWordCopy, h.capWord,    h.origZone, h.destZone, h.origPoint, h.destPoint};
    for (size_t i = 0; i < std::size(decoded); ++i)
        EXPECT_EQ(decoded[i], 0x0101 * (i + 1)) << "field " << i;
    EXPECT_EQ(h.productCodeLow, 0xA1);
    EXPECT_EQ(h.revisionMajor, 0xA2);
    EXPECT_EQ(h.productCodeHigh, 0xA3);
    EXPECT_EQ(h.revisionMinor, 0xA4);
    EXPECT_EQ(h.password.str(), "PASSWORD");
    EXPECT_EQ(h.productData, 0x12345678u);

    // The capWord takes bytes 44 and 45, so 45 bytes hold just half of it. The error has to name
    // the first field that is not complete.
    mailfmt::decodePacketHeader(std::span(laid).first(45), &error);
    EXPECT_NE(error.find("capWord"), std::string::npos) << error;
}

TEST(PacketDecode, MessagesThenTheEndMark) {
    fixtures::PackedMessageFields m;
    m.origNode = 1;
    m.destNode = 2;
    m.origNet = 3;
    m.destNet = 4;
    m.attribute = 5;
    m.cost = 6;
    m.toUserName = "To";
    m.fromUserName = "From";
    m.subject = "Subject";
    m.text = "\x01INTL 1:2/3 1:2/4\rText\r";
    const Bytes packet = fixtures::layPacket({}, {m, m});
    // The first message starts at 58, right behind the packet header.
    const mailfmt::PackedRead first = mailfmt::decodePackedMessage(packet, 58);
    ASSERT_EQ(first.kind, mailfmt::PackedRead::Message) << first.error;
    const mailfmt::PackedMessage& d = first.message;
    EXPECT_EQ(d.messageType, 2);
    EXPECT_EQ(
        (std::vector<uint16_t>{d.origNode, d.destNode, d.origNet, d.destNet, d.attribute, d.cost}),
        (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));
    // The test sets no date, so this is the fixture's own. Its 19 characters and a NUL fill the
    // fixed 20 bytes of the field.
    EXPECT_EQ(d.dateTime.str(), "22 Dec 26  13:00:00");
    EXPECT_EQ(d.toUserName, "To");
    EXPECT_EQ(d.fromUserName, "From");
    EXPECT_EQ(d.subject, "Subject");
    EXPECT_EQ(std::string(d.text.begin(), d.text.end()), m.text);
    // The fixed part of a message is 34 bytes: seven words and the date. Each name then takes its
    // length and a NUL, "To" 3, "From" 5 and "Subject" 8, which puts the from-name at 95, the
    // subject at 100 and the text at 108.
    EXPECT_EQ(d.fromUserNameAt, 58u + 34 + 3);
    EXPECT_EQ(d.subjectAt, 58u + 34 + 3 + 5);
    EXPECT_EQ(d.textAt, 58u + 34 + 3 + 5 + 8);
    // The 23 bytes of text and their NUL end at 132, where the next message starts. Each read's
    // next is the offset to pass to the following call, until the end mark is met.
    const size_t second = d.textAt + m.text.size() + 1;
    EXPECT_EQ(first.next, second);
    const mailfmt::PackedRead again = mailfmt::decodePackedMessage(packet, second);
    ASSERT_EQ(again.kind, mailfmt::PackedRead::Message);
    const mailfmt::PackedRead end = mailfmt::decodePackedMessage(packet, again.next);
    EXPECT_EQ(end.kind, mailfmt::PackedRead::EndMark);
    EXPECT_EQ(end.next, packet.size());

    // Cut inside the from-name: what there is of it, the break at the end.
    const mailfmt::PackedRead cut = mailfmt::decodePackedMessage(std::span(packet).first(97), 58);
    EXPECT_EQ(cut.kind, mailfmt::PackedRead::Broken);
    // The from-name starts at 95, so a cut at 97 leaves two of its letters. They are still handed
    // over, along with the fields before them.
    EXPECT_EQ(cut.message.fromUserName, "Fr");
    EXPECT_EQ(cut.brokenAt, 97u);
    EXPECT_EQ(cut.error, "the packet ends inside fromUserName");
    // An offset beyond the buffer must be reported as broken, not read and not taken for the end
    // mark.
    const mailfmt::PackedRead past = mailfmt::decodePackedMessage(packet, packet.size() + 5);
    EXPECT_EQ(past.kind, mailfmt::PackedRead::Broken);
}

TEST(JamDecode, MessageHeaderFieldsAtTheirOffsets) {
    fixtures::JamMessageHeaderFields f;
    // The two words have unequal bytes and so check the byte order. The 17 long fields below
    // repeat their number in all four bytes, up to 0x11111111.
    f.revision = 0x0102;
    f.reservedWord = 0x0304;
    uint32_t v = 1;
    for (uint32_t* field :
         {&f.subfieldLen, &f.timesRead, &f.msgidCrc, &f.replyCrc, &f.replyTo, &f.reply1st,
          &f.replyNext, &f.dateWritten, &f.dateReceived, &f.dateProcessed, &f.messageNumber,
          &f.attribute, &f.attribute2, &f.txtOffset, &f.txtLen, &f.passwordCrc, &f.cost})
        *field = 0x01010101u * v++;
    const Bytes laid = fixtures::layJamMessageHeader(f);
    std::string error = "unset";
    const mailfmt::JamMessageHeader h = mailfmt::decodeJamMessageHeader(laid, &error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(mailfmt::isJamSignature(h.signature));
    EXPECT_EQ(h.revision, 0x0102);
    EXPECT_EQ(h.reservedWord, 0x0304);
    const uint32_t decoded[] = {
        h.subfieldLen, h.timesRead,   h.msgIdCrc,     h.replyCrc,      h.replyTo,       h.reply1st,
        h.replyNext,   h.dateWritten, h.dateReceived, h.dateProcessed, h.messageNumber, h.attribute,
        h.attribute2,  h.txtOffset,   h.txtLen,       h.passwordCrc,   h.cost};
    for (size_t i = 0; i < std::size(decoded); ++i)
        EXPECT_EQ(decoded[i], 0x01010101u * (i + 1)) << "field " << i;
    // The passwordCrc takes bytes 68 to 71, so a cut at 70 falls in its middle.
    mailfmt::decodeJamMessageHeader(std::span(laid).first(70), &error);
    EXPECT_NE(error.find("passwordCrc"), std::string::npos) << error;
}

TEST(JamDecode, SubfieldsAndTheOneThatRunsPastTheEnd) {
    // A subfield is an 8-byte head and its data. The first takes 8 + 5 = 13 bytes, the second only
    // its head and ends at 21, the third 8 + 6, which makes 35 in all.
    const Bytes laid = fixtures::layJamSubfield({2, 0, "Robot"}) +
                       fixtures::layJamSubfield({6, 9, ""}) +
                       fixtures::layJamSubfield({2000, 0, "KLUDGE"});
    std::vector<mailfmt::JamSubfield> fields;
    size_t brokenAt = 99;
    ASSERT_TRUE(mailfmt::decodeJamSubfields(laid, fields, brokenAt));
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].loId, 2);
    EXPECT_EQ(std::string(fields[0].data.begin(), fields[0].data.end()), "Robot");
    EXPECT_EQ(fields[1].hiId, 9);
    EXPECT_EQ(fields[1].at, 13u);
    EXPECT_EQ(fields[2].at, 21u);
    // The cuts fall in the head of the first subfield, in the head of the second (13 + 7 = 20) and
    // one byte before the end of the third's data. In each case brokenAt is the start of the
    // incomplete subfield, not the place where the bytes ran out.
    for (size_t length : {size_t{3}, size_t{20}, laid.size() - 1}) {
        fields.clear();
        EXPECT_FALSE(mailfmt::decodeJamSubfields(std::span(laid).first(length), fields, brokenAt));
        EXPECT_EQ(brokenAt, length < 13 ? 0u : length < 21 ? 13u : 21u) << length;
    }
}

}  // namespace
