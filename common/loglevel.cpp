/*
 * Finds a level character's category and mask bit by a linear search of a small constant table,
 * with a fallback for the rest.
 */
#include "common/loglevel.h"

#include <array>

namespace common {

namespace {

struct LevelRow {
    char level;
    LogLevel info;
};

constexpr std::array<LevelRow, 9> kLevels = {{
    {'!', {"Error", 0x0001}},
    {'^', {"Warning", 0x0002}},
    {'-', {"User", 0x0004}},
    {'#', {"Netmail", 0x0008}},
    {'+', {"BSO", 0x0010}},
    {'&', {"Semaphore", 0x0020}},
    {'%', {"File", 0x0040}},
    {'~', {"Debug", 0x0080}},
    {'@', {"External", 0x0100}},
}};

// Has a bit of its own, outside those in kLevels, so it shares none with a known level.
constexpr LogLevel kUnknownLevel = {"Unknown", 0x0200};

}  // namespace

LogLevel logLevelFor(char level) {
    for (const LevelRow& row : kLevels)
        if (row.level == level) return row.info;
    return kUnknownLevel;
}

}  // namespace common
