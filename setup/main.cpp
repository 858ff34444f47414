// pelocfg: the full-screen setup of the control files in the current directory,
// and their export to and import from one TOML file.
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "platform/platform.h"
#include "setup/app.h"
#include "setup/commandline.h"

int main(int argc, char* argv[]) {
    platform::loadTestSeams();
    if (const auto exitCode = setup::runCommandLine(argc, argv)) return *exitCode;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "pelocfg: a terminal is needed (standard input and output)\n");
        return 1;
    }
    char* args[] = {argv[0], nullptr};  // the framework sees no command line
    setup::SetupState state;
    try {
        setup::SetupApplication app{1, args, state};
        return app.runMainSequence();
    } catch (const std::exception& error) {  // the terminal is back once the app is gone
        std::fprintf(stderr, "pelocfg: %s\n", error.what());
        return 1;
    }
}
