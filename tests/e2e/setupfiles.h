// Control-file contents that the setup's end-to-end tests compare with.
#pragma once

#include <string>

#include "fixtures/layout.h"

namespace e2e {

// The configuration the setup starts with when there is no pelorin.cfg.
inline fixtures::CfgFields setupDefaultFields() {
    fixtures::CfgFields f;
    f.scanMask = "*.msg";
    f.logFile = "pelorin.log";
    f.utcOffset = "+3";
    f.sysopName = "SysOp";
    f.insertIntl = 1;
    f.uueDepth = 5;
    f.afterDeleteMove = 2;
    f.logMask = 0x017F;
    f.clearBeforePack = 0x47EC;
    return f;
}

// Laid bytes as the text that a sandbox file reads back as.
inline std::string bytes(const fixtures::Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace e2e
