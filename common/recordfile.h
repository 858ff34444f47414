// Reading the control files record by record and field by field: every field
// is read with a read of its own, and a record counts as complete only when
// its last field was delivered whole. Shared by the tracker's and the setup's
// loaders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/records.h"
#include "platform/platform.h"

namespace common {

// Field offsets of each record in file order, ending with the record size.
constexpr std::array<size_t, 19> kMainConfigFields = {
    MainConfig::kMagic,       MainConfig::kVersionId,       MainConfig::kScanMask,
    MainConfig::kLogFile,     MainConfig::kMainAddress,     MainConfig::kUtcOffset,
    MainConfig::kOutbound,    MainConfig::kKillAnswers,     MainConfig::kInsertIntl,
    MainConfig::kSysopName,   MainConfig::kUueDepth,        MainConfig::kUpdateLastread,
    MainConfig::kNonStdFlags, MainConfig::kAfterDeleteMove, MainConfig::kLogMask,
    MainConfig::kPktOutbound, MainConfig::kClearBeforePack, MainConfig::kSetAfterPack,
    MainConfig::kSize};
constexpr std::array<size_t, 2> kScriptEntryFields = {0, ScriptEntry::kSize};
constexpr std::array<size_t, 7> kDomainRecordFields = {
    DomainRecord::kName,        DomainRecord::kOutbound, DomainRecord::kIsDefault,
    DomainRecord::kHasMainZone, DomainRecord::kMainZone, DomainRecord::kZones,
    DomainRecord::kSize};
constexpr std::array<size_t, 4> kAkaRecordFields = {AkaRecord::kZone, AkaRecord::kNet,
                                                    AkaRecord::kAddress, AkaRecord::kSize};
constexpr std::array<size_t, 3> kLinkRecordFields = {
    LinkRecord::kAddress, LinkRecord::kPacketPassword, LinkRecord::kSize};
constexpr std::array<size_t, 2> kNodeIndexEntryFields = {0, NodeIndexEntry::kSize};

// Reads fields `first` .. `last - 1` into their places in `record` (sized to
// the record; zeros stay where the file ends or a read fails). True when the
// last of them was delivered whole and no read failed.
bool readFields(platform::File& file, std::span<const size_t> offsets, size_t first, size_t last,
                std::vector<uint8_t>& record);

// Appends every whole record from the file position on; the first incomplete
// one ends the file and is dropped. Throws std::bad_alloc when memory runs out.
template <typename Record, typename Decoder>
void readRecords(platform::File& file, std::span<const size_t> offsets, Decoder decode,
                 std::vector<Record>& list) {
    std::vector<uint8_t> bytes;
    for (;;) {
        bytes.assign(offsets.back(), 0);
        if (!readFields(file, offsets, 0, offsets.size() - 1, bytes)) return;
        Record record;
        decode(bytes, record);
        list.push_back(record);
    }
}

}  // namespace common
