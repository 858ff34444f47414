// Actions that change the current message: attribute bits, header texts and
// attached paths, rewritten in place; the zones of its addresses in memory.
#include "common/address.h"
#include "common/msgheader.h"
#include "common/text.h"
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

// Every word of the subject keeps only its name and extension; one blank
// between the words.
void stripPaths(const ScriptCommand&, ScriptRun&, common::RunContext& ctx) {
    const std::string subject = ctx.message.header.subject.str();
    std::string stripped, word;
    for (size_t at = common::nextToken(subject, word, 0, ' '); !word.empty();
         at = common::nextToken(subject, word, at, ' ')) {
        platform::PathParts parts = platform::splitPath(word);
        if (!stripped.empty()) stripped.push_back(' ');
        stripped += parts.name + parts.extension;
    }
    ctx.message.header.subject.assign(stripped);
    rewriteHeader(ctx);
}

// Only the in-memory address and its text change; the stored message stays.
void setZone(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx) {
    common::CurrentMessage& m = ctx.message;
    common::FidoAddress& address = m.*row.target.address;
    address.zone = static_cast<uint16_t>(parseDecimal(readRestOfLine(run)));
    std::string& text = row.target.address == &common::CurrentMessage::fromAddress
                            ? m.fromAddressText
                            : m.toAddressText;
    text = common::formatAddress(address);
}

}  // namespace script
