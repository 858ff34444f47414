/*
 * Carries MSGID hashes from one run to the next through ctx.dupeFile. loadDupeFile has to come
 * first: it sets the run time that rememberDeparted and saveDupeFile use, and the loaded flag
 * without which nothing is saved. In between, checkDupeHistory collects the hashes of the current
 * message, and rememberDeparted puts them into the history.
 */
#include "tracker/dupehistory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/dupefile.h"
#include "platform/platform.h"

namespace tracker {

namespace {

// A clock before the epoch gives 0 and one past 32 bits gives UINT32_MAX, so the cast can't wrap.
uint32_t runTime() {
    const std::time_t now = platform::now();
    return static_cast<uint32_t>(std::clamp<std::time_t>(now, 0, UINT32_MAX));
}

void takeAsEmpty(common::RunContext& ctx, const std::string& why) {
    common::writeLog(ctx, '^', why + ", taken as empty");
}

}  // namespace

void loadDupeFile(common::RunContext& ctx) {
    common::DupeFileState& dupes = ctx.dupeFile;
    if (dupes.path.empty()) return;
    // Set before the read, so that a missing or damaged file is still replaced at the end of the
    // run.
    dupes.loaded = true;
    dupes.runTime = runTime();
    std::string bytes;
    if (!platform::readWholeFile(dupes.path, bytes)) {
        takeAsEmpty(ctx, errno == ENOENT
                             ? "Dupe file " + dupes.path + " does not exist"
                             : "Can't read dupe file " + dupes.path + ": " + std::strerror(errno));
        return;
    }
    const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size());
    // Has to precede dupeEntryCount, whose result sizes the reserve and bounds the loop.
    if (const std::string error = common::checkDupeFile(file); !error.empty()) {
        takeAsEmpty(ctx, "Dupe file " + dupes.path + " is damaged: " + error);
        return;
    }
    const uint32_t count = common::dupeEntryCount(file);
    dupes.history.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const common::DupeEntry e = common::dupeEntryAt(file, i);
        if (e.hash != 0 && common::isRecent(e.lastSeen, dupes.runTime, dupes.days))
            dupes.history.remember(e.hash, e.lastSeen);
    }
}

void checkDupeHistory(common::RunContext& ctx, std::string_view line) {
    if (ctx.dupeFile.path.empty()) return;
    const uint64_t hash = common::msgidHash(line);
    if (ctx.dupeFile.history.contains(hash)) ctx.message.isDupe = true;
    // Only collected here: a message that stays in the directory must not be taken for its own
    // dupe by the next run.
    ctx.message.msgidHashes.push_back(hash);
}

void rememberDeparted(common::RunContext& ctx) {
    for (uint64_t hash : ctx.message.msgidHashes)
        ctx.dupeFile.history.remember(hash, ctx.dupeFile.runTime);
}

void saveDupeFile(common::RunContext& ctx) {
    const common::DupeFileState& dupes = ctx.dupeFile;
    if (!dupes.loaded) return;
    const std::vector<common::DupeEntry> kept =
        dupes.history.keptEntries(dupes.runTime, dupes.days);
    if (!platform::replaceFile(
            dupes.path, [&kept](platform::File& out) { return common::writeDupeFile(out, kept); }))
        common::writeLog(ctx, '!',
                         "Can't write dupe file " + dupes.path + ": " + std::strerror(errno));
}

}  // namespace tracker
