/*
 * Decides whether a message file is deleted at once or waits in ctx.waitingRemovals.
 * noteMessageCopied must run before removeOriginal, which reads the list it fills: if empty, the
 * file goes now; otherwise it joins the queue with its directories. removeWaitingOriginals drains
 * that queue, and the due check calls it by message count.
 */
#include "script/removals.h"

#include <algorithm>
#include <cerrno>

#include "common/text.h"
#include "mailfmt/keptpackets.h"
#include "mailfmt/storedmsg.h"

namespace script {

namespace {

void addOnce(std::vector<std::string>& list, std::string_view item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.emplace_back(item);
}

// Logs `text` at '!' under `path` in the file field.
void logUnder(common::RunContext& ctx, const std::string& path, std::string_view text) {
    std::string current = std::move(ctx.message.path);
    ctx.message.path = path;
    common::writeLog(ctx, '!', text);
    ctx.message.path = std::move(current);
}

}  // namespace

void noteMessageCopied(common::CurrentMessage& message, std::string_view directory) {
    addOnce(message.copiedInto, directory);
}

bool removeOriginal(common::RunContext& ctx, std::string_view failedLine) {
    common::CurrentMessage& m = ctx.message;
    if (m.copiedInto.empty()) {
        if (mailfmt::removeStoredMessage(m.path)) return true;
        common::writeLog(ctx, '!', failedLine);
        return false;
    }
    common::WaitingRemovals& waiting = ctx.waitingRemovals;
    // Set by the first entry of a batch only, so the oldest one sets the deadline: queued at count
    // 500, the batch is due at 10500.
    if (waiting.files.empty()) waiting.firstAt = ctx.summary.messages;
    waiting.files.push_back({m.path, std::string(failedLine)});
    for (const std::string& directory : m.copiedInto) addOnce(waiting.directories, directory);
    return true;
}

void removeWaitingOriginals(common::RunContext& ctx) {
    const common::MessageWork work(ctx);  // a failing log must not cut the removals short
    // A packet's close may report a write that failed: its originals stay.
    bool synced = mailfmt::closeKeptPackets(
        ctx.keptPackets, [&ctx](char, std::string_view text) { logUnder(ctx, {}, text); });
    // Taken out and reset first, so the queue starts afresh; the early return comes after the
    // packets' close, which is needed even with nothing waiting.
    common::WaitingRemovals waiting = std::move(ctx.waitingRemovals);
    ctx.waitingRemovals = common::WaitingRemovals{};
    if (waiting.files.empty()) return;
    for (const std::string& directory : waiting.directories) {
        if (platform::syncFileSystem(directory)) continue;
        logUnder(
            ctx, {},
            common::withSystemError("Can't sync " + (directory.empty() ? "." : directory), errno));
        // The loop goes on, so the remaining directories are still synced and further failures
        // logged. One failure keeps every file, because entries don't record which directories
        // hold their copies.
        synced = false;
    }
    for (const common::WaitingRemoval& file : waiting.files)
        if (!synced || !mailfmt::removeStoredMessage(file.path))
            logUnder(ctx, file.path, file.failedLine);
}

void removeWaitingOriginalsWhenDue(common::RunContext& ctx) {
    const common::WaitingRemovals& waiting = ctx.waitingRemovals;
    if (!waiting.files.empty() && ctx.summary.messages - waiting.firstAt >= kRemovalBatchMessages)
        removeWaitingOriginals(ctx);
}

}  // namespace script
