#include "tracker/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/busyfile.h"
#include "common/loader.h"
#include "common/msgheader.h"
#include "common/runcontext.h"
#include "common/text.h"
#include "mailfmt/unpack.h"
#include "platform/platform.h"
#include "script/template.h"
#include "tracker/analysis.h"
#include "tracker/check.h"
#include "tracker/log.h"

namespace tracker {

namespace {

enum Option {
    kUnknownOption = 0,
    kHelp = 1,
    kQuiet = 2,
    kScanMaskOption = 3,
    kOneScript = 4,
    kUnpack = 5,
    kUnixHelp = 6,
    kVersion = 7,
    kDirectory = 8,
    kCheck = 9,
    kTrace = 10
};

// The DOS options, then their Unix spellings and the long options of a check
// and a trace. -h/--help and -V/--version answer before the busy test;
// -C/--directory is carried out before anything; --check takes no lock.
constexpr common::Keyword kOptions[] = {{"/H", kHelp},
                                        {"/Q", kQuiet},
                                        {"/F", kScanMaskOption},
                                        {"/S", kOneScript},
                                        {"/U", kUnpack},
                                        {"-h", kUnixHelp},
                                        {"--help", kUnixHelp},
                                        {"-q", kQuiet},
                                        {"--quiet", kQuiet},
                                        {"-f", kScanMaskOption},
                                        {"--mask", kScanMaskOption},
                                        {"-s", kOneScript},
                                        {"--script", kOneScript},
                                        {"-u", kUnpack},
                                        {"--unpack", kUnpack},
                                        {"-V", kVersion},
                                        {"--version", kVersion},
                                        {"-C", kDirectory},
                                        {"--directory", kDirectory},
                                        {"--check", kCheck},
                                        {"--trace", kTrace},
                                        {nullptr, 0}};

constexpr const char* kHelpText[] = {
    "Command line arguments:\n",
    " /H - Display this help message.\n",
    " /Q - Quiet mode.\n",
    " /F <mask> - Scan files using <mask> instead of configuration file mask.\n",
    " /S <script> - Execute only one script <script>.\n",
    " /U <fromdir> <todir> - Unpack PKT from directory <fromdir> to directory <todir>.\n",
};

constexpr const char* kUnixHelpText[] = {
    "Usage: pelorun [options]\n",
    " /H, -h, --help - Display this help message.\n",
    " /Q, -q, --quiet - Quiet mode.\n",
    " /F, -f, --mask <mask> - Scan files using <mask> instead of configuration file mask.\n",
    " /S, -s, --script <script> - Execute only one script <script>.\n",
    " /U, -u, --unpack <fromdir> <todir> - Unpack PKT from <fromdir> to <todir>.\n",
    " -V, --version - Display the version line.\n",
    " -C, --directory <dir> - Run in directory <dir>.\n",
    " --check - Report problems of the configuration and the scripts; change nothing.\n",
    " --trace - Show every script line, its command and its result on standard error.\n",
};

void printConsole(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int optionCode(std::string_view argument) {
    return common::lookupKeyword(kOptions, argument, kUnknownOption, false);
}

// How many arguments follow an option as its values.
size_t valueCount(int code) {
    if (code == kScanMaskOption || code == kOneScript) return 1;
    if (code == kUnpack) return 2;
    if (code == kDirectory) return 1;
    return 0;
}

bool hasValues(std::span<char*> args, size_t i, int code) {
    return args.size() - 1 - i >= valueCount(code);
}

// Every -C/--directory, in order, before anything else. False after a
// directory that cannot be entered (reported on stderr).
bool enterDirectories(std::span<char*> args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const int code = optionCode(args[i]);
        if (code == kDirectory && hasValues(args, i, code) &&
            !platform::changeDirectory(args[i + 1])) {
            std::fprintf(stderr, "pelorun: can't change to directory %s: %s\n", args[i + 1],
                         std::strerror(errno));
            return false;
        }
        i += valueCount(code);
    }
    return true;
}

// -h/--help and -V/--version, which need no lock: the exit code when one of
// them comes before anything that ends the first pass (an unknown argument,
// /H, a missing value).
std::optional<int> answerBeforeLock(std::span<char*> args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const int code = optionCode(args[i]);
        if (code == kUnknownOption || code == kHelp || !hasValues(args, i, code))
            return std::nullopt;
        if (code == kVersion) return 0;
        if (code == kUnixHelp) {
            for (const char* line : kUnixHelpText) printConsole(line);
            return 0;
        }
        i += valueCount(code);
    }
    return std::nullopt;
}

// First pass: unknown arguments, help, quiet mode and missing values; nothing
// is applied that needs the configuration.
void checkArguments(common::RunContext& ctx, std::span<char*> args) {
    for (size_t i = 0; i < args.size(); ++i) {
        int code = optionCode(args[i]);
        if (code == kUnknownOption) {
            printConsole(std::string("Unknown command line argument : ") + args[i] +
                         "\nTry PELORIN /H.\n");
            common::fatalExit(ctx, 3);
        }
        if (code == kHelp) {
            for (const char* line : kHelpText) printConsole(line);
            common::fatalExit(ctx, 0);
        }
        if (code == kQuiet) ctx.quietMode = true;
        if (code == kTrace) ctx.traceScripts = true;
        if (!hasValues(args, i, code)) {
            printConsole(std::string("Missing value for command line argument : ") + args[i] +
                         "\nTry PELORIN /H.\n");
            common::fatalExit(ctx, 3);
        }
        i += valueCount(code);
    }
}

void useOneScript(common::RunContext& ctx, std::string_view path) {
    try {
        common::ScriptEntry entry;
        entry.fileName.assign(path);
        ctx.scriptList.assign(1, entry);
    } catch (const std::bad_alloc&) {
        common::writeLog(ctx, '!', "Not Enough memmory.");
        common::fatalExit(ctx, 2);
    }
}

// Second pass: the options that replace configured values, and the unpacking
// of packets. The first pass made sure that every value is there.
void applyArguments(common::RunContext& ctx, std::span<char*> args) {
    for (size_t i = 0; i < args.size(); ++i) {
        int code = optionCode(args[i]);
        if (code == kScanMaskOption) ctx.config.scanMask.assign(args[i + 1]);
        if (code == kOneScript) useOneScript(ctx, args[i + 1]);
        if (code == kUnpack) mailfmt::unpackPackets(ctx, args[i + 1], args[i + 2]);
        i += valueCount(code);
    }
}

// --check among the options, values skipped as the first pass skips them.
bool checkRequested(std::span<char*> args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const int code = optionCode(args[i]);
        if (code == kCheck) return true;
        i += valueCount(code);
    }
    return false;
}

// What /F, /S and /U ask for, for a check; nothing is carried out.
CheckOptions checkOptions(std::span<char*> args) {
    CheckOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const int code = optionCode(args[i]);
        if (code == kScanMaskOption) options.scanMask = args[i + 1];
        if (code == kOneScript) options.script = args[i + 1];
        if (code == kUnpack) options.unpack.emplace_back(args[i + 1], args[i + 2]);
        i += valueCount(code);
    }
    return options;
}

int runCheckStages(common::RunContext& ctx, std::span<char*> args) {
    checkArguments(ctx, args);
    return checkNode(ctx, checkOptions(args));
}

void showProgress(common::RunContext& ctx) {
    ctx.progressPending = true;
    if (ctx.quietMode) return;
    std::string line = "\r" + std::string(79, ' ') + "\rScaning : ";
    common::appendVisible(line, ctx.message.path);
    printConsole(line);
    std::fflush(stdout);
    if (common::logWanted(ctx, '~')) common::writeLog(ctx, '~', "Scaning : " + ctx.message.path);
}

void scanMessages(common::RunContext& ctx) {
    std::string scanMask = ctx.config.scanMask.str();
    platform::PathParts parts = platform::splitPath(scanMask);
    // The search takes either separator; the paths built from its names must open.
    ctx.message.directory = platform::nativeSeparators(parts.drive + parts.directory);
    platform::FindState found;
    if (platform::findFirst(scanMask, platform::kSearchAttributes, found) != 0) {
        common::writeLog(ctx, '^', "Nothing to do");
        return;
    }
    do {
        common::stopIfSignalled(ctx);
        std::string path = ctx.message.directory + found.name;
        ctx.message.path = common::cutText(path);
        showProgress(ctx);
        // Under a cut name another file would be read, moved or deleted.
        if (path.size() > common::kTextMax)
            common::writeLog(ctx, '!', "Can't open this message");
        else
            analyseMessage(ctx);
    } while (platform::findNext(found) == 0);
}

// `staleProcess`: the holder of a stale busy file this run took over, or 0;
// reported once the log is configured.
void runStages(common::RunContext& ctx, std::span<char*> args, int staleProcess) {
    checkArguments(ctx, args);
    common::loadControlFiles(ctx);
    if (staleProcess != 0)
        common::writeLog(
            ctx, '!', "Removing stale pelorin.bsy (process " + std::to_string(staleProcess) + ")");
    applyArguments(ctx, args);
    scanMessages(ctx);
    common::stopIfSignalled(ctx);
    printConsole("\n");
}

// A run ended by an exception that no part of it handles: one line on stderr,
// after the progress line is ended.
void reportUnexpected(common::RunContext& ctx, const char* what) {
    if (ctx.progressPending) printConsole("\n");
    std::fflush(stdout);
    std::fprintf(stderr, "pelorun: %s\n", what);
}

}  // namespace

int runToExitCode(common::RunContext& ctx, const std::function<void()>& stages) {
    try {
        stages();
        return 0;
    } catch (const common::FatalExit& fatal) {
        return fatal.code;
    } catch (const std::bad_alloc&) {
        // Memory ran out where no message is named: end with the memory exit
        // code rather than abort, so that no busy file is left behind.
        return 2;
    } catch (const std::exception& error) {
        reportUnexpected(ctx, error.what());
    } catch (...) {
        reportUnexpected(ctx, "unknown exception");
    }
    return 1;
}

int runTracker(int argc, char** argv) {
    platform::loadFaultsFromEnvironment();
    const std::span<char*> args(argv + 1, argc > 1 ? static_cast<size_t>(argc - 1) : 0);
    const bool checking = checkRequested(args);
    if (!checking) platform::catchTerminationSignals();  // a check writes nothing: it may just end
    if (!enterDirectories(args)) return 3;
    printConsole(std::string(common::kProductName) + " " + common::kVersionText + " - " +
                 script::kCreditText + "\n");
    if (const std::optional<int> exitCode = answerBeforeLock(args)) {
        std::fflush(stdout);
        return *exitCode;
    }

    if (checking) {
        common::RunContext ctx;
        int checkCode = 0;
        const int exitCode = runToExitCode(ctx, [&] { checkCode = runCheckStages(ctx, args); });
        std::fflush(stdout);
        return exitCode != 0 ? exitCode : checkCode;
    }

    common::BusyLock lock = common::takeBusyLock();
    if (lock.state() == common::BusyState::Busy) {
        printConsole("Pelorin is busy\n");
        return 0;
    }

    common::RunContext ctx;
    installLogWriter(ctx);
    const int exitCode = runToExitCode(ctx, [&] { runStages(ctx, args, lock.staleProcess()); });
    std::fflush(stdout);
    lock.release();
    return exitCode;
}

}  // namespace tracker
