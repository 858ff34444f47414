/*
 * Builds and splits integers by shifts, low byte first, so that the result depends neither on the
 * host's byte order nor on alignment.
 */
#include "common/bytes.h"

namespace common {

uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t getU32(const uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, 0x80 << 24 would not fit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void putU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void ByteReader::fail(const char* field) {
    if (error_.empty())
        error_ = "short record: " + std::string(field) + " at offset " + std::to_string(offset_);
}

// With 2 bytes left, a 4-byte field gets those 2 and two zeros. The error is set before the offset
// moves, so it names the field's start.
void ByteReader::shortBytes(uint8_t* out, size_t n, const char* field) {
    size_t have = offset_ < data_.size() ? data_.size() - offset_ : 0;
    size_t take = have < n ? have : n;
    if (take) std::memcpy(out, data_.data() + offset_, take);
    if (take < n) {
        std::memset(out + take, 0, n - take);
        fail(field);
    }
    offset_ += take;
}

void ByteWriter::u16(uint16_t v) {
    uint8_t b[2];
    putU16(b, v);
    bytes(b, 2);
}

void ByteWriter::u32(uint32_t v) {
    uint8_t b[4];
    putU32(b, v);
    bytes(b, 4);
}

}  // namespace common
