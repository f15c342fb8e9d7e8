// SPDX-License-Identifier: GPL-2.0-or-later
// The window's keys as the BIOS reports them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backends/window/sdl_keys.h"

namespace klv5 {
namespace {

// Renders a key as ASCII code, slash, scan code, both as two upper-case hex digits, so the tables
// below can state a whole keystroke as one string: Escape is "1B/01". An empty optional reads
// "none", which no keystroke can produce.
std::string Show(const std::optional<KeyStroke>& k) {
  if (!k) return "none";
  char text[16];
  std::snprintf(text, sizeof text, "%02X/%02X", k->ascii, k->scan);
  return text;
}

// An empty list gives an empty string, not "none", and the text table relies on that for input
// that types nothing.
std::string Show(const std::vector<KeyStroke>& keys) {
  std::string s;
  // The parentheses matter: + binds tighter than ?:, so without them the first key would add only
  // "" and the string would stay empty for good. Wrapping the key in an optional picks the
  // overload above.
  for (const KeyStroke& k : keys) s += (s.empty() ? "" : " ") + Show(std::optional<KeyStroke>(k));
  return s;
}

TEST(WindowKeys, KeysWithoutACharacterGiveTheirBiosCodes) {
  struct Case {
    SDL_Keycode key;
    Uint16 mod;
    const char* expected;
  };
  // A modifier may change the scan code (F1 3B, with Shift 54), the ASCII code (Ctrl+A gives 01,
  // Ctrl+Z 1A) or nothing (Ctrl+Up stays 48). The "none" rows for printable keys matter as much:
  // SDL also sends a text event for those, so a code here would type the character twice.
  const Case cases[] = {
      {SDLK_ESCAPE, KMOD_NONE, "1B/01"},
      {SDLK_RETURN, KMOD_NONE, "0D/1C"},
      {SDLK_KP_ENTER, KMOD_NONE, "0D/1C"},
      {SDLK_BACKSPACE, KMOD_NONE, "08/0E"},
      {SDLK_TAB, KMOD_NONE, "09/0F"},
      {SDLK_TAB, KMOD_LSHIFT, "00/0F"},
      {SDLK_UP, KMOD_NONE, "00/48"},
      {SDLK_DOWN, KMOD_NONE, "00/50"},
      {SDLK_LEFT, KMOD_NONE, "00/4B"},
      {SDLK_RIGHT, KMOD_NONE, "00/4D"},
      {SDLK_HOME, KMOD_NONE, "00/47"},
      {SDLK_END, KMOD_NONE, "00/4F"},
      {SDLK_PAGEUP, KMOD_NONE, "00/49"},
      {SDLK_PAGEDOWN, KMOD_NONE, "00/51"},
      {SDLK_INSERT, KMOD_NONE, "00/52"},
      {SDLK_DELETE, KMOD_NONE, "00/53"},
      {SDLK_F1, KMOD_NONE, "00/3B"},
      {SDLK_F2, KMOD_NONE, "00/3C"},
      {SDLK_F9, KMOD_NONE, "00/43"},
      {SDLK_F10, KMOD_NONE, "00/44"},
      // Shift, Ctrl and Alt forms.
      {SDLK_F1, KMOD_LSHIFT, "00/54"},
      {SDLK_F10, KMOD_RCTRL, "00/67"},
      {SDLK_F3, KMOD_LALT, "00/6A"},
      {SDLK_LEFT, KMOD_LCTRL, "00/73"},
      {SDLK_PAGEUP, KMOD_LCTRL, "00/84"},
      {SDLK_UP, KMOD_LCTRL, "00/48"},
      {SDLK_RETURN, KMOD_LCTRL, "0A/1C"},
      {SDLK_a, KMOD_LCTRL, "01/1E"},
      {SDLK_z, KMOD_RCTRL, "1A/2C"},
      // The keypad: its cursor block without Num Lock; with it the digits come as text.
      {SDLK_KP_8, KMOD_NONE, "00/48"},
      {SDLK_KP_3, KMOD_NONE, "00/51"},
      {SDLK_KP_PERIOD, KMOD_NONE, "00/53"},
      {SDLK_KP_8, KMOD_NUM, "none"},
      // Keys that type a character come as text input; keys the BIOS never reports.
      {SDLK_a, KMOD_NONE, "none"},
      {SDLK_SPACE, KMOD_NONE, "none"},
      {SDLK_a, KMOD_LSHIFT, "none"},
      {SDLK_LSHIFT, KMOD_LSHIFT, "none"},
      {SDLK_F11, KMOD_NONE, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Show(BiosKeyForKeyDown(c.key, c.mod)), c.expected) << SDL_GetKeyName(c.key) << " mod " << c.mod;
  }
}

TEST(WindowKeys, TypedTextBecomesCodePage437WithUsScanCodes) {
  struct Case {
    const char* utf8;
    const char* expected;
  };
  // Scan code 00 marks characters with no key on the US layout. A character that cannot be mapped
  // is dropped without losing its neighbours, hence two keys from three characters. That literal
  // is split because a following b would be read as another digit of the hex escape.
  const Case cases[] = {
      {"a", "61/1E"},
      {"A", "41/1E"},
      {" ", "20/39"},
      {"?", "3F/35"},
      {"\xC3\xA4", "84/00"},                // a with diaeresis, as a German layout types it
      {"\xC3\x9F", "E1/00"},                // sharp s
      {"\xC3\xA9\xC3\xB1", "82/00 A4/00"},  // two characters in one event
      {"\xC2\xA3", "9C/00"},                // pound sign
      {"\xE2\x82\xAC", ""},                 // the euro sign: code page 437 has none
      {"a\xE2\x82\xAC"
       "b",
       "61/1E 62/30"},
      {"\xC3", ""},  // a broken sequence
      {"\x7F", ""},  // control characters come as key events
  };
  for (const Case& c : cases) EXPECT_EQ(Show(BiosKeysForText(c.utf8)), c.expected) << c.utf8;
}

TEST(WindowKeys, TheWindowKeepsAltEnterF12AndCtrlF5) {
  EXPECT_EQ(WindowCommandForKeyDown(SDLK_RETURN, KMOD_LALT), WindowCommand::ToggleFullscreen);
  EXPECT_EQ(WindowCommandForKeyDown(SDLK_RETURN, KMOD_RALT), WindowCommand::ToggleFullscreen);
  // Without Alt, Enter is no window command; the first table expects it as 0D/1C.
  EXPECT_EQ(WindowCommandForKeyDown(SDLK_RETURN, KMOD_NONE), WindowCommand::None);
  EXPECT_EQ(WindowCommandForKeyDown(SDLK_F12, KMOD_NONE), WindowCommand::Screenshot);
  EXPECT_EQ(WindowCommandForKeyDown(SDLK_F5, KMOD_LCTRL), WindowCommand::Screenshot);
  // Adding Alt to Ctrl+F5 turns the screenshot into the recording switch, so the two must be told
  // apart by Alt.
  EXPECT_EQ(WindowCommandForKeyDown(SDLK_F5, KMOD_LCTRL | KMOD_LALT), WindowCommand::ToggleRecording);
  EXPECT_EQ(WindowCommandForKeyDown(SDLK_F5, KMOD_RCTRL | KMOD_RALT), WindowCommand::ToggleRecording);
  // With an unknown keycode the scancode argument alone identifies F5.
  EXPECT_EQ(WindowCommandForKeyDown(SDLK_UNKNOWN, KMOD_LCTRL | KMOD_LALT, SDL_SCANCODE_F5),
            WindowCommand::ToggleRecording);
  // F5 needs Ctrl: Alt alone is not enough.
  EXPECT_EQ(WindowCommandForKeyDown(SDLK_F5, KMOD_LALT), WindowCommand::None);
  EXPECT_EQ(WindowCommandForKeyDown(SDLK_F5, KMOD_NONE), WindowCommand::None);
  EXPECT_EQ(WindowCommandForKeyDown(SDLK_ESCAPE, KMOD_LALT), WindowCommand::None);
}

}  // namespace
}  // namespace klv5
