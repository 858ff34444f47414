// Benchmark packets: COUNT netmails of about 1.6 KB to 2:5020/999, in Type-2
// packets of PER_PACKET messages each, named with 8 hex digits from FIRST on
// (the names a tosser takes from its inbound), drawn from a seeded generator.
//
//   genpackets DIR COUNT PER_PACKET FIRST [SEED]

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "common/address.h"
#include "common/bytes.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kZone = 2, kNet = 5020, kDestNode = 999;
constexpr size_t kBodyBytes = 1500;

const char* const kWords[] = {"netmail", "node",  "point",  "zone",  "hello", "routing",
                              "packet",  "hub",   "sysop",  "the",   "and",   "a",
                              "file",    "crash", "direct", "mailer"};

using Random = std::mt19937;

std::string asText(std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The 58-byte packet header (FTS-0001, type 2+) from 2:5020/1 to 2:5020/999.
std::string packetHeader() {
    // Sizes add up to 58: 24 bytes of words, 2 + 8 single bytes, 8 bytes of words, 2 single bytes,
    // 10 bytes of words and a final 4.
    common::ByteWriter out;
    // After the two nodes comes the date; FTS-0001 counts months from 0, so 11 is December.
    for (uint16_t v :
         {uint16_t{1}, kDestNode, uint16_t{2026}, uint16_t{11}, uint16_t{24}, uint16_t{12},
          uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{2}, kNet, kNet})
        out.u16(v);
    out.u8(0);
    out.u8(0);
    for (int i = 0; i < 8; ++i) out.u8(0);
    // 0x0100 is the capability word 0x0001 of the last word group with its bytes swapped; type 2+
    // readers compare the two.
    for (uint16_t v : {kZone, kZone, uint16_t{0}, uint16_t{0x0100}}) out.u16(v);
    out.u8(0);
    out.u8(0);
    for (uint16_t v : {uint16_t{0x0001}, kZone, kZone, uint16_t{0}, uint16_t{0}}) out.u16(v);
    out.u32(0);
    return asText(out.data());
}

// The terminator is appended as a counted string, since a plain "\0" literal would add nothing.
std::string cText(const std::string& text) { return text + std::string(1, '\0'); }

std::string packedMessage(Random& random, size_t number) {
    // Origin nodes are 1 to 500, so no message comes from its own destination, 999.
    const uint16_t origNode = static_cast<uint16_t>(1 + random() % 500);
    common::ByteWriter head;
    for (uint16_t v : {uint16_t{2}, origNode, kDestNode, kNet, kNet, uint16_t{0x0001}, uint16_t{0}})
        head.u16(v);
    std::string out = asText(head.data());
    // 19 characters and the terminator fill the 20-byte date field of a packed message.
    out += cText("24 Dec 26  12:00:00");
    out += cText("Sysop " + std::to_string(random() % 1000));
    out += cText("Sender " + std::to_string(random() % 1000));
    out += cText("Benchmark message " + std::to_string(number));
    const common::FidoAddress from{kZone, kNet, origNode, 0};
    const common::FidoAddress to{kZone, kNet, kDestNode, 0};
    char serial[24];
    // Message 26 gets serial 0000001a. Numbers start at 1 in every run, so the same seed repeats
    // the same MSGIDs whatever FIRST is.
    std::snprintf(serial, sizeof serial, "%08zx", number);
    std::string body = "\x01INTL " + common::formatAddress3D(to) + " " +
                       common::formatAddress3D(from) +
                       "\r\x01MSGID: " + common::formatAddress(from) + " " + serial + "\r";
    // The control lines count towards the size, and the last line may overrun it by up to 104
    // bytes.
    while (body.size() < kBodyBytes) {
        std::string line;
        for (size_t words = 4 + random() % 10; words > 0; --words)
            line += std::string(kWords[random() % std::size(kWords)]) + " ";
        body += line + "\r";
    }
    body += "--- benchmark\r";
    return out + cText(body);
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::unique_ptr<platform::File> file = platform::openFile(path, "wb");
    if (!file) return false;
    bool written = file->write(bytes);
    // close() stands first so that it runs after a failed write too.
    return file->close() && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: genpackets DIR COUNT PER_PACKET FIRST [SEED]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const size_t count = std::strtoul(argv[2], nullptr, 10);
    const size_t perPacket = std::strtoul(argv[3], nullptr, 10);
    size_t name = std::strtoul(argv[4], nullptr, 10);
    Random random(argc > 5 ? static_cast<unsigned>(std::strtoul(argv[5], nullptr, 10)) : 2026u);
    // With 0 the inner loop would add no message and the outer one would not end.
    if (perPacket == 0) return 2;
    platform::makeDirectory(dir);
    // COUNT 250, PER_PACKET 100 and FIRST 16 give 00000010.pkt and 00000011.pkt with 100 messages
    // each and 00000012.pkt with 50.
    for (size_t done = 0; done < count; ++name) {
        std::string bytes = packetHeader();
        for (size_t i = 0; i < perPacket && done < count; ++i)
            bytes += packedMessage(random, ++done);
        // A zero word where the next message's type 2 would stand ends the packet.
        bytes += std::string(2, '\0');
        char file[32];
        std::snprintf(file, sizeof file, "%08zx.pkt", name);
        if (!writeFile(platform::joinPath(dir, file), bytes)) {
            std::perror(file);
            return 1;
        }
    }
    std::printf("%zu messages in %s\n", count, dir.c_str());
    return 0;
}
