#include "common/lookup.h"

#include <algorithm>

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

uint64_t entryKey(const NodeIndexEntry& e) { return nodeKey(e.zone, e.net, e.node); }

bool keyLess(const NodeIndexEntry& a, const NodeIndexEntry& b) { return entryKey(a) < entryKey(b); }

// The first entry of the address's zone, net and node; null when none is.
const NodeIndexEntry* findNode(const RunContext& ctx, const FidoAddress& a) {
    const NodeIndexEntry wanted{a.zone, a.net, a.node, 0};
    auto found = std::lower_bound(ctx.nodeIndex.begin(), ctx.nodeIndex.end(), wanted, keyLess);
    return found != ctx.nodeIndex.end() && entryKey(*found) == entryKey(wanted) ? &*found : nullptr;
}

}  // namespace

void buildNodeIndexKeys(RunContext& ctx) {
    std::vector<NodeIndexEntry>& index = ctx.nodeIndex;
    // A compiled index comes sorted; another one is sorted keeping the file's
    // order within a node, so that its first entry stays first (without room
    // for a merge buffer the sort merges in place: it needs no memory).
    if (!std::is_sorted(index.begin(), index.end(), keyLess))
        std::stable_sort(index.begin(), index.end(), keyLess);
    auto sameNode = [](const NodeIndexEntry& a, const NodeIndexEntry& b) {
        return entryKey(a) == entryKey(b);
    };
    index.erase(std::unique(index.begin(), index.end(), sameNode), index.end());
}

bool isListed(const RunContext& ctx, const FidoAddress& a) { return findNode(ctx, a) != nullptr; }

bool isListedAs(const RunContext& ctx, const FidoAddress& a, uint16_t keywords) {
    const NodeIndexEntry* found = findNode(ctx, a);
    return found != nullptr && (keywordBit(found->keyword) & keywords) != 0;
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
