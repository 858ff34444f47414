#include "common/lookup.h"

namespace common {

namespace {

// Leading decimal digits, low 16 bits; no digits read as 0.
uint16_t decimalValue(const std::string& text) {
    uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        v = (v * 10 + static_cast<uint32_t>(c - '0')) & 0xFFFFu;
    }
    return static_cast<uint16_t>(v);
}

}  // namespace

void buildNodeIndexKeys(RunContext& ctx) {
    ctx.nodeIndexKeys.clear();
    ctx.nodeIndexKeys.reserve(ctx.nodeIndex.size());
    for (const NodeIndexEntry& e : ctx.nodeIndex)
        ctx.nodeIndexKeys.insert(nodeKey(e.zone, e.net, e.node));
}

bool isListed(const RunContext& ctx, const FidoAddress& a) {
    return ctx.nodeIndexKeys.count(nodeKey(a.zone, a.net, a.node)) != 0;
}

std::string ownAddressFor(const RunContext& ctx, const FidoAddress& a) {
    for (const AkaRecord& r : ctx.akaList)
        if (decimalValue(r.zone.str()) == a.zone && decimalValue(r.net.str()) == a.net)
            return r.address.str();
    return ctx.config.mainAddress.str();
}

}  // namespace common
