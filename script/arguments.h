// The one reader of a prepared line's command word and arguments, driven by
// the argument list of the command's row. Bytes that came from a macro value
// never act as a quote: inside quotes a value is one piece of its word, outside
// them its blanks separate words as the script's own do.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/scriptrun.h"

namespace script {

// How an argument is read.
enum class ArgumentForm : uint8_t {
    Word,      // the next blank-delimited word (quotes are plain characters)
    Quoted,    // the text between double quotes; unquoted text runs to the next quote
    Rest,      // everything from the position to the end of the line
    WordList,  // words one after the other until none is left
    Program,   // the rest split into a program's argument words: blanks separate,
               // double quotes group
};

// What an argument must read as (looked at by --check).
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
    Path,             // a file's path
};

struct ArgumentShape {
    ArgumentForm form;
    ArgumentTakes takes;
};

// Removes `count` bytes from the front of the prepared line.
void dropLineFront(ScriptRun& run, size_t count);
// The command word: the first blank-delimited word of the prepared line; the
// arguments begin behind it.
void readCommandWord(ScriptRun& run);
// Every argument of `list` in order into run.arguments, one value per entry.
// In a path (a template, directory or file) a macro value names no other
// place than the line shows: a "/" or "\\" of a value that starts the path,
// and its dots where they make a component "." or "..", are written as "_".
void readArguments(ScriptRun& run, std::span<const ArgumentShape> list);

// The text of argument `index` of the line (empty past the end of the list).
const std::string& argumentText(const ScriptRun& run, size_t index);
// The words of argument `index` (a list form).
const std::vector<std::string>& argumentWords(const ScriptRun& run, size_t index);

// Leading blanks, an optional sign, then decimal digits up to the first other
// character; no digits read as 0. Saturates far outside the 32-bit range.
int64_t parseDecimal(std::string_view text);

}  // namespace script
