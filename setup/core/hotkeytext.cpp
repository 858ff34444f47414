/*
 * Turns texts with tilde-marked hot letters into the framework's form or into plain text.
 */
#include "setup/core/hotkeytext.h"

namespace setup {

std::string hotKeyText(std::string_view text) {
    std::string out;
    bool open = false;
    for (char c : text) {
        if (c != '~') {
            out += c;
            continue;
        }
        // Only the opening tilde of a pair gives an ampersand.
        if (!open) out += '&';
        open = !open;
    }
    return out;
}

std::string plainText(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '~') out += c;
    return out;
}

}  // namespace setup
