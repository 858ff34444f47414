// Type-2 packets (docs/formats.md, "Type-2 packets"): the packet header,
// appending the current stored message to an outbound packet, the parts of a
// new message in a packet of its own, and the decoders of header and messages.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/address.h"
#include "common/bytes.h"
#include "common/cleanup.h"
#include "common/logsink.h"
#include "common/msgheader.h"
#include "common/runcontext.h"
#include "mailfmt/msgfile.h"
#include "platform/platform.h"

namespace mailfmt {

constexpr size_t kPacketHeaderSize = 58;
constexpr size_t kPacketEndSize = 2;
// The smallest packet that can be appended to: a header and the end mark.
constexpr int64_t kSoundPacketMinimum = kPacketHeaderSize + kPacketEndSize;
constexpr size_t kPacketPasswordMax = 8;
constexpr uint16_t kPacketType2 = 2;
// The fixed part of a packed message before its date-time field.
constexpr size_t kPackedHeaderSize = 14;
constexpr uint16_t kPackedMessageType = 2;

// A packet header as read (docs/formats.md, "Packet header").
struct PacketHeader {
    static constexpr size_t kOrigNode = 0, kDestNode = 2, kYear = 4, kMonth = 6, kDay = 8,
                            kHour = 10, kMinute = 12, kSecond = 14, kBaud = 16, kPacketType = 18,
                            kOrigNet = 20, kDestNet = 22, kProductCodeLow = 24, kRevisionMajor = 25,
                            kPassword = 26, kQOrigZone = 34, kQDestZone = 36, kAuxNet = 38,
                            kCapWordCopy = 40, kProductCodeHigh = 42, kRevisionMinor = 43,
                            kCapWord = 44, kOrigZone = 46, kDestZone = 48, kOrigPoint = 50,
                            kDestPoint = 52, kProductData = 54;
    uint16_t origNode = 0, destNode = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0,
             second = 0, baud = 0, packetType = 0, origNet = 0, destNet = 0;
    uint8_t productCodeLow = 0, revisionMajor = 0;
    common::FixedText<kPacketPasswordMax, kPacketPasswordMax> password;
    uint16_t qOrigZone = 0, qDestZone = 0, auxNet = 0, capWordCopy = 0;
    uint8_t productCodeHigh = 0, revisionMinor = 0;
    uint16_t capWord = 0, origZone = 0, destZone = 0, origPoint = 0, destPoint = 0;
    uint32_t productData = 0;
};

// The first 58 bytes of a packet; a shorter buffer decodes as if zero-filled
// and `error` names the first field not delivered.
PacketHeader decodePacketHeader(std::span<const uint8_t> data, std::string* error = nullptr);

// One packed message as read (docs/formats.md, "Packed message"), with the
// offsets of its parts in the packet (0 for a part the packet ends before).
struct PackedMessage {
    static constexpr size_t kType = 0, kOrigNode = 2, kDestNode = 4, kOrigNet = 6, kDestNet = 8,
                            kAttribute = 10, kCost = 12, kDateTime = 14, kToUserName = 34;
    uint16_t messageType = 0, origNode = 0, destNode = 0, origNet = 0, destNet = 0, attribute = 0,
             cost = 0;
    common::FixedText<20, 20> dateTime;
    std::string toUserName, fromUserName, subject;
    std::span<const uint8_t> text;  // up to its NUL (or the end of the packet)
    size_t at = 0, fromUserNameAt = 0, subjectAt = 0, textAt = 0;
};

// The fields of the fixed part of a packed message (type to cost), for a
// reader that takes the names and the text from a stream itself.
PackedMessage decodePackedMessageHeader(std::span<const uint8_t, kPackedHeaderSize> data);

// What decodePackedMessage found at an offset of a packet.
struct PackedRead {
    enum Kind { Message, EndMark, Broken } kind = Broken;
    // Message and Broken: the fields read so far; a name or the text that the
    // packet's end cut short holds what is there.
    PackedMessage message;
    size_t next = 0;      // Message, EndMark: the offset behind it
    size_t brokenAt = 0;  // Broken: where the packet stops making sense
    std::string error;    // Broken: what is wrong there
};

// Reads the packed message (or the end mark: a message type of 0) at `offset`
// of the whole packet `packet`. Names are read up to their NUL, however long;
// a packet that ends before a NUL, or a message type other than 2, is Broken.
PackedRead decodePackedMessage(std::span<const uint8_t> packet, size_t offset);

// The 58-byte header of a packet from origin to destination written at the
// local time `local`; the password is cut to 8 characters.
std::array<uint8_t, kPacketHeaderSize> encodePacketHeader(const common::FidoAddress& origin,
                                                          const common::FidoAddress& destination,
                                                          std::string_view password,
                                                          const std::tm& local);

// Writes the header of the local time now at the stream's position (clearing
// the record shows "!" on the console). False when the write failed.
bool writePacketHeader(const common::FidoAddress& origin, const common::FidoAddress& destination,
                       std::string_view password, platform::File& out);

// A packet open for one appended message. Its undo steps are guards, so that
// the packet is put back on every way out until its message is in: a packet
// made now is removed, another one cut back to its former length with its
// end mark. The guards come first so that the stream is closed before them.
// With `kept` set the packet is taken from the run's kept packets when its path
// still names the one kept, and with `keepOpen` it stays open there once its
// message is in (mailfmt/keptpackets.h); else it is closed then.
struct PacketAppend {
    std::string path;
    common::FileCleanup made;              // a packet made now
    common::FileCutBack appended;          // a packet that was there
    std::unique_ptr<platform::File> file;  // the message goes over the end mark
    bool created = false;                  // made by this open
    int64_t endMarkAt = 0;                 // offset of the end mark being overwritten
    common::KeptPackets* kept = nullptr;
    bool keepOpen = false;
    // The open file's device and inode; its size: the length once the message is in.
    platform::FileIdentity identity;
};

// Opens the packet at `path` for appending: an existing packet only when it is
// sound (at least 60 bytes, its last two bytes zero), else a new one is created
// exclusively and given its header. False when neither works: "Can't create
// %s" (or "Can't write %s" for a header that could not be written) has been
// logged at '!' and no byte of an existing file was changed. `makeDirectories`
// makes the packet's directories before a packet is created (an existing one
// shows they are there).
bool openPacketForAppend(const std::string& path, const common::FidoAddress& origin,
                         const common::FidoAddress& destination, std::string_view password,
                         const common::LogSink& log, PacketAppend& packet,
                         const std::function<void()>& makeDirectories = {});

// The stored message that PACK appends, as the analysis read it.
struct StoredForPack {
    common::MsgHeader& header;  // its attribute word changes
    platform::File& file;       // open for the header rewrite
    const std::string& path;
    std::string_view text;    // the stored text (behind the header up to its NUL)
    std::string intlLine;     // put before the text when not empty
    bool textInFile = false;  // too long to be held: the text is read from `file` in blocks
};

// How PACK packs: the attribute bits cleared before and set after, the Via
// line's address and UTC offset.
struct PackOptions {
    uint16_t clearBeforePack = 0;
    uint16_t setAfterPack = 0;
    std::string viaAddressText;
    std::string utcOffset;
};

// Appends the stored message as one packed message with the end mark behind
// it, closes the packet (or keeps it open, see PacketAppend), then rewrites the stored header with
// the bits of clearBeforePack cleared and those of setAfterPack set (the packet holds the attribute
// after the clearing). False when a write or close failed ("Can't write %s" logged at '!') or a
// text read from the file could not be read
// ("Can't read %s" with the message's path): the packet is cut back to its former
// length with its end mark (a packet made by this append is removed), and the
// stored and in-memory header keep the attribute word they had.
bool packStoredMessage(StoredForPack& message, const PackOptions& options, PacketAppend& packet,
                       const common::LogSink& log);

// "<dir>/<serial as 8 lower-case hex digits>.pkt" ("" is the current directory).
std::string packetName(std::string_view directory, uint32_t serial);

// Creates a new packet in `directory` under a name of the next serials that
// is not taken, exclusively (an existing name, whatever its letter case, makes
// the next serial be taken; 65536 tries at most). nullptr when none could be
// created: "Can't create %s" has been logged at '!' with the path last tried.
std::unique_ptr<platform::File> createNamedPacket(std::string_view directory, uint32_t& runCounter,
                                                  const common::LogSink& log, std::string& outPath);

// The packed-message header of a new message (PVT and LOC, dated now), its
// names and subject (cut to 35, 35 and 71 characters), then its control
// lines: "AREA:" unless the area is NETMAIL (any case), INTL, FMPT, TOPT and
// the MSGID (its domain left out). False when the write failed.
bool writePackedMessageHeader(const NewMessageHeader& header, std::string_view area,
                              platform::File& out);

// The end of a new message and of its packet: CR, the text's NUL, the end mark.
bool writeNewMessageEnd(platform::File& out);

}  // namespace mailfmt
