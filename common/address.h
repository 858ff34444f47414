// FidoNet four-part addresses and their text forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

struct FidoAddress {
    uint16_t zone = 0;
    uint16_t net = 0;
    uint16_t node = 0;
    uint16_t point = 0;
    bool operator==(const FidoAddress&) const = default;
};

// Never fails: missing parts stay 0, numbers keep their low 16 bits.
FidoAddress parseAddress(std::string_view text);
// "z:n/f.p", or "z:n/f" when the point is 0.
std::string formatAddress(const FidoAddress& address);
// "z:n/f", the point left out.
std::string formatAddress3D(const FidoAddress& address);
// From the first "@" (included) to the end; empty without "@".
std::string domainPart(std::string_view text);
// Digits only, at least one, and no more than 65535: a zone, net, node or point.
bool isAddressNumber(std::string_view digits);
// The text is a whole address: zone:net/node, an optional .point and an
// optional @domain (no blanks or control bytes), each number 0 to 65535
// written in digits only.
bool isAddressText(std::string_view text);
// A well-formed FTN address as a kludge must carry it: isAddressText with a
// domain of letters, digits, "-" and "_" in labels joined by single dots.
bool isFtnAddress(std::string_view text);

}  // namespace common
