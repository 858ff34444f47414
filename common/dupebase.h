// The run's dupe base: every whole MSGID line seen, kept compactly (the bytes
// in blocks that never move, an open-addressed table of references), so that
// the memory of a run grows by little more than the lines themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace common {

class DupeBase {
  public:
    // Adds `line` unless an equal one (byte for byte) is there; false when it
    // was. Lines are at most 65535 bytes. Throws std::bad_alloc when memory
    // runs out (the base is unchanged then).
    bool insert(std::string_view line);
    void clear();
    size_t size() const { return count_; }

  private:
    std::string_view lineAt(uint32_t reference) const;
    uint32_t store(std::string_view line);
    void grow();

    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;              // bytes used in the last block
    std::vector<uint64_t> slots_;  // hash (high half) and reference + 1 (low half); 0 empty
    size_t count_ = 0;
};

}  // namespace common
