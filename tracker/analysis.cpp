#include "tracker/analysis.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "common/kludges.h"
#include "common/lookup.h"
#include "common/text.h"
#include "mailfmt/storedmsg.h"
#include "script/engine.h"
#include "tracker/bodylines.h"
#include "tracker/dupehistory.h"

namespace tracker {

namespace {

constexpr size_t kLineMax = 4096;
constexpr char kLf = 0x0A, kCr = 0x0D;

void resetMessageState(common::CurrentMessage& m) {
    m.intlKludge.clear();
    m.intlOrigin.clear();
    m.fmptKludge.clear();
    m.toptKludge.clear();
    m.msgidKludge.clear();
    m.msgidHashes.clear();
    m.copiedInto.clear();
    m.gone = m.hasVia = m.isDupe = m.isLoop = false;
    m.flagZON = m.flagDIR = m.flagLOK = m.flagKFS = m.flagCFM = false;
    m.flagXMA = m.flagIMM = m.flagTFS = m.flagAS = m.flagHUB = false;
    m.isEmpty = true;
    m.uueLines = 0;
}

void examineLine(common::RunContext& ctx, BodyNotes& notes, std::string_view line) {
    if (line.front() == common::kSoh)
        examineControlLine(ctx, notes, line);
    else
        examineTextLine(ctx.message, line);
}

// Offset of the first CR or LF at or behind `from`; body.size() when none.
// `lf` is where an earlier call found the next LF (npos before the first
// call): it is searched for again only once the lines have passed it, so a
// text without LFs is searched for them once.
size_t nextBreak(std::string_view body, size_t from, size_t& lf) {
    const char* start = body.data() + from;
    const size_t rest = body.size() - from;
    const void* cr = std::memchr(start, kCr, rest);
    const size_t crAt =
        cr ? static_cast<size_t>(static_cast<const char*>(cr) - body.data()) : body.size();
    if (lf == std::string_view::npos || lf < from) {
        const void* found = std::memchr(start, kLf, rest);
        lf = found ? static_cast<size_t>(static_cast<const char*>(found) - body.data())
                   : body.size();
    }
    return std::min(crAt, lf);
}

// The body pass over one piece of the text up to its first NUL. Lines end at
// CR or after 4096 characters; LF is skipped, empty lines are never examined,
// and a last line without its CR is dropped. A line is examined where it lies
// unless an LF, the length limit or the piece's end splits it; `line` carries
// the part of a line begun in the piece before.
void examineBody(common::RunContext& ctx, BodyNotes& notes, std::string_view body,
                 std::string& line) {
    size_t at = 0;
    size_t lf = std::string_view::npos;
    while (at < body.size()) {
        const size_t stop = nextBreak(body, at, lf);
        const size_t take = std::min(stop - at, kLineMax - line.size());
        if (line.empty() && take == stop - at && stop < body.size() && body[stop] == kCr) {
            if (take > 0) examineLine(ctx, notes, body.substr(at, take));
            at = stop + 1;
            continue;
        }
        line.append(body.substr(at, take));
        at += take;
        if (line.size() == kLineMax) {
            examineLine(ctx, notes, line);
            line.clear();
            continue;
        }
        if (at == body.size()) return;
        if (body[at++] == kCr && !line.empty()) {
            examineLine(ctx, notes, line);
            line.clear();
        }
    }
}

// The body pass over the text of the file as read (its header is decoded),
// from the bytes read whole or from the file in blocks; false when a block
// could not be read.
bool examineMessage(common::RunContext& ctx) {
    common::CurrentMessage& m = ctx.message;
    resetMessageState(m);
    BodyNotes notes;
    std::string line;  // a line that an LF or a block's end cuts into pieces, or a long one
    if (!m.textInFile) {
        examineBody(ctx, notes, mailfmt::storedText(m.bytes), line);
    } else {
        mailfmt::StoredTextPieces pieces(*m.file);
        for (std::string_view piece; pieces.next(piece);) examineBody(ctx, notes, piece, line);
        if (pieces.failed()) return false;
    }
    finishBody(ctx, notes);
    return true;
}

// The message file is let go unread by any script.
void dropMessage(common::CurrentMessage& m) {
    m.file.reset();
    m.gone = true;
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

void workOnMessage(common::RunContext& ctx) {
    common::CurrentMessage& m = ctx.message;
    std::unique_ptr<platform::File> file = mailfmt::openStoredMessage(m.path);
    if (!file) {
        common::writeLog(ctx, '!', common::withSystemError("Can't open this message", errno));
        return;
    }
    m.file = std::move(file);
    // The whole file in one read (only its header when it is too long for
    // that: its text is read from the file then). No script may act on a message read only in
    // part (a header rewrite would put a partly read header over the one on
    // disk), nor on a file without a whole header (one still being written,
    // a stray file): it would pack as a message from 0:0/0.
    const mailfmt::StoredRead read = mailfmt::readStoredMessage(*m.file, m.bytes, m.header);
    if (read == mailfmt::StoredRead::Unreadable) {
        common::writeLog(ctx, '!', "Can't read " + m.path);
        dropMessage(m);
        return;
    }
    if (read == mailfmt::StoredRead::Short) {
        common::writeLog(ctx, '^', "Message file is shorter than its header, skipped");
        dropMessage(m);
        return;
    }
    m.textInFile = read == mailfmt::StoredRead::HeaderOnly;
    if (!examineMessage(ctx)) {
        common::writeLog(ctx, '!', "Can't read " + m.path);
        dropMessage(m);
        return;
    }
    resolveAddresses(ctx);
    script::runScripts(ctx);
    if (m.gone)
        rememberDeparted(ctx);  // deleted or moved: a copy that comes again is a dupe
    else
        common::closeMessageFile(ctx);
    m.file.reset();
    m.gone = true;
}

}  // namespace

void analyseMessage(common::RunContext& ctx) {
    try {
        workOnMessage(ctx);
    } catch (const std::bad_alloc&) {
        // The running action's guards have undone its changes; the run goes on.
        dropMessage(ctx.message);
        std::string().swap(ctx.message.bytes);
        common::writeLog(ctx, '!', "Not enough memory for this message, skipped");
    }
}

}  // namespace tracker
