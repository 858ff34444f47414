// Fuzz target: the analysis of one stored message. The input is the whole
// message file; a fixed script of conditions and macros then reads what the
// analysis found. The message is analysed twice in one run, so that the
// second pass meets its own MSGID in the dupe base, and a third time with a
// read failing part way (which read follows from the input's last byte).
// After each pass the message must be closed and every text must fit its
// 254-character field and be shaped as an address, else the target aborts.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/text.h"
#include "fuzzing.h"
#include "platform/platform.h"
#include "tracker/analysis.h"

namespace {

// NOBREAK: a false test must not end the script before the macros are read.
constexpr const char* kScript =
    "NOBREAK\n"
    "INBODY hello\n"
    "UUE\n"
    "MSGSIZE 300\n"
    "&TOLISTED\n"
    "|FROMLISTED\n"
    "FROMADR 2:5020/2\n"
    "DUPE\n"
    "LOOP\n"
    "OUTLOG ~F|~T|~S|~O|~D|~3F|~3T\n";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "analysis: %s\n", what);
    std::abort();
}

// An address text is empty (no message analysed yet) or made of an
// address's characters only: a digit first, no "..", no blank.
bool isAddressShaped(std::string_view text) {
    if (text.empty()) return true;
    if (text.front() < '0' || text.front() > '9' || text.find("..") != std::string_view::npos)
        return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr(":/.@-_", c) == nullptr)
            return false;
    return true;
}

void checkAnalysed(const common::CurrentMessage& m) {
    if (m.file || !m.gone) fail("message left open");
    for (const std::string* text : {&m.intlKludge, &m.intlOrigin, &m.fmptKludge, &m.toptKludge,
                                    &m.msgidKludge, &m.fromAddressText, &m.toAddressText}) {
        if (text->size() > common::kTextMax) fail("text longer than its field");
        if (!isAddressShaped(*text)) fail("address text that is no address");
    }
}

void analyse(common::RunContext& ctx) {
    tracker::analyseMessage(ctx);
    checkAnalysed(ctx.message);
}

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
        analyse(ctx);
        analyse(ctx);
        const int failingRead = size == 0 ? 1 : 1 + 4 * data[size - 1];
        platform::injectFault(platform::FaultKind::Read, failingRead, EIO);
        analyse(ctx);
    } catch (const common::FatalExit&) {
    }
    platform::clearFaults();
    return 0;
}
