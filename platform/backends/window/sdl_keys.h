// SPDX-License-Identifier: GPL-2.0-or-later
// The window's keyboard as the BIOS reports it: SDL key events for the keys that type no
// character, SDL text input (UTF-8, whatever the host layout) for those that do.
#pragma once

#include <SDL.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"

namespace klv5 {

// The keystroke of a key that types no character (Esc, Enter, Backspace, Tab, the cursor
// block, F1..F10, the keypad without Num Lock, Ctrl+letter), with the BIOS codes of its
// Shift, Ctrl or Alt form; nothing for a key whose character comes as text input, or that
// the BIOS does not report.
std::optional<KeyStroke> BiosKeyForKeyDown(SDL_Keycode key, Uint16 mod);

// The keystrokes of typed text: each character in code page 437 with the scan code of its
// US key; characters that code page 437 lacks are dropped.
std::vector<KeyStroke> BiosKeysForText(std::string_view utf8);

// Keys that the window keeps for itself.
enum class WindowCommand { None, ToggleFullscreen, Screenshot };
// Alt+Enter switches full screen; F12 or Ctrl+F5 takes a screenshot.
WindowCommand WindowCommandForKeyDown(SDL_Keycode key, Uint16 mod);

}  // namespace klv5
