#include "mailfmt/unpack.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/cleanup.h"
#include "common/msgheader.h"
#include "common/text.h"
#include "mailfmt/msgfile.h"
#include "mailfmt/packet.h"
#include "mailfmt/storedmsg.h"
#include "platform/platform.h"

namespace mailfmt {

namespace {

// Layouts: docs/formats.md, "Type-2 packets"; what is read of them there too,
// "Unpacking packets (/U)".
constexpr uint16_t kImportedAttributes = 0x7413;
constexpr size_t kEchoMarkLength = 4;  // "AREA", any letter case
constexpr size_t kCopyChunk = 65536;

enum class PacketEnd { Complete, Echomail, Failed };

// The packet type of the header; false when the file is too short to hold it
// or it is not 2.
bool isType2Packet(platform::File& packet) {
    std::array<uint8_t, kPacketHeaderSize> header{};
    const size_t got = packet.read(header.data(), header.size());
    return got >= PacketHeader::kPacketType + 2 &&
           decodePacketHeader(std::span(header.data(), got)).packetType == kPacketType2;
}

// False at the end of the packet: fewer than 14 bytes left (the end mark).
bool readPackedHeader(platform::File& packet, PackedMessage& out) {
    std::array<uint8_t, kPackedHeaderSize> bytes{};
    if (packet.read(bytes.data(), bytes.size()) < bytes.size()) return false;
    out = decodePackedMessageHeader(bytes);
    return true;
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

// The stored header of a packed message and its four texts; texts longer
// than their fields are cut to them.
common::MsgHeader storedHeader(platform::File& packet, const PackedMessage& packed,
                               std::string_view packetDirectory) {
    std::string dateTime, toName, fromName, subject;
    common::readCString(packet, dateTime);
    common::readCString(packet, toName);
    common::readCString(packet, fromName);
    common::readCString(packet, subject);
    common::MsgHeader header;
    header.fromUserName.assign(fromName);
    header.toUserName.assign(toName);
    header.dateTime.assign(dateTime);
    header.origNode = packed.origNode;
    header.destNode = packed.destNode;
    header.origNet = packed.origNet;
    header.destNet = packed.destNet;
    header.cost = packed.cost;
    header.attribute = packed.attribute & kImportedAttributes;
    if (header.attribute & common::kAttrFileAttached)
        subject = attachSubject(subject, packetDirectory);
    header.subject.assign(subject);
    return header;
}

// Up to `limit` bytes of the message text; `ended` tells that its NUL (not
// kept) or the end of the packet came first.
std::string readText(platform::File& packet, size_t limit, bool& ended) {
    std::string out;
    out.reserve(limit < kCopyChunk ? limit : kCopyChunk);
    size_t got = packet.readUntil(out, '\0', limit);
    ended = got < limit || (got > 0 && out.back() == '\0');
    if (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

bool isEchomail(std::string_view textStart) {
    return textStart.size() == kEchoMarkLength && common::equalsIgnoreCase(textStart, "AREA");
}

// The rest of the message text up to its NUL or the end of the packet.
bool copyTextRest(platform::File& packet, platform::File& out) {
    bool ended = false;
    while (!ended) {
        std::string chunk = readText(packet, kCopyChunk, ended);
        if (!out.write(chunk)) return false;
    }
    return true;
}

// One new message: header, text and one NUL. False, with nothing left of
// it, when it could not be created or written whole, or the packet failed
// to read part way.
bool storeMessage(common::RunContext& ctx, std::string_view netmailDirectory,
                  const common::MsgHeader& header, const std::string& textStart, bool ended,
                  platform::File& packet) {
    std::string path;
    std::unique_ptr<platform::File> out =
        allocateMessageFile(netmailDirectory, ctx.config.updateLastread != 0, ctx.numbering,
                            common::logSink(ctx), path);
    if (!out) return false;
    common::FileCleanup unfinished(path);
    bool written = writeStoredHeader(*out, header) && out->write(textStart) &&
                   (ended || copyTextRest(packet, *out)) && out->write("\0", 1);
    bool closed = out->close();
    if (!written || !closed || packet.hasFailed()) return false;
    unfinished.keep();
    return true;
}

// A line about the packet at `path` as a whole, with that path in the log
// line's file field where a message's path stands.
void logForPacket(common::RunContext& ctx, char level, const std::string& path,
                  std::string_view text) {
    std::string messagePath = std::exchange(ctx.message.path, path);
    common::writeLog(ctx, level, text);
    ctx.message.path = std::move(messagePath);
}

// The message loop of one packet, from behind its header. `stored` counts
// the messages written.
PacketEnd unpackMessages(common::RunContext& ctx, platform::File& packet,
                         std::string_view packetDirectory, std::string_view netmailDirectory,
                         size_t& stored) {
    PackedMessage packed;
    while (readPackedHeader(packet, packed)) {
        common::MsgHeader header = storedHeader(packet, packed, packetDirectory);
        bool ended = false;
        std::string textStart = readText(packet, kEchoMarkLength, ended);
        if (packet.hasFailed()) return PacketEnd::Failed;
        if (isEchomail(textStart)) {
            logForPacket(ctx, '^', packet.path(), "PKT contains echomail");
            return PacketEnd::Echomail;
        }
        if (!storeMessage(ctx, netmailDirectory, header, textStart, ended, packet))
            return PacketEnd::Failed;
        ++stored;
    }
    return packet.hasFailed() ? PacketEnd::Failed : PacketEnd::Complete;
}

// Packets stored whole, waiting for the sync that puts their messages on
// disk before they are deleted. One sync serves a batch of packets: the
// deletions wait at most until the batch holds kBatchMessages messages, a
// signal stops the run, or the directory is done.
struct StoredPackets {
    std::vector<std::string> paths;
    size_t messages = 0;
};

constexpr size_t kBatchMessages = 10000;

void deleteStoredPackets(common::RunContext& ctx, StoredPackets& stored,
                         std::string_view netmailDirectory) {
    const bool synced =
        stored.messages == 0 || platform::syncFileSystem(std::string(netmailDirectory));
    for (const std::string& path : stored.paths) {
        if (!synced)
            common::writeLog(ctx, '!', "Can't unpack " + path);
        else if (!platform::removeFile(path))
            common::writeLog(ctx, '!', "Can't erase " + path);
        else
            ++ctx.summary.unpacked;
    }
    stored = StoredPackets{};
}

void unpackPacket(common::RunContext& ctx, const std::string& path,
                  std::string_view packetDirectory, std::string_view netmailDirectory,
                  StoredPackets& stored) {
    common::writeLog(ctx, '#', "Unpacking " + path);
    std::unique_ptr<platform::File> packet = platform::openFile(path, "rb");
    if (!packet) {
        common::writeLog(ctx, '!', common::withSystemError("Can't open " + path, errno));
        return;
    }
    if (!isType2Packet(*packet)) {
        if (packet->hasFailed())
            common::writeLog(ctx, '!', "Can't unpack " + path);
        else
            logForPacket(ctx, '^', path, "Not a Type-2 packet");
        return;
    }
    size_t messages = 0;
    PacketEnd end = unpackMessages(ctx, *packet, packetDirectory, netmailDirectory, messages);
    packet->close();
    if (end == PacketEnd::Failed) common::writeLog(ctx, '!', "Can't unpack " + path);
    if (end != PacketEnd::Complete) return;
    stored.paths.push_back(path);
    stored.messages += messages;
}

}  // namespace

void unpackPackets(common::RunContext& ctx, std::string_view packetDirectory,
                   std::string_view netmailDirectory) {
    // Directories named with either separator, as the scan mask may be.
    const std::string packets = platform::nativeSeparators(packetDirectory);
    const std::string netmail = platform::nativeSeparators(netmailDirectory);
    platform::FindState found;
    if (platform::findFirst(platform::joinPath(packets, "*.pkt"), platform::kSearchAttributes,
                            found) != 0) {
        common::reportUnreadDirectory(ctx, found);
        common::writeLog(ctx, '^', "No PKT files found");
        return;
    }
    StoredPackets stored;
    do {
        if (platform::pendingSignal() != 0) break;
        {
            const common::MessageWork work(ctx);
            unpackPacket(ctx, platform::joinPath(packets, found.name), packets, netmail, stored);
        }
        if (ctx.logFailed) break;
        if (stored.messages >= kBatchMessages) deleteStoredPackets(ctx, stored, netmail);
    } while (platform::findNext(found) == 0);
    {
        const common::MessageWork work(ctx);
        deleteStoredPackets(ctx, stored, netmail);
    }
    common::endRunIfLogFailed(ctx);
    common::stopIfSignalled(ctx);
}

}  // namespace mailfmt
