// Fuzz target: the script check of pelorun --check. The input is one script
// file; the check only reads it and looks at file names, so every input is
// safe to take. Every problem must name a line of the file.
#include <cstdlib>
#include <string_view>

#include "fuzzing.h"
#include "script/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    fuzzing::clearWorkDirectory();
    fuzzing::workDirectory(true);
    common::RunContext ctx = fuzzing::quietContext();
    const std::string path = fuzzing::writeWorkFile("fuzz.scr", script);
    size_t lines = 1;
    for (char c : script) lines += c == '\n';
    const bool opened = script::checkScript(ctx, path, [&](size_t line, const std::string&) {
        if (line == 0 || line > lines) std::abort();
    });
    if (!opened) std::abort();
    return 0;
}
