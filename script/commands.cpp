#include "script/commands.h"

#include "common/text.h"
#include "script/handlers.h"

namespace script {

namespace {

using common::CurrentMessage;
using common::FidoAddress;
using common::RunContext;

constexpr auto kFrom = &CurrentMessage::fromAddress;
constexpr auto kTo = &CurrentMessage::toAddress;
constexpr auto kBreakOnFalse = &ScriptRun::breakOnFalse;
constexpr auto kCaseSensitive = &ScriptRun::caseSensitive;
constexpr auto kBusyFlags = &ScriptRun::busyFlags;

constexpr ScriptCommand kCommands[] = {
    {"OUTLOG", 1, outLog, {}},
    {"LOGSTART", 2, setLogText, {.logText = &RunContext::logPrefix}},
    {"LOGEND", 3, setLogText, {.logText = &RunContext::logSuffix}},
    {"LOGDROP", 4, dropLogTexts, {}},
    {"BREAK", 5, setRunSwitch, {.runSwitch = kBreakOnFalse, .switchValue = true}},
    {"NOBREAK", 6, setRunSwitch, {.runSwitch = kBreakOnFalse, .switchValue = false}},
    {"NOCASE", 7, setRunSwitch, {.runSwitch = kCaseSensitive, .switchValue = false}},
    {"REALCASE", 8, setRunSwitch, {.runSwitch = kCaseSensitive, .switchValue = true}},
    {"QUIT", 9, quitScript, {}},
    {"GOTO", 10, jumpToLabel, {.jumpWhen = JumpWhen::Always}},
    {"JMP", 10, jumpToLabel, {.jumpWhen = JumpWhen::Always}},
    {"JE", 11, jumpToLabel, {.jumpWhen = JumpWhen::OnTrue}},
    {"JNE", 12, jumpToLabel, {.jumpWhen = JumpWhen::OnFalse}},
    {"SUBJ", 13, testTextEquals, {.text = HeaderText::Subject}},
    {"INSUBJ", 14, testTextContains, {.text = HeaderText::Subject}},
    {"TONAME", 15, testTextEquals, {.text = HeaderText::ToName}},
    {"FROMNAME", 16, testTextEquals, {.text = HeaderText::FromName}},
    {"FROMADR", 17, testAddress, {.address = kFrom, .withPoint = true}},
    {"FROMADR3D", 18, testAddress, {.address = kFrom}},
    {"TOADR", 19, testAddress, {.address = kTo, .withPoint = true}},
    {"TOADR3D", 20, testAddress, {.address = kTo}},
    {"TOZONE", 21, testAddressPart, {.address = kTo, .part = &FidoAddress::zone}},
    {"TONET", 22, testAddressPart, {.address = kTo, .part = &FidoAddress::net}},
    {"TONODE", 23, testAddressPart, {.address = kTo, .part = &FidoAddress::node}},
    {"TOPOINT", 24, testAddressPart, {.address = kTo, .part = &FidoAddress::point}},
    {"FROMZONE", 25, testAddressPart, {.address = kFrom, .part = &FidoAddress::zone}},
    {"FROMNET", 26, testAddressPart, {.address = kFrom, .part = &FidoAddress::net}},
    {"FROMNODE", 27, testAddressPart, {.address = kFrom, .part = &FidoAddress::node}},
    {"FROMPOINT", 28, testAddressPart, {.address = kFrom, .part = &FidoAddress::point}},
    {"LOOP", 29, testMark, {.mark = &CurrentMessage::isLoop}},
    {"DUPE", 30, testMark, {.mark = &CurrentMessage::isDupe}},
    {"INTL", 31, testKludge, {.kludge = &CurrentMessage::intlKludge}},
    {"MSGID", 32, testKludge, {.kludge = &CurrentMessage::msgidKludge}},
    {"TOLISTED", 33, testListed, {.address = kTo}},
    {"FROMLISTED", 34, testListed, {.address = kFrom}},
    {"EMPTY", 35, testMark, {.mark = &CurrentMessage::isEmpty}},
    {"INBODY", 36, testInBody, {}},
    {"MSGSIZE", 37, testMessageSize, {}},
    {"UUE", 38, testUue, {}},
    {"PVT", 39, testAttribute, {.attributeBit = common::kAttrPrivate}},
    {"CRA", 40, testAttribute, {.attributeBit = common::kAttrCrash}},
    {"RCV", 41, testAttribute, {.attributeBit = common::kAttrReceived}},
    {"SNT", 42, testAttribute, {.attributeBit = common::kAttrSent}},
    {"ATT", 43, testAttribute, {.attributeBit = common::kAttrFileAttached}},
    {"TRS", 44, testAttribute, {.attributeBit = common::kAttrInTransit}},
    {"ORP", 45, testAttribute, {.attributeBit = common::kAttrOrphan}},
    {"K/S", 46, testAttribute, {.attributeBit = common::kAttrKillSent}},
    {"LOC", 47, testAttribute, {.attributeBit = common::kAttrLocal}},
    {"HLD", 48, testAttribute, {.attributeBit = common::kAttrHold}},
    {"FRQ", 49, testAttribute, {.attributeBit = common::kAttrFileRequest}},
    {"RRQ", 50, testAttribute, {.attributeBit = common::kAttrReturnReceiptRequest}},
    {"RRC", 51, testAttribute, {.attributeBit = common::kAttrIsReturnReceipt}},
    {"ARQ", 52, testAttribute, {.attributeBit = common::kAttrAuditRequest}},
    {"URQ", 53, testAttribute, {.attributeBit = common::kAttrUpdateRequest}},
    {"ZON", 54, testMark, {.mark = &CurrentMessage::flagZON}},
    {"DIR", 55, testMark, {.mark = &CurrentMessage::flagDIR}},
    {"LOK", 56, testMark, {.mark = &CurrentMessage::flagLOK}},
    {"KFS", 57, testMark, {.mark = &CurrentMessage::flagKFS}},
    {"CFM", 58, testMark, {.mark = &CurrentMessage::flagCFM}},
    {"XMA", 59, testMark, {.mark = &CurrentMessage::flagXMA}},
    {"IMM", 60, testMark, {.mark = &CurrentMessage::flagIMM}},
    {"TFS", 61, testMark, {.mark = &CurrentMessage::flagTFS}},
    {"A/S", 62, testMark, {.mark = &CurrentMessage::flagAS}},
    {"HUB", 63, testMark, {.mark = &CurrentMessage::flagHUB}},
    {"MOVE", 64, inactiveAction, {}},
    {"COPY", 65, inactiveAction, {}},
    {"SEMAPHORE", 66, inactiveAction, {}},
    {"DELETE", 67, inactiveAction, {}},
    {"DELETEATTACH", 68, inactiveAction, {}},
    {"WRITETOJAMECHO", 69, inactiveAction, {}},
    {"BOUNCE", 71, inactiveAction, {}},
    {"FORWARD", 72, inactiveAction, {}},
    {"MAKEMSG", 73, inactiveAction, {}},
    {"SETPVT", 74, inactiveAction, {.attributeBit = common::kAttrPrivate}},
    {"CLEARPVT", 75, inactiveAction, {.attributeBit = common::kAttrPrivate}},
    {"SETCRA", 76, inactiveAction, {.attributeBit = common::kAttrCrash}},
    {"CLEARCRA", 77, inactiveAction, {.attributeBit = common::kAttrCrash}},
    {"SETRCV", 78, inactiveAction, {.attributeBit = common::kAttrReceived}},
    {"CLEARRCV", 79, inactiveAction, {.attributeBit = common::kAttrReceived}},
    {"SETSNT", 80, inactiveAction, {.attributeBit = common::kAttrSent}},
    {"CLEARSNT", 81, inactiveAction, {.attributeBit = common::kAttrSent}},
    {"SETATT", 82, inactiveAction, {.attributeBit = common::kAttrFileAttached}},
    {"CLEARATT", 83, inactiveAction, {.attributeBit = common::kAttrFileAttached}},
    {"SETTRS", 84, inactiveAction, {.attributeBit = common::kAttrInTransit}},
    {"CLEARTRS", 85, inactiveAction, {.attributeBit = common::kAttrInTransit}},
    {"SETORP", 86, inactiveAction, {.attributeBit = common::kAttrOrphan}},
    {"CLEARORP", 87, inactiveAction, {.attributeBit = common::kAttrOrphan}},
    {"SETK/S", 88, inactiveAction, {.attributeBit = common::kAttrKillSent}},
    {"CLEARK/S", 89, inactiveAction, {.attributeBit = common::kAttrKillSent}},
    {"SETLOC", 90, inactiveAction, {.attributeBit = common::kAttrLocal}},
    {"CLEARLOC", 91, inactiveAction, {.attributeBit = common::kAttrLocal}},
    {"SETHLD", 92, inactiveAction, {.attributeBit = common::kAttrHold}},
    {"CLEARHLD", 93, inactiveAction, {.attributeBit = common::kAttrHold}},
    {"SETFRQ", 94, inactiveAction, {.attributeBit = common::kAttrFileRequest}},
    {"CLEARFRQ", 95, inactiveAction, {.attributeBit = common::kAttrFileRequest}},
    {"SETRRQ", 96, inactiveAction, {.attributeBit = common::kAttrReturnReceiptRequest}},
    {"CLEARRRQ", 97, inactiveAction, {.attributeBit = common::kAttrReturnReceiptRequest}},
    {"SETRRC", 98, inactiveAction, {.attributeBit = common::kAttrIsReturnReceipt}},
    {"CLEARRRC", 99, inactiveAction, {.attributeBit = common::kAttrIsReturnReceipt}},
    {"SETARQ", 100, inactiveAction, {.attributeBit = common::kAttrAuditRequest}},
    {"CLEARARQ", 101, inactiveAction, {.attributeBit = common::kAttrAuditRequest}},
    {"SETURQ", 102, inactiveAction, {.attributeBit = common::kAttrUpdateRequest}},
    {"CLEARURQ", 103, inactiveAction, {.attributeBit = common::kAttrUpdateRequest}},
    {"BUSYSYSTEMCHECK", 104, inactiveAction, {}},
    {"BUSYSYSTEMSET", 105, inactiveAction, {}},
    {"BUSYSYSTEMUNSET", 106, inactiveAction, {}},
    {"BUSYSYSTEMFLAGS", 107, setRunSwitch, {.runSwitch = kBusyFlags, .switchValue = true}},
    {"NOBUSYSYSTEMFLAGS", 108, setRunSwitch, {.runSwitch = kBusyFlags, .switchValue = false}},
    {"PACK", 109, inactiveAction, {}},
    {"PACKPKT", 110, inactiveAction, {}},
    {"ATTACH", 111, inactiveAction, {}},
    {"FREQ", 112, inactiveAction, {}},
    {"SETSUBJ", 113, inactiveAction, {.text = HeaderText::Subject}},
    {"SETFROMNAME", 114, inactiveAction, {.text = HeaderText::FromName}},
    {"SETTONAME", 115, inactiveAction, {.text = HeaderText::ToName}},
    {"INFROMNAME", 118, testTextContains, {.text = HeaderText::FromName}},
    {"INTONAME", 119, testTextContains, {.text = HeaderText::ToName}},
    {"MAKEPKT", 116, inactiveAction, {}},
    {"VIA", 117, testMark, {.mark = &CurrentMessage::hasVia}},
    {"EXEC", 120, inactiveAction, {}},
    {"WRITETOFILE", 121, inactiveAction, {}},
    {"EXISTATTACH", 122, testExistAttach, {}},
    {"APPENDTOFILE", 70, inactiveAction, {}},
    {"SECOND", 123, testClock, {.clockField = &std::tm::tm_sec}},
    {"MINUTE", 124, testClock, {.clockField = &std::tm::tm_min}},
    {"HOUR", 125, testClock, {.clockField = &std::tm::tm_hour}},
    {"STRIPPATH", 126, inactiveAction, {}},
    {"SETTOZONE", 128, inactiveAction, {.address = kTo}},
    {"SETFROMZONE", 127, inactiveAction, {.address = kFrom}},
    {"EXISTFILE", 129, testExistFile, {}},
};

}  // namespace

std::span<const ScriptCommand> commandTable() { return kCommands; }

const ScriptCommand* findCommand(std::string_view word) {
    for (const ScriptCommand& row : kCommands)
        if (common::equalsIgnoreCase(word, row.word)) return &row;
    return nullptr;
}

}  // namespace script
