// The command table of the script language: word, code and handler of every
// command side by side, searched in table order.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "common/runcontext.h"
#include "script/arguments.h"
#include "script/message.h"
#include "script/scriptrun.h"

namespace script {

struct ScriptCommand;

// Every command runs through one handler of this form; the row tells a shared
// handler what to work on.
using CommandHandler = void (*)(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);

enum class JumpWhen : uint8_t { Always, OnTrue, OnFalse };
enum class BitChange : uint8_t { None, Set, Clear };

// Typed fields read by the shared handlers; a row sets only those its handler uses.
struct CommandTarget {
    HeaderText text = HeaderText::None;
    uint16_t attributeBit = 0;
    BitChange bitChange = BitChange::None;         // attribute actions: set or clear the bit
    bool common::CurrentMessage::*mark = nullptr;  // FLAGS marks and verdicts
    std::string common::CurrentMessage::*kludge = nullptr;  // kludge texts
    common::FidoAddress common::CurrentMessage::*address = nullptr;
    uint16_t common::FidoAddress::*part = nullptr;
    bool withPoint = false;              // address comparison includes the point
    uint16_t nodeKeywords = 0;           // nodelist keywords, a set of common::keywordBit
    int std::tm::*clockField = nullptr;  // field of startTime
    bool ScriptRun::*runSwitch = nullptr;
    bool switchValue = false;
    std::string common::RunContext::*logText = nullptr;  // logPrefix or logSuffix
    JumpWhen jumpWhen = JumpWhen::Always;
};

// Whether a command works on the stored message file: such a command, once
// the message is gone, only logs "Message file does not exist".
enum class FileUse : uint8_t { None, NeedsFile };

struct ScriptCommand {
    std::string_view word;
    int code;
    CommandHandler handler;
    // The arguments in line order: the reader gives the handler one value per
    // entry (argumentText, argumentWords), and --check looks at the same list.
    std::span<const ArgumentShape> arguments;
    CommandTarget target;
    FileUse fileUse = FileUse::None;
};

// The whole table, in search order.
std::span<const ScriptCommand> commandTable();
// First row whose word equals `word` ignoring letter case; nullptr when none.
const ScriptCommand* findCommand(std::string_view word);

}  // namespace script
