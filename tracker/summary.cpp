/*
 * Turns the counters of a RunSummary into the closing log line and a JSON object. Both texts walk
 * the same table, kActionCounts, so a row added there appears in both, in the same order. The
 * message count, the seconds and the exit code are not in the table and are written by hand.
 */
#include "tracker/summary.h"

#include <cstdio>

#include "platform/platform.h"

namespace tracker {

namespace {

using Count = uint64_t common::RunSummary::*;

// The pointer to member lets one constant table read whichever summary is passed in. The name also
// becomes a JSON key without escaping, so it must hold no quote or backslash.
struct CountRow {
    const char* name;
    Count count;
};

// The action counts in the order of the summary line.
constexpr CountRow kActionCounts[] = {
    {"packed", &common::RunSummary::packed},     {"moved", &common::RunSummary::moved},
    {"copied", &common::RunSummary::copied},     {"deleted", &common::RunSummary::deleted},
    {"bounced", &common::RunSummary::bounced},   {"forwarded", &common::RunSummary::forwarded},
    {"created", &common::RunSummary::created},   {"posted", &common::RunSummary::posted},
    {"attached", &common::RunSummary::attached}, {"unpacked", &common::RunSummary::unpacked},
    {"errors", &common::RunSummary::errors},
};

// One decimal: 12.34 gives "12.3", and a negative time gives "0.0".
std::string tenths(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds < 0 ? 0.0 : seconds);
    return text;
}

}  // namespace

std::string summaryLine(const common::RunSummary& summary, double seconds) {
    std::string line = "Run ended: " + std::to_string(summary.messages) + " messages in " +
                       tenths(seconds) + " s;";
    // Only the first count follows a plain space, as in "3 messages in 1.5 s; 0 packed, 2 moved".
    const char* separator = " ";
    for (const CountRow& row : kActionCounts) {
        line += separator + std::to_string(summary.*row.count) + " " + row.name;
        separator = ", ";
    }
    return line;
}

std::string summaryJson(const common::RunSummary& summary, double seconds, int exitCode) {
    std::string json = "{\"exitCode\": " + std::to_string(exitCode) +
                       ", \"messages\": " + std::to_string(summary.messages) +
                       ", \"seconds\": " + tenths(seconds);
    // Each row can start with a comma because the fixed keys always come before it.
    for (const CountRow& row : kActionCounts)
        json += ", \"" + std::string(row.name) + "\": " + std::to_string(summary.*row.count);
    return json + "}\n";
}

void logRunSummary(common::RunContext& ctx, double seconds) {
    ctx.message.path.clear();
    ctx.logPrefix.clear();
    ctx.logSuffix.clear();
    common::writeLog(ctx, '#', summaryLine(ctx.summary, seconds));
}

bool writeSummaryJson(const std::string& path, const common::RunSummary& summary, double seconds,
                      int exitCode) {
    const std::string json = summaryJson(summary, seconds, exitCode);
    return platform::replaceFile(path, [&json](platform::File& file) { return file.write(json); });
}

}  // namespace tracker
