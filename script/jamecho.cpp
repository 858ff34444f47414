// WRITETOJAMECHO: a template posted into a JAM echo base, built in
// pelorin.tmp first. It decides first (base, template, the posting's names),
// then carries the decision out.
#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "common/cleanup.h"
#include "common/text.h"
#include "mailfmt/jam.h"
#include "mailfmt/msgfile.h"
#include "mailfmt/storedmsg.h"
#include "platform/platform.h"
#include "script/arguments.h"
#include "script/handlers.h"
#include "script/template.h"

namespace script {

namespace {

constexpr const char* kTempFile = "pelorin.tmp";

// The text built in pelorin.tmp (template, tear line, origin line) and
// removed with it: read back whole into a zero-filled buffer one byte longer
// when it is no longer than the whole-read limit, else read from the file in
// blocks as it is posted.
struct PostingText {
    common::FileCleanup temporary;
    std::unique_ptr<platform::File> file;  // open while a long text is posted
    std::vector<uint8_t> bytes;
    int64_t length = 0;
};

// False after logging when the file could not be made, written or read. Out
// of memory ends the run with 2.
bool buildPostingText(common::RunContext& ctx, const std::string& templatePath,
                      const std::string& originText, PostingText& text) {
    std::unique_ptr<platform::File> tmp =
        platform::openFile(kTempFile, "wb+", platform::Links::Refuse);
    if (!tmp) {
        common::writeLog(ctx, '!', common::withSystemError("Can't create pelorin.tmp", errno));
        return false;
    }
    text.temporary.hold(kTempFile);
    expandTemplate(ctx, *tmp, templatePath, TemplateTarget::MailText);
    writeTearLine(*tmp);
    writeOriginLine(*tmp, originText);
    text.length = tmp->size();
    bool complete = !tmp->hasFailed() && text.length >= 0;
    if (complete && text.length > mailfmt::kWholeReadLimit) {
        text.file = std::move(tmp);
        return true;
    }
    if (complete) {
        try {
            text.bytes.assign(static_cast<size_t>(text.length) + 1, 0);
        } catch (const std::bad_alloc&) {
            common::fatalExit(ctx, 2, "Not enough memory for the text of a JAM posting");
        }
        complete = tmp->seek(0) && tmp->read(text.bytes.data(), static_cast<size_t>(text.length)) ==
                                       static_cast<size_t>(text.length);
    }
    tmp->close();
    text.temporary.removeNow();
    if (!complete) common::writeLog(ctx, '!', "Can't write pelorin.tmp");
    return complete;
}

// What WRITETOJAMECHO decided from its words.
struct JamPlan {
    std::string basePath, templatePath;
    mailfmt::JamPosting posting;  // its text and serial come when it is written
};

JamPlan decideJamPosting(ScriptRun& run) {
    JamPlan p;
    p.basePath = argumentText(run, 0);
    p.posting.fromName = argumentText(run, 1);
    p.posting.originAddressText = argumentText(run, 2);
    p.posting.toName = argumentText(run, 3);
    p.templatePath = argumentText(run, 4);
    p.posting.subject = argumentText(run, 5);
    return p;
}

// The base opened (or made), the text built, the message appended and the
// base header written back; false after logging.
bool carryOutJamPosting(const JamPlan& p, common::RunContext& ctx) {
    const common::LogSink log = common::logSink(ctx);
    mailfmt::JamBaseHeader info;
    std::unique_ptr<platform::File> jhr = mailfmt::jamOpenBase(p.basePath, info, log);
    if (!jhr) return false;
    PostingText text;
    if (!buildPostingText(ctx, p.templatePath, p.posting.originAddressText, text)) {
        jhr->close();  // nothing was changed
        return false;
    }
    mailfmt::JamPosting posting = p.posting;
    if (text.file) {
        posting.textFile = text.file.get();
        posting.textLength = text.length;
    } else {
        posting.text = std::span(text.bytes.data(), text.bytes.size() - 1);
    }
    posting.serial = mailfmt::nextSerial(ctx.runCounter);
    const bool appended = mailfmt::jamAppendMessage(p.basePath, *jhr, info, posting, log);
    if (text.file) text.file->close();
    text.temporary.removeNow();
    text.bytes = {};
    mailfmt::jamCloseBase(std::move(jhr), info, log);
    return appended;
}

// A dry run builds the posting's text, its template read as in a run, in the
// discard file instead of pelorin.tmp; no base is opened.
bool buildPostingTextNowhere(const JamPlan& p, common::RunContext& ctx) {
    std::unique_ptr<platform::File> out = platform::openDiscard();
    if (!out) return false;
    expandTemplate(ctx, *out, p.templatePath, TemplateTarget::MailText);
    writeTearLine(*out);
    writeOriginLine(*out, p.posting.originAddressText);
    return out->close();
}

}  // namespace

void writeToJamEcho(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    const JamPlan plan = decideJamPosting(run);
    if (!platform::fileExists(plan.templatePath)) {
        common::writeLog(ctx, '!', "File not exist " + plan.templatePath);
        return;
    }
    if (!(ctx.dryRun ? buildPostingTextNowhere(plan, ctx) : carryOutJamPosting(plan, ctx))) return;
    common::logAction(ctx, '%', "Posted message to JAM");
    ++ctx.summary.posted;
}

}  // namespace script
