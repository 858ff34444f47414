#include "tracker/analysis.h"

namespace tracker {

void analyseMessage(common::RunContext& ctx) {
    ctx.message.gone = true;
}

}  // namespace tracker
