// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/window/sdl_keys.h"

#include "platform/render/cp437.h"
#include "platform/pc/key_names.h"

namespace klv5 {
namespace {

// Extended keys: plain scan code, and the codes of Shift, Ctrl and Alt with it (0: as plain).
struct ExtendedKey {
  SDL_Keycode key;
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr ExtendedKey kExtendedKeys[] = {
    {SDLK_F1, 0x3B, 0x54, 0x5E, 0x68},   {SDLK_F2, 0x3C, 0x55, 0x5F, 0x69},   {SDLK_F3, 0x3D, 0x56, 0x60, 0x6A},
    {SDLK_F4, 0x3E, 0x57, 0x61, 0x6B},   {SDLK_F5, 0x3F, 0x58, 0x62, 0x6C},   {SDLK_F6, 0x40, 0x59, 0x63, 0x6D},
    {SDLK_F7, 0x41, 0x5A, 0x64, 0x6E},   {SDLK_F8, 0x42, 0x5B, 0x65, 0x6F},   {SDLK_F9, 0x43, 0x5C, 0x66, 0x70},
    {SDLK_F10, 0x44, 0x5D, 0x67, 0x71},  {SDLK_UP, scan::kUp, 0, 0, 0},       {SDLK_DOWN, scan::kDown, 0, 0, 0},
    {SDLK_LEFT, scan::kLeft, 0, 0x73, 0}, {SDLK_RIGHT, scan::kRight, 0, 0x74, 0}, {SDLK_HOME, scan::kHome, 0, 0x77, 0},
    {SDLK_END, scan::kEnd, 0, 0x75, 0},  {SDLK_PAGEUP, scan::kPgUp, 0, 0x84, 0}, {SDLK_PAGEDOWN, scan::kPgDn, 0, 0x76, 0},
    {SDLK_INSERT, scan::kIns, 0, 0, 0},  {SDLK_DELETE, scan::kDel, 0, 0, 0},
};

// The keypad's cursor block, used while Num Lock is off (with it on the digits come as text).
constexpr struct {
  SDL_Keycode keypad, key;
} kKeypad[] = {
    {SDLK_KP_8, SDLK_UP},   {SDLK_KP_2, SDLK_DOWN},     {SDLK_KP_4, SDLK_LEFT},     {SDLK_KP_6, SDLK_RIGHT},
    {SDLK_KP_7, SDLK_HOME}, {SDLK_KP_1, SDLK_END},      {SDLK_KP_9, SDLK_PAGEUP},   {SDLK_KP_3, SDLK_PAGEDOWN},
    {SDLK_KP_0, SDLK_INSERT}, {SDLK_KP_PERIOD, SDLK_DELETE},
};

}  // namespace

std::optional<KeyStroke> BiosKeyForKeyDown(SDL_Keycode key, Uint16 mod) {
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  const bool alt = (mod & KMOD_ALT) != 0;
  if ((mod & KMOD_NUM) == 0) {
    for (const auto& k : kKeypad) {
      if (key == k.keypad) {
        key = k.key;
        break;
      }
    }
  }
  switch (key) {
    case SDLK_ESCAPE: return KeyStroke{27, scan::kEsc};
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyStroke{std::uint8_t(ctrl ? 10 : 13), scan::kEnter};
    case SDLK_BACKSPACE: return KeyStroke{std::uint8_t(ctrl ? 0x7F : 8), scan::kBackspace};
    case SDLK_TAB: return shift ? KeyStroke{0, scan::kTab} : KeyStroke{9, scan::kTab};
    default: break;
  }
  for (const ExtendedKey& k : kExtendedKeys) {
    if (key != k.key) continue;
    std::uint8_t code = k.plain;
    if (alt && k.alt) code = k.alt;
    else if (ctrl && k.ctrl) code = k.ctrl;
    else if (shift && k.shift) code = k.shift;
    return KeyStroke{0, code};
  }
  // Ctrl with a letter types a control character, which text input does not report.
  if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) {
    const KeyStroke letter = KeyForCharacter(std::uint8_t(key));
    return KeyStroke{std::uint8_t(key - SDLK_a + 1), letter.scan};
  }
  return std::nullopt;
}

std::vector<KeyStroke> BiosKeysForText(std::string_view utf8) {
  std::vector<KeyStroke> keys;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t ch = NextUtf8(utf8, i);
    if (ch < 0x20 || ch == 0x7F) continue;  // control characters come as key events
    if (const auto code = UnicodeToCp437(ch)) keys.push_back(KeyForCharacter(*code));
  }
  return keys;
}

WindowCommand WindowCommandForKeyDown(SDL_Keycode key, Uint16 mod) {
  if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (mod & KMOD_ALT)) return WindowCommand::ToggleFullscreen;
  if (key == SDLK_F12 || (key == SDLK_F5 && (mod & KMOD_CTRL))) return WindowCommand::Screenshot;
  return WindowCommand::None;
}

}  // namespace klv5
