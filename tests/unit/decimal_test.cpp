// The decimal readers of common: saturated, wrapped and exact.
#include "common/decimal.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(Decimal, LeadingDigitsSaturatedAndWrapped) {
    struct Case {
        const char* text;
        const char* digits;
        // Values up to the ceiling stay exact and larger ones become the ceiling, so 65536 here
        // means "65536 or more": "65536" and "70000.5" both give it.
        uint64_t saturated;  // ceiling 65536
        uint64_t wrapped;
    };
    // Wrapping is modulo 2^64, so 2^64 + 1 reads as 1. The forty-digit row is 2^32 * 10^30 + 1 =
    // 2^62 * 5^30 + 1; 5^30 leaves 1 modulo 4, so 2^62 + 1 remains.
    const Case cases[] = {
        {"", "", 0, 0},
        {"abc", "", 0, 0},
        {" 12", "", 0, 0},
        {"+12", "", 0, 0},
        {"12ab34", "12", 12, 12},
        {"0065535", "0065535", 65535, 65535},
        {"65536", "65536", 65536, 65536},
        {"70000.5", "70000", 65536, 70000},
        {"18446744073709551615", "18446744073709551615", 65536, UINT64_MAX},
        {"18446744073709551617", "18446744073709551617", 65536, 1},
        {"123456789012345678901234567890", "123456789012345678901234567890", 65536,
         14083847773837265618u},
        {"4294967296000000000000000000000000000001x", "4294967296000000000000000000000000000001",
         65536, 4611686018427387905u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(common::leadingDigits(c.text), c.digits) << c.text;
        EXPECT_EQ(common::saturatedValue(c.text, 65536), c.saturated) << c.text;
        EXPECT_EQ(common::wrappedValue(c.text), c.wrapped) << c.text;
    }
    // With the ceiling at the top of the type, twenty nines overflow the 64 bits themselves; the
    // result must still be the ceiling, not a wrapped remainder.
    EXPECT_EQ(common::saturatedValue("99999999999999999999", UINT64_MAX), UINT64_MAX);
}

TEST(Decimal, DigitsOnlyUpToTheMaximum) {
    struct Case {
        const char* text;
        std::optional<uint64_t> value;  // max 65535
    };
    const Case cases[] = {
        {"0", 0},
        {"65535", 65535},
        {"000000000065535", 65535},
        {"65536", {}},
        {"", {}},
        {"12 ", {}},
        {" 12", {}},
        {"-1", {}},
        {"1a", {}},
        {"99999999999999999999999", {}},
    };
    // Here the whole text must be digits, and too large a value gives no result instead of the
    // ceiling. Leading zeros do not count against the maximum.
    for (const Case& c : cases) EXPECT_EQ(common::digitsValue(c.text, 65535), c.value) << c.text;
}

}  // namespace
