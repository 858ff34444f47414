// The current message as the script commands see it: the rule for commands
// that need its file, the header texts, and the header rewrite in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/msgheader.h"
#include "common/runcontext.h"

namespace script {

enum class HeaderText : uint8_t { None, Subject, ToName, FromName };

// True when the message file is gone (moved, deleted, never opened); then
// "Message file does not exist" has been logged at '!'.
bool messageFileGone(common::RunContext& ctx);

std::string headerText(const common::MsgHeader& header, HeaderText which);
// Cuts the text to the field (35 or 71 characters and the NUL).
void setHeaderText(common::MsgHeader& header, HeaderText which, std::string_view text);

// Writes the in-memory header over the first 190 bytes of the message file.
// On failure logs "Can't write <path>" at '!' and returns false; the
// in-memory header keeps the change.
bool rewriteHeader(common::RunContext& ctx);

}  // namespace script
