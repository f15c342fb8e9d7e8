// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/web/web_keys.h"

namespace klv5 {
namespace {

// Turns a browser key event into a BIOS keystroke in two steps. WebHostKey maps the event's code
// to a HostKey, by pattern for letters and by this table for the named keys. BiosKeyForWebKey then
// unpacks the modifier bits and hands both to BiosKeyForHostKey, which picks the keystroke. No
// state is kept between calls.
constexpr struct {
  std::string_view code;
  HostKey key;
} kKeys[] = {
    {"Escape", HostKey::Escape},
    {"Enter", HostKey::Enter},
    {"NumpadEnter", HostKey::KeypadEnter},
    {"Backspace", HostKey::Backspace},
    {"Tab", HostKey::Tab},
    {"F1", HostKey::F1},
    {"F2", HostKey::F2},
    {"F3", HostKey::F3},
    {"F4", HostKey::F4},
    {"F5", HostKey::F5},
    {"F6", HostKey::F6},
    {"F7", HostKey::F7},
    {"F8", HostKey::F8},
    {"F9", HostKey::F9},
    {"F10", HostKey::F10},
    {"ArrowUp", HostKey::Up},
    {"ArrowDown", HostKey::Down},
    {"ArrowLeft", HostKey::Left},
    {"ArrowRight", HostKey::Right},
    {"Home", HostKey::Home},
    {"End", HostKey::End},
    {"PageUp", HostKey::PageUp},
    {"PageDown", HostKey::PageDown},
    {"Insert", HostKey::Insert},
    {"Delete", HostKey::Delete},
    {"Numpad0", HostKey::Keypad0},
    {"Numpad1", HostKey::Keypad1},
    {"Numpad2", HostKey::Keypad2},
    {"Numpad3", HostKey::Keypad3},
    {"Numpad4", HostKey::Keypad4},
    {"Numpad5", HostKey::Keypad5},
    {"Numpad6", HostKey::Keypad6},
    {"Numpad7", HostKey::Keypad7},
    {"Numpad8", HostKey::Keypad8},
    {"Numpad9", HostKey::Keypad9},
    {"NumpadDecimal", HostKey::KeypadPeriod},
};

}  // namespace

HostKey WebHostKey(std::string_view code, char* letter) {
  // The length test comes first so that code[3] exists. "KeyQ" gives 'q'; "Key1" fails the range,
  // is not in the table either and ends as Other.
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    if (letter) *letter = char(code[3] - 'A' + 'a');
    return HostKey::Letter;
  }
  for (const auto& k : kKeys) {
    if (k.code == code) return k.key;
  }
  return HostKey::Other;
}

std::optional<KeyStroke> BiosKeyForWebKey(std::string_view code, int modifiers) {
  char letter = 0;
  const HostKey key = WebHostKey(code, &letter);
  // Codes outside the table, such as "Digit1", stop here and give no keystroke.
  if (key == HostKey::Other) return std::nullopt;
  // Modifiers of 5 (1 + 4) mean Shift and Alt are down, Ctrl and Num Lock not.
  const HostModifiers mods{(modifiers & kWebShift) != 0, (modifiers & kWebCtrl) != 0, (modifiers & kWebAlt) != 0,
                           (modifiers & kWebNumLock) != 0};
  return BiosKeyForHostKey(key, mods, letter);
}

}  // namespace klv5
