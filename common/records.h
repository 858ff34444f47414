// The records of the control files pelorin.cfg, .msk, .dmn, .aka, .lnk and .ndx,
// each with one codec that walks its fields in file order.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"

namespace common {

using Text255 = FixedText<255>;  // 254 characters and the terminator

// docs/formats.md, "pelorin.cfg".
struct MainConfig {
    static constexpr size_t kSize = 2065;
    static constexpr size_t kMagic = 0, kVersionId = 8, kScanMask = 12, kLogFile = 267,
                            kMainAddress = 522, kUtcOffset = 777, kOutbound = 1032,
                            kKillAnswers = 1287, kInsertIntl = 1288, kSysopName = 1289,
                            kUueDepth = 1544, kUpdateLastread = 1546, kNonStdFlags = 1547,
                            kAfterDeleteMove = 1802, kLogMask = 1804, kPktOutbound = 1806,
                            kClearBeforePack = 2061, kSetAfterPack = 2063;
    static constexpr uint32_t kVersion = 1;

    std::array<uint8_t, 8> magic{};
    uint32_t versionId = 0;
    Text255 scanMask;
    Text255 logFile;
    Text255 mainAddress;
    Text255 utcOffset;
    Text255 outbound;
    uint8_t killAnswers = 0;
    uint8_t insertIntl = 0;
    Text255 sysopName;
    uint16_t uueDepth = 0;
    uint8_t updateLastread = 0;
    Text255 nonStdFlags;
    uint16_t afterDeleteMove = 0;
    uint16_t logMask = 0;
    Text255 pktOutbound;
    uint16_t clearBeforePack = 0;
    uint16_t setAfterPack = 0;
    bool operator==(const MainConfig&) const = default;
};

// "PELORIN" and a zero byte.
bool hasPelorinMagic(const MainConfig& config);
void setPelorinMagic(MainConfig& config);

// docs/formats.md, "pelorin.msk".
struct ScriptEntry {
    static constexpr size_t kSize = 255;
    Text255 fileName;
    bool operator==(const ScriptEntry&) const = default;
};

// docs/formats.md, "pelorin.dmn".
struct DomainRecord {
    static constexpr size_t kSize = 769;
    static constexpr size_t kName = 0, kOutbound = 255, kIsDefault = 510, kHasMainZone = 511,
                            kMainZone = 512, kZones = 514;
    Text255 name;
    Text255 outbound;
    uint8_t isDefault = 0;
    uint8_t hasMainZone = 0;
    uint16_t mainZone = 0;
    Text255 zones;
    bool operator==(const DomainRecord&) const = default;
};

// docs/formats.md, "pelorin.aka".
struct AkaRecord {
    static constexpr size_t kSize = 765;
    static constexpr size_t kZone = 0, kNet = 255, kAddress = 510;
    Text255 zone;
    Text255 net;
    Text255 address;
    bool operator==(const AkaRecord&) const = default;
};

// docs/formats.md, "pelorin.lnk".
struct LinkRecord {
    static constexpr size_t kSize = 264;
    static constexpr size_t kAddress = 0, kPacketPassword = 255;
    static constexpr size_t kPasswordLength = 8;  // what a packet header holds
    Text255 address;
    FixedText<kPasswordLength + 1> packetPassword;
    bool operator==(const LinkRecord&) const = default;
};

// The nodelist keyword of an index entry (docs/formats.md, "pelorin.ndx").
enum class NodeKeyword : uint16_t { Node = 0, Zone, Region, Host, Hub, Pvt, Hold, Down };

// docs/formats.md, "pelorin.ndx".
struct NodeIndexEntry {
    static constexpr size_t kSize = 8;
    uint16_t zone = 0;
    uint16_t net = 0;
    uint16_t node = 0;
    uint16_t keyword = 0;  // a NodeKeyword from pelondx; another compiler may write any value
    bool operator==(const NodeIndexEntry&) const = default;
};

// Decoders fill every field the buffer reaches (the rest zero) and return the
// reader's error: empty when the whole record was there.
std::string decodeMainConfig(std::span<const uint8_t> data, MainConfig& out);
std::string decodeScriptEntry(std::span<const uint8_t> data, ScriptEntry& out);
std::string decodeDomainRecord(std::span<const uint8_t> data, DomainRecord& out);
std::string decodeAkaRecord(std::span<const uint8_t> data, AkaRecord& out);
std::string decodeLinkRecord(std::span<const uint8_t> data, LinkRecord& out);
std::string decodeNodeIndexEntry(std::span<const uint8_t> data, NodeIndexEntry& out);

std::vector<uint8_t> encodeMainConfig(const MainConfig& config);
std::vector<uint8_t> encodeScriptEntry(const ScriptEntry& entry);
std::vector<uint8_t> encodeDomainRecord(const DomainRecord& record);
std::vector<uint8_t> encodeAkaRecord(const AkaRecord& record);
std::vector<uint8_t> encodeLinkRecord(const LinkRecord& record);
std::vector<uint8_t> encodeNodeIndexEntry(const NodeIndexEntry& entry);

// Packing check-box mask to attribute word (docs/formats.md, "Attribute
// masks"): bits 10..14 move up by one, and attribute bit 0x0400 is never touched.
constexpr uint16_t attributeMaskToAttributes(uint16_t mask) {
    return static_cast<uint16_t>(((mask & 0xFC00u) << 1) | (mask & 0x03FFu));
}

}  // namespace common
