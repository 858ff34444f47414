#include "tracker/driver.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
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
#include "common/decimal.h"
#include "common/loader.h"
#include "common/msgheader.h"
#include "common/runcontext.h"
#include "common/text.h"
#include "mailfmt/unpack.h"
#include "platform/platform.h"
#include "script/removals.h"
#include "script/template.h"
#include "tracker/analysis.h"
#include "tracker/check.h"
#include "tracker/dupehistory.h"
#include "tracker/log.h"
#include "tracker/summary.h"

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
    kTrace = 10,
    kDupeFile = 11,
    kDupeDays = 12,
    kSummaryJson = 13,
    kBusyWait = 14,
    kDryRun = 15
};

struct OptionRow {
    const char* name;
    Option code;
    size_t values;  // the arguments that follow the option as its values
};

// The DOS options, then their Unix spellings and the long options of a check
// and a trace, matched ignoring letter case. -h/--help and -V/--version answer
// before the busy test; -C/--directory is carried out before anything; --check
// takes no lock.
constexpr OptionRow kOptions[] = {{"/H", kHelp, 0},
                                  {"/Q", kQuiet, 0},
                                  {"/F", kScanMaskOption, 1},
                                  {"/S", kOneScript, 1},
                                  {"/U", kUnpack, 2},
                                  {"-h", kUnixHelp, 0},
                                  {"--help", kUnixHelp, 0},
                                  {"-q", kQuiet, 0},
                                  {"--quiet", kQuiet, 0},
                                  {"-f", kScanMaskOption, 1},
                                  {"--mask", kScanMaskOption, 1},
                                  {"-s", kOneScript, 1},
                                  {"--script", kOneScript, 1},
                                  {"-u", kUnpack, 2},
                                  {"--unpack", kUnpack, 2},
                                  {"-V", kVersion, 0},
                                  {"--version", kVersion, 0},
                                  {"-C", kDirectory, 1},
                                  {"--directory", kDirectory, 1},
                                  {"--check", kCheck, 0},
                                  {"--trace", kTrace, 0},
                                  {"-n", kDryRun, 0},
                                  {"--dry-run", kDryRun, 0},
                                  {"--dupe-file", kDupeFile, 1},
                                  {"--dupe-days", kDupeDays, 1},
                                  {"--summary-json", kSummaryJson, 1},
                                  {"--busy-wait", kBusyWait, 1}};

// One option of the command line, or an unknown argument, with its values.
struct Argument {
    Option code;
    const char* text;
    std::span<char*> values;  // fewer than the option takes where the line ends early
    bool complete;
};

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
    " -n, --dry-run - Show the log lines of a run on standard output; change nothing.\n",
    " --dupe-file <file> - Keep the MSGIDs of messages gone from the scan in <file>:\n",
    "   a copy that comes again in a later run is a DUPE.\n",
    " --dupe-days <days> - Days the dupe file keeps a MSGID (default 30).\n",
    " --summary-json <file> - Write the run's counts and exit code to <file> as JSON.\n",
    " --busy-wait <seconds> - Longest wait for a busy system (default 600, 0: none).\n",
};

void printConsole(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

const OptionRow* findOption(std::string_view argument) {
    for (const OptionRow& row : kOptions)
        if (common::equalsIgnoreCase(argument, row.name)) return &row;
    return nullptr;
}

// The command line read once: each option with the values after it.
std::vector<Argument> readArguments(std::span<char*> args) {
    std::vector<Argument> line;
    for (size_t i = 0; i < args.size(); ++i) {
        const OptionRow* row = findOption(args[i]);
        const size_t wanted = row != nullptr ? row->values : 0;
        const size_t present = std::min(wanted, args.size() - 1 - i);
        line.push_back({row != nullptr ? row->code : kUnknownOption, args[i],
                        args.subspan(i + 1, present), present == wanted});
        i += wanted;
    }
    return line;
}

// Every -C/--directory, in order, before anything else. False after a
// directory that cannot be entered (reported on stderr).
bool enterDirectories(std::span<const Argument> line) {
    for (const Argument& a : line) {
        if (a.code == kDirectory && a.complete && !platform::changeDirectory(a.values[0])) {
            std::fprintf(stderr, "pelorun: can't change to directory %s: %s\n", a.values[0],
                         std::strerror(errno));
            return false;
        }
    }
    return true;
}

// -h/--help and -V/--version, which need no lock: the exit code when one of
// them comes before anything that ends the first pass (an unknown argument,
// /H, a missing value).
std::optional<int> answerBeforeLock(std::span<const Argument> line) {
    for (const Argument& a : line) {
        if (a.code == kUnknownOption || a.code == kHelp || !a.complete) return std::nullopt;
        if (a.code == kVersion) return 0;
        if (a.code == kUnixHelp) {
            for (const char* text : kUnixHelpText) printConsole(text);
            return 0;
        }
    }
    return std::nullopt;
}

constexpr uint32_t kMostDupeDays = 36500;
constexpr uint32_t kMostBusyWait = 86400;  // seconds: a day

// The value of an option as a number from `least` to `most`, else the run
// ends with exit code 3.
uint32_t numberValue(common::RunContext& ctx, const Argument& a, uint32_t least, uint32_t most) {
    const std::optional<uint64_t> value = common::digitsValue(a.values[0], most);
    if (!value || *value < least) {
        const std::string reason =
            std::string("Bad value for command line argument : ") + a.text + " " + a.values[0];
        printConsole(reason + "\nTry PELORIN /H.\n");
        common::fatalExit(ctx, 3, reason);
    }
    return static_cast<uint32_t>(*value);
}

// First pass: unknown arguments, help, quiet mode, the dupe file's settings
// and missing values; nothing is applied that needs the configuration.
void checkArguments(common::RunContext& ctx, std::span<const Argument> line) {
    for (const Argument& a : line) {
        if (a.code == kUnknownOption) {
            const std::string reason = std::string("Unknown command line argument : ") + a.text;
            printConsole(reason + "\nTry PELORIN /H.\n");
            common::fatalExit(ctx, 3, reason);
        }
        if (a.code == kHelp) {
            for (const char* text : kHelpText) printConsole(text);
            common::fatalExit(ctx, 0);
        }
        if (a.code == kQuiet) ctx.quietMode = true;
        if (a.code == kTrace) ctx.traceScripts = true;
        if (!a.complete) {
            const std::string reason =
                std::string("Missing value for command line argument : ") + a.text;
            printConsole(reason + "\nTry PELORIN /H.\n");
            common::fatalExit(ctx, 3, reason);
        }
        if (a.code == kDupeFile) ctx.dupeFile.path = a.values[0];
        if (a.code == kDupeDays) ctx.dupeFile.days = numberValue(ctx, a, 1, kMostDupeDays);
        if (a.code == kBusyWait) ctx.busyWaitSeconds = numberValue(ctx, a, 0, kMostBusyWait);
    }
}

void useOneScript(common::RunContext& ctx, std::string_view path) {
    try {
        common::ScriptEntry entry;
        entry.fileName.assign(path);
        ctx.scriptList.assign(1, entry);
    } catch (const std::bad_alloc&) {
        common::failRun(ctx, 2, "Not Enough memmory.");
    }
}

// Second pass: the options that replace configured values, and the unpacking
// of packets. The first pass made sure that every value is there.
void applyArguments(common::RunContext& ctx, std::span<const Argument> line) {
    for (const Argument& a : line) {
        if (a.code == kScanMaskOption) ctx.config.scanMask.assign(a.values[0]);
        if (a.code == kOneScript) useOneScript(ctx, a.values[0]);
        if (a.code == kUnpack && !ctx.dryRun) mailfmt::unpackPackets(ctx, a.values[0], a.values[1]);
    }
}

bool requested(std::span<const Argument> line, Option code) {
    return std::any_of(line.begin(), line.end(),
                       [code](const Argument& a) { return a.code == code; });
}

// What /F, /S and /U ask for, for a check; nothing is carried out.
CheckOptions checkOptions(std::span<const Argument> line) {
    CheckOptions options;
    for (const Argument& a : line) {
        if (a.code == kScanMaskOption) options.scanMask = a.values[0];
        if (a.code == kOneScript) options.script = a.values[0];
        if (a.code == kUnpack) options.unpack.emplace_back(a.values[0], a.values[1]);
    }
    return options;
}

int runCheckStages(common::RunContext& ctx, std::span<const Argument> line) {
    checkArguments(ctx, line);
    return checkNode(ctx, checkOptions(line));
}

// A dry run's stdout holds the log lines alone.
void showProgress(common::RunContext& ctx) {
    if (!ctx.dryRun) ctx.progressPending = true;
    if (ctx.quietMode) return;
    if (!ctx.dryRun) {
        std::string line = "\r" + std::string(79, ' ') + "\rScaning : ";
        common::appendVisible(line, ctx.message.path);
        printConsole(line);
        std::fflush(stdout);
    }
    if (common::logWanted(ctx, '~')) common::writeLog(ctx, '~', "Scaning : " + ctx.message.path);
}

void scanMessages(common::RunContext& ctx) {
    std::string scanMask = ctx.config.scanMask.str();
    platform::PathParts parts = platform::splitPath(scanMask);
    // The search takes either separator; the paths built from its names must open.
    ctx.message.directory = platform::nativeSeparators(parts.drive + parts.directory);
    platform::FindState found;
    if (platform::findFirst(scanMask, platform::kSearchAttributes, found) != 0) {
        common::reportUnreadDirectory(ctx, found);
        common::writeLog(ctx, '^', "Nothing to do");
        return;
    }
    do {
        common::stopIfSignalled(ctx);
        std::string path = ctx.message.directory + found.name;
        ctx.message.path = common::cutText(path);
        showProgress(ctx);
        ++ctx.summary.messages;
        {
            const common::MessageWork work(ctx);
            // Under a cut name another file would be read, moved or deleted.
            if (path.size() > common::kTextMax)
                common::writeLog(ctx, '!', "Can't open this message");
            else if (found.isLink)  // its header would be written elsewhere
                common::writeLog(ctx, '^', "Not a message file, skipped");
            else
                analyseMessage(ctx);
        }
        script::removeWaitingOriginalsWhenDue(ctx);
        common::endRunIfLogFailed(ctx);
    } while (platform::findNext(found) == 0);
    script::removeWaitingOriginals(ctx);
}

// `staleProcess`: the holder of a stale busy file this run took over, or 0;
// reported once the log is configured.
void runStages(common::RunContext& ctx, std::span<const Argument> line, int staleProcess) {
    checkArguments(ctx, line);
    common::loadControlFiles(ctx);
    ctx.summary.begun = true;
    if (staleProcess != 0)
        common::writeLog(
            ctx, '!', "Removing stale pelorin.bsy (process " + std::to_string(staleProcess) + ")");
    loadDupeFile(ctx);
    applyArguments(ctx, line);
    scanMessages(ctx);
    common::stopIfSignalled(ctx);
    printConsole("\n");
    ctx.progressPending = false;
}

// The end of every run that loaded its control files, whatever ended it: the
// dupe file written back, then the summary line (not into a log that could
// not be written). Their lines are for no message in particular.
void finishRun(common::RunContext& ctx, double seconds) {
    if (!ctx.summary.begun) return;
    ctx.message.path.clear();
    if (!ctx.dryRun) saveDupeFile(ctx);
    if (!ctx.logFailed) logRunSummary(ctx, seconds);
}

// --summary-json's file, or nullptr.
const char* summaryJsonPath(std::span<const Argument> line) {
    const char* path = nullptr;
    for (const Argument& a : line)
        if (a.code == kSummaryJson && a.complete) path = a.values[0];
    return path;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(platform::monotonicNow() - start).count();
}

// A run ended by an exception that no part of it handles: one line on stderr,
// after the progress line is ended.
void reportUnexpected(common::RunContext& ctx, const char* what) {
    if (ctx.progressPending) printConsole("\n");
    std::fflush(stdout);
    std::fprintf(stderr, "pelorun: %s\n", what);
}

// Why a run failed, on stderr after everything the console was given, in
// quiet mode too: cron and systemd keep it where the log may not be looked at.
void reportFatalReason(common::RunContext& ctx, std::string_view reason) {
    if (ctx.progressPending && !ctx.quietMode) {
        printConsole("\n");
        ctx.progressPending = false;
    }
    std::fflush(stdout);
    std::string line = "pelorun: ";
    common::appendVisible(line, reason);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

int runToExitCode(common::RunContext& ctx, const std::function<void()>& stages) {
    try {
        stages();
        return 0;
    } catch (const common::FatalExit& fatal) {
        if (!fatal.reason.empty()) reportFatalReason(ctx, fatal.reason);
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
    platform::loadTestSeams();
    const std::span<char*> args(argv + 1, argc > 1 ? static_cast<size_t>(argc - 1) : 0);
    const std::vector<Argument> line = readArguments(args);
    const bool checking = requested(line, kCheck);
    if (!checking) platform::catchTerminationSignals();  // a check writes nothing: it may just end
    if (!enterDirectories(line)) return 3;
    printConsole(std::string(common::kProductName) + " " + common::kVersionText + " - " +
                 script::kCreditText + "\n");
    if (const std::optional<int> exitCode = answerBeforeLock(line)) {
        std::fflush(stdout);
        return *exitCode;
    }

    if (checking) {
        common::RunContext ctx;
        int checkCode = 0;
        // The report on the console says why a check stops; stderr is not told again.
        const int exitCode = runToExitCode(ctx, [&] {
            try {
                checkCode = runCheckStages(ctx, line);
            } catch (common::FatalExit& fatal) {
                fatal.reason.clear();
                throw;
            }
        });
        std::fflush(stdout);
        return exitCode != 0 ? exitCode : checkCode;
    }

    // A dry run takes no lock: it writes nothing a run could meet.
    const bool dryRun = requested(line, kDryRun);
    std::optional<common::BusyLock> lock;
    if (!dryRun) {
        lock.emplace(common::takeBusyLock());
        if (lock->state() == common::BusyState::Busy) {
            printConsole("Pelorin is busy\n");
            return 0;
        }
    }

    const auto start = platform::monotonicNow();
    common::RunContext ctx;
    ctx.dryRun = dryRun;
    if (dryRun) common::hideRecordMarks();
    installLogWriter(ctx);
    int exitCode =
        runToExitCode(ctx, [&] { runStages(ctx, line, lock ? lock->staleProcess() : 0); });
    script::removeWaitingOriginals(ctx);  // what a fatal end left waiting: the copies are whole
    const int endCode = runToExitCode(ctx, [&] { finishRun(ctx, secondsSince(start)); });
    if (exitCode == 0) exitCode = endCode;
    std::fflush(stdout);
    if (const char* json = summaryJsonPath(line);
        json && !dryRun && !writeSummaryJson(json, ctx.summary, secondsSince(start), exitCode))
        std::fprintf(stderr, "pelorun: can't write %s: %s\n", json, std::strerror(errno));
    if (lock) lock->release();
    return exitCode;
}

}  // namespace tracker
