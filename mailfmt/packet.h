// Type-2 packets as this system writes them (docs/formats.md, "Type-2
// packets"): the packet header, appending the current stored message to an
// outbound packet, and the parts of a new message in a packet of its own.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "common/address.h"
#include "common/cleanup.h"
#include "common/runcontext.h"
#include "platform/platform.h"

namespace mailfmt {

constexpr size_t kPacketHeaderSize = 58;
constexpr size_t kPacketEndSize = 2;
// The smallest packet that can be appended to: a header and the end mark.
constexpr int64_t kSoundPacketMinimum = kPacketHeaderSize + kPacketEndSize;
constexpr size_t kPacketPasswordMax = 8;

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

// A packet open for one appended message.
struct PacketAppend {
    std::string path;
    common::FileCleanup made;              // a packet made now, until its message is in
    std::unique_ptr<platform::File> file;  // positioned on the end mark
    bool created = false;                  // made by this open
    int64_t endMarkAt = 0;                 // offset of the end mark being overwritten
};

// Opens the packet at `path` for appending: an existing packet only when it is
// sound (at least 60 bytes, its last two bytes zero), else a new one is created
// exclusively and given its header. False when neither works: "Can't create
// %s" (or "Can't write %s" for a header that could not be written) has been
// logged at '!' and no byte of an existing file was changed.
bool openPacketForAppend(common::RunContext& ctx, const std::string& path,
                         const common::FidoAddress& origin, const common::FidoAddress& destination,
                         std::string_view password, PacketAppend& packet);

// Appends the current stored message as one packed message with the end mark
// behind it, closes the packet, then rewrites the stored header with the bits
// of clearBeforePack cleared and those of setAfterPack set (the packet holds
// the attribute after the clearing). False when a read, write or close
// failed: "Can't read %s" (the message) or "Can't write %s" has been logged at
// '!', the packet is cut back to its former length with its end mark (a packet
// made by this append is removed), and the stored and in-memory header keep
// the attribute word they had.
bool packCurrentMessage(common::RunContext& ctx, PacketAppend& packet,
                        std::string_view viaAddressText);

// "<dir>/<serial as 8 lower-case hex digits>.pkt" ("" is the current directory).
std::string packetName(std::string_view directory, uint32_t serial);

// Creates a new packet in `directory` under a name of the next serials that
// is not taken, exclusively (an existing name, whatever its letter case, makes
// the next serial be taken; 65536 tries at most). nullptr when none could be
// created: "Can't create %s" has been logged at '!' with the path last tried.
std::unique_ptr<platform::File> createNamedPacket(common::RunContext& ctx,
                                                  std::string_view directory, std::string& outPath);

// The packed-message header of a new message (PVT and LOC, dated now), its
// names and subject (cut to 35, 35 and 71 characters), then its control
// lines: "AREA:" unless the area is NETMAIL (any case), INTL, FMPT, TOPT and
// the MSGID without domain. False when the write failed.
bool writePackedMessageHeader(common::RunContext& ctx, std::string_view fromName,
                              const common::FidoAddress& origin, std::string_view toName,
                              const common::FidoAddress& destination, std::string_view subject,
                              std::string_view area, platform::File& out);

// The end of a new message and of its packet: CR, the text's NUL, the end mark.
bool writeNewMessageEnd(platform::File& out);

}  // namespace mailfmt
