// SPDX-License-Identifier: GPL-2.0-or-later
// The input script of a headless run: one action a line, `#` starts a comment.
//   wait 2.5          let 2.5 s of virtual time pass before the next action
//   key Down*3        press a key (a character, or a name: Esc Enter Tab Backspace Space Up
//                     Down Left Right Home End PgUp PgDn Ins Del F1..F10); *N repeats
//   text 22A          type these characters (UTF-8, mapped to code page 437)
//   mouse y +8        move the pointer vertically by driver units (negative: up)
//   mouse left down   press or release a button: left|right|middle down|up
//   snap NAME         write NAME.png and NAME.txt to the dump directory
//   until Main menu   hold the actions after it until the program waits for input (polls at
//                     idle or waits for a key) with a row of the screen showing this text;
//                     the waits after it count from that moment
//   ceiling 20        the longest an `until` after it waits (virtual seconds, default 60):
//                     when its text has not shown by then, the run ends (exit status 3)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"
#include "platform/pc/retrace_clock.h"

namespace klv5 {

struct ScriptAction {
  enum class Kind { Mark, Key, MouseMove, MouseButton, Snap, Until };
  Kind kind = Kind::Mark;  // Mark: the end of a wait, which keeps the script going until then
  Nanos time = 0;          // virtual time from which the action takes effect
  int line = 0;
  KeyStroke key{};
  int dy = 0;
  int button = 0;  // 0 left, 1 right, 2 middle
  bool down = false;
  std::string name;   // snapshot name, or the text an Until waits for
  Nanos ceiling = 0;  // Until: how long it waits at most
};

// How long an `until` waits for its text when no `ceiling` line says otherwise.
inline constexpr Nanos kDefaultUntilCeiling = 60 * kNsPerSecond;

struct HeadlessScript {
  std::vector<ScriptAction> actions;

  bool TakesSnapshots() const;
};

// Parses a script; on a fault returns nothing and says "LINE: what" in *error.
std::optional<HeadlessScript> ParseHeadlessScript(std::string_view text, std::string* error);

}  // namespace klv5
