// Decimal numbers in texts, read with std::from_chars. None of these takes a
// sign or blanks: the callers skip what their field allows before the digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace common {

// The run of decimal digits at the start of `text`, maybe empty.
std::string_view leadingDigits(std::string_view text);

// The number the leading digits of `text` spell, or `ceiling` where that is
// larger; no digits give 0.
uint64_t saturatedValue(std::string_view text, uint64_t ceiling);

// The number the leading digits of `text` spell, modulo 2^64, so that its low
// 16 or 32 bits are those of the number however long it is; no digits give 0.
uint64_t wrappedValue(std::string_view text);

// The number of a text of digits only (at least one) when it is at most `max`.
std::optional<uint64_t> digitsValue(std::string_view text, uint64_t max);

}  // namespace common
