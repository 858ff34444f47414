// The JAM echo base writer: creates a base when none exists and appends one
// message with its header, subfields, text and index record; and the decoders
// of those records for inspection (layouts in docs/formats.md, "JAM message
// base"). A base is its path without extension.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/logsink.h"
#include "platform/platform.h"

namespace mailfmt {

constexpr size_t kJamBaseHeaderSize = 1024;
constexpr size_t kJamMessageHeaderSize = 76;
constexpr size_t kJamIndexRecordSize = 8;

// The base header as read from (or made for) ".jhr": kept byte for byte and
// written back whole; only the counters change.
struct JamBaseHeader {
    static constexpr size_t kSignature = 0, kDateCreated = 4, kModCounter = 8, kActiveMsgs = 12,
                            kPasswordCrc = 16, kBaseMsgNum = 20;
    std::array<uint8_t, kJamBaseHeaderSize> bytes{};

    uint32_t get(size_t field) const;
    void set(size_t field, uint32_t value);
};

// The base header of an existing ".jhr" from its first bytes; false when
// fewer than 1024 are given (such a file is no base to append to).
bool readJamBaseHeader(std::span<const uint8_t> data, JamBaseHeader& info);

// A message header of ".jhr" as read.
struct JamMessageHeader {
    static constexpr size_t kSignature = 0, kRevision = 4, kReservedWord = 6, kSubfieldLen = 8,
                            kTimesRead = 12, kMsgIdCrc = 16, kReplyCrc = 20, kReplyTo = 24,
                            kReply1st = 28, kReplyNext = 32, kDateWritten = 36, kDateReceived = 40,
                            kDateProcessed = 44, kMessageNumber = 48, kAttribute = 52,
                            kAttribute2 = 56, kTxtOffset = 60, kTxtLen = 64, kPasswordCrc = 68,
                            kCost = 72;
    std::array<uint8_t, 4> signature{};
    uint16_t revision = 0, reservedWord = 0;
    uint32_t subfieldLen = 0, timesRead = 0, msgIdCrc = 0, replyCrc = 0, replyTo = 0, reply1st = 0,
             replyNext = 0, dateWritten = 0, dateReceived = 0, dateProcessed = 0, messageNumber = 0,
             attribute = 0, attribute2 = 0, txtOffset = 0, txtLen = 0, passwordCrc = 0, cost = 0;
};

// "JAM" and a zero byte, the first four bytes of a base header and of every
// message header.
bool isJamSignature(std::span<const uint8_t> data);

// The first 76 bytes of `data`; a shorter buffer decodes as if zero-filled and
// `error` names the first field not delivered.
JamMessageHeader decodeJamMessageHeader(std::span<const uint8_t> data,
                                        std::string* error = nullptr);

// One subfield: its ids and data, and its offset in the subfield bytes.
struct JamSubfield {
    static constexpr size_t kHeaderSize = 8;
    uint16_t loId = 0, hiId = 0;
    std::span<const uint8_t> data;
    size_t at = 0;
};

// The subfields of the `subfieldLen` bytes behind a message header. False
// when the last one runs past the end: `brokenAt` is its offset then; the
// ones before it are in `out`.
bool decodeJamSubfields(std::span<const uint8_t> data, std::vector<JamSubfield>& out,
                        size_t& brokenAt);

// An index record of ".jdx".
struct JamIndexRecord {
    uint32_t userCrc = 0, hdrOffset = 0;
};
JamIndexRecord decodeJamIndexRecord(std::span<const uint8_t, kJamIndexRecordSize> data);

// Opens basePath.jhr for update and reads its base header into `info`, with
// ModCounter raised; creates a new base when there is no such file. Returns
// the stream positioned behind the base header, or nullptr after logging
// "Can't Create JAM Base" (cannot be opened nor created) or "Can't Open JAM
// Base" (shorter than a base header) at '!'. An existing file is never
// replaced.
std::unique_ptr<platform::File> jamOpenBase(const std::string& basePath, JamBaseHeader& info,
                                            const common::LogSink& log);

// Appends one message to the base open in `jhr`: text to ".jdt", header and
// subfields to ".jhr", index record to ".jdx" last, and raises ActiveMsgs in
// `info`. A base without ".jlr" gets an empty one first (an existing one is
// never written). On failure logs "Can't Open JAM Base" (".jdx" or ".jdt"
// unusable, ".jdx" not a whole number of records, ".jlr" missing and not
// creatable, with the reason) or "Can't write <path>" at '!', cuts
// the files back to their former lengths, and returns false: no index record
// points at a header that was not written.
// The posting: its text, the origin address text and names of its
// subfields, and the serial of its MSGID.
struct JamPosting {
    std::span<const uint8_t> text;
    platform::File* textFile = nullptr;  // when set, the text is its first textLength bytes
    int64_t textLength = 0;
    std::string originAddressText, fromName, toName, subject;
    uint32_t serial = 0;
};
bool jamAppendMessage(const std::string& basePath, platform::File& jhr, JamBaseHeader& info,
                      const JamPosting& posting, const common::LogSink& log);

// Writes `info` over the first 1024 bytes of ".jhr" and closes it. False
// after logging "Can't write <path>" at '!'.
bool jamCloseBase(std::unique_ptr<platform::File> jhr, const JamBaseHeader& info,
                  const common::LogSink& log);

// Seconds since 1970 of a local broken-down time taken as universal time,
// every fourth year a leap year (right for 1970 to 2099).
uint32_t unixTimeFromLocal(const std::tm& local);

}  // namespace mailfmt
