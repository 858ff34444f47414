/*
 * Writes type-2 packets and reads them back. openPacketForAppend finds or makes a packet and
 * leaves the offset of its end mark in PacketAppend; packStoredMessage writes a message over that
 * mark with a new mark behind it, updates the stored header, then releases the undo guards or cuts
 * the packet back. A new message goes out as a stream instead: packet header, message header, the
 * caller's text, end bytes. The decoders work on bytes in memory and report a packet cut short in
 * their result.
 */
#include "mailfmt/packet.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/bytes.h"
#include "common/kludges.h"
#include "common/msgheader.h"
#include "common/text.h"
#include "mailfmt/keptpackets.h"
#include "mailfmt/msgfile.h"
#include "mailfmt/storedmsg.h"

namespace mailfmt {

namespace {

// The packet header holds this word twice, the copy with its two bytes exchanged: 0x0001 in
// kCapWord, 0x0100 in kCapWordCopy. A new bit has to go into both constants.
constexpr uint16_t kCapabilityType2Plus = 0x0001;
constexpr uint16_t kCapabilitySwapped = 0x0100;

constexpr uint16_t kAttrNewMessage = common::kAttrPrivate | common::kAttrLocal;

// Longest names and subject of a packed message, its NUL not counted.
constexpr size_t kNameMax = 35, kSubjectMax = 71;

constexpr uint32_t kNameTries = 65536;

// Callers fill this by position, nodes before nets, and all fields have one type, so a changed
// order would mix up the numbers without a compile error.
struct PackedHeader {
    uint16_t origNode, destNode, origNet, destNet, attribute;
};

void appendBytes(std::string& out, const uint8_t* p, size_t n) {
    out.append(reinterpret_cast<const char*>(p), n);
}

// The 14-byte header with its cost 0.
void appendPackedHeader(std::string& out, const PackedHeader& h) {
    std::array<uint8_t, kPackedHeaderSize> record{};
    common::putU16(&record[PackedMessage::kType], kPackedMessageType);
    common::putU16(&record[PackedMessage::kOrigNode], h.origNode);
    common::putU16(&record[PackedMessage::kDestNode], h.destNode);
    common::putU16(&record[PackedMessage::kOrigNet], h.origNet);
    common::putU16(&record[PackedMessage::kDestNet], h.destNet);
    common::putU16(&record[PackedMessage::kAttribute], h.attribute);
    common::putU16(&record[PackedMessage::kCost], 0);
    appendBytes(out, record.data(), record.size());
}

// substr stops at the text's end, so a short text is taken whole. The NUL comes on top of the
// limit: a 40-character name with limit 35 takes 36 bytes.
void appendText(std::string& out, std::string_view text, size_t limit) {
    out.append(text.substr(0, limit));
    out.push_back('\0');
}

// A reader finds these three by their NULs alone, so the order must match the table in
// decodePackedMessage.
void appendNames(std::string& out, std::string_view toName, std::string_view fromName,
                 std::string_view subject) {
    appendText(out, toName, kNameMax);
    appendText(out, fromName, kNameMax);
    appendText(out, subject, kSubjectMax);
}

// Finds the end mark of a sound packet; false (nothing written) when the file
// is shorter than a header and an end mark or does not end in two zeros.
bool findEndMark(PacketAppend& packet) {
    platform::File& file = *packet.file;
    if (!file.identity(packet.identity)) return false;
    const int64_t length = packet.identity.size;
    if (length < kSoundPacketMinimum) return false;
    // Starts as ones so that bytes not read cannot pass for an end mark.
    uint8_t end[kPacketEndSize] = {1, 1};
    // A packet of 60 bytes has its mark at 58, right behind the header, which is also where the
    // first message of a new packet goes.
    const int64_t at = length - static_cast<int64_t>(kPacketEndSize);
    if (file.readAt(at, end, sizeof end) != sizeof end || end[0] != 0 || end[1] != 0) return false;
    packet.endMarkAt = at;
    return true;
}

// The packed header, the names and the INTL line put before the text.
std::string packedMessageHead(const StoredForPack& m, uint16_t attribute, size_t textSize) {
    const common::MsgHeader& h = m.header;
    std::string bytes;
    bytes.reserve(kPackedHeaderSize + 256 + textSize);
    common::showRecordMark();
    appendPackedHeader(bytes, {h.origNode, h.destNode, h.origNet, h.destNet, attribute});
    appendBytes(bytes, h.dateTime.bytes.data(), h.dateTime.bytes.size());
    appendNames(bytes, h.toUserName.str(), h.fromUserName.str(), h.subject.str());
    // Stands behind the subject's NUL, so a reader gets it as the first line of the text.
    bytes += m.intlLine;
    return bytes;
}

// What follows the text: a CR when it does not end a line, the Via line, the
// message's NUL and the end mark.
void appendPackedMessageTail(std::string& bytes, const PackOptions& options, char lastOfText) {
    // Without the CR the Via line would run on behind the text's last line. An empty text arrives
    // here as '\0' and gets a CR too.
    if (lastOfText != '\r' && lastOfText != '\n') bytes.push_back('\r');
    bytes += common::viaLine(options.viaAddressText, platform::localTime(platform::now()),
                             options.utcOffset);
    // Three zeros in all. The next append overwrites only the last two, so the NUL stays with this
    // message.
    bytes.append(1 + kPacketEndSize, '\0');
}

// TextUnread and Failed both undo the append; they differ in whether the log names the message's
// path or the packet's.
enum class PackedWrite : uint8_t { Done, TextUnread, Failed };

// Asked again after the message is written, to decide whether the file is closed and whether it is
// handed on. The answers must agree, so openPacketForAppend settles keepOpen beforehand.
bool staysOpen(const PacketAppend& packet) { return packet.kept && packet.keepOpen; }

// The head, then the text read from the stored message in blocks, each
// written at `at` as it comes.
PackedWrite writeTextFromFile(const StoredForPack& m, std::string& head, PacketAppend& packet,
                              int64_t& at, char& lastOfText) {
    mailfmt::StoredTextPieces pieces(m.file);
    std::string_view piece;
    while (pieces.next(piece)) {
        head.append(piece);
        // next() returns true only with a piece that has bytes, so back() is valid.
        lastOfText = piece.back();
        // With 100 bytes of head and a first piece of a full block, kTextBlockSize + 100 bytes go
        // out and `at` moves by as much. What is left in `head` after the loop is not written
        // here: the caller adds the tail and writes both at the moved `at`.
        if (head.size() >= kTextBlockSize) {
            if (!packet.file->writeAt(at, head)) return PackedWrite::Failed;
            at += static_cast<int64_t>(head.size());
            head.clear();
        }
    }
    // next() returns false at the end of the text and on a read error alike, so failed() has to
    // tell them apart.
    return pieces.failed() ? PackedWrite::TextUnread : PackedWrite::Done;
}

// Every byte of the packed message and the end mark written over the end mark
// (in one go, or block by block for a text read from the file), then the
// close.
PackedWrite writePackedMessage(const StoredForPack& m, const PackOptions& options,
                               PacketAppend& packet, uint16_t attribute) {
    std::string bytes = packedMessageHead(m, attribute, m.text.size());
    int64_t at = packet.endMarkAt;
    char lastOfText = m.text.empty() ? '\0' : m.text.back();
    if (m.textInFile) {
        const PackedWrite text = writeTextFromFile(m, bytes, packet, at, lastOfText);
        // Blocks may already have gone over the old end mark, so the packet stays without one
        // until the caller cuts it back.
        if (text != PackedWrite::Done) return text;
    } else {
        bytes.append(m.text);
    }
    appendPackedMessageTail(bytes, options, lastOfText);
    if (!packet.file->writeAt(at, bytes)) return PackedWrite::Failed;
    // A kept packet's next append works out its end mark from this size: 200 bytes written at 58
    // give 258, and the next message starts at 256.
    packet.identity.size = at + static_cast<int64_t>(bytes.size());
    // A failed close counts as a failed write, since an error in writing buffered bytes may show
    // only there.
    return staysOpen(packet) || packet.file->close() ? PackedWrite::Done : PackedWrite::Failed;
}

// Back to what the packet held before, now (the guards would do it when the
// append ends).
void cutBack(PacketAppend& packet) {
    // The stream goes first, so that the packet is no longer open here when a guard removes or
    // cuts it. openPacketForAppend armed one of the two guards.
    if (packet.file) packet.file->close();
    packet.file.reset();
    packet.made.removeNow();
    packet.appended.cutNow();
}

// The message is in: the guards let the packet be, and a packet that stays
// open goes to the kept ones.
void letPacketBe(PacketAppend& packet, const common::LogSink& log) {
    // Must come after the last step that can fail, because the append can't be undone once the
    // guards are released.
    packet.made.keep();
    packet.appended.keep();
    if (staysOpen(packet))
        keepPacketOpen(*packet.kept, packet.path, std::move(packet.file), packet.identity, log);
}

}  // namespace

std::array<uint8_t, kPacketHeaderSize> encodePacketHeader(const common::FidoAddress& origin,
                                                          const common::FidoAddress& destination,
                                                          std::string_view password,
                                                          const std::tm& local) {
    // The zero fill pads a short password and gives the product code and revision bytes, which are
    // not set below, the value 0.
    std::array<uint8_t, kPacketHeaderSize> r{};
    auto put = [&r](size_t at, int value) { common::putU16(&r[at], static_cast<uint16_t>(value)); };
    put(PacketHeader::kOrigNode, origin.node);
    put(PacketHeader::kDestNode, destination.node);
    // tm_year counts from 1900, so 124 becomes 2024. The month is stored as tm has it, from 0 for
    // January to 11 for December.
    put(PacketHeader::kYear, local.tm_year + 1900);
    put(PacketHeader::kMonth, local.tm_mon);
    put(PacketHeader::kDay, local.tm_mday);
    put(PacketHeader::kHour, local.tm_hour);
    put(PacketHeader::kMinute, local.tm_min);
    put(PacketHeader::kSecond, local.tm_sec);
    put(PacketHeader::kBaud, 0);
    put(PacketHeader::kPacketType, kPacketType2);
    put(PacketHeader::kOrigNet, origin.net);
    put(PacketHeader::kDestNet, destination.net);
    // A full password has no NUL: its eight characters fill bytes 26 to 33, and the next field
    // starts at 34.
    const std::string_view cut = password.substr(0, kPacketPasswordMax);
    std::memcpy(&r[PacketHeader::kPassword], cut.data(), cut.size());
    // The zones are stored twice with the same values, here at 34 and 36 and again at 46 and 48.
    put(PacketHeader::kQOrigZone, origin.zone);
    put(PacketHeader::kQDestZone, destination.zone);
    put(PacketHeader::kAuxNet, 0);
    put(PacketHeader::kCapWordCopy, kCapabilitySwapped);
    put(PacketHeader::kCapWord, kCapabilityType2Plus);
    put(PacketHeader::kOrigZone, origin.zone);
    put(PacketHeader::kDestZone, destination.zone);
    put(PacketHeader::kOrigPoint, origin.point);
    put(PacketHeader::kDestPoint, destination.point);
    common::putU32(&r[PacketHeader::kProductData], 0);
    return r;
}

namespace {

// The header of the local time now (clearing the record shows "!" on the console).
std::array<uint8_t, kPacketHeaderSize> packetHeaderNow(const common::FidoAddress& origin,
                                                       const common::FidoAddress& destination,
                                                       std::string_view password) {
    const auto header =
        encodePacketHeader(origin, destination, password, platform::localTime(platform::now()));
    common::showRecordMark();
    return header;
}

}  // namespace

bool writePacketHeader(const common::FidoAddress& origin, const common::FidoAddress& destination,
                       std::string_view password, platform::File& out) {
    const auto header = packetHeaderNow(origin, destination, password);
    return out.write(header.data(), header.size());
}

// Tries the run's kept packet, then an existing file, then a new one. Each success leaves
// endMarkAt set and one guard armed, which packStoredMessage relies on.
bool openPacketForAppend(const std::string& path, const common::FidoAddress& origin,
                         const common::FidoAddress& destination, std::string_view password,
                         const common::LogSink& log, PacketAppend& packet,
                         const std::function<void()>& makeDirectories) {
    packet.path = path;
    packet.created = false;
    if (packet.kept) packet.file = takeKeptPacket(*packet.kept, path, packet.identity, log);
    if (packet.file) {
        // The end mark is not read again for a kept packet; its place follows from the recorded
        // size alone.
        packet.endMarkAt = packet.identity.size - static_cast<int64_t>(kPacketEndSize);
        packet.appended.hold(path, packet.endMarkAt, std::string(kPacketEndSize, '\0'));
        return true;
    }
    packet.file = platform::openFile(path, "rb+", platform::Links::Refuse);
    if (packet.file) {
        if (findEndMark(packet)) {
            // The guard gets the length to go back to and the two zeros to put there, as the
            // message will overwrite them.
            packet.appended.hold(path, packet.endMarkAt, std::string(kPacketEndSize, '\0'));
            return true;
        }
        // A file that is there but not sound is left as it is. No creation is tried, and the empty
        // pointer leads to the error below.
        packet.file.reset();
    } else {
        if (makeDirectories) makeDirectories();
        // Also reached when an existing file could not be opened; exclusive creation then fails
        // instead of emptying it.
        packet.file = platform::createExclusive(path, true);
    }
    if (!packet.file) {
        log('!', "Can't create " + path);
        return false;
    }
    // Armed before the header is written, so that a failed write removes the new file.
    packet.made.hold(path);
    packet.created = true;
    // Nothing stands at this offset yet: a new packet gets its first end mark together with its
    // first message.
    packet.endMarkAt = kPacketHeaderSize;
    if (staysOpen(packet) && !packet.file->identity(packet.identity)) packet.keepOpen = false;
    // Straight to the system, as the message goes behind it: a packet kept
    // open then holds no stream.
    const auto header = packetHeaderNow(origin, destination, password);
    if (packet.file->writeAt(
            0, std::string_view(reinterpret_cast<const char*>(header.data()), header.size())))
        return true;
    cutBack(packet);
    log('!', "Can't write " + path);
    return false;
}

// The order matters: packet first, stored header second, guards last. A failure at either write
// can then still take the message out of the packet, and the stored header is not marked before
// the packet holds the message.
bool packStoredMessage(StoredForPack& m, const PackOptions& options, PacketAppend& packet,
                       const common::LogSink& log) {
    const uint16_t former = m.header.attribute;
    // With former 0x0181, clearBeforePack 0x0080 and setAfterPack 0x0008, the packet gets 0x0101
    // and the stored header 0x0109.
    const uint16_t packed = static_cast<uint16_t>(former & ~options.clearBeforePack);
    const PackedWrite written = writePackedMessage(m, options, packet, packed);
    if (written != PackedWrite::Done) {
        cutBack(packet);
        log('!', written == PackedWrite::TextUnread ? "Can't read " + m.path
                                                    : "Can't write " + packet.path);
        return false;
    }
    m.header.attribute = static_cast<uint16_t>(packed | options.setAfterPack);
    if (rewriteStoredHeader(m.file, m.header)) {
        letPacketBe(packet, log);
        return true;
    }
    // The failed rewrite may have changed part of the header in the file, so the former one is
    // written once more. The outcome is not checked, as the append is undone and logged either
    // way.
    m.header.attribute = former;
    rewriteStoredHeader(m.file, m.header);
    cutBack(packet);
    log('!', "Can't write " + m.path);
    return false;
}

std::string packetName(std::string_view directory, uint32_t serial) {
    // Eight hex digits, the extension and the NUL take 13 bytes. Serial 0x1a2b gives 00001a2b.pkt.
    char name[16];
    std::snprintf(name, sizeof name, "%8.8x.pkt", static_cast<unsigned>(serial));
    return platform::joinPath(directory, name);
}

std::unique_ptr<platform::File> createNamedPacket(std::string_view directory, uint32_t& runCounter,
                                                  const common::LogSink& log,
                                                  std::string& outPath) {
    for (uint32_t tries = 0; tries < kNameTries; ++tries) {
        outPath = packetName(directory, nextSerial(runCounter));
        // Only a first look: a file may still appear before the next call, so the exclusive
        // creation decides.
        if (platform::fileExists(outPath)) continue;
        std::unique_ptr<platform::File> file = platform::createExclusive(outPath);
        if (file) return file;
        // Only a taken name is worth another serial; an error such as a missing directory would
        // come back with the next name.
        if (errno != EEXIST) break;
    }
    log('!', common::withSystemError("Can't create " + outPath, errno));
    return nullptr;
}

// Ends inside the message text, as the control lines belong to it. The caller writes the rest of
// the text and then calls writeNewMessageEnd.
bool writePackedMessageHeader(const NewMessageHeader& h, std::string_view area,
                              platform::File& out) {
    const common::FidoAddress& origin = h.origin;
    const common::FidoAddress& destination = h.destination;
    std::string head;
    common::showRecordMark();
    appendPackedHeader(
        head, {origin.node, destination.node, origin.net, destination.net, kAttrNewMessage});
    common::FixedText<20, 20> dateTime;
    dateTime.assign(common::formatDateTime(platform::localTime(platform::now())));
    appendBytes(head, dateTime.bytes.data(), dateTime.bytes.size());
    appendNames(head, h.toName, h.fromName, h.subject);
    if (!common::equalsIgnoreCase(area, "NETMAIL")) head += "AREA: " + std::string(area) + "\r";
    head += newMessageControlLines(origin, destination, "", h.serial);
    return out.write(head);
}

bool writeNewMessageEnd(platform::File& out) {
    // A braced list gets no extra NUL, so exactly 4 bytes are written. They end the packet too, so
    // this comes once, after its only message.
    static constexpr char kEnd[] = {'\r', '\0', '\0', '\0'};
    return out.write(kEnd, sizeof kEnd);
}

// The fields are read in sequence and the offsets in PacketHeader are not used, so the order of
// these calls is the layout: twelve 16-bit fields fill bytes 0 to 23, and productCodeLow is byte
// 24.
PacketHeader decodePacketHeader(std::span<const uint8_t> data, std::string* error) {
    common::ByteReader in(data);
    PacketHeader h;
    h.origNode = in.u16("origNode");
    h.destNode = in.u16("destNode");
    h.year = in.u16("year");
    h.month = in.u16("month");
    h.day = in.u16("day");
    h.hour = in.u16("hour");
    h.minute = in.u16("minute");
    h.second = in.u16("second");
    h.baud = in.u16("baud");
    h.packetType = in.u16("packetType");
    h.origNet = in.u16("origNet");
    h.destNet = in.u16("destNet");
    h.productCodeLow = in.u8("productCodeLow");
    h.revisionMajor = in.u8("revisionMajor");
    in.text(h.password, "password");
    h.qOrigZone = in.u16("qOrigZone");
    h.qDestZone = in.u16("qDestZone");
    h.auxNet = in.u16("auxNet");
    h.capWordCopy = in.u16("capWordCopy");
    h.productCodeHigh = in.u8("productCodeHigh");
    h.revisionMinor = in.u8("revisionMinor");
    h.capWord = in.u16("capWord");
    h.origZone = in.u16("origZone");
    h.destZone = in.u16("destZone");
    h.origPoint = in.u16("origPoint");
    h.destPoint = in.u16("destPoint");
    h.productData = in.u32("productData");
    if (error) *error = in.error();
    return h;
}

namespace {

// The bytes from `at` up to the next NUL; false (all the rest taken) when the
// packet ends first. `at` moves behind the NUL.
bool takeCString(std::span<const uint8_t> packet, size_t& at, std::string_view& out) {
    // subspan needs an offset within the span; one past the end becomes an empty rest.
    const std::span<const uint8_t> rest = packet.subspan(std::min(at, packet.size()));
    const auto* nul = static_cast<const uint8_t*>(std::memchr(rest.data(), 0, rest.size()));
    const size_t length = nul ? static_cast<size_t>(nul - rest.data()) : rest.size();
    out = std::string_view(reinterpret_cast<const char*>(rest.data()), length);
    // A 3-character name at 34 moves `at` to 38, behind its NUL.
    at += length + (nul ? 1 : 0);
    return nul != nullptr;
}

// The fields of the 14 bytes before the date-time.
void readFixedPart(common::ByteReader& in, PackedMessage& m) {
    // Leaves the reader at offset 14, where decodePackedMessage goes on with the date-time.
    m.messageType = in.u16("messageType");
    m.origNode = in.u16("origNode");
    m.destNode = in.u16("destNode");
    m.origNet = in.u16("origNet");
    m.destNet = in.u16("destNet");
    m.attribute = in.u16("attribute");
    m.cost = in.u16("cost");
}

// Hands back the fields decoded so far together with the error.
PackedRead brokenRead(PackedRead read, size_t at, std::string error) {
    read.kind = PackedRead::Broken;
    read.brokenAt = at;
    read.error = std::move(error);
    return read;
}

}  // namespace

PackedMessage decodePackedMessageHeader(std::span<const uint8_t, kPackedHeaderSize> data) {
    common::ByteReader in(data);
    PackedMessage m;
    readFixedPart(in, m);
    return m;
}

// To walk a packet, start behind its header and pass `next` back as `offset` while the kind is
// Message. The text in the result is a view into `packet`, whose bytes must outlive it.
PackedRead decodePackedMessage(std::span<const uint8_t> packet, size_t offset) {
    PackedRead read;
    PackedMessage& m = read.message;
    m.at = offset;
    const std::span<const uint8_t> rest = packet.subspan(std::min(offset, packet.size()));
    if (rest.size() < kPacketEndSize)
        return brokenRead(read, offset, "the packet ends without its end mark");
    // Looked at before the rest, because an end mark has only two bytes and would otherwise count
    // as a header cut short.
    m.messageType = common::getU16(rest.data());
    if (m.messageType == 0) {
        read.kind = PackedRead::EndMark;
        read.next = offset + kPacketEndSize;
        return read;
    }
    if (m.messageType != kPackedMessageType)
        return brokenRead(read, offset, "message type " + std::to_string(m.messageType));
    common::ByteReader in(rest);
    readFixedPart(in, m);
    in.text(m.dateTime, "dateTime");
    if (!in.ok())
        return brokenRead(read, packet.size(), "the packet ends inside the message header");
    // For a message at 58 the names start at 92; a toUserName of 5 characters and its NUL put
    // fromUserNameAt at 98.
    size_t at = offset + PackedMessage::kToUserName;
    const struct {
        std::string* text;
        size_t* startsAt;
        const char* name;
    } names[] = {{&m.toUserName, nullptr, "toUserName"},
                 {&m.fromUserName, &m.fromUserNameAt, "fromUserName"},
                 {&m.subject, &m.subjectAt, "subject"}};
    for (const auto& name : names) {
        // Set before the read, so that a name cut short still has its offset while the parts
        // behind it keep 0.
        if (name.startsAt) *name.startsAt = at;
        std::string_view text;
        const bool ended = takeCString(packet, at, text);
        name.text->assign(text);
        if (!ended)
            return brokenRead(read, packet.size(),
                              std::string("the packet ends inside ") + name.name);
    }
    m.textAt = at;
    std::string_view text;
    const bool ended = takeCString(packet, at, text);
    // Set before the check, so that a text cut short is returned as far as it goes.
    m.text = packet.subspan(m.textAt, text.size());
    if (!ended) return brokenRead(read, packet.size(), "the packet ends inside the message text");
    read.kind = PackedRead::Message;
    read.next = at;
    return read;
}

}  // namespace mailfmt
