/*
 * Turns a tool's option table into the two forms getopt_long wants, walks argv with them and
 * passes the tool's own options to the caller's callback. Help and version are only noted during
 * the walk and answered after it, so a usage error anywhere on the line wins over both. The walk
 * uses getopt's process-wide optind, optarg and optopt and does not reset them, so it is meant for
 * one command line per process.
 */
#include "tools/options.h"

#include <getopt.h>

#include <cstdio>

#include "common/msgheader.h"

namespace tools {

namespace {

// A long option's code: its short letter plus kLongOption, so that a usage
// error names the spelling that was given.
constexpr int kLongOption = 0x100;

// The text of getopt's '?' (an unknown option) or ':' (a missing value).
std::string optionProblem(int code, char** argv) {
    // getopt sets optopt to 0 for an unknown long name and to the option's code for a known one; a
    // short option leaves its bare letter, below 0x100.
    const bool isLong = optopt == 0 || optopt >= kLongOption;
    const std::string given =
        isLong ? std::string(argv[optind - 1]) : std::string("-") + static_cast<char>(optopt);
    return code == ':' ? "option " + given + " needs a value" : "unknown option '" + given + "'";
}

}  // namespace

int usageError(const Tool& tool, const std::string& problem) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", tool.name, problem.c_str(), tool.name);
    return kUsageExit;
}

std::optional<int> readCommandLine(const Tool& tool, int argc, char** argv,
                                   const std::function<bool(int, const char*)>& take,
                                   std::vector<std::string>& operands) {
    // A leading ':' keeps getopt from printing problems of its own.
    std::string shortOptions = ":hV";
    std::vector<option> longOptions = {{"help", no_argument, nullptr, kLongOption + 'h'},
                                       {"version", no_argument, nullptr, kLongOption + 'V'}};
    for (const ToolOption& o : tool.options) {
        shortOptions += o.takesValue ? std::string{o.letter, ':'} : std::string{o.letter};
        longOptions.push_back({o.name, o.takesValue ? required_argument : no_argument, nullptr,
                               kLongOption + o.letter});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    bool help = false;
    bool version = false;
    for (int code; (code = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(),
                                       nullptr)) != -1;) {
        // Both spellings meet here: --type arrives as 0x174 and becomes 't' (0x74), while '?' and
        // ':' lie below 0x100 and stay as they are.
        if (code >= kLongOption) code -= kLongOption;
        if (code == '?' || code == ':') return usageError(tool, optionProblem(code, argv));
        if (code == 'h')
            help = true;
        else if (code == 'V')
            version = true;
        else if (!take(code, optarg))
            return kUsageExit;
    }
    if (help) {
        std::fputs(tool.help, stdout);
        return 0;
    }
    if (version) {
        std::printf("%s (Pelorin) %s\n", tool.name, common::kVersionText);
        return 0;
    }
    operands.assign(argv + optind, argv + argc);
    return std::nullopt;
}

}  // namespace tools
