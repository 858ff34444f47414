/*
 * Builds control lines as strings and keeps no state between calls. INTL, FMPT, TOPT and MSGID
 * lines get their SOH and CR from controlLine, while viaLine adds both itself around the stamp
 * made by viaStamp.
 */
#include "common/kludges.h"

#include <cstdio>

#include "common/msgheader.h"

namespace common {

namespace {

std::string controlLine(std::string_view text) {
    std::string line(1, kSoh);
    line.append(text);
    line.push_back('\r');
    return line;
}

// `value` in `width` decimal digits, as "%<width>.<width>d" writes a value
// of 0 to 10^width - 1.
void appendDigits(std::string& out, int value, int width) {
    // Holds the widest number asked for, the year, so `width` must not exceed 4.
    char digits[4];
    // Fills from the right, so leading zeros come by themselves: 45 in width 4 gives "0045".
    for (int i = width - 1; i >= 0; --i, value /= 10)
        digits[i] = static_cast<char>('0' + value % 10);
    out.append(digits, static_cast<size_t>(width));
}

// "@YYYYMMDD.HHMMSS.UTC" of `t`.
std::string viaStamp(const std::tm& t) {
    // std::tm counts years from 1900 and months from 0, so 124 and 0 stand for 2024 and month 1.
    const int year = t.tm_year + 1900;
    const int parts[] = {t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
    // appendDigits can't show a sign or a digit too many. A time with such a value, say the year
    // 10000, goes through snprintf, which widens the field.
    bool plain = year >= 0 && year <= 9999;
    for (int part : parts) plain = plain && part >= 0 && part <= 99;
    if (!plain) {
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "@%4.4d%2.2d%2.2d.%2.2d%2.2d%2.2d.UTC", year, parts[0],
                      parts[1], parts[2], parts[3], parts[4]);
        return stamp;
    }
    std::string stamp(1, '@');
    appendDigits(stamp, year, 4);
    appendDigits(stamp, parts[0], 2);
    appendDigits(stamp, parts[1], 2);
    stamp.push_back('.');
    appendDigits(stamp, parts[2], 2);
    appendDigits(stamp, parts[3], 2);
    appendDigits(stamp, parts[4], 2);
    stamp += ".UTC";
    return stamp;
}

}  // namespace

std::string intlLine(const FidoAddress& destination, const FidoAddress& origin) {
    return controlLine("INTL " + formatAddress3D(destination) + " " + formatAddress3D(origin));
}

std::string fmptLine(uint16_t originPoint) {
    // Point 0 gives no SOH or CR either, so the result can be appended without a test.
    return originPoint == 0 ? std::string() : controlLine("FMPT " + std::to_string(originPoint));
}

std::string toptLine(uint16_t destinationPoint) {
    return destinationPoint == 0 ? std::string()
                                 : controlLine("TOPT " + std::to_string(destinationPoint));
}

std::string msgidLine(const FidoAddress& origin, std::string_view domain, uint32_t serial) {
    // Eight digits and the closing null; serial 0x1A2B becomes "00001a2b".
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(serial));
    // Nothing is put between address and domain: a separator has to come with `domain`.
    return controlLine("MSGID: " + formatAddress(origin) + std::string(domain) + " " + hex);
}

std::string viaLine(std::string_view addressText, const std::tm& t, std::string_view utcOffset) {
    std::string line(1, kSoh);
    // The offset follows ".UTC" directly, without a blank.
    line.append("Via ").append(addressText).append(" ").append(viaStamp(t)).append(utcOffset);
    line.append(" ").append(kProductName).append(" ").append(kVersionText).push_back('\r');
    return line;
}

}  // namespace common
