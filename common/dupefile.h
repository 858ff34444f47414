// The dupe file that outlasts a run: a hash of every MSGID line of the
// messages that left the scanned directory, with the time it was last seen
// (docs/formats.md, "Dupe file"), and the table a run keeps of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace common {

struct DupeEntry {
    uint64_t hash = 0;      // msgidHash of the whole MSGID line
    uint32_t lastSeen = 0;  // seconds since 1970-01-01 00:00 UTC
    bool operator==(const DupeEntry&) const = default;
};

struct DupeFileHeader {
    static constexpr size_t kSize = 20;
    static constexpr size_t kMagic = 0, kVersion = 8, kEntrySize = 10, kCount = 12, kChecksum = 16;
};
constexpr std::string_view kDupeMagic = "PLRNDUPE";
constexpr uint16_t kDupeVersion = 1;
constexpr size_t kDupeEntrySize = 12;
constexpr size_t kMaxDupeEntries = 1000000;
constexpr uint32_t kSecondsPerDay = 86400;

// FNV-1a, 64 bits, over the bytes of `line`; 1 where that is 0, so that
// no line hashes to 0.
uint64_t msgidHash(std::string_view line);
// CRC-32 as zlib computes it (polynomial 0xEDB88320, reflected, inverted).
uint32_t crc32(std::span<const uint8_t> bytes);

// Why `bytes` are not a sound dupe file (header, size, checksum), or empty.
std::string checkDupeFile(std::span<const uint8_t> bytes);
// The entry count of the header. REQUIRES: the header lies in `bytes`.
uint32_t dupeEntryCount(std::span<const uint8_t> bytes);
// The entry at `index`. REQUIRES: it lies whole in `bytes`.
DupeEntry dupeEntryAt(std::span<const uint8_t> bytes, size_t index);
// Writes a dupe file of `entries`, in their order: the header, then the
// entries in pieces (they are encoded twice, the checksum being wanted first).
bool writeDupeFile(platform::File& file, std::span<const DupeEntry> entries);

// The hashes of a run: an open-addressed table of 12 bytes a slot.
class DupeHistory {
  public:
    bool contains(uint64_t hash) const;
    // Room for `count` hashes without growing. Throws std::bad_alloc.
    void reserve(size_t count);
    // Adds the hash (not 0), or moves its time on to `seen` when that is
    // later. Throws std::bad_alloc when memory runs out.
    void remember(uint64_t hash, uint32_t seen);
    size_t size() const { return count_; }
    // The entries last seen less than `days` days before `now` (or after
    // it), at most kMaxDupeEntries of the latest, oldest first (ties by hash).
    std::vector<DupeEntry> keptEntries(uint32_t now, uint32_t days) const;

  private:
    size_t slotOf(uint64_t key) const;
    void resize(size_t slots);

    std::vector<uint64_t> keys_;  // the hash; 0 for a free slot
    std::vector<uint32_t> seen_;
    size_t count_ = 0;
};

// An entry last seen `lastSeen` is still kept `days` days after it at `now`.
constexpr bool isRecent(uint32_t lastSeen, uint32_t now, uint32_t days) {
    return lastSeen >= now || uint64_t{now} - lastSeen < uint64_t{days} * kSecondsPerDay;
}

}  // namespace common
