/*
 * Converts the fixed-size control-file records between bytes and structs. Each record has one
 * writer template with two uses: with a ByteWriter it yields the encoder's bytes, and with
 * LayoutSize it runs at compile time so that the written size can be compared with the record's
 * kSize. The decoders are spelled out separately and read the same fields in the same order
 * through a ByteReader. A change to a record therefore has to be made in its writer, its decoder
 * and the header's offsets together.
 */
#include "common/records.h"

#include <cstring>

namespace common {

namespace {

// Each record field by field, for the encoder and for the size check.
template <typename Writer>
constexpr void writeMainConfig(Writer& w, const MainConfig& c) {
    w.bytes(c.magic.data(), c.magic.size());
    w.u32(c.versionId);
    w.text(c.scanMask);
    w.text(c.logFile);
    w.text(c.mainAddress);
    w.text(c.utcOffset);
    w.text(c.outbound);
    w.u8(c.killAnswers);
    w.u8(c.insertIntl);
    w.text(c.sysopName);
    w.u16(c.uueDepth);
    w.u8(c.updateLastread);
    w.text(c.nonStdFlags);
    w.u16(c.afterDeleteMove);
    w.u16(c.logMask);
    w.text(c.pktOutbound);
    w.u16(c.clearBeforePack);
    w.u16(c.setAfterPack);
}
// Eight texts of 255 bytes plus 25 bytes of magic and numbers give 2065. Only the sum is checked:
// two swapped fields of equal width, or a decoder that reads in another order, still compile.
static_assert(writtenSize<MainConfig>(writeMainConfig<LayoutSize>) == MainConfig::kSize);

template <typename Writer>
constexpr void writeScriptEntry(Writer& w, const ScriptEntry& e) {
    w.text(e.fileName);
}
static_assert(writtenSize<ScriptEntry>(writeScriptEntry<LayoutSize>) == ScriptEntry::kSize);

template <typename Writer>
constexpr void writeDomainRecord(Writer& w, const DomainRecord& d) {
    w.text(d.name);
    w.text(d.outbound);
    w.u8(d.isDefault);
    w.u8(d.hasMainZone);
    w.u16(d.mainZone);
    w.text(d.zones);
}
// Three texts of 255 bytes, two flag bytes and one 16-bit number: 765 + 2 + 2 = 769.
static_assert(writtenSize<DomainRecord>(writeDomainRecord<LayoutSize>) == DomainRecord::kSize);

template <typename Writer>
constexpr void writeAkaRecord(Writer& w, const AkaRecord& a) {
    w.text(a.zone);
    w.text(a.net);
    w.text(a.address);
}
static_assert(writtenSize<AkaRecord>(writeAkaRecord<LayoutSize>) == AkaRecord::kSize);

template <typename Writer>
constexpr void writeLinkRecord(Writer& w, const LinkRecord& l) {
    w.text(l.address);
    w.text(l.packetPassword);
}
// 255 bytes of address and 9 of password (eight characters and the terminator) give 264.
static_assert(writtenSize<LinkRecord>(writeLinkRecord<LayoutSize>) == LinkRecord::kSize);

template <typename Writer>
constexpr void writeNodeIndexEntry(Writer& w, const NodeIndexEntry& n) {
    w.u16(n.zone);
    w.u16(n.net);
    w.u16(n.node);
    w.u16(n.keyword);
}
static_assert(writtenSize<NodeIndexEntry>(writeNodeIndexEntry<LayoutSize>) ==
              NodeIndexEntry::kSize);

}  // namespace

// The eighth byte compared is the literal's own terminator, so the seven letters followed by
// anything but zero do not match.
bool hasPelorinMagic(const MainConfig& c) { return std::memcmp(c.magic.data(), "PELORIN", 8) == 0; }

void setPelorinMagic(MainConfig& c) { std::memcpy(c.magic.data(), "PELORIN", 8); }

std::string decodeMainConfig(std::span<const uint8_t> data, MainConfig& c) {
    // Clearing first keeps the values of an earlier record out of fields that a short buffer does
    // not reach.
    c = MainConfig{};
    ByteReader r(data);
    r.bytes(c.magic.data(), c.magic.size(), "magic");
    // The version is handed on as read. Neither it nor the magic is judged here, and a wrong one
    // does not show in the returned error: the caller has to compare them.
    c.versionId = r.u32("versionId");
    r.text(c.scanMask, "scanMask");
    r.text(c.logFile, "logFile");
    r.text(c.mainAddress, "mainAddress");
    r.text(c.utcOffset, "utcOffset");
    r.text(c.outbound, "outbound");
    c.killAnswers = r.u8("killAnswers");
    c.insertIntl = r.u8("insertIntl");
    r.text(c.sysopName, "sysopName");
    c.uueDepth = r.u16("uueDepth");
    c.updateLastread = r.u8("updateLastread");
    r.text(c.nonStdFlags, "nonStdFlags");
    c.afterDeleteMove = r.u16("afterDeleteMove");
    c.logMask = r.u16("logMask");
    r.text(c.pktOutbound, "pktOutbound");
    c.clearBeforePack = r.u16("clearBeforePack");
    c.setAfterPack = r.u16("setAfterPack");
    return r.error();
}

std::vector<uint8_t> encodeMainConfig(const MainConfig& c) {
    ByteWriter w;
    writeMainConfig(w, c);
    // The writer ends with this function, so its buffer can be moved out to the caller.
    return std::move(w.data());
}

std::string decodeScriptEntry(std::span<const uint8_t> data, ScriptEntry& e) {
    e = ScriptEntry{};
    ByteReader r(data);
    r.text(e.fileName, "fileName");
    return r.error();
}

std::vector<uint8_t> encodeScriptEntry(const ScriptEntry& e) {
    ByteWriter w;
    writeScriptEntry(w, e);
    return std::move(w.data());
}

std::string decodeDomainRecord(std::span<const uint8_t> data, DomainRecord& d) {
    d = DomainRecord{};
    ByteReader r(data);
    r.text(d.name, "name");
    r.text(d.outbound, "outbound");
    // The flags stay raw bytes: a value other than 0 or 1 is kept and goes back out unchanged
    // through encodeDomainRecord.
    d.isDefault = r.u8("isDefault");
    d.hasMainZone = r.u8("hasMainZone");
    d.mainZone = r.u16("mainZone");
    r.text(d.zones, "zones");
    return r.error();
}

std::vector<uint8_t> encodeDomainRecord(const DomainRecord& d) {
    ByteWriter w;
    writeDomainRecord(w, d);
    return std::move(w.data());
}

std::string decodeAkaRecord(std::span<const uint8_t> data, AkaRecord& a) {
    a = AkaRecord{};
    ByteReader r(data);
    r.text(a.zone, "zone");
    r.text(a.net, "net");
    r.text(a.address, "address");
    return r.error();
}

std::vector<uint8_t> encodeAkaRecord(const AkaRecord& a) {
    ByteWriter w;
    writeAkaRecord(w, a);
    return std::move(w.data());
}

std::string decodeLinkRecord(std::span<const uint8_t> data, LinkRecord& l) {
    l = LinkRecord{};
    ByteReader r(data);
    r.text(l.address, "address");
    r.text(l.packetPassword, "packetPassword");
    return r.error();
}

std::vector<uint8_t> encodeLinkRecord(const LinkRecord& l) {
    ByteWriter w;
    writeLinkRecord(w, l);
    return std::move(w.data());
}

std::string decodeNodeIndexEntry(std::span<const uint8_t> data, NodeIndexEntry& n) {
    n = NodeIndexEntry{};
    ByteReader r(data);
    n.zone = r.u16("zone");
    n.net = r.u16("net");
    n.node = r.u16("node");
    // Values outside NodeKeyword are passed on too, so check the range before using one as an
    // index.
    n.keyword = r.u16("keyword");
    return r.error();
}

std::vector<uint8_t> encodeNodeIndexEntry(const NodeIndexEntry& n) {
    ByteWriter w;
    writeNodeIndexEntry(w, n);
    return std::move(w.data());
}

}  // namespace common
