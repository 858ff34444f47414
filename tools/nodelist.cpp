#include "tools/nodelist.h"

#include <array>
#include <cstdio>
#include <optional>

#include "common/decimal.h"
#include "common/text.h"

namespace nodelist {

namespace {

// Keyword, number, system name, location, sysop, phone, baud rate.
constexpr size_t kRequiredFields = 7;
constexpr char kEndOfText = 0x1A;

enum class LineKind { System, PointList };

struct KeywordRow {
    std::string_view word;
    LineKind kind;
    Keyword keyword;
};

constexpr std::array<KeywordRow, 10> kKeywords{{
    {"", LineKind::System, Keyword::Node},
    {"Zone", LineKind::System, Keyword::Zone},
    {"Region", LineKind::System, Keyword::Region},
    {"Host", LineKind::System, Keyword::Host},
    {"Hub", LineKind::System, Keyword::Hub},
    {"Pvt", LineKind::System, Keyword::Pvt},
    {"Hold", LineKind::System, Keyword::Hold},
    {"Down", LineKind::System, Keyword::Down},
    {"Boss", LineKind::PointList, Keyword::Node},
    {"Point", LineKind::PointList, Keyword::Node},
}};

const KeywordRow* findKeyword(std::string_view word) {
    for (const KeywordRow& row : kKeywords)
        if (common::equalsIgnoreCase(row.word, word)) return &row;
    return nullptr;
}

// The zone or the net of the lines read so far. A Zone, Region or Host line
// whose number cannot be read leaves it lost until the next such line.
struct Level {
    enum class State { Missing, Known, Lost };
    State state = State::Missing;
    uint16_t value = 0;
    std::string_view lostWord;  // keyword of the line that lost it
    size_t lostAt = 0;

    void set(uint16_t v) { *this = {State::Known, v, {}, 0}; }
    void lose(std::string_view word, size_t line) { *this = {State::Lost, 0, word, line}; }
};

struct Context {
    Level zone;
    Level net;
};

struct LineOutcome {
    std::optional<common::NodeIndexEntry> entry;
    std::string problem;  // empty when the line is fine
};

LineOutcome problem(std::string message) { return {std::nullopt, std::move(message)}; }

std::string hexByte(unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", c);
    return buf;
}

// A control byte is never part of a nodelist line (a tab neither).
std::string checkBytes(std::string_view line) {
    if (line.size() > kMaxLineLength)
        return "line longer than " + std::to_string(kMaxLineLength) + " bytes";
    for (size_t i = 0; i < line.size(); ++i) {
        auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7F)
            return "control byte " + hexByte(c) + " at column " + std::to_string(i + 1);
    }
    return {};
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

// The field as a number from 0 to 65535, or an explanation in `error`.
std::optional<uint16_t> parseNumber(std::string_view field, std::string& error) {
    if (field.empty() || common::leadingDigits(field).size() != field.size()) {
        error = "bad number '" + std::string(field) + "'";
        return std::nullopt;
    }
    const std::optional<uint64_t> value = common::digitsValue(field, 65535);
    if (!value) {
        error = "number " + std::string(field) + " above 65535";
        return std::nullopt;
    }
    return static_cast<uint16_t>(*value);
}

std::string missingFields(size_t count) {
    return "missing fields: " + std::to_string(count) + " of at least " +
           std::to_string(kRequiredFields);
}

bool isCoordinator(Keyword k) {
    return k == Keyword::Zone || k == Keyword::Region || k == Keyword::Host;
}

// Moves the context on by a coordinator line, also when the rest of that line
// is bad, so that its nodes still land in the right net.
void followLine(const KeywordRow& row, std::optional<uint16_t> number, Context& context,
                size_t line) {
    if (row.keyword == Keyword::Zone) {
        if (number) {
            context.zone.set(*number);
            context.net.set(*number);
        } else {
            context.zone.lose(row.word, line);
            context.net.lose(row.word, line);
        }
    } else if (isCoordinator(row.keyword)) {
        if (number)
            context.net.set(*number);
        else
            context.net.lose(row.word, line);
    }
}

// Why a system cannot be placed in a zone and net, or empty.
std::string placement(const Context& context) {
    for (const Level* level : {&context.zone, &context.net}) {
        const char* what = level == &context.zone ? "zone" : "net";
        if (level->state == Level::State::Missing) return "no Zone line before this entry";
        if (level->state == Level::State::Lost)
            return std::string(what) + " unknown after the bad " + std::string(level->lostWord) +
                   " line " + std::to_string(level->lostAt);
    }
    return {};
}

LineOutcome parseSystemLine(const std::vector<std::string_view>& fields, const KeywordRow& row,
                            Context& context, size_t line) {
    std::string error = missingFields(fields.size());
    std::optional<uint16_t> number;
    if (fields.size() > 1) number = parseNumber(fields[1], error);
    followLine(row, number, context, line);
    if (!number) return problem(error);
    if (std::string where = placement(context); !where.empty()) return problem(where);
    if (fields.size() < kRequiredFields) return problem(missingFields(fields.size()));
    common::NodeIndexEntry entry;
    entry.zone = context.zone.value;
    entry.net = context.net.value;
    entry.node = isCoordinator(row.keyword) ? uint16_t{0} : *number;
    entry.keyword = static_cast<uint16_t>(row.keyword);
    return {entry, {}};
}

LineOutcome parseLine(std::string_view line, Context& context, size_t number) {
    if (std::string error = checkBytes(line); !error.empty()) {
        // A coordinator line skipped for its bytes loses its zone or net too.
        if (const KeywordRow* row = findKeyword(line.substr(0, line.find(','))))
            followLine(*row, std::nullopt, context, number);
        return problem(error);
    }
    if (line.find_first_not_of(' ') == std::string_view::npos || line.front() == ';') return {};
    std::vector<std::string_view> fields = splitFields(line);
    const KeywordRow* row = findKeyword(fields[0]);
    if (!row) return problem("unknown keyword '" + std::string(fields[0]) + "'");
    if (row->kind == LineKind::PointList) return {};  // points are not indexed
    return parseSystemLine(fields, *row, context, number);
}

}  // namespace

ParseResult parseNodelist(std::string_view text) {
    text = text.substr(0, text.find(kEndOfText));
    ParseResult result;
    Context context;
    size_t start = 0;
    for (size_t number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        LineOutcome outcome = parseLine(line, context, number);
        if (outcome.entry) result.entries.push_back(*outcome.entry);
        if (!outcome.problem.empty()) result.problems.push_back({number, outcome.problem});
    }
    return result;
}

}  // namespace nodelist
