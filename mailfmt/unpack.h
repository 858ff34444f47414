// The packet unpacker of /U: every Type-2 packet of a directory into stored
// netmail messages, the packet deleted once all of it is stored for good.
#pragma once

#include <string_view>

#include "common/runcontext.h"

namespace mailfmt {

// Unpacks every "*.pkt" of packetDirectory (any letter case) into new
// messages of netmailDirectory ("" is the current directory for both). Each
// packet is surveyed before any of its messages is stored: one that holds
// echomail or is not of type 2 stays whole; a damaged one is renamed to a
// free NAME.bad and its whole messages are stored; a sound one is deleted
// only when every message of it was written whole and put on disk (one
// file-system sync serves several packets); one that could not be stored
// whole stays. Every outcome is logged. A termination signal stops it
// between two packets.
void unpackPackets(common::RunContext& ctx, std::string_view packetDirectory,
                   std::string_view netmailDirectory);

}  // namespace mailfmt
