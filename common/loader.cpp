#include "common/loader.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "common/lookup.h"
#include "common/recordfile.h"
#include "common/text.h"
#include "platform/platform.h"

namespace common {

namespace {

void printConsole(const char* text) { std::fputs(text, stdout); }

// "Fatal : <reason>" on the console, then the end of the run with code 1.
[[noreturn]] void refuseConfiguration(RunContext& ctx, const char* reason) {
    printConsole((std::string("Fatal : ") + reason + "\n").c_str());
    fatalExit(ctx, 1, reason);
}

// A list file whose first record must be whole. Returns false (list left
// empty) when it is not.
template <typename Record, typename Decoder>
bool loadRecords(platform::File& file, std::span<const size_t> offsets, Decoder decode,
                 std::vector<Record>& list) {
    readRecords(file, offsets, decode, list);
    return !list.empty();
}

// The run is about to end: what the tables hold is given back, so that the
// log line about the exhausted memory can still be written.
void releaseLoadedTables(RunContext& ctx) {
    std::vector<NodeIndexEntry>().swap(ctx.nodeIndex);
    std::vector<ScriptEntry>().swap(ctx.scriptList);
    std::vector<DomainRecord>().swap(ctx.domainList);
    std::vector<AkaRecord>().swap(ctx.akaList);
    std::vector<LinkRecord>().swap(ctx.linkList);
}

// Runs `load` and gives its result; when memory runs out meanwhile, logs
// `memoryText` at '!' and ends the run with `memoryCode`.
template <typename Load>
bool loadInMemory(RunContext& ctx, const char* memoryText, int memoryCode, Load load) {
    try {
        return load();
    } catch (const std::bad_alloc&) {
        releaseLoadedTables(ctx);
        failRun(ctx, memoryCode, memoryText);
    }
}

void loadMainConfig(RunContext& ctx) {
    std::unique_ptr<platform::File> file = platform::openFile("pelorin.cfg", "rb");
    if (!file) {
        refuseConfiguration(ctx, "Can't open pelorin.cfg");
    }
    std::vector<uint8_t> bytes(MainConfig::kSize, 0);
    // The magic alone first; a short file fails through the comparison.
    readFields(*file, kMainConfigFields, 0, 1, bytes);
    decodeMainConfig(bytes, ctx.config);
    // A record cut short is no configuration either: read as zero-filled it
    // would leave the run without a log and an address, doing nothing.
    if (!hasPelorinMagic(ctx.config) ||
        !readFields(*file, kMainConfigFields, 1, kMainConfigFields.size() - 1, bytes)) {
        refuseConfiguration(ctx, "File pelorin.cfg is not a Pelorin configuration file");
    }
    file->close();
    decodeMainConfig(bytes, ctx.config);
    if (ctx.config.versionId != MainConfig::kVersion) {
        refuseConfiguration(ctx, "Invalid Pelorin configuration version ID");
    }
}

void loadNodeIndex(RunContext& ctx) {
    printConsole("Loading PELORIN.NDX...\n");
    std::unique_ptr<platform::File> file = platform::openFile("pelorin.ndx", "rb");
    if (!file) {
        writeLog(ctx, '^',
                 withSystemError("Can't open pelorin.ndx, run nodelist compiler.", errno));
        return;
    }
    // The lookup keys are part of the loaded index, so they are built under its memory check.
    bool loaded = loadInMemory(ctx, "Not Enough memmory to load pelorin.ndx.", 2, [&] {
        // Room for the whole file at once: the index is the largest table.
        const int64_t size = file->size();
        if (size > 0) ctx.nodeIndex.reserve(static_cast<size_t>(size) / NodeIndexEntry::kSize);
        bool whole = loadRecords(*file, kNodeIndexEntryFields, decodeNodeIndexEntry, ctx.nodeIndex);
        buildNodeIndexKeys(ctx);
        return whole;
    });
    if (!loaded) {
        failRun(ctx, 4, "File pelorin.ndx is empty or corrupt, run nodelist compiler.");
    }
    file->close();
}

void loadScriptList(RunContext& ctx) {
    printConsole("Loading PELORIN.MSK...\n");
    std::unique_ptr<platform::File> file = platform::openFile("pelorin.msk", "rb");
    if (!file) {
        writeLog(
            ctx, '^',
            withSystemError("Can't open pelorin.msk, scaning without any user script.", errno));
        return;
    }
    bool loaded = loadInMemory(ctx, "Not Enough memmory to load pelorin.msk.", 2, [&] {
        return loadRecords(*file, kScriptEntryFields, decodeScriptEntry, ctx.scriptList);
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
        failRun(ctx, 6, withSystemError("Can't open pelorin.dmn, run setup utility.", errno));
    }
    bool loaded = loadInMemory(ctx, "Not Enough memmory to load pelorin.dmn.", 2, [&] {
        return loadRecords(*file, kDomainRecordFields, decodeDomainRecord, ctx.domainList);
    });
    file->close();
    if (!loaded) {
        failRun(ctx, 6, "File pelorin.dmn is empty or corrupt, run setup utility.");
    }
}

}  // namespace

void loadAkaList(RunContext& ctx) {
    std::unique_ptr<platform::File> file = platform::openFile("pelorin.aka", "rb");
    if (!file) return;
    loadInMemory(ctx, "Not Enough memmory to load pelorin.aka.", 8, [&] {
        return loadRecords(*file, kAkaRecordFields, decodeAkaRecord, ctx.akaList);
    });
    file->close();
}

void loadLinkList(RunContext& ctx) {
    std::unique_ptr<platform::File> file = platform::openFile("pelorin.lnk", "rb");
    if (!file) return;
    loadInMemory(ctx, "Not Enough memmory to load pelorin.lnk.", 8, [&] {
        return loadRecords(*file, kLinkRecordFields, decodeLinkRecord, ctx.linkList);
    });
    file->close();
}

void loadControlFiles(RunContext& ctx) {
    loadMainConfig(ctx);
    loadNodeIndex(ctx);
    loadScriptList(ctx);
    loadDomainList(ctx);
    loadAkaList(ctx);
    loadLinkList(ctx);
}

}  // namespace common
