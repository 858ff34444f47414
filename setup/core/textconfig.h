// The five control files as one TOML text: every MainConfig field by name,
// the masks as lists of names, the script list, and the domain, address and
// link records as arrays of tables.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "setup/core/setupstate.h"

namespace setup {

// What the saver would write, as TOML: script entries with an empty name,
// address records with an empty field and links without an address are left
// out, as the saver leaves them.
// Texts that are not UTF-8 are written as arrays of byte values.
std::string exportConfiguration(const SetupState& state);
// The export holds a packet password (in clear, as the packets carry it).
bool exportHoldsSecret(const SetupState& state);

struct ImportProblem {
    size_t line = 0;  // 1-based line of the TOML text
    std::string message;
};

// What keys and lists the text leaves out become: the values the setup starts
// with when there is no pelorin.cfg (Replace), or what `state` holds (Merge).
// A list the text gives replaces the whole list in both.
enum class ImportMode { Replace, Merge };

// The most a text may hold, checked before the TOML parser sees it.
inline constexpr size_t kImportMaxBytes = size_t{1024} * 1024;
inline constexpr size_t kImportMaxNesting = 16;   // open arrays and inline tables
inline constexpr size_t kImportMaxKeyParts = 16;  // parts of a dotted key or table name

// Reads a TOML text into `state`. Every problem found is returned (in text
// order); `state` is changed only when there is none.
std::vector<ImportProblem> importConfiguration(std::string_view text, SetupState& state,
                                               ImportMode mode = ImportMode::Replace);

// The lists (by TOML name, such as "scripts") that hold entries in `before`
// and none in `after`, each with the number it held; entries the saver leaves
// out are not counted.
struct EmptiedList {
    std::string name;
    size_t entries = 0;
};
std::vector<EmptiedList> emptiedLists(const SetupState& before, const SetupState& after);

}  // namespace setup
