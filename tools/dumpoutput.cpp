/*
 * Builds the lines of a dump and writes them to the stream in blocks. The line methods of Output
 * end in put, which buffers; flush empties the buffer once it is large enough and again when the
 * Output is destroyed. The free functions turn bytes, counts and attribute bits into text for
 * those lines.
 */
#include <cinttypes>

#include "common/msgheader.h"
#include "common/text.h"
#include "tools/dump.h"

namespace dump {

namespace {

constexpr size_t kFlushAt = size_t{64} * 1024;
constexpr size_t kNameWidth = 15;  // field names padded to this, with their colon
// As wide as the raw mode prefix of 8 hex digits and two blanks, so lines with and without an
// offset stay aligned.
constexpr const char* kNoOffset = "          ";
constexpr uint8_t kCr = '\r', kLf = '\n', kSoh = 0x01;

std::string hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*" PRIx64, digits, value);
    return text;
}

}  // namespace

void Output::put(std::string_view line) {
    // Without a stream nothing is buffered, yet broken still records damage, so a file can be
    // checked silently.
    if (!stream_) return;
    buffer_.append(line);
    buffer_.push_back('\n');
    if (buffer_.size() >= kFlushAt) flush();
}

void Output::flush() {
    if (!stream_ || buffer_.empty()) return;
    std::fwrite(buffer_.data(), 1, buffer_.size(), stream_);
    buffer_.clear();
}

void Output::at(size_t offset, std::string_view text) {
    std::string line = raw_ ? hex(offset, 8) + "  " : std::string();
    line += indent_;
    line += text;
    put(line);
}

void Output::note(std::string_view text) {
    std::string line = raw_ ? kNoOffset : "";
    line += indent_;
    line += text;
    put(line);
}

void Output::broken(size_t offset, std::string_view why, std::string_view file) {
    // Later damage is printed too but leaves the remembered place as it is.
    if (!damaged_) {
        brokenAt_ = offset;
        brokenFile_ = file;
    }
    damaged_ = true;
    std::string line =
        "*** damaged at offset " + std::to_string(offset) + " (0x" + hex(offset, 1) + ")";
    if (!file.empty()) line += " of " + std::string(file);
    put((raw_ ? kNoOffset : "") + line + ": " + std::string(why));
}

void Output::field(size_t offset, std::string_view name, std::string_view value) {
    std::string text(name);
    text += ':';
    // "Cost:" is padded to 15 characters. A name of 14 or more fills the column with its colon and
    // gets one blank instead, so the value stays apart from it.
    if (text.size() < kNameWidth)
        text.resize(kNameWidth, ' ');
    else
        text += ' ';
    text += value;
    at(offset, text);
}

std::string visible(std::string_view text) {
    std::string out;
    common::appendVisible(out, text);
    return out;
}

std::string visible(std::span<const uint8_t> bytes) {
    return visible(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string counted(size_t count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::string storedAttributes(uint16_t attribute) {
    std::string out = "0x" + hex(attribute, 4);
    for (const common::AttributeName& a : common::kAttributeNames)
        if (attribute & a.bit) out += std::string(" ") + a.name;
    return out;
}

// For "A\r\nB\r" the lines start at offsets 0 and 3, and the final CR adds no empty line. A LF
// without a CR before it stays inside its line.
void showText(Output& out, std::span<const uint8_t> text, size_t textAt) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != kCr) ++end;
        std::span<const uint8_t> line = text.subspan(start, end - start);
        std::string shown = "  ";
        if (!line.empty() && line[0] == kSoh) {
            shown += '@';
            line = line.subspan(1);
        }
        shown += visible(line);
        out.at(textAt + start, shown);
        // Without a final CR this goes one past the end, which the test below and the loop
        // condition both allow for.
        start = end + 1;
        if (start < text.size() && text[start] == kLf) ++start;
    }
}

}  // namespace dump
