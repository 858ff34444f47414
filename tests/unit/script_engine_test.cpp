/*
 * Runs whole scripts through the harness and checks the lines they log, then takes single prepared
 * lines apart with the argument reader. The script tests cover outcome prefixes, breaking on a
 * false result, labels and jumps, line limits, macros, and what passes from one script or message
 * to the next. User lines are logged at '-', parsed commands at '~' and errors at '!', so a test
 * can tell a skipped command from a failed one. The argument tests mark which bytes came from a
 * macro value, because quotes and path parts in such bytes are treated differently.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "script/arguments.h"
#include "script/commands.h"
#include "script_harness.h"

namespace {

using scripttest::LogLine;
using scripttest::ScriptHarness;
using Lines = std::vector<std::string>;

// A jump on the final result: "T" when it is true, "F" when false.
std::string judged(const std::string& lines) {
    // NOBREAK comes first, or a false outcome would end the script before JE could report it. QUIT
    // keeps the false branch from running on into the label and logging both letters.
    return "NOBREAK\n" + lines + "\nJE yes\nOUTLOG F\nQUIT\n:yes\nOUTLOG T\n";
}

TEST(ScriptPrefixes, CombineThisLineWithThePreviousOutcome) {
    // Columns: previous/this outcome TT, TF, FT, FF.
    struct Case {
        const char* prefix;
        const char* expected;
    };
    // A minus negates this line's outcome on either side of the operator, and a second minus does
    // not undo the first. Two operators are both applied against the previous outcome: "|^" gives
    // (previous or this) xor previous, so F then T yields T, while T then T yields F.
    const Case cases[] = {
        {"", "TFTF"},   {"-", "FTFT"},  {"&", "TFFF"},  {"|", "TTTF"},  {"^", "FTTF"},
        {"-&", "FTFF"}, {"&-", "FTFF"}, {"-|", "TTFT"}, {"|-", "TTFT"}, {"-^", "TFFT"},
        {"^-", "TFFT"}, {"&&", "TFFF"}, {"&|", "TTFF"}, {"|&", "TTFF"}, {"&^", "FTFF"},
        {"--", "FTFT"}, {"|^", "FFTF"},
    };
    ScriptHarness h;
    // Zones 1 and 4 make the first TOZONE and FROMZONE forms true, and zone 9 makes the others
    // false. The previous line asks about the recipient and the current one about the sender, so
    // the four columns are independent.
    h.ctx.message.toAddress = {1, 2, 3, 0};
    h.ctx.message.fromAddress = {4, 5, 6, 0};
    const char* previous[] = {"TOZONE 1", "TOZONE 1", "TOZONE 9", "TOZONE 9"};
    const char* current[] = {"FROMZONE 4", "FROMZONE 9", "FROMZONE 4", "FROMZONE 9"};
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) {
            std::string lines = std::string(previous[i]) + "\n" + c.prefix + current[i];
            // The column number picks one letter, which is turned into a string of length one to
            // match the logged line.
            std::string want(1, c.expected[i]);
            EXPECT_EQ(h.runText(judged(lines)), ScriptHarness::one(want))
                << "prefix '" << c.prefix << "' case " << i;
        }
    }
}

TEST(ScriptPrefixes, ActOnActionsAndControlCommandsToo) {
    ScriptHarness h;
    // The true outcome left by an action is negated like that of a condition.
    EXPECT_EQ(h.runText(judged("-SETPVT")), ScriptHarness::one("F"));
    // The text is still logged, but the negated outcome is false and ends the script before the
    // second line.
    EXPECT_EQ(h.runText("-OUTLOG a\nOUTLOG b\n"), ScriptHarness::one("a"));
    // Applied once, when the next line is read.
    EXPECT_EQ(h.runText("-SUBJ other\nOUTLOG a\nOUTLOG b\n"), (Lines{"a", "b"}));
    // Prefixes count only in the first column.
    EXPECT_EQ(h.runText(" -OUTLOG a\nOUTLOG b\n"), Lines{});
    // After a leading blank the minus belongs to the command word, which no command matches.
    EXPECT_EQ(h.linesAt('!'),
              ScriptHarness::one("Unknown command '-OUTLOG' in script " + h.box.path("test.scr")));
}

TEST(ScriptBreak, FalseResultEndsTheScriptAtTheNextLineOfAnyKind) {
    ScriptHarness h;
    struct Case {
        const char* script;
        Lines expected;
    };
    // The result is checked when the next line is taken up, not when the command finishes. NOBREAK
    // is therefore needed before a condition whose false outcome a JE or JNE is to test, and a
    // later BREAK brings the check back.
    const Case cases[] = {
        {"SUBJ other\n; comment\nOUTLOG after\n", {}},
        {"SUBJ other\n:label\nOUTLOG after\n", {}},
        {"SUBJ other\n\nOUTLOG after\n", {}},
        {"SUBJ other\nOUTLOG after\n", {}},
        {"NOBREAK\nSUBJ other\n; comment\nOUTLOG after\n", {"after"}},
        {"NOBREAK\nBREAK\nSUBJ other\nOUTLOG after\n", {}},
        {"SUBJ Hello World\n; comment\nOUTLOG after\n", {"after"}},
        {"; only\n:labels\n\n;and comments\n", {}},
        {"", {}},
        {"NOBREAK\nSUBJ other\nJNE out\nOUTLOG not taken\n:out\nOUTLOG taken\n", {"taken"}},
        {"NOBREAK\nSUBJ other\nJE out\nOUTLOG not taken\nQUIT\n:out\nOUTLOG taken\n",
         {"not taken"}},
        {"QUIT\nOUTLOG after\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(h.runText(c.script), c.expected) << c.script;
}

TEST(ScriptLabels, MatchByCaseRuleBlanksAndFirstOccurrence) {
    ScriptHarness h;
    struct Case {
        const char* script;
        Lines expected;
    };
    // A label must have its colon in the first column. Blanks and a carriage return after the name
    // are dropped, but a blank before it is part of the name, so ": Done" is not "Done". Macros
    // are expanded in the jump but not in the label line: "GOTO ~S" passes over ":~S" and lands on
    // ":Hello World". NOCASE governs label names, while command words match in any case without
    // it.
    const Case cases[] = {
        {"GOTO Done\nOUTLOG skipped\n:Done\nOUTLOG there\n", {"there"}},
        {"JMP Done\nOUTLOG skipped\n:Done  \r\nOUTLOG there\n", {"there"}},
        {"GOTO done\n:Done\nOUTLOG there\n", {}},
        {"NOCASE\nGOTO done\n:Done\nOUTLOG there\n", {"there"}},
        {"NOCASE\nREALCASE\nGOTO done\n:Done\nOUTLOG there\n", {}},
        {"GOTO Done\n: Done\nOUTLOG blank\n", {}},
        {"GOTO x\n:x\nOUTLOG first\nQUIT\n:x\nOUTLOG second\n", {"first"}},
        {"goto Done\n:Done\nOUTLOG any case\n", {"any case"}},
        {"GOTO Done\n :Done\nOUTLOG indented\n", {}},
        {"GOTO ~S\n:~S\nOUTLOG raw\n:Hello World\nOUTLOG expanded\n", {"expanded"}},
    };
    for (const Case& c : cases) EXPECT_EQ(h.runText(c.script), c.expected) << c.script;
}

TEST(ScriptLabels, MissingLabelEndsOnlyThisScript) {
    ScriptHarness h;
    // The failed jump ends this script and logs one error; the next script in the list still runs.
    h.addScript("a.scr", "GOTO Nowhere\nOUTLOG after\n");
    h.addScript("b.scr", "OUTLOG second\n");
    EXPECT_EQ(h.run(), ScriptHarness::one("second"));
    EXPECT_EQ(h.linesAt('!'), ScriptHarness::one("Label Nowhere no found"));
}

TEST(ScriptLabels, JumpDoesNotTouchResultOrPendingPrefixes) {
    ScriptHarness h;
    // The jump leaves the false result as it is, and its minus waits until the next line is read
    // after the jump. There it turns false into true, hence the T.
    EXPECT_EQ(h.runText(judged("SUBJ other\n-GOTO x\n:x")), ScriptHarness::one("T"));
    // The result is still false after the jump, so once BREAK is in force the script ends at the
    // following line.
    EXPECT_EQ(h.runText("NOBREAK\nSUBJ other\nGOTO x\nOUTLOG skipped\n:x\nBREAK\nOUTLOG after\n"),
              Lines{});
}

TEST(ScriptLabels, JumpLoopRunsUntilItsExitAppears) {
    ScriptHarness h;
    int parsed = 0;
    h.onLog = [&](char level, std::string_view) {
        // The hook counts parsed commands and creates the awaited file exactly once, in the middle
        // of the run. Each pass parses three commands, EXISTFILE, JE and GOTO, so the script jumps
        // back about 10000 times before it can leave.
        if (level == '~' && ++parsed == 30000) h.box.write("stop", std::string("x"));
    };
    // NOBREAK keeps the loop alive while EXISTFILE is false.
    h.runText("NOBREAK\n:top\nEXISTFILE " + h.box.path("stop") + "\nJE out\nGOTO top\n" +
              ":out\nOUTLOG done\n");
    EXPECT_EQ(h.userLines(), ScriptHarness::one("done"));
    EXPECT_GE(parsed, 30000);
}

TEST(ScriptLines, ParsingAndUnknownCommandLines) {
    ScriptHarness h;
    h.runText("OutLog hi\n");
    // The parse line comes before the command's own output and shows the word as typed, not as the
    // table spells it.
    EXPECT_EQ(h.log,
              (std::vector<LogLine>{{'~', "Parsing script command : 'OutLog'"}, {'-', "hi"}}));
    std::string path = h.box.path("test.scr");
    struct Case {
        std::string script;
        std::string unknownWord;
        Lines before;
    };
    // Only a blank ends the command word, so a tab stays inside it. Comment and label signs count
    // only in the first column. A lone prefix or an unknown macro leaves an empty word, which is
    // an error too. Each error ends the script, so "after" is never logged.
    const Case cases[] = {
        {"OUTLOG\tx\nOUTLOG after\n", "OUTLOG\tx", {}},
        {"OUTLOG a\n ;not a comment\nOUTLOG after\n", ";not", {"a"}},
        {" :notalabel\n", ":notalabel", {}},
        {"\x01\x02\xff\xfe junk\nOUTLOG after\n", "\x01\x02\xff\xfe", {}},
        {"-\n", "", {}},
        {"~Q\n", "", {}},
        {"OUTLOGGER x\n", "OUTLOGGER", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(h.runText(c.script), c.before) << c.script;
        EXPECT_EQ(h.linesAt('!'),
                  ScriptHarness::one("Unknown command '" + c.unknownWord + "' in script " + path))
            << c.script;
    }
    // Blanks before the command and blanks or a carriage return at the line's end are dropped.
    EXPECT_EQ(h.runText("   OUTLOG lead\r\nOUTLOG crlf   \r\n"), (Lines{"lead", "crlf"}));
}

TEST(ScriptLines, LongLinesRunInPartsOf254) {
    ScriptHarness h;
    // The command, its blank and 247 letters make exactly 254 characters, the longest part that
    // runs as one line.
    std::string first = "OUTLOG " + std::string(247, 'a');
    EXPECT_EQ(h.runText(first + "OUTLOG tail\nOUTLOG next\n"),
              (Lines{std::string(247, 'a'), "tail", "next"}));
    // A line of exactly 254 characters leaves its line feed as an empty line.
    EXPECT_EQ(h.runText(first + "\nOUTLOG next\n"), (Lines{std::string(247, 'a'), "next"}));
    // The second part is 254 letters without a blank, so it is read as one unknown command word.
    // That ends the script, which is why the rest of the long line adds no further errors.
    EXPECT_EQ(h.runText("OUTLOG " + std::string(100000, 'x') + "\nOUTLOG never\n"),
              ScriptHarness::one(std::string(247, 'x')));
    EXPECT_EQ(h.linesAt('!'), ScriptHarness::one("Unknown command '" + std::string(254, 'x') +
                                                 "' in script " + h.box.path("test.scr")));
}

TEST(ScriptLines, NulEndsTheLineAndLastLineNeedsNoLineFeed) {
    ScriptHarness h;
    // The count of 24 covers the NUL and the text after it, at which the literal alone would be
    // cut. The "cd" behind the NUL is skipped up to the line feed.
    EXPECT_EQ(h.runText(std::string("OUTLOG ab\0cd\nOUTLOG last", 24)), (Lines{"ab", "last"}));
}

// A failed read is not the end of the script: the script ends with "Can't
// read script" (not a missing label), and the next script of the list runs.
// A script is read whole when it starts; a jump takes the text read then
// while the file is unchanged, so that the second read is the next script's.
TEST(ScriptLines, ReadErrorEndsTheScriptAndIsLogged) {
    struct Case {
        const char* name;
        std::string script;
        // Reads are counted from 1, starting when the fault is set.
        int failingRead;
        Lines user;
        const char* unreadable;
    };
    const std::vector<Case> cases = {
        {"at the start", "OUTLOG one\n", 1, {"next script"}, "a.scr"},
        {"of the next script after jumps",
         "OUTLOG one\nGOTO a\n:a\nOUTLOG two\nGOTO b\n:b\nOUTLOG three\n",
         2,
         {"one", "two", "three"},
         "b.scr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHarness h;
        h.addScript("a.scr", c.script);
        const std::string next = h.addScript("b.scr", "OUTLOG next script\n");
        // Both scripts lie in the same directory, so the path of a.scr is made by replacing the
        // last five characters of the other path.
        const std::string unreadable =
            std::string(c.unreadable) == "a.scr" ? next.substr(0, next.size() - 5) + "a.scr" : next;
        // The fault is set after both scripts are written, so that only reads made by the run are
        // counted.
        platform::injectFault(platform::FaultKind::Read, c.failingRead, EIO);
        Lines user = h.run();
        // Cleared before the checks, so the fault cannot reach a read in a later case.
        platform::clearFaults();
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(h.linesAt('!'), ScriptHarness::one("Can't read script " + unreadable));
    }
}

// A script that an action (or another program) rewrote between two messages
// is read again: it runs as it now stands.
TEST(ScriptLines, ScriptIsReadAfreshForEveryMessage) {
    ScriptHarness h;
    h.addScript("a.scr", "OUTLOG old\nGOTO end\n:end\nOUTLOG old end\n");
    EXPECT_EQ(h.run(), (Lines{"old", "old end"}));
    // The new text has the same length as the old one, so a comparison of file sizes alone would
    // miss the change. The jump checks the second half as well: a kept copy would log "old end".
    h.box.write("a.scr", "OUTLOG new\nGOTO end\n:end\nOUTLOG new end\n");
    EXPECT_EQ(h.run(), (Lines{"new", "new end"}));
}

TEST(ScriptLines, RandomScriptsEndWithOnlyScriptErrors) {
    // Known words, prefixes, macros, quotes, tabs and high bytes; no ':' so
    // that no jump can find a label and every script ends.
    const char* pieces[] = {"GOTO",     "JE",     "JNE",         "SUBJ",    "INBODY",  "TOZONE",
                            "FROMADR",  "OUTLOG", "EXISTATTACH", "MSGSIZE", "NOBREAK", "NOCASE",
                            "LOGSTART", "SETPVT", "~S",          "~3",      "~",       "-",
                            "&",        "|",      "^",           "\"",      " ",       "\t",
                            "\r",       "\n",     "\xff",        ";",       "1",       "x"};
    // The fixed seed gives the same 300 scripts in every run, so a failure can be repeated.
    std::mt19937 random(7);
    // One harness serves all rounds, so attributes and log texts set by one random script are
    // still there for the next.
    ScriptHarness h;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        // The last piece may run past this length, which is harmless because only a rough size is
        // wanted.
        size_t length = random() % 400;
        while (text.size() < length) text += pieces[random() % std::size(pieces)];
        h.runText(text);
        for (const std::string& error : h.linesAt('!')) {
            // Random text may use unknown words or jump to absent labels. An error of another kind
            // would mean that the engine itself failed on the input.
            bool known = error.starts_with("Unknown command '") || error.starts_with("Label ");
            EXPECT_TRUE(known) << error;
        }
    }
}

TEST(ScriptMacros, ExpandFromTheCurrentMessage) {
    ScriptHarness h;
    // The address texts and the address numbers are set separately because the macros use both: ~O
    // and ~D give the text with its domain, while ~3F and ~3T format the numbers and leave out the
    // point.
    h.ctx.message.fromAddressText = "2:5020/1.3@fidonet";
    h.ctx.message.toAddressText = "1:234/56";
    h.ctx.message.fromAddress = {2, 5020, 1, 3};
    h.ctx.message.toAddress = {1, 234, 56, 7};
    h.ctx.config.sysopName.assign("Sys Op");
    struct Case {
        const char* text;
        const char* expected;
    };
    // Tildes are read in pairs from the left, so "~~~F" is one tilde followed by the name. An
    // unknown letter vanishes together with its tilde and 3, and an unfinished macro at the end of
    // the line vanishes too.
    const Case cases[] = {
        {"~F|~T|~S", "John Doe|Jane Roe|Hello World"},
        {"~f|~t|~s", "John Doe|Jane Roe|Hello World"},
        {"~O ~D", "2:5020/1.3@fidonet 1:234/56"},
        {"~N ~V", "Sys Op 3.07/386"},
        {"~3F ~3t ~3f", "2:5020/1 1:234/56 2:5020/1"},
        {"a~~b ~~~F", "a~b ~John Doe"},
        {"a~Xb~3Xc", "abc"},
        {"~~~", "~"},
        {"end~", "end"},
        {"end~3", "end"},
        {"~", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.runText(std::string("OUTLOG ") + c.text + "\n"), ScriptHarness::one(c.expected))
            << c.text;
    // Macros are expanded before the command word is read, so the word in the log is the value
    // with the x joined to it.
    EXPECT_EQ(h.runText("~Vx\n"), Lines{});
    EXPECT_EQ(h.linesAt('~'), ScriptHarness::one("Parsing script command : '3.07/386x'"));
}

TEST(ScriptMacros, ValueAtLineStartCanBePrefixesAndCommand) {
    ScriptHarness h;
    // The whole line comes from the subject, and its minus and command word take effect. The text
    // is logged, then the negated outcome ends the script.
    h.header.subject = "-OUTLOG negated";
    h.writeMessage("");
    EXPECT_EQ(h.runText("~S\nOUTLOG never\n"), ScriptHarness::one("negated"));
    // Comments and trailing blanks are seen before the macros are expanded.
    h.header.subject = ";note  ";
    h.writeMessage("");
    EXPECT_EQ(h.runText("~S\nOUTLOG never\n"), Lines{});
    // The semicolon arrives too late to make the line a comment, so it becomes part of the command
    // word.
    EXPECT_EQ(h.linesAt('!'),
              ScriptHarness::one("Unknown command ';note' in script " + h.box.path("test.scr")));
    // Trailing blanks of a value are kept, unlike blanks typed at the end of the script line.
    EXPECT_EQ(h.runText("OUTLOG ~S\n"), ScriptHarness::one(";note  "));
}

TEST(ScriptMacros, ExpandedLineIsCutAt254) {
    ScriptHarness h;
    // Five subjects of 71 characters and the command make 362. The cut at 254 leaves 247 letters
    // for the log.
    h.header.subject = std::string(71, 's');
    h.writeMessage("");
    EXPECT_EQ(h.runText("OUTLOG ~S~S~S~S~S\n"), ScriptHarness::one(std::string(247, 's')));
}

TEST(ScriptState, FreshForEveryScriptOfTheList) {
    ScriptHarness h;
    // NOBREAK lets "first" appear after a false SUBJ. If it or NOCASE carried over, b.scr would
    // log "second". The third script runs because the false result is not carried over either.
    h.addScript("a.scr", "NOCASE\nNOBREAK\nSUBJ nothing\nOUTLOG first\n");
    h.addScript("b.scr", "SUBJ hello world\nOUTLOG second\n");
    h.addScript("c.scr", "OUTLOG third\n");
    EXPECT_EQ(h.run(), (Lines{"first", "third"}));
}

TEST(ScriptState, LogTextsAreSetAndDropped) {
    ScriptHarness h;
    // The blank before the line feed is not part of the prefix text.
    h.runText("LOGSTART [~F] \nLOGEND <end>\n");
    EXPECT_EQ(h.ctx.logPrefix, "[John Doe]");
    EXPECT_EQ(h.ctx.logSuffix, "<end>");
    // The texts live in the context, not in the script's state, so they outlast the script that
    // set them and a later script has to drop them.
    h.runText("LOGDROP\n");
    EXPECT_EQ(h.ctx.logPrefix, "");
    EXPECT_EQ(h.ctx.logSuffix, "");
}

TEST(ScriptList, MissingScriptIsFatal) {
    ScriptHarness h;
    h.addScript("a.scr", "OUTLOG first\n");
    // The entry is added by hand so that the list names a script for which no file was written.
    common::ScriptEntry missing;
    missing.fileName.assign(h.box.path("missing.scr"));
    h.ctx.scriptList.push_back(missing);
    h.addScript("c.scr", "OUTLOG third\n");
    try {
        h.run();
        // FAIL also returns from the test, so the checks below run only after the exception was
        // caught.
        FAIL() << "no fatal exit";
    } catch (const common::FatalExit& e) {
        EXPECT_EQ(e.code, 5);
    }
    // Scripts are opened one at a time: the one before the missing script has already run, and the
    // one after it does not.
    EXPECT_EQ(h.userLines(), ScriptHarness::one("first"));
    EXPECT_EQ(h.linesAt('!'), ScriptHarness::one("Can't open script " + h.box.path("missing.scr") +
                                                 ": No such file or directory"));
}

TEST(ScriptList, AfterDeleteMoveDecidesWhatRunsOnceTheMessageIsGone) {
    struct Case {
        uint16_t afterDeleteMove;
        bool secondExists;
        Lines expected;
    };
    // With 0 the script and the list carry on after the message is gone. With 1 and 2 even the
    // rest of the current script is dropped. In the last row the second script has no file, so
    // trying to open it would end in the fatal exit.
    const Case cases[] = {
        {0, true, {"gone", "after", "second"}},
        {1, true, {"gone"}},
        {2, false, {"gone"}},
    };
    for (const Case& c : cases) {
        ScriptHarness h;
        h.ctx.config.afterDeleteMove = c.afterDeleteMove;
        h.onLog = [&](char, std::string_view text) {
            // The message disappears while the first command is being carried out, as it would
            // during a delete or move.
            if (text == "gone") h.ctx.message.gone = true;
        };
        h.addScript("a.scr", "OUTLOG gone\nOUTLOG after\n");
        if (c.secondExists) {
            h.addScript("b.scr", "OUTLOG second\n");
        } else {
            common::ScriptEntry missing;
            missing.fileName.assign(h.box.path("never-opened.scr"));
            h.ctx.scriptList.push_back(missing);
        }
        EXPECT_EQ(h.run(), c.expected) << c.afterDeleteMove;
        // Every script line here is an OUTLOG, so equal counts show that nothing was parsed and
        // then silently skipped.
        EXPECT_EQ(h.linesAt('~').size(), c.expected.size()) << c.afterDeleteMove;
    }
}

// The prepared line `line`, with the bytes of `value` marked as a macro value
// wherever the line holds "@" (one "@" per value).
script::ScriptRun preparedLine(const std::string& line, const std::string& value = {}) {
    script::ScriptRun run;
    for (char c : line) {
        if (c == '@') {
            run.line += value;
            // fromValue holds one flag per byte of the line, so both have to grow together. With
            // the value "ab", "x@" gives "xab" and the flags false, true, true.
            run.fromValue.insert(run.fromValue.end(), value.size(), true);
        } else {
            run.line.push_back(c);
            run.fromValue.push_back(false);
        }
    }
    // The command word is taken off here, so callers can go straight to readArguments.
    script::readCommandWord(run);
    return run;
}

std::vector<std::string> textsOf(const script::ScriptRun& run) {
    std::vector<std::string> out;
    for (const script::ArgumentValue& v : run.arguments) out.push_back(v.text);
    return out;
}

using script::ArgumentForm;
using script::ArgumentShape;
using script::ArgumentTakes;
// These three shapes differ only in form, so the splitting rules can be tested without those of a
// particular command. Tests that depend on what an argument takes use the rows of the command
// table.
constexpr ArgumentShape kQuoted{ArgumentForm::Quoted, ArgumentTakes::Anything};
constexpr ArgumentShape kWord{ArgumentForm::Word, ArgumentTakes::Anything};
constexpr ArgumentShape kRest{ArgumentForm::Rest, ArgumentTakes::Anything};

TEST(ScriptArguments, WordsQuotedTextsAndRest) {
    struct Case {
        std::string line;
        std::vector<ArgumentShape> list;
        Lines texts;
    };
    // The result has one entry per shape in the list, so arguments missing from the line come out
    // as empty texts. A quoted text without a closing quote runs to the end of the line and leaves
    // nothing for the shapes after it.
    const Case cases[] = {
        {"CMD \"two words\" next \"unclosed rest",
         {kQuoted, kWord, kQuoted, kWord, kRest},
         {"two words", "next", "unclosed rest", "", ""}},
        // Unquoted text runs to the next quote, which it takes with it.
        {"CMD plain text \"quoted\"", {kQuoted, kRest}, {"plain text ", "quoted\""}},
        // Blanks before a quoted text are skipped; "" is an empty text.
        {"CMD \"a\" \"b\"", {kQuoted, kQuoted, kQuoted}, {"a", "b", ""}},
        {"CMD \"\" 2:5020/1 \"x\"", {kQuoted, kWord, kQuoted}, {"", "2:5020/1", "x"}},
        // A word ends at a blank only; quotes are plain characters in it.
        {"CMD a\"b  \"c d", {kWord, kWord, kRest}, {"a\"b", "\"c", "d"}},
        {"CMD   ", {kWord, kQuoted, kRest}, {"", "", ""}},
    };
    for (const Case& c : cases) {
        script::ScriptRun run = preparedLine(c.line);
        EXPECT_EQ(run.word, "CMD");
        script::readArguments(run, c.list);
        EXPECT_EQ(textsOf(run), c.texts) << c.line;
    }
    script::ScriptRun run = preparedLine("CMD a  b\tc ");
    const ArgumentShape list[] = {{ArgumentForm::WordList, ArgumentTakes::Address}};
    script::readArguments(run, list);
    // The words are split at blanks only, so the tab stays inside the second word. The raw text
    // keeps its inner and trailing blanks.
    EXPECT_EQ(script::argumentWords(run, 0), (Lines{"a", "b\tc"}));
    EXPECT_EQ(script::argumentText(run, 0), "a  b\tc ");
    EXPECT_EQ(script::argumentText(run, 1), "") << "past the list";
}

// A program's words: blanks separate, the script's quotes group.
TEST(ScriptArguments, ProgramWords) {
    struct Case {
        std::string text;
        Lines words;
    };
    // These rows are the same as those for platform::splitArguments, so both ways of splitting
    // have to agree on text without macro values. Empty quotes still make a word, and quotes in
    // the middle of a word join what they enclose to it.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {" a  b ", {"a", "b"}},
        {"\"q  w\" x", {"q  w", "x"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"\" x", {"", "x"}},
        {"\"open to the end  ", {"open to the end  "}},
        {"$(id) `id`;x|y>z &w *", {"$(id)", "`id`;x|y>z", "&w", "*"}},
        {"tab\there new\nline 'single quoted'", {"tab\there", "new\nline", "'single", "quoted'"}},
    };
    const ArgumentShape list[] = {kWord, {ArgumentForm::Program, ArgumentTakes::Anything}};
    for (const Case& c : cases) {
        script::ScriptRun run = preparedLine("EXEC prog " + c.text);
        script::readArguments(run, list);
        EXPECT_EQ(script::argumentText(run, 0), "prog");
        EXPECT_EQ(script::argumentWords(run, 1), c.words) << c.text;
    }
}

// A macro value's quotes are plain characters: inside quotes the value is one
// piece of its word, outside them its blanks still separate words.
TEST(ScriptArguments, QuotesOfMacroValuesArePlainCharacters) {
    // The value holds quotes, blanks and something that looks like an address. If its quotes
    // counted, it would end the third argument early and shift the later ones.
    const std::string hostile = "x\" 9:9/9 \"y\" /etc/passwd \"";
    {
        script::ScriptRun run = preparedLine(
            "MAKEMSG \"Robot\" 2:5020/1042 \"@\" 2:5020/1 \"Your mail\" ack.tpl", hostile);
        script::readArguments(run, script::findCommand("MAKEMSG")->arguments);
        EXPECT_EQ(textsOf(run),
                  (Lines{"Robot", "2:5020/1042", hostile, "2:5020/1", "Your mail", "ack.tpl"}));
        // The flags are kept per argument: the third was quoted by the script and contains value
        // bytes, while the first is the script's own text.
        EXPECT_TRUE(run.arguments[2].holdsValue);
        EXPECT_TRUE(run.arguments[2].quoted);
        EXPECT_FALSE(run.arguments[0].holdsValue);
    }
    {
        const std::string subject = "hi there\" --output=/etc/x \"";
        script::ScriptRun run = preparedLine("EXEC prog notify \"@\"", subject);
        script::readArguments(run, script::findCommand("EXEC")->arguments);
        // Quoted by the script, the whole value is one word, including its blanks and its own
        // quotes.
        EXPECT_EQ(script::argumentWords(run, 1), (Lines{"notify", subject}));
        // Without the script's quotes the value breaks at its blanks into four words, and its
        // quotes stay in them as ordinary characters.
        run = preparedLine("EXEC prog notify @", subject);
        script::readArguments(run, script::findCommand("EXEC")->arguments);
        EXPECT_EQ(script::argumentWords(run, 1),
                  (Lines{"notify", "hi", "there\"", "--output=/etc/x", "\""}));
    }
    {
        // Unquoted, a value's quote neither opens nor ends a quoted text.
        script::ScriptRun run = preparedLine("CMD @ \"b\"", "a\"z");
        script::readArguments(run, std::vector<ArgumentShape>{kQuoted, kRest});
        // The unquoted text passes the value's quote and ends at the script's own, leaving the
        // rest to start at b.
        EXPECT_EQ(textsOf(run), (Lines{"a\"z ", "b\""}));
        // A value with a blank fills two word arguments here, which pushes "next" into the third.
        run = preparedLine("CMD @ next", "one \"two");
        script::readArguments(run, std::vector<ArgumentShape>{kWord, kWord, kWord});
        EXPECT_EQ(textsOf(run), (Lines{"one", "\"two", "next"}));
    }
}

// In a path a value stays inside the component it is in.
TEST(ScriptArguments, ValuesInPathsNameNoOtherPlace) {
    struct Case {
        std::string line, value, path;
    };
    // Only dots and separators from the value are replaced, one underscore for each. A value's
    // ".." as a component becomes "__", and a separator at the start of the path becomes "_".
    // Separators further inside stay, as in 2:5020/1. The script's own ".." is kept, and where its
    // dot follows a value's dot only the value's changes: "archive/_.".
    const Case cases[] = {
        {"MOVE archive/@", "../../etc", "archive/__/__/etc"},
        {"MOVE archive/@", "..", "archive/__"},
        {"MOVE archive/@/x", ".", "archive/_/x"},
        {"MOVE @", "/etc", "_etc"},
        {"MOVE ../@.d", "a\\b.c", "../a\\b.c.d"},
        {"MOVE net/@.d", "2:5020/1", "net/2:5020/1.d"},
        {"MOVE @", "\\x", "_x"},
        {"MOVE archive/@.", ".", "archive/_."},
        {"MOVE archive/..", "", "archive/.."},
    };
    for (const Case& c : cases) {
        script::ScriptRun run = preparedLine(c.line, c.value);
        // The shapes come from the command's own row, because they tell the reader that this
        // argument is a path.
        script::readArguments(run, script::findCommand(run.word)->arguments);
        EXPECT_EQ(script::argumentText(run, 0), c.path) << c.line << " " << c.value;
    }
    // The rule applies to the template path as well as to the output path, and to each use of the
    // value.
    script::ScriptRun run = preparedLine("WRITETOFILE @.tpl notes/@.txt", "../x");
    script::readArguments(run, script::findCommand(run.word)->arguments);
    EXPECT_EQ(textsOf(run), (Lines{"__/x.tpl", "notes/__/x.txt"}));
}

TEST(ScriptArguments, DecimalNumbers) {
    struct Case {
        const char* text;
        int64_t value;
    };
    // Blanks before the number are skipped but a tab is not. Reading stops at the first character
    // that is not a digit, a sign must touch its digits, and no digits give 0. Leading zeros do
    // not make the number octal.
    const Case cases[] = {{"12", 12},       {"  12x", 12}, {"-5", -5}, {"+7", 7},
                          {"x", 0},         {"", 0},       {"- 5", 0}, {"007", 7},
                          {"65537", 65537}, {"\t5", 0},    {" \t5", 0}};
    for (const Case& c : cases) EXPECT_EQ(script::parseDecimal(c.text), c.value) << c.text;
    // For numbers too long for 64 bits only the side is fixed: they stay beyond the 32-bit range
    // with their sign, so comparisons with ordinary values still come out right.
    EXPECT_GT(script::parseDecimal("999999999999999999999999"), int64_t{INT32_MAX});
    EXPECT_LT(script::parseDecimal("-999999999999999999999999"), int64_t{INT32_MIN});
}

}  // namespace
