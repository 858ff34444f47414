#include "common/dupebase.h"

#include "common/dupefile.h"

namespace common {

namespace {

constexpr size_t kFirstSlots = 16;
constexpr unsigned kSegmentShift = 58;  // 64 segments

// The hash mixed once more, so that the slot does not hang on the bits that
// chose the segment.
uint64_t spread(uint64_t hash) {
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    return hash;
}

// The first slot to try among `slots`: the mixed hash scaled to their count.
size_t homeOf(uint64_t hash, size_t slots) {
    return static_cast<size_t>((static_cast<unsigned __int128>(spread(hash)) * slots) >> 64);
}

// A segment grows by a quarter when it would be more than 7/8 full: it stays
// between 7/10 and 7/8 full, 8 bytes a slot.
bool isTooFull(size_t count, size_t slots) { return 8 * count > 7 * slots; }

}  // namespace

void DupeBase::grow(Segment& segment) {
    const size_t size =
        segment.slots.empty() ? kFirstSlots : segment.slots.size() + segment.slots.size() / 4;
    std::vector<uint64_t> larger(size, 0);
    for (uint64_t hash : segment.slots) {
        if (hash == 0) continue;
        size_t i = homeOf(hash, size);
        while (larger[i] != 0) i = i + 1 == size ? 0 : i + 1;
        larger[i] = hash;
    }
    segment.slots.swap(larger);
}

bool DupeBase::insert(std::string_view line) {
    const uint64_t hash = msgidHash(line);  // never 0
    Segment& segment = segments_[hash >> kSegmentShift];
    if (isTooFull(segment.count + 1, segment.slots.size())) grow(segment);
    const size_t size = segment.slots.size();
    size_t i = homeOf(hash, size);
    for (; segment.slots[i] != 0; i = i + 1 == size ? 0 : i + 1)
        if (segment.slots[i] == hash) return false;
    segment.slots[i] = hash;
    ++segment.count;
    ++count_;
    return true;
}

void DupeBase::clear() {
    for (Segment& segment : segments_) segment = Segment{};
    count_ = 0;
}

}  // namespace common
