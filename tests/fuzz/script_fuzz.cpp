// Fuzz target: the script engine. The input is one script file, run over a
// fixed message by the message analysis.
//
// Bounds, so that every input ends and stays inside the work directory:
// a run ends after kLineLimit log lines (each executed line logs one, so a
// GOTO circle ends too); scripts that start programs or wait on busy flags
// (EXEC, BUSYSYSTEM...) are skipped, and so are scripts with ".." or with a
// path separator that is not behind a letter or digit, so that no argument
// names a file outside the work directory.
//
// A last byte of 0x80 or above also makes one file call fail: its kind and
// count follow from that byte.
#include <cctype>
#include <cerrno>
#include <string_view>

#include "fixtures/layout.h"
#include "fuzzing.h"
#include "platform/platform.h"
#include "tracker/analysis.h"

namespace {

constexpr size_t kLineLimit = 2000;
constexpr size_t kPartLength = 254;  // a longer line is read in parts of this length

bool containsIgnoringCase(std::string_view text, std::string_view word) {
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t n = 0;
        while (n < word.size() && std::toupper(static_cast<unsigned char>(text[i + n])) == word[n])
            ++n;
        if (n == word.size()) return true;
    }
    return false;
}

// A '/' or backslash that could start a path of its own: one that starts a
// line part (kPartLength bytes), is not behind a letter or digit, or is behind
// a macro ("~S/" with an empty subject). Addresses, K/S and relative paths
// keep theirs.
bool hasRootedPath(std::string_view text) {
    size_t column = 0;
    for (size_t i = 0; i < text.size(); ++i, ++column) {
        if (text[i] == '\n') column = static_cast<size_t>(-1);
        if (text[i] != '/' && text[i] != '\\') continue;
        if (column % kPartLength == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])) ||
            (i >= 2 && text[i - 2] == '~'))
            return true;
    }
    return false;
}

bool isSafeScript(std::string_view text) {
    return !containsIgnoringCase(text, "EXEC") && !containsIgnoringCase(text, "BUSYSYSTEM") &&
           text.find("..") == std::string_view::npos && !hasRootedPath(text);
}

std::string fixedMessage() {
    fixtures::HeaderFields header;
    header.fromUserName = "John Doe";
    header.toUserName = "Jane Roe";
    header.subject = "files.zip";
    header.origNet = 5020;
    header.origNode = 2;
    header.destNet = 5020;
    header.destNode = 1;
    header.attribute = 0x0101;
    std::string body =
        fixtures::kludge("INTL 2:5020/1 2:5020/2") + fixtures::kludge("MSGID: 2:5020/2 12345678") +
        fixtures::kludge("FLAGS DIR NPD") + "Hello world\r" + "M" + std::string(60, '!') + "\r" +
        fixtures::kludge("Via 2:5020/1 @20261222.130000 Pelorin 3.07/386");
    fixtures::Bytes bytes = fixtures::layMessage(header, body);
    return std::string(bytes.begin(), bytes.end());
}

constexpr platform::FaultKind kFaultKinds[] = {
    platform::FaultKind::Open,  platform::FaultKind::Read,   platform::FaultKind::Write,
    platform::FaultKind::Close, platform::FaultKind::Rename, platform::FaultKind::Unlink,
    platform::FaultKind::Mkdir};

void armFault(std::string_view script) {
    if (script.empty()) return;
    const unsigned char last = static_cast<unsigned char>(script.back());
    if (last < 0x80) return;
    const int kinds = static_cast<int>(std::size(kFaultKinds));
    platform::injectFault(kFaultKinds[last % kinds], 1 + (last - 0x80) / kinds, EIO);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view script(reinterpret_cast<const char*>(data), size);
    if (!isSafeScript(script)) return -1;
    static const std::string message = fixedMessage();
    fuzzing::clearWorkDirectory();
    common::RunContext ctx = fuzzing::quietContext(kLineLimit);
    fuzzing::setUpNode(ctx);
    common::ScriptEntry entry;
    entry.fileName.assign(fuzzing::writeWorkFile("fuzz.scr", script));
    ctx.scriptList.push_back(entry);
    ctx.message.directory = fuzzing::workDirectory(true) + "/";
    ctx.message.path = fuzzing::writeWorkFile("1.msg", message);
    armFault(script);
    try {
        tracker::analyseMessage(ctx);
    } catch (const common::FatalExit&) {
    }
    platform::clearFaults();
    return 0;
}
