#include "common/lookup.h"

#include <algorithm>
#include <new>

namespace common {

namespace {

constexpr uint32_t kBeyond16Bits = 0x10000;

// Leading decimal digits; no digits read as 0. A number above 65535 reads as
// kBeyond16Bits, which equals no zone or net.
uint32_t decimalValue(const std::string& text) {
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        v = std::min(v * 10 + static_cast<uint32_t>(c - '0'), kBeyond16Bits);
    }
    return v;
}

}  // namespace

void buildNodeIndexKeys(RunContext& ctx) {
    ctx.nodeKeywords.clear();
    try {
        ctx.nodeKeywords.reserve(ctx.nodeIndex.size());
        for (const NodeIndexEntry& e : ctx.nodeIndex)
            ctx.nodeKeywords.emplace(nodeKey(e.zone, e.net, e.node), e.keyword);
    } catch (const std::bad_alloc&) {
        writeLog(ctx, '!', "Not Enough memmory to load pelorin.ndx.");
        fatalExit(ctx, 2);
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

}  // namespace common
