#include "mailfmt/unpack.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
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
#include "mailfmt/unpackread.h"
#include "platform/platform.h"

namespace mailfmt {

namespace {

// A packet of fewer bytes than this is read whole with one call, and the
// survey and the storing pass take it from memory; a longer one is read in
// blocks as they ask.
constexpr size_t kWholePacket = size_t{1024} * 1024;

// The first kWholePacket bytes of the open packet: all of it when `whole`.
struct HeldPacket {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    bool whole = false;
    bool failed = false;
};

void holdPacket(platform::File& packet, HeldPacket& held) {
    if (!held.bytes) held.bytes.reset(new uint8_t[kWholePacket]);
    held.size = packet.readAt(0, held.bytes.get(), kWholePacket);
    held.failed = packet.hasFailed();
    held.whole = !held.failed && held.size < kWholePacket;
}

// Reads the packet for the survey and the storing pass.
PacketReadAt packetReader(platform::File& packet, const HeldPacket& held) {
    return [&packet, &held](uint64_t offset, std::span<uint8_t> buffer, size_t& got) {
        got = 0;
        if (held.failed) return false;
        if (!held.whole) {
            got = packet.readAt(static_cast<int64_t>(offset), buffer.data(), buffer.size());
            return !packet.hasFailed();
        }
        if (offset < held.size) {
            got = std::min(buffer.size(), static_cast<size_t>(held.size - offset));
            std::memcpy(buffer.data(), held.bytes.get() + offset, got);
        }
        return true;
    };
}

// The readers' block: for a packet held whole, all of it and one byte more,
// so that one call sees its end.
size_t blockSizeFor(const HeldPacket& held) {
    return held.whole ? held.size + 1 : kPacketBlockSize;
}

// One new message: header, text and one NUL. False, with nothing left of
// it, when it could not be created or written whole, or the packet failed
// to read part way.
bool storeMessage(common::RunContext& ctx, std::string_view netmailDirectory,
                  const common::MsgHeader& header, MessageText& text) {
    std::string path;
    std::unique_ptr<platform::File> out =
        allocateMessageFile(netmailDirectory, ctx.config.updateLastread != 0, ctx.numbering,
                            common::logSink(ctx), path);
    if (!out) return false;
    common::FileCleanup unfinished(path);
    // Header, text and NUL gathered into one write straight to the system
    // (one per block of a long text).
    const std::array<uint8_t, common::kMsgHeaderSize> record = common::encodeMsgHeader(header);
    std::string bytes(record.begin(), record.end());
    int64_t at = 0;
    bool written = true;
    std::string_view piece;
    while (written && (written = readTextPiece(text, piece)) && !piece.empty()) {
        bytes.append(piece);
        if (bytes.size() >= kPacketBlockSize) {
            written = out->writeAt(at, bytes);
            at += static_cast<int64_t>(bytes.size());
            bytes.clear();
        }
    }
    bytes.push_back('\0');
    written = written && out->writeAt(at, bytes);
    bool closed = out->close();
    if (!written || !closed) return false;
    unfinished.keep();
    return true;
}

// Stored messages whose write-back has not been started yet: at
// kWriteBackMessages of them it is started on a second thread, so that the
// sync before the packets' deletion finds little left to write.
constexpr size_t kWriteBackMessages = 1000;

// What one directory's unpacking holds from packet to packet.
struct Unpacking {
    explicit Unpacking(const std::string& netmailDirectory) : writeBack(netmailDirectory) {}
    HeldPacket held;
    platform::WriteBack writeBack;
    size_t unwritten = 0;  // messages stored since the last write-back began
};

// The survey's messages of the packet, each into a new message; the
// directory is looked at for other programs' changes once for the packet.
bool storeMessages(common::RunContext& ctx, Unpacking& unpacking, const PacketReadAt& readAt,
                   const PacketSurvey& survey, std::string_view packetDirectory,
                   std::string_view netmailDirectory) {
    trustNumbering(ctx.numbering, netmailDirectory);
    const bool stored = storePackedMessages(
        readAt, survey, packetDirectory,
        [&](const common::MsgHeader& header, MessageText& text) {
            return storeMessage(ctx, netmailDirectory, header, text);
        },
        blockSizeFor(unpacking.held));
    endTrustedNumbering(ctx.numbering, netmailDirectory);
    unpacking.unwritten += survey.messages;
    if (unpacking.unwritten >= kWriteBackMessages && unpacking.writeBack.start())
        unpacking.unwritten = 0;
    return stored;
}

// A line about the packet at `path` as a whole, with that path in the log
// line's file field where a message's path stands.
void logForPacket(common::RunContext& ctx, char level, const std::string& path,
                  std::string_view text) {
    std::string messagePath = std::exchange(ctx.message.path, path);
    common::writeLog(ctx, level, text);
    ctx.message.path = std::move(messagePath);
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
constexpr int kBadNames = 1000;

void deleteStoredPackets(common::RunContext& ctx, StoredPackets& stored,
                         std::string_view netmailDirectory) {
    const bool synced =
        stored.messages == 0 || platform::syncFileSystem(std::string(netmailDirectory));
    if (!synced) {
        for (const std::string& path : stored.paths)
            common::writeLog(ctx, '!', "Can't unpack " + path);
    } else {
        const std::vector<int> errors = platform::removeFiles(stored.paths);
        for (size_t i = 0; i < stored.paths.size(); ++i) {
            if (errors[i] != 0)
                common::writeLog(ctx, '!', "Can't erase " + stored.paths[i]);
            else
                ++ctx.summary.unpacked;
        }
    }
    stored = StoredPackets{};
}

// A free name for a damaged packet beside it: NAME.bad, else NAME-1.bad,
// NAME-2.bad and so on; "" when none of them is free.
std::string badPacketName(const std::string& path) {
    const platform::PathParts parts = platform::splitPath(path);
    const std::string base = parts.drive + parts.directory + parts.name;
    for (int n = 0; n < kBadNames; ++n) {
        std::string name = base + (n == 0 ? "" : "-" + std::to_string(n)) + ".bad";
        if (platform::pathKind(name) == platform::PathKind::Missing &&
            !platform::isSymbolicLink(name))
            return name;
    }
    return "";
}

// A damaged packet is set aside under its .bad name before its whole
// messages are stored, so that no later run stores them again.
void keepDamagedPacket(common::RunContext& ctx, Unpacking& unpacking, const std::string& path,
                       const PacketSurvey& survey, const PacketReadAt& readAt,
                       std::string_view packetDirectory, std::string_view netmailDirectory) {
    const std::string bad = badPacketName(path);
    if (bad.empty() || !platform::renameFile(path, bad)) {
        common::writeLog(
            ctx, '!',
            common::withSystemError("Can't rename " + path, bad.empty() ? EEXIST : errno));
        return;
    }
    common::writeLog(ctx, '!',
                     "Damaged packet " + path + " at offset " + std::to_string(survey.damageAt) +
                         ", kept as " + bad);
    if (!storeMessages(ctx, unpacking, readAt, survey, packetDirectory, netmailDirectory))
        common::writeLog(ctx, '!', "Can't unpack " + bad);
}

// The packet is read twice: the survey frames its messages (echomail,
// damage) before the storing pass writes any of them.
void unpackPacket(common::RunContext& ctx, Unpacking& unpacking, const std::string& path,
                  std::string_view packetDirectory, std::string_view netmailDirectory,
                  StoredPackets& stored) {
    common::writeLog(ctx, '#', "Unpacking " + path);
    std::unique_ptr<platform::File> packet = platform::openFile(path, "rb");
    if (!packet) {
        common::writeLog(ctx, '!', common::withSystemError("Can't open " + path, errno));
        return;
    }
    holdPacket(*packet, unpacking.held);
    const PacketReadAt readAt = packetReader(*packet, unpacking.held);
    const PacketSurvey survey = surveyPacket(readAt, blockSizeFor(unpacking.held));
    switch (survey.kind) {
        case PacketSurvey::Unreadable:
            common::writeLog(ctx, '!', "Can't unpack " + path);
            return;
        case PacketSurvey::NotType2:
            logForPacket(ctx, '^', path, "Not a Type-2 packet");
            return;
        case PacketSurvey::Echomail:
            logForPacket(ctx, '^', path, "PKT contains echomail");
            return;
        case PacketSurvey::Damaged:
            keepDamagedPacket(ctx, unpacking, path, survey, readAt, packetDirectory,
                              netmailDirectory);
            return;
        case PacketSurvey::Sound:
            break;
    }
    if (!storeMessages(ctx, unpacking, readAt, survey, packetDirectory, netmailDirectory)) {
        common::writeLog(ctx, '!', "Can't unpack " + path);
        return;
    }
    stored.paths.push_back(path);
    stored.messages += survey.messages;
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
    Unpacking unpacking(netmail);
    StoredPackets stored;
    do {
        if (platform::pendingSignal() != 0) break;
        {
            const common::MessageWork work(ctx);
            unpackPacket(ctx, unpacking, platform::joinPath(packets, found.name), packets, netmail,
                         stored);
        }
        if (ctx.logFailed) break;
        if (stored.messages >= kBatchMessages) {
            deleteStoredPackets(ctx, stored, netmail);
            unpacking.unwritten = 0;
        }
    } while (platform::findNext(found) == 0);
    {
        const common::MessageWork work(ctx);
        deleteStoredPackets(ctx, stored, netmail);
    }
    common::endRunIfLogFailed(ctx);
    common::stopIfSignalled(ctx);
}

}  // namespace mailfmt
