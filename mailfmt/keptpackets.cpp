/*
 * Keeps a bounded table of open packet files for reuse between appends. takeKeptPacket takes an
 * entry out of the table, and the caller gives the file back through keepPacketOpen with its new
 * identity; closeKeptPackets empties the table. Entries stand in no order of age: a use counter
 * tells which to close when the table is full.
 */
#include "mailfmt/keptpackets.h"

#include <algorithm>

namespace mailfmt {

namespace {

// A close may report a write that the system could not carry out.
bool closePacket(common::KeptPacket& packet, const common::LogSink& log) {
    if (packet.file->close()) return true;
    log('!', "Can't write " + packet.path);
    return false;
}

// With 256 files allowed this gives 64, with 1024 it gives 128; below 4 it gives 0, which
// keepPacketOpen raises to 1.
size_t keptLimit() { return std::min(kKeptPacketsMax, platform::openFileLimit() / 4); }

// The same file at the length this run left it at.
bool unchanged(const platform::FileIdentity& named, const platform::FileIdentity& left) {
    return named.device == left.device && named.inode == left.inode && named.size == left.size;
}

}  // namespace

std::unique_ptr<platform::File> takeKeptPacket(common::KeptPackets& kept, const std::string& path,
                                               platform::FileIdentity& identity,
                                               const common::LogSink& log) {
    const auto at = std::find_if(kept.open.begin(), kept.open.end(),
                                 [&path](const common::KeptPacket& p) { return p.path == path; });
    if (at == kept.open.end()) return nullptr;
    // The last entry fills the gap, which saves shifting the rest.
    common::KeptPacket packet = std::move(*at);
    *at = std::move(kept.open.back());
    kept.open.pop_back();
    platform::FileIdentity named;
    if (platform::fileIdentity(path, named, platform::Links::Refuse) &&
        unchanged(named, packet.identity)) {
        identity = packet.identity;
        return std::move(packet.file);
    }
    closePacket(packet, log);
    return nullptr;
}

void keepPacketOpen(common::KeptPackets& kept, const std::string& path,
                    std::unique_ptr<platform::File> file, const platform::FileIdentity& identity,
                    const common::LogSink& log) {
    // A limit of 0 means not yet worked out, so the system is asked once per table.
    if (kept.limit == 0) {
        kept.limit = std::max<size_t>(keptLimit(), 1);
        kept.open.reserve(kept.limit);
    }
    common::KeptPacket packet{path, std::move(file), identity, ++kept.uses};
    if (kept.open.size() >= kept.limit) {
        const auto oldest =
            std::min_element(kept.open.begin(), kept.open.end(),
                             [](const common::KeptPacket& a, const common::KeptPacket& b) {
                                 return a.lastUse < b.lastUse;
                             });
        // Closed explicitly before it is overwritten, so that a failed close is logged with its
        // path.
        closePacket(*oldest, log);
        *oldest = std::move(packet);
        return;
    }
    kept.open.push_back(std::move(packet));
}

bool closeKeptPackets(common::KeptPackets& kept, const common::LogSink& log) {
    bool closed = true;
    // closePacket stands before && so that one failure does not keep the remaining packets from
    // being closed.
    for (common::KeptPacket& packet : kept.open) closed = closePacket(packet, log) && closed;
    kept.open.clear();
    return closed;
}

}  // namespace mailfmt
