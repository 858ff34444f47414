// The four list editors. Each runs modally over `parent` and edits the
// lists (and, for addresses, mainAddress) of `state` in memory.
#pragma once

#include "setup/core/setupstate.h"

namespace finalcut {
class FWidget;
}

namespace setup {

void runAddressListDialog(finalcut::FWidget* parent, SetupState& state);  // 501
void runScriptListDialog(finalcut::FWidget* parent, SetupState& state);   // 506
void runDomainListDialog(finalcut::FWidget* parent, SetupState& state);   // 508
void runLinkListDialog(finalcut::FWidget* parent, SetupState& state);     // 518

}  // namespace setup
