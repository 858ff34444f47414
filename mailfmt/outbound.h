// The BinkleyTerm-style outbound (docs/formats.md, "Outbound"): the zone
// directory of an address from the domain table, node and point base paths,
// flavour letters, flow-file and request-file lines, and the busy flags that
// keep the tracker and the mailer apart.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"
#include "common/cleanup.h"
#include "common/logsink.h"
#include "common/records.h"
#include "common/runcontext.h"
#include "platform/platform.h"

namespace mailfmt {

// ---- Names (no I/O) ----------------------------------------------------------

// The record that serves `address` with the domain text `domain` ("@name" or
// empty): the first whose name equals the domain ignoring case, else the first
// whose zones list (comma-separated decimals, blanks allowed) holds the zone,
// else the first default one; nullptr when none applies.
const common::DomainRecord* chooseDomainRecord(std::span<const common::DomainRecord> records,
                                               const common::FidoAddress& address,
                                               std::string_view domain);
// The record's outbound for its main zone, else outbound + "." + the zone in
// at least 3 lower-case hex digits (300 gives ".12c", 4096 ".1000").
std::string zoneDirectoryName(const common::DomainRecord& record, uint16_t zone);
// Zone directory / net and node in 4 hex digits each ("" is the current
// directory). For a point: that + ".pnt" / the point in 8 hex digits.
std::string basePathName(std::string_view zoneDirectory, const common::FidoAddress& address);
// The point directory that basePathName puts a point's files in: node base + ".pnt".
std::string pointDirectoryName(std::string_view zoneDirectory, const common::FidoAddress& address);

// Files of a base path. Flavour letters: o/f normal, c crash, h hold, d direct, i immediate.
std::string mailPacketPath(std::string_view basePath, char flavour);  // ".?ut" (PACK)
std::string filePacketPath(std::string_view basePath);                // ".pkt" (PACKPKT)
std::string flowFilePath(std::string_view basePath, char flavour);    // ".?lo"
std::string requestFilePath(std::string_view basePath);               // ".req"
std::string busyFlagPath(std::string_view basePath);                  // ".bsy"
std::string callFlagPath(std::string_view basePath);                  // ".csy"
std::string anyBusyFlagMask(std::string_view basePath);               // ".?sy", for fileExists

// Flavour letter of a word ("C", "D", "H", "I" by its first character, any
// case, else normalLetter); an empty word takes it from the message: IMM gives
// i, DIR d, CRA c, HLD h, each later one winning. normalLetter: 'o' for PACK,
// 'f' for PACKPKT and ATTACH.
char chooseFlavour(const common::CurrentMessage& message, std::string_view word, char normalLetter);
// Prefix of attach lines: a word beginning with K/k gives "^", T/t "#", any
// other word none; without a word the message's KFS, else TFS mark decides.
std::string_view attachPrefix(const common::CurrentMessage& message, std::string_view modeWord);
// The words of a subject: runs of blanks, CR and LF separate them.
std::vector<std::string> subjectWords(std::string_view subject);
// One attach line without its line end: prefix, then the word, put under
// `outbound` when the word has neither a drive nor a directory and outbound
// is not empty.
std::string attachLine(std::string_view prefix, std::string_view word, std::string_view outbound);

// ---- Paths with the domain table -------------------------------------------

// Zone directory of the address into `out`. When no record applies, logs
// "No default domain" at '!', leaves `out` alone and returns false.
bool zoneOutbound(std::span<const common::DomainRecord> domains, const common::FidoAddress& address,
                  std::string_view domain, const common::LogSink& log, std::string& out);
// Node or point base path into `out`, creating the zone directory and, for a
// point, the point directory (failures ignored). False as zoneOutbound.
bool nodeBasePath(std::span<const common::DomainRecord> domains, const common::FidoAddress& address,
                  std::string_view domain, const common::LogSink& log, std::string& out);

// The zone directory and, for a point, the point directory that basePathName
// puts the files in (failures ignored: the open of the file reports them).
void makeBaseDirectories(std::string_view zoneDirectory, const common::FidoAddress& address);

// ---- Flow and request files --------------------------------------------------

// Opens a flow or request file for appending, created when missing; when it
// cannot, logs "Can't create %s" with the path at '!' and gives nullptr.
std::unique_ptr<platform::File> openOutboundList(const std::string& path,
                                                 const common::LogSink& log);
// Writes `text` and CR LF in one write and flushes, so the line is in the
// file whole before the caller logs it; a failure logs "Can't write %s" with
// the file's path at '!' and returns false.
bool writeOutboundLine(platform::File& file, std::string_view text, const common::LogSink& log);
// Closes the file; a failed close logs "Can't write %s" at '!'.
bool closeOutboundList(std::unique_ptr<platform::File> file, const common::LogSink& log);
// A line that an action puts in a flow or request file, and its log line;
// one that is not listed (a word refused) has only its log line.
struct OutboundLine {
    bool listed = true;
    std::string text;  // without its line end
    char level = '+';
    std::string logLine;
};
// One attach line (attachLine of prefix, word and outbound) per word of the
// subject, logged as "Attached %s To %s" at '+'. A word that begins with a
// flow-line prefix character (^ # - ~ ! @) is not listed: "Can't attach %s"
// at '!'.
std::vector<OutboundLine> attachLines(std::string_view subject, std::string_view prefix,
                                      std::string_view outbound, std::string_view destinationText);
// One line per word of the subject, logged as "Requested %s From %s" at '+'.
std::vector<OutboundLine> requestLines(std::string_view subject, std::string_view destinationText);
// Writes the listed lines in order, each logged after it is written (a line
// not listed only logged); `written` counts the lines written. Stops at a
// failed write (false).
bool writeOutboundLines(platform::File& file, const std::vector<OutboundLine>& lines,
                        const common::LogSink& log, size_t& written);

// ---- Busy flags ----------------------------------------------------------------

// Any ".?sy" flag of the node exists (the directories are made on the way).
// False when no domain record applies (logged).
bool isNodeBusy(std::span<const common::DomainRecord> domains, const common::FidoAddress& address,
                std::string_view domain, const common::LogSink& log);
// Creates ".bsy" empty, replacing one that exists; failures are ignored.
void setBusyFlag(std::span<const common::DomainRecord> domains, const common::FidoAddress& address,
                 std::string_view domain, const common::LogSink& log);
// Removes ".bsy", then ".csy"; missing files are no error.
void clearBusyFlags(std::span<const common::DomainRecord> domains,
                    const common::FidoAddress& address, std::string_view domain,
                    const common::LogSink& log);

// The busy-flag protocol of the outbound actions (PACK, PACKPKT, ATTACH,
// FREQ) in busy-flag mode, reusable by each of them:
//
//     mailfmt::NodeBusyGuard busy;
//     if (run.busyFlags && !busy.acquire(ctx, basePath, destinationText))
//         ... skip the work: nothing is written ...
//     ... open, write and close the node's file ...
//     busy.release(common::logSink(ctx));
//
// The flag raised by acquire is held by a common::FileCleanup, so it goes
// on every way out of the action, a fatal exit included.
// A dry run's view of the node's busy flags: those on disk, those its earlier
// actions would have raised, without those they would have removed.
bool wouldBeBusy(const common::DryRunState& dry, std::string_view basePath);
// A dry run's acquire: nothing is waited for or made. A node busy now (or
// by a flag an earlier action of the dry run would have raised) is taken to
// stay busy for the whole wait: the lines of a wait that runs out, false.
bool wouldAcquireBusyFlag(common::RunContext& ctx, std::string_view basePath,
                          std::string_view destinationText);

class NodeBusyGuard {
  public:
    // Waits while any ".?sy" flag of basePath exists, testing once a second
    // (the first wait logs "Waiting for busy system <destinationText>" at
    // '+'; a termination signal ends the run through
    // common::stopIfSignalled), then creates ".bsy" exclusively, waiting
    // again when it appeared meanwhile. A flag that cannot be created for
    // another reason is not held and the work goes on. After
    // ctx.busyWaitSeconds of waiting in all (at once when it is 0, or when
    // the wait for this node ran out before in the run) it logs "Busy system
    // <destinationText>, skipped" at '!' and gives false: the work must not
    // be done.
    [[nodiscard]] bool acquire(common::RunContext& ctx, std::string_view basePath,
                               std::string_view destinationText);
    // Removes the flag raised by acquire, then ".csy"; nothing when acquire
    // was not called. A raised flag that cannot be removed is logged as
    // "Can't erase <path>" at '!'.
    void release(const common::LogSink& log);

  private:
    common::FileCleanup flag_;
    std::string basePath_;
};

}  // namespace mailfmt
