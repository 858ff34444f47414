// Outbound actions that list files for the mailer (ATTACH, FREQ) and the
// busy-flag commands. Each action decides first (the node's files, the lines
// and their log lines; no file is touched), then carries the decision out.
#include <string>
#include <vector>

#include "common/address.h"
#include "mailfmt/outbound.h"
#include "script/arguments.h"
#include "script/handlers.h"

namespace script {

namespace {

// A destination word, or the recipient's address when the word is missing.
struct Destination {
    std::string text;
    common::FidoAddress address;
    std::string domain;
};

Destination destinationOf(const common::RunContext& ctx, const std::string& word) {
    Destination out;
    out.text = word.empty() ? ctx.message.toAddressText : word;
    out.address = common::parseAddress(out.text);
    out.domain = common::domainPart(out.text);
    return out;
}

// What ATTACH and FREQ decided: the node's zone directory and base path, the
// file to append to, its lines.
struct ListPlan {
    Destination destination;
    std::string zoneDirectory;
    std::string basePath;
    std::string listPath;
    std::vector<mailfmt::OutboundLine> lines;
    bool busyFlags = false;
    uint64_t common::RunSummary::*counter = nullptr;  // the summary's count of lines written
};

// The node's zone directory and base path; false after "No default domain".
bool decideNode(common::RunContext& ctx, ListPlan& plan) {
    if (!mailfmt::zoneOutbound(ctx.domainList, plan.destination.address, plan.destination.domain,
                               common::logSink(ctx), plan.zoneDirectory))
        return false;
    plan.basePath = mailfmt::basePathName(plan.zoneDirectory, plan.destination.address);
    return true;
}

bool decideAttach(ScriptRun& run, common::RunContext& ctx, ListPlan& plan) {
    const std::string& flavourWord = argumentText(run, 0);
    const std::string& destinationWord = argumentText(run, 1);
    const std::string& modeWord = argumentText(run, 2);
    plan.destination = destinationOf(ctx, destinationWord);
    plan.busyFlags = run.busyFlags;
    if (!decideNode(ctx, plan)) return false;
    plan.listPath =
        mailfmt::flowFilePath(plan.basePath, mailfmt::chooseFlavour(ctx.message, flavourWord, 'f'));
    plan.counter = &common::RunSummary::attached;
    plan.lines = mailfmt::attachLines(ctx.message.header.subject.str(),
                                      mailfmt::attachPrefix(ctx.message, modeWord),
                                      ctx.config.outbound.str(), plan.destination.text);
    return true;
}

bool decideRequest(ScriptRun& run, common::RunContext& ctx, ListPlan& plan) {
    const std::string& destinationWord = argumentText(run, 0);
    plan.destination = destinationOf(ctx, destinationWord);
    plan.busyFlags = run.busyFlags;
    if (!decideNode(ctx, plan)) return false;
    plan.listPath = mailfmt::requestFilePath(plan.basePath);
    plan.lines = mailfmt::requestLines(ctx.message.header.subject.str(), plan.destination.text);
    return true;
}

// Appends the lines to the node's file under the busy-flag protocol when the
// run asks for it; every line and failure is logged on the way. A node that
// stays busy makes the result false and nothing is written.
// A dry run logs each line as written, marked.
void predictList(const ListPlan& plan, ScriptRun& run, common::RunContext& ctx) {
    if (plan.busyFlags &&
        !mailfmt::wouldAcquireBusyFlag(ctx, plan.basePath, plan.destination.text)) {
        run.result = false;
        return;
    }
    ctx.dry.made.insert(plan.listPath);
    for (const mailfmt::OutboundLine& line : plan.lines) {
        if (!line.listed) {
            common::writeLog(ctx, line.level, line.logLine);
            continue;
        }
        common::logAction(ctx, line.level, line.logLine);
        if (plan.counter) ++(ctx.summary.*plan.counter);
    }
}

void carryOutList(const ListPlan& plan, ScriptRun& run, common::RunContext& ctx) {
    if (ctx.dryRun) {
        predictList(plan, run, ctx);
        return;
    }
    const common::LogSink log = common::logSink(ctx);
    mailfmt::makeBaseDirectories(plan.zoneDirectory, plan.destination.address);
    mailfmt::NodeBusyGuard busy;
    if (plan.busyFlags && !busy.acquire(ctx, plan.basePath, plan.destination.text)) {
        run.result = false;  // the message stays for a later run
        return;
    }
    if (std::unique_ptr<platform::File> file = mailfmt::openOutboundList(plan.listPath, log)) {
        size_t written = 0;
        mailfmt::writeOutboundLines(*file, plan.lines, log, written);
        if (plan.counter) ctx.summary.*plan.counter += written;
        mailfmt::closeOutboundList(std::move(file), log);
    }
    busy.release(log);
}

}  // namespace

void attachFiles(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    ListPlan plan;
    if (decideAttach(run, ctx, plan)) carryOutList(plan, run, ctx);
}

void requestFiles(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    ListPlan plan;
    if (decideRequest(run, ctx, plan)) carryOutList(plan, run, ctx);
}

namespace {

// A dry run finds the node's base path without making its directories.
bool dryBasePath(common::RunContext& ctx, const std::string& word, std::string& basePath) {
    std::string zoneDirectory;
    const common::FidoAddress address = common::parseAddress(word);
    if (!mailfmt::zoneOutbound(ctx.domainList, address, common::domainPart(word),
                               common::logSink(ctx), zoneDirectory))
        return false;
    basePath = mailfmt::basePathName(zoneDirectory, address);
    return true;
}

}  // namespace

void testBusySystem(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    const std::string& word = argumentText(run, 0);
    bool busy = false;
    if (std::string basePath; ctx.dryRun)
        busy = dryBasePath(ctx, word, basePath) && mailfmt::wouldBeBusy(ctx.dry, basePath);
    else
        busy = mailfmt::isNodeBusy(ctx.domainList, common::parseAddress(word),
                                   common::domainPart(word), common::logSink(ctx));
    run.previousResult = run.result;
    run.result = busy;
}

void setBusySystem(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    const std::string& word = argumentText(run, 0);
    if (std::string basePath; ctx.dryRun) {
        if (dryBasePath(ctx, word, basePath)) {
            ctx.dry.removed.erase(mailfmt::busyFlagPath(basePath));
            ctx.dry.made.insert(mailfmt::busyFlagPath(basePath));
        }
    } else {
        mailfmt::setBusyFlag(ctx.domainList, common::parseAddress(word), common::domainPart(word),
                             common::logSink(ctx));
    }
    common::logAction(ctx, '+', "Created Busy Flag for " + word);
}

void unsetBusySystem(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    const std::string& word = argumentText(run, 0);
    if (std::string basePath; ctx.dryRun) {
        if (dryBasePath(ctx, word, basePath)) {
            for (const std::string& flag :
                 {mailfmt::busyFlagPath(basePath), mailfmt::callFlagPath(basePath)}) {
                ctx.dry.made.erase(flag);
                ctx.dry.removed.insert(flag);
            }
        }
    } else {
        mailfmt::clearBusyFlags(ctx.domainList, common::parseAddress(word),
                                common::domainPart(word), common::logSink(ctx));
    }
    common::logAction(ctx, '+', "Killed Busy Flags for " + word);
}

}  // namespace script
