#include "script/macros.h"

#include <cstdio>

#include "script/scriptrun.h"

namespace script {

namespace {

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

void appendBounded(std::string& out, std::string_view text) {
    size_t room = kLineMax - out.size();
    out.append(text.substr(0, room));
}

std::string threePartAddress(const common::FidoAddress& a) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%u:%u/%u", unsigned{a.zone}, unsigned{a.net},
                  unsigned{a.node});
    return buffer;
}

// Appends the value of the macro whose code starts at raw[i]; returns the
// number of code characters taken.
size_t expandOne(const common::RunContext& ctx, std::string_view raw, size_t i,
                 std::string& out) {
    const common::CurrentMessage& m = ctx.message;
    switch (upperAscii(raw[i])) {
        case 'F': appendBounded(out, m.header.fromUserName.str()); return 1;
        case 'T': appendBounded(out, m.header.toUserName.str()); return 1;
        case 'S': appendBounded(out, m.header.subject.str()); return 1;
        case 'O': appendBounded(out, m.fromAddressText); return 1;
        case 'D': appendBounded(out, m.toAddressText); return 1;
        case 'N': appendBounded(out, ctx.config.sysopName.str()); return 1;
        case 'V': appendBounded(out, common::kVersionText); return 1;
        case '~': appendBounded(out, "~"); return 1;
        case '3':
            if (i + 1 >= raw.size()) return 1;
            switch (upperAscii(raw[i + 1])) {
                case 'F': appendBounded(out, threePartAddress(m.fromAddress)); break;
                case 'T': appendBounded(out, threePartAddress(m.toAddress)); break;
                default: break;
            }
            return 2;
        default: return 1;
    }
}

}  // namespace

void expandMacros(const common::RunContext& ctx, std::string_view raw, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < raw.size()) {
        char c = raw[i++];
        if (c != '~') {
            if (out.size() < kLineMax) out.push_back(c);
            continue;
        }
        if (i >= raw.size()) break;
        i += expandOne(ctx, raw, i, out);
    }
}

}  // namespace script
