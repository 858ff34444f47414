/*
 * Looks over the control files, directories and scripts a run would use and reports what would go
 * wrong, without carrying out the run. checkNode loads the control files into the run context,
 * lays the command-line values over them, then hands the context and one shared NodeCheck to a
 * series of checks that append to its problem list. The list is printed at the end, or sooner when
 * the loader ends with a fatal exit. Several checks build their text from errno, so they depend on
 * the platform call that failed just before.
 */
#include "tracker/check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "common/address.h"
#include "common/loader.h"
#include "common/text.h"
#include "platform/platform.h"
#include "script/check.h"

namespace tracker {

namespace {

// The one fatal exit of the loader that loadForCheck recovers from; other codes end the check.
constexpr int kNoDomainExit = 6;
constexpr const char* kAddressExample = "an address such as 2:5020/1042";

// `location` is a file name, or "pelorun" for command-line values and for lines the engine logged.
struct Problem {
    std::string location;
    size_t line;  // 0: the file as a whole
    std::string text;
};

// Problems stay in the order they were found, and whether there are any decides the exit code.
// `scripts` counts the distinct names tried, including those that could not be opened.
struct NodeCheck {
    std::vector<Problem> problems;
    size_t scripts = 0;

    void add(std::string location, std::string text, size_t line = 0) {
        problems.push_back({std::move(location), line, std::move(text)});
    }
};

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }
// Reads errno at the moment of the call, so another library call between the failure and this one
// can change the text.
std::string systemError() { return std::strerror(errno); }

void printProblems(const NodeCheck& check) {
    std::string out;
    for (const Problem& problem : check.problems) {
        common::appendVisible(out, problem.location);
        if (problem.line != 0) out += ':' + std::to_string(problem.line);
        out += ": ";
        common::appendVisible(out, problem.text);
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

// 1 gives "1 script"; 0 and 2 give "0 scripts" and "2 scripts".
std::string counted(size_t n, const char* thing) {
    return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

void printSummary(const NodeCheck& check) {
    std::string line = "Checked the configuration and " + counted(check.scripts, "script") + ": ";
    line += check.problems.empty() ? "no problems" : counted(check.problems.size(), "problem");
    std::printf("%s.\n", line.c_str());
}

// Relies on the loader's line about the domain file being the last one recorded, so call it before
// anything else is added. The emptiness test matters because pop_back on an empty vector is
// undefined.
void reportNoDomain(NodeCheck& check) {
    // The loader's line about pelorin.dmn, said again with what to do.
    if (!check.problems.empty()) check.problems.pop_back();
    const bool missing = platform::pathKind("pelorin.dmn") == platform::PathKind::Missing;
    check.add("pelorin.dmn",
              std::string(missing ? "missing" : "holds no whole domain record") +
                  ": a run stops here with exit code 6; add a domain with its outbound in"
                  " pelocfg (Packing, Domains and Outbounds)");
}

// The loader as a run calls it. Its '!' lines come before its fatal exits and
// are problems; its warnings (pelorin.ndx, pelorin.msk) are told by the checks
// below, which know about /S.
void loadForCheck(common::RunContext& ctx, NodeCheck& check) {
    // The lambda holds a reference to `check`, so it must be gone from the context before `check`
    // is destroyed; WriterReset sees to that.
    ctx.logWriter = [&check](common::RunContext&, char level, std::string_view text) {
        if (level == '!') check.add("pelorun", std::string(text));
    };
    // Two nested blocks, because the inner handler goes on loading: a fatal exit thrown by that
    // second part, or rethrown there, is caught only by the outer handler.
    try {
        try {
            common::loadControlFiles(ctx);
        } catch (const common::FatalExit& fatal) {
            if (fatal.code != kNoDomainExit) throw;
            reportNoDomain(check);
            // The exit cut the load short, so these two lists are loaded here to give
            // checkAddresses and checkLinks their entries.
            common::loadAkaList(ctx);
            common::loadLinkList(ctx);
        }
    } catch (const common::FatalExit&) {
        // The exception skips the printing in checkNode, so what was found so far must be shown
        // here; no summary line follows.
        printProblems(check);
        throw;
    }
    // From here on every line that a check makes the engine log is a problem.
    ctx.logWriter = [&check](common::RunContext&, char, std::string_view text) {
        check.add("pelorun", std::string(text));
    };
}

void checkLoadedLists(const common::RunContext& ctx, const CheckOptions& options,
                      NodeCheck& check) {
    if (ctx.nodeIndex.empty()) {
        const bool missing = platform::pathKind("pelorin.ndx") == platform::PathKind::Missing;
        check.add("pelorin.ndx", std::string(missing ? "missing" : "cannot be opened") +
                                     ": every address counts as unlisted; compile the nodelist"
                                     " with pelondx");
    }
    // /S brings its own script, so an empty list matters only without it.
    if (ctx.scriptList.empty() && !options.script) {
        const bool missing = platform::pathKind("pelorin.msk") == platform::PathKind::Missing;
        check.add("pelorin.msk", std::string(missing ? "missing" : "holds no whole script entry") +
                                     ": no script runs; add scripts in pelocfg (Scripts, Scripts)");
    }
}

// "" when `directory` is a directory; else why not.
std::string directoryFault(const std::string& directory) {
    switch (platform::pathKind(directory)) {
        case platform::PathKind::Directory:
            return {};
        case platform::PathKind::File:
            return "is not a directory";
        case platform::PathKind::Missing:
            break;
    }
    // Missing can also stand for a path that could not be looked up. The errno left by pathKind
    // tells the two apart: ENOENT is plain absence, anything else gets the system's text.
    return errno == ENOENT ? "does not exist" : systemError();
}

std::string directoryPart(std::string_view path) {
    const platform::PathParts parts = platform::splitPath(path);
    const std::string directory = platform::nativeSeparators(parts.drive + parts.directory);
    // A bare mask or file name has no directory part and means the current directory.
    return directory.empty() ? "." : directory;
}

void checkScanMask(const common::RunContext& ctx, const CheckOptions& options, NodeCheck& check) {
    // A mask given with /F is blamed on the command line, not on the configuration file.
    const std::string where = options.scanMask ? "pelorun" : "pelorin.cfg";
    const std::string mask = ctx.config.scanMask.str();
    if (mask.empty()) {
        // Without this return the empty mask would be taken for the current directory and pass.
        check.add(where, "the scan mask is empty: a run finds nothing to do");
        return;
    }
    const std::string directory = directoryPart(mask);
    if (const std::string fault = directoryFault(directory); !fault.empty())
        check.add(where,
                  "scan mask " + quoted(mask) + ": directory " + quoted(directory) + " " + fault);
}

// "" when a log file at `path` can be opened for appending; else why not.
// Nothing is created: the directory of a missing file must take new files.
std::string logFileFault(const std::string& path) {
    switch (platform::pathKind(path)) {
        case platform::PathKind::Directory:
            return "it is a directory";
        case platform::PathKind::File:
            return platform::mayWrite(path) ? std::string() : systemError();
        case platform::PathKind::Missing:
            break;
    }
    // Only a file that is truly absent goes on to the test of its directory; any other lookup
    // failure is the answer itself.
    if (errno != ENOENT) return systemError();
    const std::string directory = directoryPart(path);
    if (const std::string fault = directoryFault(directory); !fault.empty())
        return "its directory " + quoted(directory) + " " + fault;
    return platform::mayWrite(directory) ? std::string() : "it cannot be created: " + systemError();
}

void checkLogFile(const common::RunContext& ctx, NodeCheck& check) {
    const std::string path = ctx.config.logFile.str();
    if (path.empty()) {
        check.add("pelorin.cfg", "no log file is set: a run stops with exit code 7");
        return;
    }
    if (const std::string fault = logFileFault(path); !fault.empty())
        check.add("pelorin.cfg", "log file " + quoted(path) + " cannot be opened for appending (" +
                                     fault + "): a run stops with exit code 7");
}

void checkDomains(const common::RunContext& ctx, NodeCheck& check) {
    // Each domain gets at most one problem, as each test makes sense only once the one before it
    // has passed: set, then a directory, then writable.
    for (const common::DomainRecord& domain : ctx.domainList) {
        const std::string what = "domain " + quoted(domain.name.str()) + ": outbound ";
        const std::string outbound = platform::nativeSeparators(domain.outbound.str());
        if (outbound.empty()) {
            check.add("pelorin.dmn", what + "directory is not set");
        } else if (const std::string fault = directoryFault(outbound); !fault.empty()) {
            check.add("pelorin.dmn",
                      std::string(what).append(quoted(outbound)).append(" ").append(fault));
        } else if (!platform::mayWrite(outbound)) {
            check.add("pelorin.dmn",
                      what + quoted(outbound) + " is not writable: " + systemError());
        }
    }
}

// The text without the blanks and tabs around it, as the setup reads a number.
std::string trimmedBlanks(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t");
    // Text of blanks alone ends here; substr with npos as its start would throw.
    if (start == std::string_view::npos) return {};
    // For " 12\t" the start is 1 and the last kept index is 2, so the length is 2 - 1 + 1 = 2 and
    // the result "12".
    return std::string(text.substr(start, text.find_last_not_of(" \t") - start + 1));
}

void checkAddresses(const common::RunContext& ctx, NodeCheck& check) {
    const std::string main = ctx.config.mainAddress.str();
    if (main.empty())
        check.add("pelorin.cfg", "no main address is set");
    else if (!common::isAddressText(main))
        check.add("pelorin.cfg",
                  "main address " + quoted(main) + " does not parse (" + kAddressExample + ")");
    // Entries are told by their position, counted from 1; sound entries count too, so the number
    // matches the place in the list.
    size_t number = 0;
    for (const common::AkaRecord& aka : ctx.akaList) {
        const std::string which = "AKA " + std::to_string(++number) + ": ";
        const std::string address = aka.address.str();
        if (address.empty())
            check.add("pelorin.aka", which + "no address is set");
        else if (!common::isAddressText(address))
            check.add("pelorin.aka", which + "address " + quoted(address) + " does not parse (" +
                                         kAddressExample + ")");
        for (const auto& [name, text] :
             {std::pair{"zone", aka.zone.str()}, {"net", aka.net.str()}}) {
            const std::string value = trimmedBlanks(text);
            // A blank zone or net counts as not set and is accepted. The test sees the trimmed
            // value, while the message quotes the text as configured.
            if (!value.empty() && !common::isAddressNumber(value))
                check.add("pelorin.aka",
                          which + name + " " + quoted(text) + " is not a number from 0 to 65535");
        }
    }
}

// Only the address of a link is told: its password is a secret.
void checkLinks(const common::RunContext& ctx, NodeCheck& check) {
    size_t number = 0;
    for (const common::LinkRecord& link : ctx.linkList) {
        const std::string which = "link " + std::to_string(++number) + ": ";
        const std::string address = link.address.str();
        if (address.empty())
            check.add("pelorin.lnk", which + "no address is set: the link is never used");
        else if (!common::isAddressText(address))
            check.add("pelorin.lnk", which + "address " + quoted(address) + " does not parse (" +
                                         kAddressExample + "): the link is never used");
    }
}

void checkUnpackDirectories(const CheckOptions& options, NodeCheck& check) {
    // Both directories of each /U pair must exist already; a pair can give two problems.
    for (const auto& [packets, netmail] : options.unpack)
        for (const std::string& directory : {packets, netmail})
            if (const std::string fault = directoryFault(directory); !fault.empty())
                check.add("pelorun", "/U: directory " + quoted(directory) + " " + fault);
}

void checkScripts(common::RunContext& ctx, NodeCheck& check) {
    std::set<std::string> checked;
    for (const common::ScriptEntry& entry : ctx.scriptList) {
        const std::string name = entry.fileName.str();
        // Several entries may name the same script; it is checked and counted once, so its
        // problems are not repeated. Names are compared exactly, letter case included.
        if (!checked.insert(name).second) continue;
        ++check.scripts;
        // Entries without a name share the empty string in the set, so they give one problem
        // together, however many there are.
        if (name.empty()) {
            check.add("pelorin.msk", "an entry names no script: a run stops with exit code 5");
            continue;
        }
        // Problems with a line number come through the callback under the script's name; lines
        // logged through the context during the check are recorded under "pelorun".
        const bool opened = script::checkScript(
            ctx, name, [&](size_t line, const std::string& text) { check.add(name, text, line); });
        if (!opened)
            check.add(name,
                      "cannot be opened (" + systemError() + "): a run stops with exit code 5");
    }
}

// Takes the check's log writer away again, however the check ends.
struct WriterReset {
    // The destructor also runs when a fatal exit passes through checkNode, so the caller never
    // gets back a context whose writer points at a destroyed NodeCheck.
    common::RunContext& ctx;
    ~WriterReset() { ctx.logWriter = nullptr; }
};

}  // namespace

int checkNode(common::RunContext& ctx, const CheckOptions& options) {
    NodeCheck check;
    // Declared after `check` and therefore destroyed before it: the writer is cleared while the
    // list it refers to still exists.
    const WriterReset reset{ctx};
    loadForCheck(ctx, check);
    // Has to follow the load, which fills in the configured mask that /F replaces.
    if (options.scanMask) ctx.config.scanMask.assign(*options.scanMask);
    checkLoadedLists(ctx, options, check);
    if (options.script) {
        common::ScriptEntry entry;
        entry.fileName.assign(*options.script);
        // Replaces the whole loaded list, so checkScripts sees this script alone.
        ctx.scriptList.assign(1, entry);
    }
    checkScanMask(ctx, options, check);
    checkLogFile(ctx, check);
    checkDomains(ctx, check);
    checkAddresses(ctx, check);
    checkLinks(ctx, check);
    checkUnpackDirectories(options, check);
    checkScripts(ctx, check);
    printProblems(check);
    printSummary(check);
    // Reached only when the load did not end in a fatal exit; such an exit leaves as an exception
    // carrying its own code.
    return check.problems.empty() ? 0 : 9;
}

}  // namespace tracker
