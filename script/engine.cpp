#include "script/engine.h"

namespace script {

void runScripts(common::RunContext&) {}

}  // namespace script
