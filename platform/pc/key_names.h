// SPDX-License-Identifier: GPL-2.0-or-later
// Keys by name and typed characters as the BIOS reports them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/pc/keyboard.h"

namespace klv5 {

// A code page 437 character as a keystroke, with the scan code of its key on a US layout
// (0 for characters that have no key of their own).
KeyStroke KeyForCharacter(std::uint8_t cp437);

// Esc Enter Tab Backspace Space Up Down Left Right Home End PgUp PgDn Ins Del F1..F10, or a
// single printable ASCII character. Names are case-sensitive, as written in scripts.
std::optional<KeyStroke> KeyByName(std::string_view name);

}  // namespace klv5
