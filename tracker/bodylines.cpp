#include "tracker/bodylines.h"

#include <array>
#include <limits>
#include <new>
#include <string>

#include "common/text.h"
#include "tracker/dupehistory.h"

namespace tracker {

namespace {

constexpr size_t kUueMinLength = 16;
constexpr unsigned char kUueHighest = 0x60;
constexpr size_t kViaAddressPosition = 5;                       // behind SOH, "Via" and one blank
constexpr std::string_view kViaProgram = common::kProductName;  // as written in our Via lines

// The kludges whose address must be well-formed; each is one bit of
// BodyNotes::malformed.
enum class Checked : unsigned { Intl, Fmpt, Topt, Msgid };
// The MSGID lines of a message that the dupe base and the dupe file take: a
// message of millions of them cannot fill the run's memory.
constexpr unsigned kMsgidLinesChecked = 16;
constexpr std::array<std::string_view, 4> kCheckedNames = {"INTL", "FMPT", "TOPT", "MSGID"};

void reportMalformed(common::RunContext& ctx, BodyNotes& notes, Checked kludge) {
    const unsigned bit = 1u << static_cast<unsigned>(kludge);
    if ((notes.malformed & bit) != 0) return;
    notes.malformed |= bit;
    common::writeLog(
        ctx, '^',
        "Malformed " + std::string(kCheckedNames[static_cast<unsigned>(kludge)]) + " kludge");
}

// A token taken whole, then cut to a text field once it has been judged.
std::string cutField(std::string_view token) {
    return std::string(token.substr(0, common::kTextMax));
}

// INTL destination [origin]: both must be addresses; the origin may be left out.
void examineIntl(common::RunContext& ctx, BodyNotes& notes, std::string_view line,
                 size_t position) {
    std::string_view destination, origin;
    position = common::nextToken(line, destination, position, ' ');
    common::nextToken(line, origin, position, ' ');
    if (!common::isFtnAddress(destination) || (!origin.empty() && !common::isFtnAddress(origin))) {
        reportMalformed(ctx, notes, Checked::Intl);
        return;
    }
    ctx.message.intlKludge = cutField(destination);
    ctx.message.intlOrigin = cutField(origin);
}

// FMPT or TOPT: a point number.
void examinePoint(common::RunContext& ctx, BodyNotes& notes, std::string_view line, size_t position,
                  std::string& point, Checked kludge) {
    std::string_view token;
    common::nextToken(line, token, position, ' ');
    if (!common::isAddressNumber(token)) {
        reportMalformed(ctx, notes, kludge);
        return;
    }
    point.assign(token);
}

void examineMsgidAddress(common::RunContext& ctx, BodyNotes& notes, std::string_view line,
                         size_t position) {
    std::string_view address;
    common::nextToken(line, address, position, ' ');
    if (!common::isFtnAddress(address)) {
        reportMalformed(ctx, notes, Checked::Msgid);
        return;
    }
    ctx.message.msgidKludge = cutField(address);
}

// The mark of each FLAGS name, in the order of its code (1 to 10).
constexpr std::array<bool common::CurrentMessage::*, 10> kFlagMarks = {
    &common::CurrentMessage::flagZON, &common::CurrentMessage::flagDIR,
    &common::CurrentMessage::flagLOK, &common::CurrentMessage::flagKFS,
    &common::CurrentMessage::flagCFM, &common::CurrentMessage::flagXMA,
    &common::CurrentMessage::flagIMM, &common::CurrentMessage::flagTFS,
    &common::CurrentMessage::flagAS,  &common::CurrentMessage::flagHUB,
};

// One of the comma-separated items of nonStdFlags equals `name` exactly.
bool isAcceptedFlag(const common::RunContext& ctx, std::string_view name) {
    const std::string accepted = ctx.config.nonStdFlags.str();
    std::string_view item;
    size_t position = 0;
    while (position < accepted.size()) {
        position = common::nextToken(accepted, item, position, ',');
        if (item == name) return true;
    }
    return false;
}

// Each distinct unknown name is logged once per message, the first
// kUnknownFlagsLogged of them; the others are counted for finishBody.
void noteUnknownFlag(common::RunContext& ctx, BodyNotes& notes, std::string_view name) {
    for (const std::string& logged : notes.unknownFlags)
        if (logged == name) return;
    if (notes.unknownFlags.size() == kUnknownFlagsLogged) {
        if (notes.moreUnknownFlags < std::numeric_limits<uint32_t>::max()) ++notes.moreUnknownFlags;
        return;
    }
    notes.unknownFlags.emplace_back(name);
    common::writeLog(ctx, '^', "Unknown flag " + std::string(name));
}

void examineFlags(common::RunContext& ctx, BodyNotes& notes, std::string_view line,
                  size_t position) {
    std::string_view name;
    while (position < line.size()) {
        position = common::nextToken(line, name, position, ' ');
        if (name.empty()) break;
        int code = common::lookupKeyword(common::flagsTable(), name, 0, true);
        if (code >= common::kFlagZON && code <= common::kFlagHUB) {
            ctx.message.*kFlagMarks[static_cast<size_t>(code - common::kFlagZON)] = true;
        } else if (!isAcceptedFlag(ctx, name)) {
            noteUnknownFlag(ctx, notes, name);
        }
    }
}

// The first sighting of a whole MSGID line enters the dupe base; later ones
// mark the message as a duplicate, as does a line of the dupe file.
void checkDupe(common::RunContext& ctx, std::string_view line) {
    try {
        if (!ctx.dupeBase.insert(line)) ctx.message.isDupe = true;
        checkDupeHistory(ctx, line);
    } catch (const std::bad_alloc&) {
        common::failRun(ctx, 2, "Not Enough memmory to add dupe base record");
    }
}

bool isOwnAddress(const common::RunContext& ctx, std::string_view address) {
    if (common::equalsIgnoreCase(address, ctx.config.mainAddress.str())) return true;
    for (const common::AkaRecord& aka : ctx.akaList)
        if (common::equalsIgnoreCase(address, aka.address.str())) return true;
    return false;
}

// A Via line that this program wrote for one of our own addresses.
bool isOwnVia(const common::RunContext& ctx, std::string_view line) {
    std::string_view token;
    size_t position = common::nextToken(line, token, kViaAddressPosition, ' ');
    std::string_view address;
    common::nextToken(token, address, 0, '@');
    position = common::nextToken(line, token, position, ' ');
    if (position >= line.size() || !line.substr(position).starts_with(kViaProgram)) return false;
    return isOwnAddress(ctx, address);
}

}  // namespace

bool isUueLine(std::string_view line) {
    if (line.size() < kUueMinLength || line.front() != 'M') return false;
    for (char c : line)
        if (static_cast<unsigned char>(c) > kUueHighest) return false;
    size_t blank = line.find(' ');
    return blank == std::string_view::npos ||
           line.find_first_not_of(' ', blank) == std::string_view::npos;
}

void examineControlLine(common::RunContext& ctx, BodyNotes& notes, std::string_view line) {
    common::CurrentMessage& m = ctx.message;
    std::string_view name;
    size_t position = common::nextToken(line, name, 1, ' ');
    switch (common::lookupKeyword(common::controlLineTable(), name, 0, true)) {
        case common::kClIntl:
            examineIntl(ctx, notes, line, position);
            break;
        case common::kClTopt:
            examinePoint(ctx, notes, line, position, m.toptKludge, Checked::Topt);
            break;
        case common::kClFmpt:
            examinePoint(ctx, notes, line, position, m.fmptKludge, Checked::Fmpt);
            break;
        case common::kClFlags:
            examineFlags(ctx, notes, line, position);
            break;
        case common::kClMsgid:
            examineMsgidAddress(ctx, notes, line, position);
            if (notes.msgidLines < kMsgidLinesChecked) {
                ++notes.msgidLines;
                checkDupe(ctx, line);
            }
            break;
        case common::kClVia:
            m.hasVia = true;
            if (!m.isLoop && isOwnVia(ctx, line)) m.isLoop = true;
            break;
        default:
            break;
    }
}

void finishBody(common::RunContext& ctx, const BodyNotes& notes) {
    if (notes.moreUnknownFlags != 0)
        common::writeLog(ctx, '^', std::to_string(notes.moreUnknownFlags) + " more unknown flags");
}

}  // namespace tracker
