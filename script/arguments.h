// Argument forms of the script commands, read from the prepared line at
// argumentPosition; each reader leaves the position behind what it took.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/scriptrun.h"

namespace script {

// Next blank-delimited word; empty when none is left.
void readWord(ScriptRun& run, std::string& out);
// Text between double quotes (unquoted text runs to the next quote or the end).
void readQuotedText(ScriptRun& run, std::string& out);
// Everything from the position to the end of the line.
std::string_view readRestOfLine(ScriptRun& run);
// Words one after the other until an empty one.
std::vector<std::string> readWordList(ScriptRun& run);

// Leading blanks, an optional sign, then decimal digits up to the first other
// character; no digits read as 0. Saturates far outside the 32-bit range.
int64_t parseDecimal(std::string_view text);

}  // namespace script
