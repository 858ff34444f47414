/*
 * Converts between records and what the editor controls hold. Each show function fills a controls
 * struct from a record, and its store counterpart writes the edited struct back. Both sides use
 * the same size constant for a text field, so the length shown is also the length stored; change
 * them together.
 */
#include "setup/core/listops.h"

#include <cstdio>

#include "setup/core/optiondata.h"

namespace setup {

std::string positionText(size_t position, size_t count) {
    // Room for two 20-digit numbers, the slash and the final zero, 42 bytes in all.
    char text[48];
    std::snprintf(text, sizeof text, "%lu/%lu", static_cast<unsigned long>(position),
                  static_cast<unsigned long>(count));
    return text;
}

std::string mainZoneText(uint16_t zone) {
    char text[8];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(zone));
    return text;
}

uint16_t mainZoneFromText(std::string_view text) {
    // The cast keeps the low 16 bits: a result of 65537 would be stored as 1.
    return static_cast<uint16_t>(leadingNumber(text));
}

ScriptControls showScript(const common::ScriptEntry& entry) {
    return {controlText(entry.fileName, kScriptNameSize)};
}

void storeScript(const ScriptControls& controls, common::ScriptEntry& entry) {
    storeControlText(entry.fileName, controls.fileName, kScriptNameSize);
}

DomainControls showDomain(const common::DomainRecord& record) {
    DomainControls controls;
    controls.name = controlText(record.name, kDomainNameSize);
    controls.outbound = controlText(record.outbound, kDomainOutboundSize);
    controls.isDefault = record.isDefault;
    controls.hasMainZone = record.hasMainZone;
    controls.mainZone = mainZoneText(record.mainZone);
    controls.zones = controlText(record.zones, kDomainZonesSize);
    return controls;
}

void storeDomain(const DomainControls& controls, common::DomainRecord& record) {
    storeControlText(record.name, controls.name, kDomainNameSize);
    storeControlText(record.outbound, controls.outbound, kDomainOutboundSize);
    // The record holds one byte, so only the low byte is kept. A value of 2 is shown as 2 and
    // comes back as 2.
    record.isDefault = static_cast<uint8_t>(controls.isDefault & 0xFF);
    record.hasMainZone = static_cast<uint8_t>(controls.hasMainZone & 0xFF);
    record.mainZone = mainZoneFromText(controls.mainZone);
    storeControlText(record.zones, controls.zones, kDomainZonesSize);
}

LinkControls showLink(const common::LinkRecord& record) {
    // Filled by position: both members are strings, so a swapped order would still compile.
    return {controlText(record.address, kLinkAddressSize),
            controlText(record.packetPassword, kLinkPasswordSize)};
}

void storeLink(const LinkControls& controls, common::LinkRecord& record) {
    storeControlText(record.address, controls.address, kLinkAddressSize);
    storeControlText(record.packetPassword, controls.packetPassword, kLinkPasswordSize);
}

AddressControls showAddress(const common::MainConfig& config, const common::AkaRecord& record) {
    return {controlText(config.mainAddress, kMainAddressSize),
            controlText(record.zone, kAkaZoneSize), controlText(record.net, kAkaNetSize),
            controlText(record.address, kAkaAddressSize)};
}

// The main address belongs to the configuration, not to the record, so storing any one record also
// writes the address shared by all.
void storeAddress(const AddressControls& controls, common::MainConfig& config,
                  common::AkaRecord& record) {
    storeControlText(config.mainAddress, controls.mainAddress, kMainAddressSize);
    storeControlText(record.zone, controls.zone, kAkaZoneSize);
    storeControlText(record.net, controls.net, kAkaNetSize);
    storeControlText(record.address, controls.address, kAkaAddressSize);
}

}  // namespace setup
