/*
 * Accepts a command and does nothing, leaving result and message unchanged.
 */
#include "script/handlers.h"

namespace script {

void inactiveAction(const ScriptCommand&, ScriptRun&, common::RunContext&) {}

}  // namespace script
