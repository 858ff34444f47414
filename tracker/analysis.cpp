#include "tracker/analysis.h"

#include <array>
#include <string>

#include "common/kludges.h"
#include "common/lookup.h"
#include "common/text.h"
#include "script/engine.h"
#include "tracker/bodylines.h"

namespace tracker {

namespace {

constexpr size_t kLineMax = 4096;
constexpr int kLf = 0x0A, kCr = 0x0D;

// The header from the first 190 bytes; a short file reads as zero-filled.
void readHeader(common::CurrentMessage& m) {
    std::array<uint8_t, common::kMsgHeaderSize> bytes{};
    size_t got = m.file->read(bytes.data(), bytes.size());
    m.header = common::decodeMsgHeader(std::span<const uint8_t>(bytes.data(), got));
}

void resetMessageState(common::CurrentMessage& m) {
    m.intlKludge.clear();
    m.intlOrigin.clear();
    m.fmptKludge.clear();
    m.toptKludge.clear();
    m.msgidKludge.clear();
    m.gone = m.hasVia = m.isDupe = m.isLoop = false;
    m.flagZON = m.flagDIR = m.flagLOK = m.flagKFS = m.flagCFM = false;
    m.flagXMA = m.flagIMM = m.flagTFS = m.flagAS = m.flagHUB = false;
    m.isEmpty = true;
    m.uueLines = 0;
}

void examineLine(common::RunContext& ctx, const std::string& line) {
    if (line.front() == common::kSoh)
        examineControlLine(ctx, line);
    else
        examineTextLine(ctx.message, line);
}

// Reads the body byte by byte up to the first NUL or the end of the file.
// Lines end at CR or after 4096 characters; LF is skipped, empty lines are
// never examined, and a last line without its CR is dropped.
void readBody(common::RunContext& ctx) {
    platform::File& file = *ctx.message.file;
    std::string line;
    line.reserve(kLineMax);
    for (;;) {
        if (line.size() < kLineMax) {
            int c = file.getByte();
            if (c <= 0) return;
            if (c == kLf) continue;
            if (c != kCr) {
                line.push_back(static_cast<char>(c));
                continue;
            }
            if (line.empty()) continue;
        }
        examineLine(ctx, line);
        line.clear();
    }
}

// Header and body; false on a read error. No script may act on a message
// read only in part: a header rewrite would put a partly read header over the
// one on disk.
bool readMessage(common::RunContext& ctx) {
    readHeader(ctx.message);
    if (ctx.message.file->hasFailed()) return false;
    resetMessageState(ctx.message);
    readBody(ctx);
    return !ctx.message.file->hasFailed();
}

// `base`, with "." and the point appended when there is one, cut to 254.
std::string withPoint(std::string base, const std::string& point) {
    if (!point.empty()) base += "." + point;
    return common::cutText(base);
}

void resolveAddresses(common::RunContext& ctx) {
    common::CurrentMessage& m = ctx.message;
    uint16_t msgidZone = 0;
    if (!m.msgidKludge.empty())
        msgidZone = common::parseAddress(m.msgidKludge).zone;
    else
        common::writeLog(ctx, '^', "No MSGID Kludge");

    std::string from =
        !m.intlOrigin.empty()
            ? m.intlOrigin
            : common::formatAddress3D({msgidZone, m.header.origNet, m.header.origNode, 0});
    m.fromAddressText = withPoint(from, m.fmptKludge);
    m.fromAddress = common::parseAddress(m.fromAddressText);
    if (!common::isListed(ctx, m.fromAddress)) common::writeLog(ctx, '^', "Unlisted From Address");

    std::string to = m.intlKludge;
    if (to.empty()) {
        common::writeLog(ctx, '^', "No INTL Kludge");
        to = common::formatAddress3D({m.fromAddress.zone, m.header.destNet, m.header.destNode, 0});
    }
    m.toAddressText = withPoint(to, m.toptKludge);
    m.toAddress = common::parseAddress(m.toAddressText);
    if (!common::isListed(ctx, m.toAddress)) common::writeLog(ctx, '^', "Unlisted To Address");
}

}  // namespace

void analyseMessage(common::RunContext& ctx) {
    common::CurrentMessage& m = ctx.message;
    std::unique_ptr<platform::File> file = platform::openFile(m.path, "rb+");
    if (!file) {
        common::writeLog(ctx, '!', "Can't open this message");
        return;
    }
    m.file = std::move(file);
    if (!readMessage(ctx)) {
        common::writeLog(ctx, '!', "Can't read " + m.path);
        m.file.reset();
        m.gone = true;
        return;
    }
    resolveAddresses(ctx);
    script::runScripts(ctx);
    if (!m.gone) common::closeMessageFile(ctx);
    m.file.reset();
    m.gone = true;
}

}  // namespace tracker
