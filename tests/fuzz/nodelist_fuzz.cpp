// Fuzz target: pelondx's nodelist parser. The input is the whole nodelist
// text. What it gives must hold together: at most one entry or one problem
// per line, problems in line order naming lines of the text, messages
// without control bytes (pelondx prints them to the terminal), keywords of
// the index's range, and the same result when every line ending in LF alone
// ends in CR LF instead.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzzing.h"
#include "tools/nodelist.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "nodelist: %s\n", what);
    std::abort();
}

// Lines of the text as the parser counts them: up to a ^Z, split at LF.
size_t lineCount(std::string_view text) {
    text = text.substr(0, text.find('\x1A'));
    size_t count = 0;
    for (size_t start = 0; start < text.size(); ++count) {
        const size_t end = text.find('\n', start);
        start = end == std::string_view::npos ? text.size() : end + 1;
    }
    return count;
}

std::string withCrLf(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

bool sameResult(const nodelist::ParseResult& a, const nodelist::ParseResult& b) {
    if (a.entries.size() != b.entries.size() || a.problems.size() != b.problems.size())
        return false;
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const common::NodeIndexEntry &x = a.entries[i], &y = b.entries[i];
        if (x.zone != y.zone || x.net != y.net || x.node != y.node || x.keyword != y.keyword)
            return false;
    }
    for (size_t i = 0; i < a.problems.size(); ++i)
        if (a.problems[i].line != b.problems[i].line ||
            a.problems[i].message != b.problems[i].message)
            return false;
    return true;
}

void checkResult(const nodelist::ParseResult& result, size_t lines) {
    if (result.entries.size() + result.problems.size() > lines) fail("more results than lines");
    size_t previous = 0;
    for (const nodelist::Problem& problem : result.problems) {
        if (problem.line <= previous || problem.line > lines) fail("problem line out of order");
        previous = problem.line;
        if (problem.message.empty()) fail("empty problem");
        for (char c : problem.message)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                fail("control byte in a problem");
    }
    for (const common::NodeIndexEntry& entry : result.entries)
        if (entry.keyword > static_cast<uint16_t>(nodelist::Keyword::Down))
            fail("keyword out of range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const nodelist::ParseResult result = nodelist::parseNodelist(text);
    checkResult(result, lineCount(text));
    if (!sameResult(result, nodelist::parseNodelist(withCrLf(text))))
        fail("CR LF line ends give another result");
    return 0;
}
