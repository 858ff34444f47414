/*
 * Moves values between the configuration record and the plain data that the option dialogs edit.
 * The functions come in pairs, one pair per dialog; the way back writes into an existing record
 * and touches just that dialog's fields, so what the other dialogs hold survives. Texts go back
 * through storeText, and numbers typed as text through leadingNumber. No input is refused: a value
 * too wide for its field is cut to its low bits.
 */
#include "setup/core/optiondata.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/decimal.h"
#include "setup/core/validators.h"

namespace setup {

namespace {

// Leaves the field's bytes as they are when the text did not change, so that
// accepting a dialog unchanged keeps the record byte for byte.
void storeText(common::Text255& field, const std::string& text) {
    if (field.str() != text) field.assign(text);
}

uint8_t lowByte(uint16_t value) { return static_cast<uint8_t>(value & 0xFFu); }

// The blanks that C's isspace knows in the "C" locale, but independent of the current locale and
// defined for negative char values too.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int32_t leadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Numbers beyond 32 bits keep their low 32 bits.
    auto n = static_cast<uint32_t>(common::wrappedValue(text.substr(i)));
    // Negating as unsigned is defined for every value: "-2147483648" gives 0x80000000, which stays
    // itself and converts to the smallest int32_t.
    if (negative) n = 0u - n;
    return static_cast<int32_t>(n);
}

std::string normaliseUtcOffset(std::string_view text) {
    const std::optional<int> minutes = utcOffsetMinutes(text);
    char buffer[24];
    // Text that the UTC rule refuses still yields a number: "abc" has no digits and becomes "0".
    if (!minutes) {
        const int32_t n = leadingNumber(text);
        std::snprintf(buffer, sizeof buffer, n >= 1 ? "+%d" : "%d", static_cast<int>(n));
        return buffer;
    }
    const int hours = std::abs(*minutes) / 60;
    const int minute = std::abs(*minutes) % 60;
    // The sign is taken from the total, not from the hours: -30 minutes has 0 hours and must still
    // come out as "-0:30".
    const char* sign = *minutes > 0 ? "+" : *minutes < 0 ? "-" : "";
    if (minute == 0)
        std::snprintf(buffer, sizeof buffer, "%s%d", sign, hours);
    else
        std::snprintf(buffer, sizeof buffer, "%s%d:%02d", sign, hours, minute);
    return buffer;
}

void CheckBoxValue::setChecked(size_t item, bool checked) {
    // item must be below 16; a higher bit is lost in the cast, and the call then changes nothing.
    const auto bit = static_cast<uint16_t>(1u << item);
    value_ = static_cast<uint16_t>(checked ? value_ | bit : value_ & ~bit);
}

GeneralOptionsData generalOptionsToDialog(const common::MainConfig& config) {
    return {config.sysopName.str(), config.utcOffset.str(), std::to_string(config.uueDepth)};
}

void generalOptionsFromDialog(const GeneralOptionsData& data, common::MainConfig& config) {
    storeText(config.sysopName, data.sysopName);
    storeText(config.utcOffset, normaliseUtcOffset(data.utcOffset));
    // Keeps the low 16 bits: "65537" is stored as 1 and "-1" as 65535.
    config.uueDepth = static_cast<uint16_t>(leadingNumber(data.uueDepth));
}

PathOptionsData pathOptionsToDialog(const common::MainConfig& config) {
    return {config.scanMask.str(), config.pktOutbound.str(), config.outbound.str()};
}

void pathOptionsFromDialog(const PathOptionsData& data, common::MainConfig& config) {
    storeText(config.scanMask, data.scanMask);
    storeText(config.pktOutbound, data.pktOutbound);
    storeText(config.outbound, data.outbound);
}

LogOptionsData logOptionsToDialog(const common::MainConfig& config) {
    return {config.logFile.str(), config.logMask};
}

void logOptionsFromDialog(const LogOptionsData& data, common::MainConfig& config) {
    storeText(config.logFile, data.logFile);
    config.logMask = data.logMask;
}

MessageOptionsData messageOptionsToDialog(const common::MainConfig& config) {
    return {config.updateLastread, config.nonStdFlags.str()};
}

void messageOptionsFromDialog(const MessageOptionsData& data, common::MainConfig& config) {
    config.updateLastread = lowByte(data.updateLastread);
    storeText(config.nonStdFlags, data.nonStdFlags);
}

ScriptOptionsData scriptOptionsToDialog(const common::MainConfig& config) {
    // The box shows the opposite of the stored flag: any non-zero killAnswers leaves it unchecked.
    return {static_cast<uint16_t>(config.killAnswers == 0 ? 1 : 0), config.afterDeleteMove};
}

void scriptOptionsFromDialog(const ScriptOptionsData& data, common::MainConfig& config) {
    // Only bit 0, the one box, counts; the flag is rewritten as 0 or 1, so a stored 2 comes back
    // as 1.
    config.killAnswers = (data.keepAnswers & 1u) ? 0 : 1;
    config.afterDeleteMove = lowByte(data.afterDeleteMove);
}

PackingOptionsData packingOptionsToDialog(const common::MainConfig& config) {
    return {config.insertIntl, config.clearBeforePack, config.setAfterPack};
}

void packingOptionsFromDialog(const PackingOptionsData& data, common::MainConfig& config) {
    config.insertIntl = lowByte(data.insertIntl);
    config.clearBeforePack = data.clearBeforePack;
    config.setAfterPack = data.setAfterPack;
}

}  // namespace setup
