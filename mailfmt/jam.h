// The JAM echo base writer: creates a base when none exists and appends one
// message with its header, subfields, text and index record (layouts in
// docs/formats.md, "JAM message base"). A base is its path without extension.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/runcontext.h"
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

// Opens basePath.jhr for update and reads its base header into `info`, with
// ModCounter raised; creates a new base when there is no such file. Returns
// the stream positioned behind the base header, or nullptr after logging
// "Can't Create JAM Base" (cannot be opened nor created) or "Can't Open JAM
// Base" (shorter than a base header) at '!'. An existing file is never
// replaced.
std::unique_ptr<platform::File> jamOpenBase(common::RunContext& ctx, const std::string& basePath,
                                            JamBaseHeader& info);

// Appends one message to the base open in `jhr`: text to ".jdt", header and
// subfields to ".jhr", index record to ".jdx" last, and raises ActiveMsgs in
// `info`. On failure logs "Can't Open JAM Base" (".jdx" or ".jdt" unusable,
// ".jdx" not a whole number of records) or "Can't write <path>" at '!', cuts
// the files back to their former lengths, and returns false: no index record
// points at a header that was not written.
bool jamAppendMessage(common::RunContext& ctx, const std::string& basePath, platform::File& jhr,
                      JamBaseHeader& info, std::span<const uint8_t> text,
                      std::string_view originAddressText, std::string_view fromName,
                      std::string_view toName, std::string_view subject);

// Writes `info` over the first 1024 bytes of ".jhr" and closes it. False
// after logging "Can't write <path>" at '!'.
bool jamCloseBase(common::RunContext& ctx, std::unique_ptr<platform::File> jhr,
                  const JamBaseHeader& info);

// Seconds since 1970 of a local broken-down time taken as universal time,
// every fourth year a leap year (right for 1970 to 2099).
uint32_t unixTimeFromLocal(const std::tm& local);

}  // namespace mailfmt
