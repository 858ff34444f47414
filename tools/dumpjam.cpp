/*
 * Shows a JAM base: the base header, then the chain of message headers with their subfields and
 * texts, then the index. The walk over the headers records the offset of each one it reaches, and
 * the index is checked against that set, so the walk has to come first. Damage to the base header
 * ends the dump and a break in the header chain ends the walk, while a bad text or index record is
 * reported and passed over. Damage gathers in the Output, from which the final result is read.
 */
#include <ctime>
#include <set>
#include <vector>

#include "mailfmt/jam.h"
#include "tools/dump.h"

namespace dump {

namespace {

using mailfmt::JamBaseHeader;
using mailfmt::JamMessageHeader;

constexpr size_t kMessageIndent = 2;
// Header offset of an index record that refers to no message; showIndex prints it as "none" and
// does not look it up.
constexpr uint32_t kNoOffset = 0xFFFFFFFF;

struct Name {
    uint32_t code;
    const char* name;
};

// Subfield ids and message attribute bits of the JAM standard.
constexpr Name kSubfieldNames[] = {
    {0, "OADDRESS"},
    {1, "DADDRESS"},
    {2, "SENDERNAME"},
    {3, "RECEIVERNAME"},
    {4, "MSGID"},
    {5, "REPLYID"},
    {6, "SUBJECT"},
    {7, "PID"},
    {8, "TRACE"},
    {9, "ENCLOSEDFILE"},
    {10, "ENCLOSEDFILEWALIAS"},
    {11, "ENCLOSEDFREQ"},
    {12, "ENCLOSEDFILEWCARD"},
    {13, "ENCLOSEDINDIRECTFILE"},
    {1000, "EMBINDAT"},
    {2000, "FTSKLUDGE"},
    {2001, "SEENBY2D"},
    {2002, "PATH2D"},
    {2003, "FLAGS"},
    {2004, "TZUTCINFO"},
};
constexpr Name kAttributeNames[] = {
    {0x00000001, "LOCAL"},       {0x00000002, "INTRANSIT"},  {0x00000004, "PRIVATE"},
    {0x00000008, "READ"},        {0x00000010, "SENT"},       {0x00000020, "KILLSENT"},
    {0x00000040, "ARCHIVESENT"}, {0x00000080, "HOLD"},       {0x00000100, "CRASH"},
    {0x00000200, "IMMEDIATE"},   {0x00000400, "DIRECT"},     {0x00000800, "GATE"},
    {0x00001000, "FILEREQUEST"}, {0x00002000, "FILEATTACH"}, {0x00004000, "TRUNCFILE"},
    {0x00008000, "KILLFILE"},    {0x00010000, "RECEIPTREQ"}, {0x00020000, "CONFIRMREQ"},
    {0x00040000, "ORPHAN"},      {0x00080000, "ENCRYPT"},    {0x00100000, "COMPRESS"},
    {0x00200000, "ESCAPED"},     {0x00400000, "FPU"},        {0x00800000, "TYPELOCAL"},
    {0x01000000, "TYPEECHO"},    {0x02000000, "TYPENET"},    {0x20000000, "NODISP"},
    {0x40000000, "LOCKED"},      {0x80000000, "DELETED"},
};

std::span<const uint8_t> bytesOf(const std::string& file) {
    return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

std::string hex32(uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// A stamp in seconds since 1970 as the date it stands for.
std::string stampValue(uint32_t stamp) {
    if (stamp == 0) return "0";
    const std::time_t t = stamp;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%u (%04d-%02d-%02d %02d:%02d:%02d)", stamp, tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// Bits without a name in the table appear only in the hex value: 0x01000001 gives "0x01000001
// LOCAL TYPEECHO".
std::string attributeValue(uint32_t attribute) {
    std::string out = hex32(attribute);
    for (const Name& n : kAttributeNames)
        if (attribute & n.code) out += std::string(" ") + n.name;
    return out;
}

// Names apply only when the high id is 0: low id 4 gives "MSGID (4)", but with a high id of 1 it
// gives "subfield 4/1".
std::string subfieldName(uint16_t loId, uint16_t hiId) {
    std::string out = std::to_string(loId);
    if (hiId != 0) out += "/" + std::to_string(hiId);
    for (const Name& n : kSubfieldNames)
        if (hiId == 0 && loId == n.code) return n.name + std::string(" (") + out + ")";
    return "subfield " + out;
}

struct Row {
    size_t offset;
    const char* name;
    std::string value;
};

// Leaves out rows that start at or past the end of the file, so a cut header shows no values for
// fields that are not there. Only a field's first byte is tested: with a header at 1024 in a file
// of 1034 bytes, rows at offsets 0 to 9 are shown, even one whose last byte is missing.
void showRows(Output& out, size_t base, std::span<const Row> rows, size_t fileSize) {
    for (const Row& row : rows)
        if (base + row.offset < fileSize) out.field(base + row.offset, row.name, row.value);
}

// False means that the walk over the messages must not start. files.jhr has to be present, which
// showJamBase checks first.
bool showBaseHeader(Output& out, const JamFiles& files, const std::string& jhrName) {
    const std::span<const uint8_t> jhr = bytesOf(*files.jhr);
    JamBaseHeader base;
    const bool whole = mailfmt::readJamBaseHeader(jhr, base);
    // A short file still gets its fields shown: the bytes it has go into the header buffer, and
    // showRows drops the rest. The copy counts on a failed read meaning fewer bytes than the
    // buffer holds.
    if (!whole) std::copy(jhr.begin(), jhr.end(), base.bytes.begin());
    out.note(jhrName + ", " + std::to_string(jhr.size()) + " bytes: base header");
    const Row rows[] = {
        {JamBaseHeader::kSignature, "Signature",
         mailfmt::isJamSignature(base.bytes) ? "JAM"
                                             : visible(jhr.first(std::min<size_t>(4, jhr.size())))},
        {JamBaseHeader::kDateCreated, "Created", stampValue(base.get(JamBaseHeader::kDateCreated))},
        {JamBaseHeader::kModCounter, "Mod counter",
         std::to_string(base.get(JamBaseHeader::kModCounter))},
        {JamBaseHeader::kActiveMsgs, "Active msgs",
         std::to_string(base.get(JamBaseHeader::kActiveMsgs))},
        {JamBaseHeader::kPasswordCrc, "Password CRC", hex32(base.get(JamBaseHeader::kPasswordCrc))},
        {JamBaseHeader::kBaseMsgNum, "Base msg num",
         std::to_string(base.get(JamBaseHeader::kBaseMsgNum))},
    };
    showRows(out, 0, rows, jhr.size());
    if (!whole) {
        out.broken(jhr.size(), "the file ends inside the 1024-byte base header", jhrName);
        return false;
    }
    // Reached only with a complete header, so a truncated file is reported as truncated and not as
    // lacking a signature.
    if (!mailfmt::isJamSignature(base.bytes)) {
        out.broken(0, "no JAM signature", jhrName);
        return false;
    }
    return true;
}

void showHeaderFields(Output& out, size_t at, const JamMessageHeader& h, size_t fileSize) {
    const Row rows[] = {
        {JamMessageHeader::kRevision, "Revision", std::to_string(h.revision)},
        {JamMessageHeader::kSubfieldLen, "Subfield len", std::to_string(h.subfieldLen)},
        {JamMessageHeader::kTimesRead, "Times read", std::to_string(h.timesRead)},
        {JamMessageHeader::kMsgIdCrc, "MSGID CRC", hex32(h.msgIdCrc)},
        {JamMessageHeader::kReplyCrc, "REPLY CRC", hex32(h.replyCrc)},
        {JamMessageHeader::kReplyTo, "Reply to", std::to_string(h.replyTo)},
        {JamMessageHeader::kReply1st, "Reply 1st", std::to_string(h.reply1st)},
        {JamMessageHeader::kReplyNext, "Reply next", std::to_string(h.replyNext)},
        {JamMessageHeader::kDateWritten, "Written", stampValue(h.dateWritten)},
        {JamMessageHeader::kDateReceived, "Received", stampValue(h.dateReceived)},
        {JamMessageHeader::kDateProcessed, "Processed", stampValue(h.dateProcessed)},
        {JamMessageHeader::kMessageNumber, "Message num", std::to_string(h.messageNumber)},
        {JamMessageHeader::kAttribute, "Attributes", attributeValue(h.attribute)},
        {JamMessageHeader::kAttribute2, "Attributes 2", hex32(h.attribute2)},
        {JamMessageHeader::kTxtOffset, "Text offset", std::to_string(h.txtOffset)},
        {JamMessageHeader::kTxtLen, "Text length", std::to_string(h.txtLen)},
        {JamMessageHeader::kPasswordCrc, "Password CRC", hex32(h.passwordCrc)},
        {JamMessageHeader::kCost, "Cost", std::to_string(h.cost)},
    };
    showRows(out, at, rows, fileSize);
}

// The subfields behind the header at `at`; false when they run past the end.
bool showSubfields(Output& out, std::span<const uint8_t> jhr, size_t at, const JamMessageHeader& h,
                   const std::string& jhrName) {
    // showMessages calls this only for a header that decoded without error; start is then at most
    // jhr.size(), and the subtraction below relies on that.
    const size_t start = at + mailfmt::kJamMessageHeaderSize;
    const size_t present = std::min<size_t>(h.subfieldLen, jhr.size() - start);
    std::vector<mailfmt::JamSubfield> fields;
    size_t brokenAt = 0;
    // The decoder counts offsets from the first subfield, so start is added to them. The fields
    // are shown before the result is tested, so whatever was decoded in front of the damage still
    // appears.
    const bool whole = mailfmt::decodeJamSubfields(jhr.subspan(start, present), fields, brokenAt);
    for (const mailfmt::JamSubfield& f : fields)
        out.field(start + f.at, subfieldName(f.loId, f.hiId), visible(f.data));
    if (!whole) {
        out.broken(start + brokenAt,
                   present < h.subfieldLen ? "the file ends inside the subfields"
                                           : "a subfield runs past the subfield length",
                   jhrName);
        return false;
    }
    // The bytes present can decode cleanly and still be too few: a subfield length of 40 with only
    // 24 bytes left, all in whole subfields, ends up here.
    if (present < h.subfieldLen) {
        out.broken(jhr.size(), "the file ends inside the subfields", jhrName);
        return false;
    }
    return true;
}

// Damage is reported at the header's text offset field in the .jhr. Nothing is returned, because
// the place of the next header does not depend on the text and the walk can go on.
void showMessageText(Output& out, const JamFiles& files, size_t at, const JamMessageHeader& h,
                     const std::string& jdtName) {
    if (h.txtLen == 0) return;
    if (!files.jdt) {
        out.broken(at + JamMessageHeader::kTxtOffset, "no " + jdtName + " for the text",
                   files.basePath + ".jhr");
        return;
    }
    const std::span<const uint8_t> jdt = bytesOf(*files.jdt);
    // Summed in 64 bits: offset 0xFFFFFFF0 and length 0x20 would wrap to 0x10 in 32 bits and pass
    // the check below.
    const uint64_t end = uint64_t{h.txtOffset} + h.txtLen;
    if (end > jdt.size()) {
        out.broken(at + JamMessageHeader::kTxtOffset,
                   "the text runs past the end of " + jdtName + " (" + std::to_string(jdt.size()) +
                       " bytes)",
                   files.basePath + ".jhr");
    }
    // After an overrun the part that exists is still shown: offset 100 and length 50 in a 120-byte
    // .jdt give 20 bytes. With the offset at or past the end there is none, and the subtraction
    // below would wrap.
    if (h.txtOffset >= jdt.size()) return;
    const size_t length = std::min<uint64_t>(end, jdt.size()) - h.txtOffset;
    out.note("Text in " + jdtName + ", " + std::to_string(length) + " bytes:");
    showText(out, jdt.subspan(h.txtOffset, length), h.txtOffset);
}

// Every message header of ".jhr" in file order; their offsets in `found`.
void showMessages(Output& out, const JamFiles& files, std::set<size_t>& found) {
    const std::string jhrName = files.basePath + ".jhr";
    const std::string jdtName = files.basePath + ".jdt";
    const std::span<const uint8_t> jhr = bytesOf(*files.jhr);
    size_t at = mailfmt::kJamBaseHeaderSize;
    // Each turn moves on by at least the size of a message header, so the walk ends; landing
    // exactly on jhr.size() is the undamaged end.
    for (size_t count = 1; at < jhr.size(); ++count) {
        std::string error;
        const JamMessageHeader h = mailfmt::decodeJamMessageHeader(jhr.subspan(at), &error);
        out.at(at, "Message header " + std::to_string(count));
        // Tested before the decoding error, so bytes that are no header are not reported as a
        // cut-off one. The walk stops because the next header can be found only through this one's
        // length.
        if (!mailfmt::isJamSignature(h.signature)) {
            out.broken(at, "no message header signature", jhrName);
            return;
        }
        out.setIndent(kMessageIndent);
        showHeaderFields(out, at, h, jhr.size());
        if (!error.empty()) {
            // The Output keeps its indent until it is changed, so it is cleared before leaving;
            // otherwise the index lines would be indented too.
            out.setIndent(0);
            out.broken(jhr.size(), "the file ends inside a message header", jhrName);
            return;
        }
        // Recorded before the subfields are read, so an index record that points at a header with
        // damaged subfields is still accepted.
        found.insert(at);
        const bool whole = showSubfields(out, jhr, at, h, jhrName);
        if (whole) showMessageText(out, files, at, h, jdtName);
        out.setIndent(0);
        if (!whole) return;
        at += mailfmt::kJamMessageHeaderSize + h.subfieldLen;
    }
}

// The set holds only the headers reached before the walk stopped, so after a break in the .jhr a
// record that points further on is reported as well.
void showIndex(Output& out, const JamFiles& files, const std::set<size_t>& found) {
    const std::string jdxName = files.basePath + ".jdx";
    if (!files.jdx) {
        // A missing index is damage only when at least one message header was found; an empty base
        // passes without it.
        if (!found.empty()) out.broken(0, "missing: the messages are not indexed", jdxName);
        return;
    }
    const std::span<const uint8_t> jdx = bytesOf(*files.jdx);
    const size_t records = jdx.size() / mailfmt::kJamIndexRecordSize;
    out.note(jdxName + ", " + std::to_string(jdx.size()) +
             " bytes: " + counted(records, "index record"));
    for (size_t i = 0; i < records; ++i) {
        const size_t at = i * mailfmt::kJamIndexRecordSize;
        const mailfmt::JamIndexRecord r =
            mailfmt::decodeJamIndexRecord(jdx.subspan(at).first<mailfmt::kJamIndexRecordSize>());
        std::string text = "Record " + std::to_string(i + 1) + ": user CRC " + hex32(r.userCrc) +
                           ", header at " +
                           (r.hdrOffset == kNoOffset ? "none" : std::to_string(r.hdrOffset));
        out.at(at, text);
        // The header offset follows the 4-byte user CRC, hence at + 4. Two records with the same
        // offset both pass, as only membership in the set is checked.
        if (r.hdrOffset != kNoOffset && !found.count(r.hdrOffset))
            out.broken(at + 4, "points at no message header of " + files.basePath + ".jhr",
                       jdxName);
    }
    // A .jdx of 20 bytes has two records of 8 bytes and a partial one at offset 16.
    if (jdx.size() % mailfmt::kJamIndexRecordSize != 0)
        out.broken(records * mailfmt::kJamIndexRecordSize, "a partial index record", jdxName);
}

}  // namespace

bool showJamBase(Output& out, const JamFiles& files) {
    out.note("JAM base " + files.basePath);
    const std::string jhrName = files.basePath + ".jhr";
    if (!files.jhr) {
        out.broken(0, "missing or unreadable", jhrName);
        return false;
    }
    if (!showBaseHeader(out, files, jhrName)) return false;
    std::set<size_t> found;
    showMessages(out, files, found);
    showIndex(out, files, found);
    // The message and index steps return nothing, so their damage is read back from the Output.
    // Damage marked on it before this call counts too.
    return !out.damaged();
}

}  // namespace dump
