// WRITETOJAMECHO: a template posted into a JAM echo base, built in
// pelorin.tmp first.
#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "common/cleanup.h"
#include "common/text.h"
#include "mailfmt/jam.h"
#include "platform/platform.h"
#include "script/arguments.h"
#include "script/handlers.h"
#include "script/template.h"

namespace script {

namespace {

constexpr const char* kTempFile = "pelorin.tmp";

// The text in pelorin.tmp (template, tear line, origin line), read back whole
// into a zero-filled buffer one byte longer; false after logging when the
// file could not be made, written or read. Out of memory ends the run with 2.
bool buildPostingText(common::RunContext& ctx, const std::string& templatePath,
                      const std::string& originText, std::vector<uint8_t>& text) {
    common::FileCleanup temporary;
    std::unique_ptr<platform::File> tmp =
        platform::openFile(kTempFile, "wb+", platform::Links::Refuse);
    if (!tmp) {
        common::writeLog(ctx, '!', common::withSystemError("Can't create pelorin.tmp", errno));
        return false;
    }
    temporary.hold(kTempFile);
    expandTemplate(ctx, *tmp, templatePath);
    writeTearLine(*tmp);
    writeOriginLine(*tmp, originText);
    const int64_t length = tmp->size();
    bool complete = !tmp->hasFailed() && length >= 0;
    if (complete) {
        try {
            text.assign(static_cast<size_t>(length) + 1, 0);
        } catch (const std::bad_alloc&) {
            common::fatalExit(ctx, 2, "Not enough memory for the text of a JAM posting");
        }
        complete = tmp->seek(0) && tmp->read(text.data(), static_cast<size_t>(length)) ==
                                       static_cast<size_t>(length);
    }
    tmp->close();
    temporary.removeNow();
    if (!complete) common::writeLog(ctx, '!', "Can't write pelorin.tmp");
    return complete;
}

}  // namespace

void writeToJamEcho(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    std::string basePath, fromName, fromWord, toName, templatePath, subject;
    readWord(run, basePath);
    readQuotedText(run, fromName);
    readWord(run, fromWord);
    readQuotedText(run, toName);
    readWord(run, templatePath);
    readQuotedText(run, subject);
    if (!platform::fileExists(templatePath)) {
        common::writeLog(ctx, '!', "File not exist " + templatePath);
        return;
    }
    mailfmt::JamBaseHeader info;
    std::unique_ptr<platform::File> jhr = mailfmt::jamOpenBase(ctx, basePath, info);
    if (!jhr) return;
    std::vector<uint8_t> text;
    if (!buildPostingText(ctx, templatePath, fromWord, text)) {
        jhr->close();  // nothing was changed
        return;
    }
    const bool appended = mailfmt::jamAppendMessage(ctx, basePath, *jhr, info,
                                                    std::span(text.data(), text.size() - 1),
                                                    fromWord, fromName, toName, subject);
    text = {};
    mailfmt::jamCloseBase(ctx, std::move(jhr), info);
    if (!appended) return;
    common::writeLog(ctx, '%', "Posted message to JAM");
    ++ctx.summary.posted;
}

}  // namespace script
