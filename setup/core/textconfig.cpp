/*
 * Writes the whole setup state as a commented TOML text and reads such a text back. Tables of
 * Field rows tie a key to a record member, a kind and a rule; writer and reader walk the same
 * tables, which keeps both directions in step. An import passes LimitScanner, then the toml++
 * parser, then the read functions, which fill a separate state and collect what they refuse in
 * Problems. Only when nothing was refused does that state replace the caller's, so a refused text
 * changes nothing.
 */
#include "setup/core/textconfig.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <sstream>

#include "common/text.h"
#include "setup/core/loadsave.h"
#include "setup/core/optiondata.h"
#include "setup/core/validators.h"

namespace setup {

namespace {

using common::AkaRecord;
using common::DomainRecord;
using common::LinkRecord;
using common::MainConfig;
using PasswordText = decltype(LinkRecord::packetPassword);

// Decides which member pointer of a Field is followed and how the value is written and read.
// Choice and both masks use `number`, like Number. A new kind needs a case in fieldValue and in
// readField.
enum class Kind { Text, Password, Flag, Number, Choice, LogMask, AttributeMask };

// One row of a key table. Just the member pointer that fits `kind` is set; the others are null and
// must not be followed. Number rows need a rule, because readNumber uses it without a test, and so
// do required rows, because readText quotes the rule when it refuses an empty text.
template <class Record>
struct Field {
    const char* key;
    Kind kind;
    common::Text255 Record::*text = nullptr;
    PasswordText Record::*password = nullptr;
    uint8_t Record::*flag = nullptr;
    uint16_t Record::*number = nullptr;
    const FieldRule* rule = nullptr;  // Text: checked besides the length; Number: the rule
    bool numberAsText = false;        // Text: an integer is taken as its decimal text
    bool required = false;            // Text: must be given and not empty
    const char* comment = nullptr;
};

// The order of the rows is the order of the keys in the written text; reading takes keys in any
// order. Inside a row the initialisers must follow the order of Field's members, or the row does
// not compile.
const Field<MainConfig> kConfigFields[] = {
    {.key = "scanMask",
     .kind = Kind::Text,
     .text = &MainConfig::scanMask,
     .comment = "Path and wildcard mask of the stored netmail to scan."},
    {.key = "logFile", .kind = Kind::Text, .text = &MainConfig::logFile, .comment = "Log file."},
    {.key = "mainAddress",
     .kind = Kind::Text,
     .text = &MainConfig::mainAddress,
     .rule = &kAddressRule,
     .comment = "Main address, used where no [[aka]] matches."},
    {.key = "utcOffset",
     .kind = Kind::Text,
     .text = &MainConfig::utcOffset,
     .rule = &kUtcOffsetRule,
     .numberAsText = true,
     .comment = "Hours from UTC, such as \"+3\", for the Via lines of packed mail."},
    {.key = "outbound",
     .kind = Kind::Text,
     .text = &MainConfig::outbound,
     .comment = "Directory of attached files named without a directory."},
    {.key = "killAnswers",
     .kind = Kind::Flag,
     .flag = &MainConfig::killAnswers,
     .comment = "Messages the tracker creates get Kill/Sent."},
    {.key = "insertIntl",
     .kind = Kind::Flag,
     .flag = &MainConfig::insertIntl,
     .comment = "Packed messages without an INTL line get one."},
    {.key = "sysopName",
     .kind = Kind::Text,
     .text = &MainConfig::sysopName,
     .comment = "Name of the system operator."},
    {.key = "uueDepth",
     .kind = Kind::Number,
     .number = &MainConfig::uueDepth,
     .rule = &kNumberRule,
     .comment = "The UUE test holds above this many UUE lines."},
    {.key = "updateLastread",
     .kind = Kind::Flag,
     .flag = &MainConfig::updateLastread,
     .comment = "Keep the lastread file up to date."},
    {.key = "nonStdFlags",
     .kind = Kind::Text,
     .text = &MainConfig::nonStdFlags,
     .comment = "Non-standard FLAGS names accepted, separated by commas."},
    {.key = "afterDeleteMove",
     .kind = Kind::Choice,
     .number = &MainConfig::afterDeleteMove,
     .comment = "After DELETE/MOVE: \"Nothing\", \"Stop Current Script\" or \"Stop All Scripts\"."},
    {.key = "logMask",
     .kind = Kind::LogMask,
     .number = &MainConfig::logMask,
     .comment = "Levels written to the log."},
    {.key = "pktOutbound",
     .kind = Kind::Text,
     .text = &MainConfig::pktOutbound,
     .comment = "Directory of the packets that the packing actions write."},
    {.key = "clearBeforePack",
     .kind = Kind::AttributeMask,
     .number = &MainConfig::clearBeforePack,
     .comment = "Attributes cleared before PACK."},
    {.key = "setAfterPack",
     .kind = Kind::AttributeMask,
     .number = &MainConfig::setAfterPack,
     .comment = "Attributes set after PACK."},
};

// No key is required here: one that a [[domain]] leaves out keeps the value of a fresh
// DomainRecord.
const Field<DomainRecord> kDomainFields[] = {
    {.key = "name", .kind = Kind::Text, .text = &DomainRecord::name},
    {.key = "outbound", .kind = Kind::Text, .text = &DomainRecord::outbound},
    {.key = "isDefault", .kind = Kind::Flag, .flag = &DomainRecord::isDefault},
    {.key = "hasMainZone", .kind = Kind::Flag, .flag = &DomainRecord::hasMainZone},
    {.key = "mainZone",
     .kind = Kind::Number,
     .number = &DomainRecord::mainZone,
     .rule = &kNumberRule},
    {.key = "zones", .kind = Kind::Text, .text = &DomainRecord::zones, .rule = &kZoneListRule},
};

// Zone and net are texts in the record, so the export puts them in quotes; numberAsText lets a
// hand-written zone = 2 mean the same as zone = "2". All three keys are required, matching the
// export, which leaves out a record with one of them empty.
const Field<AkaRecord> kAkaFields[] = {
    {.key = "zone",
     .kind = Kind::Text,
     .text = &AkaRecord::zone,
     .rule = &kNumberRule,
     .numberAsText = true,
     .required = true},
    {.key = "net",
     .kind = Kind::Text,
     .text = &AkaRecord::net,
     .rule = &kNumberRule,
     .numberAsText = true,
     .required = true},
    {.key = "address",
     .kind = Kind::Text,
     .text = &AkaRecord::address,
     .rule = &kAddressRule,
     .required = true},
};

// A link may go without a password, but not without an address.
const Field<LinkRecord> kLinkFields[] = {
    {.key = "address",
     .kind = Kind::Text,
     .text = &LinkRecord::address,
     .rule = &kAddressRule,
     .required = true},
    {.key = "packetPassword",
     .kind = Kind::Password,
     .password = &LinkRecord::packetPassword,
     .rule = &kPasswordRule},
};

// The width of the uint16_t masks. All 16 bits need a name, so that a mask with bits beyond the
// dialog's items survives export and import.
constexpr size_t kMaskBits = 16;

// The name of mask bit `bit`: the cluster's item text, or "bit<n>" for a bit
// that no item shows.
std::string bitName(std::span<const char* const> items, size_t bit) {
    // With the ten log levels, bit 2 is "User" and bit 12 is "bit12".
    return bit < items.size() ? items[bit] : "bit" + std::to_string(bit);
}

std::span<const char* const> maskItems(Kind kind) {
    // Meant for the two mask kinds; anything but LogMask gets the attribute names.
    if (kind == Kind::LogMask) return kLogLevelItems;
    return kAttributeItems;
}

// ---- Writing -------------------------------------------------------------------

// Well-formed UTF-8 as the TOML parser takes it.
bool isUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        uint32_t code = c;
        // The lead byte gives the length of the sequence and the first bits of the code; a length
        // of 0 marks a byte that cannot start one.
        if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07u;
        } else if (c >= 0xE0) {
            // 0xF5 to 0xFF also land here, and no valid sequence starts with them.
            length = c <= 0xEF ? 3 : 0;
            // 0xC0 and 0xC1 are left to the next branch, since they could only start an overlong
            // form of an ASCII character.
            code = c & 0x0Fu;
        } else if (c >= 0xC2) {
            length = 2;
            code = c & 0x1Fu;
        } else if (c >= 0x80) {
            length = 0;
        }
        // Also refuses a sequence cut off by the end of the text, so that the loop below stays
        // inside it.
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) return false;
            // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            code = (code << 6) | (next & 0x3Fu);
        }
        // Indexed by length, the smallest code that needs that many bytes. E0 80 80 decodes to 0
        // and is refused as overlong, ED A0 80 to 0xD800 as a surrogate, and F4 90 80 80 to
        // 0x110000 as beyond the last code.
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Gives a text as a TOML value. TOML strings must be UTF-8, so a text in another character set is
// written as an array of its bytes, such as [0x8D, 0xA5], which textBytes turns back into the same
// bytes.
std::string textValue(std::string_view text) {
    if (!isUtf8(text)) {
        std::string out = "[";
        for (size_t i = 0; i < text.size(); ++i) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "%s0x%02X", i == 0 ? "" : ", ",
                          static_cast<unsigned>(static_cast<unsigned char>(text[i])));
            out += byte;
        }
        return out + "]";
    }
    // The formatter does the quoting and escaping, so the backslash in C:\mail is doubled. The
    // flag keeps non-ASCII letters readable instead of escaping them.
    std::ostringstream out;
    out << toml::toml_formatter{toml::value<std::string>{std::string(text)},
                                toml::format_flags::allow_unicode_strings};
    return out.str();
}

// A mask becomes a list of names: log mask 0x0005 has bits 0 and 2 and gives ["Error", "User"]; 0
// gives [].
std::string maskValue(uint16_t mask, std::span<const char* const> items) {
    std::string out = "[";
    for (size_t bit = 0; bit < kMaskBits; ++bit) {
        if (((mask >> bit) & 1u) == 0) continue;
        // More than the opening bracket means that a name is already there.
        if (out.size() > 1) out += ", ";
        out += textValue(bitName(items, bit));
    }
    return out + "]";
}

template <class Record>
std::string fieldValue(const Field<Record>& field, const Record& record) {
    switch (field.kind) {
        case Kind::Text:
            return textValue(((record).*(field.text)).str());
        case Kind::Password:
            return textValue(((record).*(field.password)).str());
        case Kind::Flag: {
            const uint8_t flag = record.*(field.flag);
            // A byte other than 0 and 1 is written as a number, so that an import restores it
            // exactly; readFlag accepts both forms.
            return flag == 0 ? "false" : flag == 1 ? "true" : std::to_string(flag);
        }
        case Kind::Number:
            return std::to_string(record.*(field.number));
        case Kind::Choice: {
            const uint16_t value = record.*(field.number);
            // A value without an item, such as 3, is written as a number, which readChoice takes
            // back.
            return value < kAfterDeleteMoveItems.size() ? textValue(kAfterDeleteMoveItems[value])
                                                        : std::to_string(value);
        }
        case Kind::LogMask:
        case Kind::AttributeMask:
            return maskValue(record.*(field.number), maskItems(field.kind));
    }
    return {};
}

template <class Record>
void writeFields(std::string& out, std::span<const Field<Record>> fields, const Record& record) {
    for (const Field<Record>& field : fields) {
        // Rows without a comment, like those of the domain, aka and link tables, give just the key
        // line.
        if (field.comment) out += std::string("# ") + field.comment + "\n";
        out += std::string(field.key) + " = " + fieldValue(field, record) + "\n";
    }
}

// ---- Reading -------------------------------------------------------------------

class Problems {
  public:
    // Reading goes on after a problem is added, so one import can report many of them.
    void add(const toml::source_region& where, std::string message) {
        list_.push_back({where.begin.line, std::move(message)});
    }
    bool empty() const { return list_.empty(); }
    // In text order.
    std::vector<ImportProblem> take() {
        // A toml++ table is walked in key order, not in text order, so problems arrive mixed. The
        // stable sort keeps those of one line in the order in which they were found.
        std::stable_sort(list_.begin(), list_.end(),
                         [](const auto& a, const auto& b) { return a.line < b.line; });
        // Moves the list out, so this is the last use of the collector.
        return std::move(list_);
    }

  private:
    std::vector<ImportProblem> list_;
};

// A text as a string, or as an array of byte values from 1 to 255.
std::optional<std::string> textBytes(const toml::node& node) {
    // Returns no value for a wrong type or a bad element; an empty array is a valid empty text.
    if (const auto* text = node.as_string()) return text->get();
    const auto* array = node.as_array();
    if (!array) return std::nullopt;
    std::string bytes;
    for (const toml::node& element : *array) {
        const auto* byte = element.as_integer();
        // One bad element refuses the whole text. The range test must come before the cast, which
        // would otherwise fold 256 to 0.
        if (!byte || byte->get() < 1 || byte->get() > 255) return std::nullopt;
        bytes += static_cast<char>(byte->get());
    }
    return bytes;
}

bool sameName(std::string_view a, std::string_view b) { return common::equalsIgnoreCase(a, b); }

// Builds the list of accepted names for a refusal message. The bits without an item are shown as a
// range: the log levels end in "bit10 to bit15", while the attributes leave one bit over and end
// in "bit15".
std::string listOfNames(std::span<const char* const> items) {
    std::string out;
    for (size_t bit = 0; bit < kMaskBits; ++bit) {
        if (bit == items.size()) {
            out += (kMaskBits - bit == 1 ? "bit" : "bit" + std::to_string(bit) + " to bit") +
                   std::to_string(kMaskBits - 1);
            break;
        }
        out += std::string(items[bit]) + ", ";
    }
    return out;
}

template <class Record>
void readText(Problems& problems, const Field<Record>& field, const toml::node& node,
              Record& record) {
    std::optional<std::string> bytes = textBytes(node);
    // The integer is taken by value, not as it was spelled: zone = 0x10 becomes "16". The field's
    // rule then checks this text like any other.
    if (!bytes && field.numberAsText && node.as_integer())
        bytes = std::to_string(node.as_integer()->get());
    if (!bytes) {
        problems.add(node.source(), std::string(field.key) +
                                        " takes a text: a string, or an array of byte values"
                                        " from 1 to 255.");
        return;
    }
    // The general text rule comes first, so a text it refuses is reported with that rule and not
    // with the field's own.
    if (!kTextRule.accepts(*bytes)) {
        problems.add(node.source(), refusalText(field.key, kTextRule));
        return;
    }
    // The emptiness test stands apart from the rule, so a required key refuses an empty text even
    // where its rule would let one pass. Both cases quote the rule, which therefore must be set in
    // either.
    if ((field.rule && !field.rule->accepts(*bytes)) || (field.required && bytes->empty())) {
        problems.add(node.source(), refusalText(field.key, *field.rule));
        return;
    }
    // The password has its own member pointer; in a Password row `text` is null. Nothing is
    // assigned before this point, so a refused value leaves the record as it was.
    if (field.kind == Kind::Password)
        (record.*(field.password)).assign(*bytes);
    else
        (record.*(field.text)).assign(*bytes);
}

template <class Record>
void readFlag(Problems& problems, const Field<Record>& field, const toml::node& node,
              Record& record) {
    if (const auto* flag = node.as_boolean()) {
        record.*(field.flag) = flag->get() ? 1 : 0;
        return;
    }
    const auto* number = node.as_integer();
    // Checked at full width before narrowing, or 256 would be stored as 0. The values 2 to 255 are
    // let in because the export writes such flags as numbers.
    if (number && number->get() >= 0 && number->get() <= 255) {
        record.*(field.flag) = static_cast<uint8_t>(number->get());
        return;
    }
    problems.add(node.source(),
                 std::string(field.key) + " takes true, false or a number from 0 to 255.");
}

// A whole number that the rule accepts as decimal text.
std::optional<uint16_t> ruledNumber(const toml::node& node, const FieldRule& rule) {
    const auto* number = node.as_integer();
    // The number is turned into text so that the rule for typed text judges it too. The cast below
    // depends on that rule refusing what does not fit 16 bits.
    if (!number || !rule.accepts(std::to_string(number->get()))) return std::nullopt;
    return static_cast<uint16_t>(number->get());
}

template <class Record>
void readNumber(Problems& problems, const Field<Record>& field, const toml::node& node,
                Record& record) {
    if (const auto value = ruledNumber(node, *field.rule))
        record.*(field.number) = *value;
    else
        problems.add(node.source(), refusalText(field.key, *field.rule));
}

template <class Record>
void readChoice(Problems& problems, const Field<Record>& field, const toml::node& node,
                Record& record) {
    // Names match regardless of letter case. A string that matches none falls through to the
    // refusal, so "1" in quotes is not taken as the number 1.
    if (const auto* name = node.as_string()) {
        for (size_t i = 0; i < kAfterDeleteMoveItems.size(); ++i) {
            if (!sameName(name->get(), kAfterDeleteMoveItems[i])) continue;
            record.*(field.number) = static_cast<uint16_t>(i);
            return;
        }
    } else if (const auto value = ruledNumber(node, kNumberRule)) {
        record.*(field.number) = *value;
        return;
    }
    problems.add(node.source(), std::string(field.key) +
                                    " takes \"Nothing\", \"Stop Current Script\","
                                    " \"Stop All Scripts\" or a number from 0 to 65535.");
}

// Uses bitName, so it knows exactly the names the export writes, in any letter case. A bit with an
// item has no second name: "bit3" is refused for the log mask, where bit 3 is "Netmail".
std::optional<size_t> maskBit(std::string_view name, std::span<const char* const> items) {
    for (size_t bit = 0; bit < kMaskBits; ++bit)
        if (sameName(name, bitName(items, bit))) return bit;
    return std::nullopt;
}

template <class Record>
void readMask(Problems& problems, const Field<Record>& field, const toml::node& node,
              Record& record) {
    const std::span<const char* const> items = maskItems(field.kind);
    const std::string refusal =
        std::string(field.key) + " takes a list of names from " + listOfNames(items) + ".";
    const auto* array = node.as_array();
    if (!array) {
        problems.add(node.source(), refusal);
        return;
    }
    // Starts from 0, so the list replaces the old mask instead of adding to it; [] clears it, and
    // a name given twice does no harm.
    uint16_t mask = 0;
    bool ok = true;
    for (const toml::node& element : *array) {
        const auto* name = element.as_string();
        const std::optional<size_t> bit = name ? maskBit(name->get(), items) : std::nullopt;
        if (!bit) {
            // Reported at the element, so every wrong name in a long list gets its own line
            // number.
            problems.add(element.source(), refusal);
            ok = false;
            continue;
        }
        mask = static_cast<uint16_t>(mask | (1u << *bit));
    }
    // One wrong name leaves the member unchanged.
    if (ok) record.*(field.number) = mask;
}

template <class Record>
void readField(Problems& problems, const Field<Record>& field, const toml::node& node,
               Record& record) {
    switch (field.kind) {
        case Kind::Text:
        case Kind::Password:
            readText(problems, field, node, record);
            return;
        case Kind::Flag:
            readFlag(problems, field, node, record);
            return;
        case Kind::Number:
            readNumber(problems, field, node, record);
            return;
        case Kind::Choice:
            readChoice(problems, field, node, record);
            return;
        case Kind::LogMask:
        case Kind::AttributeMask:
            readMask(problems, field, node, record);
            return;
    }
}

// Fills `record` from the keys the table has. Keys left out keep the value the record came with;
// this is how a merge changes just the settings given in [config].
template <class Record>
void readTable(Problems& problems, const toml::table& table, std::span<const Field<Record>> fields,
               const std::string& tableName, Record& record) {
    for (auto&& [key, node] : table) {
        const std::string_view name = key.str();
        // Keys must match exactly, letter case included, unlike the names of choices and mask
        // bits.
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [name](const auto& f) { return name == f.key; });
        if (field == fields.end()) {
            problems.add(key.source(),
                         "unknown key \"" + std::string(key.str()) + "\" in " + tableName + ".");
            continue;
        }
        readField(problems, *field, node, record);
    }
    // Looks for absent keys only; a key that is present with a bad value was already reported by
    // readField.
    for (const Field<Record>& field : fields)
        if (field.required && !table.contains(field.key))
            problems.add(table.source(), tableName + " needs " + field.key + ".");
}

template <class Record>
void readRecords(Problems& problems, const toml::node& node, std::span<const Field<Record>> fields,
                 const std::string& name, std::vector<Record>& records) {
    const std::string refusal = name + " takes tables, written as [[" + name + "]].";
    // [[aka]] headers arrive as an array of tables. A single [aka] is a plain table and is
    // refused, while aka = [] is accepted and adds nothing.
    const auto* array = node.as_array();
    if (!array) {
        problems.add(node.source(), refusal);
        return;
    }
    for (const toml::node& element : *array) {
        const auto* table = element.as_table();
        if (!table) {
            problems.add(element.source(), refusal);
            continue;
        }
        // A fresh record for each table, so that a key left out does not inherit the value of the
        // table before it.
        Record record;
        readTable(problems, *table, fields, "[[" + name + "]]", record);
        // Added even when a key was refused; importConfiguration then drops the whole imported
        // state.
        records.push_back(record);
    }
}

void readScripts(Problems& problems, const toml::node& node,
                 std::vector<common::ScriptEntry>& scripts) {
    const std::string refusal = "scripts takes a list of script file names of 1 to 254 characters.";
    const auto* array = node.as_array();
    if (!array) {
        problems.add(node.source(), refusal);
        return;
    }
    for (const toml::node& element : *array) {
        // A name may also be an array of bytes, the form textValue gives a name that is not UTF-8.
        const std::optional<std::string> name = textBytes(element);
        // The first test must stay first, because the other two dereference the name.
        if (!name || name->empty() || !kTextRule.accepts(*name)) {
            problems.add(element.source(), refusal);
            continue;
        }
        common::ScriptEntry entry;
        entry.fileName.assign(*name);
        scripts.push_back(entry);
    }
}

// A list the text gives replaces the current one.
void clearGivenLists(const toml::table& root, SetupState& state) {
    // The record readers append, so without this a merge would add the given entries after the old
    // ones. scripts = [] therefore empties the list, while leaving the key out keeps it.
    if (root.contains("scripts")) state.scriptList.nodes.clear();
    if (root.contains("domain")) state.domainList.nodes.clear();
    if (root.contains("aka")) state.akaList.nodes.clear();
    if (root.contains("link")) state.linkList.nodes.clear();
}

void readRoot(Problems& problems, const toml::table& root, SetupState& state) {
    for (auto&& [key, node] : root) {
        if (key.str() == "scripts") {
            readScripts(problems, node, state.scriptList.nodes);
        } else if (key.str() == "config") {
            // The record type is spelled out in these calls because it cannot be deduced through
            // the conversion of a key table to a span.
            if (const auto* table = node.as_table())
                readTable<MainConfig>(problems, *table, kConfigFields, "[config]", state.config);
            else
                problems.add(node.source(), "config takes a table, written as [config].");
        } else if (key.str() == "domain") {
            readRecords<DomainRecord>(problems, node, kDomainFields, "domain",
                                      state.domainList.nodes);
        } else if (key.str() == "aka") {
            readRecords<AkaRecord>(problems, node, kAkaFields, "aka", state.akaList.nodes);
        } else if (key.str() == "link") {
            readRecords<LinkRecord>(problems, node, kLinkFields, "link", state.linkList.nodes);
        } else {
            problems.add(key.source(), "unknown key \"" + std::string(key.str()) + "\".");
        }
    }
}

// ---- Limits ------------------------------------------------------------------

// Walks the text as TOML lexes it (strings, comments, brackets, dots outside
// strings) and finds the first place past a limit, so that no text makes the
// parser nest without end.
class LimitScanner {
  public:
    explicit LimitScanner(std::string_view text) : text_(text) {}

    std::optional<ImportProblem> firstProblem() {
        if (text_.size() > kImportMaxBytes)
            return ImportProblem{1, "the text is larger than " + std::to_string(kImportMaxBytes) +
                                        " bytes, more than a configuration holds."};
        // Ends because step() moves at_ forward by at least one character.
        while (at_ < text_.size()) {
            if (std::optional<ImportProblem> problem = step()) return problem;
        }
        return std::nullopt;
    }

  private:
    bool startsWith(std::string_view token) const { return text_.substr(at_).starts_with(token); }

    // For line ends outside strings; skipString counts those inside by itself.
    void newLine() {
        ++line_;
        dots_ = 0;
    }

    // Skips a string whose opening quote `quote` is at at_; `escapes` for
    // basic strings. A single-line string ends at the end of its line too
    // (the parser reports it).
    void skipString(char quote, bool escapes) {
        const std::string triple(3, quote);
        // An empty string "" is not a triple quote: its first quote opens and its second closes
        // it.
        const bool multiLine = startsWith(triple);
        at_ += multiLine ? 3 : 1;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (multiLine ? startsWith(triple) : c == quote) {
                at_ += multiLine ? 3 : 1;
                return;
            }
            if (c == '\n') {
                // The line end is left unread, so that step() counts it and resets the dots.
                if (!multiLine) return;
                ++line_;
            }
            // Steps over the escaped character, so that the \" in "a\"b" does not end the string.
            // A line end after the backslash must still be counted.
            if (escapes && c == '\\' && at_ + 1 < text_.size()) {
                ++at_;
                if (text_[at_] == '\n') ++line_;
            }
            ++at_;
        }
    }

    std::optional<ImportProblem> step() {
        const char c = text_[at_];
        // Strings are skipped whole, so brackets, dots and # inside them do not count.
        if (c == '"' || c == '\'') {
            skipString(c, c == '"');
            return std::nullopt;
        }
        // From here on at_ is behind c, and the cases below look at the text after it.
        ++at_;
        switch (c) {
            // Stops before the line end, which the next step counts.
            case '#':
                while (at_ < text_.size() && text_[at_] != '\n') ++at_;
                break;
            case '\n':
                newLine();
                break;
            case '[':
            case '{':
                dots_ = 0;
                // Exactly kImportMaxNesting open brackets are still allowed. A header such as
                // [[aka]] counts two and gives them back at its end.
                if (++depth_ > kImportMaxNesting)
                    return ImportProblem{line_, "arrays and tables nested deeper than " +
                                                    std::to_string(kImportMaxNesting) + " levels."};
                break;
            case ']':
            case '}':
                dots_ = 0;
                // A closing bracket too many must not wrap the unsigned depth; the parser reports
                // it.
                if (depth_ > 0) --depth_;
                break;
            case '=':
            case ',':
                dots_ = 0;
                break;
            case '.':
                // A name has one part more than it has dots: a.b.c has two dots and three parts.
                // The dot of a number like 1.5 counts as well, which is why brackets, = and commas
                // start the count anew.
                if (++dots_ + 1 > kImportMaxKeyParts)
                    return ImportProblem{line_, "a key or table name of more than " +
                                                    std::to_string(kImportMaxKeyParts) + " parts."};
                break;
            default:
                break;
        }
        return std::nullopt;
    }

    std::string_view text_;
    size_t at_ = 0;
    size_t line_ = 1;
    size_t depth_ = 0;  // open [ and { outside strings
    size_t dots_ = 0;   // dots since the last bracket, =, comma or line end
};

// This and the next two functions count the entries that exportConfiguration would write. An entry
// it skips, such as a script without a file name, does not make a list count as filled.
size_t keptScripts(const SetupState& state) {
    return static_cast<size_t>(std::ranges::count_if(
        state.scriptList.nodes, [](const auto& entry) { return !entry.fileName.empty(); }));
}

size_t keptAkas(const SetupState& state) {
    return static_cast<size_t>(
        std::ranges::count_if(state.akaList.nodes, [](const AkaRecord& record) {
            return !record.zone.empty() && !record.net.empty() && !record.address.empty();
        }));
}

size_t keptLinks(const SetupState& state) {
    return static_cast<size_t>(std::ranges::count_if(
        state.linkList.nodes, [](const LinkRecord& record) { return !record.address.empty(); }));
}

}  // namespace

// Names the lists that have entries in `before` and none in `after`, together with the old number.
// With three complete [[aka]] records before and none after, the result holds {"[[aka]]", 3}; a
// list that was empty already is not named. Domains are counted whole because the export writes
// every one.
std::vector<EmptiedList> emptiedLists(const SetupState& before, const SetupState& after) {
    const EmptiedList lists[][2] = {
        {{"scripts", keptScripts(before)}, {"scripts", keptScripts(after)}},
        {{"[[domain]]", before.domainList.nodes.size()},
         {"[[domain]]", after.domainList.nodes.size()}},
        {{"[[aka]]", keptAkas(before)}, {"[[aka]]", keptAkas(after)}},
        {{"[[link]]", keptLinks(before)}, {"[[link]]", keptLinks(after)}},
    };
    std::vector<EmptiedList> out;
    for (const auto& list : lists)
        if (list[0].entries > 0 && list[1].entries == 0) out.push_back(list[0]);
    return out;
}

std::string exportConfiguration(const SetupState& state) {
    // The scripts must stand before [config]: in TOML a key after a table header belongs to that
    // table, and readRoot looks for them at the top level.
    std::string out =
        "# Pelorin control files: pelorin.cfg, pelorin.msk, pelorin.dmn, pelorin.aka and\n"
        "# pelorin.lnk.\n"
        "# \"pelocfg --import FILE\" writes them from this file; keys left out take\n"
        "# the values of a new setup.\n\n"
        "# Scripts run over every message, in this order.\n"
        "scripts = [";
    bool anyScript = false;
    for (const common::ScriptEntry& entry : state.scriptList.nodes) {
        // An empty name is left out because readScripts would refuse it on import.
        if (entry.fileName.empty()) continue;
        // TOML allows the comma after the last element of an array, so the last name needs no
        // special case.
        out += "\n    " + textValue(entry.fileName.str()) + ",";
        anyScript = true;
    }
    out += anyScript ? "\n]\n" : "]\n";

    out += "\n[config]\n";
    writeFields<MainConfig>(out, kConfigFields, state.config);

    out += state.domainList.nodes.empty()
               ? "\n# No [[domain]]: pelorun stops with exit code 6 until one is added.\n"
               : "\n# Domains: the name with its \"@\", the base outbound, the default domain,\n"
                 "# the main zone (whose outbound is the base itself) and the zones.\n";
    for (const DomainRecord& record : state.domainList.nodes) {
        out += "\n[[domain]]\n";
        writeFields<DomainRecord>(out, kDomainFields, record);
    }
    bool anyAka = false;
    for (const AkaRecord& record : state.akaList.nodes) {
        // An incomplete record is left out, since its empty key would make the import of this text
        // fail.
        if (record.zone.empty() || record.net.empty() || record.address.empty()) continue;
        // The heading appears once, before the first record written, and not at all when every
        // record is skipped.
        if (!anyAka) out += "\n# Own addresses: the address to use towards a zone and net.\n";
        anyAka = true;
        out += "\n[[aka]]\n";
        writeFields<AkaRecord>(out, kAkaFields, record);
    }
    bool anyLink = false;
    for (const LinkRecord& record : state.linkList.nodes) {
        // Same rule as for the scripts: the import requires an address.
        if (record.address.empty()) continue;
        if (!anyLink)
            out +=
                "\n# Links: the packet password (at most 8 characters) that PACK, PACKPKT and\n"
                "# MAKEPKT put into packets for the address when the script line gives none.\n";
        anyLink = true;
        out += "\n[[link]]\n";
        writeFields<LinkRecord>(out, kLinkFields, record);
    }
    return out;
}

// Tells whether the text of exportConfiguration would contain a packet password. It tests the
// address as well, because a link without one is not exported and its password does not appear.
bool exportHoldsSecret(const SetupState& state) {
    return std::ranges::any_of(state.linkList.nodes, [](const LinkRecord& record) {
        return !record.address.empty() && !record.packetPassword.empty();
    });
}

std::vector<ImportProblem> importConfiguration(std::string_view text, SetupState& state,
                                               ImportMode mode) {
    // Must run before the parse: the limits keep the parser from nesting too deep, which it could
    // not undo afterwards.
    if (std::optional<ImportProblem> problem = LimitScanner(text).firstProblem()) return {*problem};
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& error) {
        // The parser stops at its first error, so a syntax error is reported alone, while the
        // reading below collects all its problems.
        return {{error.source().begin.line, std::string(error.description()) + "."}};
    }
    // Reading works on this separate state, so the caller's stays whole until the end.
    SetupState imported;
    if (mode == ImportMode::Merge) {
        // The copy brings everything the text does not mention, unreadFiles included.
        imported = state;
        // Must come before readRoot, or the entries just read would be cleared.
        clearGivenLists(root, imported);
    } else {
        // Without Merge the lists start empty, and a setting that the text leaves out gets its
        // default.
        imported.config = defaultMainConfig();
    }
    Problems problems;
    readRoot(problems, root, imported);
    // A single problem refuses the whole text; `state` has not been touched up to here.
    if (!problems.empty()) return problems.take();
    state = std::move(imported);
    return {};
}

}  // namespace setup
