#include "tracker/driver.h"

#include <cstdio>

#include "common/msgheader.h"

namespace tracker {

int runTracker(int, char**) {
    std::printf("%s %s %s\n", common::kProductName, common::kVersionText,
                "- netmail tracker for FidoNet nodes");
    return 0;
}

}  // namespace tracker
