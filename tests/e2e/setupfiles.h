// Control-file contents that the setup's end-to-end tests compare with.
#pragma once

#include <string>

#include "fixtures/layout.h"

namespace e2e {

// The configuration the setup starts with when there is no pelorin.cfg.
inline fixtures::CfgFields setupDefaultFields() { return fixtures::setupDefaultCfg(); }

// Laid bytes as the text that a sandbox file reads back as.
inline std::string bytes(const fixtures::Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace e2e
