// Fuzz target: the packet unpacker. The input is one packet, unpacked once
// without faults into ref/ (the reference) and once into net/ with one file
// call failing when the last byte is 0x80 or above: the kind is byte % 7
// (open, read, write, short write, close, sync, unlink), the count
// 1 + (byte - 0x80) / 7. Every stored message must be whole (a header whose
// texts end within their fields, imported attributes only, a text without
// NUL and one NUL at the end); a packet deleted by the failing pass must have
// given exactly the reference, one that stays a part of it, message for
// message. Else the target aborts.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "common/msgheader.h"
#include "fuzzing.h"
#include "mailfmt/unpack.h"
#include "platform/platform.h"

namespace {

constexpr platform::FaultKind kFaultKinds[] = {
    platform::FaultKind::Open,       platform::FaultKind::Read,  platform::FaultKind::Write,
    platform::FaultKind::ShortWrite, platform::FaultKind::Close, platform::FaultKind::Sync,
    platform::FaultKind::Unlink};

[[noreturn]] void fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "packet: %s: %s\n", what, name.c_str());
    std::abort();
}

void checkStored(const std::string& name, const std::string& bytes) {
    if (bytes.size() <= common::kMsgHeaderSize || bytes.back() != '\0')
        fail("message not ended by its NUL", name);
    for (size_t end : {common::MsgHeader::kToUserName, common::MsgHeader::kSubject,
                       common::MsgHeader::kDateTime, common::MsgHeader::kTimesRead})
        if (bytes[end - 1] != '\0') fail("header text without its NUL", name);
    const size_t attributeAt = common::MsgHeader::kAttribute;
    const unsigned attribute = static_cast<uint8_t>(bytes[attributeAt]) |
                               (static_cast<uint8_t>(bytes[attributeAt + 1]) << 8);
    if (attribute & ~0x7413u) fail("attribute not masked", name);
    if (bytes.find('\0', common::kMsgHeaderSize) != bytes.size() - 1)
        fail("NUL inside the text", name);
}

// The messages of a directory by name, each checked.
std::map<std::string, std::string> storedMessages(const std::string& directory) {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::string bytes;
        if (!platform::readWholeFile(entry.path().string(), bytes))
            fail("unreadable message", entry.path().string());
        checkStored(entry.path().string(), bytes);
        out[entry.path().filename().string()] = bytes;
    }
    return out;
}

void armFault(const uint8_t* data, size_t size) {
    if (size == 0 || data[size - 1] < 0x80) return;
    const int last = data[size - 1];
    const int kinds = static_cast<int>(std::size(kFaultKinds));
    platform::injectFault(kFaultKinds[last % kinds], 1 + (last - 0x80) / kinds, EIO);
}

// Unpacks the packet, laid afresh as in/x.pkt, into `netmail`; true when the
// packet was deleted.
bool unpackInto(std::string_view packet, const std::string& netmail) {
    std::filesystem::create_directory("in");
    std::filesystem::create_directory(netmail);
    const std::string path = fuzzing::writeWorkFile("in/x.pkt", packet);
    common::RunContext ctx = fuzzing::quietContext();
    fuzzing::setUpNode(ctx);
    try {
        mailfmt::unpackPackets(ctx, "in", netmail);
    } catch (const common::FatalExit&) {
    }
    return !std::filesystem::exists(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::workDirectory(true);
    fuzzing::clearWorkDirectory();
    const std::string_view packet(reinterpret_cast<const char*>(data), size);
    const bool referenceDeleted = unpackInto(packet, "ref");
    const std::map<std::string, std::string> reference = storedMessages("ref");
    armFault(data, size);
    const bool deleted = unpackInto(packet, "net");
    platform::clearFaults();
    const std::map<std::string, std::string> stored = storedMessages("net");
    if (deleted && (!referenceDeleted || stored != reference)) fail("packet deleted", "in/x.pkt");
    for (const auto& [name, bytes] : stored) {
        auto same = reference.find(name);
        if (same == reference.end() || same->second != bytes) fail("message differs", name);
    }
    return 0;
}
