#include "script/check.h"

#include <vector>

#include "common/address.h"
#include "common/text.h"
#include "platform/platform.h"
#include "script/arguments.h"
#include "script/commands.h"
#include "script/handlers.h"
#include "script/lines.h"

namespace script {

namespace {

using Form = ArgumentForm;
using Takes = ArgumentTakes;

constexpr ArgumentCheck kLabel[] = {{Form::Rest, Takes::Label}};
constexpr ArgumentCheck kAddressList[] = {{Form::WordList, Takes::Address}};
constexpr ArgumentCheck kAddressPartList[] = {{Form::WordList, Takes::AddressPart}};
constexpr ArgumentCheck kNumber[] = {{Form::Rest, Takes::Number}};
constexpr ArgumentCheck kAddressPart[] = {{Form::Rest, Takes::AddressPart}};
constexpr ArgumentCheck kAddress[] = {{Form::Word, Takes::Address}};
constexpr ArgumentCheck kDirectory[] = {{Form::Rest, Takes::Directory}};
constexpr ArgumentCheck kJamEcho[] = {
    {Form::Word, Takes::Anything}, {Form::Quoted, Takes::Anything},
    {Form::Word, Takes::Address},  {Form::Quoted, Takes::Anything},
    {Form::Word, Takes::Template}, {Form::Quoted, Takes::Anything}};
constexpr ArgumentCheck kTemplateToFile[] = {{Form::Word, Takes::Template},
                                             {Form::Word, Takes::Anything}};
constexpr ArgumentCheck kBounce[] = {{Form::Word, Takes::Template}};
constexpr ArgumentCheck kForward[] = {{Form::Word, Takes::Address},
                                      {Form::Word, Takes::ForwardTemplate},
                                      {Form::Rest, Takes::Anything}};
constexpr ArgumentCheck kMakeMessage[] = {
    {Form::Quoted, Takes::Anything}, {Form::Word, Takes::Address},
    {Form::Quoted, Takes::Anything}, {Form::Word, Takes::Address},
    {Form::Quoted, Takes::Anything}, {Form::Word, Takes::Template}};
constexpr ArgumentCheck kPack[] = {{Form::Word, Takes::Flavour},
                                   {Form::Word, Takes::OptionalAddress},
                                   {Form::Word, Takes::OptionalAddress},
                                   {Form::Word, Takes::Anything}};
constexpr ArgumentCheck kAttach[] = {{Form::Word, Takes::Flavour},
                                     {Form::Word, Takes::OptionalAddress},
                                     {Form::Word, Takes::Anything}};
constexpr ArgumentCheck kRequest[] = {{Form::Word, Takes::OptionalAddress}};
constexpr ArgumentCheck kMakePacket[] = {
    {Form::Quoted, Takes::Anything},      {Form::Word, Takes::Address},
    {Form::Quoted, Takes::Anything},      {Form::Word, Takes::Address},
    {Form::Quoted, Takes::Anything},      {Form::Word, Takes::Anything},
    {Form::Word, Takes::Template},        {Form::Word, Takes::Address},
    {Form::Word, Takes::OptionalAddress}, {Form::Word, Takes::Anything}};

// Every code of the command table once; rows without checks take texts, paths
// or nothing.
constexpr CommandCheck kChecks[] = {
    {1, 9, {}},                   // OUTLOG .. QUIT
    {10, 12, kLabel},             // GOTO, JMP, JE, JNE
    {13, 16, {}},                 // SUBJ .. FROMNAME
    {17, 20, kAddressList},       // FROMADR .. TOADR3D
    {21, 28, kAddressPartList},   // TOZONE .. FROMPOINT
    {29, 36, {}},                 // LOOP .. INBODY
    {37, 37, kNumber},            // MSGSIZE
    {38, 63, {}},                 // UUE, attributes, FLAGS marks
    {64, 65, kDirectory},         // MOVE, COPY
    {66, 68, {}},                 // SEMAPHORE, DELETE, DELETEATTACH
    {69, 69, kJamEcho},           // WRITETOJAMECHO
    {70, 70, kTemplateToFile},    // APPENDTOFILE
    {71, 71, kBounce},            // BOUNCE
    {72, 72, kForward},           // FORWARD
    {73, 73, kMakeMessage},       // MAKEMSG
    {74, 103, {}},                // SET and CLEAR of the attributes
    {104, 106, kAddress},         // BUSYSYSTEMCHECK, BUSYSYSTEMSET, BUSYSYSTEMUNSET
    {107, 108, {}},               // BUSYSYSTEMFLAGS, NOBUSYSYSTEMFLAGS
    {109, 110, kPack},            // PACK, PACKPKT
    {111, 111, kAttach},          // ATTACH
    {112, 112, kRequest},         // FREQ
    {113, 115, {}},               // SETSUBJ, SETFROMNAME, SETTONAME
    {116, 116, kMakePacket},      // MAKEPKT
    {117, 120, {}},               // VIA, INFROMNAME, INTONAME, EXEC
    {121, 121, kTemplateToFile},  // WRITETOFILE
    {122, 122, {}},               // EXISTATTACH
    {123, 125, kNumber},          // SECOND, MINUTE, HOUR
    {126, 126, {}},               // STRIPPATH
    {127, 128, kAddressPart},     // SETFROMZONE, SETTOZONE
    {129, 129, {}},               // EXISTFILE
    {130, 137, {}},               // TODOWN .. FROMHUB
};

constexpr const char* kForwardDefault = "fwd.tpl";

bool isDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool isNumberText(std::string_view text) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    return isDigits(text) && text.size() <= 10 && parseDecimal(text) <= INT32_MAX;
}

// The engine reads only the first letter (C, D, H, I; anything else is the
// normal flavour); N and X are the usual spellings of the normal flavour.
bool isFlavourWord(std::string_view word) {
    const char first = common::upperAscii(word.front());
    return first == 'C' || first == 'D' || first == 'H' || first == 'I' || first == 'N' ||
           first == 'X';
}

const char* description(Takes takes) {
    switch (takes) {
        case Takes::Number:
            return "a number";
        case Takes::AddressPart:
            return "a number from 0 to 65535";
        case Takes::Address:
        case Takes::OptionalAddress:
            return "an address such as 2:5020/1042";
        case Takes::Flavour:
            return "a flavour word (Crash, Direct, Hold, Immediate or Normal)";
        default:
            return "a value";
    }
}

bool readsAs(Takes takes, std::string_view text) {
    switch (takes) {
        case Takes::Number:
            return isNumberText(text);
        case Takes::AddressPart:
            return common::isAddressNumber(text);
        case Takes::Address:
        case Takes::OptionalAddress:
            return common::isAddressText(text);
        case Takes::Flavour:
            return isFlavourWord(text);
        default:
            return true;
    }
}

// A template as the expansion opens it: that very name, a file.
bool templateExists(const std::string& path) {
    return !path.empty() && platform::pathKind(path) == platform::PathKind::File;
}

struct ScriptPart {
    size_t line;
    bool continued;  // not the first part of its line
    std::string text;
};

// One script, read whole, and what the checks of its lines need.
struct ScriptCheck {
    explicit ScriptCheck(const ProblemReport& to) : report(to) {}

    std::vector<ScriptPart> parts;
    std::vector<std::string> labels;  // label lines, trimmed, without the colon
    bool caseSensitive = true;        // NOCASE and REALCASE taken in file order
    const ProblemReport& report;
    const ScriptPart* part = nullptr;
    std::string_view command;

    void problem(const std::string& message) const {
        if (part->continued)
            report(part->line,
                   message + " (in the part of a line over 254 characters that runs as a line)");
        else
            report(part->line, message);
    }
};

void checkLabel(const ScriptCheck& check, const std::string& label) {
    bool differsInCase = false;
    bool blankAfterColon = false;
    for (const std::string& name : check.labels) {
        if (name == label) return;
        if (common::equalsIgnoreCase(name, label)) {
            if (!check.caseSensitive) return;
            differsInCase = true;
        }
        const size_t start = name.find_first_not_of(' ');
        if (start != 0 && start != std::string::npos && name.substr(start) == label)
            blankAfterColon = true;
    }
    if (label.empty()) {
        check.problem(std::string(check.command) + " needs a label name");
        return;
    }
    std::string message = std::string(check.command) + ": label '" + label + "' does not exist";
    if (differsInCase)
        message += " (a label differs in letter case only, and NOCASE is not in force)";
    if (blankAfterColon) message += " (a label has blanks after its colon, which belong to it)";
    check.problem(message);
}

void checkTemplate(const ScriptCheck& check, const std::string& name, Takes takes) {
    if (templateExists(name)) return;
    const std::string command(check.command);
    if (takes == Takes::ForwardTemplate) {
        if (templateExists(kForwardDefault)) return;
        check.problem(name.empty()
                          ? command + ": no template given, and fwd.tpl does not exist"
                          : command + ": template '" + name + "' does not exist, nor does fwd.tpl");
        return;
    }
    check.problem(name.empty() ? command + " needs a template"
                               : command + ": template '" + name + "' does not exist");
}

// One value of an argument; false when it holds "~" (the rest of the line is
// then left alone: the expansion decides where the following words begin).
bool checkValue(const ScriptCheck& check, Takes takes, const std::string& value) {
    if (value.find('~') != std::string::npos) return false;
    const std::string command(check.command);
    switch (takes) {
        case Takes::Anything:
            return true;
        case Takes::Label:
            checkLabel(check, value);
            return true;
        case Takes::Template:
        case Takes::ForwardTemplate:
            checkTemplate(check, value, takes);
            return true;
        case Takes::Directory:
            if (!value.empty() && platform::pathKind(platform::nativeSeparators(value)) !=
                                      platform::PathKind::Directory)
                check.problem(command + ": directory '" + value + "' does not exist");
            return true;
        default:
            break;
    }
    if (value.empty()) {
        if (takes != Takes::OptionalAddress && takes != Takes::Flavour)
            check.problem(command + " needs " + description(takes));
    } else if (!readsAs(takes, value)) {
        std::string message = command + ": '" + value + "' is not " + description(takes);
        if (takes == Takes::Flavour && common::isAddressText(value))
            message += " (a destination goes behind a flavour word)";
        check.problem(message);
    }
    return true;
}

void checkArguments(const ScriptCheck& check, const CommandCheck& rule, ScriptRun& run) {
    std::string value;
    for (const ArgumentCheck& argument : rule.arguments) {
        switch (argument.form) {
            case Form::Word:
                readWord(run, value);
                break;
            case Form::Quoted:
                readQuotedText(run, value);
                break;
            case Form::Rest:
                value.assign(readRestOfLine(run));
                break;
            case Form::WordList: {
                const std::vector<std::string> words = readWordList(run);
                if (words.empty()) checkValue(check, argument.takes, {});
                for (const std::string& word : words)
                    if (!checkValue(check, argument.takes, word)) return;
                continue;
            }
        }
        if (!checkValue(check, argument.takes, value)) return;
    }
}

bool isCaseSwitch(const ScriptCommand& row) {
    return row.handler == setRunSwitch && row.target.runSwitch == &ScriptRun::caseSensitive;
}

// One part as the engine prepares it, macros left unexpanded.
void checkPart(ScriptCheck& check, const ScriptPart& part) {
    std::string raw = part.text;
    trimLineEnd(raw);
    if (part.continued && !raw.empty())
        check.report(part.line, "the line is longer than 254 characters; the run reads \"" + raw +
                                    "\" as a line of its own");
    if (raw.empty() || raw[0] == ':' || raw[0] == ';') return;
    ScriptRun run;
    const size_t prefixes = raw.find_first_not_of("-&|^");
    run.line = prefixes == std::string::npos ? std::string() : raw.substr(prefixes);
    run.argumentPosition = common::nextToken(run.line, run.word, 0, ' ');
    if (run.word.find('~') != std::string::npos) return;
    check.part = &part;
    const ScriptCommand* row = findCommand(run.word);
    if (!row) {
        std::string message = "unknown command '" + run.word + "'";
        const size_t tab = run.word.find('\t');
        if (tab != std::string::npos && findCommand(std::string_view(run.word).substr(0, tab)))
            message += " (only a blank ends a command word, not a tab)";
        check.problem(message);
        return;
    }
    check.command = row->word;
    if (isCaseSwitch(*row)) check.caseSensitive = row->target.switchValue;
    if (const CommandCheck* rule = commandCheckFor(row->code)) checkArguments(check, *rule, run);
}

}  // namespace

std::span<const CommandCheck> commandChecks() { return kChecks; }

const CommandCheck* commandCheckFor(int code) {
    for (const CommandCheck& rule : kChecks)
        if (code >= rule.firstCode && code <= rule.lastCode) return &rule;
    return nullptr;
}

bool checkScript(common::RunContext& ctx, const std::string& fileName,
                 const ProblemReport& report) {
    ScriptRun run;
    run.fileName = fileName;
    if (!loadScriptText(run, ctx)) return false;
    ScriptCheck check(report);
    while (readScriptLine(run, ctx)) {
        const bool continued = !check.parts.empty() && check.parts.back().line == run.lineNumber;
        check.parts.push_back({run.lineNumber, continued, run.rawLine});
        if (!run.rawLine.empty() && run.rawLine[0] == ':') {
            std::string label = run.rawLine;
            trimLineEnd(label);
            check.labels.push_back(label.substr(1));
        }
    }
    for (const ScriptPart& part : check.parts) checkPart(check, part);
    return true;
}

}  // namespace script
