// Stored netmail messages (docs/formats.md, "Stored message header"): the one
// module that opens, reads, rewrites, copies, writes and removes them. A stored
// message is its 190-byte header, then its text up to the first NUL; bytes
// behind that NUL belong to the file and travel with its copies.
//
// Text access has three forms. readStoredMessage is the one place where a
// message file is read whole, when it is no longer than kWholeReadLimit;
// storedText frames the text in those bytes (the analysis and PACK). A longer
// message keeps only its header in memory and StoredTextPieces reads its text
// from the file in blocks (the analysis and PACK again). BoundedReader reads
// the text straight from the file byte by byte (templates' ~I and ~B, INBODY).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/msgheader.h"
#include "platform/platform.h"

namespace mailfmt {

constexpr int64_t kStoredTextAt = static_cast<int64_t>(common::kMsgHeaderSize);

// Opens a stored message for reading and rewriting, a symbolic link refused;
// nullptr (errno set) when it cannot be opened.
std::unique_ptr<platform::File> openStoredMessage(const std::string& path);

// The longest message file read whole; a longer one is read in blocks of
// kTextBlockSize, so that a message of any size is worked on in bounded memory.
constexpr int64_t kWholeReadLimit = int64_t{4} << 20;
constexpr size_t kTextBlockSize = 65536;

enum class StoredRead : uint8_t { Whole, HeaderOnly, Unreadable, Short };

// Every byte of a file of up to kWholeReadLimit bytes into `bytes` (its
// capacity reused) and the header decoded from the first 190 of them. A longer
// file gives HeaderOnly: `bytes` holds its 190 header bytes, its text stays in
// the file. Unreadable on a read error (`bytes` empty), Short when the file is
// shorter than its header (`header` then left alone).
StoredRead readStoredMessage(platform::File& file, std::string& bytes, common::MsgHeader& header);

// The text in the bytes of a stored message: from behind the header up to its
// first NUL or the end.
std::string_view storedText(std::string_view bytes);

// The stored text of an open message read from the file in blocks, up to its
// first NUL or the length the file had when the reading began; the stream's
// position is left alone. One read call of the fault seam per block.
class StoredTextPieces {
  public:
    explicit StoredTextPieces(platform::File& file);
    // The next piece of the text (valid until the next call); false at the
    // text's end or on a read error (failed() then).
    bool next(std::string_view& piece);
    bool failed() const { return failed_; }

  private:
    platform::File* file_;
    int64_t at_ = kStoredTextAt;
    int64_t end_;
    bool done_ = false;
    bool failed_ = false;
    std::string block_;
};

// Writes the header over the first 190 bytes of the open message, in one
// write at offset 0 (after what the stream held unwritten). False when it
// failed.
bool rewriteStoredHeader(platform::File& file, const common::MsgHeader& header);

// Writes the 190 bytes of the header at the file's position.
bool writeStoredHeader(platform::File& out, const common::MsgHeader& header);

// A copy of the open message under `header` into `out`: the header, then
// every byte of the file behind its header, read from the file. False unless
// all of them were read and written.
bool copyStoredMessage(platform::File& in, const common::MsgHeader& header, platform::File& out);

// Removes the message file.
bool removeStoredMessage(const std::string& path);

// The bytes of a file from its position up to the length it had when the
// reading began: a text written into the file it is read from cannot feed the
// reading for ever. Each byte is one read call of the fault seam.
class BoundedReader {
  public:
    BoundedReader(platform::File& file, int64_t left) : file_(&file), left_(left) {}
    // One byte, or -1 at the bound, the end of the file or an error.
    int next();
    // Up to 254 bytes, stopping after a line feed, the part cut at its first
    // NUL; false when nothing was left to read.
    bool linePart(std::string& out);

  private:
    platform::File* file_;
    int64_t left_;
};

// The stored text of an open message read from its file: every byte behind
// the header, as the file is long now. Nothing when the seek fails (the file
// is marked failed then).
BoundedReader storedTextReader(platform::File& file);

}  // namespace mailfmt
