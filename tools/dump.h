// pelodump's readers: a stored message, a Type-2 packet or a JAM base shown
// in readable form, as far as the bytes make sense, through the project's
// codecs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dump {

// The lines of one dump. In raw mode every line that shows bytes of a file
// starts with their offset. A null stream discards the lines.
class Output {
  public:
    Output(std::FILE* stream, bool raw) : stream_(stream), raw_(raw) {}
    ~Output() { flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // A line about the bytes at `offset`.
    void at(size_t offset, std::string_view text);
    // A line about no byte in particular (titles, counts).
    void note(std::string_view text);
    // "*** damaged at offset N (0xN): why", or "... of FILE: why" where the
    // dump spans several files; never indented. Marks the dump damaged.
    void broken(size_t offset, std::string_view why, std::string_view file = {});
    // A field line "Name:       value" about the bytes at `offset`.
    void field(size_t offset, std::string_view name, std::string_view value);
    // Blanks put before every following line (inside a message of a packet).
    void setIndent(size_t blanks) { indent_.assign(blanks, ' '); }

    bool damaged() const { return damaged_; }
    // Where the first damage was found.
    size_t brokenAt() const { return brokenAt_; }
    const std::string& brokenFile() const { return brokenFile_; }
    void flush();

  private:
    void put(std::string_view line);
    std::FILE* stream_;
    bool raw_;
    bool damaged_ = false;
    size_t brokenAt_ = 0;
    std::string brokenFile_;
    std::string buffer_;
    std::string indent_;
};

// The text as common::appendVisible shows it: control bytes as \xNN.
std::string visible(std::string_view text);
std::string visible(std::span<const uint8_t> bytes);
// "1 message", "2 messages".
std::string counted(size_t count, std::string_view noun);
// "0x0101 PVT LOC" from the stored-message attribute bits (0x0400 has no name).
std::string storedAttributes(uint16_t attribute);
// The lines of a message text, each ended by CR (a LF right behind it is part
// of the line end); a line that starts with SOH is shown with '@' for it. The
// offset of the first byte is `textAt`.
void showText(Output& out, std::span<const uint8_t> text, size_t textAt);

// The kinds of file pelodump shows.
enum class Kind { Message, Packet, Jam, Dupe };
// "msg", "pkt", "jam", "dupe" (any letter case); nullopt for any other word.
std::optional<Kind> kindFromWord(std::string_view word);
// The kind of the file at `path` with the first bytes `head`: a JAM file by its
// extension (.jhr .jdt .jdx .jlr) or signature, or a base named without
// extension; a packet by its extension (.pkt and the mail packets .out .cut
// .hut .dut .iut); a message by .msg; any other name by content (the dupe
// file's signature; a packet type of 2 in a header followed by at least an
// end mark), else a message.
Kind recogniseKind(const std::string& path, std::span<const uint8_t> head);

// The base of a JAM file name: its path without a JAM extension.
std::string jamBasePath(const std::string& path);

// One file shown whole or up to where it breaks; false when damaged.
bool showMessage(Output& out, std::span<const uint8_t> file);
bool showPacket(Output& out, std::span<const uint8_t> file);
// A dupe file of pelorun --dupe-file: its header and every entry, the time it
// was last seen and the MSGID line's hash.
bool showDupeFile(Output& out, std::span<const uint8_t> file);

// The files of a JAM base; a file that could not be read is absent.
struct JamFiles {
    std::string basePath;
    std::optional<std::string> jhr, jdt, jdx;
};
bool showJamBase(Output& out, const JamFiles& files);

}  // namespace dump
