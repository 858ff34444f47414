// pelocfg's command line: -C/--directory, --help, --version, and the text
// configuration's --export and --import, which run without a terminal.
#pragma once

#include <optional>

namespace setup {

// Carries out the command line. Returns the exit code when the program is
// done, or nothing when the full-screen setup is to run (no arguments but
// directories). Every -C is carried out first, in order.
std::optional<int> runCommandLine(int argc, char* argv[]);

}  // namespace setup
