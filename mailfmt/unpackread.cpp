#include "mailfmt/unpackread.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/text.h"
#include "mailfmt/packet.h"
#include "platform/platform.h"

namespace mailfmt {

// Layouts: docs/formats.md, "Type-2 packets"; what is read of them there too,
// "Unpacking packets (/U)".
struct PacketCursor {
    const PacketReadAt& readAt;
    std::vector<uint8_t> block;
    uint64_t blockAt = 0;  // offset of block[0] in the packet
    size_t used = 0;       // bytes of the block read
    size_t next = 0;       // the next byte of the block to take
    bool atEnd = false;    // the block holds the packet's last byte
    bool failed = false;
};

namespace {

constexpr uint16_t kImportedAttributes = 0x7413;
constexpr size_t kEchoMarkLength = 4;  // "AREA", any letter case

uint64_t offsetOf(const PacketCursor& c) { return c.blockAt + c.next; }

// At least one byte at the cursor; false at the end of the packet or when the
// read failed.
bool fill(PacketCursor& c) {
    if (c.next < c.used) return true;
    if (c.atEnd || c.failed) return false;
    c.blockAt += c.used;
    c.next = 0;
    c.used = 0;
    size_t got = 0;
    if (!c.readAt(c.blockAt, std::span(c.block), got)) {
        c.failed = true;
        return false;
    }
    c.used = std::min(got, c.block.size());
    c.atEnd = c.used < c.block.size();
    return c.used > 0;
}

int nextByte(PacketCursor& c) { return fill(c) ? c.block[c.next++] : -1; }

// Up to n bytes into `out`; fewer only at the end of the packet or on a
// failed read.
size_t take(PacketCursor& c, uint8_t* out, size_t n) {
    size_t got = 0;
    while (got < n && fill(c)) {
        const size_t part = std::min(n - got, c.used - c.next);
        std::memcpy(out + got, c.block.data() + c.next, part);
        c.next += part;
        got += part;
    }
    return got;
}

// The bytes of the block from the cursor up to the next NUL (consumed, not
// part of the piece) or the block's end; `ended` tells that the NUL came.
// Empty and not ended at the end of the packet.
std::string_view takeTextPiece(PacketCursor& c, bool& ended) {
    ended = false;
    if (!fill(c)) return {};
    const uint8_t* from = c.block.data() + c.next;
    const size_t available = c.used - c.next;
    const void* nul = std::memchr(from, 0, available);
    const size_t length =
        nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - from) : available;
    ended = nul != nullptr;
    c.next += length + (ended ? 1 : 0);
    return {reinterpret_cast<const char*>(from), length};
}

// One of the four texts before the message text: up to its NUL, at most 254
// characters (the 255th is dropped, the rest is read as the next text). False
// when the packet ends first.
bool readName(PacketCursor& c, std::string& out) {
    out.clear();
    for (;;) {
        const int byte = nextByte(c);
        if (byte < 0) return false;
        if (byte == 0 || out.size() == common::kTextMax) return true;
        out.push_back(static_cast<char>(byte));
    }
}

// A packed message up to its text.
struct PackedHead {
    PackedMessage fixed;
    std::string dateTime, toName, fromName, subject;
};

enum class Frame : uint8_t { Message, EndMark, NoEndMark, Cut, Failed };

// What begins at the cursor where a message may start: a message (its fixed
// part and names read), the end mark, fewer than two bytes, or a message
// that the end of the packet cuts before its text.
Frame readMessageHead(PacketCursor& c, PackedHead& out) {
    std::array<uint8_t, kPackedHeaderSize> fixed{};
    const size_t got = take(c, fixed.data(), kPacketEndSize);
    if (c.failed) return Frame::Failed;
    if (got < kPacketEndSize) return Frame::NoEndMark;
    if (common::getU16(fixed.data()) == 0) return Frame::EndMark;
    const size_t rest = fixed.size() - kPacketEndSize;
    if (take(c, fixed.data() + kPacketEndSize, rest) < rest) {
        return c.failed ? Frame::Failed : Frame::Cut;
    }
    out.fixed = decodePackedMessageHeader(fixed);
    for (std::string* name : {&out.dateTime, &out.toName, &out.fromName, &out.subject})
        if (!readName(c, *name)) return c.failed ? Frame::Failed : Frame::Cut;
    return Frame::Message;
}

// Skips a message text; `start` gets its first four bytes. False when the
// packet ends before its NUL.
bool skipText(PacketCursor& c, std::string& start) {
    start.clear();
    bool ended = false;
    while (!ended) {
        const std::string_view piece = takeTextPiece(c, ended);
        if (piece.empty() && !ended) return false;
        if (start.size() < kEchoMarkLength)
            start.append(piece.substr(0, kEchoMarkLength - start.size()));
    }
    return true;
}

bool isEchomail(std::string_view textStart) {
    return textStart.size() == kEchoMarkLength && common::equalsIgnoreCase(textStart, "AREA");
}

PacketSurvey damagedAt(PacketSurvey survey, uint64_t at) {
    survey.kind = PacketSurvey::Damaged;
    survey.damageAt = at;
    return survey;
}

// Each word of a file-attach subject as a file of the packet directory.
std::string attachSubject(std::string_view subject, std::string_view packetDirectory) {
    std::string out;
    std::string word;
    for (size_t at = common::nextToken(subject, word, 0, ' '); !word.empty();
         at = common::nextToken(subject, word, at, ' ')) {
        platform::PathParts parts = platform::splitPath(word);
        if (!out.empty()) out.push_back(' ');
        out += platform::joinPath(packetDirectory, parts.name + parts.extension);
    }
    return out;
}

// The stored header of a packed message; texts longer than their fields are
// cut to them.
common::MsgHeader storedHeader(const PackedHead& head, std::string_view packetDirectory) {
    const PackedMessage& packed = head.fixed;
    common::MsgHeader header;
    header.fromUserName.assign(head.fromName);
    header.toUserName.assign(head.toName);
    header.dateTime.assign(head.dateTime);
    header.origNode = packed.origNode;
    header.destNode = packed.destNode;
    header.origNet = packed.origNet;
    header.destNet = packed.destNet;
    header.cost = packed.cost;
    header.attribute = packed.attribute & kImportedAttributes;
    if (header.attribute & common::kAttrFileAttached)
        header.subject.assign(attachSubject(head.subject, packetDirectory));
    else
        header.subject.assign(head.subject);
    return header;
}

}  // namespace

PacketSurvey surveyPacket(const PacketReadAt& readAt, size_t blockSize) {
    PacketCursor c{readAt, std::vector<uint8_t>(std::max<size_t>(blockSize, 1))};
    PacketSurvey survey;
    std::array<uint8_t, kPacketHeaderSize> header{};
    const size_t got = take(c, header.data(), header.size());
    if (c.failed) return survey;
    if (got < PacketHeader::kPacketType + 2 ||
        decodePacketHeader(std::span(header.data(), got)).packetType != kPacketType2) {
        survey.kind = PacketSurvey::NotType2;
        return survey;
    }
    if (got < header.size()) return damagedAt(survey, 0);
    PackedHead head;
    std::string textStart;
    for (;;) {
        const uint64_t at = offsetOf(c);
        switch (readMessageHead(c, head)) {
            case Frame::Failed:
                return survey;
            case Frame::NoEndMark:
            case Frame::Cut:
                return damagedAt(survey, at);
            case Frame::EndMark:
                if (fill(c)) return damagedAt(survey, offsetOf(c));
                if (!c.failed) survey.kind = PacketSurvey::Sound;
                return survey;
            case Frame::Message:
                break;
        }
        const bool whole = skipText(c, textStart);
        if (c.failed) return survey;
        if (isEchomail(textStart)) {
            survey.kind = PacketSurvey::Echomail;
            return survey;
        }
        if (!whole) return damagedAt(survey, at);
        ++survey.messages;
    }
}

bool readTextPiece(MessageText& text, std::string_view& piece) {
    piece = {};
    if (text.ended) return true;
    piece = takeTextPiece(text.cursor, text.ended);
    // The end of the packet before the NUL: not the packet the survey read.
    return !piece.empty() || text.ended;
}

bool storePackedMessages(const PacketReadAt& readAt, const PacketSurvey& survey,
                         std::string_view packetDirectory, const StoreMessage& store,
                         size_t blockSize) {
    if (survey.messages == 0) return true;
    PacketCursor c{readAt, std::vector<uint8_t>(std::max<size_t>(blockSize, 1))};
    std::array<uint8_t, kPacketHeaderSize> header{};
    if (take(c, header.data(), header.size()) < header.size()) return false;
    PackedHead head;
    for (size_t i = 0; i < survey.messages; ++i) {
        if (readMessageHead(c, head) != Frame::Message) return false;
        MessageText text{c};
        if (!store(storedHeader(head, packetDirectory), text)) return false;
        std::string_view rest;
        do {
            if (!readTextPiece(text, rest)) return false;
        } while (!rest.empty());
    }
    return !c.failed;
}

}  // namespace mailfmt
