// The command lines of pelondx and pelodump, read with getopt_long.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools {

constexpr int kUsageExit = 2;

// One of a tool's own options: -letter and --name, with a value or without.
struct ToolOption {
    char letter;
    const char* name;
    bool takesValue;
};

struct Tool {
    const char* name;
    const char* help;
    std::span<const ToolOption> options;  // -h/--help and -V/--version are added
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
