// Lookups over the loaded tables: the nodelist index and the own addresses.
#pragma once

#include <string>

#include "common/runcontext.h"

namespace common {

// Fills ctx.nodeIndexKeys from ctx.nodeIndex; out of memory, ends the run
// with exit code 2.
void buildNodeIndexKeys(RunContext& ctx);
// Some index record has the address's zone, net and node (the point is ignored).
bool isListed(const RunContext& ctx, const FidoAddress& address);
// The own address text to use towards `address`: the first AKA record whose
// zone and net numbers match, else mainAddress.
std::string ownAddressFor(const RunContext& ctx, const FidoAddress& address);

}  // namespace common
