/*
 * Turns a destination address into the outbound file names used for its mail, writes the lines of
 * flow and request files, and keeps two programs from working on one node at once through flag
 * files. An address goes through chooseDomainRecord and zoneDirectoryName to a base path, and the
 * functions for the single files add their extension to it. Attach and request lines are first
 * built in memory as OutboundLine values and then written and logged in order by
 * writeOutboundLines. NodeBusyGuard::acquire has to come before work on a node's files and release
 * after they are closed. Nodes whose wait ran out are remembered in ctx.busyGivenUp, which the
 * real and the dry-run acquire share.
 */
#include "mailfmt/outbound.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/decimal.h"
#include "common/msgheader.h"
#include "common/text.h"

namespace mailfmt {

namespace {

// Decimal value of a zones item: blanks, then digits up to the first other
// character. False for an item without digits, which matches no zone.
bool zoneItemValue(std::string_view item, uint64_t& value) {
    // Blanks alone are skipped here, so an item that starts with a tab or a sign counts as one
    // without digits.
    size_t i = item.find_first_not_of(' ');
    if (i == std::string_view::npos || item[i] < '0' || item[i] > '9') return false;
    // The value saturates and stays 64 bits wide for the comparison with the zone: 65538 stays
    // 65538, where a cut to 16 bits would make it match zone 2.
    value = common::saturatedValue(item.substr(i), UINT64_MAX);
    return true;
}

// Takes the items off the front one by one. For "1, 2" and zone 2 the first item gives 1, the
// prefix "1," is dropped, and " 2" gives 2 after its blank. The last item has no comma, so substr
// takes the whole rest; an empty list is one empty item and gives false.
bool zonesListHolds(std::string_view zones, uint16_t zone) {
    while (true) {
        size_t comma = zones.find(',');
        uint64_t value = 0;
        if (zoneItemValue(zones.substr(0, comma), value) && value == zone) return true;
        if (comma == std::string_view::npos) return false;
        zones.remove_prefix(comma + 1);
    }
}

// `value` in lower-case hex digits, at least `width` of them ("%<width>.<width>x").
std::string hexDigits(unsigned value, size_t width) {
    static constexpr char kHex[] = "0123456789abcdef";
    // The buffer also limits `width`, which must not exceed 16. The callers here pass 3, 4 or 8,
    // and a 32-bit value needs at most 8 digits.
    char text[16];
    size_t length = 0;
    // The digits come out lowest first and are turned round at the end: 50 gives '2', '3', is
    // padded to "2300" and becomes "0032". The test stands at the bottom so that 0 still gives one
    // digit.
    do {
        text[length++] = kHex[value & 0xFu];
        value >>= 4;
    } while (value != 0);
    while (length < width) text[length++] = '0';
    std::reverse(text, text + length);
    return std::string(text, length);
}

std::string withExtension(std::string_view basePath, std::string_view extension) {
    std::string out(basePath);
    out += extension;
    return out;
}

std::string nodeName(std::string_view zoneDirectory, const common::FidoAddress& address) {
    // Net 5020 and node 50 give the name "139c0032".
    return platform::joinPath(zoneDirectory,
                              hexDigits(address.net, 4) + hexDigits(address.node, 4));
}

// First characters by which a flow-file line tells the mailer what to do with
// the file after sending it, or to pass it over.
bool isFlowPrefix(char c) {
    return c == '^' || c == '#' || c == '-' || c == '~' || c == '!' || c == '@';
}

// Logged at '+', which the console shows; where the log mask leaves the
// level out, the console still gets the line (not in quiet mode).
void announceWait(common::RunContext& ctx, std::string_view destinationText) {
    const std::string line = "Waiting for busy system " + std::string(destinationText);
    if (common::logWanted(ctx, '+')) {
        common::writeLog(ctx, '+', line);
    } else if (!ctx.quietMode) {
        // A pending progress text has left the cursor within a line, so that line is ended first
        // and the flag cleared; otherwise the message would be glued to it.
        if (ctx.progressPending) std::fputs("\n", stdout);
        ctx.progressPending = false;
        std::string text;
        common::appendVisible(text, line);  // the message's address text
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    // acquire sleeps right after this, and text left in the stdout buffer would show up only
    // later.
    std::fflush(stdout);
}

}  // namespace

// ---- Names ---------------------------------------------------------------------

const common::DomainRecord* chooseDomainRecord(std::span<const common::DomainRecord> records,
                                               const common::FidoAddress& address,
                                               std::string_view domain) {
    // Three separate passes make the kind of match count before the position in the table: a
    // record named like the domain wins even when an earlier record lists the zone. The pointer
    // returned points into `records` and lives no longer than they do.
    for (const common::DomainRecord& record : records)
        if (common::equalsIgnoreCase(record.name.str(), domain)) return &record;
    for (const common::DomainRecord& record : records)
        if (zonesListHolds(record.zones.str(), address.zone)) return &record;
    for (const common::DomainRecord& record : records)
        if (record.isDefault != 0) return &record;
    return nullptr;
}

std::string zoneDirectoryName(const common::DomainRecord& record, uint16_t zone) {
    std::string out = record.outbound.str();
    // mainZone counts only when hasMainZone is set; without it each zone gets its own extension.
    if (record.hasMainZone != 0 && zone == record.mainZone) return out;
    return out + "." + hexDigits(zone, 3);
}

std::string pointDirectoryName(std::string_view zoneDirectory, const common::FidoAddress& address) {
    return nodeName(zoneDirectory, address) + ".pnt";
}

std::string basePathName(std::string_view zoneDirectory, const common::FidoAddress& address) {
    // Point 0 is the node itself. For 5020/50 point 7 the files lie in the directory
    // "139c0032.pnt" under the base name "00000007".
    if (address.point == 0) return nodeName(zoneDirectory, address);
    return platform::joinPath(pointDirectoryName(zoneDirectory, address),
                              hexDigits(address.point, 8));
}

std::string mailPacketPath(std::string_view basePath, char flavour) {
    // Flavour 'o' gives ".out" and 'c' gives ".cut"; flowFilePath makes ".flo" of 'f' in the same
    // way.
    return withExtension(basePath, std::string{'.', flavour, 'u', 't'});
}
std::string filePacketPath(std::string_view basePath) { return withExtension(basePath, ".pkt"); }
std::string flowFilePath(std::string_view basePath, char flavour) {
    return withExtension(basePath, std::string{'.', flavour, 'l', 'o'});
}
std::string requestFilePath(std::string_view basePath) { return withExtension(basePath, ".req"); }
std::string busyFlagPath(std::string_view basePath) { return withExtension(basePath, ".bsy"); }
std::string callFlagPath(std::string_view basePath) { return withExtension(basePath, ".csy"); }
// The one-character wildcard covers ".bsy" and ".csy", so a single fileExists call sees either
// flag.
std::string anyBusyFlagMask(std::string_view basePath) { return withExtension(basePath, ".?sy"); }

char chooseFlavour(const common::CurrentMessage& message, std::string_view word,
                   char normalLetter) {
    // A word that is given settles the flavour alone: the message's flags are not looked at, even
    // when the word is none of the four.
    if (!word.empty()) {
        char first = common::upperAscii(word[0]);
        if (first == 'C' || first == 'D' || first == 'H' || first == 'I')
            return common::lowerAscii(first);
        return normalLetter;
    }
    // The order of these tests is the priority. A message with both IMM and the crash attribute
    // ends with 'c', and hold beats all the others.
    char letter = normalLetter;
    if (message.flagIMM) letter = 'i';
    if (message.flagDIR) letter = 'd';
    if (message.header.attribute & common::kAttrCrash) letter = 'c';
    if (message.header.attribute & common::kAttrHold) letter = 'h';
    return letter;
}

std::string_view attachPrefix(const common::CurrentMessage& message, std::string_view modeWord) {
    // A mode word that is neither K nor T still switches off the message's KFS and TFS marks. The
    // views returned refer to string literals, so they stay valid.
    if (!modeWord.empty()) {
        char first = common::upperAscii(modeWord[0]);
        return first == 'K' ? "^" : first == 'T' ? "#" : "";
    }
    return message.flagKFS ? "^" : message.flagTFS ? "#" : "";
}

std::vector<std::string> subjectWords(std::string_view subject) {
    constexpr std::string_view kSeparators = " \r\n";
    std::vector<std::string> words;
    size_t start = subject.find_first_not_of(kSeparators);
    while (start != std::string_view::npos) {
        size_t end = subject.find_first_of(kSeparators, start);
        // For the last word `end` is npos, and substr cuts the oversized count to what is left. A
        // word has at least one character, which attachLines relies on when it calls word.front().
        words.emplace_back(subject.substr(start, end - start));
        start = end == std::string_view::npos ? end : subject.find_first_not_of(kSeparators, end);
    }
    return words;
}

std::string attachLine(std::string_view prefix, std::string_view word, std::string_view outbound) {
    platform::PathParts parts = platform::splitPath(word);
    std::string line(prefix);
    // The prefix goes before the whole path, not before the bare name: "^" with "a.zip" gives "^",
    // then the outbound, then "a.zip". A word with a drive or directory is kept as it stands.
    if (parts.drive.empty() && parts.directory.empty())
        line += platform::joinPath(outbound, word);
    else
        line += word;
    return line;
}

// ---- Paths with the domain table -------------------------------------------

bool zoneOutbound(std::span<const common::DomainRecord> domains, const common::FidoAddress& address,
                  std::string_view domain, const common::LogSink& log, std::string& out) {
    const common::DomainRecord* record = chooseDomainRecord(domains, address, domain);
    if (!record) {
        log('!', "No default domain");
        return false;
    }
    out = zoneDirectoryName(*record, address.zone);
    return true;
}

bool nodeBasePath(std::span<const common::DomainRecord> domains, const common::FidoAddress& address,
                  std::string_view domain, const common::LogSink& log, std::string& out) {
    std::string zoneDirectory;
    if (!zoneOutbound(domains, address, domain, log, zoneDirectory)) return false;
    // The directories are made even for callers that just test or remove flags, so isNodeBusy can
    // leave new directories behind.
    makeBaseDirectories(zoneDirectory, address);
    out = basePathName(zoneDirectory, address);
    return true;
}

void makeBaseDirectories(std::string_view zoneDirectory, const common::FidoAddress& address) {
    // The point directory lies inside the zone directory, so the zone directory has to be made
    // first. An empty name is the current directory, which needs no making.
    if (!zoneDirectory.empty()) platform::makeDirectory(std::string(zoneDirectory));
    if (address.point != 0) platform::makeDirectory(pointDirectoryName(zoneDirectory, address));
}

// ---- Flow and request files --------------------------------------------------

std::unique_ptr<platform::File> openOutboundList(const std::string& path,
                                                 const common::LogSink& log) {
    // Appending keeps the lines that earlier messages put there. Binary mode keeps the CR LF of
    // writeOutboundLine from being translated on Windows.
    std::unique_ptr<platform::File> file = platform::openFile(path, "ab", platform::Links::Refuse);
    if (!file) log('!', common::withSystemError("Can't create " + path, errno));
    return file;
}

bool writeOutboundLine(platform::File& file, std::string_view text, const common::LogSink& log) {
    std::string line(text);
    line += "\r\n";
    // The size before the write is the place to cut back to. When it cannot be read (negative),
    // nothing is written and the call fails.
    const int64_t before = file.size();
    // A part of a line would be read by the mailer as a name of its own.
    common::FileCutBack partLine;
    if (before >= 0) partLine.hold(file, before);
    // The flush belongs to the test because a buffered write may report its error only then.
    // keep() comes after both, so the line stays once it is really out.
    if (before >= 0 && file.write(line) && file.flush()) {
        partLine.keep();
        return true;
    }
    // With 120 bytes before the write and a failure after 5 more, the file goes back to 120, and
    // the lines before it remain whole.
    partLine.cutNow();
    log('!', "Can't write " + file.path());
    return false;
}

// Takes the file over, so it is gone for the caller even when the close fails. `file` must not be
// null.
bool closeOutboundList(std::unique_ptr<platform::File> file, const common::LogSink& log) {
    if (file->close()) return true;
    log('!', "Can't write " + file->path());
    return false;
}

std::vector<OutboundLine> attachLines(std::string_view subject, std::string_view prefix,
                                      std::string_view outbound, std::string_view destinationText) {
    std::vector<OutboundLine> lines;
    // Each word gives one entry in the subject's order, repeated words included. A refused word
    // does not stop those after it, and an empty subject gives an empty list.
    for (const std::string& word : subjectWords(subject)) {
        // A subject comes from a remote sender: it may not choose what the
        // mailer does with a file (delete, truncate) through a line prefix.
        if (isFlowPrefix(word.front()))
            lines.push_back({false, {}, '!', "Can't attach " + word});
        else
            lines.push_back({true, attachLine(prefix, word, outbound), '+',
                             "Attached " + word + " To " + std::string(destinationText)});
    }
    return lines;
}

std::vector<OutboundLine> requestLines(std::string_view subject, std::string_view destinationText) {
    std::vector<OutboundLine> lines;
    for (const std::string& word : subjectWords(subject))
        lines.push_back(
            {true, word, '+', "Requested " + word + " From " + std::string(destinationText)});
    return lines;
}

bool writeOutboundLines(platform::File& file, const std::vector<OutboundLine>& lines,
                        const common::LogSink& log, size_t& written) {
    // `written` is added to and not reset, so the caller sets its start value. With "a", a refused
    // "^b" and "c" it goes up by 2; after a failed write it tells how many lines got in before.
    for (const OutboundLine& line : lines) {
        if (line.listed && !writeOutboundLine(file, line.text, log)) return false;
        log(line.level, line.logLine);
        if (line.listed) ++written;
    }
    return true;
}

// ---- Busy flags ----------------------------------------------------------------

bool isNodeBusy(std::span<const common::DomainRecord> domains, const common::FidoAddress& address,
                std::string_view domain, const common::LogSink& log) {
    std::string basePath;
    return nodeBasePath(domains, address, domain, log, basePath) &&
           platform::fileExists(anyBusyFlagMask(basePath));
}

void setBusyFlag(std::span<const common::DomainRecord> domains, const common::FidoAddress& address,
                 std::string_view domain, const common::LogSink& log) {
    std::string basePath;
    if (!nodeBasePath(domains, address, domain, log, basePath)) return;
    // Unlike acquire, this neither waits nor tests for a flag already there. The file is closed at
    // once because its existence is the signal, not its content.
    std::unique_ptr<platform::File> flag =
        platform::openFile(busyFlagPath(basePath), "wb", platform::Links::Refuse);
    if (flag) flag->close();
}

void clearBusyFlags(std::span<const common::DomainRecord> domains,
                    const common::FidoAddress& address, std::string_view domain,
                    const common::LogSink& log) {
    std::string basePath;
    if (!nodeBasePath(domains, address, domain, log, basePath)) return;
    // Both flags go whoever raised them, while NodeBusyGuard::release removes a ".bsy" only when
    // acquire made it.
    platform::removeFile(busyFlagPath(basePath));
    platform::removeFile(callFlagPath(basePath));
}

namespace {

// A node given up once gets limit 0, so ten messages for a node that stays busy cost one full wait
// and not ten.
uint32_t busyWaitLimit(const common::RunContext& ctx, std::string_view basePath) {
    return ctx.busyGivenUp.count(std::string(basePath)) ? 0 : ctx.busyWaitSeconds;
}

// The result is false in each case, so that the acquire functions can return this call directly.
bool giveUpBusyNode(common::RunContext& ctx, std::string_view basePath,
                    std::string_view destinationText) {
    common::writeLog(ctx, '!', "Busy system " + std::string(destinationText) + ", skipped");
    ctx.busyGivenUp.emplace(basePath);
    return false;
}

}  // namespace

bool wouldBeBusy(const common::DryRunState& dry, std::string_view basePath) {
    const std::string flag = busyFlagPath(basePath);
    // Flags that earlier dry-run actions would have raised are not on disk, so they are looked up
    // first.
    if (dry.made.count(flag) != 0) return true;
    if (dry.removed.count(flag) == 0) return platform::fileExists(anyBusyFlagMask(basePath));
    // A ".bsy" that the dry run would have removed still lies on disk and would match the mask.
    // From here ".csy" is therefore tested by its own name.
    const std::string call = callFlagPath(basePath);
    return dry.removed.count(call) == 0 && platform::fileExists(call);
}

bool wouldAcquireBusyFlag(common::RunContext& ctx, std::string_view basePath,
                          std::string_view destinationText) {
    if (!wouldBeBusy(ctx.dry, basePath)) return true;
    // With a limit of 0 the real acquire gives up before it announces a wait, so the dry run
    // leaves that line out too.
    if (busyWaitLimit(ctx, basePath) != 0) announceWait(ctx, destinationText);
    return giveUpBusyNode(ctx, basePath, destinationText);
}

bool NodeBusyGuard::acquire(common::RunContext& ctx, std::string_view basePath,
                            std::string_view destinationText) {
    const std::string mask = anyBusyFlagMask(basePath);
    const uint32_t limit = busyWaitLimit(ctx, basePath);
    // Counted outside both loops: when another program gets in between and the wait starts again,
    // the seconds already spent still count towards the limit.
    uint32_t waited = 0;
    while (true) {
        while (platform::fileExists(mask)) {
            // Tested before the announcement and the sleep. With a limit of 3 the flag is looked
            // for at 0, 1, 2 and 3 seconds, and a node that comes free by the last look is still
            // taken.
            if (waited == limit) return giveUpBusyNode(ctx, basePath, destinationText);
            if (waited == 0) announceWait(ctx, destinationText);
            // Looked at on both sides of the sleep: a signal that is already there does not cost
            // another second, and one that comes during the sleep ends the run before the next
            // test.
            common::stopIfSignalled(ctx);
            platform::sleepOneSecond();
            ++waited;
            common::stopIfSignalled(ctx);
        }
        // Set only once the wait is over, so after a refused acquire it is still empty and release
        // does nothing. It is set even if the flag then cannot be created, and release still
        // removes ".csy".
        basePath_ = basePath;
        std::string path = busyFlagPath(basePath);
        // The mask test and the creation are two steps, and two programs may both find no flag.
        // The exclusive creation lets just one of them win.
        std::unique_ptr<platform::File> flag = platform::createExclusive(path);
        if (flag) {
            // Held before the close, so that the flag is already covered if the run ends from here
            // on.
            flag_.hold(path);
            flag->close();
            return true;
        }
        // EEXIST means that another program raised its flag after the mask test, so the loop goes
        // back to waiting.
        if (errno != EEXIST) return true;
    }
}

void NodeBusyGuard::release(const common::LogSink& log) {
    if (basePath_.empty()) return;
    // A flag left behind keeps the mailer off the node until someone sees it.
    const std::string flag = flag_.path();
    if (!flag_.removeNow()) log('!', "Can't erase " + flag);
    platform::removeFile(callFlagPath(basePath_));
    // Makes a second release do nothing, so it cannot remove a flag that another program has
    // raised since.
    basePath_.clear();
}

}  // namespace mailfmt
