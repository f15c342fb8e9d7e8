// SPDX-License-Identifier: GPL-2.0-or-later
// A host keyboard as the BIOS reports it, for the displays that take key events from a
// desktop (the window, the web page): each names its keys in its own way and maps them to
// these, and one table gives the BIOS codes. Keys that type a character come as text input
// instead, whatever the host's layout, and go through BiosKeysForText.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"

namespace klv5 {

// The keys in their groups, a group a line.
// clang-format off
enum class HostKey {
  Escape, Enter, KeypadEnter, Backspace, Tab,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
  Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9, KeypadPeriod,
  Letter,  // a to z, given apart: only Ctrl with a letter is a key event of its own
  Other,   // anything else: typed as text, or not a PC key
};
// clang-format on

struct HostModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool numLock = false;
};

// The keystroke of a key that types no character (Esc, Enter, Backspace, Tab, the cursor
// block, F1..F10, the keypad without Num Lock, Ctrl+letter), with the BIOS codes of its
// Shift, Ctrl or Alt form; nothing for a key whose character comes as text input, or that
// the BIOS does not report. `letter` ('a' to 'z') goes with HostKey::Letter.
std::optional<KeyStroke> BiosKeyForHostKey(HostKey key, HostModifiers mods, char letter = 0);

// The keystrokes of typed text: each character in code page 437 with the scan code of its
// US key; characters that code page 437 lacks, and control characters, are dropped.
std::vector<KeyStroke> BiosKeysForText(std::string_view utf8);

// The keys a turn of the mouse wheel types: Up for each notch away from the user (positive),
// Down for each towards, at most 10 a turn, so that a fast spin does not fill the BIOS buffer
// for seconds.
std::vector<KeyStroke> BiosKeysForWheel(int notches);

}  // namespace klv5
