// Fuzz target: the argument reader over lines with macro values. The input's
// first byte picks a command row, the rest is split into an unexpanded line
// (the arguments behind the command word) and the values of ~F ~T ~S ~O ~D.
//
// Oracle: a value's quotes are plain characters, so the words of the line
// never depend on them. The line is read twice, once with the values as they
// are and once with every quote in them replaced by a plain byte; each
// argument must have the same form (quoted or not, as many words) and the same
// text, quotes and that byte taken as one.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzzing.h"
#include "script/arguments.h"
#include "script/commands.h"
#include "script/macros.h"

namespace {

constexpr char kPlain = 'Q';

std::string plainQuotes(std::string text) {
    for (char& c : text)
        if (c == '"') c = kPlain;
    return text;
}

std::vector<std::string> plainQuotes(std::vector<std::string> words) {
    for (std::string& w : words) w = plainQuotes(std::move(w));
    return words;
}

void setValues(common::RunContext& ctx, const std::vector<std::string>& values) {
    common::CurrentMessage& m = ctx.message;
    m.header.fromUserName.assign(values[0]);
    m.header.toUserName.assign(values[1]);
    m.header.subject.assign(values[2]);
    m.fromAddressText = values[3];
    m.toAddressText = values[4];
}

script::ScriptRun readLine(const common::RunContext& ctx, const script::ScriptCommand& row,
                           const std::string& raw) {
    script::ScriptRun run;
    script::expandMacros(ctx, raw, run.line, run.fromValue);
    // One mark per byte, or none for a line without a macro.
    const bool marked = run.fromValue.size() == run.line.size();
    if (!marked && (!run.fromValue.empty() || raw.find('~') != std::string::npos)) std::abort();
    script::readCommandWord(run);
    script::readArguments(run, row.arguments);
    if (run.arguments.size() != row.arguments.size()) std::abort();
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::span<const script::ScriptCommand> table = script::commandTable();
    const script::ScriptCommand& row = table[data[0] % table.size()];
    const auto files = fuzzing::splitInput(data + 1, size - 1, 6);
    std::vector<std::string> values;
    for (size_t i = 1; i < files.size(); ++i) values.push_back(files[i].value_or(""));
    const std::string raw = std::string(row.word) + " " + files[0].value_or("");

    common::RunContext ctx = fuzzing::quietContext();
    setValues(ctx, values);
    const script::ScriptRun asGiven = readLine(ctx, row, raw);
    for (std::string& v : values) v = plainQuotes(v);
    setValues(ctx, values);
    const script::ScriptRun plain = readLine(ctx, row, raw);

    if (plainQuotes(asGiven.word) != plainQuotes(plain.word)) std::abort();
    for (size_t i = 0; i < row.arguments.size(); ++i) {
        const script::ArgumentValue& a = asGiven.arguments[i];
        const script::ArgumentValue& b = plain.arguments[i];
        if (a.quoted != b.quoted || a.holdsValue != b.holdsValue) std::abort();
        if (a.words.size() != b.words.size()) std::abort();
        if (plainQuotes(a.text) != plainQuotes(b.text)) std::abort();
        if (plainQuotes(a.words) != plainQuotes(b.words)) std::abort();
    }
    return 0;
}
