// Examination of the body lines of the message under analysis: control
// lines fill the kludge texts, FLAGS marks, dupe and loop verdicts; text
// lines clear isEmpty and count UUE lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/runcontext.h"

namespace tracker {

// Unknown FLAGS names logged per message; further ones are only counted.
constexpr size_t kUnknownFlagsLogged = 16;

// What the body pass of one message remembers beyond the message's fields:
// which kludges were reported as malformed, and the unknown FLAGS names.
struct BodyNotes {
    unsigned malformed = 0;                 // one bit per kludge kind already reported
    std::vector<std::string> unknownFlags;  // the names logged, each once
    uint32_t moreUnknownFlags = 0;          // unknown names met after the logged ones
    unsigned msgidLines = 0;                // MSGID lines checked for dupes
};

// A line that looks like UUE data: starts with "M", longer than 15
// characters, no byte above 0x60, and only blanks after its first blank.
bool isUueLine(std::string_view line);

// `line` starts with SOH. Unknown control-line names are ignored. An INTL,
// FMPT, TOPT or MSGID line whose address is not well-formed counts as absent
// (earlier lines of its kind stand); the first one of each kind logs
// "Malformed %s kludge" at '^'.
void examineControlLine(common::RunContext& ctx, BodyNotes& notes, std::string_view line);
// After the last line: "%u more unknown flags" at '^' when names went unlogged.
void finishBody(common::RunContext& ctx, const BodyNotes& notes);
// `line` is a non-empty line that does not start with SOH.
inline void examineTextLine(common::CurrentMessage& message, std::string_view line) {
    message.isEmpty = false;
    if (line.front() == 'M' && isUueLine(line) && message.uueLines < UINT16_MAX) ++message.uueLines;
}

}  // namespace tracker
