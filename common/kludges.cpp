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

}  // namespace

std::string intlLine(const FidoAddress& destination, const FidoAddress& origin) {
    return controlLine("INTL " + formatAddress3D(destination) + " " + formatAddress3D(origin));
}

std::string fmptLine(uint16_t originPoint) {
    return originPoint == 0 ? std::string() : controlLine("FMPT " + std::to_string(originPoint));
}

std::string toptLine(uint16_t destinationPoint) {
    return destinationPoint == 0 ? std::string()
                                 : controlLine("TOPT " + std::to_string(destinationPoint));
}

std::string msgidLine(const FidoAddress& origin, std::string_view domain, uint32_t serial) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(serial));
    return controlLine("MSGID: " + formatAddress(origin) + std::string(domain) + " " + hex);
}

std::string viaLine(std::string_view addressText, const std::tm& t, std::string_view utcOffset) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "@%4.4d%2.2d%2.2d.%2.2d%2.2d%2.2d.UTC", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return controlLine("Via " + std::string(addressText) + " " + stamp + std::string(utcOffset) +
                       " " + kProductName + " " + kVersionText);
}

}  // namespace common
