// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/headless/headless_script.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/pc/key_names.h"
#include "platform/render/cp437.h"

namespace klv5 {
namespace {

// Turns the text of an input script into a list of timed actions, or into one message about the
// first faulty line. ParseHeadlessScript cuts the text into lines, strips comments and hands each
// line to ParseLine, which splits it into words and picks a parser by the first one. The parsers
// share a ScriptReading: a wait moves its clock forward, and ScriptReading::Add stamps each action
// with that clock. Since waits cannot be negative, the list ends up sorted by time, with actions
// of equal time in script order. The words are views into the line and hold no text of their own.
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    // Blanks at the end of a line leave i equal to j here, so they do not add an empty word.
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

bool ValidSnapName(std::string_view name) {
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// A script as it is read: the actions so far and the virtual time the waits have reached.
struct ScriptReading {
  HeadlessScript script;
  Nanos clock = 0;
  Nanos ceiling = kDefaultUntilCeiling;

  // The time is set here and nowhere else, so a parser has to move the clock before it adds its
  // action, as ParseWait does.
  void Add(ScriptAction action) {
    action.time = clock;
    script.actions.push_back(std::move(action));
  }
};

// What is wrong with a line, if anything.
using LineFault = std::optional<std::string>;

// The next line from `pos`, without its line end; `pos` moves past it (beyond the text after
// the last line).
std::string_view NextLine(std::string_view text, std::size_t& pos) {
  std::size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(pos, end - pos);
  // For "a\nb" the first call returns "a" and leaves pos at 2; the second returns "b" and leaves
  // pos at 4, one more than the size, which ends the caller's loop.
  pos = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// A comment starts at a # that begins the line or follows a blank, so `key #` would be a
// comment too; `text a#b` keeps its #.
std::string_view WithoutComment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
  }
  return line;
}

// A number of seconds from 0 to 86400, as `wait` and `ceiling` take it.
std::optional<Nanos> ParseSeconds(std::string_view word) {
  const std::string value(word);
  char* stop = nullptr;
  const double seconds = std::strtod(value.c_str(), &stop);
  if (stop == value.c_str() || *stop != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 86400)
    return std::nullopt;
  return Nanos(std::llround(seconds * double(kNsPerSecond)));
}

// wait SECONDS: moves the clock on and marks the time.
LineFault ParseWait(const std::vector<std::string_view>& words, ScriptAction action, ScriptReading& r) {
  if (words.size() != 2) return "wait takes one number of seconds";
  const auto span = ParseSeconds(words[1]);
  if (!span) return "wait needs seconds from 0 to 86400, not '" + std::string(words[1]) + "'";
  r.clock += *span;
  action.kind = ScriptAction::Kind::Mark;
  r.Add(action);
  return std::nullopt;
}

// ceiling SECONDS: how long each `until` after it waits at most.
LineFault ParseCeiling(const std::vector<std::string_view>& words, ScriptReading& r) {
  const auto span = words.size() == 2 ? ParseSeconds(words[1]) : std::nullopt;
  if (!span || *span == 0) return "ceiling needs seconds above 0, up to 86400";
  r.ceiling = *span;
  return std::nullopt;
}

// until TEXT: everything from the first character after the verb up to the last non-blank;
// the text is matched against the screen's rows as UTF-8.
LineFault ParseUntil(std::string_view line, const std::vector<std::string_view>& words, ScriptAction action,
                     ScriptReading& r) {
  if (words.size() < 2) return "until takes the text to wait for";
  const std::size_t at = std::size_t(words[1].data() - line.data());
  std::string_view text = line.substr(at);
  while (text.back() == ' ' || text.back() == '\t') text.remove_suffix(1);
  action.kind = ScriptAction::Kind::Until;
  action.name = std::string(text);
  action.ceiling = r.ceiling;
  r.Add(action);
  return std::nullopt;
}

// key NAME or key NAME*N.
LineFault ParseKey(const std::vector<std::string_view>& words, ScriptAction action, ScriptReading& r) {
  if (words.size() != 2) return "key takes one key name";
  std::string_view name = words[1];
  int repeat = 1;
  // The last star separates the count, and a star in first place is part of the name. So "*" is
  // the star key pressed once, and "**3" is the same key three times.
  if (const auto star = name.rfind('*'); star != std::string_view::npos && star > 0) {
    const std::string_view count = name.substr(star + 1);
    const auto [p, ec] = std::from_chars(count.data(), count.data() + count.size(), repeat);
    if (ec != std::errc() || p != count.data() + count.size() || repeat < 1 || repeat > 1000)
      return "key repeat must be *1 to *1000";
    name = name.substr(0, star);
  }
  const auto key = KeyByName(name);
  if (!key) return "unknown key '" + std::string(name) + "'";
  action.kind = ScriptAction::Kind::Key;
  action.key = *key;
  // The repeats all carry the same time; a pause between presses needs a wait line between two key
  // lines.
  for (int i = 0; i < repeat; ++i) r.Add(action);
  return std::nullopt;
}

// text CHARACTERS: everything from the first character after the verb, blanks inside
// included, one keystroke each.
LineFault ParseText(std::string_view line, const std::vector<std::string_view>& words, ScriptAction action,
                    ScriptReading& r) {
  if (words.size() < 2) return "text takes the characters to type";
  const std::size_t at = std::size_t(words[1].data() - line.data());
  const std::string_view chars = line.substr(at);
  std::size_t i = 0;
  while (i < chars.size()) {
    const char32_t ch = NextUtf8(chars, i);
    const auto code = UnicodeToCp437(ch);
    if (!code) return "text has a character that code page 437 lacks";
    action.kind = ScriptAction::Kind::Key;
    action.key = KeyForCharacter(*code);
    r.Add(action);
  }
  return std::nullopt;
}

// mouse y N, or mouse BUTTON down|up.
LineFault ParseMouse(const std::vector<std::string_view>& words, ScriptAction action, ScriptReading& r) {
  if (words.size() != 3) return "mouse takes 'y N' or a button and down|up";
  if (words[1] == "y") {
    std::string_view n = words[2];
    // from_chars takes a minus sign but no plus sign, so "+8" loses its plus first.
    if (!n.empty() && n[0] == '+') n.remove_prefix(1);
    int dy = 0;
    const auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), dy);
    if (ec != std::errc() || p != n.data() + n.size() || dy < -1000 || dy > 1000)
      return "mouse y needs a number of units from -1000 to 1000";
    action.kind = ScriptAction::Kind::MouseMove;
    action.dy = dy;
  } else {
    const std::string_view b = words[1];
    if (b == "left") action.button = 0;
    else if (b == "right") action.button = 1;
    else if (b == "middle") action.button = 2;
    else return "mouse button must be left, right or middle";
    if (words[2] == "down") action.down = true;
    else if (words[2] == "up") action.down = false;
    else return "mouse button state must be down or up";
    action.kind = ScriptAction::Kind::MouseButton;
  }
  r.Add(action);
  return std::nullopt;
}

// snap NAME.
LineFault ParseSnap(const std::vector<std::string_view>& words, ScriptAction action, ScriptReading& r) {
  if (words.size() != 2 || !ValidSnapName(words[1])) return "snap takes one name of letters, digits, '_', '-' and '.'";
  action.kind = ScriptAction::Kind::Snap;
  action.name = std::string(words[1]);
  r.Add(action);
  return std::nullopt;
}

// One line (its comment removed), by its verb; a blank line adds nothing.
LineFault ParseLine(std::string_view line, int lineNo, ScriptReading& r) {
  const auto words = SplitWords(line);
  if (words.empty()) return std::nullopt;
  ScriptAction action;
  action.line = lineNo;
  const std::string_view verb = words[0];
  if (verb == "wait") return ParseWait(words, action, r);
  if (verb == "key") return ParseKey(words, action, r);
  if (verb == "text") return ParseText(line, words, action, r);
  if (verb == "mouse") return ParseMouse(words, action, r);
  if (verb == "snap") return ParseSnap(words, action, r);
  if (verb == "until") return ParseUntil(line, words, action, r);
  if (verb == "ceiling") return ParseCeiling(words, r);
  return "unknown action '" + std::string(verb) + "'";
}

}  // namespace

bool HeadlessScript::TakesSnapshots() const {
  for (const ScriptAction& a : actions) {
    if (a.kind == ScriptAction::Kind::Snap) return true;
  }
  return false;
}

std::optional<HeadlessScript> ParseHeadlessScript(std::string_view text, std::string* error) {
  ScriptReading reading;
  int lineNo = 0;
  for (std::size_t pos = 0; pos <= text.size();) {
    const std::string_view line = WithoutComment(NextLine(text, pos));
    ++lineNo;
    if (const LineFault fault = ParseLine(line, lineNo, reading)) {
      if (error) *error = std::to_string(lineNo) + ": " + *fault;
      return std::nullopt;
    }
  }
  return reading.script;
}

}  // namespace klv5
