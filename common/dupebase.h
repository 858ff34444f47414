// The run's dupe base: the 64-bit hash (msgidHash) of every whole MSGID line
// seen, not the line itself, as the dupe file keeps them. Two different lines
// of one hash make the later one a false duplicate: among n lines that
// happens with a probability of about n^2 / 2^65.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace common {

class DupeBase {
  public:
    // Adds the hash of `line` unless it is there; false when it was. Throws
    // std::bad_alloc when memory runs out (the base is unchanged then).
    bool insert(std::string_view line);
    void clear();
    size_t size() const { return count_; }

  private:
    static constexpr size_t kSegments = 64;  // chosen by the top bits; each grows alone
    struct Segment {
        std::vector<uint64_t> slots;  // the hash; 0 for a free slot
        size_t count = 0;
    };
    static void grow(Segment& segment);

    std::array<Segment, kSegments> segments_;
    size_t count_ = 0;
};

}  // namespace common
