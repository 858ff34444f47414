/*
 * Shows a stored message: the header fields, the text up to its first NUL, and a count of the
 * bytes behind that. The header is shown before its decoding error is tested, so a file cut off
 * inside it still gives the fields it has. Only such a cut counts as damage; a text without NUL is
 * merely mentioned.
 */
#include <cstring>

#include "common/msgheader.h"
#include "tools/dump.h"

namespace dump {

namespace {

using common::MsgHeader;

// Adds a remark when none of the field's N bytes is NUL, since the text alone would not show that
// its terminator is absent.
template <size_t N, size_t M>
std::string textValue(const common::FixedText<N, M>& field) {
    std::string out = visible(field.str());
    if (std::memchr(field.bytes.data(), 0, N) == nullptr) out += "  (fills its field, no NUL)";
    return out;
}

// The header fields that lie in the file, in file order.
void showHeader(Output& out, const MsgHeader& h, size_t fileSize) {
    struct Row {
        size_t offset;
        const char* name;
        std::string value;
    };
    const Row rows[] = {
        {MsgHeader::kFromUserName, "From", textValue(h.fromUserName)},
        {MsgHeader::kToUserName, "To", textValue(h.toUserName)},
        {MsgHeader::kSubject, "Subject", textValue(h.subject)},
        {MsgHeader::kDateTime, "Date", textValue(h.dateTime)},
        {MsgHeader::kTimesRead, "Times read", std::to_string(h.timesRead)},
        {MsgHeader::kDestNode, "Dest node", std::to_string(h.destNode)},
        {MsgHeader::kOrigNode, "Orig node", std::to_string(h.origNode)},
        {MsgHeader::kCost, "Cost", std::to_string(h.cost)},
        {MsgHeader::kOrigNet, "Orig net", std::to_string(h.origNet)},
        {MsgHeader::kDestNet, "Dest net", std::to_string(h.destNet)},
        {MsgHeader::kDestZone, "Dest zone", std::to_string(h.destZone)},
        {MsgHeader::kOrigZone, "Orig zone", std::to_string(h.origZone)},
        {MsgHeader::kDestPoint, "Dest point", std::to_string(h.destPoint)},
        {MsgHeader::kOrigPoint, "Orig point", std::to_string(h.origPoint)},
        {MsgHeader::kReplyTo, "Reply to", std::to_string(h.replyTo)},
        {MsgHeader::kAttribute, "Attributes", storedAttributes(h.attribute)},
        {MsgHeader::kNextReply, "Next reply", std::to_string(h.nextReply)},
    };
    // A file of 100 bytes shows only the fields that start below offset 100; later ones have no
    // bytes in the file to show.
    for (const Row& row : rows)
        if (row.offset < fileSize) out.field(row.offset, row.name, row.value);
}

}  // namespace

bool showMessage(Output& out, std::span<const uint8_t> file) {
    out.note("Stored message, " + std::to_string(file.size()) + " bytes");
    std::string error;
    const MsgHeader header = common::decodeMsgHeader(file, &error);
    showHeader(out, header, file.size());
    if (!error.empty()) {
        out.broken(file.size(), "the file ends inside the 190-byte header");
        return false;
    }
    const std::span<const uint8_t> rest = file.subspan(common::kMsgHeaderSize);
    // Null when the text runs to the end of the file. A file of exactly 190 bytes leaves rest
    // empty and shows "0 bytes, no NUL".
    const auto* nul = static_cast<const uint8_t*>(std::memchr(rest.data(), 0, rest.size()));
    const size_t length = nul ? static_cast<size_t>(nul - rest.data()) : rest.size();
    out.field(common::kMsgHeaderSize, "Text",
              std::to_string(length) + " bytes" + (nul ? ", then its NUL" : ", no NUL"));
    showText(out, rest.first(length), common::kMsgHeaderSize);
    // The NUL itself is not counted: with 10 bytes behind the header and the NUL at index 6, 3
    // bytes are reported at offset 190 + 7 = 197.
    if (nul && length + 1 < rest.size())
        out.at(common::kMsgHeaderSize + length + 1,
               std::to_string(rest.size() - length - 1) + " bytes after the NUL");
    return true;
}

}  // namespace dump
