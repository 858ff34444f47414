#include "script/arguments.h"

#include "common/decimal.h"
#include "common/text.h"

namespace script {

void readWord(ScriptRun& run, std::string& out) {
    run.argumentPosition = common::nextToken(run.line, out, run.argumentPosition, ' ');
}

void readQuotedText(ScriptRun& run, std::string& out) {
    run.argumentPosition = common::nextToken(run.line, out, run.argumentPosition, '"');
}

std::string_view readRestOfLine(ScriptRun& run) {
    std::string_view line = run.line;
    size_t from = run.argumentPosition < line.size() ? run.argumentPosition : line.size();
    run.argumentPosition = line.size();
    return line.substr(from);
}

std::vector<std::string> readWordList(ScriptRun& run) {
    std::vector<std::string> words;
    std::string word;
    for (readWord(run, word); !word.empty(); readWord(run, word)) words.push_back(word);
    return words;
}

int64_t parseDecimal(std::string_view text) {
    constexpr int64_t kLimit = int64_t{1} << 40;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const auto value = static_cast<int64_t>(common::saturatedValue(text.substr(i), kLimit));
    return negative ? -value : value;
}

}  // namespace script
