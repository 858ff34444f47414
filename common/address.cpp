/*
 * Turns address texts into four 16-bit numbers and back, along two separate paths. The checks cut
 * the text apart through views and refuse it at the first bad part, while parseAddress refuses
 * nothing and runs none of those tests, so a caller that must tell a malformed address from a real
 * one has to run a check first. Both public checks share one routine and differ only in the domain
 * rule they hand it.
 */
#include "common/address.h"

#include "common/decimal.h"
#include "common/text.h"

namespace common {

namespace {

// Leading decimal digits of a part; none give 0.
// Numbers above 65535 keep their low 16 bits.
uint16_t leadingNumber(std::string_view part) {
    // The wrap modulo 2^64 does no harm here, as 65536 divides 2^64: "65537" gives 1 however many
    // digits come before.
    return static_cast<uint16_t>(wrappedValue(part) & 0xFFFFu);
}

// Splits off the text before `separator`; false when it is not there.
bool takeUntil(std::string_view& text, char separator, std::string_view& part) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) return false;
    part = text.substr(0, at);
    text.remove_prefix(at + 1);
    return true;
}

// Something after the "@": no blank, tab, second "@" or control byte.
bool isDomainName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (c == ' ' || c == '@' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

bool isDomainCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// Letters, digits, "-" and "_" in labels joined by single dots.
bool isStrictDomainName(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.back() == '.') return false;
    for (size_t i = 0; i < name.size(); ++i) {
        // Reading name[i + 1] stays in range because a name that ends in a dot was refused above;
        // "a..b" fails at i = 1.
        if (name[i] == '.' ? name[i + 1] == '.' : !isDomainCharacter(name[i])) return false;
    }
    return true;
}

bool isAddressWith(std::string_view text, bool (*domainName)(std::string_view)) {
    std::string_view zone, net;
    if (!takeUntil(text, ':', zone) || !isAddressNumber(zone)) return false;
    if (!takeUntil(text, '/', net) || !isAddressNumber(net)) return false;
    if (const size_t at = text.find('@'); at != std::string_view::npos) {
        if (!domainName(text.substr(at + 1))) return false;
        text = text.substr(0, at);
    }
    std::string_view point;
    if (const size_t dot = text.find('.'); dot != std::string_view::npos) {
        point = text.substr(dot + 1);
        text = text.substr(0, dot);
        if (!isAddressNumber(point)) return false;
    }
    return isAddressNumber(text);
}

}  // namespace

bool isAddressNumber(std::string_view digits) { return digitsValue(digits, 0xFFFFu).has_value(); }

bool isAddressText(std::string_view text) { return isAddressWith(text, isDomainName); }

bool isFtnAddress(std::string_view text) { return isAddressWith(text, isStrictDomainName); }

FidoAddress parseAddress(std::string_view text) {
    FidoAddress a;
    std::string_view token;
    size_t pos = nextToken(text, token, 0, ':');
    if (token.empty()) return a;
    a.zone = leadingNumber(token);
    pos = nextToken(text, token, pos, '/');
    if (token.empty()) return a;
    a.net = leadingNumber(token);
    if (pos >= text.size()) return a;
    size_t stop = text.find_first_of(".@", pos);
    if (stop == pos) return a;  // no node characters: no point either
    std::string_view nodePart =
        text.substr(pos, stop == std::string_view::npos ? text.npos : stop - pos);
    a.node = leadingNumber(nodePart);
    if (stop == std::string_view::npos || text[stop] == '@') return a;
    std::string_view rest = text.substr(stop + 1);
    a.point = leadingNumber(rest.substr(0, rest.find('@')));
    return a;
}

std::string formatAddress(const FidoAddress& a) {
    std::string s = formatAddress3D(a);
    if (a.point != 0) s += "." + std::to_string(a.point);
    return s;
}

std::string formatAddress3D(const FidoAddress& a) {
    return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
}

std::string domainPart(std::string_view text) {
    size_t at = text.find('@');
    return at == std::string_view::npos ? std::string() : std::string(text.substr(at));
}

}  // namespace common
