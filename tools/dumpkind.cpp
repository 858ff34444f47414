/*
 * Decides which kind of file a path names, going from firm evidence to weak: the extension, then
 * the signatures in the first bytes or a .jhr beside the path, and last a packet type of 2. A file
 * that matches none of these is taken for a message. The extension tests ignore letter case and
 * look only at the last path component.
 */
#include <array>
#include <cstring>

#include "common/bytes.h"
#include "common/dupefile.h"
#include "common/text.h"
#include "mailfmt/jam.h"
#include "mailfmt/packet.h"
#include "platform/platform.h"
#include "tools/dump.h"

namespace dump {

namespace {

constexpr std::array<std::string_view, 4> kJamExtensions = {".jhr", ".jdt", ".jdx", ".jlr"};
constexpr std::array<std::string_view, 6> kPacketExtensions = {".pkt", ".out", ".cut",
                                                               ".hut", ".dut", ".iut"};

// From the last dot of the last path component, dot included; "" for none.
std::string_view extensionOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: mail.d/base has no extension.
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return path.substr(dot);
}

bool hasExtension(std::string_view path, std::span<const std::string_view> extensions) {
    const std::string_view extension = extensionOf(path);
    for (std::string_view e : extensions)
        if (common::equalsIgnoreCase(extension, e)) return true;
    return false;
}

// A packet header whose packet type is 2, with room for an end mark behind it.
bool looksLikePacket(std::span<const uint8_t> head) {
    // The size is tested first, so the type is read only from bytes that are there.
    return head.size() >= mailfmt::kSoundPacketMinimum &&
           common::getU16(&head[mailfmt::PacketHeader::kPacketType]) == mailfmt::kPacketType2;
}

}  // namespace

std::optional<Kind> kindFromWord(std::string_view word) {
    if (common::equalsIgnoreCase(word, "msg")) return Kind::Message;
    if (common::equalsIgnoreCase(word, "pkt")) return Kind::Packet;
    if (common::equalsIgnoreCase(word, "jam")) return Kind::Jam;
    if (common::equalsIgnoreCase(word, "dupe")) return Kind::Dupe;
    return std::nullopt;
}

std::string jamBasePath(const std::string& path) {
    // Only a JAM extension is cut off: area.JHR becomes area, while local.area is returned whole.
    if (!hasExtension(path, kJamExtensions)) return path;
    return path.substr(0, path.size() - extensionOf(path).size());
}

Kind recogniseKind(const std::string& path, std::span<const uint8_t> head) {
    if (hasExtension(path, kJamExtensions)) return Kind::Jam;
    if (hasExtension(path, kPacketExtensions)) return Kind::Packet;
    if (common::equalsIgnoreCase(extensionOf(path), ".msg")) return Kind::Message;
    if (head.size() >= common::kDupeMagic.size() &&
        std::memcmp(head.data(), common::kDupeMagic.data(), common::kDupeMagic.size()) == 0)
        return Kind::Dupe;
    // For a base named mail/area the existence of mail/area.jhr is enough, whatever head holds.
    if (mailfmt::isJamSignature(head) || platform::fileExists(path + ".jhr")) return Kind::Jam;
    // Other files can carry this small number by chance, so the firmer tests have to come before
    // it.
    if (looksLikePacket(head)) return Kind::Packet;
    return Kind::Message;
}

}  // namespace dump
