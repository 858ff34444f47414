// The command handlers named by the command table.
#pragma once

#include "script/commands.h"

namespace script {

// Control commands.
void outLog(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
// Writes the argument into the ctx text picked by the row's member pointer, so the row, not the
// handler, decides which text changes.
void setLogText(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void dropLogTexts(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
// The row supplies both the run member and the value to store; no argument is read.
void setRunSwitch(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
// Only sets run.ended; executeLine then returns false, which stops this script but not the list.
void quitScript(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
// The row may tie the jump to run.result; when that condition fails, nothing happens. The search
// starts at the script's top, so the first matching label wins and jumps work backward as well as
// forward. A label that is not found ends the script.
void jumpToLabel(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);

// Conditions.
void testTextEquals(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void testTextContains(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void testInBody(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void testAddress(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void testAddressPart(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void testMark(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void testKludge(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void testListed(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void testListedAs(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void testUue(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void testAttribute(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void testExistFile(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void testExistAttach(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void testMessageSize(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void testClock(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);

// Message-changing actions.
void changeAttribute(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void setHeaderField(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);

// Outbound lists and busy flags.
void attachFiles(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void requestFiles(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void testBusySystem(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void setBusySystem(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void unsetBusySystem(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);

// Packets.
void packMessage(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void packMessageToFilePacket(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void makePacket(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);

// Mail-creating actions.
void bounceMessage(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void forwardMessage(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void makeMessage(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
// The arguments are, in order, base path, sender, origin address text, recipient, template path
// and subject. A missing template is logged before the base is opened, and only a successful
// posting is counted.
void writeToJamEcho(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void writeTemplateToFile(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void appendTemplateToFile(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);

// Message and file actions: zones, paths, move, copy, delete, semaphores, programs.
void setZone(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void stripPaths(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
// After a complete copy, ctx.message.gone is set and the move counted even when the original
// cannot be removed.
void moveMessage(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
// Unlike a move, this leaves the message open and current, so later lines still work on it.
void copyMessage(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
// Sets ctx.message.gone even when the removal fails, but logs and counts the deletion only on
// success.
void deleteMessage(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
// A file that cannot be removed is logged and the rest are still tried; the message itself stays.
void deleteAttachments(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
// Opens with "wb+", so an existing file of that name is cut to zero length; a dry run only records
// the path as made.
void createSemaphore(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);
void executeProgram(const ScriptCommand& row, ScriptRun& run, common::RunContext& ctx);

}  // namespace script
