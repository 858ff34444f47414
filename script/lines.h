// Reading script lines and message-text chunks in parts of at most 254 bytes.
#pragma once

#include <string>

#include "platform/platform.h"

namespace script {

// Reads up to 254 bytes, stopping after a line feed; the text ends at its
// first NUL byte. False at the end of the file (nothing read).
bool readLinePart(platform::File& file, std::string& out);
// Removes trailing carriage returns, line feeds and blanks (tabs stay).
void trimLineEnd(std::string& text);

}  // namespace script
