// Fuzz target: pelodump's readers. The first byte picks the kind (its two low
// bits: stored message, packet, JAM base, dupe file) and, with bit 2, the raw
// form; the rest is the file, for a JAM base its .jhr, .jdt and .jdx
// (fuzzing::splitInput). The lines shown must hold no control byte but their
// line ends.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzzing.h"
#include "tools/dump.h"

namespace {

std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

void checkVisible(const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzzing::workDirectory(true);
    const int kind = data[0] % 4;
    const bool raw = (data[0] & 4) != 0;
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    char* shown = nullptr;
    size_t shownSize = 0;
    std::FILE* stream = open_memstream(&shown, &shownSize);
    if (!stream) return 0;
    {
        dump::Output out(stream, raw);
        if (kind == 0) dump::showMessage(out, bytesOf(file));
        if (kind == 1) dump::showPacket(out, bytesOf(file));
        if (kind == 2) {
            auto files = fuzzing::splitInput(data + 1, size - 1, 3);
            dump::showJamBase(out, {"fuzz", files[0], files[1], files[2]});
        }
        if (kind == 3) dump::showDupeFile(out, bytesOf(file));
        dump::recogniseKind("input.bin", bytesOf(file));
    }
    std::fclose(stream);
    checkVisible(shown, shownSize);
    std::free(shown);
    return 0;
}
