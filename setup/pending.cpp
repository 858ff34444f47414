// Weak stand-ins for the option dialogs and list editors, so that pelocfg
// links while their real definitions are missing; a real one replaces each.
#include "setup/listeditors.h"
#include "setup/optiondialogs.h"

namespace setup {

[[gnu::weak]] void runGeneralOptions(finalcut::FWidget*, common::MainConfig&) {}
[[gnu::weak]] void runPathsAndFileNames(finalcut::FWidget*, common::MainConfig&) {}
[[gnu::weak]] void runLogOptions(finalcut::FWidget*, common::MainConfig&) {}
[[gnu::weak]] void runMessageOptions(finalcut::FWidget*, common::MainConfig&) {}
[[gnu::weak]] void runScriptOptions(finalcut::FWidget*, common::MainConfig&) {}
[[gnu::weak]] void runPackingOptions(finalcut::FWidget*, common::MainConfig&) {}
[[gnu::weak]] void runAddressListDialog(finalcut::FWidget*, SetupState&) {}
[[gnu::weak]] void runScriptListDialog(finalcut::FWidget*, SetupState&) {}
[[gnu::weak]] void runDomainListDialog(finalcut::FWidget*, SetupState&) {}

}  // namespace setup
