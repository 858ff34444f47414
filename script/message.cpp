/*
 * Reads and changes the current message's header texts in memory; storing them is a separate step,
 * so callers update ctx.message.header before rewriteHeader.
 */
#include "script/message.h"

#include "mailfmt/storedmsg.h"

namespace script {

bool messageFileGone(common::RunContext& ctx) {
    // The flag outranks the pointer: a message marked gone counts as missing even while its file
    // is still set.
    if (!ctx.message.gone && ctx.message.file) return false;
    common::writeLog(ctx, '!', "Message file does not exist");
    return true;
}

std::string headerText(const common::MsgHeader& header, HeaderText which) {
    switch (which) {
        case HeaderText::Subject:
            return header.subject.str();
        case HeaderText::ToName:
            return header.toUserName.str();
        case HeaderText::FromName:
            return header.fromUserName.str();
        case HeaderText::None:
            break;
    }
    // Reached for None, which reads as empty text.
    return {};
}

void setHeaderText(common::MsgHeader& header, HeaderText which, std::string_view text) {
    switch (which) {
        case HeaderText::Subject:
            header.subject.assign(text);
            break;
        case HeaderText::ToName:
            header.toUserName.assign(text);
            break;
        case HeaderText::FromName:
            header.fromUserName.assign(text);
            break;
        // None leaves the header unchanged.
        case HeaderText::None:
            break;
    }
}

bool rewriteHeader(common::RunContext& ctx) {
    // Dereferences the file unchecked, so it must be non-null here; messageFileGone returning
    // false establishes that.
    if (mailfmt::rewriteStoredHeader(*ctx.message.file, ctx.message.header)) return true;
    common::writeLog(ctx, '!', "Can't write " + ctx.message.path);
    return false;
}

}  // namespace script
