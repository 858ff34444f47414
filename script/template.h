// The template language of the mail-making actions: "~" macros over the
// current message, the copy of its stored text, and the tear and origin lines
// that close a new text.
//
// Every routine writes at the output's current position and leaves it behind
// what it wrote. A failed write marks `out` failed and the rest is still
// attempted: a caller that must know (a packet writer) checks
// out.hasFailed() once after the whole text. A MAKEPKT message body is
//     expandTemplate(ctx, packet, templateWord, TemplateTarget::MailText);
//     writeTearLine(packet);
//     writeOriginLine(packet, fromAddressWord);
// followed by the packed message's terminating NUL, which is the caller's.
// Templates and the message text are read up to the length they had when the
// reading began, so that an output that is also the input cannot grow for ever.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/runcontext.h"
#include "platform/platform.h"

namespace script {

// Credit text of the tear and origin lines (the banner's).
constexpr const char* kCreditText = "netmail tracker for FidoNet nodes";

// Where an expanded template goes: the text of new mail (a message, a JAM
// posting, a packet), whose lines end with CR, or a plain file.
enum class TemplateTarget : uint8_t { MailText, PlainFile };

// Writes the template at `templatePath` into `out`, bytes unchanged except the
// macros ~F ~T ~S ~O ~D ~N ~V ~3F ~3T (values from ctx.message and the
// configuration), ~I and ~B (copyMessageText without and with control lines).
// "~" and any other code writes that code; a final "~" writes "~"; "~3" and a
// code other than F or T writes nothing. Every control byte of a macro value
// (below 0x20, and 0x7F) is written as a blank, so that no name or subject
// makes a line of its own; bytes from 0x80 up stay. Into MailText, an LF of
// the template that does not follow a CR of the template is written as CR
// (a CR LF pair stays); into a PlainFile, template bytes stay as they are.
// Returns false after logging "Can't open <path>" at '^' when the template
// cannot be opened. A template or message text that cannot be read whole
// marks `out` as failed.
bool expandTemplate(common::RunContext& ctx, platform::File& out, const std::string& templatePath,
                    TemplateTarget target);

// Copies the stored text of the current message (from byte 190 to its end or
// first NUL) into `out`: control lines dropped with their CR, or shown with
// "@" for SOH; a "-" followed by "-" arrives as "-+" and a blank followed by
// "*" as " +", so that no tear or origin line is copied; the end of the text
// right behind such a "-" or blank ends the copy. With the message file gone
// logs "Error processing ~I or ~B macros : Message file does not exist" at
// '!' and writes nothing. A text that cannot be read whole (a failing seek or
// read) marks `out` as failed. Moves the message file's position.
void copyMessageText(common::RunContext& ctx, platform::File& out, bool showControlLines);

// CR "--- Pelorin 3.07/386 <credit>", no line end.
void writeTearLine(platform::File& out);
// CR " * Origin: Pelorin 3.07/386 <credit> (<originAddressText>)", no line end.
void writeOriginLine(platform::File& out, std::string_view originAddressText);

}  // namespace script
