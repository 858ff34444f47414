// What each edited field takes: one set of rules for the option dialogs, the
// list editors and the import of a text configuration. A rule only says
// whether a text is acceptable; the values are then stored by the field's
// own conversion.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace setup {

struct FieldRule {
    const char* takes;  // "a whole number from 0 to 65535"
    bool (*accepts)(std::string_view text);
};

// At most 254 characters and no NUL: what every 255-byte text field holds.
extern const FieldRule kTextRule;
// "UUE Depth", "Main Zone": a decimal number from 0 to 65535, blanks around it.
extern const FieldRule kNumberRule;
// "UTC": hours from -12 to +14, with or without a sign, whole ("+3") or with
// quarter-hour minutes ("+5:30", "+0545", "-3:30").
extern const FieldRule kUtcOffsetRule;
// "Main Network Address", "Network Address": zone:net/node, an optional
// .point and @domain; empty is allowed (the field is then unset).
extern const FieldRule kAddressRule;
// "Zone" and "Net" of an address record: a number from 0 to 65535, or empty.
extern const FieldRule kOptionalNumberRule;
// "Packet Password" of a link: at most 8 characters (what a packet header
// holds) and no NUL.
extern const FieldRule kPasswordRule;
// "Zones In Domain": zone numbers separated by commas, or empty.
extern const FieldRule kZoneListRule;

// The minutes east of UTC that a text kUtcOffsetRule accepts stands for.
std::optional<int> utcOffsetMinutes(std::string_view text);

// "<field> takes <what>." as the message box and the import say it.
std::string refusalText(std::string_view field, const FieldRule& rule);

}  // namespace setup
