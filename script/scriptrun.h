// The state of one run of one script against the current message.
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace script {

// Longest prepared script line (and longest part of a physical line).
constexpr size_t kLineMax = 254;

// One argument of a line as the argument reader took it. `text` is the whole
// text taken (of a list form: from its first word to the end of the line);
// `words` are the words of a list form.
struct ArgumentValue {
    std::string text;
    std::vector<std::string> words;
    bool holdsValue = false;  // bytes of a macro value are in it
    bool quoted = false;      // read between two of the script's own quotes
    size_t lineStart = 0;     // where text begins in the prepared line
};

struct ScriptRun {
    std::string fileName;
    // The file's bytes, taken at the start and again by each jump (null: none).
    std::shared_ptr<const std::string> text;
    size_t textPosition = 0;  // where the next line part begins in text
    bool unreadable = false;  // the last read of the file failed

    bool result = true;          // outcome of the last condition
    bool previousResult = true;  // value of result just before the last condition
    bool pendingNot = false;
    bool pendingAnd = false;
    bool pendingOr = false;
    bool pendingXor = false;
    bool caseSensitive = true;
    bool breakOnFalse = true;
    bool busyFlags = false;
    std::tm startTime{};  // local time when the run started

    size_t lineNumber = 0;                 // line of the file that rawLine is (a part of)
    bool lineEnded = true;                 // rawLine was read up to its line feed
    std::string rawLine;                   // the line as read, at most kLineMax characters
    std::string line;                      // the prepared line: macros expanded, prefixes stripped
    std::vector<bool> fromValue;           // per byte of line: it came from a macro value (a
                                           // shorter list: the bytes past it are the script's)
    std::string word;                      // command word of the prepared line
    size_t argumentPosition = 0;           // the argument reader advances it
    std::vector<ArgumentValue> arguments;  // one per entry of the command's argument list
    std::string logText;                   // buffer of the per-line trace

    bool ended = false;  // set by a command that ends the script
};

}  // namespace script
