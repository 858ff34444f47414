// Writes a dupe file (docs/formats.md, "Dupe file") of COUNT entries for the
// benchmark: hashes from a seeded generator, each last seen at a moment of
// the 29 days before now, so that a run with the default 30 days keeps them.
//
//   gendupes FILE COUNT [SEED]

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "common/dupefile.h"
#include "platform/platform.h"

namespace {

// splitmix64: a seeded sequence of well-spread 64-bit numbers.
uint64_t nextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: gendupes FILE COUNT [SEED]\n");
        return 2;
    }
    const size_t count = std::strtoul(argv[2], nullptr, 10);
    uint64_t state = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 2026;
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t span = 29 * common::kSecondsPerDay;
    std::vector<common::DupeEntry> entries(count);
    for (common::DupeEntry& e : entries) {
        e.hash = nextRandom(state) | 1;  // never 0, as msgidHash
        e.lastSeen = now - static_cast<uint32_t>(nextRandom(state) % span);
    }
    if (!platform::replaceFile(argv[1], [&entries](platform::File& out) {
            return common::writeDupeFile(out, entries);
        })) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%zu entries in %s\n", count, argv[1]);
    return 0;
}
