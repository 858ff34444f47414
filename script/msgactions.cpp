// Actions that change the current message: attribute bits, header texts and
// attached paths, rewritten in place; the zones of its addresses in memory.
// The header rewrites decide first (the new header and the log line), then
// carry the decision out: the in-memory header takes the change, the stored
// one is rewritten (not in a dry run), and the line is logged when that
// worked.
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

// What a header rewrite decided: the new header, and the line logged once it
// is on disk (none for STRIPPATHS).
struct HeaderPlan {
    common::MsgHeader header;
    std::string doneLine;
};

HeaderPlan decideAttribute(const ScriptCommand& row, const common::RunContext& ctx) {
    HeaderPlan p{ctx.message.header, {}};
    const bool set = row.target.bitChange == BitChange::Set;
    if (set)
        p.header.attribute |= row.target.attributeBit;
    else
        p.header.attribute &= static_cast<uint16_t>(~row.target.attributeBit);
    p.doneLine = std::string(set ? "Seting " : "Cleaning ") +
                 attributeName(row.target.attributeBit) + " Flag";
    return p;
}

// The text is cut to its field; the log shows it as given.
HeaderPlan decideHeaderText(const ScriptCommand& row, ScriptRun& run,
                            const common::RunContext& ctx) {
    HeaderPlan p{ctx.message.header, {}};
    const std::string& text = argumentText(run, 0);
    setHeaderText(p.header, row.target.text, text);
    p.doneLine = headerTextLabel(row.target.text) + text;
    return p;
}

// Every word of the subject keeps only its name and extension; one blank
// between the words.
HeaderPlan decideStrippedSubject(const common::RunContext& ctx) {
    HeaderPlan p{ctx.message.header, {}};
    const std::string subject = p.header.subject.str();
    std::string stripped, word;
    for (size_t at = common::nextToken(subject, word, 0, ' '); !word.empty();
         at = common::nextToken(subject, word, at, ' ')) {
        platform::PathParts parts = platform::splitPath(word);
        if (!stripped.empty()) stripped.push_back(' ');
        stripped += parts.name + parts.extension;
    }
    p.header.subject.assign(stripped);
    return p;
}

// A dry run changes the header in memory only.
void carryOutHeader(const HeaderPlan& plan, common::RunContext& ctx) {
    ctx.message.header = plan.header;
    if ((ctx.dryRun || rewriteHeader(ctx)) && !plan.doneLine.empty())
        common::logAction(ctx, '#', plan.doneLine);
}

}  // namespace

void changeAttribute(const ScriptCommand& row, ScriptRun&, common::RunContext& ctx) {
    carryOutHeader(decideAttribute(row, ctx), ctx);
}

void setHeaderField(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx) {
    carryOutHeader(decideHeaderText(row, run, ctx), ctx);
}

void stripPaths(const ScriptCommand&, ScriptRun&, common::RunContext& ctx) {
    carryOutHeader(decideStrippedSubject(ctx), ctx);
}

// Only the in-memory address and its text change; the stored message stays.
void setZone(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx) {
    common::CurrentMessage& m = ctx.message;
    common::FidoAddress& address = m.*row.target.address;
    address.zone = static_cast<uint16_t>(parseDecimal(argumentText(run, 0)));
    std::string& text = row.target.address == &common::CurrentMessage::fromAddress
                            ? m.fromAddressText
                            : m.toAddressText;
    text = common::formatAddress(address);
}

}  // namespace script
