// SPDX-License-Identifier: GPL-2.0-or-later
// What a text terminal sends when keys are typed and the mouse moves, turned into BIOS
// keystrokes and mouse driver input: UTF-8 text as code page 437 characters, the cursor,
// editing and function keys of xterm, VT220 and the Linux console, and SGR mouse reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"
#include "platform/pc/retrace_clock.h"

namespace klv5 {

struct TerminalEvent {
  enum class Kind { Key, MouseMove, MouseButton };
  Kind kind = Kind::Key;
  KeyStroke key{};  // Key
  int dx = 0;       // MouseMove: driver units (8 a character cell)
  int dy = 0;
  int button = 0;  // MouseButton: 0 left, 1 right, 2 middle (the driver's numbering)
  bool down = false;

  static TerminalEvent Press(KeyStroke k) { return {Kind::Key, k, 0, 0, 0, false}; }
  static TerminalEvent Move(int x, int y) { return {Kind::MouseMove, {}, x, y, 0, false}; }
  static TerminalEvent Button(int b, bool d) { return {Kind::MouseButton, {}, 0, 0, b, d}; }
  bool operator==(const TerminalEvent& o) const {
    return kind == o.kind && key.ascii == o.key.ascii && key.scan == o.key.scan && dx == o.dx && dy == o.dy &&
           button == o.button && down == o.down;
  }
};

// How long an Esc byte waits for the rest of a sequence before it counts as the Esc key.
inline constexpr Nanos kLoneEscTimeout = 25 * kNsPerMs;

// Driver units the pointer moves for one character cell of the terminal.
inline constexpr int kMouseUnitsPerCell = 8;

class TerminalInputParser {
 public:
  // Takes bytes read at time `now` and appends the events they complete. A sequence that
  // is not complete yet is kept for the next call (or for the time-out).
  void Feed(std::string_view bytes, Nanos now, std::vector<TerminalEvent>& out);

  // When bytes of an unfinished sequence wait: the time at which they are taken as typed
  // keys if nothing more comes (a lone Esc becomes the Esc key).
  std::optional<Nanos> Deadline() const;

  // Takes the waiting bytes as typed keys if their time-out has passed by `now`.
  void Expire(Nanos now, std::vector<TerminalEvent>& out);

  // The pointer's last known cell is forgotten: the next report sets it without a move
  // (after the terminal was resized, or the mouse left it).
  void ForgetPointer() { havePointer_ = false; }

 private:
  enum class Parse { Done, NeedMore };
  // Parses one unit at the start of pending_; on Done erases what it used.
  Parse ParseOne(std::vector<TerminalEvent>& out, bool final);
  Parse ParseEscape(std::vector<TerminalEvent>& out, bool final);
  Parse ParseCsi(std::size_t start, std::vector<TerminalEvent>& out, bool final);
  Parse ParseUtf8(std::vector<TerminalEvent>& out, bool final);
  void MouseReport(int code, int column, int row, bool press, std::vector<TerminalEvent>& out);

  std::string pending_;
  Nanos pendingSince_ = 0;
  bool havePointer_ = false;
  int pointerColumn_ = 0, pointerRow_ = 0;
  int buttonsDown_ = 0;  // bit n: driver button n, as the reports left it
};

}  // namespace klv5
