/*
 * Converts the stored message header between its bytes and MsgHeader, and defines the keyword
 * tables for control lines and FLAGS names. Decoding and encoding go through the fields in one
 * sequence, which is itself the layout: no offsets are used, so both must change together.
 */
#include "common/msgheader.h"

#include <algorithm>

namespace common {

// Names are matched as spelled here: the colon belongs to "MSGID:", while the other names have
// none.
const Keyword kControlLineTable[] = {{"INTL", kClIntl},
                                     {"TOPT", kClTopt},
                                     {"FMPT", kClFmpt},
                                     {"FLAGS", kClFlags},
                                     {"MSGID:", kClMsgid},
                                     {"Via", kClVia},
                                     {"", 0}};
// Taken here because the header declares the array without a length, so std::size wouldn't compile
// elsewhere.
const size_t kControlLineTableSize = std::size(kControlLineTable);

const Keyword kFlagsTable[] = {{"ZON", kFlagZON},
                               {"DIR", kFlagDIR},
                               {"LOK", kFlagLOK},
                               {"KFS", kFlagKFS},
                               {"CFM", kFlagCFM},
                               {"XMA", kFlagXMA},
                               {"IMM", kFlagIMM},
                               {"TFS", kFlagTFS},
                               {"A/S", kFlagAS},
                               {"HUB", kFlagHUB},
                               {"", 0}};
const size_t kFlagsTableSize = std::size(kFlagsTable);

// The span takes in the end mark, so a loop over it meets an empty name with code 0 last.
std::span<const Keyword> controlLineTable() { return {kControlLineTable, kControlLineTableSize}; }
std::span<const Keyword> flagsTable() { return {kFlagsTable, kFlagsTableSize}; }

MsgHeader decodeMsgHeader(std::span<const uint8_t> data, std::string* error) {
    MsgHeader h;
    ByteReader r(data);
    r.text(h.fromUserName, "fromUserName");
    r.text(h.toUserName, "toUserName");
    r.text(h.subject, "subject");
    r.text(h.dateTime, "dateTime");
    h.timesRead = r.u16("timesRead");
    h.destNode = r.u16("destNode");
    h.origNode = r.u16("origNode");
    h.cost = r.u16("cost");
    // The order turns round here: nodes are stored destination first, nets origin first, zones and
    // points destination first again.
    h.origNet = r.u16("origNet");
    h.destNet = r.u16("destNet");
    h.destZone = r.u16("destZone");
    h.origZone = r.u16("origZone");
    h.destPoint = r.u16("destPoint");
    h.origPoint = r.u16("origPoint");
    h.replyTo = r.u16("replyTo");
    h.attribute = r.u16("attribute");
    h.nextReply = r.u16("nextReply");
    // Written on every call that passes a string, replacing what it held.
    if (error) *error = r.error();
    return h;
}

namespace {

// A template so that the same field list serves ByteWriter at run time and LayoutSize in the
// static_assert below.
template <typename Writer>
constexpr void writeMsgHeader(Writer& w, const MsgHeader& h) {
    w.text(h.fromUserName);
    w.text(h.toUserName);
    w.text(h.subject);
    w.text(h.dateTime);
    for (uint16_t v :
         {h.timesRead, h.destNode, h.origNode, h.cost, h.origNet, h.destNet, h.destZone, h.origZone,
          h.destPoint, h.origPoint, h.replyTo, h.attribute, h.nextReply})
        w.u16(v);
}
// The texts take 36 + 36 + 72 + 20 = 164 bytes and the 13 numbers 26, together 190. Two numbers
// swapped would still pass, so this guards the size and not the order.
static_assert(writtenSize<MsgHeader>(writeMsgHeader<LayoutSize>) == kMsgHeaderSize);

}  // namespace

std::array<uint8_t, kMsgHeaderSize> encodeMsgHeader(const MsgHeader& h) {
    ByteWriter w;
    writeMsgHeader(w, h);
    std::array<uint8_t, kMsgHeaderSize> out{};
    // The copy fits `out` exactly, as the assertion above ties the written size to kMsgHeaderSize.
    std::copy(w.data().begin(), w.data().end(), out.begin());
    return out;
}

}  // namespace common
