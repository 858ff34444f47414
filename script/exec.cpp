// EXEC: an outside program, started without a shell and waited for (a dry
// run only looks whether it would start).
#include <string>

#include "script/arguments.h"
#include "script/handlers.h"

namespace script {

// The argument text may carry macro values from a remote sender's message: it
// only ever becomes the program's argument words, split as the unexpanded
// line shows them (a value's quotes group nothing).
void executeProgram(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    const std::string& program = argumentText(run, 0);
    const std::string shown = "'" + program + " " + argumentText(run, 1) + "'";
    const int error = ctx.dryRun ? platform::programStartError(program)
                                 : platform::runProgram(program, argumentWords(run, 1));
    if (error != 0)
        common::writeLog(ctx, '!', "Error Executing " + shown + " error " + std::to_string(error));
    else
        common::logAction(ctx, '@', "Executed " + shown);
}

}  // namespace script
