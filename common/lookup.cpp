#include "common/lookup.h"

#include <new>

#include "common/decimal.h"
#include "common/text.h"

namespace common {

namespace {

constexpr uint32_t kBeyond16Bits = 0x10000;

// Leading decimal digits; no digits read as 0. A number above 65535 reads as
// kBeyond16Bits, which equals no zone or net.
uint32_t decimalValue(const std::string& text) {
    return static_cast<uint32_t>(saturatedValue(text, kBeyond16Bits));
}

}  // namespace

void buildNodeIndexKeys(RunContext& ctx) {
    ctx.nodeKeywords.clear();
    try {
        ctx.nodeKeywords.reserve(ctx.nodeIndex.size());
        for (const NodeIndexEntry& e : ctx.nodeIndex)
            ctx.nodeKeywords.emplace(nodeKey(e.zone, e.net, e.node), e.keyword);
    } catch (const std::bad_alloc&) {
        failRun(ctx, 2, "Not Enough memmory to load pelorin.ndx.");
    }
}

bool isListed(const RunContext& ctx, const FidoAddress& a) {
    return ctx.nodeKeywords.count(nodeKey(a.zone, a.net, a.node)) != 0;
}

bool isListedAs(const RunContext& ctx, const FidoAddress& a, uint16_t keywords) {
    auto found = ctx.nodeKeywords.find(nodeKey(a.zone, a.net, a.node));
    return found != ctx.nodeKeywords.end() && (keywordBit(found->second) & keywords) != 0;
}

std::string ownAddressFor(const RunContext& ctx, const FidoAddress& a) {
    for (const AkaRecord& r : ctx.akaList)
        if (decimalValue(r.zone.str()) == a.zone && decimalValue(r.net.str()) == a.net)
            return r.address.str();
    return ctx.config.mainAddress.str();
}

std::string packetPasswordFor(const RunContext& ctx, const FidoAddress& a,
                              std::string_view domain) {
    for (const LinkRecord& r : ctx.linkList) {
        const std::string text = r.address.str();
        if (!isAddressText(text) || !(parseAddress(text) == a)) continue;
        const std::string linkDomain = domainPart(text);
        if (!linkDomain.empty() && !domain.empty() && !equalsIgnoreCase(linkDomain, domain))
            continue;
        return r.packetPassword.str();
    }
    return {};
}

}  // namespace common
