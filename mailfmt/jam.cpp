/*
 * Creates JAM bases, appends messages to them and decodes their records. A caller opens a base
 * with jamOpenBase, hands the stream and the base header held in memory to jamAppendMessage, and
 * ends with jamCloseBase, which puts the changed counters on disk. An append writes the text
 * first, since the message header needs its offset, then header and subfields, and last the index
 * record; a guard for each of these files cuts it back on failure. The decoders work on byte
 * buffers alone and touch no file.
 */
#include "mailfmt/jam.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/bytes.h"
#include "common/cleanup.h"
#include "common/text.h"
#include "mailfmt/storedmsg.h"

namespace mailfmt {

namespace {

// All ones stand in the CRC fields written here, since no CRC is computed for a message or a
// password.
constexpr uint32_t kNoCrc = 0xFFFFFFFF;
constexpr uint32_t kAttrLocalEcho = 0x01000001;  // local, echomail
constexpr uint16_t kRevision = 1;

// The numbers are fixed by the JAM format and go to disk as the low id word, so they must not be
// renumbered.
enum SubfieldId : uint16_t {
    kOAddress = 0,
    kSenderName = 2,
    kReceiverName = 3,
    kMsgId = 4,
    kSubject = 6
};

using MessageHeader = std::array<uint8_t, kJamMessageHeaderSize>;

void putSignature(uint8_t* at) {
    at[0] = 'J';
    at[1] = 'A';
    at[2] = 'M';
    at[3] = 0;
}

uint32_t nowStamp() { return unixTimeFromLocal(platform::localTime(platform::now())); }

// JAM keeps offsets in 32-bit fields. The -1 that callers put in for a failed seek is turned down
// here too.
bool fits32(int64_t offset) { return offset >= 0 && offset <= int64_t{UINT32_MAX}; }

// Lays out low id, high id (0), data length and data without padding: a name of 5 characters takes
// 2 + 2 + 4 + 5 = 13 bytes.
void appendSubfield(std::vector<uint8_t>& out, uint16_t id, std::string_view data) {
    common::ByteWriter w;
    w.u16(id);
    w.u16(0);
    w.u32(static_cast<uint32_t>(data.size()));
    w.bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    out.insert(out.end(), w.data().begin(), w.data().end());
}

// The serial is padded to eight lower-case hex digits, so 0x1A2B gives "00001a2b"; the ninth byte
// of the buffer is for the NUL.
std::string msgidText(std::string_view origin, uint32_t serial) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08lx", static_cast<unsigned long>(serial));
    return std::string(origin) + " " + digits;
}

// The flush brings a failure of buffered output to light here, while the caller can still undo the
// write. The stream is left behind the bytes written, not at the end of the file.
bool writeAt(platform::File& file, int64_t offset, std::span<const uint8_t> bytes) {
    return file.seek(offset) && file.write(bytes.data(), bytes.size()) && file.flush();
}

// ".jdt" for update, created when missing; never replaced.
std::unique_ptr<platform::File> openTextFile(const std::string& path) {
    // Only a missing file leads to creation; after any other error the null pointer goes back with
    // errno as the open left it.
    std::unique_ptr<platform::File> file = platform::openFile(path, "rb+", platform::Links::Refuse);
    if (file || errno != ENOENT) return file;
    return platform::createExclusive(path, true);
}

// An empty ".jlr" where there is none: other programs take a base without its
// lastread file for no base. An existing one (a link included) is left as it
// is. False with errno when it cannot be made.
bool makeLastreadFile(const std::string& basePath) {
    std::unique_ptr<platform::File> jlr = platform::createExclusive(basePath + ".jlr");
    if (!jlr) return errno == EEXIST;
    return jlr->close();
}

void logCantOpen(const common::LogSink& log) { log('!', "Can't Open JAM Base"); }
void logCantWrite(const common::LogSink& log, const std::string& path) {
    log('!', "Can't write " + path);
}

// Appends the text to ".jdt" and closes it; its former length in `offset`,
// the cut back to it held by `undo`. False after logging.
int64_t postingTextLength(const JamPosting& posting) {
    return posting.textFile ? posting.textLength : static_cast<int64_t>(posting.text.size());
}

// The posting's text into `jdt`: its bytes, or those of its file in blocks.
bool writePostingText(platform::File& jdt, const JamPosting& posting) {
    if (!posting.textFile) return jdt.write(posting.text.data(), posting.text.size());
    std::vector<char> block(kTextBlockSize);
    for (int64_t at = 0; at < posting.textLength;) {
        const size_t want =
            static_cast<size_t>(std::min<int64_t>(kTextBlockSize, posting.textLength - at));
        // A short read counts as a failure: textLength goes into the message header, so the text
        // file must deliver that many bytes.
        if (posting.textFile->readAt(at, block.data(), want) != want ||
            !jdt.write(block.data(), want))
            return false;
        at += static_cast<int64_t>(want);
    }
    return true;
}

bool writeText(const common::LogSink& log, const std::string& path, const JamPosting& posting,
               int64_t& offset, common::FileCutBack& undo) {
    std::unique_ptr<platform::File> jdt = openTextFile(path);
    if (!jdt) {
        logCantOpen(log);
        return false;
    }
    offset = jdt->seek(0, SEEK_END) ? jdt->tell() : -1;
    // The end of the new text must fit as well as its start: at offset 4294967000 a text of 500
    // bytes would end at 4294967500, above 4294967295, and is refused before anything is written.
    if (!fits32(offset) || !fits32(offset + postingTextLength(posting))) {
        logCantOpen(log);
        return false;
    }
    // Held before the first byte goes out, so that a partly written text is covered too.
    undo.hold(path, offset);
    const bool written = writePostingText(*jdt, posting) && jdt->flush();
    // The close stands first so that it runs even after a failed write; its own failure also
    // counts as a failed write.
    if (jdt->close() && written) return true;
    jdt.reset();
    undo.cutNow();
    logCantWrite(log, path);
    return false;
}

// Writes the header at `at`, the subfields behind it, then the header again
// with their length. False when a write failed.
bool writeHeaderAndSubfields(platform::File& jhr, int64_t at, MessageHeader& header,
                             std::span<const uint8_t> subfields) {
    // The header goes out with a subfield length of 0 to take up its 76 bytes. The length is then
    // measured from the stream positions around the subfields, and the second write at the same
    // offset fills it in.
    if (!writeAt(jhr, at, header)) return false;
    const int64_t subfieldsAt = jhr.tell();
    if (!jhr.write(subfields.data(), subfields.size()) || !jhr.flush()) return false;
    common::putU32(&header[JamMessageHeader::kSubfieldLen],
                   static_cast<uint32_t>(jhr.tell() - subfieldsAt));
    return writeAt(jhr, at, header);
}

}  // namespace

// `field` is a byte offset such as kModCounter, not an index of fields; four bytes from there must
// lie inside the block.
uint32_t JamBaseHeader::get(size_t field) const { return common::getU32(&bytes[field]); }
void JamBaseHeader::set(size_t field, uint32_t value) { common::putU32(&bytes[field], value); }

bool readJamBaseHeader(std::span<const uint8_t> data, JamBaseHeader& info) {
    if (data.size() < kJamBaseHeaderSize) return false;
    std::copy(data.begin(), data.begin() + kJamBaseHeaderSize, info.bytes.begin());
    return true;
}

std::unique_ptr<platform::File> jamOpenBase(const std::string& basePath, JamBaseHeader& info,
                                            const common::LogSink& log) {
    const std::string path = basePath + ".jhr";
    std::unique_ptr<platform::File> jhr = platform::openFile(path, "rb+", platform::Links::Refuse);
    if (jhr) {
        std::array<uint8_t, kJamBaseHeaderSize> block{};
        // The span covers only the bytes actually read, so a file shorter than the base header
        // fails the size test instead of passing with zeros.
        if (!readJamBaseHeader(std::span(block.data(), jhr->read(block.data(), block.size())),
                               info)) {
            logCantOpen(log);
            return nullptr;
        }
        // Raised in memory only; it reaches the disk when jamCloseBase writes the block back.
        info.set(JamBaseHeader::kModCounter, info.get(JamBaseHeader::kModCounter) + 1);
        return jhr;
    }
    // Saved because the creation below sets errno anew. If the open is refused for lack of
    // permission, the creation fails with EEXIST, and the log should give the permission error.
    const int openError = errno;
    jhr = platform::createExclusive(path, true);
    if (!jhr) {
        // A base that is there but cannot be opened: the open says why.
        const int error = errno == EEXIST ? openError : errno;
        log('!', common::withSystemError("Can't Create JAM Base", error));
        return nullptr;
    }
    info.bytes.fill(0);
    common::showRecordMark();
    putSignature(&info.bytes[JamBaseHeader::kSignature]);
    info.set(JamBaseHeader::kDateCreated, nowStamp());
    info.set(JamBaseHeader::kPasswordCrc, kNoCrc);
    // Numbering starts at 1: with an empty index the first message gets 0 / 8 + 1 = 1.
    info.set(JamBaseHeader::kBaseMsgNum, 1);
    // Removes the new file unless keep() is reached, since a base with half a header would be
    // refused by each later open.
    common::FileCleanup made(path);
    if (writeAt(*jhr, 0, info.bytes)) {
        made.keep();
        return jhr;
    }
    jhr.reset();
    made.removeNow();
    log('!', "Can't Create JAM Base");
    return nullptr;
}

// Everything that can be checked beforehand is checked before the first write to a message file.
// `info` changes only after the index record is in, so a failed append leaves the counters as they
// were.
bool jamAppendMessage(const std::string& basePath, platform::File& jhr, JamBaseHeader& info,
                      const JamPosting& posting, const common::LogSink& log) {
    // The new header goes at the end of the file, wherever an earlier open or append left the
    // stream; this offset is also what the index record will hold.
    const int64_t headerAt = jhr.seek(0, SEEK_END) ? jhr.tell() : -1;
    MessageHeader header{};
    common::showRecordMark();
    const std::string jdxPath = basePath + ".jdx";
    // The three files back to their former lengths on every way out until
    // the index record is in (the streams close before their guards).
    common::FileCutBack textBack, headerBack, indexBack;
    std::unique_ptr<platform::File> jdx =
        platform::openFile(jdxPath, "a+b", platform::Links::Refuse);
    if (!jdx) {
        logCantOpen(log);
        return false;
    }
    const int64_t indexLength = jdx->seek(0, SEEK_END) ? jdx->tell() : -1;
    // The message number is derived from the count of index records, so a partial record would
    // make it wrong and shift the records after it.
    if (!fits32(headerAt) || indexLength < 0 || indexLength % kJamIndexRecordSize != 0) {
        logCantOpen(log);
        return false;
    }
    if (!makeLastreadFile(basePath)) {
        log('!', common::withSystemError("Can't Open JAM Base", errno));
        return false;
    }
    const uint32_t stamp = nowStamp();
    putSignature(&header[JamMessageHeader::kSignature]);
    common::putU16(&header[JamMessageHeader::kRevision], kRevision);
    common::putU32(&header[JamMessageHeader::kMsgIdCrc], kNoCrc);
    common::putU32(&header[JamMessageHeader::kReplyCrc], kNoCrc);
    common::putU32(&header[JamMessageHeader::kDateWritten], stamp);
    common::putU32(&header[JamMessageHeader::kDateReceived], stamp);
    // An index of 24 bytes holds three records; with a base number of 1 the new message gets 24 /
    // 8 + 1 = 4.
    common::putU32(&header[JamMessageHeader::kMessageNumber],
                   static_cast<uint32_t>(indexLength / kJamIndexRecordSize) +
                       info.get(JamBaseHeader::kBaseMsgNum));
    common::putU32(&header[JamMessageHeader::kAttribute], kAttrLocalEcho);
    common::putU32(&header[JamMessageHeader::kPasswordCrc], kNoCrc);

    const std::string jdtPath = basePath + ".jdt";
    int64_t textAt = 0;
    if (!writeText(log, jdtPath, posting, textAt, textBack)) return false;
    common::putU32(&header[JamMessageHeader::kTxtOffset], static_cast<uint32_t>(textAt));
    common::putU32(&header[JamMessageHeader::kTxtLen],
                   static_cast<uint32_t>(postingTextLength(posting)));

    std::vector<uint8_t> subfields;
    appendSubfield(subfields, kOAddress, posting.originAddressText);
    appendSubfield(subfields, kSenderName, posting.fromName);
    appendSubfield(subfields, kReceiverName, posting.toName);
    appendSubfield(subfields, kSubject, posting.subject);
    appendSubfield(subfields, kMsgId, msgidText(posting.originAddressText, posting.serial));
    // From here on two files have to be undone; the index is still untouched, so its guard is not
    // yet held.
    headerBack.hold(jhr, headerAt);
    if (!writeHeaderAndSubfields(jhr, headerAt, header, subfields)) {
        headerBack.cutNow();
        textBack.cutNow();
        logCantWrite(log, jhr.path());
        return false;
    }

    common::ByteWriter record;
    record.u32(kNoCrc);
    record.u32(static_cast<uint32_t>(headerAt));
    indexBack.hold(jdxPath, indexLength);
    // The close belongs to the test because it can report a write that failed late; only after it
    // succeeds are the guards released.
    if (!jdx->write(record.data().data(), record.size()) || !jdx->flush() || !jdx->close()) {
        jdx.reset();
        indexBack.cutNow();
        headerBack.cutNow();
        textBack.cutNow();
        logCantWrite(log, jdxPath);
        return false;
    }
    indexBack.keep();
    headerBack.keep();
    textBack.keep();
    // The caller must still pass `info` to jamCloseBase for the new count to be stored.
    info.set(JamBaseHeader::kActiveMsgs, info.get(JamBaseHeader::kActiveMsgs) + 1);
    return true;
}

// Takes over the stream, which is gone on return whether or not the write succeeded.
bool jamCloseBase(std::unique_ptr<platform::File> jhr, const JamBaseHeader& info,
                  const common::LogSink& log) {
    if (writeAt(*jhr, 0, info.bytes) && jhr->close()) return true;
    logCantWrite(log, jhr->path());
    return false;
}

uint32_t unixTimeFromLocal(const std::tm& local) {
    static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int64_t year = int64_t{local.tm_year} + 1900;
    const int64_t y = year - 1970;
    const int month = local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0;
    // (y + 1) / 4 counts the leap days of the years before this one: 0 for 1970 to 1972, 1 from
    // 1973. For 1 March 2000, y is 30: 10950 + 7, then 59 + 1 - 1 and the leap day of 2000 itself
    // give day 11017.
    int64_t days = 365 * y + (y + 1) / 4;
    days += kDaysBefore[month] + local.tm_mday - 1;
    if (year % 4 == 0 && month >= 2) days += 1;
    const int64_t seconds =
        days * 86400 + int64_t{local.tm_hour} * 3600 + int64_t{local.tm_min} * 60 + local.tm_sec;
    return static_cast<uint32_t>(seconds);
}

bool isJamSignature(std::span<const uint8_t> data) {
    return data.size() >= 4 && data[0] == 'J' && data[1] == 'A' && data[2] == 'M' && data[3] == 0;
}

// The reader moves on by each field's size, so the order of these calls is the layout on disk: 4 +
// 2 * 2 + 17 * 4 = 76 bytes.
JamMessageHeader decodeJamMessageHeader(std::span<const uint8_t> data, std::string* error) {
    common::ByteReader in(data);
    JamMessageHeader h;
    in.bytes(h.signature.data(), h.signature.size(), "signature");
    h.revision = in.u16("revision");
    h.reservedWord = in.u16("reservedWord");
    h.subfieldLen = in.u32("subfieldLen");
    h.timesRead = in.u32("timesRead");
    h.msgIdCrc = in.u32("msgIdCrc");
    h.replyCrc = in.u32("replyCrc");
    h.replyTo = in.u32("replyTo");
    h.reply1st = in.u32("reply1st");
    h.replyNext = in.u32("replyNext");
    h.dateWritten = in.u32("dateWritten");
    h.dateReceived = in.u32("dateReceived");
    h.dateProcessed = in.u32("dateProcessed");
    h.messageNumber = in.u32("messageNumber");
    h.attribute = in.u32("attribute");
    h.attribute2 = in.u32("attribute2");
    h.txtOffset = in.u32("txtOffset");
    h.txtLen = in.u32("txtLen");
    h.passwordCrc = in.u32("passwordCrc");
    h.cost = in.u32("cost");
    if (error) *error = in.error();
    return h;
}

// Adds to `out` without clearing it, and sets `brokenAt` only on failure. Empty data is valid and
// gives no subfields.
bool decodeJamSubfields(std::span<const uint8_t> data, std::vector<JamSubfield>& out,
                        size_t& brokenAt) {
    size_t at = 0;
    while (at < data.size()) {
        const size_t left = data.size() - at;
        if (left < JamSubfield::kHeaderSize) {
            brokenAt = at;
            return false;
        }
        JamSubfield field;
        field.at = at;
        field.loId = common::getU16(&data[at]);
        field.hiId = common::getU16(&data[at + 2]);
        const uint32_t length = common::getU32(&data[at + 4]);
        // Compared by subtraction so that a huge length cannot wrap around: with 20 bytes left, 12
        // bytes of data fit and 13 do not.
        if (length > left - JamSubfield::kHeaderSize) {
            brokenAt = at;
            return false;
        }
        // A view, not a copy: the caller's buffer must outlive the subfields.
        field.data = data.subspan(at + JamSubfield::kHeaderSize, length);
        out.push_back(field);
        at += JamSubfield::kHeaderSize + length;
    }
    return true;
}

// The fixed size of the span makes the caller supply exactly eight bytes, so no length test is
// needed.
JamIndexRecord decodeJamIndexRecord(std::span<const uint8_t, kJamIndexRecordSize> data) {
    return {common::getU32(&data[0]), common::getU32(&data[4])};
}

}  // namespace mailfmt
