#include "mailfmt/msgfile.h"

#include <cerrno>

#include "common/decimal.h"
#include "common/kludges.h"
#include "common/msgheader.h"
#include "common/text.h"
#include "mailfmt/storedmsg.h"

namespace mailfmt {

namespace {

constexpr const char* kLastread = "lastread";
constexpr uint16_t kAttrNew = common::kAttrPrivate | common::kAttrLocal;
constexpr uint32_t kNumberTries = 65536;

// Leading decimal digits of a name (as atoi read them, saturated); 0 without.
uint32_t leadingNumber(std::string_view name) {
    return static_cast<uint32_t>(common::saturatedValue(name, UINT32_MAX));
}

// The lastread number as a lower bound. With updateLastread the file stays
// open (created when missing) for the new number; `failed` tells that it could
// be neither opened nor created, `missing` that there is none.
uint16_t readLastread(bool update, const std::string& path, std::unique_ptr<platform::File>& keep,
                      bool& failed, bool& missing) {
    failed = false;
    uint8_t bytes[2] = {0, 0};
    std::unique_ptr<platform::File> file = platform::openFile(path, "rb+", platform::Links::Refuse);
    missing = !file && errno == ENOENT;
    if (file) {
        file->read(bytes, sizeof bytes);
        if (update) keep = std::move(file);
    } else if (update) {
        keep = platform::openFile(path, "wb+", platform::Links::Refuse);
        failed = !keep;
    }
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// What the numbering rule makes of a directory's "*.msg" names.
struct Listing {
    uint32_t walked = 0;       // the working number after the walk
    uint16_t highestName = 0;  // highest number of a name, when all fit 16 bits
    bool allSmall = true;      // every name's number fits 16 bits
};

// The walk over the names, started from the lastread number: a name's number
// replaces the working number when it is greater than its low 16 bits.
// A dry run's walk passes over the names its earlier actions would have
// removed and takes the messages they would have made after the others.
Listing walkNames(std::string_view directory, uint16_t start,
                  const common::DryRunState* dry = nullptr) {
    Listing out;
    out.walked = start;
    uint32_t highest = 0;
    auto take = [&](std::string_view name) {
        uint32_t k = leadingNumber(platform::splitPath(name).name);
        if (k > UINT16_MAX) out.allSmall = false;
        if (k > highest) highest = k;
        if (k > (out.walked & 0xFFFF)) out.walked = k;
    };
    platform::FindState found;
    std::string mask = platform::joinPath(directory, "*.msg");
    for (int r = platform::findFirst(mask, platform::kSearchAttributes, found); r == 0;
         r = platform::findNext(found)) {
        if (!dry || dry->removed.count(platform::joinPath(directory, found.name)) == 0)
            take(found.name);
    }
    if (dry) {
        for (const std::string& path : dry->made) {
            const platform::PathParts parts = platform::splitPath(path);
            const std::string name = parts.name + parts.extension;
            if (common::equalsIgnoreCase(parts.extension, ".msg") &&
                platform::joinPath(directory, name) == path)
                take(name);
        }
    }
    out.highestName = out.allSmall ? static_cast<uint16_t>(highest) : 0;
    return out;
}

std::string directoryKey(std::string_view directory) {
    return directory.empty() ? std::string(".") : std::string(directory);
}

// What this run's last creation left in the directory, when nothing else
// changed it since (or a batch trusts it); nullptr when it must be listed.
const common::DirectoryNumbering* knownNumbering(const DirectoryNumberings& numbering,
                                                 const std::string& key) {
    auto known = numbering.find(key);
    if (known == numbering.end()) return nullptr;
    int64_t modified = 0;
    if (known->second.trusted ||
        (platform::modificationTime(key, modified) && modified == known->second.modified))
        return &known->second;
    return nullptr;
}

// While every name fits 16 bits the walk gives the greater of the start and
// the highest name, whatever the order of the names: then the remembered
// highest name serves as long as the directory is unchanged since this run's
// last creation in it.
Listing listDirectory(const common::DirectoryNumbering* known, std::string_view directory,
                      uint16_t start) {
    if (!known) return walkNames(directory, start);
    uint16_t highest = known->highest;
    return {highest > start ? highest : start, highest, true};
}

// After this run created `number` in the directory: what a listing would now
// give, kept while nothing else is seen to change the directory. Within a
// trusted batch the directory's time is taken when the batch ends.
void rememberCreation(DirectoryNumberings& numbering, const std::string& key,
                      const Listing& listing, uint16_t number, bool passedOver,
                      bool lastreadMissing) {
    auto known = numbering.find(key);
    const bool trusted = known != numbering.end() && known->second.trusted;
    int64_t modified = trusted ? known->second.modified : 0;
    if (!listing.allSmall || passedOver ||
        (!trusted && !platform::modificationTime(key, modified))) {
        numbering.erase(key);
        return;
    }
    uint16_t highest = number > listing.highestName ? number : listing.highestName;
    numbering[key] = {modified, highest, lastreadMissing, trusted};
}

bool writeLastread(platform::File& file, uint16_t number) {
    uint8_t bytes[2] = {static_cast<uint8_t>(number & 0xFF), static_cast<uint8_t>(number >> 8)};
    return file.seek(0) && file.write(bytes, sizeof bytes);
}

}  // namespace

std::unique_ptr<platform::File> allocateMessageFile(std::string_view directory, bool updateLastread,
                                                    DirectoryNumberings& numbering,
                                                    const common::LogSink& log,
                                                    std::string& outPath) {
    const std::string lastreadPath = platform::joinPath(directory, kLastread);
    const std::string key = directoryKey(directory);
    const common::DirectoryNumbering* known = knownNumbering(numbering, key);
    std::unique_ptr<platform::File> lastread;
    bool lastreadFailed = false;
    // A lastread file made since would have changed the directory.
    bool lastreadMissing = known && known->lastreadMissing && !updateLastread;
    const uint16_t start = lastreadMissing ? 0
                                           : readLastread(updateLastread, lastreadPath, lastread,
                                                          lastreadFailed, lastreadMissing);
    if (lastreadFailed) {
        log('!', "Can't create " + lastreadPath + ".");
        outPath.clear();
        return nullptr;
    }
    const Listing listing = listDirectory(known, directory, start);
    uint16_t number = static_cast<uint16_t>(listing.walked + 1);
    std::unique_ptr<platform::File> created;
    bool passedOver = false;  // another program made a file of a chosen number
    for (uint32_t tries = 0; tries < kNumberTries; ++tries, ++number) {
        outPath = platform::joinPath(directory, std::to_string(number) + ".msg");
        created = platform::createExclusive(outPath, true);
        if (created || errno != EEXIST) break;
        passedOver = true;
    }
    if (lastread) {
        const bool written = writeLastread(*lastread, number);
        if (!lastread->close() || !written) log('!', "Can't write lastread");
    }
    if (created)
        rememberCreation(numbering, key, listing, number, passedOver,
                         lastreadMissing && !updateLastread);
    return created;
}

void trustNumbering(DirectoryNumberings& numbering, std::string_view directory) {
    const std::string key = directoryKey(directory);
    auto known = numbering.find(key);
    int64_t modified = 0;
    if (known == numbering.end()) {
        // The lastread file is looked at by the batch's first creation.
        const Listing listing = walkNames(directory, 0);
        if (listing.allSmall && platform::modificationTime(key, modified))
            numbering[key] = {modified, listing.highestName, false, true};
        return;
    }
    if (platform::modificationTime(key, modified) && modified == known->second.modified)
        known->second.trusted = true;
    else
        numbering.erase(known);
}

void endTrustedNumbering(DirectoryNumberings& numbering, std::string_view directory) {
    auto known = numbering.find(directoryKey(directory));
    if (known == numbering.end() || !known->second.trusted) return;
    known->second.trusted = false;
    if (!platform::modificationTime(known->first, known->second.modified)) numbering.erase(known);
}

std::string predictMessagePath(std::string_view directory, const common::DryRunState& dry) {
    std::unique_ptr<platform::File> unused;
    bool failed = false, missing = false;
    const uint16_t start =
        readLastread(false, platform::joinPath(directory, kLastread), unused, failed, missing);
    uint16_t number = static_cast<uint16_t>(walkNames(directory, start, &dry).walked + 1);
    std::string path;
    for (uint32_t tries = 0; tries < kNumberTries; ++tries, ++number) {
        path = platform::joinPath(directory, std::to_string(number) + ".msg");
        const bool taken = dry.made.count(path) != 0 ||
                           (dry.removed.count(path) == 0 && platform::fileExists(path));
        if (!taken) break;
    }
    return path;
}

bool writeNetmailHeader(const NewMessageHeader& h, platform::File& out) {
    const common::FidoAddress& origin = h.origin;
    const common::FidoAddress& destination = h.destination;
    const std::array<uint8_t, common::kMsgHeaderSize> record{};
    common::showRecordMark();
    common::MsgHeader header = common::decodeMsgHeader(record);
    header.fromUserName.assign(h.fromName);
    header.toUserName.assign(h.toName);
    header.subject.assign(h.subject);
    header.dateTime.assign(common::formatDateTime(platform::localTime(platform::now())));
    header.destNode = destination.node;
    header.origNode = origin.node;
    header.origNet = origin.net;
    header.destNet = destination.net;
    header.attribute = h.killSent ? kAttrNew | common::kAttrKillSent : kAttrNew;
    return writeStoredHeader(out, header) &&
           out.write(newMessageControlLines(origin, destination, h.msgidDomain, h.serial));
}

std::string newMessageControlLines(const common::FidoAddress& origin,
                                   const common::FidoAddress& destination,
                                   std::string_view msgidDomain, uint32_t serial) {
    return common::intlLine(destination, origin) + common::fmptLine(origin.point) +
           common::toptLine(destination.point) + common::msgidLine(origin, msgidDomain, serial);
}

uint32_t nextSerial(uint32_t& runCounter) {
    return static_cast<uint32_t>(platform::now()) + runCounter++;
}

}  // namespace mailfmt
