// The six option dialogs. Each runs modally over `parent`, changes only
// `config`, and leaves it untouched when cancelled.
#pragma once

#include "common/records.h"

namespace finalcut {
class FWidget;
}

namespace setup {

void runGeneralOptions(finalcut::FWidget* parent, common::MainConfig& config);     // 500
void runPathsAndFileNames(finalcut::FWidget* parent, common::MainConfig& config);  // 502
void runLogOptions(finalcut::FWidget* parent, common::MainConfig& config);         // 503
void runMessageOptions(finalcut::FWidget* parent, common::MainConfig& config);     // 504
void runScriptOptions(finalcut::FWidget* parent, common::MainConfig& config);      // 505
void runPackingOptions(finalcut::FWidget* parent, common::MainConfig& config);     // 507

}  // namespace setup
