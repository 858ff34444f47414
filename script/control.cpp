// Control commands: log texts, break and case switches, QUIT and the jumps.
#include <string>

#include "common/text.h"
#include "script/arguments.h"
#include "script/handlers.h"
#include "script/lines.h"

namespace script {

void outLog(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    common::writeLog(ctx, '-', argumentText(run, 0));
}

void setLogText(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx) {
    ctx.*row.target.logText = argumentText(run, 0);
}

void dropLogTexts(const ScriptCommand&, ScriptRun&, common::RunContext& ctx) {
    ctx.logPrefix.clear();
    ctx.logSuffix.clear();
}

void setRunSwitch(const ScriptCommand& row, ScriptRun& run, common::RunContext&) {
    run.*row.target.runSwitch = row.target.switchValue;
}

void quitScript(const ScriptCommand&, ScriptRun& run, common::RunContext&) { run.ended = true; }

namespace {

bool labelMatches(const ScriptRun& run, std::string_view name, std::string_view label) {
    return run.caseSensitive ? name == label : common::equalsIgnoreCase(name, label);
}

// Takes the script again from the top (read again when it changed) and leaves
// it behind the first line ":label". False, logged, when there is none or the
// script cannot be read (a file that can no longer be opened is unreadable).
bool seekLabel(ScriptRun& run, common::RunContext& ctx, std::string_view label) {
    if (!loadScriptText(run, ctx)) run.unreadable = true;
    restartLineCount(run);
    while (readScriptLine(run, ctx)) {
        if (run.rawLine.empty() || run.rawLine[0] != ':') continue;
        trimLineEnd(run.rawLine);
        if (labelMatches(run, std::string_view(run.rawLine).substr(1), label)) return true;
    }
    if (!run.unreadable) common::writeLog(ctx, '!', "Label " + std::string(label) + " no found");
    return false;
}

}  // namespace

void jumpToLabel(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx) {
    if (row.target.jumpWhen == JumpWhen::OnTrue && !run.result) return;
    if (row.target.jumpWhen == JumpWhen::OnFalse && run.result) return;
    // Only a jump can make a script endless; a signal ends the run there. A
    // script without one runs to its end, so no message is left half-handled.
    common::stopIfSignalled(ctx);
    const std::string label = argumentText(run, 0);  // the search reads lines into run
    if (!seekLabel(run, ctx, label)) run.ended = true;
}

}  // namespace script
