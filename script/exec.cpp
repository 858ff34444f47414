// EXEC: an outside program, started without a shell and waited for.
#include <string>

#include "script/arguments.h"
#include "script/handlers.h"

namespace script {

// The argument text may carry macro values from a remote sender's message: it
// only ever becomes the program's argument words.
void executeProgram(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    std::string program;
    readWord(run, program);
    const std::string arguments(readRestOfLine(run));
    const std::string shown = "'" + program + " " + arguments + "'";
    const int error = platform::runProgram(program, platform::splitArguments(arguments));
    if (error != 0)
        common::writeLog(ctx, '!', "Error Executing " + shown + " error " + std::to_string(error));
    else
        common::writeLog(ctx, '@', "Executed " + shown);
}

}  // namespace script
