// Actions that write Type-2 packets: PACK and PACKPKT append the current
// message to a packet of the destination's outbound entry, MAKEPKT makes a
// packet of its own holding a new message from a template. Each action
// decides first (paths, header fields, options, its log line; no file is
// touched), then carries the decision out.
#include <string>
#include <string_view>

#include "common/address.h"
#include "common/kludges.h"
#include "common/lookup.h"
#include "mailfmt/outbound.h"
#include "mailfmt/packet.h"
#include "mailfmt/storedmsg.h"
#include "script/arguments.h"
#include "script/handlers.h"
#include "script/removals.h"
#include "script/template.h"

namespace script {

namespace {

enum class PacketKind : uint8_t { Mail, File };

// What PACK and PACKPKT decided from their words (with the defaults) and the
// message.
struct PackPlan {
    PacketKind kind = PacketKind::Mail;
    char flavour = 'o';
    std::string destinationText;
    common::FidoAddress destination;
    std::string originText;
    common::FidoAddress origin;
    std::string password;
    std::string zoneDirectory;
    std::string basePath;
    std::string packetPath;
    std::string flowPath;  // PACKPKT: where a packet made now is listed
    mailfmt::PackOptions options;
    std::string intlLine;  // put before the text
    bool busyFlags = false;
    std::string doneLine;
};

// The line's password word, or the packet password of the destination's link
// when the line gives none.
std::string passwordForDestination(const common::RunContext& ctx, const std::string& word,
                                   const common::FidoAddress& destination,
                                   std::string_view domain) {
    return word.empty() ? common::packetPasswordFor(ctx, destination, domain) : word;
}

// False after "No default domain".
bool decidePack(PacketKind kind, ScriptRun& run, common::RunContext& ctx, PackPlan& p) {
    const common::CurrentMessage& m = ctx.message;
    const std::string& flavourWord = argumentText(run, 0);
    const std::string& destinationWord = argumentText(run, 1);
    p.originText = argumentText(run, 2);
    p.password = argumentText(run, 3);
    p.kind = kind;
    p.flavour = mailfmt::chooseFlavour(m, flavourWord, kind == PacketKind::Mail ? 'o' : 'f');
    p.destinationText = destinationWord.empty() ? m.toAddressText : destinationWord;
    p.destination = common::parseAddress(p.destinationText);
    if (p.originText.empty()) p.originText = common::ownAddressFor(ctx, p.destination);
    p.origin = common::parseAddress(p.originText);
    p.password = passwordForDestination(ctx, p.password, p.destination,
                                        common::domainPart(p.destinationText));
    if (!mailfmt::zoneOutbound(ctx.domainList, p.destination, common::domainPart(p.destinationText),
                               common::logSink(ctx), p.zoneDirectory))
        return false;
    p.basePath = mailfmt::basePathName(p.zoneDirectory, p.destination);
    p.packetPath = kind == PacketKind::Mail ? mailfmt::mailPacketPath(p.basePath, p.flavour)
                                            : mailfmt::filePacketPath(p.basePath);
    p.flowPath = mailfmt::flowFilePath(p.basePath, p.flavour);
    p.options.clearBeforePack = common::attributeMaskToAttributes(ctx.config.clearBeforePack);
    p.options.setAfterPack = common::attributeMaskToAttributes(ctx.config.setAfterPack);
    p.options.viaAddressText = p.originText;
    p.options.utcOffset = ctx.config.utcOffset.str();
    if (ctx.config.insertIntl != 0 && m.intlKludge.empty())
        p.intlLine = common::intlLine(m.toAddress, m.fromAddress);
    p.busyFlags = run.busyFlags;
    p.doneLine = "Message From " + m.fromAddressText + " to " + m.toAddressText + " Packed to " +
                 p.destinationText;
    return true;
}

// The line of a file packet made now in the node's flow file.
bool listInFlowFile(const std::string& flowPath, const std::string& packetPath,
                    const common::LogSink& log) {
    std::unique_ptr<platform::File> flow = mailfmt::openOutboundList(flowPath, log);
    if (!flow) return false;
    const bool written = mailfmt::writeOutboundLine(*flow, "^" + packetPath, log);
    return mailfmt::closeOutboundList(std::move(flow), log) && written;
}

// The message into the packet, under the busy-flag protocol when asked (a
// node that stays busy makes the result false); the packet is put back on
// every way out until the message is in. Outside busy-flag mode the packet
// stays open for the run's next append to it.
bool carryOutPack(const PackPlan& p, ScriptRun& run, common::RunContext& ctx) {
    const common::LogSink log = common::logSink(ctx);
    const auto makeDirectories = [&p] {
        mailfmt::makeBaseDirectories(p.zoneDirectory, p.destination);
    };
    if (p.busyFlags) makeDirectories();  // the busy flag goes beside the packet
    mailfmt::NodeBusyGuard busy;
    if (p.busyFlags && !busy.acquire(ctx, p.basePath, p.destinationText)) {
        run.result = false;  // the message stays for a later run
        return false;
    }
    mailfmt::PacketAppend packet;
    packet.kept = &ctx.keptPackets;
    // Once its busy flag is gone the mailer may take the packet: it is closed
    // before, so that every file system shows all of it to the mailer.
    packet.keepOpen = !p.busyFlags;
    if (!mailfmt::openPacketForAppend(p.packetPath, p.origin, p.destination, p.password, log,
                                      packet, makeDirectories))
        return false;
    if (p.kind == PacketKind::File && packet.created &&
        !listInFlowFile(p.flowPath, p.packetPath, log))
        return false;
    common::CurrentMessage& m = ctx.message;
    mailfmt::StoredForPack stored{m.header,   *m.file,     m.path, mailfmt::storedText(m.bytes),
                                  p.intlLine, m.textInFile};
    if (!mailfmt::packStoredMessage(stored, p.options, packet, log)) return false;
    busy.release(log);
    return true;
}

// A dry run: the packet (and for a file packet made now its flow file) as
// made, the message's attributes changed in memory as packing changes them.
bool predictPack(const PackPlan& p, ScriptRun& run, common::RunContext& ctx) {
    if (p.busyFlags && !mailfmt::wouldAcquireBusyFlag(ctx, p.basePath, p.destinationText)) {
        run.result = false;
        return false;
    }
    if (!common::wouldExist(ctx, p.packetPath)) {
        ctx.dry.made.insert(p.packetPath);
        if (p.kind == PacketKind::File) ctx.dry.made.insert(p.flowPath);
    }
    common::MsgHeader& header = ctx.message.header;
    header.attribute = static_cast<uint16_t>((header.attribute & ~p.options.clearBeforePack) |
                                             p.options.setAfterPack);
    return true;
}

void packIntoNodePacket(PacketKind kind, ScriptRun& run, common::RunContext& ctx) {
    PackPlan plan;
    if (!decidePack(kind, run, ctx, plan)) return;
    if (!(ctx.dryRun ? predictPack(plan, run, ctx) : carryOutPack(plan, run, ctx))) return;
    common::logAction(ctx, '+', plan.doneLine);
    ++ctx.summary.packed;
    noteMessageCopied(ctx.message, platform::splitPath(plan.packetPath).directory);
}

// What MAKEPKT decided from its words, in their order.
struct NewPacketPlan {
    std::string templatePath;
    std::string directory;
    common::FidoAddress origin;  // of the packet
    common::FidoAddress destination;
    std::string password;
    mailfmt::NewMessageHeader header;  // its serial taken when it is written
    std::string area;
    std::string originLineAddress;
};

NewPacketPlan decideNewPacket(ScriptRun& run, const common::RunContext& ctx) {
    const std::string& fromName = argumentText(run, 0);
    const std::string& fromWord = argumentText(run, 1);
    const std::string& toName = argumentText(run, 2);
    const std::string& toWord = argumentText(run, 3);
    const std::string& subject = argumentText(run, 4);
    const std::string& area = argumentText(run, 5);
    const std::string& templatePath = argumentText(run, 6);
    const std::string& destinationWord = argumentText(run, 7);
    const std::string& originWord = argumentText(run, 8);
    const std::string& password = argumentText(run, 9);
    NewPacketPlan p;
    p.templatePath = templatePath;
    p.directory = ctx.config.pktOutbound.str();
    p.destination = common::parseAddress(destinationWord);
    p.origin = common::parseAddress(originWord.empty() ? common::ownAddressFor(ctx, p.destination)
                                                       : originWord);
    p.password =
        passwordForDestination(ctx, password, p.destination, common::domainPart(destinationWord));
    p.header.fromName = fromName;
    p.header.origin = common::parseAddress(fromWord);
    p.header.toName = toName;
    p.header.destination = common::parseAddress(toWord);
    p.header.subject = subject;
    p.area = area;
    p.originLineAddress = fromWord;
    return p;
}

// Header, message and ends of the new packet; false when a write failed.
bool writeNewPacket(const NewPacketPlan& p, common::RunContext& ctx, platform::File& out) {
    mailfmt::NewMessageHeader header = p.header;
    if (!mailfmt::writePacketHeader(p.origin, p.destination, p.password, out)) return false;
    header.serial = mailfmt::nextSerial(ctx.runCounter);
    if (!mailfmt::writePackedMessageHeader(header, p.area, out)) return false;
    expandTemplate(ctx, out, p.templatePath, TemplateTarget::MailText);
    writeTearLine(out);
    writeOriginLine(out, p.originLineAddress);
    return mailfmt::writeNewMessageEnd(out) && !out.hasFailed() && out.close();
}

// The packet is removed again unless it was written whole.
bool carryOutNewPacket(const NewPacketPlan& p, common::RunContext& ctx) {
    std::string path;
    std::unique_ptr<platform::File> out =
        mailfmt::createNamedPacket(p.directory, ctx.runCounter, common::logSink(ctx), path);
    if (!out) return false;
    common::FileCleanup unfinished(path);
    if (!writeNewPacket(p, ctx, *out)) {
        unfinished.removeNow();
        common::writeLog(ctx, '!', "Can't write " + path);
        return false;
    }
    unfinished.keep();
    return true;
}

// A dry run writes the packet, its template read as in a run, into the
// discard file.
bool writeNewPacketNowhere(const NewPacketPlan& p, common::RunContext& ctx) {
    std::unique_ptr<platform::File> out = platform::openDiscard();
    return out && writeNewPacket(p, ctx, *out);
}

}  // namespace

void packMessage(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    packIntoNodePacket(PacketKind::Mail, run, ctx);
}

void packMessageToFilePacket(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    packIntoNodePacket(PacketKind::File, run, ctx);
}

void makePacket(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    const NewPacketPlan plan = decideNewPacket(run, ctx);
    if (!platform::fileExists(plan.templatePath)) {
        common::writeLog(ctx, '!', "File not exist " + plan.templatePath);
        return;
    }
    if (!(ctx.dryRun ? writeNewPacketNowhere(plan, ctx) : carryOutNewPacket(plan, ctx))) return;
    common::logAction(ctx, '%', "Created PKT");
    ++ctx.summary.created;
}

}  // namespace script
