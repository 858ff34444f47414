/*
 * Checks a script without running its commands. checkScript first reads the whole file into parts
 * and gathers the label lines, so a jump may name a label further down; only then does checkPart
 * go through the parts in file order. For each part it finds the command's row, splits the
 * arguments by that row's shapes and has checkValue judge every value it can know before macros
 * are expanded. ScriptCheck carries what the steps share: the labels, the case switch, which
 * changes as the walk passes NOCASE and REALCASE, and the part and command that messages refer to.
 */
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

using Takes = ArgumentTakes;

// FORWARD falls back on this file, so a missing template is no problem while it exists. The
// messages in checkTemplate spell the name out and have to change with it.
constexpr const char* kForwardDefault = "fwd.tpl";

bool isDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool isNumberText(std::string_view text) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    // The ten-digit limit comes before parseDecimal and keeps the number small; 2147483647 passes,
    // 2147483648 does not. The sign is already gone, so -2147483648 fails as well, and a lone sign
    // fails as an empty digit string.
    return isDigits(text) && text.size() <= 10 && parseDecimal(text) <= INT32_MAX;
}

// The engine reads only the first letter (C, D, H, I; anything else is the
// normal flavour); N and X are the usual spellings of the normal flavour.
bool isFlavourWord(std::string_view word) {
    // The word must not be empty, because front() has no defined result then; checkValue deals
    // with empty values before it calls readsAs.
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

// One piece of a script line as readScriptLine delivers it, line end included. Pieces of one long
// line share the line number.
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
    // Only a reference: the caller's function object must outlive the check, which it does since
    // checkScript finishes within the call.
    const ProblemReport& report;
    // Points into parts, so that vector must not grow once the checks have begun. checkPart sets
    // it before the first call of problem(), which dereferences it untested.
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
        // A line ": end" is stored as " end": the first non-blank is at 1 and the rest equals
        // "end", so GOTO end gets the hint about blanks. A label of blanks only gives npos and is
        // passed over.
        const size_t start = name.find_first_not_of(' ');
        if (start != 0 && start != std::string::npos && name.substr(start) == label)
            blankAfterColon = true;
    }
    // Tested after the search, because a line holding just ":" stores an empty label, which an
    // empty argument matches.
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

// One value of an argument.
void checkValue(const ScriptCheck& check, Takes takes, const std::string& value) {
    const std::string command(check.command);
    switch (takes) {
        case Takes::Anything:
        case Takes::Path:
            return;
        case Takes::Label:
            checkLabel(check, value);
            return;
        case Takes::Template:
        case Takes::ForwardTemplate:
            checkTemplate(check, value, takes);
            return;
        case Takes::Directory:
            // An empty value is let through without a message; only a directory that is named has
            // to exist.
            if (!value.empty() && platform::pathKind(platform::nativeSeparators(value)) !=
                                      platform::PathKind::Directory)
                check.problem(command + ": directory '" + value + "' does not exist");
            return;
        default:
            break;
    }
    if (value.empty()) {
        // An optional address and a flavour may be missing; any other kind that gets this far is
        // reported as needed.
        if (takes != Takes::OptionalAddress && takes != Takes::Flavour)
            check.problem(command + " needs " + description(takes));
    } else if (!readsAs(takes, value)) {
        std::string message = command + ": '" + value + "' is not " + description(takes);
        // In PACK 2:5020/1042 the address lands in the flavour's place, and '2' is no flavour
        // letter, so the message adds where a destination belongs.
        if (takes == Takes::Flavour && common::isAddressText(value))
            message += " (a destination goes behind a flavour word)";
        check.problem(message);
    }
}

bool holdsMacro(std::string_view text) { return text.find('~') != std::string_view::npos; }

// The arguments as the run's reader takes them from the unexpanded line.
void checkArguments(const ScriptCheck& check, const ScriptCommand& row, ScriptRun& run) {
    readArguments(run, row.arguments);
    for (size_t i = 0; i < row.arguments.size(); ++i) {
        const ArgumentShape& shape = row.arguments[i];
        const ArgumentValue& value = run.arguments[i];
        if (shape.form == ArgumentForm::WordList) {
            // An empty list has no word to loop over, so one empty value is checked in its place
            // to get the "needs" message.
            if (value.words.empty()) checkValue(check, shape.takes, {});
            for (const std::string& word : value.words) {
                if (holdsMacro(word)) return;
                checkValue(check, shape.takes, word);
            }
            continue;
        }
        if (!holdsMacro(value.text)) {
            checkValue(check, shape.takes, value.text);
        } else if (!value.quoted) {
            // The expanded text may hold blanks and shift every later value, so the check stops
            // here. Inside quotes the blanks stay within the value, and the next arguments can
            // still be judged.
            return;
        }
    }
}

bool isCaseSwitch(const ScriptCommand& row) {
    // BREAK and the busy flag commands use the same handler, so the switch has to be compared too.
    return row.handler == setRunSwitch && row.target.runSwitch == &ScriptRun::caseSensitive;
}

// One part as the engine prepares it, macros left unexpanded.
void checkPart(ScriptCheck& check, const ScriptPart& part) {
    std::string raw = part.text;
    trimLineEnd(raw);
    // Goes straight to report, since check.part is not yet set for this part. It also precedes the
    // label and comment test, so a continued part starting with ':' or ';' is reported too.
    if (part.continued && !raw.empty())
        check.report(part.line, "the line is longer than 254 characters; the run reads \"" + raw +
                                    "\" as a line of its own");
    if (raw.empty() || raw[0] == ':' || raw[0] == ';') return;
    ScriptRun run;
    const size_t prefixes = raw.find_first_not_of("-&|^");
    // Any mixture of these leading characters is dropped, so "-&GOTO end" is read as "GOTO end". A
    // line of nothing else gives npos, for which substr would throw.
    run.line = prefixes == std::string::npos ? std::string() : raw.substr(prefixes);
    readCommandWord(run);
    if (holdsMacro(run.word)) return;
    check.part = &part;
    const ScriptCommand* row = findCommand(run.word);
    if (!row) {
        std::string message = "unknown command '" + run.word + "'";
        // With "GOTO", a tab and "end", the whole text is the command word; the piece before the
        // tab is a known command, which earns the hint.
        const size_t tab = run.word.find('\t');
        if (tab != std::string::npos && findCommand(std::string_view(run.word).substr(0, tab)))
            message += " (only a blank ends a command word, not a tab)";
        check.problem(message);
        return;
    }
    check.command = row->word;
    if (isCaseSwitch(*row)) check.caseSensitive = row->target.switchValue;
    checkArguments(check, *row, run);
}

}  // namespace

bool checkScript(common::RunContext& ctx, const std::string& fileName,
                 const ProblemReport& report) {
    ScriptRun run;
    run.fileName = fileName;
    if (!loadScriptText(run, ctx)) return false;
    ScriptCheck check(report);
    while (readScriptLine(run, ctx)) {
        // The same line number twice in a row means the reader split a line: of two parts numbered
        // 7, the second is the continued one.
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
