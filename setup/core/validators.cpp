/*
 * Decides whether the text typed or imported for a field is acceptable. Small predicates over
 * string views do the tests, and the rule constants pair them with the phrase that tells the user
 * what is expected. Callers run a rule's accepts function and, on false, build the message with
 * refusalText. Nothing is stored or changed here; utcOffsetMinutes alone also hands back a
 * converted value, so the UTC rule and the conversion cannot disagree.
 */
#include "setup/core/validators.h"

#include <cstdint>

#include "common/address.h"
#include "common/decimal.h"
#include "common/records.h"
#include "common/text.h"

namespace setup {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's characters, so it must not outlive them.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Digits only, at least one, and no more than `max`.
bool isNumberUpTo(std::string_view digits, uint32_t max) {
    return common::digitsValue(digits, max).has_value();
}

bool isU16(std::string_view digits) { return common::isAddressNumber(digits); }

// Does no checking of its own: offsetMinutes calls it after isNumberUpTo has passed the digits,
// and with two at most, so the sum cannot overflow.
int digitsValue(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// Hours and minutes of an unsigned offset: "H", "HH", "H:MM", "HH:MM",
// "HMM" or "HHMM".
std::optional<int> offsetMinutes(std::string_view text) {
    const size_t colon = text.find(':');
    std::string_view hours = text.substr(0, colon);
    std::string_view minutes = colon == std::string_view::npos ? "" : text.substr(colon + 1);
    // Without a colon, three or more characters are split before the last two: "0545" gives 05 and
    // 45, hence 345 minutes, and "100" means 1:00.
    if (colon == std::string_view::npos && text.size() > 2) {
        hours = text.substr(0, text.size() - 2);
        minutes = text.substr(text.size() - 2);
    }
    if (hours.empty() || hours.size() > 2 || !isNumberUpTo(hours, 99)) return std::nullopt;
    // A colon demands exactly two minute digits, so "5:" and "5:3" are refused, while a bare "5"
    // passes with zero minutes.
    if ((colon != std::string_view::npos || !minutes.empty()) &&
        (minutes.size() != 2 || !isNumberUpTo(minutes, 59)))
        return std::nullopt;
    const int minute = minutes.empty() ? 0 : digitsValue(minutes);
    if (minute % 15 != 0) return std::nullopt;
    return digitsValue(hours) * 60 + minute;
}

}  // namespace

std::optional<int> utcOffsetMinutes(std::string_view text) {
    text = trimmed(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    const std::optional<int> minutes = offsetMinutes(text);
    // The limit applies to the total minutes, not the hours: "+14" gives 840 and passes, "+14:15"
    // gives 855 and fails. West of UTC the limit is 720.
    if (!minutes || *minutes > (negative ? 12 * 60 : 14 * 60)) return std::nullopt;
    return negative ? -*minutes : *minutes;
}

namespace {

bool acceptsText(std::string_view text) {
    return text.size() <= common::kTextMax && text.find('\0') == std::string_view::npos;
}

bool acceptsNumber(std::string_view text) { return isU16(trimmed(text)); }

bool acceptsOptionalNumber(std::string_view text) {
    return trimmed(text).empty() || acceptsNumber(text);
}

bool acceptsUtcOffset(std::string_view text) { return utcOffsetMinutes(text).has_value(); }

// There is no trimming here, so a text of blanks does not count as empty and goes to
// isAddressText.
bool acceptsAddress(std::string_view text) { return text.empty() || common::isAddressText(text); }

bool acceptsPassword(std::string_view text) {
    return text.size() <= common::LinkRecord::kPasswordLength &&
           text.find('\0') == std::string_view::npos;
}

bool acceptsZoneList(std::string_view text) {
    if (trimmed(text).empty()) return true;
    // Each pass tests the piece before the next comma, or the whole rest when there is none. After
    // a trailing comma, the empty last piece is tested too.
    for (;;) {
        const size_t comma = text.find(',');
        if (!isU16(trimmed(text.substr(0, comma)))) return false;
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace

const FieldRule kTextRule{"a text of at most 254 characters", acceptsText};
const FieldRule kNumberRule{"a whole number from 0 to 65535", acceptsNumber};
const FieldRule kUtcOffsetRule{
    "hours from -12 to +14, whole or with quarter hours: +3, +5:30, +0545 or -3:30",
    acceptsUtcOffset};
const FieldRule kAddressRule{"an address such as 2:5020/1042, 2:5020/1042.5 or 2:5020/1042@fidonet",
                             acceptsAddress};
const FieldRule kOptionalNumberRule{"a whole number from 0 to 65535", acceptsOptionalNumber};
const FieldRule kPasswordRule{"a text of at most 8 characters", acceptsPassword};
const FieldRule kZoneListRule{"zone numbers separated by commas, such as 1,2,3", acceptsZoneList};

std::string refusalText(std::string_view field, const FieldRule& rule) {
    return std::string(field) + " takes " + rule.takes + ".";
}

}  // namespace setup
