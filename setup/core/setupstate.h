// The setup's program-wide records: MainConfig and the four editable lists.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/records.h"

namespace setup {

// An editable list of whole records in file order. `position` is the 1-based
// ordinal of the current node and count() the number of nodes; both are 1 for
// an empty list, which its editor gives one node when it first opens.
template <class Record>
struct EditList {
    std::vector<Record> nodes;
    size_t position = 1;
    size_t count() const { return nodes.empty() ? 1 : nodes.size(); }
};

struct SetupState {
    common::MainConfig config;
    EditList<common::ScriptEntry> scriptList;
    EditList<common::DomainRecord> domainList;
    EditList<common::AkaRecord> akaList;
    EditList<common::LinkRecord> linkList;
    // Control files that could not be read whole: the save leaves them as they are.
    std::vector<std::string> unreadFiles;
};

// Command numbers of the setup.
enum Command : int {
    cmQuit = 1,
    cmMenu = 3,
    cmHelp = 9,
    cmOK = 10,
    cmCancel = 11,
    cmYes = 12,
    cmNo = 13,
    cmGeneralOptions = 500,
    cmAddressMaintenance = 501,
    cmPathsAndFileNames = 502,
    cmLogOptions = 503,
    cmMessageOptions = 504,
    cmScriptOptions = 505,
    cmScripts = 506,
    cmPackingOptions = 507,
    cmDomains = 508,
    cmAbout = 509,
    cmHelpContents = 510,
    cmHelpIndex = 511,
    cmListInsert = 512,
    cmListNext = 513,
    cmListPrevious = 514,
    cmListHome = 515,
    cmListDelete = 516,
    cmListEnd = 517,
    cmLinks = 518,
};

}  // namespace setup
