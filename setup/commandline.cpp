/*
 * Runs the setup's work that needs no terminal and tells the caller, by an empty result, when the
 * full-screen setup is wanted. The arguments are walked twice: the first pass enters the
 * directories, so that the busy file, the control files and a relative export or import name are
 * looked up there; the second checks the arguments and settles on one action. An export holds the
 * busy lock while it loads and lets go before it writes the text. An import holds it from before
 * the reading until the save is over, and saves only a text without problems. Messages go to
 * stderr, which keeps stdout for the exported text.
 */
#include "setup/commandline.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "common/busyfile.h"
#include "common/msgheader.h"
#include "common/text.h"
#include "platform/platform.h"
#include "setup/core/loadsave.h"
#include "setup/core/textconfig.h"

namespace setup {

namespace {

// kUnknown serves twice: as the answer for an argument that is not in the table, and in
// runCommandLine as "no action chosen yet".
enum Option { kUnknown = 0, kHelp, kVersion, kDirectory, kExport, kImport, kMerge };

constexpr common::Keyword kOptions[] = {{"-h", kHelp},         {"--help", kHelp},
                                        {"-V", kVersion},      {"--version", kVersion},
                                        {"-C", kDirectory},    {"--directory", kDirectory},
                                        {"--export", kExport}, {"--import", kImport},
                                        {"--merge", kMerge},   {nullptr, 0}};

constexpr const char* kHelpText =
    "Usage: pelocfg [options]\n"
    "Without options: the full-screen setup of the control files of the current directory.\n"
    " -h, --help - Display this help message.\n"
    " -V, --version - Display the version line.\n"
    " -C, --directory <dir> - Run in directory <dir>.\n"
    " --export <file> - Write the control files as one TOML file (- for standard output).\n"
    " --import <file> - Write the control files from a TOML file (- for standard input).\n"
    " --merge - With --import: keys and lists the file leaves out keep their values.\n"
    "Exit codes of --export and --import: 0 done, 1 invalid control files or TOML file\n"
    "(nothing written), 2 or 8 out of memory, 3 wrong arguments, 4 pelorin.bsy exists,\n"
    "5 a file could not be written.\n";

// These numbers are promised in kHelpText and must change together with it. The codes 2 and 8
// listed there come from loadSetupFiles and are passed through.
constexpr int kExitInvalid = 1;
constexpr int kExitUsage = 3;
constexpr int kExitBusy = 4;
constexpr int kExitWrite = 5;

// Means stdout to writeTextFile and stdin to readTextFile.
constexpr const char* kStandardStream = "-";

int optionCode(std::string_view argument) {
    return common::lookupKeyword(kOptions, argument, kUnknown, false);
}

// Both passes over the arguments skip the value of such an option, so in "--export -C" the second
// word is a file name and not a directory option. A new option with a value has to be added here.
bool takesValue(int code) { return code == kDirectory || code == kExport || code == kImport; }

// Every line on stderr with its control bytes made visible, as the log has
// them: names from a file or the command line send nothing to the terminal.
void printLine(const std::string& text) {
    std::string line;
    common::appendVisible(line, text);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void complain(const std::string& text) { printLine("pelocfg: " + text); }

// Returns the exit code so that the caller can report and leave in one statement.
int usageError(const std::string& text) {
    complain(text);
    std::fprintf(stderr, "Try pelocfg --help.\n");
    return kExitUsage;
}

// Every -C/--directory, in order; false after one that cannot be entered.
bool enterDirectories(std::span<char*> args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const int code = optionCode(args[i]);
        // A -C without a value is passed over here and reported by runCommandLine, as are unknown
        // arguments. A relative directory counts from the one entered before it: "-C a -C b" ends
        // in a/b.
        if (code == kDirectory && i + 1 < args.size() && !platform::changeDirectory(args[i + 1])) {
            complain(std::string("can't change to directory ") + args[i + 1] + ": " +
                     std::strerror(errno));
            return false;
        }
        if (takesValue(code)) ++i;
    }
    return true;
}

// Message boxes of the loader and saver as lines on stderr; the version
// question is answered No, as nobody is there to answer it.
SetupPrompts consolePrompts() {
    return {[](const std::string& text) { complain(text); },
            [](const std::string& text) {
                // Only the first line is printed, which drops the "Continue ?" of the version
                // question. Without a line break find returns npos and the whole text stays.
                complain(text.substr(0, text.find('\n')));
                return static_cast<int>(cmNo);
            }};
}

bool writeStandardOutput(const std::string& text) {
    // The flush belongs to the result: fwrite may only fill the buffer, and a full disk then shows
    // up when the buffer is written out.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
           std::fflush(stdout) == 0;
}

// Written to a temporary name beside `path` and renamed over it, so that a
// failed export leaves no half-written file. A text that holds a secret gets
// the mode of pelorin.lnk.
bool writeTextFile(const std::string& path, const std::string& text, bool secret) {
    if (path == kStandardStream) return writeStandardOutput(text);
    return platform::replaceFile(
        path, [&text](platform::File& file) { return file.write(text); },
        secret ? std::optional<unsigned>(kLinkFileMode) : std::nullopt);
}

bool readTextFile(const std::string& path, std::string& text) {
    if (path != kStandardStream) return platform::readWholeFile(path, text);
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    // A failed stream leaves no dependable errno, so EIO gives the caller's strerror something to
    // report. The caller looks at it only when this function returns false.
    errno = EIO;
    return !std::cin.bad();
}

// The busy file as the setup takes it: nothing while another run holds it.
// A stale one is taken over and said so.
std::optional<common::BusyLock> takeLock() {
    common::BusyLock lock = common::takeBusyLock();
    if (lock.state() == common::BusyState::Busy) {
        complain("Pelorin is busy");
        return std::nullopt;
    }
    if (lock.staleProcess() != 0)
        complain("Removing stale pelorin.bsy (process " + std::to_string(lock.staleProcess()) +
                 ")");
    // The caller has to keep the returned lock alive for as long as it works on the control files.
    return lock;
}

int exportConfigurationFile(const std::string& path) {
    SetupState state;
    {
        // Declared in an inner block so that the lock ends with the loading; what follows needs
        // only the loaded state.
        std::optional<common::BusyLock> lock = takeLock();
        if (!lock) return kExitBusy;
        if (!platform::fileExists(kConfigFile))
            complain("no pelorin.cfg here: exporting the values of a new setup");
        // With no pelorin.cfg the loader fills in the default configuration and still reads the
        // lists, so the export goes on after the note above.
        if (const auto exitCode = loadSetupFiles(state, consolePrompts())) return *exitCode;
        // A file that could not be read whole would be exported as empty.
        if (!state.unreadFiles.empty()) return kExitInvalid;
    }
    if (writeTextFile(path, exportConfiguration(state), exportHoldsSecret(state))) return 0;
    complain("can't write " + path + ": " + std::strerror(errno));
    return kExitWrite;
}

// The control files as they are, for a merge (whose problems are reported)
// or for the note on what a plain import empties (silently, and none when
// they cannot be read).
std::optional<int> loadCurrentFiles(SetupState& current, ImportMode mode) {
    if (mode == ImportMode::Merge) {
        // A merge builds on the present values, so whatever keeps them from loading whole ends the
        // import before a file is touched.
        if (const auto exitCode = loadSetupFiles(current, consolePrompts())) return exitCode;
        if (current.unreadFiles.empty()) return std::nullopt;
        complain("nothing written");
        return kExitInvalid;
    }
    const SetupPrompts silent{[](const std::string&) {},
                              [](const std::string&) { return static_cast<int>(cmNo); }};
    // Resetting also empties unreadFiles. The import's state is copied from this one, and
    // saveSetupFiles would otherwise skip the files named there. A version mismatch ends up here
    // too, as the silent prompt answers No.
    if (loadSetupFiles(current, silent) || !current.unreadFiles.empty()) current = SetupState{};
    return std::nullopt;
}

void noteEmptiedLists(const SetupState& before, const SetupState& after) {
    for (const EmptiedList& list : emptiedLists(before, after))
        complain(list.name + " emptied: it held " + std::to_string(list.entries) +
                 (list.entries == 1 ? " entry" : " entries") +
                 " (--merge keeps what the file leaves out)");
}

int importConfigurationFile(const std::string& path, ImportMode mode) {
    // Taken before anything is read and held until the function returns, so that loading,
    // importing and saving happen under one lock.
    std::optional<common::BusyLock> lock = takeLock();
    if (!lock) return kExitBusy;
    std::string text;
    if (!readTextFile(path, text)) {
        complain("can't read " + path + ": " + std::strerror(errno));
        return kExitInvalid;
    }
    SetupState current;
    if (const auto exitCode = loadCurrentFiles(current, mode)) return *exitCode;
    // The import changes the copy; `current` stays as it was for the comparison in
    // noteEmptiedLists.
    SetupState state = current;
    const std::vector<ImportProblem> problems = importConfiguration(text, state, mode);
    // All problems are listed, each as "name:line: message", before the import gives up. The save
    // comes later, so one bad line leaves every control file unchanged.
    if (!problems.empty()) {
        const std::string name = path == kStandardStream ? "<stdin>" : path;
        for (const ImportProblem& problem : problems)
            printLine(name + ":" + std::to_string(problem.line) + ": " + problem.message);
        complain("nothing written");
        return kExitInvalid;
    }
    // Exit code 5 does not mean that nothing changed: the saver goes on after a failed file, so
    // others may already be replaced.
    if (!saveSetupFiles(state, consolePrompts())) return kExitWrite;
    // Said only after a successful save, when the entries are really gone from the files.
    if (mode == ImportMode::Replace) noteEmptiedLists(current, state);
    // Only a warning: the files have been saved and the exit code stays 0.
    if (state.domainList.nodes.empty())
        complain("warning: no [[domain]]: pelorun stops with exit code 6 until one is added");
    return 0;
}

}  // namespace

std::optional<int> runCommandLine(int argc, char* argv[]) {
    const std::span<char*> args(argv + 1, argc > 1 ? static_cast<size_t>(argc - 1) : 0);
    if (!enterDirectories(args)) return kExitUsage;
    int action = kUnknown;
    bool merge = false;
    std::string file;
    for (size_t i = 0; i < args.size(); ++i) {
        const int code = optionCode(args[i]);
        if (code == kUnknown) return usageError(std::string("unknown argument ") + args[i]);
        // Checked before the value is used, which is what makes args[i + 1] valid further down.
        if (takesValue(code) && i + 1 >= args.size())
            return usageError(std::string("missing value for ") + args[i]);
        // Help and version end the run where they stand: "--help --bogus" prints the help and
        // returns 0, while "--bogus --help" is a usage error.
        if (code == kHelp) {
            std::fputs(kHelpText, stdout);
            return 0;
        }
        if (code == kVersion) {
            std::printf("%s %s - setup of the control files\n", common::kProductName,
                        common::kVersionText);
            return 0;
        }
        if (code == kMerge) merge = true;
        if (code == kExport || code == kImport) {
            // Refuses the same option given twice as well as a mix of the two.
            if (action != kUnknown) return usageError("one --export or --import at a time");
            action = code;
            file = args[i + 1];
        }
        if (takesValue(code)) ++i;
    }
    // Checked after the loop so that --merge may stand before or after --import.
    if (merge && action != kImport) return usageError("--merge goes with --import");
    if (action == kExport) return exportConfigurationFile(file);
    if (action == kImport)
        return importConfigurationFile(file, merge ? ImportMode::Merge : ImportMode::Replace);
    return std::nullopt;
}

}  // namespace setup
