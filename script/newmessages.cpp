// Actions that write a new stored message from a template: BOUNCE, FORWARD,
// MAKEMSG. Each action decides first (directory, header, templates, its log
// line; no file is touched), then carries the decision out.
#include <cerrno>
#include <string>

#include "common/address.h"
#include "common/cleanup.h"
#include "common/lookup.h"
#include "common/text.h"
#include "mailfmt/msgfile.h"
#include "platform/platform.h"
#include "script/arguments.h"
#include "script/handlers.h"
#include "script/removals.h"
#include "script/template.h"

namespace script {

namespace {

constexpr const char* kForwardTemplate = "fwd.tpl";

// What a mail-making action decided.
struct NewMessagePlan {
    std::string directory;             // of the scan mask ("." when empty)
    mailfmt::NewMessageHeader header;  // its serial taken when it is written
    std::string templatePath;
    std::string fallbackTemplate;  // written when templatePath cannot be opened
    bool copyText = false;         // the current text follows, control lines shown
    std::string doneLine;
};

NewMessagePlan planFor(const common::RunContext& ctx) {
    NewMessagePlan plan;
    const std::string& directory = ctx.message.directory;
    plan.directory = directory.empty() ? "." : directory;
    plan.header.killSent = ctx.config.killAnswers != 0;
    return plan;
}

NewMessagePlan decideBounce(ScriptRun& run, const common::RunContext& ctx) {
    NewMessagePlan p = planFor(ctx);
    p.templatePath = argumentText(run, 0);
    const common::CurrentMessage& cur = ctx.message;
    p.header.fromName = common::kProductName;
    p.header.origin = common::parseAddress(common::ownAddressFor(ctx, cur.fromAddress));
    p.header.toName = cur.header.fromUserName.str();
    p.header.destination = cur.fromAddress;
    p.header.subject = "Bounced message";
    p.header.msgidDomain = common::domainPart(cur.fromAddressText);
    p.doneLine = "Bounced to " + cur.fromAddressText;
    return p;
}

NewMessagePlan decideForward(ScriptRun& run, const common::RunContext& ctx) {
    NewMessagePlan p = planFor(ctx);
    const std::string& destinationWord = argumentText(run, 0);
    p.templatePath = argumentText(run, 1);
    std::string toName = argumentText(run, 2);
    const std::string own = common::ownAddressFor(ctx, common::parseAddress(destinationWord));
    p.header.fromName = common::kProductName;
    p.header.origin = common::parseAddress(own);
    p.header.toName = toName.empty() ? "SysOp" : toName;
    p.header.destination = common::parseAddress(destinationWord);
    p.header.subject = ctx.message.header.subject.str();
    p.header.msgidDomain = common::domainPart(own);
    p.fallbackTemplate = kForwardTemplate;
    p.copyText = true;
    p.doneLine = "Forwarded to " + destinationWord;
    return p;
}

NewMessagePlan decideMakeMessage(ScriptRun& run, const common::RunContext& ctx) {
    NewMessagePlan p = planFor(ctx);
    p.header.fromName = argumentText(run, 0);
    const std::string& fromWord = argumentText(run, 1);
    p.header.toName = argumentText(run, 2);
    const std::string& toWord = argumentText(run, 3);
    p.header.subject = argumentText(run, 4);
    p.templatePath = argumentText(run, 5);
    p.header.origin = common::parseAddress(fromWord);
    p.header.destination = common::parseAddress(toWord);
    p.header.msgidDomain = common::domainPart(fromWord);
    p.doneLine = "Created Message";
    return p;
}

// The new message: header, templates, the copied text, the tear line. False
// after logging when it could not be created ("Can't Create New Message") or
// written whole ("Can't write <path>"); nothing of it is left then.
// A dry run takes the number the message would get and writes it, template
// and text read as in a run, into the discard file.
bool carryOutNewMessage(const NewMessagePlan& p, common::RunContext& ctx) {
    std::string path;
    std::unique_ptr<platform::File> file;
    if (ctx.dryRun) {
        path = mailfmt::predictMessagePath(p.directory, ctx.dry);
        file = platform::openDiscard();
    } else {
        file = mailfmt::allocateMessageFile(p.directory, ctx.config.updateLastread != 0,
                                            ctx.numbering, common::logSink(ctx), path);
    }
    if (!file) {
        common::writeLog(ctx, '!', common::withSystemError("Can't Create New Message", errno));
        return false;
    }
    common::FileCleanup unfinished;
    if (!ctx.dryRun) unfinished.hold(path);
    mailfmt::NewMessageHeader header = p.header;
    header.serial = mailfmt::nextSerial(ctx.runCounter);
    const bool headerWritten = mailfmt::writeNetmailHeader(header, *file);
    if (!expandTemplate(ctx, *file, p.templatePath, TemplateTarget::MailText) &&
        !p.fallbackTemplate.empty())
        expandTemplate(ctx, *file, p.fallbackTemplate, TemplateTarget::MailText);
    if (p.copyText) copyMessageText(ctx, *file, true);
    writeTearLine(*file);
    const bool written = headerWritten && !file->hasFailed();
    if (file->close() && written) {
        unfinished.keep();
        if (ctx.dryRun) ctx.dry.made.insert(path);
        return true;
    }
    unfinished.removeNow();
    common::writeLog(ctx, '!', "Can't write " + path);
    return false;
}

}  // namespace

void bounceMessage(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    const NewMessagePlan plan = decideBounce(run, ctx);
    if (!carryOutNewMessage(plan, ctx)) return;
    common::logAction(ctx, '#', plan.doneLine);
    ++ctx.summary.bounced;
    noteMessageCopied(ctx.message, plan.directory);
}

void forwardMessage(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    const NewMessagePlan plan = decideForward(run, ctx);
    if (!carryOutNewMessage(plan, ctx)) return;
    common::logAction(ctx, '#', plan.doneLine);
    ++ctx.summary.forwarded;
    noteMessageCopied(ctx.message, plan.directory);
}

void makeMessage(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    const NewMessagePlan plan = decideMakeMessage(run, ctx);
    if (!platform::fileExists(plan.templatePath)) {
        common::writeLog(ctx, '!', "File not exist " + plan.templatePath);
        return;
    }
    if (!carryOutNewMessage(plan, ctx)) return;
    common::logAction(ctx, '#', plan.doneLine);
    ++ctx.summary.created;
}

}  // namespace script
