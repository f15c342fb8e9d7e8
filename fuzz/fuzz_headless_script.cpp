// SPDX-License-Identifier: GPL-2.0-or-later
// Headless input scripts (--script=FILE): any bytes as the script. A script that is taken
// gives actions in time order, each from a line of the script and with values in their
// ranges; one that is refused says "LINE: what" with a line of the script. The same script
// with CR LF line ends gives the same actions or the same message.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/backends/headless/headless_script.h"

namespace {

// Parses the input once as given, holds the result against a line count taken here, then parses a
// CR LF copy and compares the two results. An accepted script has its actions walked in order,
// while a refused one has the line number read back out of its message. Each property goes through
// Check, which aborts on failure, so later steps can rely on the earlier ones. Nothing is kept
// from one input to the next.
constexpr const char* kTarget = "fuzz_headless_script";

struct Result {
  std::optional<klv5::HeadlessScript> script;
  std::string error;
};

Result Parse(std::string_view text) {
  Result r;
  r.script = klv5::ParseHeadlessScript(text, &r.error);
  return r;
}

// The line number of a "LINE: what" message, or 0 when it is not one.
int MessageLine(const std::string& message) {
  std::size_t i = 0;
  int line = 0;
  // The cap keeps `line` at 9999999 or less, so the int cannot overflow; a longer number leaves a
  // digit where the colon must be and gives 0.
  while (i < message.size() && message[i] >= '0' && message[i] <= '9' && line < 1000000)
    line = line * 10 + (message[i++] - '0');
  // Some text must follow the separator: "12: x" gives 12, but "12: " gives 0.
  if (i == 0 || message.compare(i, 2, ": ") != 0 || i + 2 >= message.size()) return 0;
  return line;
}

// The source line is compared too, since adding carriage returns moves no action to another line.
bool SameAction(const klv5::ScriptAction& a, const klv5::ScriptAction& b) {
  return a.kind == b.kind && a.time == b.time && a.line == b.line && a.key.ascii == b.key.ascii &&
         a.key.scan == b.key.scan && a.dy == b.dy && a.button == b.button && a.down == b.down && a.name == b.name &&
         a.ceiling == b.ceiling;
}

// Takes 1 to 100 characters without a leading dot; a slash is refused, so a name cannot lead into
// another directory.
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

void CheckScript(const klv5::HeadlessScript& script, int lines) {
  using klv5::ScriptAction;
  using klv5::fuzz::Check;
  // Starting from 0 also rejects a negative first time; equal times pass.
  klv5::Nanos last = 0;
  bool snaps = false;
  for (const ScriptAction& a : script.actions) {
    Check(a.time >= last, kTarget, "an action at line " + std::to_string(a.line) + " goes back in time");
    last = a.time;
    Check(a.line >= 1 && a.line <= lines, kTarget, "an action from line " + std::to_string(a.line));
    switch (a.kind) {
      case ScriptAction::Kind::Mark: break;
      case ScriptAction::Kind::Key: break;
      case ScriptAction::Kind::MouseMove:
        Check(a.dy >= -1000 && a.dy <= 1000, kTarget, "a mouse move of " + std::to_string(a.dy));
        break;
      case ScriptAction::Kind::MouseButton:
        Check(a.button >= 0 && a.button <= 2, kTarget, "mouse button " + std::to_string(a.button));
        break;
      case ScriptAction::Kind::Snap:
        Check(ValidName(a.name), kTarget, "a snapshot named '" + a.name + "'");
        snaps = true;
        break;
      case ScriptAction::Kind::Until:
        // Zero fails, while exactly 86400 seconds passes.
        Check(a.ceiling > 0 && a.ceiling <= 86400 * klv5::kNsPerSecond, kTarget,
              "an until with a ceiling of " + std::to_string(a.ceiling) + " ns");
        // The empty test must come first, because back() on an empty string is undefined.
        Check(
            !a.name.empty() && a.name.find('\n') == std::string::npos && a.name.back() != ' ' && a.name.back() != '\t',
            kTarget, "an until waiting for '" + a.name + "'");
        break;
    }
  }
  Check(script.TakesSnapshots() == snaps, kTarget, "TakesSnapshots disagrees with the actions");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using klv5::fuzz::Check;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Counting from 1 gives an empty script one line, and "a\n" two, so a message may name the line
  // after the last line feed.
  int lines = 1;
  for (char c : text) lines += c == '\n';
  const Result plain = Parse(text);
  if (plain.script) {
    CheckScript(*plain.script, lines);
  } else {
    const int line = MessageLine(plain.error);
    Check(line >= 1 && line <= lines, kTarget, "the message '" + plain.error + "' names no line of the script");
  }

  // A text that already holds a carriage return could gain a second one before a line feed, and
  // would no longer be the same script.
  if (text.find('\r') != std::string_view::npos) return 0;
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const Result other = Parse(crlf);
  Check(plain.script.has_value() == other.script.has_value(), kTarget,
        "CR LF line ends change whether the script is taken");
  if (!plain.script) {
    Check(plain.error == other.error, kTarget,
          "CR LF line ends change the message '" + plain.error + "' to '" + other.error + "'");
    return 0;
  }
  const auto& a = plain.script->actions;
  const auto& b = other.script->actions;
  // The loop indexes `b` by the size of `a`, so the sizes must be known equal first.
  Check(a.size() == b.size(), kTarget, "CR LF line ends change the number of actions");
  for (std::size_t i = 0; i < a.size(); ++i) Check(SameAction(a[i], b[i]), kTarget, "CR LF line ends change an action");
  return 0;
}
