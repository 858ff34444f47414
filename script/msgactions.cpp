// Actions that change the current message: attribute bits and header texts,
// rewritten in place.
#include "common/msgheader.h"
#include "script/arguments.h"
#include "script/handlers.h"
#include "script/message.h"

namespace script {

namespace {

const char* attributeName(uint16_t bit) {
    for (const common::AttributeName& a : common::kAttributeNames)
        if (a.bit == bit) return a.name;
    return "";
}

const char* headerTextLabel(HeaderText which) {
    switch (which) {
        case HeaderText::Subject:
            return "Seting Subject : ";
        case HeaderText::FromName:
            return "Seting From Name : ";
        case HeaderText::ToName:
            return "Seting TO Name : ";
        case HeaderText::None:
            break;
    }
    return "";
}

}  // namespace

void changeAttribute(const ScriptCommand& row, ScriptRun&, common::RunContext& ctx) {
    uint16_t& attribute = ctx.message.header.attribute;
    const bool set = row.target.bitChange == BitChange::Set;
    if (set)
        attribute |= row.target.attributeBit;
    else
        attribute &= static_cast<uint16_t>(~row.target.attributeBit);
    if (!rewriteHeader(ctx)) return;
    std::string name = attributeName(row.target.attributeBit);
    common::writeLog(ctx, '#', (set ? "Seting " : "Cleaning ") + name + " Flag");
}

// The text is cut to its field; the log shows it as given.
void setHeaderField(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx) {
    std::string text(readRestOfLine(run));
    setHeaderText(ctx.message.header, row.target.text, text);
    if (!rewriteHeader(ctx)) return;
    common::writeLog(ctx, '#', headerTextLabel(row.target.text) + text);
}

}  // namespace script
