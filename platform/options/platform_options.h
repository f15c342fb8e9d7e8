// SPDX-License-Identifier: GPL-2.0-or-later
// The options that choose the display and set up the emulated PC (--display, --script,
// --mouse, --record and the others): one table in platform_options.cpp, with each option's
// name, the value it takes, its help and what it sets, from which the parser, the rule that
// an option with a value needs one, and the help all come.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"

#include "platform/pc/machine.h"

namespace klv5 {

enum class Display { Default, Window, Terminal, Headless };
enum class TerminalColors { Auto, TrueColor, Palette256 };
// How the terminal draws the PC's graphics screens: as the terminal says it can (asked at
// the start), through kitty's graphics protocol, as sixel images, or in characters.
enum class TerminalGraphics { Auto, Kitty, Sixel, None };
// Where the sound card's output goes in the window and the terminal: the host's sound device
// (into nothing, with a word at the end, when there is none), or straight into nothing.
enum class HostAudio { Auto, None };

struct PlatformOptions {
  Display display = Display::Default;
  std::string scriptPath;
  std::string dumpDir;
  MachineConfig machine;
  int scale = 0;  // window: 0 = fit the desktop
  bool fullscreen = false;
  TerminalColors colors = TerminalColors::Auto;
  TerminalGraphics graphics = TerminalGraphics::Auto;
  std::string audioOut;
  HostAudio audio = HostAudio::Auto;
  std::vector<KeyStroke> keys;  // typed ahead: in the BIOS keyboard buffer before the program runs
  bool fastStart = false;
  std::string record;       // the video to record the run to (empty: none)
  int recordHeight = 1080;  // its frame height; the width is 4/3 of it
  // Said in the window's title while its last screen waits for a key (what to do about a
  // run that could not start); the program's own, not an option.
  std::string closingNote;
};

enum class OptionResult { NotMine, Taken, Malformed };

// Takes `arg` when it is one of the options above; a malformed value (for example
// --mouse=4) says what is wrong in *error.
OptionResult ParsePlatformOption(std::string_view arg, PlatformOptions& options, std::string* error);

// The help lines of these options, for --help.
std::string_view PlatformOptionsHelp();

}  // namespace klv5
