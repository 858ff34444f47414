// Fuzz target: the setup's loader of the control files. The input's first
// byte chooses the answer to the version question (cmYes, cmNo or cmCancel);
// the rest holds pelorin.cfg, .msk, .dmn, .aka and .lnk (fuzzing::splitInput).
//
// Whatever loads is saved into a second directory and loaded from there
// again, by the setup and by the tracker: the records must come back
// unchanged (less the script entries, addresses and links that the save
// leaves out),
// else the target aborts.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/loader.h"
#include "fuzzing.h"
#include "setup/core/loadsave.h"

namespace {

constexpr const char* kFiles[] = {"pelorin.cfg", "pelorin.msk", "pelorin.dmn", "pelorin.aka",
                                  "pelorin.lnk"};
constexpr int kAnswers[] = {setup::cmYes, setup::cmNo, setup::cmCancel};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "setup round trip: %s\n", what);
    std::abort();
}

template <class Record, class Keep>
std::vector<Record> kept(const std::vector<Record>& records, Keep keep) {
    std::vector<Record> out;
    std::copy_if(records.begin(), records.end(), std::back_inserter(out), keep);
    return out;
}

// The lists as the save writes them.
std::vector<common::ScriptEntry> savedScripts(const setup::SetupState& state) {
    return kept(state.scriptList.nodes, [](const auto& e) { return !e.fileName.empty(); });
}
std::vector<common::AkaRecord> savedAddresses(const setup::SetupState& state) {
    return kept(state.akaList.nodes, [](const auto& a) {
        return !a.zone.empty() && !a.net.empty() && !a.address.empty();
    });
}

std::vector<common::LinkRecord> savedLinks(const setup::SetupState& state) {
    return kept(state.linkList.nodes, [](const auto& l) { return !l.address.empty(); });
}

// The tracker reads what the setup wrote (it ends without a domain record).
void checkTrackerLoad(const setup::SetupState& state, const std::string& saved) {
    if (state.domainList.nodes.empty()) return;
    if (::chdir(saved.c_str()) != 0) fail("cannot enter the saved directory");
    common::RunContext ctx = fuzzing::quietContext();
    try {
        common::loadControlFiles(ctx);
    } catch (const common::FatalExit&) {
        fail("the tracker refuses the saved files");
    }
    fuzzing::workDirectory(true);
    if (!(ctx.config == state.config)) fail("tracker: configuration differs");
    if (ctx.domainList != state.domainList.nodes) fail("tracker: domains differ");
    if (ctx.scriptList != savedScripts(state)) fail("tracker: scripts differ");
    if (ctx.akaList != savedAddresses(state)) fail("tracker: addresses differ");
    if (ctx.linkList != savedLinks(state)) fail("tracker: links differ");
}

void checkRoundTrip(const setup::SetupState& state, const setup::SetupPrompts& prompts) {
    const std::string saved = fuzzing::workDirectory() + "/saved";
    std::filesystem::create_directory(saved);
    if (!setup::saveSetupFiles(state, prompts, saved)) fail("save failed");
    setup::SetupState again;
    if (setup::loadSetupFiles(again, prompts, saved)) fail("saved files do not load");
    if (!(again.config == state.config)) fail("configuration changed");
    if (again.domainList.nodes != state.domainList.nodes) fail("domains changed");
    if (again.scriptList.nodes != savedScripts(state)) fail("scripts changed");
    if (again.akaList.nodes != savedAddresses(state)) fail("addresses changed");
    if (again.linkList.nodes != savedLinks(state)) fail("links changed");
    checkTrackerLoad(state, saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int answer = kAnswers[data[0] % std::size(kAnswers)];
    fuzzing::clearWorkDirectory();
    auto files = fuzzing::splitInput(data + 1, size - 1, std::size(kFiles));
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i]) fuzzing::writeWorkFile(kFiles[i], *files[i]);
    setup::SetupPrompts prompts{[](const std::string&) {},
                                [answer](const std::string&) { return answer; }};
    setup::SetupState state;
    if (!setup::loadSetupFiles(state, prompts, fuzzing::workDirectory()))
        checkRoundTrip(state, prompts);
    return 0;
}
