// Macro expansion of script lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/runcontext.h"

namespace script {

// Value of one of the macros that script lines and templates share, ~F ~T
// ~S ~O ~D ~N ~V (code in either letter case), into `out`; false for any
// other code.
bool messageMacroValue(const common::RunContext& ctx, char code, std::string& out);
// ~3F and ~3T, by the byte behind the "3" (either letter case): the sender's
// or the recipient's address in three parts; empty for any other byte.
std::string threePartAddress(const common::RunContext& ctx, char choice);

// Copies `raw` into `out` with the macros ~F ~T ~S ~O ~D ~N ~V ~3F ~3T ~~
// expanded from the current message; unknown codes vanish with their "~".
// The result is cut at 254 characters. `fromValue` gets one mark per byte of
// `out`: true for the bytes of a macro value (the "~" of "~~" is the script's);
// it stays empty for a line without a "~" (a shorter list: the script's bytes).
void expandMacros(const common::RunContext& ctx, std::string_view raw, std::string& out,
                  std::vector<bool>& fromValue);

}  // namespace script
