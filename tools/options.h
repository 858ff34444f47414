// The command lines of pelondx and pelodump, read with getopt_long.
#pragma once

#include <getopt.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools {

// A long option's code: its short letter plus kLongOption, so that a usage
// error names the spelling that was given.
constexpr int kLongOption = 0x100;
constexpr int kUsageExit = 2;

struct Tool {
    const char* name;
    const char* help;
    // The tool's own options for getopt; -h/--help and -V/--version are added.
    const char* shortOptions;
    std::span<const option> longOptions;
};

// Reports a usage error on stderr with the hint to --help; kUsageExit.
int usageError(const Tool& tool, const std::string& problem);

// Reads the options of `argv`: `take` gets each of the tool's own by its
// short letter and value, and returns false after reporting a usage error.
// The exit code once the line is answered (the help or version shown: 0) or
// wrong (kUsageExit); nullopt with the operands in `operands` otherwise.
std::optional<int> readCommandLine(const Tool& tool, int argc, char** argv,
                                   const std::function<bool(int, const char*)>& take,
                                   std::vector<std::string>& operands);

}  // namespace tools
