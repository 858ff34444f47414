/*
 * Gives fuzz targets a shared directory, a format that packs several files into one input, and run
 * contexts built in memory. A target clears the directory, writes its files there and passes a
 * quiet context, filled by setUpNode() where a node is needed, to the code under test. The
 * directory lasts for the whole process, so clearing it is what separates one input from the next.
 */
#include "fuzzing.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "common/lookup.h"
#include "fixtures/sandbox.h"

namespace fuzzing {

namespace {

constexpr uint16_t kAbsent = 0xFFFF;
constexpr size_t kLengthSize = 2;

// Created on first use and destroyed at process exit.
fixtures::Sandbox& sandbox() {
    static fixtures::Sandbox box;
    return box;
}

}  // namespace

const std::string& workDirectory(bool enter) {
    const std::string& dir = sandbox().dir();
    if (enter && ::chdir(dir.c_str()) != 0) throw std::runtime_error("cannot enter " + dir);
    return dir;
}

void clearWorkDirectory() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(workDirectory())) {
        // A directory left without owner rights could not be listed and emptied, so they are added
        // first. Errors go to ec and are ignored.
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(entry.path(), ec);
    }
}

std::string writeWorkFile(const std::string& name, std::string_view bytes) {
    sandbox().write(name, std::string(bytes));
    return sandbox().path(name);
}

std::vector<std::optional<std::string>> splitInput(const uint8_t* data, size_t size, size_t count) {
    std::vector<size_t> lengths;
    size_t position = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t length = 0;
        // A length cut off by the end of the input counts as 0, giving an empty file, not an
        // absent one.
        if (position + kLengthSize <= size) length = data[position] | (data[position + 1] << 8);
        position += kLengthSize;
        lengths.push_back(length);
    }
    std::vector<std::optional<std::string>> files;
    for (size_t length : lengths) {
        if (length == kAbsent) {
            files.emplace_back();
            continue;
        }
        // Position may lie past the end when the lengths themselves were cut short. With count 2,
        // the bytes 03 00 FF FF 61 62 give "ab" (3 cut to the 2 left) and an absent file.
        size_t start = std::min(position, size);
        size_t take = std::min(length, size - start);
        files.emplace_back(std::string(reinterpret_cast<const char*>(data) + start, take));
        position = start + take;
    }
    return files;
}

std::string joinInput(const std::vector<std::optional<std::string>>& files) {
    std::string out;
    for (const auto& file : files) {
        // Round trips need files under 65535 bytes, as the length has 16 bits and 0xFFFF marks an
        // absent file.
        uint16_t length = file ? static_cast<uint16_t>(file->size()) : kAbsent;
        out.push_back(static_cast<char>(length & 0xFF));
        out.push_back(static_cast<char>(length >> 8));
    }
    for (const auto& file : files)
        if (file) out += *file;
    return out;
}

common::RunContext quietContext(size_t lineLimit) {
    common::RunContext ctx;
    // Shared, so the count outlives this function and copies of the writer go on with the same
    // one.
    auto lines = std::make_shared<size_t>(0);
    ctx.logWriter = [lines, lineLimit](common::RunContext&, char, std::string_view) {
        // A limit of 3 lets three lines pass and throws on the fourth; 0 means no limit.
        if (lineLimit != 0 && ++*lines > lineLimit) throw common::FatalExit{-1, {}};
    };
    return ctx;
}

void setUpNode(common::RunContext& ctx) {
    common::setPelorinMagic(ctx.config);
    ctx.config.versionId = common::MainConfig::kVersion;
    ctx.config.scanMask.assign("*.msg");
    ctx.config.mainAddress.assign("2:5020/1");
    ctx.config.utcOffset.assign("+3");
    ctx.config.outbound.assign("out");
    ctx.config.pktOutbound.assign("pkt");
    ctx.config.sysopName.assign("Sys Op");
    ctx.config.nonStdFlags.assign("NPD,RPT");
    ctx.config.uueDepth = 2;
    ctx.config.afterDeleteMove = 2;
    ctx.config.logMask = 0xFFFF;
    common::AkaRecord aka;
    aka.zone.assign("1");
    aka.net.assign("5020");
    aka.address.assign("1:5020/1.7");
    ctx.akaList.push_back(aka);
    common::DomainRecord domain;
    domain.name.assign("fidonet");
    domain.outbound.assign("out");
    domain.isDefault = 1;
    domain.zones.assign("1,2,3");
    ctx.domainList.push_back(domain);
    ctx.nodeIndex = {{2, 5020, 1, 0}, {2, 5020, 2, 0}, {1, 1, 1, 0}};
    common::buildNodeIndexKeys(ctx);
}

}  // namespace fuzzing
