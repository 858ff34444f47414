/*
 * Cuts a script line into its command word and arguments. The readers share one cursor,
 * run.argumentPosition: readCommandWord sets it to 0 and moves it behind the first word, then
 * readArguments picks a reader for each entry, and each reader starts where the one before
 * stopped. run.fromValue goes beside run.line byte for byte and marks what a macro value supplied,
 * which decides whether a quote groups and which path bytes may be rewritten. The two must
 * therefore be shortened together.
 */
#include "script/arguments.h"

#include <algorithm>

#include "common/decimal.h"

namespace script {

namespace {

// The flags may end before the line does; a byte past them counts as the script's own.
bool isValueByte(const ScriptRun& run, size_t at) {
    return at < run.fromValue.size() && run.fromValue[at];
}

// A double quote of the script itself; one from a macro value is a plain character.
bool isScriptQuote(const ScriptRun& run, size_t at) {
    return run.line[at] == '"' && !isValueByte(run, at);
}

bool holdsValueBytes(const ScriptRun& run, size_t from, size_t to) {
    to = std::min(to, run.fromValue.size());  // the bytes past the list are the script's
    for (size_t i = from; i < to; ++i)
        if (run.fromValue[i]) return true;
    return false;
}

void skipBlanks(ScriptRun& run) {
    while (run.argumentPosition < run.line.size() && run.line[run.argumentPosition] == ' ')
        ++run.argumentPosition;
}

// Line bytes [from, to) as the text of `out`.
void take(const ScriptRun& run, size_t from, size_t to, ArgumentValue& out) {
    // The text is one unbroken copy, so text[i] is line byte lineStart + i. confinePath needs this
    // to find the flag of a byte.
    out.lineStart = from;
    out.text.assign(run.line, from, to - from);
    out.holdsValue = holdsValueBytes(run, from, to);
}

void readWord(ScriptRun& run, ArgumentValue& out) {
    const std::string& line = run.line;
    skipBlanks(run);
    const size_t start = run.argumentPosition;
    size_t end = start;
    while (end < line.size() && line[end] != ' ') ++end;
    take(run, start, end, out);
    run.argumentPosition = end;
    // The blanks behind the word go too, so that a Rest argument after it starts at its first
    // other character.
    skipBlanks(run);
}

// Between two quotes of the script; unquoted text runs to the next one, which
// is taken with it. A missing closing quote ends the text at the line's end.
void readQuoted(ScriptRun& run, ArgumentValue& out) {
    const std::string& line = run.line;
    skipBlanks(run);
    size_t start = run.argumentPosition;
    out.quoted = start < line.size() && isScriptQuote(run, start);
    if (out.quoted) ++start;
    size_t end = start;
    while (end < line.size() && !isScriptQuote(run, end)) ++end;
    // Stays true only when the closing quote was found as well. For "a b" at the line's start, the
    // text is bytes 1 to 3 and the cursor ends at 5.
    out.quoted = out.quoted && end < line.size();
    take(run, start, end, out);
    run.argumentPosition = end < line.size() ? end + 1 : end;
}

void readRest(ScriptRun& run, ArgumentValue& out) {
    const size_t start = std::min(run.argumentPosition, run.line.size());
    take(run, start, run.line.size(), out);
    run.argumentPosition = run.line.size();
}

void readWordList(ScriptRun& run, ArgumentValue& out) {
    skipBlanks(run);
    const size_t start = run.argumentPosition;
    for (;;) {
        ArgumentValue word;
        readWord(run, word);
        // Blanks are skipped before each word, so an empty one can only mean the end of the line.
        if (word.text.empty()) break;
        out.words.push_back(std::move(word.text));
    }
    take(run, start, run.line.size(), out);
}

// Blanks separate words, the script's quotes group and vanish; "" is an empty
// word.
void readProgramWords(ScriptRun& run, ArgumentValue& out) {
    const std::string& line = run.line;
    const size_t start = std::min(run.argumentPosition, line.size());
    std::string word;
    // Tells an empty quoted word from no word at all: a "b c"d "" gives three words, the last one
    // empty, while a run of blanks adds none.
    bool inWord = false;
    bool quoted = false;
    for (size_t i = start; i < line.size(); ++i) {
        if (isScriptQuote(run, i)) {
            quoted = !quoted;
            inWord = true;
        } else if (line[i] == ' ' && !quoted) {
            if (inWord) out.words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(line[i]);
            inWord = true;
        }
    }
    if (inWord) out.words.push_back(word);
    take(run, start, line.size(), out);
    run.argumentPosition = line.size();
}

// Only these kinds go through confinePath; a new kind that names a file or directory must be added
// here.
bool isPath(ArgumentTakes takes) {
    return takes == ArgumentTakes::Template || takes == ArgumentTakes::ForwardTemplate ||
           takes == ArgumentTakes::Directory || takes == ArgumentTakes::Path;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// A path's value bytes kept inside the place the line names.
void confinePath(const ScriptRun& run, ArgumentValue& out) {
    std::string& text = out.text;
    const size_t from = out.lineStart;
    if (!text.empty() && isValueByte(run, from) && isSeparator(text[0])) text[0] = '_';
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && !isSeparator(text[end])) ++end;
        const std::string_view part = std::string_view(text).substr(start, end - start);
        // Only the value's dots change: logs/ followed by the value ../a becomes logs/__/a, while
        // dots the script wrote stay. Each byte is replaced by one byte, so the offsets still
        // match the line.
        if (part == "." || part == "..")
            for (size_t i = start; i < end; ++i)
                if (isValueByte(run, from + i)) text[i] = '_';
        start = end + 1;
    }
}

const ArgumentValue kNoValue;

}  // namespace

// The cursor is not moved along, so a position taken before the call no longer fits the line.
void dropLineFront(ScriptRun& run, size_t count) {
    run.line.erase(0, count);
    const auto drop = static_cast<std::ptrdiff_t>(std::min(count, run.fromValue.size()));
    run.fromValue.erase(run.fromValue.begin(), run.fromValue.begin() + drop);
}

void readCommandWord(ScriptRun& run) {
    run.argumentPosition = 0;
    ArgumentValue word;
    readWord(run, word);
    run.word = std::move(word.text);
}

void readArguments(ScriptRun& run, std::span<const ArgumentShape> list) {
    // Clears the values of the line before; references handed out by argumentText or argumentWords
    // end here.
    run.arguments.assign(list.size(), ArgumentValue{});
    for (size_t i = 0; i < list.size(); ++i) {
        ArgumentValue& out = run.arguments[i];
        switch (list[i].form) {
            case ArgumentForm::Word:
                readWord(run, out);
                break;
            case ArgumentForm::Quoted:
                readQuoted(run, out);
                break;
            case ArgumentForm::Rest:
                readRest(run, out);
                break;
            case ArgumentForm::WordList:
                readWordList(run, out);
                break;
            case ArgumentForm::Program:
                readProgramWords(run, out);
                break;
        }
        if (isPath(list[i].takes) && out.holdsValue) confinePath(run, out);
    }
}

const std::string& argumentText(const ScriptRun& run, size_t index) {
    return index < run.arguments.size() ? run.arguments[index].text : kNoValue.text;
}

const std::vector<std::string>& argumentWords(const ScriptRun& run, size_t index) {
    return index < run.arguments.size() ? run.arguments[index].words : kNoValue.words;
}

int64_t parseDecimal(std::string_view text) {
    // A value held to this limit fits int64_t with either sign, so the negation below cannot
    // overflow.
    constexpr int64_t kLimit = int64_t{1} << 40;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const auto value = static_cast<int64_t>(common::saturatedValue(text.substr(i), kLimit));
    return negative ? -value : value;
}

}  // namespace script
