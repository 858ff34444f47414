/*
 * Turns a raw script line into the line to execute by replacing ~ codes with values from the
 * message and configuration. The input is scanned once from left to right, so a ~ inside an
 * inserted value is not expanded again. Beside the output it keeps a flag per byte that tells
 * inserted text from the script's own.
 */
#include "script/macros.h"

#include "common/text.h"
#include "script/scriptrun.h"

namespace script {

bool messageMacroValue(const common::RunContext& ctx, char code, std::string& out) {
    const common::CurrentMessage& m = ctx.message;
    switch (common::upperAscii(code)) {
        case 'F':
            out = m.header.fromUserName.str();
            return true;
        case 'T':
            out = m.header.toUserName.str();
            return true;
        case 'S':
            out = m.header.subject.str();
            return true;
        case 'O':
            out = m.fromAddressText;
            return true;
        case 'D':
            out = m.toAddressText;
            return true;
        case 'N':
            out = ctx.config.sysopName.str();
            return true;
        case 'V':
            out = common::kVersionText;
            return true;
        default:
            return false;
    }
}

// A choice other than F or T, in either case, gives an empty string.
std::string threePartAddress(const common::RunContext& ctx, char choice) {
    const char c = common::upperAscii(choice);
    if (c == 'F') return common::formatAddress3D(ctx.message.fromAddress);
    if (c == 'T') return common::formatAddress3D(ctx.message.toAddress);
    return {};
}

namespace {

// Value of the macro "~<code>" (with `next` behind the code of the ~3 forms);
// empty for codes that are no macro.
std::string macroValue(const common::RunContext& ctx, char code, char next) {
    std::string value;
    if (messageMacroValue(ctx, code, value)) return value;
    if (code == '3') return threePartAddress(ctx, next);
    return {};
}

}  // namespace

void expandMacros(const common::RunContext& ctx, std::string_view raw, std::string& out,
                  std::vector<bool>& fromValue) {
    out.clear();
    fromValue.clear();
    if (raw.find('~') == std::string_view::npos) {  // no macro: the line as it is, cut
        out.assign(raw.substr(0, kLineMax));
        return;  // fromValue stays empty: every byte is the script's
    }
    size_t i = 0;
    while (i < raw.size()) {
        char c = raw[i++];
        // A doubled ~ stands for one: "a~~b" becomes "a~b", flagged as script text.
        if (c != '~' || (i < raw.size() && raw[i] == '~')) {
            if (c == '~') ++i;
            if (out.size() < kLineMax) {
                out.push_back(c);
                fromValue.push_back(false);
            }
            continue;
        }
        // A lone ~ at the end is dropped, as is a ~3 with nothing behind it.
        if (i == raw.size()) break;
        char code = raw[i++];
        char next = '\0';
        if (code == '3') {
            if (i == raw.size()) break;
            next = raw[i++];
        }
        // Cut to the room left: with 250 of 254 bytes used, a 10-byte value adds 4. As out never
        // exceeds kLineMax, the subtraction cannot wrap.
        const std::string value = macroValue(ctx, code, next).substr(0, kLineMax - out.size());
        out.append(value);
        // Keeps fromValue as long as out, so one index means the same byte in both.
        fromValue.insert(fromValue.end(), value.size(), true);
    }
}

}  // namespace script
