// The run context: the program-wide records of one tracker run, owned by
// main and passed by reference to every procedure that needs them.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/address.h"
#include "common/dupebase.h"
#include "common/dupefile.h"
#include "common/logsink.h"
#include "common/msgheader.h"
#include "common/records.h"
#include "platform/platform.h"

namespace common {

// The message under processing, refilled by the analysis for every message.
struct CurrentMessage {
    std::string path;                      // full path of the message file
    std::string directory;                 // drive and directory part of the scan mask
    std::unique_ptr<platform::File> file;  // open "rb+" while the scripts run
    std::string bytes;                     // the file as the analysis read it (buffer reused)
    bool textInFile = false;               // too long to be read whole: `bytes` is its header
    MsgHeader header;

    std::string intlKludge;  // INTL destination
    std::string intlOrigin;  // INTL origin
    std::string fmptKludge;
    std::string toptKludge;
    std::string msgidKludge;  // first token after "MSGID:"

    bool flagZON = false, flagDIR = false, flagLOK = false, flagKFS = false, flagCFM = false,
         flagXMA = false, flagIMM = false, flagTFS = false, flagAS = false, flagHUB = false;

    bool hasVia = false;
    bool isDupe = false;
    std::vector<uint64_t> msgidHashes;  // of its MSGID lines, kept only with a dupe file
    bool isLoop = false;
    bool isEmpty = true;
    uint16_t uueLines = 0;

    std::string fromAddressText;
    std::string toAddressText;
    FidoAddress fromAddress;
    FidoAddress toAddress;

    bool gone = true;  // no message file open
    // Directories this run copied the message into (packet, copy, forward,
    // bounce): removing it then waits for a sync (common/removals.h).
    std::vector<std::string> copiedInto;
};

// Thrown by fatalExit; main catches it, removes pelorin.bsy, writes `reason`
// on stderr and exits with `code`. The unwinding runs the FileCleanup guards
// of the running action.
struct FatalExit {
    int code;
    std::string reason;  // why the run failed; empty for an end that is none (/H)
};

// Highest message number among a directory's "*.msg" names and the
// directory's modification time, both as of this run's last creation there.
// Kept only while every name's number fits 16 bits (then the order of the
// names does not matter to the numbering).
// `lastreadMissing`: the directory had no lastread file then (making one
// changes the directory's time too). `trusted`: between the two calls that
// bracket a batch of creations (mailfmt::trustNumbering and
// endTrustedNumbering) the directory is not looked at again.
struct DirectoryNumbering {
    int64_t modified = 0;
    uint16_t highest = 0;
    bool lastreadMissing = false;
    bool trusted = false;
};

// A script file as this run last read it whole, and its identity then: the
// copy serves while the file's identity is unchanged.
struct ScriptCopy {
    platform::FileIdentity identity;
    std::shared_ptr<const std::string> text;  // shared with the runs that read it
    bool complete = false;                    // read whole, identity known
};

// An outbound packet this run keeps open between the actions that append to
// it (mailfmt/keptpackets.h): its path, the file, and the file's device,
// inode and the length this run left it at.
struct KeptPacket {
    std::string path;
    std::unique_ptr<platform::File> file;
    platform::FileIdentity identity;
    uint64_t lastUse = 0;
};
struct KeptPackets {
    std::vector<KeptPacket> open;
    uint64_t uses = 0;
    size_t limit = 0;  // how many may stay open; 0 until the first is kept
};

// The dupe file of earlier runs (pelorun --dupe-file); off while its path is empty.
struct DupeFileState {
    std::string path;
    uint32_t days = 30;
    uint32_t runTime = 0;  // the time this run's entries get
    bool loaded = false;   // the run got as far as loading it
    DupeHistory history;
};

// What a run did, for the summary at its end: the messages scanned, the
// actions that succeeded (one count per action line that did its work) and
// every '!' line.
// An original waiting for the sync that covers its copies.
struct WaitingRemoval {
    std::string path;
    std::string failedLine;  // logged under the path when it cannot be removed
};
struct WaitingRemovals {
    std::vector<WaitingRemoval> files;
    std::vector<std::string> directories;  // of the copies, each once
    uint64_t firstAt = 0;                  // messages scanned when the first was queued
};

struct RunSummary {
    uint64_t messages = 0;
    uint64_t packed = 0, moved = 0, copied = 0, deleted = 0, bounced = 0, forwarded = 0,
             created = 0, posted = 0, attached = 0, unpacked = 0;
    uint64_t errors = 0;
    bool begun = false;  // the control files were loaded: the log has its place
};

// What the actions of a dry run (pelorun --dry-run) would have done so far,
// none of it on disk: the files that would exist and those that would be gone.
struct DryRunState {
    std::unordered_set<std::string> made;
    std::unordered_set<std::string> removed;
};

struct RunContext {
    MainConfig config;
    // In address order once loaded, the first entry of each zone/net/node
    // only (buildNodeIndexKeys).
    std::vector<NodeIndexEntry> nodeIndex;
    std::vector<ScriptEntry> scriptList;
    std::vector<DomainRecord> domainList;
    std::vector<AkaRecord> akaList;
    std::vector<LinkRecord> linkList;

    CurrentMessage message;
    DupeBase dupeBase;  // whole MSGID lines seen this run
    DupeFileState dupeFile;
    RunSummary summary;
    WaitingRemovals waitingRemovals;
    KeptPackets keptPackets;

    std::string logPrefix;
    std::string logSuffix;
    // The log's end was looked at this run (a run killed in the middle of a
    // line leaves a log without its last line end).
    bool logEndChecked = false;
    // The log as the writer keeps it open, the path it was opened under and
    // the file that path named then.
    std::unique_ptr<platform::File> logFile;
    std::string logFilePath;
    platform::FileIdentity logFileIdentity;
    // The local time of the clock's second `localSecond` (see localNow), and
    // the time stamp of log lines ("25 Dec 19:18:46 PLRN ") of `logStampSecond`.
    std::time_t localSecond = -1;
    std::tm local{};
    std::time_t logStampSecond = -1;
    std::string logStamp;
    // A log line could not be written this run (told once on stderr); the
    // run ends with 7 when the current message (or packet) is done.
    bool logFailed = false;
    int workInProgress = 0;  // MessageWork guards alive
    bool quietMode = false;
    bool traceScripts = false;  // every script line to stderr (pelorun --trace)
    // A dry run: the actions decide and log, marked, but change nothing.
    bool dryRun = false;
    DryRunState dry;
    bool actionLine = false;  // the line being written is an action's (logAction)
    // How long an outbound action in busy-flag mode waits for a busy system
    // before it skips its work (pelorun --busy-wait); 0: it does not wait.
    uint32_t busyWaitSeconds = 600;
    // Outbound base paths whose wait ran out this run: later actions for such
    // a node do not wait again (a flag left behind would cost every message
    // the whole wait), they only test it.
    std::unordered_set<std::string> busyGivenUp;
    bool progressPending = false;
    uint32_t runCounter = 0;

    // The script files read this run, by the name they were opened under.
    std::unordered_map<std::string, ScriptCopy> scriptCopies;

    // What the last own creation of a message left in a directory, so that
    // numbering need not list it again while nothing else changed it.
    std::unordered_map<std::string, DirectoryNumbering> numbering;

    // The log writer; installed by the tracker (tests may install a recorder).
    std::function<void(RunContext&, char, std::string_view)> logWriter;
    // Whether the writer would write a line of the level; none: every level.
    bool (*logFilter)(const RunContext&, char) = nullptr;
};

// Writes one log line through the installed log writer. A line that could
// not be written ends the run with 7 here unless a message is being worked
// on (a MessageWork guard lives): the writer that logged then finishes its
// own undo steps, and the driver ends the run when the message is done.
// An error line ('!') counts in the summary, whether the log mask records it
// or not.
void writeLog(RunContext& ctx, char level, std::string_view text);
// Writes the line that tells what an action did; a dry run marks it.
void logAction(RunContext& ctx, char level, std::string_view text);
// The file would exist at this point of the run: as on disk, unless a dry
// run's earlier action would have made or removed it.
bool wouldExist(const RunContext& ctx, const std::string& path);
// The run's log writer as a sink for the format functions.
LogSink logSink(RunContext& ctx);
// Ends the run with 7 when a log line could not be written.
void endRunIfLogFailed(RunContext& ctx);

// The work of one message (or one packet of /U) is under way: a log that
// fails meanwhile does not end the run before the work is done.
class MessageWork {
  public:
    explicit MessageWork(RunContext& ctx) : ctx_(ctx) { ++ctx_.workInProgress; }
    ~MessageWork() { --ctx_.workInProgress; }
    MessageWork(const MessageWork&) = delete;
    MessageWork& operator=(const MessageWork&) = delete;

  private:
    RunContext& ctx_;
};

// The installed writer would write a line of this level (its filter says so,
// or it has none): a caller may skip building a text that would not be.
bool logWanted(const RunContext& ctx, char level);
// The local time now, worked out once for each second of the clock.
const std::tm& localNow(RunContext& ctx);
// Ends the run with `code`: throws FatalExit. `reason` says why the run
// failed (written on stderr, in quiet mode too); empty when it did not.
[[noreturn]] void fatalExit(RunContext& ctx, int code, std::string_view reason = {});
// Logs `reason` at '!', then ends the run with `code` and that reason.
[[noreturn]] void failRun(RunContext& ctx, int code, std::string_view reason);
// Closes the current message file if it is open; a failed close logs
// "Can't write <path>" at '!'. False when the close failed.
bool closeMessageFile(RunContext& ctx);
// After a search that found nothing: when its directory could not be read,
// logs "Can't read directory %s: %s" (the directory, the system's reason) at
// '!'.
void reportUnreadDirectory(RunContext& ctx, const platform::FindState& found);
// After a termination signal: logs "Interrupted by signal %d" at '!' and ends
// the run with 128 + the signal number.
void stopIfSignalled(RunContext& ctx);

// Key of a node in the index set: zone, net and node.
constexpr uint64_t nodeKey(uint16_t zone, uint16_t net, uint16_t node) {
    return (static_cast<uint64_t>(zone) << 32) | (static_cast<uint64_t>(net) << 16) | node;
}

}  // namespace common
