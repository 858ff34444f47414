// Text routines of the tracker: tokens, keyword tables, bounded texts,
// record clearing, the date-time text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

namespace platform {
class File;
}

namespace common {

// Longest text of a 255-byte field.
constexpr size_t kTextMax = 254;

// Splits `source` at runs of `delimiter` from `position`: the token goes to
// `out`, the result is the position of the next token or the source length.
// With delimiter NUL the token is the whole rest of the source.
size_t nextToken(std::string_view source, std::string& out, size_t position, char delimiter);
// The same with the token as a view into `source`.
size_t nextToken(std::string_view source, std::string_view& out, size_t position, char delimiter);

struct Keyword {
    const char* name;
    int code;
};

// Code of the first entry named `text` (exactly, or ignoring letter case),
// else `defaultCode`. The table ends at its first entry of code 0.
int lookupKeyword(std::span<const Keyword> table, std::string_view text, int defaultCode,
                  bool caseSensitive);

constexpr char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
constexpr char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// Cuts a text to `limit` characters.
std::string cutText(std::string_view text, size_t limit = kTextMax);

// `text`, ": " and the system's text for `error` (an errno value): a log line
// of a failure that says why.
std::string withSystemError(std::string_view text, int error);

// Appends `text` with every control byte (below 0x20, and 0x7F) written as a
// visible escape such as \x1B, so that it stays on one line and sends nothing
// to a terminal; bytes from 0x80 up (the node's 8-bit characters) are kept.
void appendVisible(std::string& out, std::string_view text);

// Prints "!" on the console, in quiet mode too: a writer shows so each header
// record it lays out.
void showRecordMark();
// A dry run's stdout holds log lines only: the marks are left out.
void hideRecordMarks();

// One NUL-terminated string of at most 254 characters: the 255th character is
// dropped and the rest stays unread. A failed read ends the string as the end
// of the file does; file.hasFailed() tells them apart.
void readCString(platform::File& file, std::string& out);

// "Jan".."Dec"; any other number gives the empty text.
const char* monthName(int month);
// "%2.2d %s %2.2d  %2.2d:%2.2d:%2.2d": 19 characters of local time.
std::string formatDateTime(const std::tm& local);
// Year's digits from the third on: 1998 gives 98, 2005 gives 5.
int twoDigitYear(int year);

}  // namespace common
