#include "tracker/bodylines.h"

#include <array>
#include <limits>
#include <new>
#include <string>

#include "common/text.h"

namespace tracker {

namespace {

constexpr size_t kUueMinLength = 16;
constexpr unsigned char kUueHighest = 0x60;
constexpr size_t kViaAddressPosition = 5;                       // behind SOH, "Via" and one blank
constexpr std::string_view kViaProgram = common::kProductName;  // as written in our Via lines

// The next blank-delimited token, cut to a text field.
size_t nextField(std::string_view line, std::string& out, size_t position) {
    position = common::nextToken(line, out, position, ' ');
    if (out.size() > common::kTextMax) out.resize(common::kTextMax);
    return position;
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
    std::string item;
    size_t position = 0;
    while (position < accepted.size()) {
        position = common::nextToken(accepted, item, position, ',');
        if (item == name) return true;
    }
    return false;
}

void examineFlags(common::RunContext& ctx, std::string_view line, size_t position) {
    std::string name;
    while (position < line.size()) {
        position = common::nextToken(line, name, position, ' ');
        if (name.empty()) break;
        int code = common::lookupKeyword(common::flagsTable(), name, 0, true);
        if (code >= common::kFlagZON && code <= common::kFlagHUB) {
            ctx.message.*kFlagMarks[static_cast<size_t>(code - common::kFlagZON)] = true;
        } else if (!isAcceptedFlag(ctx, name)) {
            common::writeLog(ctx, '^', "Unknown flag " + name);
        }
    }
}

// The first sighting of a whole MSGID line enters the dupe base; later ones
// mark the message as a duplicate.
void checkDupe(common::RunContext& ctx, std::string_view line) {
    try {
        if (!ctx.dupeBase.insert(line)) ctx.message.isDupe = true;
    } catch (const std::bad_alloc&) {
        common::writeLog(ctx, '!', "Not Enough memmory to add dupe base record");
        common::fatalExit(ctx, 2);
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
    std::string token;
    size_t position = common::nextToken(line, token, kViaAddressPosition, ' ');
    std::string address;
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

void examineControlLine(common::RunContext& ctx, std::string_view line) {
    common::CurrentMessage& m = ctx.message;
    std::string name;
    size_t position = common::nextToken(line, name, 1, ' ');
    switch (common::lookupKeyword(common::controlLineTable(), name, 0, true)) {
        case common::kClIntl:
            position = nextField(line, m.intlKludge, position);
            nextField(line, m.intlOrigin, position);
            break;
        case common::kClTopt:
            nextField(line, m.toptKludge, position);
            break;
        case common::kClFmpt:
            nextField(line, m.fmptKludge, position);
            break;
        case common::kClFlags:
            examineFlags(ctx, line, position);
            break;
        case common::kClMsgid:
            nextField(line, m.msgidKludge, position);
            checkDupe(ctx, line);
            break;
        case common::kClVia:
            m.hasVia = true;
            if (!m.isLoop && isOwnVia(ctx, line)) m.isLoop = true;
            break;
        default:
            break;
    }
}

void examineTextLine(common::CurrentMessage& message, std::string_view line) {
    message.isEmpty = false;
    if (isUueLine(line) && message.uueLines < std::numeric_limits<uint16_t>::max())
        ++message.uueLines;
}

}  // namespace tracker
