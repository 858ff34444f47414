// Fuzz target: the analysis of one stored message. The input is the whole
// message file; a fixed script of conditions and macros then reads what the
// analysis found. The message is analysed twice in one run, so that the
// second pass meets its own MSGID in the dupe base.
#include "fuzzing.h"
#include "tracker/analysis.h"

namespace {

constexpr const char* kScript =
    "INBODY hello\n"
    "UUE\n"
    "MSGSIZE 300\n"
    "&TOLISTED\n"
    "|FROMLISTED\n"
    "FROMADR 2:5020/2\n"
    "DUPE\n"
    "LOOP\n"
    "OUTLOG ~F|~T|~S|~O|~D|~3F|~3T\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::clearWorkDirectory();
    common::RunContext ctx = fuzzing::quietContext();
    fuzzing::setUpNode(ctx);
    common::ScriptEntry entry;
    entry.fileName.assign(fuzzing::writeWorkFile("check.scr", kScript));
    ctx.scriptList.push_back(entry);
    ctx.message.directory = fuzzing::workDirectory() + "/";
    ctx.message.path = fuzzing::writeWorkFile(
        "1.msg", std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        tracker::analyseMessage(ctx);
        tracker::analyseMessage(ctx);
    } catch (const common::FatalExit&) {
    }
    return 0;
}
