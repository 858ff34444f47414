// The unpacker's reading of one packet, apart from the files around it: the
// pre-pass that frames its messages (is it a Type-2 packet, does it hold
// echomail, where is it damaged) and the pass that hands each whole message
// to a store. Both read the packet through a function, from a file or from
// memory alike, in blocks; they hold one block and nothing per message.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "common/msgheader.h"

namespace mailfmt {

// Reads up to buffer.size() bytes at `offset` of the packet into `buffer` and
// sets `got` (short only at its end). False on a read error.
using PacketReadAt = std::function<bool(uint64_t offset, std::span<uint8_t> buffer, size_t& got)>;

// The bytes asked of the reader at a time.
constexpr size_t kPacketBlockSize = 65536;

// What the pre-pass found.
struct PacketSurvey {
    enum Kind : uint8_t {
        NotType2,    // too short for its packet type, or the type is not 2
        Sound,       // whole messages, then the end mark as its last two bytes
        Echomail,    // a message text begins with "AREA" (any letter case)
        Damaged,     // no end mark where a message would start, or a message cut
        Unreadable,  // a read failed
    } kind = Unreadable;
    size_t messages = 0;    // Sound, Damaged: the whole messages before the end
    uint64_t damageAt = 0;  // Damaged: where the header, message or end mark at
                            // fault begins, or the first byte behind the end mark
};

// The pre-pass: reads the packet in blocks of blockSize bytes, stores nothing.
PacketSurvey surveyPacket(const PacketReadAt& readAt, size_t blockSize = kPacketBlockSize);

// The text of the message being stored, read by pieces.
struct PacketCursor;
struct MessageText {
    PacketCursor& cursor;
    bool ended = false;
};

// The next piece of the text in `piece`, empty once the text is done. False
// when the packet could not be read.
bool readTextPiece(MessageText& text, std::string_view& piece);

// Stores one message: its stored header and its text. False when it could not
// be stored whole (nothing of it left).
using StoreMessage = std::function<bool(const common::MsgHeader&, MessageText&)>;

// Gives the survey's whole messages, in order, to `store`, each with its
// header built for the stored form (a file attach's subject names its files
// in packetDirectory). False when a store failed, the packet could not be read
// or no longer holds what the survey found; the messages stored stay stored.
bool storePackedMessages(const PacketReadAt& readAt, const PacketSurvey& survey,
                         std::string_view packetDirectory, const StoreMessage& store,
                         size_t blockSize = kPacketBlockSize);

}  // namespace mailfmt
