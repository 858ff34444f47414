// Shared pieces of the fuzz targets: the libFuzzer entry point they define,
// a private working directory for the process, and the split of one input
// into several files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/runcontext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzzing {

// The directory the process works in: made once under $TMPDIR (or /tmp),
// removed at exit. With `enter` set it also becomes the current directory,
// for the readers that take their files from there.
const std::string& workDirectory(bool enter = false);
// Empties the work directory, so that files left by one input cannot steer
// the next.
void clearWorkDirectory();
// Writes `bytes` to `name` inside the work directory; returns the full path.
std::string writeWorkFile(const std::string& name, std::string_view bytes);

// Splits an input into `count` files. The input starts with one 16-bit
// little-endian length per file; 0xFFFF means the file is absent, any other
// length is cut to the bytes that remain. The files follow in order.
std::vector<std::optional<std::string>> splitInput(const uint8_t* data, size_t size, size_t count);
// The inverse, for seed files.
std::string joinInput(const std::vector<std::optional<std::string>>& files);

// A run context whose log lines go nowhere; after `lineLimit` lines the next
// one ends the run (FatalExit with code -1), which bounds a script that jumps
// in a circle.
common::RunContext quietContext(size_t lineLimit = 0);
// A small node for the message and script targets: own addresses, accepted
// FLAGS names, three listed nodes, one default domain; every path in it is
// relative to the work directory.
void setUpNode(common::RunContext& ctx);

}  // namespace fuzzing
