// New stored netmail messages: the next free number of a directory, the
// header and control lines of a message made by a script, MSGID serials.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/address.h"
#include "common/runcontext.h"
#include "platform/platform.h"

namespace mailfmt {

// Creates the next free message file of `directory` ("" is the current one)
// by the lastread and "*.msg" rules, exclusively: a number whose file exists
// by then is passed over for the next one, 65536 times at most. Returns it
// open for reading and writing at offset 0, with its path in outPath. nullptr
// when lastread could not be created ("Can't create %s." is logged, outPath
// empty) or no message file could be created (outPath holds the path tried).
std::unique_ptr<platform::File> allocateMessageFile(common::RunContext& ctx,
                                                    std::string_view directory,
                                                    std::string& outPath);

// Writes the 190-byte header of a message made by a script and its INTL,
// FMPT, TOPT and MSGID lines at the file's position. Texts longer than their
// fields are cut (35, 35 and 71 characters). False when a write failed.
bool writeNetmailHeader(common::RunContext& ctx, std::string_view fromName,
                        const common::FidoAddress& origin, std::string_view toName,
                        const common::FidoAddress& destination, std::string_view subject,
                        std::string_view msgidDomain, platform::File& out);

// The control lines that open the text of a message made by a script: INTL,
// FMPT and TOPT (those two for points only), MSGID with the serial.
std::string newMessageControlLines(const common::FidoAddress& origin,
                                   const common::FidoAddress& destination,
                                   std::string_view msgidDomain, uint32_t serial);

// Seconds since 1970 plus the run's counter, which goes up by one per call.
uint32_t nextSerial(common::RunContext& ctx);

}  // namespace mailfmt
