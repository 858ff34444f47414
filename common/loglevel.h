// The log's level characters: the category each shows on the console and its
// bit in the configured log mask.
#pragma once

#include <cstdint>

namespace common {

struct LogLevel {
    const char* category;  // name shown on the console
    uint16_t maskBit;      // bit in MainConfig::logMask
};

// Category and mask bit of a level character; unknown characters are "Unknown".
LogLevel logLevelFor(char level);

}  // namespace common
