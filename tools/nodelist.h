// Reading one FidoNet nodelist in the standard text format into node index
// entries, with a report of every line that had to be skipped. No I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"

namespace nodelist {

// The fourth field of an index entry: the keyword of the line that listed the
// system (docs/formats.md, "pelorin.ndx").
using Keyword = common::NodeKeyword;

// Longest line accepted, line end not counted.
constexpr size_t kMaxLineLength = 1024;

struct Problem {
    size_t line = 0;  // 1-based
    std::string message;
};

struct ParseResult {
    std::vector<common::NodeIndexEntry> entries;  // in file order
    std::vector<Problem> problems;                // in file order
};

// Lines end with LF or CR LF; a ^Z ends the text. `;` lines are comments,
// empty lines and point-list lines (Boss, Point) are passed over. Every other
// line is a system: keyword (empty for a plain node), number and at least the
// five fields up to the baud rate. A Zone line sets zone and net, Region and
// Host set the net; every system line needs a Zone line before it.
ParseResult parseNodelist(std::string_view text);

}  // namespace nodelist
