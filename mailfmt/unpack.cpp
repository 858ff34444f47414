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
#include "mailfmt/unpackread.h"
#include "platform/platform.h"

namespace mailfmt {

namespace {

// Reads the open packet for the survey and the storing pass: one read call
// of the system per block.
PacketReadAt fileReader(platform::File& packet) {
    return [&packet](uint64_t offset, std::span<uint8_t> buffer, size_t& got) {
        got = packet.readAt(static_cast<int64_t>(offset), buffer.data(), buffer.size());
        return !packet.hasFailed();
    };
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
    // Header, text and NUL gathered into one write (one per block of a long text).
    const std::array<uint8_t, common::kMsgHeaderSize> record = common::encodeMsgHeader(header);
    std::string bytes(record.begin(), record.end());
    bool written = true;
    std::string_view piece;
    while (written && (written = readTextPiece(text, piece)) && !piece.empty()) {
        bytes.append(piece);
        if (bytes.size() >= kPacketBlockSize) {
            written = out->write(bytes);
            bytes.clear();
        }
    }
    bytes.push_back('\0');
    written = written && out->write(bytes);
    bool closed = out->close();
    if (!written || !closed) return false;
    unfinished.keep();
    return true;
}

// The survey's messages of the packet, each into a new message; the
// directory is looked at for other programs' changes once for the packet.
bool storeMessages(common::RunContext& ctx, const PacketReadAt& readAt, const PacketSurvey& survey,
                   std::string_view packetDirectory, std::string_view netmailDirectory) {
    trustNumbering(ctx.numbering, netmailDirectory);
    const bool stored = storePackedMessages(
        readAt, survey, packetDirectory, [&](const common::MsgHeader& header, MessageText& text) {
            return storeMessage(ctx, netmailDirectory, header, text);
        });
    endTrustedNumbering(ctx.numbering, netmailDirectory);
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
void keepDamagedPacket(common::RunContext& ctx, const std::string& path, const PacketSurvey& survey,
                       const PacketReadAt& readAt, std::string_view packetDirectory,
                       std::string_view netmailDirectory) {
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
    if (!storeMessages(ctx, readAt, survey, packetDirectory, netmailDirectory))
        common::writeLog(ctx, '!', "Can't unpack " + bad);
}

// The packet is read twice: the survey frames its messages (echomail,
// damage) before the storing pass writes any of them.
void unpackPacket(common::RunContext& ctx, const std::string& path,
                  std::string_view packetDirectory, std::string_view netmailDirectory,
                  StoredPackets& stored) {
    common::writeLog(ctx, '#', "Unpacking " + path);
    std::unique_ptr<platform::File> packet = platform::openFile(path, "rb");
    if (!packet) {
        common::writeLog(ctx, '!', common::withSystemError("Can't open " + path, errno));
        return;
    }
    const PacketReadAt readAt = fileReader(*packet);
    const PacketSurvey survey = surveyPacket(readAt);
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
            keepDamagedPacket(ctx, path, survey, readAt, packetDirectory, netmailDirectory);
            return;
        case PacketSurvey::Sound:
            break;
    }
    if (!storeMessages(ctx, readAt, survey, packetDirectory, netmailDirectory)) {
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
