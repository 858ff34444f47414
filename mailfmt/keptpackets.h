// The outbound packets a run keeps open between the actions that append to
// them (PACK, PACKPKT), so that an append costs a look at the path instead
// of an open, a look at the end mark and a close. Each append still leaves
// the packet whole with its end mark. A kept packet is written into again
// only while its path names that very file (device and inode, a symbolic
// link not followed) at the length this run left it at: one that another
// program removed, replaced, cut or lengthened meanwhile is let go, and its
// path is opened afresh. So the packets may stay open while an EXEC runs;
// in busy-flag mode PACK does not keep its packet, and all are closed
// before the removals' sync and at the end of the run (script/removals.h).
#pragma once

#include <memory>
#include <string>

#include "common/logsink.h"
#include "common/runcontext.h"
#include "platform/platform.h"

namespace mailfmt {

// At most this many packets stay open, and no more than a quarter of the
// files the process may open (one at least); the one used least recently is
// closed first.
constexpr size_t kKeptPacketsMax = 128;

// The packet kept open for `path` when the path still names it as this run
// left it, with that identity; nullptr otherwise. A kept packet that no
// longer matches is closed (nothing more is written into it); a close that
// fails logs "Can't write %s" (its path) at '!'.
std::unique_ptr<platform::File> takeKeptPacket(common::KeptPackets& kept, const std::string& path,
                                               platform::FileIdentity& identity,
                                               const common::LogSink& log);

// Keeps the packet at `path` open, left by this run at `identity`. When the
// table is full the packet used least recently is closed; a close that fails
// logs "Can't write %s" (its path) at '!'.
void keepPacketOpen(common::KeptPackets& kept, const std::string& path,
                    std::unique_ptr<platform::File> file, const platform::FileIdentity& identity,
                    const common::LogSink& log);

// Closes every kept packet. False when a close failed: "Can't write %s" (the
// packet's path) has been logged at '!' for each.
bool closeKeptPackets(common::KeptPackets& kept, const common::LogSink& log);

}  // namespace mailfmt
