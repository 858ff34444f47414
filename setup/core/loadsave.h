// Loading and saving of the five control files the setup edits. Both report
// through message-box callbacks, so that they run without a terminal.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "setup/core/setupstate.h"

namespace setup {

inline constexpr const char* kConfigFile = "pelorin.cfg";
inline constexpr const char* kScriptFile = "pelorin.msk";
inline constexpr const char* kDomainFile = "pelorin.dmn";
inline constexpr const char* kAkaFile = "pelorin.aka";
inline constexpr const char* kLinkFile = "pelorin.lnk";
// pelorin.lnk holds the links' packet passwords: only its owner may read it.
inline constexpr unsigned kLinkFileMode = 0600;

// The message boxes the loader and saver show.
struct SetupPrompts {
    std::function<void(const std::string& text)> error;  // error box with OK
    // Confirmation box with Yes and No; returns cmYes, cmNo or cmCancel (Esc).
    std::function<int(const std::string& text)> confirm;
};

// The configuration used when pelorin.cfg cannot be opened.
common::MainConfig defaultMainConfig();
// A node's default domain (the one for the zones no other domain lists) with
// its main zone, as a first domain record.
common::DomainRecord defaultDomain(std::string_view name, std::string_view outbound,
                                   uint16_t mainZone, std::string_view zones);

// Fills `state` from the control files in `directory` ("" = current one).
// Returns the exit code when the program must end. A file that cannot be read
// whole shows "Can't read <name>" and enters state.unreadFiles.
std::optional<int> loadSetupFiles(SetupState& state, const SetupPrompts& prompts,
                                  const std::string& directory = "");

// Writes the five control files, except those in state.unreadFiles. Each one
// goes to a temporary name first, is put on the disk, and replaces the old
// file only when it was written whole; a failure keeps the old file and shows
// "Can't write <name>". Returns false after any failure. pelorin.lnk is
// written with mode 0600, and only when there is a link or the file exists.
bool saveSetupFiles(const SetupState& state, const SetupPrompts& prompts,
                    const std::string& directory = "");

}  // namespace setup
