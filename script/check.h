// Checking a script file without a message: what a run would stumble over.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/runcontext.h"

namespace script {

// How a command's argument is read (the forms of the argument readers).
enum class ArgumentForm : uint8_t { Word, Quoted, Rest, WordList };

// What an argument must read as.
enum class ArgumentTakes : uint8_t {
    Anything,
    Number,           // a decimal number, an optional sign in front
    AddressPart,      // a number from 0 to 65535 (zones, nets, nodes, points)
    Address,          // a whole address, needed
    OptionalAddress,  // a whole address, or nothing (a default is used)
    Flavour,          // a flavour word, or nothing (chosen from the message)
    Template,         // an existing file
    ForwardTemplate,  // an existing file, or fwd.tpl when it is not
    Label,            // a label line of the same script
    Directory,        // an existing directory, or nothing (the current one)
};

struct ArgumentCheck {
    ArgumentForm form;
    ArgumentTakes takes;
};

// The arguments of the commands with codes firstCode to lastCode, in order.
struct CommandCheck {
    int firstCode;
    int lastCode;
    std::span<const ArgumentCheck> arguments;
};

// The checks of every command code, by code.
std::span<const CommandCheck> commandChecks();
const CommandCheck* commandCheckFor(int code);

// Receives one problem: the script line (1-based) and the message.
using ProblemReport = std::function<void(size_t line, const std::string& message)>;

// Reads the script `fileName` as a run reads it and reports unknown command
// words, jumps to labels that do not exist, templates that do not exist,
// arguments that do not read as what their command takes, and every part of
// a line past its 254th character that a run reads as a line of its own
// (blanks and line ends alone are harmless there). Words holding "~"
// are expanded at run time and are not looked at, nor are the arguments
// behind them. False, with nothing reported, when the script cannot be opened
// (errno set); a read error is logged through ctx as a run logs it.
bool checkScript(common::RunContext& ctx, const std::string& fileName, const ProblemReport& report);

}  // namespace script
