/*
 * Prints a dupe file and checks it on the way, stopping at the first damage found. The header is
 * shown and judged first, because the entries can be read only when signature, version and entry
 * size are the known ones. As many whole entries as are present follow, and only then are length
 * and checksum compared with the header, so a damaged file still shows what it holds.
 */
#include <cinttypes>
#include <cstring>
#include <ctime>

#include "common/bytes.h"
#include "common/dupefile.h"
#include "tools/dump.h"

namespace dump {

namespace {

using common::DupeFileHeader;

std::string hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*" PRIx64, digits, value);
    return text;
}

// "2026-12-24 03:30:01 UTC".
std::string utcTime(uint32_t seconds) {
    const std::time_t t = seconds;
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

// The header's fields; false, with the damage shown, when the entries cannot
// be read after it.
bool showDupeHeader(Output& out, std::span<const uint8_t> file) {
    using H = DupeFileHeader;
    // Reading the signature and the fields at fixed offsets relies on showDupeFile having turned
    // away files shorter than the header.
    const std::string magic(reinterpret_cast<const char*>(file.data()), common::kDupeMagic.size());
    out.field(H::kMagic, "Signature", visible(magic));
    if (magic != common::kDupeMagic) {
        out.broken(H::kMagic, "no dupe file signature");
        return false;
    }
    const uint16_t version = common::getU16(&file[H::kVersion]);
    const uint16_t entrySize = common::getU16(&file[H::kEntrySize]);
    out.field(H::kVersion, "Version", std::to_string(version));
    out.field(H::kEntrySize, "Entry size", std::to_string(entrySize));
    out.field(H::kCount, "Entries", std::to_string(common::dupeEntryCount(file)));
    out.field(H::kChecksum, "Checksum", hex(common::getU32(&file[H::kChecksum]), 8));
    if (version != common::kDupeVersion) {
        out.broken(H::kVersion, "version " + std::to_string(version) + " is not known");
        return false;
    }
    if (entrySize != common::kDupeEntrySize) {
        out.broken(H::kEntrySize, "entry size " + std::to_string(entrySize) + " is not 12");
        return false;
    }
    return true;
}

}  // namespace

bool showDupeFile(Output& out, std::span<const uint8_t> file) {
    out.note("Dupe file, " + std::to_string(file.size()) + " bytes");
    if (file.size() < DupeFileHeader::kSize) {
        out.broken(file.size(), "the file ends inside the 20-byte header");
        return false;
    }
    if (!showDupeHeader(out, file)) return false;
    const size_t count = common::dupeEntryCount(file);
    // Whole entries that fit behind the header: a 50-byte file gives (50 - 20) / 12 = 2. With a
    // count of 3, two entries are shown and the damage is reported at offset 20 + 24 = 44.
    const size_t whole = (file.size() - DupeFileHeader::kSize) / common::kDupeEntrySize;
    for (size_t i = 0; i < std::min(count, whole); ++i) {
        const common::DupeEntry e = common::dupeEntryAt(file, i);
        out.at(DupeFileHeader::kSize + i * common::kDupeEntrySize,
               "  " + utcTime(e.lastSeen) + "  " + hex(e.hash, 16));
    }
    const size_t end = DupeFileHeader::kSize + count * common::kDupeEntrySize;
    if (whole < count) {
        out.broken(
            DupeFileHeader::kSize + whole * common::kDupeEntrySize,
            "the file ends after " + counted(whole, "entry") + " of " + std::to_string(count));
        return false;
    }
    // At least count entries are present here, so end cannot lie past the file and the difference
    // cannot wrap.
    if (file.size() != end) {
        out.broken(end, std::to_string(file.size() - end) + " bytes after the last entry");
        return false;
    }
    // Runs over everything behind the header, which the length check has just shown to be exactly
    // the counted entries.
    const uint32_t crc = common::crc32(file.subspan(DupeFileHeader::kSize));
    if (crc != common::getU32(&file[DupeFileHeader::kChecksum])) {
        out.broken(DupeFileHeader::kChecksum, "the checksum of the entries is " + hex(crc, 8));
        return false;
    }
    return true;
}

}  // namespace dump
