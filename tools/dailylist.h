// Daily nodelists: NODELIST stands for the newest NODELIST.nnn beside it.
#pragma once

#include <string>

namespace nodelist {

// The file to read for a nodelist argument: the argument itself when such a
// file exists, otherwise the newest BASE.nnn (three digits, the base matched
// ignoring case) in the argument's directory, newest by modification time and
// then by day number. Empty when there is neither.
std::string resolveNodelist(const std::string& argument);

}  // namespace nodelist
