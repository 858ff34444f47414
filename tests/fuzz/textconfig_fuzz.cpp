// Fuzz target: the import of a text configuration. The input is the TOML
// text. What imports is exported and imported again: the state and the
// exported text must come back unchanged, else the target aborts.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzzing.h"
#include "setup/core/textconfig.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "text configuration round trip: %s\n", what);
    std::abort();
}

bool sameState(const setup::SetupState& a, const setup::SetupState& b) {
    return a.config == b.config && a.scriptList.nodes == b.scriptList.nodes &&
           a.domainList.nodes == b.domainList.nodes && a.akaList.nodes == b.akaList.nodes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    setup::SetupState state;
    if (!setup::importConfiguration(text, state).empty()) return 0;
    const std::string exported = setup::exportConfiguration(state);
    setup::SetupState again;
    if (!setup::importConfiguration(exported, again).empty()) fail("the export does not import");
    if (!sameState(state, again)) fail("the records changed");
    if (setup::exportConfiguration(again) != exported) fail("the export changed");
    return 0;
}
