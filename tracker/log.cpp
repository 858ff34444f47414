#include "tracker/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/loglevel.h"
#include "common/text.h"
#include "platform/platform.h"

namespace tracker {

namespace {

void writeConsole(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void endProgressLine(common::RunContext& ctx) {
    if (!ctx.progressPending) return;
    writeConsole("\n");
    ctx.progressPending = false;
}

// Prefix, text and suffix, their control bytes made visible.
void appendMessage(std::string& out, const common::RunContext& ctx, std::string_view text) {
    common::appendVisible(out, ctx.logPrefix);
    common::appendVisible(out, text);
    common::appendVisible(out, ctx.logSuffix);
}

// The stamp of a line written now: "%2.2d %s %2.2d:%2.2d:%2.2d PLRN ".
const std::string& logStamp(common::RunContext& ctx) {
    const std::tm& local = common::localNow(ctx);
    if (ctx.localSecond == ctx.logStampSecond) return ctx.logStamp;
    char stamp[64];
    int length = std::snprintf(stamp, sizeof stamp, "%2.2d %s %2.2d:%2.2d:%2.2d PLRN ",
                               local.tm_mday, common::monthName(local.tm_mon + 1), local.tm_hour,
                               local.tm_min, local.tm_sec);
    ctx.logStamp.assign(stamp, static_cast<size_t>(length));
    ctx.logStampSecond = ctx.localSecond;
    return ctx.logStamp;
}

// "%c %2.2d %s %2.2d:%2.2d:%2.2d PLRN %s %s%s%s\n", built without a size
// limit; the texts are appended as data, never used as a format, with their
// control bytes made visible, so that the line is exactly one line.
std::string formatLogLine(common::RunContext& ctx, char level, std::string_view text) {
    const std::string& stamp = logStamp(ctx);
    std::string line;
    line.reserve(stamp.size() + ctx.message.path.size() + text.size() + 24);
    line.push_back(level);  // the level may be a NUL
    line.push_back(' ');
    line += stamp;
    common::appendVisible(line, ctx.message.path);
    line += ' ';
    if (ctx.dryRun && ctx.actionLine) line += "(dry run) ";
    appendMessage(line, ctx, text);
    line += '\n';
    return line;
}

// True when the log ends in part of a line, as a run killed while it wrote
// one leaves it; the next line then starts on a line of its own.
bool endsInPartOfALine(platform::File& file) {
    const int64_t length = file.size();
    return length > 0 && file.seek(length - 1) && file.getByte() != '\n';
}

// The first failure of the run is told on stderr; every one is recorded for
// the driver, which ends the run with 7.
void recordFailure(common::RunContext& ctx, const std::string& logPath, int error) {
    if (!ctx.logFailed) {
        std::fflush(stdout);
        std::fprintf(stderr, "pelorun: can't write %s: %s\n", logPath.c_str(),
                     std::strerror(error));
    }
    ctx.logFailed = true;
}

// The log open for appending: the file kept open by an earlier line while
// its path still names it, else the path opened afresh (the file a rotation
// moved aside is let go). nullptr with errno when it cannot be opened.
platform::File* openLog(common::RunContext& ctx, const std::string& logPath) {
    if (ctx.logFile) {
        platform::FileIdentity named;
        if (ctx.logFilePath == logPath && platform::fileIdentity(logPath, named) &&
            named.device == ctx.logFileIdentity.device && named.inode == ctx.logFileIdentity.inode)
            return ctx.logFile.get();
        ctx.logFile.reset();
    }
    std::unique_ptr<platform::File> file = platform::openFile(logPath, "a+b");
    if (!file) return nullptr;
    const int error = errno;
    if (!file->identity(ctx.logFileIdentity)) ctx.logFileIdentity = {};  // checked again next line
    errno = error;
    ctx.logFilePath = logPath;
    ctx.logFile = std::move(file);
    return ctx.logFile.get();
}

}  // namespace

void writeLogLine(common::RunContext& ctx, char level, std::string_view text) {
    if (!logMaskPasses(ctx, level)) return;
    const common::LogLevel info = common::logLevelFor(level);

    std::string logPath = ctx.config.logFile.str();
    platform::File* file = openLog(ctx, logPath);
    if (!file) {
        const int error = errno;
        if (!ctx.logFailed) {
            endProgressLine(ctx);
            writeConsole("Fatal : Can't Open/Create Log File " + logPath + "\n");
        }
        recordFailure(ctx, logPath, error);
        return;
    }
    if (!ctx.logEndChecked) {
        ctx.logEndChecked = true;
        if (endsInPartOfALine(*file)) file->write("\n");
    }
    // Flushed line by line: the log is whole at every moment, as closing it did.
    const bool written = file->write(formatLogLine(ctx, level, text)) && file->flush();
    if (!written) {
        recordFailure(ctx, logPath, errno);
        ctx.logFile.reset();  // the next line opens it afresh
    }

    if (!ctx.quietMode) {
        endProgressLine(ctx);
        std::string echo(info.category);
        echo += " : ";
        appendMessage(echo, ctx, text);
        echo += '\n';
        writeConsole(echo);
    }
    ctx.logPrefix.clear();
    ctx.logSuffix.clear();
}

void writeDryRunLine(common::RunContext& ctx, char level, std::string_view text) {
    if (!logMaskPasses(ctx, level)) return;
    writeConsole(formatLogLine(ctx, level, text));
    ctx.logPrefix.clear();
    ctx.logSuffix.clear();
}

bool logMaskPasses(const common::RunContext& ctx, char level) {
    return (ctx.config.logMask & common::logLevelFor(level).maskBit) != 0;
}

void installLogWriter(common::RunContext& ctx) {
    ctx.logWriter = ctx.dryRun ? writeDryRunLine : writeLogLine;
    ctx.logFilter = logMaskPasses;
}

}  // namespace tracker
