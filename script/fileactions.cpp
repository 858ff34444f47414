// Actions on the stored message file and on files named for it: move, copy
// and delete the message, delete its attached files, raise a semaphore. MOVE
// and COPY decide first (the directory and their log lines; the copy's path
// is known once it is made), then carry the decision out.
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "common/cleanup.h"
#include "common/text.h"
#include "mailfmt/msgfile.h"
#include "mailfmt/storedmsg.h"
#include "script/arguments.h"
#include "script/handlers.h"
#include "script/removals.h"

namespace script {

namespace {

// What MOVE and COPY decided.
struct CopyPlan {
    std::string directory;
    std::string doneWords;  // followed by the copy's path
    std::string failedLine;
};

CopyPlan decideCopy(ScriptRun& run, const char* doneWords, const char* failedLine) {
    return {argumentText(run, 0), doneWords, failedLine};
}

// A new message in the directory made of the in-memory header and the stored
// text; removed again unless it was written and closed whole (a part that
// cannot be removed logs "Can't erase <path>"). A dry run only takes the
// number the copy would get.
bool carryOutCopy(const CopyPlan& plan, common::RunContext& ctx, std::string& outPath) {
    if (ctx.dryRun) {
        outPath = mailfmt::predictMessagePath(plan.directory, ctx.dry);
        ctx.dry.made.insert(outPath);
        return true;
    }
    std::unique_ptr<platform::File> out =
        mailfmt::allocateMessageFile(plan.directory, ctx.config.updateLastread != 0, ctx.numbering,
                                     common::logSink(ctx), outPath);
    if (!out) return false;
    common::FileCleanup partial(outPath);
    const bool written = mailfmt::copyStoredMessage(*ctx.message.file, ctx.message.header, *out);
    const bool closed = out->close();
    if (written && closed) {
        partial.keep();
        return true;
    }
    if (!partial.removeNow()) common::writeLog(ctx, '!', "Can't erase " + outPath);
    return false;
}

// A dry run takes the file for removed when it would exist.
bool removeFile(common::RunContext& ctx, const std::string& path) {
    if (!ctx.dryRun) return platform::removeFile(path);
    if (!common::wouldExist(ctx, path)) return false;
    ctx.dry.made.erase(path);
    ctx.dry.removed.insert(path);
    return true;
}

// The current message's file: a dry run takes it for removed at once; a real
// run removes it, or keeps it until the copies this run made of it are on the
// disk. `failedLine` is logged at '!' when it cannot be removed.
bool removeCurrentMessage(common::RunContext& ctx, std::string_view failedLine) {
    if (!ctx.dryRun) return removeOriginal(ctx, failedLine);
    if (removeFile(ctx, ctx.message.path)) return true;
    common::writeLog(ctx, '!', failedLine);
    return false;
}

}  // namespace

// The original goes only after its copy is complete; until then it stays open
// and current.
void moveMessage(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    const CopyPlan plan = decideCopy(run, "Moved to ", "Can't move message");
    std::string newPath;
    if (!carryOutCopy(plan, ctx, newPath)) {
        common::writeLog(ctx, '!', plan.failedLine);
        return;
    }
    common::closeMessageFile(ctx);
    common::logAction(ctx, '#', plan.doneWords + newPath);
    ++ctx.summary.moved;
    noteMessageCopied(ctx.message, plan.directory);
    removeCurrentMessage(ctx, "Permision denied to delete message file");
    ctx.message.gone = true;
}

void copyMessage(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    const CopyPlan plan = decideCopy(run, "Copied to ", "Can't copy message");
    std::string newPath;
    if (carryOutCopy(plan, ctx, newPath)) {
        common::logAction(ctx, '#', plan.doneWords + newPath);
        ++ctx.summary.copied;
        noteMessageCopied(ctx.message, plan.directory);
    } else {
        common::writeLog(ctx, '!', plan.failedLine);
    }
}

void deleteMessage(const ScriptCommand&, ScriptRun&, common::RunContext& ctx) {
    common::closeMessageFile(ctx);
    if (removeCurrentMessage(ctx, "Can't erase message file")) {
        common::logAction(ctx, '#', "Erased");
        ++ctx.summary.deleted;
    }
    ctx.message.gone = true;
}

namespace {

// The files DELETEATTACH removes: each word of the subject names a file as it
// stands.
std::vector<std::string> decideAttachedFiles(const common::RunContext& ctx) {
    const std::string subject = ctx.message.header.subject.str();
    std::vector<std::string> files;
    std::string word;
    for (size_t at = common::nextToken(subject, word, 0, ' '); !word.empty();
         at = common::nextToken(subject, word, at, ' '))
        files.push_back(word);
    return files;
}

}  // namespace

void deleteAttachments(const ScriptCommand&, ScriptRun&, common::RunContext& ctx) {
    for (const std::string& file : decideAttachedFiles(ctx)) {
        if (removeFile(ctx, file))
            common::logAction(ctx, '#', "Erased " + file);
        else
            common::writeLog(ctx, '!', "Can't erase " + file);
    }
}

void createSemaphore(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    const std::string& path = argumentText(run, 0);
    if (ctx.dryRun) {
        ctx.dry.removed.erase(path);
        ctx.dry.made.insert(path);
        common::logAction(ctx, '&', "Creating Semaphore " + path);
        return;
    }
    std::unique_ptr<platform::File> file = platform::openFile(path, "wb+");
    if (file && file->close())
        common::logAction(ctx, '&', "Creating Semaphore " + path);
    else
        common::writeLog(ctx, '!', common::withSystemError("Can't Create " + path, errno));
}

}  // namespace script
