#include "script/lines.h"

namespace script {

bool readLinePart(platform::File& file, std::string& out) {
    out.clear();
    bool readSomething = false;
    while (out.size() < kLineMax) {
        int c = file.getByte();
        if (c < 0) break;
        readSomething = true;
        out.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    size_t nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
    return readSomething;
}

void loadScriptText(ScriptRun& run) {
    run.unreadable = !run.file->readWhole(run.text);
    run.textPosition = 0;
}

bool readScriptLine(ScriptRun& run, common::RunContext& ctx) {
    if (run.unreadable) {
        logUnreadableScript(run, ctx);
        return false;
    }
    const std::string_view rest = std::string_view(run.text).substr(run.textPosition);
    if (rest.empty()) {
        run.rawLine.clear();
        return false;
    }
    std::string_view part = rest.substr(0, kLineMax);
    const size_t lineFeed = part.find('\n');
    if (lineFeed != std::string_view::npos) part = part.substr(0, lineFeed + 1);
    run.textPosition += part.size();
    run.rawLine.assign(part.substr(0, part.find('\0')));
    return true;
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
