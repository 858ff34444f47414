/*
 * Prints a Type-2 mail packet field by field, giving each value with the file offset it belongs
 * to. Control starts in showPacket, which decodes and prints the packet header, then walks the
 * packed messages, taking from each read the offset where the next one starts. The two table
 * printers are given the file size so that a truncated file shows only the fields that begin
 * inside it. The walk succeeds only at an end mark; a short header, another packet type or a
 * broken message is reported to the output and returns false.
 */
#include <cstring>

#include "mailfmt/packet.h"
#include "tools/dump.h"

namespace dump {

namespace {

using mailfmt::PackedMessage;
using mailfmt::PackedRead;
using mailfmt::PacketHeader;

constexpr size_t kMessageIndent = 2;

std::string number(unsigned value) { return std::to_string(value); }

std::string hexWord(uint16_t value) {
    // "0x", four digits and the NUL take 7 bytes, and a 16-bit value never needs a fifth digit.
    // The value 1 gives 0x0001.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

// The password is a secret of the link: only whether there is one is shown.
std::string passwordValue(const PacketHeader& h) {
    const size_t length = h.password.str().size();
    return length == 0 ? "none" : "set (" + std::to_string(length) + " characters, not shown)";
}

std::string dateValue(const PacketHeader& h) {
    // The month field counts from 0, so 11 prints as 12 and the raw number follows: "2026-12-22
    // 23:45:00 (month field 11)". Values are printed as found, with no range check, so a damaged
    // date stays visible.
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u (month field %u)", h.year,
                  h.month + 1u, h.day, h.hour, h.minute, h.second, h.month);
    return text;
}

void showPacketHeader(Output& out, const PacketHeader& h, size_t fileSize) {
    struct Row {
        size_t offset;
        const char* name;
        std::string value;
    };
    // The Date row stands for all six date and time fields and is placed at the offset of the
    // year.
    const Row rows[] = {
        {PacketHeader::kOrigNode, "Orig node", number(h.origNode)},
        {PacketHeader::kDestNode, "Dest node", number(h.destNode)},
        {PacketHeader::kYear, "Date", dateValue(h)},
        {PacketHeader::kBaud, "Baud", number(h.baud)},
        {PacketHeader::kPacketType, "Packet type", number(h.packetType)},
        {PacketHeader::kOrigNet, "Orig net", number(h.origNet)},
        {PacketHeader::kDestNet, "Dest net", number(h.destNet)},
        {PacketHeader::kProductCodeLow, "Product low", number(h.productCodeLow)},
        {PacketHeader::kRevisionMajor, "Revision maj", number(h.revisionMajor)},
        {PacketHeader::kPassword, "Password", passwordValue(h)},
        {PacketHeader::kQOrigZone, "Q orig zone", number(h.qOrigZone)},
        {PacketHeader::kQDestZone, "Q dest zone", number(h.qDestZone)},
        {PacketHeader::kAuxNet, "Aux net", number(h.auxNet)},
        {PacketHeader::kCapWordCopy, "Cap word copy", hexWord(h.capWordCopy)},
        {PacketHeader::kProductCodeHigh, "Product high", number(h.productCodeHigh)},
        {PacketHeader::kRevisionMinor, "Revision min", number(h.revisionMinor)},
        {PacketHeader::kCapWord, "Cap word", hexWord(h.capWord)},
        {PacketHeader::kOrigZone, "Orig zone", number(h.origZone)},
        {PacketHeader::kDestZone, "Dest zone", number(h.destZone)},
        {PacketHeader::kOrigPoint, "Orig point", number(h.origPoint)},
        {PacketHeader::kDestPoint, "Dest point", number(h.destPoint)},
        {PacketHeader::kProductData, "Product data", std::to_string(h.productData)},
    };
    for (const Row& row : rows)
        if (row.offset < fileSize) out.field(row.offset, row.name, row.value);
}

// A name of a packed message, with a note when it is longer than the field
// its stored form has (`limit` bytes with the NUL).
std::string nameValue(const std::string& name, size_t limit) {
    std::string out = visible(name);
    // The raw length is tested, not that of the printable form. The limit includes the NUL, so
    // with 36 a name of 35 bytes fits and one of 36 gets the note.
    if (name.size() >= limit)
        out += "  (" + std::to_string(name.size()) + " bytes, longer than its field)";
    return out;
}

// The fields of a packed message that the packet holds.
void showPackedMessage(Output& out, const PackedMessage& m, size_t fileSize) {
    struct Row {
        size_t offset;
        const char* name;
        std::string value;
    };
    // The constants are relative to the message, so m.at turns them into file offsets.
    const Row rows[] = {
        {m.at + PackedMessage::kType, "Message type", number(m.messageType)},
        {m.at + PackedMessage::kOrigNode, "Orig node", number(m.origNode)},
        {m.at + PackedMessage::kDestNode, "Dest node", number(m.destNode)},
        {m.at + PackedMessage::kOrigNet, "Orig net", number(m.origNet)},
        {m.at + PackedMessage::kDestNet, "Dest net", number(m.destNet)},
        {m.at + PackedMessage::kAttribute, "Attributes", storedAttributes(m.attribute)},
        {m.at + PackedMessage::kCost, "Cost", number(m.cost)},
        {m.at + PackedMessage::kDateTime, "Date", visible(m.dateTime.str())},
    };
    for (const Row& row : rows)
        if (row.offset < fileSize) out.field(row.offset, row.name, row.value);
    const size_t toAt = m.at + PackedMessage::kToUserName;
    if (toAt < fileSize) out.field(toAt, "To", nameValue(m.toUserName, 36));
    // The sender, subject and text follow strings of varying length, so their offsets come from
    // the decoder. Here 0 means absent, which no real position can be, as messages start after the
    // packet header.
    if (m.fromUserNameAt != 0) out.field(m.fromUserNameAt, "From", nameValue(m.fromUserName, 36));
    if (m.subjectAt != 0) out.field(m.subjectAt, "Subject", nameValue(m.subject, 72));
    if (m.textAt == 0) return;
    out.field(m.textAt, "Text", std::to_string(m.text.size()) + " bytes");
    showText(out, m.text, m.textAt);
}

}  // namespace

bool showPacket(Output& out, std::span<const uint8_t> file) {
    out.note("Type-2 packet, " + std::to_string(file.size()) + " bytes");
    std::string error;
    const PacketHeader header = mailfmt::decodePacketHeader(file, &error);
    // Printed before the error is tested, so that a short or foreign file still shows what its
    // header holds.
    showPacketHeader(out, header, file.size());
    if (!error.empty()) {
        out.broken(file.size(), "the file ends inside the 58-byte packet header");
        return false;
    }
    if (header.packetType != mailfmt::kPacketType2) {
        out.broken(PacketHeader::kPacketType, "not a Type-2 packet");
        return false;
    }
    size_t offset = mailfmt::kPacketHeaderSize;
    // The count includes the message about to be read, hence count - 1 at the end mark: after two
    // messages the mark is met with count at 3.
    for (size_t count = 1;; ++count) {
        const PackedRead read = mailfmt::decodePackedMessage(file, offset);
        if (read.kind == PackedRead::EndMark) {
            out.at(offset, "End mark, " + counted(count - 1, "message"));
            if (read.next < file.size())
                out.at(read.next,
                       std::to_string(file.size() - read.next) + " bytes after the end mark");
            return true;
        }
        // A broken message is still printed if the break lies beyond its first byte, as some
        // fields may have been read; a break right at the offset leaves nothing to show.
        if (read.kind == PackedRead::Message || read.brokenAt > offset) {
            out.at(offset, "Message " + std::to_string(count));
            out.setIndent(kMessageIndent);
            showPackedMessage(out, read.message, file.size());
            out.setIndent(0);
        }
        if (read.kind == PackedRead::Broken) {
            out.broken(read.brokenAt, read.error);
            return false;
        }
        offset = read.next;
    }
}

}  // namespace dump
