/*
 * Turns hash and time pairs into the bytes of a dupe file and back, and holds the same pairs in a
 * hash table during a run. Bytes go through checkDupeFile first, because dupeEntryCount and
 * dupeEntryAt index them without a test of their own. DupeHistory takes pairs in through remember,
 * and its keptEntries gives a sorted, capped list of the form writeDupeFile takes. A hash of 0
 * marks a free slot, so it can't be stored as a key.
 */
#include "common/dupefile.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/bytes.h"

namespace common {

namespace {

constexpr uint64_t kFnvOffset = 0xCBF29CE484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;
constexpr size_t kHashAt = 0, kLastSeenAt = 8;
// A power of two, and reserve only doubles it: slotOf uses the slot count less 1 as a bit mask.
constexpr size_t kFirstSlots = 1024;

constexpr std::array<uint32_t, 256> crcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // One step per bit, lowest first. For n = 128 seven shifts bring c to 1, and the eighth
        // gives 0xEDB88320, which is table[128].
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = crcTable();

// CRC-32 carried on over `bytes` from the running value `c` (not inverted).
uint32_t crcOn(uint32_t c, std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return c;
}

// The low half comes first. The upper half is widened before the shift, which would otherwise push
// it out of 32 bits.
uint64_t getU64(const uint8_t* p) { return getU32(p) | uint64_t{getU32(p + 4)} << 32; }

void putU64(uint8_t* p, uint64_t v) {
    putU32(p, static_cast<uint32_t>(v));
    putU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Spreads the hash over the slots: FNV's low bits follow the last byte.
size_t slotHash(uint64_t key) { return static_cast<size_t>(key ^ (key >> 29) ^ (key >> 47)); }

}  // namespace

uint64_t msgidHash(std::string_view line) {
    uint64_t hash = kFnvOffset;
    for (char c : line) {
        // Through uint8_t, as a signed char above 0x7F would be sign-extended and flip the upper
        // bits of the hash too.
        hash ^= static_cast<uint8_t>(c);
        hash *= kFnvPrime;
    }
    return hash == 0 ? 1 : hash;
}

uint32_t crc32(std::span<const uint8_t> bytes) { return crcOn(0xFFFFFFFFu, bytes) ^ 0xFFFFFFFFu; }

// The tests build on each other: the size comes first since the later ones read header fields.
// Three entries need exactly 20 + 3 * 12 = 56 bytes; bytes left over at the end are refused like
// missing ones.
std::string checkDupeFile(std::span<const uint8_t> bytes) {
    using H = DupeFileHeader;
    if (bytes.size() < H::kSize)
        return "short: " + std::to_string(bytes.size()) + " of the " + std::to_string(H::kSize) +
               " bytes of its header";
    if (std::memcmp(bytes.data(), kDupeMagic.data(), kDupeMagic.size()) != 0)
        return "no dupe file signature";
    if (const uint16_t version = getU16(&bytes[H::kVersion]); version != kDupeVersion)
        return "version " + std::to_string(version) + " is not known";
    if (const uint16_t size = getU16(&bytes[H::kEntrySize]); size != kDupeEntrySize)
        return "entry size " + std::to_string(size) + " is not " + std::to_string(kDupeEntrySize);
    const uint32_t count = dupeEntryCount(bytes);
    // Bounds the count before it is multiplied by the entry size, so the product also fits a
    // 32-bit size_t.
    if (count > kMaxDupeEntries)
        return std::to_string(count) + " entries, more than " + std::to_string(kMaxDupeEntries);
    const std::span<const uint8_t> entries = bytes.subspan(H::kSize);
    if (entries.size() != size_t{count} * kDupeEntrySize)
        return std::to_string(count) + " entries want " +
               std::to_string(size_t{count} * kDupeEntrySize) + " bytes, " +
               std::to_string(entries.size()) + " follow the header";
    if (crc32(entries) != getU32(&bytes[H::kChecksum])) return "checksum does not match";
    return {};
}

uint32_t dupeEntryCount(std::span<const uint8_t> bytes) {
    return getU32(&bytes[DupeFileHeader::kCount]);
}

DupeEntry dupeEntryAt(std::span<const uint8_t> bytes, size_t index) {
    const uint8_t* at = &bytes[DupeFileHeader::kSize + index * kDupeEntrySize];
    return {getU64(at + kHashAt), getU32(at + kLastSeenAt)};
}

namespace {

// A full piece is 4096 * 12 = 49152 bytes, which bounds the buffer however many entries there are.
constexpr size_t kPieceEntries = 4096;

// The entries as laid in the file.
void encodeEntries(std::span<const DupeEntry> entries, std::vector<uint8_t>& piece) {
    piece.assign(entries.size() * kDupeEntrySize, 0);
    uint8_t* at = piece.data();
    for (const DupeEntry& e : entries) {
        putU64(at + kHashAt, e.hash);
        putU32(at + kLastSeenAt, e.lastSeen);
        at += kDupeEntrySize;
    }
}

}  // namespace

bool writeDupeFile(platform::File& file, std::span<const DupeEntry> entries) {
    using H = DupeFileHeader;
    std::vector<uint8_t> piece;
    uint32_t crc = 0xFFFFFFFFu;
    // This pass only computes the checksum, which the header holds ahead of the entries. 10000
    // entries make pieces of 4096, 4096 and 1808. Both passes must encode alike, or the checksum
    // won't match what is written.
    for (size_t first = 0; first < entries.size(); first += kPieceEntries) {
        encodeEntries(entries.subspan(first, std::min(kPieceEntries, entries.size() - first)),
                      piece);
        crc = crcOn(crc, piece);
    }
    uint8_t header[H::kSize] = {};
    std::memcpy(header + H::kMagic, kDupeMagic.data(), kDupeMagic.size());
    putU16(header + H::kVersion, kDupeVersion);
    putU16(header + H::kEntrySize, kDupeEntrySize);
    putU32(header + H::kCount, static_cast<uint32_t>(entries.size()));
    putU32(header + H::kChecksum, crc ^ 0xFFFFFFFFu);
    if (!file.write(header, sizeof header)) return false;
    for (size_t first = 0; first < entries.size(); first += kPieceEntries) {
        encodeEntries(entries.subspan(first, std::min(kPieceEntries, entries.size() - first)),
                      piece);
        if (!file.write(piece.data(), piece.size())) return false;
    }
    return true;
}

// Linear probing from the key's own slot to the key or the first free slot. The table must have
// slots and at least one of them free, or the search for an absent key would never end; reserve
// sees to both.
size_t DupeHistory::slotOf(uint64_t key) const {
    const size_t mask = keys_.size() - 1;
    size_t i = slotHash(key) & mask;
    while (keys_[i] != 0 && keys_[i] != key) i = (i + 1) & mask;
    return i;
}

bool DupeHistory::contains(uint64_t hash) const {
    return !keys_.empty() && keys_[slotOf(hash)] == hash;
}

// Both new vectors are allocated before the swaps, so std::bad_alloc leaves the table as it was.
// Each key is then placed afresh, since its slot depends on the mask.
void DupeHistory::resize(size_t slots) {
    std::vector<uint64_t> keys(slots, 0);
    std::vector<uint32_t> seen(slots, 0);
    keys_.swap(keys);
    seen_.swap(seen);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == 0) continue;
        const size_t slot = slotOf(keys[i]);
        keys_[slot] = keys[i];
        seen_[slot] = seen[i];
    }
}

void DupeHistory::reserve(size_t count) {
    size_t slots = keys_.empty() ? kFirstSlots : keys_.size();
    while (4 * count > 3 * slots) slots *= 2;
    if (slots != keys_.size()) resize(slots);
}

void DupeHistory::remember(uint64_t hash, uint32_t seen) {
    // Must come before slotOf, as growing moves the keys. It asks for one more place even when the
    // hash turns out to be there already.
    reserve(count_ + 1);
    const size_t slot = slotOf(hash);
    if (keys_[slot] == hash) {
        seen_[slot] = std::max(seen_[slot], seen);
        return;
    }
    keys_[slot] = hash;
    seen_[slot] = seen;
    ++count_;
}

std::vector<DupeEntry> DupeHistory::keptEntries(uint32_t now, uint32_t days) const {
    std::vector<DupeEntry> kept;
    kept.reserve(count_);
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] != 0 && isRecent(seen_[i], now, days)) kept.push_back({keys_[i], seen_[i]});
    // Hashes in the table are unique, so no two entries tie and the result doesn't depend on slot
    // order.
    const auto older = [](const DupeEntry& a, const DupeEntry& b) {
        return a.lastSeen != b.lastSeen ? a.lastSeen < b.lastSeen : a.hash < b.hash;
    };
    if (kept.size() > kMaxDupeEntries) {
        const auto firstKept = kept.end() - kMaxDupeEntries;
        // Moves the latest kMaxDupeEntries behind firstKept without sorting the rest. With 1000003
        // entries the 3 oldest land in front and are erased.
        std::nth_element(kept.begin(), firstKept, kept.end(), older);
        kept.erase(kept.begin(), firstKept);
    }
    std::sort(kept.begin(), kept.end(), older);
    return kept;
}

}  // namespace common
