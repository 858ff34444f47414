// Fuzz target: the setup's loader of the control files. The input's first
// byte chooses the answers to the version question (cmYes, cmNo or cmCancel);
// the rest holds pelorin.cfg, .msk, .dmn and .aka (fuzzing::splitInput).
#include "fuzzing.h"
#include "setup/core/loadsave.h"

namespace {

constexpr const char* kFiles[] = {"pelorin.cfg", "pelorin.msk", "pelorin.dmn", "pelorin.aka"};
constexpr int kAnswers[] = {setup::cmYes, setup::cmNo, setup::cmCancel};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int answer = kAnswers[data[0] % std::size(kAnswers)];
    fuzzing::clearWorkDirectory();
    auto files = fuzzing::splitInput(data + 1, size - 1, std::size(kFiles));
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i]) fuzzing::writeWorkFile(kFiles[i], *files[i]);
    fuzzing::writeWorkFile(setup::kBusyFile, "");
    setup::SetupPrompts prompts{[](const std::string&) {}, [answer](const std::string&) {
                                    return answer;
                                }};
    setup::SetupState state;
    setup::loadSetupFiles(state, prompts, fuzzing::workDirectory());
    return 0;
}
