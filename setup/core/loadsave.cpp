/*
 * Moves the setup's state between the control files and memory. Loading takes the configuration
 * first, then the four lists, and returns an exit code for what must end the program. A file that
 * fails while being read does not end it: its name goes into unreadFiles, and a later save of the
 * same state passes over it, so that half-read data never replaces the file. Saving encodes
 * everything in memory, then replaces the files one after the other and goes on after a failure.
 */
#include "setup/core/loadsave.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <span>
#include <vector>

#include "common/recordfile.h"
#include "platform/platform.h"

namespace setup {

namespace {

// kExitNotConfig also stands for a No to the version question. Memory running out gives 2 for the
// script and domain lists and 8 for the aka and link lists.
constexpr int kExitNotConfig = 1;
constexpr int kExitNoMemory = 2;
constexpr int kExitNoMemoryAka = 8;

// Reads pelorin.cfg; false when it is not a configuration file.
bool readMainConfig(platform::File& file, common::MainConfig& config) {
    // Starts zeroed, so that fields which are not read decode from zeros.
    std::vector<uint8_t> data(common::MainConfig::kSize, 0);
    // Only the first field has to be there. The result of reading the others is not checked, so a
    // shorter file can still be accepted, provided the magic is right after decoding.
    if (!common::readFields(file, common::kMainConfigFields, 0, 1, data)) return false;
    common::readFields(file, common::kMainConfigFields, 1, common::kMainConfigFields.size() - 1,
                       data);
    common::decodeMainConfig(data, config);
    return common::hasPelorinMagic(config);
}

// Reads the whole records of a list file; a missing file leaves the list
// empty. False when a read failed: the list then holds the records before it.
// Throws std::bad_alloc when memory runs out.
template <class Record, class Decode>
bool readRecordList(const std::string& path, std::span<const size_t> fields, EditList<Record>& list,
                    Decode decode) {
    // Drops the entries and the position of an earlier load before anything can fail.
    list = EditList<Record>{};
    auto file = platform::openFile(path, "rb");
    if (!file) return true;
    common::readRecords(*file, fields, decode, list.nodes);
    return !file->hasFailed();
}

// A file that could not be read whole is shown and kept from the save.
void markUnread(SetupState& state, const SetupPrompts& prompts, const char* name) {
    prompts.error(std::string("Can't read ") + name);
    state.unreadFiles.emplace_back(name);
}

// Replaces `path` with `records` through platform::replaceFile. An existing file that cannot be
// opened for writing is left alone, as a truncating open of it would have failed; the new file
// keeps its permissions, or gets `mode`. Only the exact name counts: a file whose name differs in
// case is another file.
bool replaceControlFile(const std::string& path, const std::vector<std::vector<uint8_t>>& records,
                        std::optional<unsigned> mode) {
    // "r+b" tests for write access without cutting the file. On POSIX systems a rename asks for
    // rights on the directory only, so without this test a write-protected file would be replaced.
    // ENOENT is let through because a new file is then created.
    auto old = platform::openFile(path, "r+b");
    if (!old && errno != ENOENT) return false;
    // Closed before the replacement, as some systems refuse to rename over an open file.
    if (old) old->close();
    return platform::replaceFile(
        path,
        [&records](platform::File& file) {
            // Without records nothing is written and the result is an empty file.
            for (const auto& record : records)
                if (!file.write(record.data(), record.size())) return false;
            return true;
        },
        mode);
}

}  // namespace

common::MainConfig defaultMainConfig() {
    common::MainConfig c;
    common::setPelorinMagic(c);
    // Matches the version test in loadSetupFiles, so a new setup starts without the version
    // question.
    c.versionId = common::MainConfig::kVersion;
    c.scanMask.assign("*.msg");
    c.logFile.assign("pelorin.log");
    c.utcOffset.assign("+3");
    c.sysopName.assign("SysOp");
    c.insertIntl = 1;
    c.uueDepth = 5;
    c.afterDeleteMove = 2;
    c.logMask = 0x017F;
    c.clearBeforePack = 0x47EC;
    return c;
}

common::DomainRecord defaultDomain(std::string_view name, std::string_view outbound,
                                   uint16_t mainZone, std::string_view zones) {
    common::DomainRecord d;
    d.name.assign(name);
    d.outbound.assign(outbound);
    // Both flags are set whatever the arguments are; a caller that wants a domain without them has
    // to clear them afterwards.
    d.isDefault = 1;
    d.hasMainZone = 1;
    d.mainZone = mainZone;
    d.zones.assign(zones);
    return d;
}

std::optional<int> loadSetupFiles(SetupState& state, const SetupPrompts& prompts,
                                  const std::string& directory) {
    // Names left from an earlier load would keep files that are now readable from being saved.
    state.unreadFiles.clear();
    if (auto file = platform::openFile(platform::joinPath(directory, kConfigFile), "rb")) {
        const bool valid = readMainConfig(*file, state.config);
        // Tells a read error from a file of another kind, so that only one message appears. If the
        // error comes after enough was read to recognise the file, loading goes on and pelorin.cfg
        // is merely kept from the save.
        const bool unread = file->hasFailed();
        if (unread) markUnread(state, prompts, kConfigFile);
        if (!valid) {
            if (!unread) prompts.error("File pelorin.cfg is not a Pelorin configuration file");
            return kExitNotConfig;
        }
    } else {
        // A missing configuration is the normal start of a new setup; the lists are still read.
        state.config = defaultMainConfig();
    }

    if (state.config.versionId != common::MainConfig::kVersion) {
        if (prompts.confirm("Invalid Pelorin configuration version ID.\nContinue ?") == cmNo)
            return kExitNotConfig;
        // Once the user goes on, the state counts as the current version and the next save writes
        // it that way.
        state.config.versionId = common::MainConfig::kVersion;
    }

    struct ListLoad {
        const char* name;
        int exitCode;
        std::function<bool()> read;
    };
    const ListLoad lists[] = {
        {kScriptFile, kExitNoMemory,
         [&] {
             return readRecordList(platform::joinPath(directory, kScriptFile),
                                   common::kScriptEntryFields, state.scriptList,
                                   common::decodeScriptEntry);
         }},
        {kDomainFile, kExitNoMemory,
         [&] {
             return readRecordList(platform::joinPath(directory, kDomainFile),
                                   common::kDomainRecordFields, state.domainList,
                                   common::decodeDomainRecord);
         }},
        {kAkaFile, kExitNoMemoryAka,
         [&] {
             return readRecordList(platform::joinPath(directory, kAkaFile),
                                   common::kAkaRecordFields, state.akaList,
                                   common::decodeAkaRecord);
         }},
        {kLinkFile, kExitNoMemoryAka,
         [&] {
             return readRecordList(platform::joinPath(directory, kLinkFile),
                                   common::kLinkRecordFields, state.linkList,
                                   common::decodeLinkRecord);
         }},
    };
    for (const ListLoad& list : lists) {
        try {
            // A failed read leaves the records before the failure in the list and the loop goes
            // on. Only lack of memory stops it, and the lists loaded so far then stay in the
            // state.
            if (!list.read()) markUnread(state, prompts, list.name);
        } catch (const std::bad_alloc&) {
            prompts.error(std::string("Not Enough memmory to load ") + list.name + ".");
            return list.exitCode;
        }
    }
    return std::nullopt;
}

bool saveSetupFiles(const SetupState& state, const SetupPrompts& prompts,
                    const std::string& directory) {
    // The state is const, so the magic is set on a copy.
    common::MainConfig config = state.config;
    common::setPelorinMagic(config);

    // Every record is encoded before the first file is replaced, so running out of memory here
    // leaves the files as they were.
    std::vector<std::vector<uint8_t>> cfg{common::encodeMainConfig(config)};
    std::vector<std::vector<uint8_t>> scripts, domains, akas, links;
    // Entries without a name are left out, among them the zero-filled node that openList puts into
    // an empty list.
    for (const auto& entry : state.scriptList.nodes)
        if (!entry.fileName.empty()) scripts.push_back(common::encodeScriptEntry(entry));
    for (const auto& record : state.domainList.nodes)
        domains.push_back(common::encodeDomainRecord(record));
    // An aka needs all three parts: one with zone and net but no address is dropped.
    for (const auto& record : state.akaList.nodes)
        if (!record.zone.empty() && !record.net.empty() && !record.address.empty())
            akas.push_back(common::encodeAkaRecord(record));
    for (const auto& record : state.linkList.nodes)
        if (!record.address.empty()) links.push_back(common::encodeLinkRecord(record));
    // A node without links gets no pelorin.lnk; one that had links gets an empty one.
    const bool writeLinks =
        !links.empty() ||
        platform::pathKind(platform::joinPath(directory, kLinkFile)) != platform::PathKind::Missing;

    struct ControlFile {
        const char* name;
        const std::vector<std::vector<uint8_t>>* records;
        std::optional<unsigned> mode;
    };
    std::vector<ControlFile> files = {{kConfigFile, &cfg, std::nullopt},
                                      {kScriptFile, &scripts, std::nullopt},
                                      {kDomainFile, &domains, std::nullopt},
                                      {kAkaFile, &akas, std::nullopt}};
    // The link file holds packet passwords, so a newly created one gets its own mode.
    if (writeLinks) files.push_back({kLinkFile, &links, kLinkFileMode});
    bool allWritten = true;
    for (const auto& [name, records, mode] : files) {
        // A skipped file does not count as a failure: the result stays true, as the user was told
        // when it was loaded.
        if (std::ranges::find(state.unreadFiles, name) != state.unreadFiles.end()) continue;
        // Each file is replaced by itself. When the second fails, the first keeps its new content,
        // the rest are still tried and the result is false.
        if (replaceControlFile(platform::joinPath(directory, name), *records, mode)) continue;
        allWritten = false;
        prompts.error(std::string("Can't write ") + name);
    }
    return allWritten;
}

}  // namespace setup
