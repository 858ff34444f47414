// Lookups over the loaded tables: the nodelist index, the own addresses and
// the links.
#pragma once

#include <string>
#include <string_view>

#include "common/runcontext.h"

namespace common {

// Puts ctx.nodeIndex in address order for the lookups, one entry per node:
// the first of each in the file.
void buildNodeIndexKeys(RunContext& ctx);
// Some index record has the address's zone, net and node (the point is ignored).
bool isListed(const RunContext& ctx, const FidoAddress& address);
// Bit of a keyword in a keyword set; a value no NodeKeyword has is in no set.
constexpr uint16_t keywordBit(uint16_t keyword) {
    return keyword <= static_cast<uint16_t>(NodeKeyword::Down) ? uint16_t(1u << keyword) : 0;
}
constexpr uint16_t keywordBit(NodeKeyword keyword) {
    return keywordBit(static_cast<uint16_t>(keyword));
}
// The address's zone, net and node are listed (the point is ignored) with one
// of the keywords of `keywords`, a set of keywordBit values.
bool isListedAs(const RunContext& ctx, const FidoAddress& address, uint16_t keywords);
// The own address text to use towards `address`: the first AKA record whose
// zone and net numbers match, else mainAddress.
std::string ownAddressFor(const RunContext& ctx, const FidoAddress& address);
// The packet password of the first link whose address is `address` (all four
// parts; the domains compared, ignoring case, only where both have one);
// empty when no link is. Links whose address does not parse match nothing.
std::string packetPasswordFor(const RunContext& ctx, const FidoAddress& address,
                              std::string_view domain);

}  // namespace common
