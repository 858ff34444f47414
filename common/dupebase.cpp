#include "common/dupebase.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

namespace common {

namespace {

constexpr size_t kBlockSize =
    size_t{64} * 1024;  // a reference is block number and offset, 16 bits each
constexpr size_t kMaxBlocks = 65536;
constexpr size_t kLengthSize = 2;
constexpr size_t kFirstSlots = 1024;

uint32_t hashOf(std::string_view line) {
    return static_cast<uint32_t>(std::hash<std::string_view>{}(line) >> 32);
}

uint32_t slotHash(uint64_t slot) { return static_cast<uint32_t>(slot >> 32); }
uint32_t slotReference(uint64_t slot) { return static_cast<uint32_t>(slot) - 1; }

}  // namespace

std::string_view DupeBase::lineAt(uint32_t reference) const {
    const char* at = blocks_[reference >> 16].get() + (reference & 0xFFFF);
    const size_t length = static_cast<unsigned char>(at[0]) |
                          static_cast<size_t>(static_cast<unsigned char>(at[1])) << 8;
    return {at + kLengthSize, length};
}

uint32_t DupeBase::store(std::string_view line) {
    const size_t need = kLengthSize + line.size();
    if (blocks_.empty() || used_ + need > kBlockSize) {
        if (blocks_.size() == kMaxBlocks) throw std::bad_alloc();  // no reference is left
        blocks_.reserve(blocks_.size() + 1);
        // A line longer than a block less its length gets a block of its own,
        // at offset 0: the next line starts a new block.
        blocks_.push_back(std::make_unique<char[]>(std::max(kBlockSize, need)));
        used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    at[0] = static_cast<char>(line.size() & 0xFF);
    at[1] = static_cast<char>(line.size() >> 8);
    std::memcpy(at + kLengthSize, line.data(), line.size());
    const uint32_t reference = static_cast<uint32_t>((blocks_.size() - 1) << 16 | used_);
    used_ += need;
    return reference;
}

void DupeBase::grow() {
    std::vector<uint64_t> larger(slots_.empty() ? kFirstSlots : 2 * slots_.size(), 0);
    const size_t mask = larger.size() - 1;
    for (uint64_t slot : slots_) {
        if (slot == 0) continue;
        size_t i = slotHash(slot) & mask;
        while (larger[i] != 0) i = (i + 1) & mask;
        larger[i] = slot;
    }
    slots_.swap(larger);
}

bool DupeBase::insert(std::string_view line) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    const uint32_t hash = hashOf(line);
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    for (; slots_[i] != 0; i = (i + 1) & mask)
        if (slotHash(slots_[i]) == hash && lineAt(slotReference(slots_[i])) == line) return false;
    const uint32_t reference = store(line);
    slots_[i] = static_cast<uint64_t>(hash) << 32 | (static_cast<uint64_t>(reference) + 1);
    ++count_;
    return true;
}

void DupeBase::clear() {
    blocks_.clear();
    used_ = 0;
    slots_.clear();
    count_ = 0;
}

}  // namespace common
