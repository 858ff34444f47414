#include "common/decimal.h"

#include <algorithm>
#include <charconv>

namespace common {

namespace {

// Digits per piece of wrappedValue: 10^18 still fits in 64 bits.
constexpr size_t kPieceDigits = 18;

}  // namespace

std::string_view leadingDigits(std::string_view text) {
    size_t count = 0;
    while (count < text.size() && text[count] >= '0' && text[count] <= '9') ++count;
    return text.substr(0, count);
}

uint64_t saturatedValue(std::string_view text, uint64_t ceiling) {
    const std::string_view digits = leadingDigits(text);
    uint64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec == std::errc::result_out_of_range) return ceiling;
    return std::min(value, ceiling);
}

uint64_t wrappedValue(std::string_view text) {
    std::string_view digits = leadingDigits(text);
    uint64_t value = 0;
    while (!digits.empty()) {
        const size_t count = std::min(digits.size(), kPieceDigits);
        uint64_t piece = 0;
        uint64_t scale = 1;
        std::from_chars(digits.data(), digits.data() + count, piece);
        for (size_t i = 0; i < count; ++i) scale *= 10;
        value = value * scale + piece;  // unsigned: wraps modulo 2^64
        digits.remove_prefix(count);
    }
    return value;
}

std::optional<uint64_t> digitsValue(std::string_view text, uint64_t max) {
    if (text.empty() || leadingDigits(text).size() != text.size()) return std::nullopt;
    uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || value > max) return std::nullopt;
    return value;
}

}  // namespace common
