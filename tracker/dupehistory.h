// The dupe file in a run: loaded before the scan, consulted for every MSGID
// line, added to by every message that leaves the scanned directory, and
// written back at the end of the run.
#pragma once

#include <string_view>

#include "common/runcontext.h"

namespace tracker {

// With a dupe file named: reads it into ctx.dupeFile.history, dropping
// entries of dupeDays days or older. A missing, short, damaged or unreadable
// file is logged at '^' and taken as empty.
void loadDupeFile(common::RunContext& ctx);
// With a dupe file: a MSGID line of the current message; sets isDupe when an
// earlier run remembered it.
void checkDupeHistory(common::RunContext& ctx, std::string_view line);
// With a dupe file: the current message was deleted or moved by its scripts;
// its MSGID lines are remembered with this run's time.
void rememberDeparted(common::RunContext& ctx);
// With a dupe file loaded: replaces it whole with the entries kept (at most
// kMaxDupeEntries, the latest), synced; a failure logs "Can't write dupe file
// %s: %s" at '!' and leaves the old file.
void saveDupeFile(common::RunContext& ctx);

}  // namespace tracker
