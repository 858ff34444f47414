#include "script/macros.h"

#include "common/text.h"
#include "script/scriptrun.h"

namespace script {

namespace {

// Value of the macro "~<code>" (with `next` behind the code of the ~3 forms);
// empty for codes that are no macro.
std::string macroValue(const common::RunContext& ctx, char code, char next) {
    const common::CurrentMessage& m = ctx.message;
    switch (common::upperAscii(code)) {
        case 'F':
            return m.header.fromUserName.str();
        case 'T':
            return m.header.toUserName.str();
        case 'S':
            return m.header.subject.str();
        case 'O':
            return m.fromAddressText;
        case 'D':
            return m.toAddressText;
        case 'N':
            return ctx.config.sysopName.str();
        case 'V':
            return common::kVersionText;
        case '~':
            return "~";
        case '3':
            if (common::upperAscii(next) == 'F') return common::formatAddress3D(m.fromAddress);
            if (common::upperAscii(next) == 'T') return common::formatAddress3D(m.toAddress);
            return {};
        default:
            return {};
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
        if (i == raw.size()) break;
        char code = raw[i++];
        char next = '\0';
        if (code == '3') {
            if (i == raw.size()) break;
            next = raw[i++];
        }
        out.append(macroValue(ctx, code, next).substr(0, kLineMax - out.size()));
    }
}

}  // namespace script
