/*
 * Hands out script text part by part from a copy in memory. Loading puts the position at the top
 * and reuses the copy held in ctx while the file is unchanged; reading then advances position and
 * line number. A rewind needs both loadScriptText and restartLineCount, since loading leaves the
 * line count alone.
 */
#include "script/lines.h"

namespace script {

bool loadScriptText(ScriptRun& run, common::RunContext& ctx) {
    run.textPosition = 0;
    common::ScriptCopy& copy = ctx.scriptCopies[run.fileName];
    platform::FileIdentity now;
    if (copy.complete && platform::fileIdentity(run.fileName, now) && now == copy.identity) {
        run.text = copy.text;
        run.unreadable = false;
        return true;
    }
    // Cleared before opening, so a failed open cannot leave an old copy marked as complete.
    copy.complete = false;
    std::unique_ptr<platform::File> file = platform::openFile(run.fileName, "rb");
    if (!file) return false;
    const bool identified = file->identity(copy.identity);
    auto text = std::make_shared<std::string>();
    run.unreadable = !file->readWhole(*text);
    file->close();
    copy.complete = identified && !run.unreadable;
    copy.text = std::move(text);
    run.text = copy.text;
    return true;
}

bool readScriptLine(ScriptRun& run, common::RunContext& ctx) {
    // The number rises only after a line feed: a 300-byte line comes as parts of 254 and 46 bytes
    // under one number.
    if (run.lineEnded) ++run.lineNumber;
    if (run.unreadable) {
        logUnreadableScript(run, ctx);
        return false;
    }
    const std::string_view rest =
        run.text ? std::string_view(*run.text).substr(run.textPosition) : std::string_view();
    if (rest.empty()) {
        run.rawLine.clear();
        run.lineEnded = false;
        return false;
    }
    std::string_view part = rest.substr(0, kLineMax);
    const size_t lineFeed = part.find('\n');
    run.lineEnded = lineFeed != std::string_view::npos;
    if (run.lineEnded) part = part.substr(0, lineFeed + 1);
    run.textPosition += part.size();
    // A part starting with NUL gives an empty rawLine but still returns true, so emptiness does
    // not mean the end.
    run.rawLine.assign(part.substr(0, part.find('\0')));
    return true;
}

void restartLineCount(ScriptRun& run) {
    run.lineNumber = 0;
    run.lineEnded = true;
}

void logUnreadableScript(const ScriptRun& run, common::RunContext& ctx) {
    common::writeLog(ctx, '!', "Can't read script " + run.fileName);
}

void trimLineEnd(std::string& text) {
    size_t n = text.size();
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
    text.resize(n);
}

}  // namespace script
