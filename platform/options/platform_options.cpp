// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/options/platform_options.h"

#include <optional>
#include <string>

#include "platform/pc/key_names.h"

namespace klv5 {
namespace {

// What is wrong with an option's value, if anything.
using ValueFault = std::optional<std::string>;

// One option: its name; the value it takes, as the help writes it (empty for a switch, which
// takes none); its help, whose lines after the first start at the help's column; and what
// it does with its value.
struct PlatformOption {
  std::string_view name;
  std::string_view value;
  std::string_view help;
  // Gives back nullopt when the value is good, otherwise the message for the user. Each of these
  // functions sets its field only once the value has passed, so a malformed option leaves `o` as
  // it was.
  ValueFault (*take)(std::string_view value, PlatformOptions& o);

  // The help text doubles as the switch marker: an entry whose value text is left empty is parsed
  // as a switch, and would refuse any "=...".
  bool IsSwitch() const { return value.empty(); }
};

// The tail of a fault message, quoting the rejected value: for "4" it gives ", not '4'".
std::string Not(std::string_view value) { return ", not '" + std::string(value) + "'"; }

// Matches are exact and case-sensitive, so "Window" is refused. Display::Default cannot be asked
// for by name; it stays only when the option is not given.
ValueFault TakeDisplay(std::string_view v, PlatformOptions& o) {
  if (v == "window") o.display = Display::Window;
  else if (v == "terminal") o.display = Display::Terminal;
  else if (v == "headless") o.display = Display::Headless;
  else return "--display takes window, terminal or headless" + Not(v);
  return std::nullopt;
}

ValueFault TakeScript(std::string_view v, PlatformOptions& o) {
  // Reached by "--script=" with nothing after the sign; a bare "--script" is refused earlier, in
  // ParsePlatformOption.
  if (v.empty()) return "--script needs a file name";
  o.scriptPath = std::string(v);
  return std::nullopt;
}

ValueFault TakeDumpDir(std::string_view v, PlatformOptions& o) {
  if (v.empty()) return "--dump-dir needs a directory";
  o.dumpDir = std::string(v);
  return std::nullopt;
}

ValueFault TakeMouse(std::string_view v, PlatformOptions& o) {
  if (v == "none") o.machine.mouse = MouseKind::None;
  else if (v == "2") o.machine.mouse = MouseKind::TwoButtons;
  else if (v == "3") o.machine.mouse = MouseKind::ThreeButtons;
  else return "--mouse takes none, 2 or 3" + Not(v);
  return std::nullopt;
}

ValueFault TakeCpu(std::string_view v, PlatformOptions& o) {
  if (v == "286") o.machine.cpu = CpuModel::i286;
  else if (v == "386") o.machine.cpu = CpuModel::i386;
  else return "--cpu takes 286 or 386" + Not(v);
  return std::nullopt;
}

ValueFault TakeScale(std::string_view v, PlatformOptions& o) {
  // The size test comes first, so v[0] is not read from an empty value, and "10" or "2x" is
  // refused instead of being read by its first digit.
  if (v.size() != 1 || v[0] < '1' || v[0] > '8') return "--scale takes a whole number from 1 to 8" + Not(v);
  // A single digit is left by now: '3' - '0' gives 3. The field's 0, which fits the desktop,
  // cannot be reached from here.
  o.scale = v[0] - '0';
  return std::nullopt;
}

// A switch has no value to check, so this cannot fail; the parameter is there to fit the table's
// function type.
ValueFault TakeFullscreen(std::string_view, PlatformOptions& o) {
  o.fullscreen = true;
  return std::nullopt;
}

ValueFault TakeColors(std::string_view v, PlatformOptions& o) {
  if (v == "truecolor") o.colors = TerminalColors::TrueColor;
  else if (v == "256") o.colors = TerminalColors::Palette256;
  else return "--colors takes truecolor or 256" + Not(v);
  return std::nullopt;
}

ValueFault TakeGraphics(std::string_view v, PlatformOptions& o) {
  if (v == "auto") o.graphics = TerminalGraphics::Auto;
  else if (v == "kitty") o.graphics = TerminalGraphics::Kitty;
  else if (v == "sixel") o.graphics = TerminalGraphics::Sixel;
  else if (v == "none") o.graphics = TerminalGraphics::None;
  else return "--graphics takes auto, kitty, sixel or none" + Not(v);
  return std::nullopt;
}

ValueFault TakeAudioOut(std::string_view v, PlatformOptions& o) {
  if (v.empty()) return "--audio-out needs a file name";
  o.audioOut = std::string(v);
  return std::nullopt;
}

ValueFault TakeAudio(std::string_view v, PlatformOptions& o) {
  if (v == "auto") o.audio = HostAudio::Auto;
  else if (v == "none") o.audio = HostAudio::None;
  else return "--audio takes auto or none" + Not(v);
  return std::nullopt;
}

// Key names as a script's key action takes them, each with an optional *N, by commas.
ValueFault TakeKeys(std::string_view v, PlatformOptions& o) {
  // Collected apart from `o`, so that a fault in a later item does not leave half a list there.
  std::vector<KeyStroke> keys;
  // Takes one item off the front each round. "Down*2,Enter" gives the item "Down*2" and leaves
  // "Enter", and ends as three keys. A comma at the very end leaves nothing and is accepted; an
  // empty item before a comma reaches KeyByName and is refused.
  while (!v.empty()) {
    const std::size_t comma = v.find(',');
    // Without a comma, `comma` is npos and substr takes all that is left.
    std::string_view item = v.substr(0, comma);
    v = comma == std::string_view::npos ? std::string_view() : v.substr(comma + 1);
    int repeat = 1;
    // The last star counts, and one in first place is the key itself: "*" is a single star key,
    // and "**3" is that key three times.
    if (const std::size_t star = item.rfind('*'); star != std::string_view::npos && star > 0) {
      const std::string count(item.substr(star + 1));
      // Only digits, and two at most, get past this, so std::stoi below can neither throw nor
      // overflow.
      if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos || count.size() > 2)
        return "--keys: '" + std::string(item) + "' repeats a key by a number from 1 to 99";
      repeat = std::stoi(count);
      item = item.substr(0, star);
    }
    const auto key = KeyByName(item);
    if (!key || repeat < 1) return "--keys: no key is named '" + std::string(item) + "'";
    for (int i = 0; i < repeat; ++i) keys.push_back(*key);
  }
  // Checked after the repeats are spread out, so "Down*16" is too long although it is one item. An
  // empty value ends here too, as the loop never ran.
  if (keys.empty() || keys.size() > std::size_t(KeyboardBuffer::kCapacity))
    return "--keys takes 1 to 15 keys, as many as the keyboard buffer holds";
  o.keys = std::move(keys);
  return std::nullopt;
}

ValueFault TakeRecord(std::string_view v, PlatformOptions& o) {
  if (v.empty()) return "--record needs a file name";
  o.record = std::string(v);
  return std::nullopt;
}

ValueFault TakeRecordHeight(std::string_view v, PlatformOptions& o) {
  const std::string n(v);
  // The length and digit tests must stay ahead of std::stoi: the || stops at the first that holds,
  // so an empty, non-numeric or very long value is never converted. 1080 passes; 1081 fails as odd
  // and 198 as too low.
  if (n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos || std::stoi(n) < 200 ||
      std::stoi(n) > 4320 || std::stoi(n) % 2 != 0)
    return "--record-height takes an even number from 200 to 4320, not '" + n + "'";
  o.recordHeight = std::stoi(n);
  return std::nullopt;
}

ValueFault TakeFastStart(std::string_view, PlatformOptions& o) {
  o.fastStart = true;
  return std::nullopt;
}

// Every option, in the order of the help.
constexpr PlatformOption kOptions[] = {
    {"--display", "window|terminal|headless", "where the PC's screen is shown", TakeDisplay},
    {"--script", "FILE", "headless: the input script (keys, mouse, waits, snapshots)", TakeScript},
    {"--dump-dir", "DIR", "headless: where snapshots and the exit screen go", TakeDumpDir},
    {"--mouse", "none|2|3", "the mouse driver: none, or a 2- or 3-button mouse (default 2)", TakeMouse},
    {"--cpu", "286|386", "the processor the PC has (default 386)", TakeCpu},
    {"--scale", "N", "window: start at N times the native size (1 to 8)", TakeScale},
    {"--fullscreen", "", "window: start full screen (Alt+Enter switches)", TakeFullscreen},
    {"--colors", "truecolor|256", "terminal: the colour escapes to use (default: from COLORTERM)", TakeColors},
    {"--graphics", "auto|kitty|sixel|none",
     "terminal: the graphics screens and the Ansi/2 style's\n"
     "as pixels, through kitty's protocol or as sixel images, or in\n"
     "characters (none); auto asks the terminal at the start (default)",
     TakeGraphics},
    {"--audio-out", "FILE.wav", "record the sound card's output (headless: in virtual time)", TakeAudioOut},
    {"--audio", "auto|none",
     "window, terminal: auto plays the music on the host's sound device,\n"
     "or unheard (said at the end) where there is none; none never opens\n"
     "the device (default auto); either way the music reaches\n"
     "--audio-out and --record",
     TakeAudio},
    {"--keys", "KEYS",
     "keys waiting in the keyboard buffer at power-on, by commas, named as\n"
     "in a script (Down*2,Enter): up to 15",
     TakeKeys},
    {"--record", "FILE",
     "a video of the run: .mkv lossless (FFV1, FLAC, every retrace),\n"
     ".mp4 (H.264, AAC) or .webm (VP9, Opus) at 60 frames a second",
     TakeRecord},
    {"--record-height", "N", "the video's height (default 1080: 1440x1080)", TakeRecordHeight},
    {"--fast-start", "",
     "window, terminal: the start runs without waiting, until the program\n"
     "first waits for input",
     TakeFastStart},
};

// The column where the help of every option starts; an option written wider than that
// keeps two blanks before its help.
constexpr std::size_t kHelpColumn = 23;

// Builds one option's help entry, ending in a line feed. "  --script=FILE" is 15 characters, so 8
// blanks bring its help to column 23; "  --display=window|terminal|headless" is 36 and gets just
// two blanks.
std::string HelpOf(const PlatformOption& option) {
  std::string line = "  " + std::string(option.name);
  if (!option.IsSwitch()) line += "=" + std::string(option.value);
  line += line.size() < kHelpColumn ? std::string(kHelpColumn - line.size(), ' ') : std::string("  ");
  for (const char c : option.help) {
    line += c;
    // Continuation lines are indented here, so the table's texts carry bare line feeds.
    if (c == '\n') line += std::string(kHelpColumn, ' ');
  }
  return line + "\n";
}

}  // namespace

// Tries the table in order and stops at the first option that accepts or faults `arg`. `error` may
// be null, and is written only for Malformed.
OptionResult ParsePlatformOption(std::string_view arg, PlatformOptions& o, std::string* error) {
  for (const PlatformOption& option : kOptions) {
    // A prefix match alone proves nothing: "--audio-out=x.wav" also starts with "--audio". What
    // follows the name decides below.
    if (!arg.starts_with(option.name)) continue;
    const std::string_view rest = arg.substr(option.name.size());
    ValueFault fault;
    if (option.IsSwitch()) {
      // A switch with anything behind it, such as "--fullscreen=1", is not taken, and ends as
      // NotMine unless another entry matches.
      if (!rest.empty()) continue;
      fault = option.take(rest, o);
    } else if (rest.empty()) {
      fault = std::string(option.name) + " needs a value: " + std::string(option.name) + "=...";
    } else if (rest[0] == '=') {
      // Only the first '=' is cut off, so a file name may contain others. The value may be empty
      // here; the option's own function judges that.
      fault = option.take(rest.substr(1), o);
    } else {
      // The name is only the start of a longer one ("--record" in "--record-height=720"), so the
      // search goes on to the later entries.
      continue;
    }
    if (!fault) return OptionResult::Taken;
    if (error) *error = std::move(*fault);
    return OptionResult::Malformed;
  }
  return OptionResult::NotMine;
}

std::string_view PlatformOptionsHelp() {
  // Built once, at the first call, and kept for the life of the program, which is what lets the
  // returned view stay valid.
  static const std::string help = [] {
    std::string all;
    for (const PlatformOption& option : kOptions) all += HelpOf(option);
    return all;
  }();
  return help;
}

}  // namespace klv5
