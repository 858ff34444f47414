/*
 * Picks the file to read for a nodelist argument: being able to read the argument's modification
 * time serves as the test that it exists, and failing that a directory search keeps the best
 * candidate so far.
 */
#include "tools/dailylist.h"

#include <cstdint>

#include "platform/platform.h"

namespace nodelist {

namespace {

bool hasDayNumber(const std::string& name, size_t baseLength) {
    // With a base of 8 characters the name must have 12: the dot and three digits more.
    if (name.size() != baseLength + 4 || name[baseLength] != '.') return false;
    for (size_t i = baseLength + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

}  // namespace

std::string resolveNodelist(const std::string& argument) {
    int64_t time = 0;
    if (platform::modificationTime(argument, time)) return argument;
    size_t cut = argument.find_last_of('/');
    std::string directory = cut == std::string::npos ? "" : argument.substr(0, cut + 1);
    std::string base = cut == std::string::npos ? argument : argument.substr(cut + 1);
    if (base.empty()) return {};
    std::string newest;
    int64_t newestTime = 0;
    int newestDay = -1;
    platform::FindState search;
    for (int found =
             platform::findFirst(directory + base + ".???", platform::kSearchAttributes, search);
         found == 0; found = platform::findNext(search)) {
        // The search pattern does not ask for digits; this filter does, so std::stoi below gets
        // three of them and cannot throw.
        if (!hasDayNumber(search.name, base.size())) continue;
        std::string path = directory + search.name;
        if (!platform::modificationTime(path, time)) continue;
        int day = std::stoi(search.name.substr(base.size() + 1));
        // The day number settles only equal times, so a later .001 beats an earlier .365.
        if (newest.empty() || time > newestTime || (time == newestTime && day > newestDay)) {
            newest = path;
            newestTime = time;
            newestDay = day;
        }
    }
    return newest;
}

}  // namespace nodelist
