// The four control files as one TOML text: every MainConfig field by name,
// the masks as lists of names, the script list, and the domain and address
// records as arrays of tables.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "setup/core/setupstate.h"

namespace setup {

// What the saver would write, as TOML: script entries with an empty name and
// address records with an empty field are left out, as the saver leaves them.
// Texts that are not UTF-8 are written as arrays of byte values.
std::string exportConfiguration(const SetupState& state);

struct ImportProblem {
    size_t line = 0;  // 1-based line of the TOML text
    std::string message;
};

// Reads a TOML text into `state`: keys left out take the values the setup
// starts with when there is no pelorin.cfg. Every problem found is returned
// (in text order); `state` is changed only when there is none.
std::vector<ImportProblem> importConfiguration(std::string_view text, SetupState& state);

}  // namespace setup
