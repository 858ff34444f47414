// Texts with a hot letter marked "~X~", as the setup's menus, buttons and
// labels are written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace setup {

// "~G~eneral" -> "&General": the framework marks the hot letter with '&'.
std::string hotKeyText(std::string_view text);
// The text as shown, without the marks.
std::string plainText(std::string_view text);

}  // namespace setup
