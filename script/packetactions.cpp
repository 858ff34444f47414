// Actions that write Type-2 packets: PACK and PACKPKT append the current
// message to a packet of the destination's outbound entry, MAKEPKT makes a
// packet of its own holding a new message from a template.
#include <string>
#include <string_view>

#include "common/address.h"
#include "common/lookup.h"
#include "mailfmt/outbound.h"
#include "mailfmt/packet.h"
#include "script/arguments.h"
#include "script/handlers.h"
#include "script/template.h"

namespace script {

namespace {

enum class PacketKind : uint8_t { Mail, File };

// The words of PACK and PACKPKT with their defaults.
struct PackWords {
    char flavour = 'o';
    std::string destinationText;
    common::FidoAddress destination;
    std::string domain;
    std::string originText;
    common::FidoAddress origin;
    std::string password;
};

// The line's password word, or the packet password of the destination's link
// when the line gives none.
std::string passwordForDestination(const common::RunContext& ctx, const std::string& word,
                                   const common::FidoAddress& destination,
                                   std::string_view domain) {
    return word.empty() ? common::packetPasswordFor(ctx, destination, domain) : word;
}

PackWords readPackWords(ScriptRun& run, const common::RunContext& ctx, char normalFlavour) {
    PackWords w;
    std::string flavourWord, destinationWord;
    readWord(run, flavourWord);
    readWord(run, destinationWord);
    readWord(run, w.originText);
    readWord(run, w.password);
    w.flavour = mailfmt::chooseFlavour(ctx.message, flavourWord, normalFlavour);
    w.destinationText = destinationWord.empty() ? ctx.message.toAddressText : destinationWord;
    w.destination = common::parseAddress(w.destinationText);
    w.domain = common::domainPart(w.destinationText);
    if (w.originText.empty()) w.originText = common::ownAddressFor(ctx, w.destination);
    w.origin = common::parseAddress(w.originText);
    w.password = passwordForDestination(ctx, w.password, w.destination, w.domain);
    return w;
}

// The line of a file packet made now in the node's flow file.
bool listInFlowFile(common::RunContext& ctx, const std::string& basePath, char flavour,
                    const std::string& packetPath) {
    std::unique_ptr<platform::File> flow =
        mailfmt::openOutboundList(ctx, mailfmt::flowFilePath(basePath, flavour));
    if (!flow) return false;
    const bool written = mailfmt::writeOutboundLine(ctx, *flow, "^" + packetPath);
    return mailfmt::closeOutboundList(ctx, std::move(flow)) && written;
}

void packIntoNodePacket(PacketKind kind, ScriptRun& run, common::RunContext& ctx) {
    const PackWords w = readPackWords(run, ctx, kind == PacketKind::Mail ? 'o' : 'f');
    std::string basePath;
    if (!mailfmt::nodeBasePath(ctx, w.destination, w.domain, basePath)) return;
    mailfmt::NodeBusyGuard busy;
    if (run.busyFlags && !busy.acquire(ctx, basePath, w.destinationText)) {
        run.result = false;  // the message stays for a later run
        return;
    }
    const std::string path = kind == PacketKind::Mail ? mailfmt::mailPacketPath(basePath, w.flavour)
                                                      : mailfmt::filePacketPath(basePath);
    mailfmt::PacketAppend packet;
    if (!mailfmt::openPacketForAppend(ctx, path, w.origin, w.destination, w.password, packet))
        return;
    if (kind == PacketKind::File && packet.created &&
        !listInFlowFile(ctx, basePath, w.flavour, path))
        return;
    if (!mailfmt::packCurrentMessage(ctx, packet, w.originText)) return;
    busy.release(ctx);
    common::writeLog(ctx, '+',
                     "Message From " + ctx.message.fromAddressText + " to " +
                         ctx.message.toAddressText + " Packed to " + w.destinationText);
    ++ctx.summary.packed;
}

// The words of MAKEPKT, in their order.
struct NewPacketWords {
    std::string fromName, fromWord, toName, toWord, subject, area, templatePath;
    std::string destinationWord, originWord, password;
};

NewPacketWords readNewPacketWords(ScriptRun& run) {
    NewPacketWords w;
    readQuotedText(run, w.fromName);
    readWord(run, w.fromWord);
    readQuotedText(run, w.toName);
    readWord(run, w.toWord);
    readQuotedText(run, w.subject);
    readWord(run, w.area);
    readWord(run, w.templatePath);
    readWord(run, w.destinationWord);
    readWord(run, w.originWord);
    readWord(run, w.password);
    return w;
}

// Header, message and ends of the new packet; false when a write failed.
bool writeNewPacket(common::RunContext& ctx, const NewPacketWords& w, platform::File& out) {
    const common::FidoAddress destination = common::parseAddress(w.destinationWord);
    const std::string originText =
        w.originWord.empty() ? common::ownAddressFor(ctx, destination) : w.originWord;
    const std::string password =
        passwordForDestination(ctx, w.password, destination, common::domainPart(w.destinationWord));
    bool written =
        mailfmt::writePacketHeader(common::parseAddress(originText), destination, password, out);
    written = written && mailfmt::writePackedMessageHeader(
                             ctx, w.fromName, common::parseAddress(w.fromWord), w.toName,
                             common::parseAddress(w.toWord), w.subject, w.area, out);
    if (!written) return false;
    expandTemplate(ctx, out, w.templatePath);
    writeTearLine(out);
    writeOriginLine(out, w.fromWord);
    return mailfmt::writeNewMessageEnd(out) && !out.hasFailed() && out.close();
}

}  // namespace

void packMessage(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    packIntoNodePacket(PacketKind::Mail, run, ctx);
}

void packMessageToFilePacket(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    packIntoNodePacket(PacketKind::File, run, ctx);
}

void makePacket(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    const NewPacketWords w = readNewPacketWords(run);
    if (!platform::fileExists(w.templatePath)) {
        common::writeLog(ctx, '!', "File not exist " + w.templatePath);
        return;
    }
    std::string path;
    std::unique_ptr<platform::File> out =
        mailfmt::createNamedPacket(ctx, ctx.config.pktOutbound.str(), path);
    if (!out) return;
    common::FileCleanup unfinished(path);
    if (!writeNewPacket(ctx, w, *out)) {
        common::writeLog(ctx, '!', "Can't write " + path);
        return;
    }
    unfinished.keep();
    common::writeLog(ctx, '%', "Created PKT");
    ++ctx.summary.created;
}

}  // namespace script
