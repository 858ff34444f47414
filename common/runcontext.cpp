/*
 * Logging, clock and exit helpers that work on the shared RunContext. Log lines go through
 * writeLog, and a run is ended by the FatalExit that fatalExit throws, so a helper that logs can
 * also throw.
 */
#include "common/runcontext.h"

#include "common/text.h"

namespace common {

void writeLog(RunContext& ctx, char level, std::string_view text) {
    if (level == '!') ++ctx.summary.errors;
    if (ctx.logWriter) ctx.logWriter(ctx, level, text);
    // A failure during a message's work stays noted in logFailed; the next call outside such work
    // ends the run, even if its own line was written.
    if (ctx.workInProgress == 0) endRunIfLogFailed(ctx);
}

void logAction(RunContext& ctx, char level, std::string_view text) {
    ctx.actionLine = true;
    try {
        writeLog(ctx, level, text);
    } catch (...) {
        // writeLog can throw FatalExit; a flag left set would make later lines pass for an
        // action's.
        ctx.actionLine = false;
        throw;
    }
    ctx.actionLine = false;
}

bool wouldExist(const RunContext& ctx, const std::string& path) {
    // `made` wins over `removed`: whoever records a removal must also take the path out of `made`,
    // or it still counts as existing.
    if (ctx.dry.made.count(path) != 0) return true;
    if (ctx.dry.removed.count(path) != 0) return false;
    return platform::fileExists(path);
}

LogSink logSink(RunContext& ctx) {
    return [&ctx](char level, std::string_view text) { writeLog(ctx, level, text); };
}

void endRunIfLogFailed(RunContext& ctx) {
    if (ctx.logFailed) fatalExit(ctx, 7);
}

bool logWanted(const RunContext& ctx, char level) {
    return !ctx.logFilter || ctx.logFilter(ctx, level);
}

const std::tm& localNow(RunContext& ctx) {
    const std::time_t second = platform::now();
    if (second != ctx.localSecond) {
        ctx.local = platform::localTime(second);
        ctx.localSecond = second;
    }
    return ctx.local;
}

void fatalExit(RunContext&, int code, std::string_view reason) {
    throw FatalExit{code, std::string(reason)};
}

void failRun(RunContext& ctx, int code, std::string_view reason) {
    // If the log has failed and no message is in work, this call ends the run with 7 instead of
    // `code`.
    writeLog(ctx, '!', reason);
    fatalExit(ctx, code, reason);
}

bool closeMessageFile(RunContext& ctx) {
    // Taken out of the context first, so the context holds no file afterwards, even when the close
    // fails or writeLog throws.
    std::unique_ptr<platform::File> file = std::move(ctx.message.file);
    if (!file || file->close()) return true;
    writeLog(ctx, '!', "Can't write " + ctx.message.path);
    return false;
}

void reportUnreadDirectory(RunContext& ctx, const platform::FindState& found) {
    if (found.error == 0) return;
    std::string directory = found.directory;
    if (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\'))
        directory.pop_back();
    writeLog(ctx, '!', withSystemError("Can't read directory " + directory, found.error));
}

void stopIfSignalled(RunContext& ctx) {
    int signalNumber = platform::pendingSignal();
    if (signalNumber == 0) return;
    failRun(ctx, 128 + signalNumber, "Interrupted by signal " + std::to_string(signalNumber));
}

}  // namespace common
