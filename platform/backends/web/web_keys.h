// SPDX-License-Identifier: GPL-2.0-or-later
// The web page's keyboard as the BIOS reports it: a key event's `code` (the physical key, as
// "ArrowUp", "F1", "Numpad8" or "KeyA" name it) for the keys that type no character; the
// characters the others type come as text (BiosKeysForText).
#pragma once

#include <optional>
#include <string_view>

#include "platform/backends/desktop/host_keys.h"

namespace klv5 {

// The modifier bits the page sends with a key.
inline constexpr int kWebShift = 1, kWebCtrl = 2, kWebAlt = 4, kWebNumLock = 8;

// The host key of a key event's code (HostKey::Letter with *letter set for "KeyA".."KeyZ").
HostKey WebHostKey(std::string_view code, char* letter);

// The keystroke of a key event by the host keyboard's table; nothing for a key that types a
// character or that the BIOS does not report.
std::optional<KeyStroke> BiosKeyForWebKey(std::string_view code, int modifiers);

}  // namespace klv5
