// The 190-byte header of a stored message, its attribute bits, and the
// keyword tables of control lines and FLAGS names.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/bytes.h"
#include "common/text.h"

namespace common {

constexpr size_t kMsgHeaderSize = 190;

// docs/formats.md, "Stored message header".
struct MsgHeader {
    static constexpr size_t kFromUserName = 0, kToUserName = 36, kSubject = 72, kDateTime = 144,
                            kTimesRead = 164, kDestNode = 166, kOrigNode = 168, kCost = 170,
                            kOrigNet = 172, kDestNet = 174, kDestZone = 176, kOrigZone = 178,
                            kDestPoint = 180, kOrigPoint = 182, kReplyTo = 184, kAttribute = 186,
                            kNextReply = 188;

    FixedText<36, 36> fromUserName;
    FixedText<36, 36> toUserName;
    FixedText<72, 72> subject;
    FixedText<20, 20> dateTime;
    uint16_t timesRead = 0;
    uint16_t destNode = 0;
    uint16_t origNode = 0;
    uint16_t cost = 0;
    uint16_t origNet = 0;
    uint16_t destNet = 0;
    uint16_t destZone = 0;
    uint16_t origZone = 0;
    uint16_t destPoint = 0;
    uint16_t origPoint = 0;
    uint16_t replyTo = 0;
    uint16_t attribute = 0;
    uint16_t nextReply = 0;
    bool operator==(const MsgHeader&) const = default;
};

// A buffer shorter than 190 bytes decodes as if zero-filled; the reader's
// error names the first field not delivered.
MsgHeader decodeMsgHeader(std::span<const uint8_t> data, std::string* error = nullptr);
std::array<uint8_t, kMsgHeaderSize> encodeMsgHeader(const MsgHeader& header);

// Attribute bits with their names, in increasing bit order (0x0400 has none).
struct AttributeName {
    const char* name;
    uint16_t bit;
};
constexpr std::array<AttributeName, 15> kAttributeNames = {{
    {"PVT", 0x0001},
    {"CRA", 0x0002},
    {"RCV", 0x0004},
    {"SNT", 0x0008},
    {"ATT", 0x0010},
    {"TRS", 0x0020},
    {"ORP", 0x0040},
    {"K/S", 0x0080},
    {"LOC", 0x0100},
    {"HLD", 0x0200},
    {"FRQ", 0x0800},
    {"RRQ", 0x1000},
    {"RRC", 0x2000},
    {"ARQ", 0x4000},
    {"URQ", 0x8000},
}};
constexpr uint16_t kAttrPrivate = 0x0001, kAttrCrash = 0x0002, kAttrReceived = 0x0004,
                   kAttrSent = 0x0008, kAttrFileAttached = 0x0010, kAttrInTransit = 0x0020,
                   kAttrOrphan = 0x0040, kAttrKillSent = 0x0080, kAttrLocal = 0x0100,
                   kAttrHold = 0x0200, kAttrFileRequest = 0x0800,
                   kAttrReturnReceiptRequest = 0x1000, kAttrIsReturnReceipt = 0x2000,
                   kAttrAuditRequest = 0x4000, kAttrUpdateRequest = 0x8000;

// Control-line names (case-sensitive).
enum ControlLine { kClIntl = 1, kClTopt = 2, kClFmpt = 3, kClFlags = 4, kClMsgid = 5, kClVia = 6 };
extern const Keyword kControlLineTable[];
extern const size_t kControlLineTableSize;  // entries including the end mark

// FLAGS names, codes 1..10 (case-sensitive).
enum FlagCode {
    kFlagZON = 1,
    kFlagDIR,
    kFlagLOK,
    kFlagKFS,
    kFlagCFM,
    kFlagXMA,
    kFlagIMM,
    kFlagTFS,
    kFlagAS,
    kFlagHUB
};
extern const Keyword kFlagsTable[];
extern const size_t kFlagsTableSize;

std::span<const Keyword> controlLineTable();
std::span<const Keyword> flagsTable();

// Version text of banner, macros, tear, origin and Via lines.
constexpr const char* kVersionText = "3.07/386";
constexpr const char* kProductName = "Pelorin";

}  // namespace common
