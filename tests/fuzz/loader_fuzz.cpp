// Fuzz target: the tracker's loader of the control files. The input holds
// pelorin.cfg, .msk, .dmn, .aka, .ndx and .lnk (fuzzing::splitInput); each absent
// one is missing from the directory.
#include "common/loader.h"
#include "fuzzing.h"

namespace {

constexpr const char* kFiles[] = {"pelorin.cfg", "pelorin.msk", "pelorin.dmn",
                                  "pelorin.aka", "pelorin.ndx", "pelorin.lnk"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::workDirectory(true);
    fuzzing::clearWorkDirectory();
    auto files = fuzzing::splitInput(data, size, std::size(kFiles));
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i]) fuzzing::writeWorkFile(kFiles[i], *files[i]);
    common::RunContext ctx = fuzzing::quietContext();
    try {
        common::loadControlFiles(ctx);
    } catch (const common::FatalExit&) {
    }
    return 0;
}
