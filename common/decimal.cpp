/*
 * Reads digits under three overflow rules: stop at a ceiling, wrap around, or refuse.
 */
#include "common/decimal.h"

#include <algorithm>
#include <charconv>

namespace common {

std::string_view leadingDigits(std::string_view text) {
    size_t count = 0;
    while (count < text.size() && text[count] >= '0' && text[count] <= '9') ++count;
    return text.substr(0, count);
}

uint64_t saturatedValue(std::string_view text, uint64_t ceiling) {
    const std::string_view digits = leadingDigits(text);
    uint64_t value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Needs its own test, as from_chars leaves the value at 0 on overflow and the minimum would
    // then be 0.
    if (result.ec == std::errc::result_out_of_range) return ceiling;
    return std::min(value, ceiling);
}

uint64_t wrappedValue(std::string_view text) {
    uint64_t value = 0;
    for (char c : leadingDigits(text))
        value = value * 10 + static_cast<uint64_t>(c - '0');  // unsigned: wraps modulo 2^64
    return value;
}

std::optional<uint64_t> digitsValue(std::string_view text, uint64_t max) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, so nothing can wrap: with max 65535 and value 6553, a 5
        // passes (65530 / 10 = 6553) and a 6 fails (65529 / 10 = 6552).
        if (digit > max || value > (max - digit) / 10) return std::nullopt;  // beyond max
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace common
