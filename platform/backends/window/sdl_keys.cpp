// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/window/sdl_keys.h"

namespace klv5 {
namespace {

// Sorts SDL key presses into window commands and BIOS keystrokes. WindowCommandForKeyDown picks
// out the combinations the window acts on, and the window backend asks it first, so those never
// reach the program. What is left goes to BiosKeyForKeyDown, which finds the HostKey here and lets
// BiosKeyForHostKey apply the modifiers.
constexpr struct {
  SDL_Keycode sdl;
  HostKey key;
} kKeys[] = {
    {SDLK_ESCAPE, HostKey::Escape},
    {SDLK_RETURN, HostKey::Enter},
    {SDLK_KP_ENTER, HostKey::KeypadEnter},
    {SDLK_BACKSPACE, HostKey::Backspace},
    {SDLK_TAB, HostKey::Tab},
    {SDLK_F1, HostKey::F1},
    {SDLK_F2, HostKey::F2},
    {SDLK_F3, HostKey::F3},
    {SDLK_F4, HostKey::F4},
    {SDLK_F5, HostKey::F5},
    {SDLK_F6, HostKey::F6},
    {SDLK_F7, HostKey::F7},
    {SDLK_F8, HostKey::F8},
    {SDLK_F9, HostKey::F9},
    {SDLK_F10, HostKey::F10},
    {SDLK_UP, HostKey::Up},
    {SDLK_DOWN, HostKey::Down},
    {SDLK_LEFT, HostKey::Left},
    {SDLK_RIGHT, HostKey::Right},
    {SDLK_HOME, HostKey::Home},
    {SDLK_END, HostKey::End},
    {SDLK_PAGEUP, HostKey::PageUp},
    {SDLK_PAGEDOWN, HostKey::PageDown},
    {SDLK_INSERT, HostKey::Insert},
    {SDLK_DELETE, HostKey::Delete},
    {SDLK_KP_0, HostKey::Keypad0},
    {SDLK_KP_1, HostKey::Keypad1},
    {SDLK_KP_2, HostKey::Keypad2},
    {SDLK_KP_3, HostKey::Keypad3},
    {SDLK_KP_4, HostKey::Keypad4},
    {SDLK_KP_5, HostKey::Keypad5},
    {SDLK_KP_6, HostKey::Keypad6},
    {SDLK_KP_7, HostKey::Keypad7},
    {SDLK_KP_8, HostKey::Keypad8},
    {SDLK_KP_9, HostKey::Keypad9},
    {SDLK_KP_PERIOD, HostKey::KeypadPeriod},
};

}  // namespace

std::optional<KeyStroke> BiosKeyForKeyDown(SDL_Keycode key, Uint16 mod) {
  // Each mask covers the left and right key, so either one counts.
  const HostModifiers mods{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0,
                           (mod & KMOD_NUM) != 0};
  // SDL's codes for letters are their lower-case ASCII values, so the cast loses nothing: SDLK_c
  // is 99, 'c'.
  if (key >= SDLK_a && key <= SDLK_z) return BiosKeyForHostKey(HostKey::Letter, mods, char(key));
  for (const auto& k : kKeys) {
    if (k.sdl == key) return BiosKeyForHostKey(k.key, mods);
  }
  return std::nullopt;
}

WindowCommand WindowCommandForKeyDown(SDL_Keycode key, Uint16 mod, SDL_Scancode scancode) {
  if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (mod & KMOD_ALT)) return WindowCommand::ToggleFullscreen;
  // Must stay ahead of the screenshot test, which ignores Alt: Ctrl+Alt+F5 would match its Ctrl+F5
  // case and never toggle a recording.
  if ((key == SDLK_F5 || scancode == SDL_SCANCODE_F5) && (mod & KMOD_CTRL) && (mod & KMOD_ALT))
    return WindowCommand::ToggleRecording;
  // F12 counts with any modifiers, but F5 without Ctrl falls through and stays a key for the
  // program.
  if (key == SDLK_F12 || (key == SDLK_F5 && (mod & KMOD_CTRL))) return WindowCommand::Screenshot;
  return WindowCommand::None;
}

}  // namespace klv5
