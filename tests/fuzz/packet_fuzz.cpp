// Fuzz target: the unpacker's reading of a packet, in memory (no file, no
// sync). The input is one packet. It is surveyed and stored once cleanly, in
// blocks of 1 to 63 bytes (the first byte % 64; 0 is the unpacker's own
// block size), and compared with a framing of the whole input made here
// from the layout: the kind, the count of whole messages, the offset of the
// damage, and every stored header and text. Each stored message must be
// whole (texts ending within their fields, imported attributes only, a text
// without NUL). When the last byte is 0x80 or above the input is read and
// stored once more with a failure: the n-th read call failing for n =
// 1 + (byte - 0x80) % 16, the m-th store failing for m = (byte - 0x80) / 16
// (0: none). That pass may only find what the clean one found or fail; if
// it reports success its messages are exactly the clean ones. Else the
// target aborts.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgheader.h"
#include "common/text.h"
#include "fuzzing.h"
#include "mailfmt/unpackread.h"

namespace {

using mailfmt::PacketSurvey;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "packet: %s\n", what);
    std::abort();
}

unsigned u16At(std::string_view p, size_t at) {
    return static_cast<uint8_t>(p[at]) | (static_cast<uint8_t>(p[at + 1]) << 8);
}

// A message as the layout frames it in the whole packet.
struct Framed {
    unsigned origNode = 0, destNode = 0, origNet = 0, destNet = 0, attribute = 0, cost = 0;
    std::string dateTime, toName, fromName, subject, text;
};

struct Framing {
    PacketSurvey::Kind kind = PacketSurvey::Unreadable;
    uint64_t damageAt = 0;
    std::vector<Framed> messages;
};

// A text before the message text: to its NUL, 254 characters kept and the
// 255th dropped. False when the packet ends first.
bool frameName(std::string_view p, size_t& at, std::string& out) {
    for (;;) {
        if (at >= p.size()) return false;
        const char c = p[at++];
        if (c == '\0' || out.size() == 254) return true;
        out.push_back(c);
    }
}

Framing frame(std::string_view p) {
    Framing f;
    if (p.size() < 20 || u16At(p, 18) != 2) {
        f.kind = PacketSurvey::NotType2;
        return f;
    }
    f.kind = PacketSurvey::Damaged;
    if (p.size() < 58) return f;
    for (size_t at = 58;;) {
        f.damageAt = at;
        if (p.size() - at < 2) return f;
        if (u16At(p, at) == 0) {
            if (p.size() == at + 2) f.kind = PacketSurvey::Sound;
            f.damageAt = at + 2;
            return f;
        }
        if (p.size() - at < 14) return f;
        Framed m;
        m.origNode = u16At(p, at + 2);
        m.destNode = u16At(p, at + 4);
        m.origNet = u16At(p, at + 6);
        m.destNet = u16At(p, at + 8);
        m.attribute = u16At(p, at + 10);
        m.cost = u16At(p, at + 12);
        size_t pos = at + 14;
        for (std::string* name : {&m.dateTime, &m.toName, &m.fromName, &m.subject})
            if (!frameName(p, pos, *name)) return f;
        const size_t nul = p.find('\0', pos);
        const std::string_view text = p.substr(pos, nul == p.npos ? p.npos : nul - pos);
        if (text.size() >= 4 && common::equalsIgnoreCase(text.substr(0, 4), "AREA")) {
            f.kind = PacketSurvey::Echomail;
            f.messages.clear();
            return f;
        }
        if (nul == p.npos) return f;
        m.text = text;
        f.messages.push_back(m);
        at = nul + 1;
    }
}

// Reads from the input; the failAt-th call (0: none) fails.
mailfmt::PacketReadAt memoryReader(std::string_view packet, int failAt, int& calls) {
    return [packet, failAt, &calls](uint64_t offset, std::span<uint8_t> buffer, size_t& got) {
        got = 0;
        if (++calls == failAt) return false;
        if (offset < packet.size())
            got = std::min(buffer.size(), packet.size() - static_cast<size_t>(offset));
        if (got > 0) std::memcpy(buffer.data(), packet.data() + offset, got);
        return true;
    };
}

struct Stored {
    std::array<uint8_t, common::kMsgHeaderSize> header;
    std::string text;
    bool operator==(const Stored&) const = default;
};

void checkWhole(const Stored& m) {
    for (size_t end : {common::MsgHeader::kToUserName, common::MsgHeader::kSubject,
                       common::MsgHeader::kDateTime, common::MsgHeader::kTimesRead})
        if (m.header[end - 1] != 0) fail("header text without its NUL");
    const size_t at = common::MsgHeader::kAttribute;
    if ((m.header[at] | (m.header[at + 1] << 8)) & ~0x7413) fail("attribute not masked");
    if (m.text.find('\0') != std::string::npos) fail("NUL inside the text");
}

// The survey's messages into `out`; the failStore-th store (0: none) fails.
bool storeAll(const mailfmt::PacketReadAt& readAt, const PacketSurvey& survey, int failStore,
              size_t blockSize, std::vector<Stored>& out) {
    int stores = 0;
    return mailfmt::storePackedMessages(
        readAt, survey, "in",
        [&](const common::MsgHeader& header, mailfmt::MessageText& text) {
            Stored m{common::encodeMsgHeader(header), {}};
            std::string_view piece;
            for (;;) {
                if (!mailfmt::readTextPiece(text, piece)) return false;
                if (piece.empty()) break;
                m.text.append(piece);
            }
            if (++stores == failStore) return false;
            checkWhole(m);
            out.push_back(std::move(m));
            return true;
        },
        blockSize);
}

// The stored form of a framed message: its header as built here, its text.
void expectFramed(const Stored& stored, const Framed& m) {
    common::MsgHeader h;
    h.fromUserName.assign(m.fromName);
    h.toUserName.assign(m.toName);
    h.subject.assign(m.subject);
    h.dateTime.assign(m.dateTime);
    h.origNode = static_cast<uint16_t>(m.origNode);
    h.destNode = static_cast<uint16_t>(m.destNode);
    h.origNet = static_cast<uint16_t>(m.origNet);
    h.destNet = static_cast<uint16_t>(m.destNet);
    h.cost = static_cast<uint16_t>(m.cost);
    h.attribute = static_cast<uint16_t>(m.attribute & 0x7413);
    std::array<uint8_t, common::kMsgHeaderSize> expected = common::encodeMsgHeader(h);
    if (h.attribute & common::kAttrFileAttached)  // the subject names files of "in"
        std::copy_n(stored.header.begin() + common::MsgHeader::kSubject,
                    common::MsgHeader::kDateTime - common::MsgHeader::kSubject,
                    expected.begin() + common::MsgHeader::kSubject);
    if (stored.header != expected) fail("stored header differs from the framing");
    if (stored.text != m.text) fail("stored text differs from the framing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view packet(reinterpret_cast<const char*>(data), size);
    const size_t blockSize = size > 0 && data[0] % 64 != 0 ? data[0] % 64 : 65536;
    const Framing framing = frame(packet);

    int calls = 0;
    const mailfmt::PacketReadAt clean = memoryReader(packet, 0, calls);
    const PacketSurvey survey = mailfmt::surveyPacket(clean, blockSize);
    if (survey.kind != framing.kind) fail("kind differs from the framing");
    const bool stores = survey.kind == PacketSurvey::Sound || survey.kind == PacketSurvey::Damaged;
    if (stores && survey.messages != framing.messages.size())
        fail("message count differs from the framing");
    if (survey.kind == PacketSurvey::Damaged && survey.damageAt != framing.damageAt)
        fail("damage offset differs from the framing");
    std::vector<Stored> reference;
    if (stores) {
        if (!storeAll(clean, survey, 0, blockSize, reference)) fail("clean store failed");
        for (size_t i = 0; i < reference.size(); ++i)
            expectFramed(reference[i], framing.messages[i]);
    }

    if (size == 0 || data[size - 1] < 0x80) return 0;
    const int fault = data[size - 1] - 0x80;
    calls = 0;
    const mailfmt::PacketReadAt faulty = memoryReader(packet, 1 + fault % 16, calls);
    const PacketSurvey again = mailfmt::surveyPacket(faulty, blockSize);
    if (again.kind == PacketSurvey::Unreadable) return 0;
    if (again.kind != survey.kind || again.messages != survey.messages ||
        again.damageAt != survey.damageAt)
        fail("faulted survey differs");
    if (!stores) return 0;
    std::vector<Stored> stored;
    const bool whole = storeAll(faulty, again, fault / 16, blockSize, stored);
    if (whole && stored != reference) fail("faulted store reported success");
    if (!whole && stored.size() > reference.size()) fail("faulted store stored more");
    for (size_t i = 0; i < stored.size(); ++i)
        if (stored[i] != reference[i]) fail("faulted store differs");
    return 0;
}
