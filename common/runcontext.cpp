#include "common/runcontext.h"

namespace common {

void writeLog(RunContext& ctx, char level, std::string_view text) {
    if (ctx.logWriter) ctx.logWriter(ctx, level, text);
}

void fatalExit(RunContext&, int code) { throw FatalExit{code}; }

}  // namespace common
