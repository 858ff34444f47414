// New stored netmail messages: the next free number of a directory, the
// header and control lines of a message made by a script, MSGID serials.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/address.h"
#include "common/logsink.h"
#include "common/runcontext.h"
#include "platform/platform.h"

namespace mailfmt {

using DirectoryNumberings = std::unordered_map<std::string, common::DirectoryNumbering>;

// Creates the next free message file of `directory` ("" is the current one)
// by the lastread and "*.msg" rules, exclusively: a number whose file exists
// by then is passed over for the next one, 65536 times at most. Returns it
// open for reading and writing at offset 0, with its path in outPath. nullptr
// when lastread could not be created ("Can't create %s." is logged, outPath
// empty) or no message file could be created (outPath holds the path tried).
// `updateLastread` is the configuration's option; `numbering` what this run's
// own creations left in each directory (kept up to date here).
std::unique_ptr<platform::File> allocateMessageFile(std::string_view directory, bool updateLastread,
                                                    DirectoryNumberings& numbering,
                                                    const common::LogSink& log,
                                                    std::string& outPath);

// A batch of creations in `directory` (the messages of one packet): the
// directory is looked at once here, and not again for each creation until
// endTrustedNumbering, so that another program's changes in between are seen
// at the next batch (a file of a number chosen meanwhile is still passed
// over). Where this run has not yet created a message, its names are listed
// here, once for the batch.
void trustNumbering(DirectoryNumberings& numbering, std::string_view directory);
void endTrustedNumbering(DirectoryNumberings& numbering, std::string_view directory);

// The path allocateMessageFile would give now, for a dry run: nothing is
// created or written. The files `dry` says earlier actions would have made
// count as names of the directory, those it says they would have removed do
// not.
std::string predictMessagePath(std::string_view directory, const common::DryRunState& dry);

// The header of a message made by a script (a stored one, or one in a packet
// of its own).
struct NewMessageHeader {
    std::string fromName;
    common::FidoAddress origin;
    std::string toName;
    common::FidoAddress destination;
    std::string subject;
    std::string msgidDomain;  // stored messages only
    bool killSent = false;    // stored messages only: the KillSent attribute
    uint32_t serial = 0;      // of the MSGID (nextSerial)
};

// Writes the 190-byte header of a message made by a script (PVT and LOC, and
// KillSent when asked, dated now) and its INTL, FMPT, TOPT and MSGID lines at
// the file's position. Texts longer than their fields are cut (35, 35 and 71
// characters). False when a write failed.
bool writeNetmailHeader(const NewMessageHeader& header, platform::File& out);

// The control lines that open the text of a message made by a script: INTL,
// FMPT and TOPT (those two for points only), MSGID with the serial.
std::string newMessageControlLines(const common::FidoAddress& origin,
                                   const common::FidoAddress& destination,
                                   std::string_view msgidDomain, uint32_t serial);

// Seconds since 1970 plus the run's counter, which goes up by one per call.
uint32_t nextSerial(uint32_t& runCounter);

}  // namespace mailfmt
