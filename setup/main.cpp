// pelocfg: the full-screen setup of the control files in the current directory.
#include <unistd.h>

#include <cstdio>

#include "setup/app.h"

int main(int, char* argv[]) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "pelocfg: a terminal is needed (standard input and output)\n");
        return 1;
    }
    finalcut::FStartOptions::getInstance().mouse_support = true;
    char* args[] = {argv[0], nullptr};  // the setup reads no command line
    setup::SetupState state;
    int exitCode = 0;
    {
        setup::SetupApplication app{1, args, state};
        exitCode = app.runMainSequence();
    }  // the application gives the terminal back here
    return exitCode;
}
