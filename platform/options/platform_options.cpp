// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/options/platform_options.h"

#include <string>

#include "platform/pc/key_names.h"

namespace klv5 {
namespace {

bool TakeValue(std::string_view arg, std::string_view name, std::string_view& value) {
  if (arg.size() <= name.size() || arg.substr(0, name.size()) != name || arg[name.size()] != '=') return false;
  value = arg.substr(name.size() + 1);
  return true;
}

}  // namespace

OptionResult ParsePlatformOption(std::string_view arg, PlatformOptions& o, std::string* error) {
  std::string_view v;
  auto malformed = [&](std::string what) {
    if (error) *error = std::move(what);
    return OptionResult::Malformed;
  };
  if (TakeValue(arg, "--display", v)) {
    if (v == "window") o.display = Display::Window;
    else if (v == "terminal") o.display = Display::Terminal;
    else if (v == "headless") o.display = Display::Headless;
    else return malformed("--display takes window, terminal or headless, not '" + std::string(v) + "'");
    return OptionResult::Taken;
  }
  if (TakeValue(arg, "--script", v)) {
    if (v.empty()) return malformed("--script needs a file name");
    o.scriptPath = std::string(v);
    return OptionResult::Taken;
  }
  if (TakeValue(arg, "--dump-dir", v)) {
    if (v.empty()) return malformed("--dump-dir needs a directory");
    o.dumpDir = std::string(v);
    return OptionResult::Taken;
  }
  if (TakeValue(arg, "--mouse", v)) {
    if (v == "none") o.machine.mouse = MouseKind::None;
    else if (v == "2") o.machine.mouse = MouseKind::TwoButtons;
    else if (v == "3") o.machine.mouse = MouseKind::ThreeButtons;
    else return malformed("--mouse takes none, 2 or 3, not '" + std::string(v) + "'");
    return OptionResult::Taken;
  }
  if (TakeValue(arg, "--cpu", v)) {
    if (v == "286") o.machine.cpu = CpuModel::i286;
    else if (v == "386") o.machine.cpu = CpuModel::i386;
    else return malformed("--cpu takes 286 or 386, not '" + std::string(v) + "'");
    return OptionResult::Taken;
  }
  if (TakeValue(arg, "--scale", v)) {
    if (v.size() != 1 || v[0] < '1' || v[0] > '8') return malformed("--scale takes a whole number from 1 to 8, not '" + std::string(v) + "'");
    o.scale = v[0] - '0';
    return OptionResult::Taken;
  }
  if (arg == "--fullscreen") {
    o.fullscreen = true;
    return OptionResult::Taken;
  }
  if (TakeValue(arg, "--colors", v)) {
    if (v == "truecolor") o.colors = TerminalColors::TrueColor;
    else if (v == "256") o.colors = TerminalColors::Palette256;
    else return malformed("--colors takes truecolor or 256, not '" + std::string(v) + "'");
    return OptionResult::Taken;
  }
  if (TakeValue(arg, "--graphics", v)) {
    if (v == "auto") o.graphics = TerminalGraphics::Auto;
    else if (v == "kitty") o.graphics = TerminalGraphics::Kitty;
    else if (v == "sixel") o.graphics = TerminalGraphics::Sixel;
    else if (v == "none") o.graphics = TerminalGraphics::None;
    else return malformed("--graphics takes auto, kitty, sixel or none, not '" + std::string(v) + "'");
    return OptionResult::Taken;
  }
  if (TakeValue(arg, "--audio-out", v)) {
    if (v.empty()) return malformed("--audio-out needs a file name");
    o.audioOut = std::string(v);
    return OptionResult::Taken;
  }
  if (TakeValue(arg, "--audio", v)) {
    if (v == "auto") o.audio = HostAudio::Auto;
    else if (v == "none") o.audio = HostAudio::None;
    else return malformed("--audio takes auto or none, not '" + std::string(v) + "'");
    return OptionResult::Taken;
  }
  if (TakeValue(arg, "--keys", v)) {
    // Key names as a script's key action takes them, each with an optional *N, by commas.
    std::vector<KeyStroke> keys;
    while (!v.empty()) {
      const std::size_t comma = v.find(',');
      std::string_view item = v.substr(0, comma);
      v = comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1);
      int repeat = 1;
      if (const std::size_t star = item.rfind('*'); star != std::string_view::npos && star > 0) {
        const std::string count(item.substr(star + 1));
        if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos || count.size() > 2)
          return malformed("--keys: '" + std::string(item) + "' repeats a key by a number from 1 to 99");
        repeat = std::stoi(count);
        item = item.substr(0, star);
      }
      const auto key = KeyByName(item);
      if (!key || repeat < 1) return malformed("--keys: no key is named '" + std::string(item) + "'");
      for (int i = 0; i < repeat; ++i) keys.push_back(*key);
    }
    if (keys.empty() || keys.size() > std::size_t(KeyboardBuffer::kCapacity))
      return malformed("--keys takes 1 to 15 keys, as many as the keyboard buffer holds");
    o.keys = std::move(keys);
    return OptionResult::Taken;
  }
  if (TakeValue(arg, "--record", v)) {
    if (v.empty()) return malformed("--record needs a file name");
    o.record = std::string(v);
    return OptionResult::Taken;
  }
  if (TakeValue(arg, "--record-height", v)) {
    const std::string n(v);
    if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(n) < 200 || std::stoi(n) > 4320 || std::stoi(n) % 2 != 0)
      return malformed("--record-height takes an even number from 200 to 4320, not '" + n + "'");
    o.recordHeight = std::stoi(n);
    return OptionResult::Taken;
  }
  if (arg == "--fast-start") {
    o.fastStart = true;
    return OptionResult::Taken;
  }
  for (std::string_view name : {"--display", "--script", "--dump-dir", "--mouse", "--cpu", "--scale", "--colors",
                                "--graphics", "--audio-out", "--audio", "--keys", "--record", "--record-height"}) {
    if (arg == name) return malformed(std::string(name) + " needs a value: " + std::string(name) + "=...");
  }
  return OptionResult::NotMine;
}

std::string_view PlatformOptionsHelp() {
  return "  --display=window|terminal|headless  where the PC's screen is shown\n"
         "  --script=FILE        headless: the input script (keys, mouse, waits, snapshots)\n"
         "  --dump-dir=DIR       headless: where snapshots and the exit screen go\n"
         "  --mouse=none|2|3     the mouse driver: none, or a 2- or 3-button mouse (default 2)\n"
         "  --cpu=286|386        the processor the PC has (default 386)\n"
         "  --scale=N            window: start at N times the native size (1 to 8)\n"
         "  --fullscreen         window: start full screen (Alt+Enter switches)\n"
         "  --colors=truecolor|256  terminal: the colour escapes to use (default: from COLORTERM)\n"
         "  --graphics=auto|kitty|sixel|none  terminal: the graphics screens and the Ansi/2 style's\n"
         "                       as pixels, through kitty's protocol or as sixel images, or in\n"
         "                       characters (none); auto asks the terminal at the start (default)\n"
         "  --audio-out=FILE.wav record the sound card's output (headless: in virtual time)\n"
         "  --audio=auto|none    window, terminal: auto plays the music on the host's sound device,\n"
         "                       or unheard (said at the end) where there is none; none never opens\n"
         "                       the device (default auto); either way the music reaches\n"
         "                       --audio-out and --record\n"
         "  --keys=KEYS          keys waiting in the keyboard buffer at power-on, by commas, named as\n"
         "                       in a script (Down*2,Enter): up to 15\n"
         "  --record=FILE        a video of the run: .mkv lossless (FFV1, FLAC, every retrace),\n"
         "                       .mp4 (H.264, AAC) or .webm (VP9, Opus) at 60 frames a second\n"
         "  --record-height=N    the video's height (default 1080: 1440x1080)\n"
         "  --fast-start         window, terminal: the start runs without waiting, until the program\n"
         "                       first waits for input\n";
}

}  // namespace klv5
