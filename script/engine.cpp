/*
 * Runs scripts line by line over the current message. Every script gets a fresh ScriptRun, which
 * carries the reading position, result and pending prefixes from line to line, while ctx is shared
 * by the whole list. A line is trimmed, expanded, freed of its prefixes and matched to a command,
 * whose handler may set the result, jump or end the run. Prefixes act only once the next line has
 * been read, because the handler must have set the result first.
 */
#include "script/engine.h"

#include <cerrno>
#include <string>

#include "common/text.h"
#include "script/arguments.h"
#include "script/commands.h"
#include "script/lines.h"
#include "script/macros.h"
#include "script/message.h"
#include "script/scriptrun.h"
#include "script/trace.h"

namespace script {

namespace {

// The negation comes first, so "-&" gives previous AND NOT result: previous true and result false
// become true.
void applyPendingPrefixes(ScriptRun& run) {
    if (run.pendingNot) run.result = !run.result;
    if (run.pendingAnd) run.result = run.previousResult && run.result;
    if (run.pendingOr) run.result = run.previousResult || run.result;
    if (run.pendingXor) run.result = run.previousResult != run.result;
    run.pendingNot = run.pendingAnd = run.pendingOr = run.pendingXor = false;
}

// Takes the whole run of prefix characters at the line's start; their order and repeats make no
// difference, so "--" negates once.
void stripPrefixes(ScriptRun& run) {
    size_t n = 0;
    for (; n < run.line.size(); ++n) {
        char c = run.line[n];
        if (c == '-')
            run.pendingNot = true;
        else if (c == '&')
            run.pendingAnd = true;
        else if (c == '|')
            run.pendingOr = true;
        else if (c == '^')
            run.pendingXor = true;
        else
            break;
    }
    dropLineFront(run, n);
}

bool skippedLine(const std::string& line) {
    return line.empty() || line[0] == ':' || line[0] == ';';
}

// Prepares and executes one line; false when the script ends with it.
bool executeLine(ScriptRun& run, common::RunContext& ctx) {
    trimLineEnd(run.rawLine);
    // Tested before expansion, so a macro value starting with ':' or ';' cannot turn a command
    // line into a skipped one.
    if (skippedLine(run.rawLine)) return true;
    expandMacros(ctx, run.rawLine, run.line, run.fromValue);
    std::string prepared;  // the trace shows the line with its prefixes
    if (ctx.traceScripts) prepared = run.line;
    const size_t lineNumber = run.lineNumber;  // a jump moves on to the label's line
    stripPrefixes(run);
    readCommandWord(run);
    if (common::logWanted(ctx, '~')) {
        run.logText.assign("Parsing script command : '").append(run.word).append("'");
        common::writeLog(ctx, '~', run.logText);
    }
    const ScriptCommand* command = findCommand(run.word);
    if (!command) {
        common::writeLog(ctx, '!', "Unknown command '" + run.word + "' in script " + run.fileName);
        if (ctx.traceScripts) {
            traceLine(run, lineNumber, prepared, nullptr);
            traceScriptEnd(run, lineNumber, "unknown command");
        }
        // An unknown command ends this script but not the list.
        return false;
    }
    // A command that needs the message file is passed over once that is gone: its arguments stay
    // unread and the script goes on.
    if (command->fileUse != FileUse::NeedsFile || !messageFileGone(ctx)) {
        readArguments(run, command->arguments);
        command->handler(*command, run, ctx);
    }
    if (ctx.traceScripts) {
        traceLine(run, lineNumber, prepared, command);
        if (run.ended) traceScriptEnd(run, lineNumber, "by " + std::string(command->word));
    }
    return !run.ended;
}

}  // namespace

void runScript(common::RunContext& ctx, const common::ScriptEntry& entry) {
    ScriptRun run;
    run.startTime = common::localNow(ctx);
    run.fileName = entry.fileName.str();
    if (!loadScriptText(run, ctx)) {
        common::failRun(ctx, 5,
                        common::withSystemError("Can't open script " + run.fileName, errno));
    }
    run.rawLine.reserve(kLineMax + 1);
    run.line.reserve(kLineMax + 1);
    run.word.reserve(kLineMax + 1);
    run.logText.reserve(2 * kLineMax);
    if (ctx.traceScripts) traceScriptStart(ctx, run);
    const char* why = nullptr;  // for the trace: why the script ended before its end
    // When executeLine returns false it has traced the end itself; this keeps the end from being
    // traced twice.
    bool toldAlready = false;
    while (readScriptLine(run, ctx)) {
        if (ctx.config.afterDeleteMove != 0 && ctx.message.gone) {
            why = "the message is gone";
            break;
        }
        // Must precede the break test: with "-" pending, a false result turns true here and the
        // script continues.
        applyPendingPrefixes(run);
        if (!run.result && run.breakOnFalse) {
            why = "result false with BREAK in force";
            break;
        }
        if (!executeLine(run, ctx)) {
            toldAlready = true;
            break;
        }
    }
    if (ctx.traceScripts && !toldAlready) {
        if (why)
            traceScriptEnd(run, run.lineNumber, why);
        else
            traceScriptEnd(run, 0, "end of the script");
    }
}

void runScripts(common::RunContext& ctx) {
    for (const common::ScriptEntry& entry : ctx.scriptList) {
        runScript(ctx, entry);
        if (ctx.config.afterDeleteMove == 2 && ctx.message.gone) break;
    }
}

}  // namespace script
