/*
 * Formats a script run's progress as single lines for standard error. Each entry point builds its
 * line in a string, passing names and script text through appendVisible, and hands it to
 * printTrace. The run is only read, so traceLine reports whatever state the command left in it.
 */
#include "script/trace.h"

#include <cstdio>
#include <string>

#include "common/text.h"

namespace script {

namespace {

const char* truth(bool value) { return value ? "true" : "false"; }

// "<script>:<line>: " ("<script>: " for line 0), control bytes of the name
// made visible.
std::string location(const ScriptRun& run, size_t line) {
    std::string out;
    common::appendVisible(out, run.fileName);
    if (line != 0) out += ':' + std::to_string(line);
    return out + ": ";
}

// Written by length, so a NUL byte would not cut the line, and flushed so that it is out before
// the run goes on.
void printTrace(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The order is fixed, whatever order the flags were set in: pendingOr and pendingNot give "-|".
std::string pendingPrefixes(const ScriptRun& run) {
    std::string marks;
    if (run.pendingNot) marks += '-';
    if (run.pendingAnd) marks += '&';
    if (run.pendingOr) marks += '|';
    if (run.pendingXor) marks += '^';
    return marks;
}

}  // namespace

void traceScriptStart(const common::RunContext& ctx, const ScriptRun& run) {
    std::string line;
    common::appendVisible(line, run.fileName);
    line += ": runs over ";
    common::appendVisible(line, ctx.message.path);
    printTrace(line + "\n");
}

void traceLine(const ScriptRun& run, size_t lineNumber, std::string_view prepared,
               const ScriptCommand* command) {
    std::string line = location(run, lineNumber);
    common::appendVisible(line, prepared);
    line += " -> ";
    if (!command) {
        printTrace(line + "unknown command\n");
        return;
    }
    line.append(command->word);
    line +=
        std::string(": result ") + truth(run.result) + ", previous " + truth(run.previousResult);
    const std::string marks = pendingPrefixes(run);
    if (!marks.empty()) line += ", prefixes " + marks + " act at the next line";
    if (run.lineNumber != lineNumber) line += "; jumped to line " + std::to_string(run.lineNumber);
    printTrace(line + "\n");
}

void traceScriptEnd(const ScriptRun& run, size_t lineNumber, std::string_view why) {
    std::string line = location(run, lineNumber) + "ends: ";
    line.append(why);
    printTrace(line + "\n");
}

}  // namespace script
