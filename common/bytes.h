// Little-endian field helpers for the byte layouts. Decoding goes through
// uint8_t only; a short buffer sets one error naming the field and offset.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// A text field of N bytes as stored: the bytes are kept as they are, so that a
// record read and written back is unchanged. `maxLength` is the longest
// meaningful text (254 for 255-byte control-file fields, N for header fields).
template <size_t N, size_t MaxLength = N - 1>
struct FixedText {
    std::array<uint8_t, N> bytes{};

    std::string str() const {
        size_t n = 0;
        while (n < MaxLength && bytes[n] != 0) ++n;
        return std::string(reinterpret_cast<const char*>(bytes.data()), n);
    }
    // Cuts at N - 1 characters, keeps the terminator and zero-fills the rest.
    void assign(std::string_view text) {
        bytes.fill(0);
        size_t n = text.size() < N - 1 ? text.size() : N - 1;
        std::memcpy(bytes.data(), text.data(), n);
    }
    bool empty() const { return bytes[0] == 0; }
    bool operator==(const FixedText&) const = default;
};

class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

    uint8_t u8(const char* field) {
        uint8_t b[1];
        bytes(b, 1, field);
        return b[0];
    }
    uint16_t u16(const char* field) {
        uint8_t b[2];
        bytes(b, 2, field);
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    uint32_t u32(const char* field) {
        uint8_t b[4];
        bytes(b, 4, field);
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    // Copies what is there; bytes beyond the buffer's end read as zero.
    void bytes(uint8_t* out, size_t n, const char* field) {
        if (offset_ <= data_.size() && n <= data_.size() - offset_) {
            std::memcpy(out, data_.data() + offset_, n);
            offset_ += n;
            return;
        }
        shortBytes(out, n, field);
    }
    template <size_t N, size_t M>
    void text(FixedText<N, M>& out, const char* field) {
        bytes(out.bytes.data(), N, field);
    }

    size_t offset() const { return offset_; }
    bool ok() const { return error_.empty(); }
    // "short record: <field> at offset <n>" for the first field not delivered whole.
    const std::string& error() const { return error_; }

  private:
    void shortBytes(uint8_t* out, size_t n, const char* field);
    void fail(const char* field);
    std::span<const uint8_t> data_;
    size_t offset_ = 0;
    std::string error_;
};

class ByteWriter {
  public:
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void bytes(const uint8_t* p, size_t n) { out_.insert(out_.end(), p, p + n); }
    template <size_t N, size_t M>
    void text(const FixedText<N, M>& t) {
        bytes(t.bytes.data(), N);
    }
    std::vector<uint8_t>& data() { return out_; }
    size_t size() const { return out_.size(); }

  private:
    std::vector<uint8_t> out_;
};

// Counts what a field-by-field writer puts out (in place of a ByteWriter), so
// that the size of a record's layout is checked at compile time.
class LayoutSize {
  public:
    constexpr void u8(uint8_t) { size_ += 1; }
    constexpr void u16(uint16_t) { size_ += 2; }
    constexpr void u32(uint32_t) { size_ += 4; }
    constexpr void bytes(const uint8_t*, size_t n) { size_ += n; }
    template <size_t N, size_t M>
    constexpr void text(const FixedText<N, M>&) {
        size_ += N;
    }
    constexpr size_t size() const { return size_; }

  private:
    size_t size_ = 0;
};

// The bytes that `write(writer, record)` puts out for a T: with a
// constexpr writer, a constant.
template <typename T, typename Write>
constexpr size_t writtenSize(Write write) {
    LayoutSize counter;
    write(counter, T{});
    return counter.size();
}

uint16_t getU16(const uint8_t* p);
uint32_t getU32(const uint8_t* p);
void putU16(uint8_t* p, uint16_t v);
void putU32(uint8_t* p, uint32_t v);

}  // namespace common
