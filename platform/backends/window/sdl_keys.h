// SPDX-License-Identifier: GPL-2.0-or-later
// The window's keyboard as the BIOS reports it: SDL key events for the keys that type no
// character, SDL text input (UTF-8, whatever the host layout) for those that do.
#pragma once

#include <SDL.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/backends/desktop/host_keys.h"

namespace klv5 {

// The keystroke of an SDL key event, by the host keyboard's table (BiosKeyForHostKey);
// nothing for a key whose character comes as text input, or that the BIOS does not report.
std::optional<KeyStroke> BiosKeyForKeyDown(SDL_Keycode key, Uint16 mod);

// Typed text goes through BiosKeysForText (host_keys.h).

// Keys that the window keeps for itself.
enum class WindowCommand { None, ToggleFullscreen, Screenshot, ToggleRecording };
// Alt+Enter switches full screen; F12 or Ctrl+F5 takes a screenshot; Ctrl+Alt+F5 starts or
// stops a recording. X servers give Ctrl+Alt+F5 the key of a console switch, so the F5 key's
// scan code counts there too.
WindowCommand WindowCommandForKeyDown(SDL_Keycode key, Uint16 mod, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN);

}  // namespace klv5
