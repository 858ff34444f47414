// Originals that this run copied elsewhere (MOVE; DELETE after PACK, COPY,
// FORWARD or BOUNCE of the message) are removed only once one file-system
// sync has put their copies on disk: a crash before it leaves the original
// beside its copy, a duplicate, never a loss. Within the run the message is
// gone at once; its log line is written when the action is decided.
#pragma once

#include <string>
#include <string_view>

#include "common/runcontext.h"

namespace script {

// At the latest after this many messages the waiting originals are removed.
constexpr uint64_t kRemovalBatchMessages = 10000;

// The current message was copied into `directory` ("" is the current one).
void noteMessageCopied(common::CurrentMessage& message, std::string_view directory);

// Removes the current message's file, or queues it when this run copied the
// message somewhere. `failedLine` is logged at '!' (under the message's path)
// when the file cannot be removed. False when an immediate removal failed.
bool removeOriginal(common::RunContext& ctx, std::string_view failedLine);

// Closes the packets the run kept open (mailfmt/keptpackets.h), then one
// sync for every directory the waiting originals were copied into, then
// their removal; an original whose copies could not be synced stays, and so
// do all of them when a packet's close failed. Never ends the run (a failing
// log is left for the caller to act on).
void removeWaitingOriginals(common::RunContext& ctx);

// removeWaitingOriginals when the first waiting original was queued
// kRemovalBatchMessages messages ago or more.
void removeWaitingOriginalsWhenDue(common::RunContext& ctx);

}  // namespace script
