#include "script/lines.h"

namespace script {

bool readLinePart(platform::File& file, std::string& out, bool* endsLine) {
    out.clear();
    bool readSomething = false;
    bool lineFeed = false;
    while (out.size() < kLineMax) {
        int c = file.getByte();
        if (c < 0) break;
        readSomething = true;
        out.push_back(static_cast<char>(c));
        lineFeed = c == '\n';
        if (lineFeed) break;
    }
    if (endsLine) *endsLine = lineFeed;
    size_t nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
    return readSomething;
}

bool readScriptLine(ScriptRun& run, common::RunContext& ctx) {
    if (run.lineEnded) ++run.lineNumber;
    const bool more = readLinePart(*run.file, run.rawLine, &run.lineEnded);
    if (!run.file->hasFailed()) return more;
    logUnreadableScript(run, ctx);
    return false;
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
