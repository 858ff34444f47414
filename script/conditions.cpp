// Conditions: each test sets previousResult to result and result to its
// outcome. Those that read the message file are marked so in the table.
#include <algorithm>
#include <string>

#include "common/lookup.h"
#include "common/text.h"
#include "mailfmt/storedmsg.h"
#include "script/arguments.h"
#include "script/handlers.h"
#include "script/lines.h"

namespace script {

namespace {

// The old result has to be saved before it is overwritten, and a test should call this once: a
// second call would put the test's own first outcome into previousResult.
void setOutcome(ScriptRun& run, bool outcome) {
    run.previousResult = run.result;
    run.result = outcome;
}

std::string upperCopy(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = common::upperAscii(c);
    return out;
}

bool contains(const ScriptRun& run, std::string_view text, std::string_view part) {
    if (run.caseSensitive) return text.find(part) != std::string_view::npos;
    // Both sides are folded, so neither the script's spelling nor the message's matters under
    // NOCASE. An empty part is found in any text.
    return upperCopy(text).find(upperCopy(part)) != std::string::npos;
}

}  // namespace

void testTextEquals(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx) {
    std::string field = headerText(ctx.message.header, row.target.text);
    const std::string& argument = argumentText(run, 0);
    setOutcome(run,
               run.caseSensitive ? field == argument : common::equalsIgnoreCase(field, argument));
}

void testTextContains(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx) {
    std::string field = headerText(ctx.message.header, row.target.text);
    setOutcome(run, contains(run, field, argumentText(run, 0)));
}

void testInBody(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    // Shifts the old result into previousResult before the search starts. A hit then changes
    // run.result alone, which keeps the saved value intact.
    setOutcome(run, false);
    std::string argument = argumentText(run, 0);
    // Folded once ahead of the loop, while each chunk is folded as it is read.
    if (!run.caseSensitive) argument = upperCopy(argument);
    mailfmt::BoundedReader text = mailfmt::storedTextReader(*ctx.message.file);
    std::string chunk;
    while (text.linePart(chunk)) {
        if (!run.caseSensitive) chunk = upperCopy(chunk);
        if (chunk.find(argument) != std::string::npos) {
            run.result = true;
            return;
        }
    }
}

void testAddress(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx) {
    const common::FidoAddress& have = ctx.message.*row.target.address;
    bool found = false;
    for (const std::string& word : argumentWords(run, 0)) {
        common::FidoAddress want = common::parseAddress(word);
        // Borrowing the message's own point makes the comparison ignore it: with 2:5020/1042.7 in
        // the message, the word 2:5020/1042 gets point 7 and matches.
        if (!row.target.withPoint) want.point = have.point;
        if (want == have) {
            found = true;
            break;
        }
    }
    setOutcome(run, found);
}

void testAddressPart(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx) {
    int64_t have = (ctx.message.*row.target.address).*row.target.part;
    const std::vector<std::string>& words = argumentWords(run, 0);
    // True when one word equals the number, so TOZONE 2 5 holds for zone 2 and for zone 5. An
    // empty list is false.
    setOutcome(run, std::any_of(words.begin(), words.end(),
                                [have](const std::string& w) { return parseDecimal(w) == have; }));
}

void testMark(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx) {
    setOutcome(run, ctx.message.*row.target.mark);
}

void testKludge(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx) {
    setOutcome(run, !(ctx.message.*row.target.kludge).empty());
}

void testListed(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx) {
    setOutcome(run, common::isListed(ctx, ctx.message.*row.target.address));
}

void testListedAs(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx) {
    setOutcome(run,
               common::isListedAs(ctx, ctx.message.*row.target.address, row.target.nodeKeywords));
}

void testUue(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    // Strictly more than the configured depth: with a depth of 10, ten lines are false and eleven
    // are true.
    setOutcome(run, ctx.message.uueLines > ctx.config.uueDepth);
}

void testAttribute(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx) {
    setOutcome(run, (ctx.message.header.attribute & row.target.attributeBit) != 0);
}

void testExistFile(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    setOutcome(run, common::wouldExist(ctx, argumentText(run, 0)));
}

void testExistAttach(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    // Starts as true and is only ever cleared, so one missing file decides the outcome and a
    // subject without words stays true.
    setOutcome(run, true);
    std::string subject = ctx.message.header.subject.str();
    std::string outbound = ctx.config.outbound.str();
    std::string word;
    for (size_t pos = common::nextToken(subject, word, 0, ' '); !word.empty();
         pos = common::nextToken(subject, word, pos, ' ')) {
        platform::PathParts parts = platform::splitPath(word);
        // A name without drive or directory is looked for in the outbound directory if one is
        // configured; any other name is taken as it stands.
        bool bare = parts.drive.empty() && parts.directory.empty();
        std::string path = bare && !outbound.empty() ? platform::joinPath(outbound, word) : word;
        if (!common::wouldExist(ctx, path)) run.result = false;
    }
}

void testMessageSize(const ScriptCommand&, ScriptRun& run, common::RunContext& ctx) {
    // Clamping keeps the limit within 32 bits, so a larger number acts like 2147483647.
    int64_t limit = std::clamp<int64_t>(parseDecimal(argumentText(run, 0)), INT32_MIN, INT32_MAX);
    platform::File& file = *ctx.message.file;
    bool atEnd = file.seek(0, SEEK_END);
    int64_t size = file.tell();
    // True when the file is smaller than the limit: MSGSIZE 5000 holds at 4999 bytes but not at
    // 5000. A failed seek or tell gives false. The file position is left at the end, so later
    // readers have to set their own.
    setOutcome(run, atEnd && size >= 0 && limit > size);
}

void testClock(const ScriptCommand& row, ScriptRun& run, common::RunContext&) {
    // True once the field has passed the number: HOUR 12 is false at 12 and true from 13 on. The
    // time is the run's startTime, not the clock at this command.
    setOutcome(run, parseDecimal(argumentText(run, 0)) < run.startTime.*row.target.clockField);
}

}  // namespace script
