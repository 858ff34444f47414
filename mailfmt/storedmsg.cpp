/*
 * Reads, rewrites and copies stored messages: a header of fixed size, then a text up to a NUL or
 * the end of the file. readStoredMessage holds a message in memory up to a limit; the text of a
 * longer one stays in the file, and StoredTextPieces reads it in blocks. BoundedReader gives the
 * text by bytes or lines instead.
 */
#include "mailfmt/storedmsg.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace mailfmt {

namespace {

constexpr size_t kLinePartMax = 254;
constexpr size_t kCopyChunk = 32768;

}  // namespace

std::unique_ptr<platform::File> openStoredMessage(const std::string& path) {
    return platform::openFile(path, "rb+", platform::Links::Refuse);
}

StoredRead readStoredMessage(platform::File& file, std::string& bytes, common::MsgHeader& header) {
    constexpr size_t kLimit = static_cast<size_t>(kWholeReadLimit);
    if (!file.readWhole(bytes, kLimit)) return StoredRead::Unreadable;
    // Decided before the resize below, after which a long message would look whole.
    const bool whole = bytes.size() <= kLimit;
    if (!whole) bytes.resize(common::kMsgHeaderSize);  // its text stays in the file
    if (bytes.size() < common::kMsgHeaderSize) return StoredRead::Short;
    header = common::decodeMsgHeader(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(bytes.data()), common::kMsgHeaderSize));
    return whole ? StoredRead::Whole : StoredRead::HeaderOnly;
}

StoredTextPieces::StoredTextPieces(platform::File& file) : file_(&file), end_(file.size()) {
    if (end_ < 0) failed_ = done_ = true;
}

bool StoredTextPieces::next(std::string_view& piece) {
    if (done_ || at_ >= end_) return false;
    block_.resize(static_cast<size_t>(std::min<int64_t>(kTextBlockSize, end_ - at_)));
    const size_t got = file_->readAt(at_, block_.data(), block_.size());
    if (got < block_.size()) {  // an error, or the file was cut meanwhile
        failed_ = file_->hasFailed();
        done_ = true;
    }
    at_ += static_cast<int64_t>(got);
    piece = std::string_view(block_).substr(0, got);
    const size_t nul = piece.find('\0');
    // The text ends at its first NUL even if the file goes on, so no further block is read.
    if (nul != std::string_view::npos) {
        piece = piece.substr(0, nul);
        done_ = true;
    }
    // A last piece with bytes is still returned as true, and done_ ends the next call. The view
    // points into block_ and lasts only until then.
    return !piece.empty() || !done_;
}

std::string_view storedText(std::string_view bytes) {
    if (bytes.size() <= common::kMsgHeaderSize) return {};
    const std::string_view text = bytes.substr(common::kMsgHeaderSize);
    const void* nul = std::memchr(text.data(), 0, text.size());
    return nul ? text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()))
               : text;
}

// The record's size is fixed, so writing it at 0 leaves the text behind it untouched.
bool rewriteStoredHeader(platform::File& file, const common::MsgHeader& header) {
    const std::array<uint8_t, common::kMsgHeaderSize> record = common::encodeMsgHeader(header);
    return file.writeAt(
        0, std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
}

bool writeStoredHeader(platform::File& out, const common::MsgHeader& header) {
    const std::array<uint8_t, common::kMsgHeaderSize> record = common::encodeMsgHeader(header);
    return out.write(record.data(), record.size());
}

bool copyStoredMessage(platform::File& in, const common::MsgHeader& header, platform::File& out) {
    if (!writeStoredHeader(out, header)) return false;
    const int64_t size = in.size();
    if (size < 0 || !in.seek(kStoredTextAt)) return false;
    const int64_t expected = size > kStoredTextAt ? size - kStoredTextAt : 0;
    std::array<char, kCopyChunk> buffer;
    int64_t copied = 0;
    for (size_t got; (got = in.read(buffer.data(), buffer.size())) > 0;
         copied += static_cast<int64_t>(got))
        if (!out.write(buffer.data(), got)) return false;
    // A read that stops early ends the loop just as the end of the file does; the count shows the
    // difference.
    return copied == expected;
}

bool removeStoredMessage(const std::string& path) { return platform::removeFile(path); }

int BoundedReader::next() {
    if (left_ <= 0) return -1;
    --left_;
    return file_->getByte();
}

// A line of 300 bytes comes as parts of 254 and 46. A NUL drops the rest of its part, so `out` can
// be empty while the result is true; only false means the end.
bool BoundedReader::linePart(std::string& out) {
    out.clear();
    bool readSomething = false;
    while (out.size() < kLinePartMax) {
        const int c = next();
        if (c < 0) break;
        readSomething = true;
        out.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    const size_t nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
    return readSomething;
}

BoundedReader storedTextReader(platform::File& file) {
    const int64_t size = file.size();
    if (!file.seek(kStoredTextAt)) return BoundedReader(file, 0);
    // For a file shorter than a header the count is negative, which next() takes as the end.
    return BoundedReader(file, size - kStoredTextAt);
}

}  // namespace mailfmt
