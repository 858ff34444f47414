#include "common/loader.h"

#include <cstdio>
#include <new>
#include <span>
#include <unordered_set>
#include <vector>

#include "common/lookup.h"
#include "platform/platform.h"

namespace common {

namespace {

// Field offsets of each record in file order, ending with the record size:
// every field is read with a read of its own.
constexpr size_t kConfigFields[] = {
    MainConfig::kMagic,       MainConfig::kVersionId,       MainConfig::kScanMask,
    MainConfig::kLogFile,     MainConfig::kMainAddress,     MainConfig::kUtcOffset,
    MainConfig::kOutbound,    MainConfig::kKillAnswers,     MainConfig::kInsertIntl,
    MainConfig::kSysopName,   MainConfig::kUueDepth,        MainConfig::kUpdateLastread,
    MainConfig::kNonStdFlags, MainConfig::kAfterDeleteMove, MainConfig::kLogMask,
    MainConfig::kPktOutbound, MainConfig::kClearBeforePack, MainConfig::kSetAfterPack,
    MainConfig::kSize};
constexpr size_t kScriptFields[] = {0, ScriptEntry::kSize};
constexpr size_t kDomainFields[] = {DomainRecord::kName,      DomainRecord::kOutbound,
                                    DomainRecord::kIsDefault, DomainRecord::kHasMainZone,
                                    DomainRecord::kMainZone,  DomainRecord::kZones,
                                    DomainRecord::kSize};
constexpr size_t kAkaFields[] = {AkaRecord::kZone, AkaRecord::kNet, AkaRecord::kAddress,
                                 AkaRecord::kSize};
constexpr size_t kNodeIndexFields[] = {0, NodeIndexEntry::kSize};

void printConsole(const char* text) { std::fputs(text, stdout); }

// Reads fields `first` .. `last - 1` of a record into their places in
// `record` (sized to the record, zeros where the file ends). True when the
// last of them was delivered whole.
bool readFields(platform::File& file, std::span<const size_t> offsets, size_t first, size_t last,
                std::vector<uint8_t>& record) {
    bool whole = false;
    for (size_t i = first; i < last; ++i) {
        size_t width = offsets[i + 1] - offsets[i];
        whole = file.read(record.data() + offsets[i], width) == width;
    }
    return whole;
}

// One whole record: a fresh zeroed buffer, every field read in order.
bool readRecord(platform::File& file, std::span<const size_t> offsets,
                std::vector<uint8_t>& record) {
    record.assign(offsets.back(), 0);
    return readFields(file, offsets, 0, offsets.size() - 1, record);
}

// Appends every following whole record; the first incomplete one ends the
// file and is dropped.
template <typename Record, typename Decoder>
void appendRecords(platform::File& file, std::span<const size_t> offsets, Decoder decode,
                   std::vector<Record>& list) {
    std::vector<uint8_t> bytes;
    while (readRecord(file, offsets, bytes)) {
        Record record;
        decode(bytes, record);
        list.push_back(record);
    }
}

// A list file whose first record must be whole. Returns false (list left
// empty) when it is not.
template <typename Record, typename Decoder>
bool loadRecords(platform::File& file, std::span<const size_t> offsets, Decoder decode,
                 std::vector<Record>& list) {
    std::vector<uint8_t> bytes;
    if (!readRecord(file, offsets, bytes)) return false;
    Record first;
    decode(bytes, first);
    list.push_back(first);
    appendRecords(file, offsets, decode, list);
    return true;
}

// The run is about to end: what the tables hold is given back, so that the
// log line about the exhausted memory can still be written.
void releaseLoadedTables(RunContext& ctx) {
    std::vector<NodeIndexEntry>().swap(ctx.nodeIndex);
    std::unordered_set<uint64_t>().swap(ctx.nodeIndexKeys);
    std::vector<ScriptEntry>().swap(ctx.scriptList);
    std::vector<DomainRecord>().swap(ctx.domainList);
    std::vector<AkaRecord>().swap(ctx.akaList);
}

// Runs `load` and gives its result; when memory runs out meanwhile, logs
// `memoryText` at '!' and ends the run with `memoryCode`.
template <typename Load>
bool loadInMemory(RunContext& ctx, const char* memoryText, int memoryCode, Load load) {
    try {
        return load();
    } catch (const std::bad_alloc&) {
        releaseLoadedTables(ctx);
        writeLog(ctx, '!', memoryText);
        fatalExit(ctx, memoryCode);
    }
}

void loadMainConfig(RunContext& ctx) {
    std::unique_ptr<platform::File> file = platform::openFile("pelorin.cfg", "rb");
    if (!file) {
        printConsole("Fatal : Can't open pelorin.cfg\n");
        fatalExit(ctx, 1);
    }
    std::vector<uint8_t> bytes(MainConfig::kSize, 0);
    // The magic alone first; a short file fails through the comparison.
    readFields(*file, kConfigFields, 0, 1, bytes);
    decodeMainConfig(bytes, ctx.config);
    if (!hasPelorinMagic(ctx.config)) {
        printConsole("Fatal : File pelorin.cfg is not a Pelorin configuration file\n");
        fatalExit(ctx, 1);
    }
    readFields(*file, kConfigFields, 1, std::size(kConfigFields) - 1, bytes);
    file->close();
    decodeMainConfig(bytes, ctx.config);
    if (ctx.config.versionId != MainConfig::kVersion) {
        printConsole("Fatal : Invalid Pelorin configuration version ID\n");
        fatalExit(ctx, 1);
    }
}

void loadNodeIndex(RunContext& ctx) {
    printConsole("Loading PELORIN.NDX...\n");
    std::unique_ptr<platform::File> file = platform::openFile("pelorin.ndx", "rb");
    if (!file) {
        writeLog(ctx, '^', "Can't open pelorin.ndx, run nodelist compiler.");
        return;
    }
    // The lookup keys are part of the loaded index, so they are built under its memory check.
    bool loaded = loadInMemory(ctx, "Not Enough memmory to load pelorin.ndx.", 2, [&] {
        bool whole = loadRecords(*file, kNodeIndexFields, decodeNodeIndexEntry, ctx.nodeIndex);
        buildNodeIndexKeys(ctx);
        return whole;
    });
    if (!loaded) {
        writeLog(ctx, '!', "File pelorin.ndx is empty or corrupt, run nodelist compiler.");
        fatalExit(ctx, 4);
    }
    file->close();
}

void loadScriptList(RunContext& ctx) {
    printConsole("Loading PELORIN.MSK...\n");
    std::unique_ptr<platform::File> file = platform::openFile("pelorin.msk", "rb");
    if (!file) {
        writeLog(ctx, '^', "Can't open pelorin.msk, scaning without any user script.");
        return;
    }
    bool loaded = loadInMemory(ctx, "Not Enough memmory to load pelorin.msk.", 2, [&] {
        return loadRecords(*file, kScriptFields, decodeScriptEntry, ctx.scriptList);
    });
    file->close();
    if (!loaded)
        writeLog(ctx, '^',
                 "File pelorin.msk is empty or corrupt, scaning without any user script.");
}

void loadDomainList(RunContext& ctx) {
    printConsole("Loading PELORIN.DMN...\n");
    std::unique_ptr<platform::File> file = platform::openFile("pelorin.dmn", "rb");
    if (!file) {
        writeLog(ctx, '!', "Can't open pelorin.dmn, run setup utility.");
        fatalExit(ctx, 6);
    }
    bool loaded = loadInMemory(ctx, "Not Enough memmory to load pelorin.dmn.", 2, [&] {
        return loadRecords(*file, kDomainFields, decodeDomainRecord, ctx.domainList);
    });
    file->close();
    if (!loaded) {
        writeLog(ctx, '!', "File pelorin.dmn is empty or corrupt, run setup utility.");
        fatalExit(ctx, 6);
    }
}

void loadAkaList(RunContext& ctx) {
    std::unique_ptr<platform::File> file = platform::openFile("pelorin.aka", "rb");
    if (!file) return;
    loadInMemory(ctx, "Not Enough memmory to load pelorin.aka.", 8, [&] {
        return loadRecords(*file, kAkaFields, decodeAkaRecord, ctx.akaList);
    });
    file->close();
}

}  // namespace

void loadControlFiles(RunContext& ctx) {
    loadMainConfig(ctx);
    loadNodeIndex(ctx);
    loadScriptList(ctx);
    loadDomainList(ctx);
    loadAkaList(ctx);
}

}  // namespace common
