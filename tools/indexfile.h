// Writing pelorin.ndx so that a failed run never leaves half an index.
#pragma once

#include <string>
#include <vector>

#include "common/records.h"

namespace nodelist {

// Writes the 8-byte records of `entries` to a fresh temporary file beside
// `path` and renames it over `path`, which keeps its permission bits. On any
// failure the temporary is removed, `path` is untouched and `error` says why.
bool writeNodeIndex(const std::string& path, const std::vector<common::NodeIndexEntry>& entries,
                    std::string& error);

}  // namespace nodelist
