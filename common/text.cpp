/*
 * Text helpers for splitting tokens, looking up keywords, making control bytes visible, reading C
 * strings from files and formatting dates. The only state they keep is the process-wide switch
 * that silences the record marks.
 */
#include "common/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace common {

// Returns where the next token starts, so feeding the result back walks the source: "a  b" split
// at blanks gives "a" and 3, then "b" and 4, the size. Leading delimiters are skipped, and a zero
// delimiter takes the whole rest. At or past the end the token is empty and the position comes
// back unchanged. `out` points into the source's characters.
size_t nextToken(std::string_view source, std::string_view& out, size_t position, char delimiter) {
    out = {};
    if (source.empty() || position >= source.size()) return position;
    size_t i = position;
    if (delimiter == '\0') {
        out = source.substr(i);
        return source.size();
    }
    while (i < source.size() && source[i] == delimiter) ++i;
    size_t start = i;
    while (i < source.size() && source[i] != delimiter) ++i;
    out = source.substr(start, i - start);
    while (i < source.size() && source[i] == delimiter) ++i;
    return i;
}

size_t nextToken(std::string_view source, std::string& out, size_t position, char delimiter) {
    std::string_view token;
    position = nextToken(source, token, position, delimiter);
    out.assign(token);
    return position;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

namespace {

// `name` (NUL-terminated) is `text`, compared without measuring the name first.
bool namesKeyword(const char* name, std::string_view text, bool caseSensitive) {
    for (char c : text) {
        const char n = *name++;
        // Without the test for the terminator, a zero byte in `text` would match it and the loop
        // would read past the end of the name.
        if (n == '\0' || (caseSensitive ? n != c : lowerAscii(n) != lowerAscii(c))) return false;
    }
    return *name == '\0';
}

}  // namespace

int lookupKeyword(std::span<const Keyword> table, std::string_view text, int defaultCode,
                  bool caseSensitive) {
    for (const Keyword& k : table) {
        // Code 0 ends the table before its name is read, so no keyword can carry that code.
        if (k.code == 0) break;
        if (namesKeyword(k.name, text, caseSensitive)) return k.code;
    }
    return defaultCode;
}

std::string withSystemError(std::string_view text, int error) {
    return std::string(text) + ": " + std::strerror(error);
}

std::string cutText(std::string_view text, size_t limit) {
    return std::string(text.substr(0, limit));
}

namespace {

// Some byte of the eight in `x` is below 0x20 or is 0x7F.
bool holdsControlByte(uint64_t x) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    const uint64_t del = x ^ (0x7F * kOnes);
    // Subtracting 0x20 sets the top bit of a smaller byte (0x1F gives 0xFF), and ~x rules out
    // bytes from 0x80 up. A borrow may also mark the byte above a real hit, which does not change
    // a yes or no answer.
    return (((x - 0x20 * kOnes) & ~x) | ((del - kOnes) & ~del)) & kHighs;
}

}  // namespace

// Bytes from 0x80 up and backslashes pass unchanged; a tab between a and b gives a\x09b.
void appendVisible(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    size_t plain = 0;  // start of the run of visible bytes not yet appended
    size_t i = 0;
    while (i < text.size()) {
        if (text.size() - i >= sizeof(uint64_t)) {  // eight visible bytes are passed at once
            uint64_t eight;
            std::memcpy(&eight, text.data() + i, sizeof eight);
            if (!holdsControlByte(eight)) {
                i += sizeof eight;
                continue;
            }
        }
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != 0x7F) {
            ++i;
            continue;
        }
        out.append(text.substr(plain, i - plain));
        out += "\\x";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0x0F]);
        plain = ++i;
    }
    out.append(text.substr(plain));
}

namespace {
bool recordMarksHidden = false;
}  // namespace

void hideRecordMarks() { recordMarksHidden = true; }

void showRecordMark() {
    if (recordMarksHidden) return;
    std::fputs("!", stdout);
    // The mark has no line end, so a terminal might not show it until much later without the
    // flush.
    if (platform::outputIsTerminal()) std::fflush(stdout);
}

void readCString(platform::File& file, std::string& out) {
    out.clear();
    for (;;) {
        int c = file.getByte();
        if (c <= 0) break;                  // NUL consumed, or end of file
        // Tested after the read, so the NUL behind a text of exactly kTextMax characters is still
        // consumed. With a longer text the file is left just behind the dropped character, and the
        // next read goes on inside that text.
        if (out.size() == kTextMax) break;  // the 255th character is dropped
        out.push_back(static_cast<char>(c));
    }
}

const char* monthName(int month) {
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return (month >= 1 && month <= 12) ? kMonths[month - 1] : "";
}

// Drops the first two digits: 2025 gives 25, 2005 gives 5, and a year of one or two digits gives
// 0.
int twoDigitYear(int year) {
    std::string digits = std::to_string(year);
    return digits.size() > 2 ? std::atoi(digits.c_str() + 2) : 0;
}

// The precision in %2.2d pads with zeros: 5 January 2025, 7:08:09 becomes "05 Jan 25  07:08:09".
std::string formatDateTime(const std::tm& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%2.2d %s %2.2d  %2.2d:%2.2d:%2.2d", t.tm_mday,
                  monthName(t.tm_mon + 1), twoDigitYear(t.tm_year + 1900), t.tm_hour, t.tm_min,
                  t.tm_sec);
    return buf;
}

}  // namespace common
