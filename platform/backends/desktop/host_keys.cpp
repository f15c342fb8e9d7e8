// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/desktop/host_keys.h"

#include <algorithm>

#include "platform/pc/key_names.h"
#include "platform/render/cp437.h"

namespace klv5 {
namespace {

// Extended keys: plain scan code, and the codes of Shift, Ctrl and Alt with it (0: as plain).
struct ExtendedKey {
  HostKey key;
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr ExtendedKey kExtendedKeys[] = {
    {HostKey::F1, 0x3B, 0x54, 0x5E, 0x68},      {HostKey::F2, 0x3C, 0x55, 0x5F, 0x69},
    {HostKey::F3, 0x3D, 0x56, 0x60, 0x6A},      {HostKey::F4, 0x3E, 0x57, 0x61, 0x6B},
    {HostKey::F5, 0x3F, 0x58, 0x62, 0x6C},      {HostKey::F6, 0x40, 0x59, 0x63, 0x6D},
    {HostKey::F7, 0x41, 0x5A, 0x64, 0x6E},      {HostKey::F8, 0x42, 0x5B, 0x65, 0x6F},
    {HostKey::F9, 0x43, 0x5C, 0x66, 0x70},      {HostKey::F10, 0x44, 0x5D, 0x67, 0x71},
    {HostKey::Up, scan::kUp, 0, 0, 0},          {HostKey::Down, scan::kDown, 0, 0, 0},
    {HostKey::Left, scan::kLeft, 0, 0x73, 0},   {HostKey::Right, scan::kRight, 0, 0x74, 0},
    {HostKey::Home, scan::kHome, 0, 0x77, 0},   {HostKey::End, scan::kEnd, 0, 0x75, 0},
    {HostKey::PageUp, scan::kPgUp, 0, 0x84, 0}, {HostKey::PageDown, scan::kPgDn, 0, 0x76, 0},
    {HostKey::Insert, scan::kIns, 0, 0, 0},     {HostKey::Delete, scan::kDel, 0, 0, 0},
};

// The keypad's cursor block, used while Num Lock is off (with it on the digits come as text).
constexpr struct {
  HostKey keypad, key;
} kKeypad[] = {
    {HostKey::Keypad8, HostKey::Up},     {HostKey::Keypad2, HostKey::Down},
    {HostKey::Keypad4, HostKey::Left},   {HostKey::Keypad6, HostKey::Right},
    {HostKey::Keypad7, HostKey::Home},   {HostKey::Keypad1, HostKey::End},
    {HostKey::Keypad9, HostKey::PageUp}, {HostKey::Keypad3, HostKey::PageDown},
    {HostKey::Keypad0, HostKey::Insert}, {HostKey::KeypadPeriod, HostKey::Delete},
};

}  // namespace

// Tries the keypad translation first, then the keys with fixed characters, the extended table and
// last Ctrl with a letter. The order matters at the start: a keypad key must become its cursor key
// before the table is searched.
std::optional<KeyStroke> BiosKeyForHostKey(HostKey key, HostModifiers mods, char letter) {
  if (!mods.numLock) {
    for (const auto& k : kKeypad) {
      if (key == k.keypad) {
        // From here Keypad7 is Home and takes Home's Ctrl code too. With Num Lock on no later step
        // knows the key, so it ends as nullopt and its digit comes through BiosKeysForText.
        key = k.key;
        break;
      }
    }
  }
  switch (key) {
    case HostKey::Escape: return KeyStroke{27, scan::kEsc};
    case HostKey::Enter:
    case HostKey::KeypadEnter: return KeyStroke{std::uint8_t(mods.ctrl ? 10 : 13), scan::kEnter};
    case HostKey::Backspace: return KeyStroke{std::uint8_t(mods.ctrl ? 0x7F : 8), scan::kBackspace};
    // Shift+Tab carries character 0, so only the scan code tells the program which key it was.
    case HostKey::Tab: return mods.shift ? KeyStroke{0, scan::kTab} : KeyStroke{9, scan::kTab};
    default: break;
  }
  for (const ExtendedKey& k : kExtendedKeys) {
    if (key != k.key) continue;
    std::uint8_t code = k.plain;
    // Alt goes before Ctrl and Ctrl before Shift, but a 0 in the table passes the choice on:
    // Ctrl+Alt+Left has no Alt code and gives 0x73, while Shift+Left falls through to the plain
    // code.
    if (mods.alt && k.alt) code = k.alt;
    else if (mods.ctrl && k.ctrl) code = k.ctrl;
    else if (mods.shift && k.shift) code = k.shift;
    return KeyStroke{0, code};
  }
  // Ctrl with a letter types a control character, which text input does not report.
  if (key == HostKey::Letter && mods.ctrl && !mods.alt && letter >= 'a' && letter <= 'z') {
    // Only the scan code is used from this keystroke. The character is the letter's place in the
    // alphabet, so Ctrl+C gives 3 with the scan code of C.
    const KeyStroke typed = KeyForCharacter(std::uint8_t(letter));
    return KeyStroke{std::uint8_t(letter - 'a' + 1), typed.scan};
  }
  return std::nullopt;
}

std::vector<KeyStroke> BiosKeysForText(std::string_view utf8) {
  std::vector<KeyStroke> keys;
  std::size_t i = 0;
  while (i < utf8.size()) {
    // NextUtf8 moves i past what it decodes. The loop has no other step, so it relies on that to
    // end.
    const char32_t ch = NextUtf8(utf8, i);
    if (ch < 0x20 || ch == 0x7F) continue;  // control characters come as key events
    if (const auto code = UnicodeToCp437(ch)) keys.push_back(KeyForCharacter(*code));
  }
  return keys;
}

std::vector<KeyStroke> BiosKeysForWheel(int notches) {
  constexpr int kMaxWheelKeys = 10;
  const KeyStroke key{0, notches > 0 ? scan::kUp : scan::kDown};
  // The count is the size of the turn whatever its direction: -3 gives three Downs and 15 gives
  // ten Ups. For 0 the list is empty, so the direction chosen above does not matter.
  return std::vector<KeyStroke>(std::size_t(std::min(notches < 0 ? -notches : notches, kMaxWheelKeys)), key);
}

}  // namespace klv5
