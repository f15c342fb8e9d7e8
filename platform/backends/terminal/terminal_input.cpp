// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/terminal/terminal_input.h"

#include "platform/pc/key_names.h"
#include "platform/render/cp437.h"

namespace klv5 {
namespace {

// A sequence longer than this is not one a terminal sends for a key or the mouse.
constexpr std::size_t kLongestSequence = 48;
// Nor is a string of a terminal's answer longer than this.
constexpr std::size_t kLongestAnswer = 4096;

constexpr KeyStroke Extended(std::uint8_t scanCode) { return {0, scanCode}; }

// The key of a cursor-key final byte (ESC [ x or ESC O x), if it is one.
std::optional<KeyStroke> CursorKey(char final) {
  switch (final) {
    case 'A': return Extended(scan::kUp);
    case 'B': return Extended(scan::kDown);
    case 'C': return Extended(scan::kRight);
    case 'D': return Extended(scan::kLeft);
    case 'H': return Extended(scan::kHome);
    case 'F': return Extended(scan::kEnd);
    case 'P': return Extended(scan::kF1);
    case 'Q': return Extended(scan::kF1 + 1);
    case 'R': return Extended(scan::kF1 + 2);
    case 'S': return Extended(scan::kF1 + 3);
    default: return std::nullopt;
  }
}

// The key of ESC [ n ~ (VT220 editing keys and function keys).
std::optional<KeyStroke> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return Extended(scan::kHome);
    case 2: return Extended(scan::kIns);
    case 3: return Extended(scan::kDel);
    case 4:
    case 8: return Extended(scan::kEnd);
    case 5: return Extended(scan::kPgUp);
    case 6: return Extended(scan::kPgDn);
    default: break;
  }
  // F1-F5 are 11-15, F6-F10 are 17-21 (16 is skipped, as on the VT220).
  if (n >= 11 && n <= 15) return Extended(std::uint8_t(scan::kF1 + n - 11));
  if (n >= 17 && n <= 21) return Extended(std::uint8_t(scan::kF1 + 5 + n - 17));
  return std::nullopt;
}

// A control byte or a printable ASCII character as the key a PC keyboard gives for it.
std::optional<KeyStroke> ByteKey(std::uint8_t b) {
  switch (b) {
    case 0x0D:
    case 0x0A: return KeyStroke{13, scan::kEnter};
    case 0x7F:
    case 0x08: return KeyStroke{8, scan::kBackspace};
    case 0x09: return KeyStroke{9, scan::kTab};
    case 0x1B: return KeyStroke{27, scan::kEsc};
    case 0x00: return std::nullopt;  // Ctrl+Space: nothing on a DOS console
    default: break;
  }
  if (b >= 0x01 && b <= 0x1A) return KeyStroke{b, KeyForCharacter(std::uint8_t('a' + b - 1)).scan};  // Ctrl+letter
  if (b < 0x20) return KeyStroke{b, 0};
  if (b < 0x7F) return KeyForCharacter(b);
  return std::nullopt;
}

}  // namespace

void TerminalInputParser::Feed(std::string_view bytes, Nanos now, std::vector<TerminalEvent>& out) {
  const bool hadPending = !pending_.empty();
  pending_.append(bytes);
  bool consumed = false;
  while (!pending_.empty()) {
    const std::size_t size = pending_.size();
    if (ParseOne(out, false) == Parse::NeedMore) break;
    consumed = consumed || pending_.size() < size;
  }
  // An unfinished sequence times out counted from its first byte: one that was waiting
  // already and is still not complete keeps its time.
  if (!pending_.empty() && (!hadPending || consumed)) pendingSince_ = now;
}

std::optional<Nanos> TerminalInputParser::Deadline() const {
  if (pending_.empty()) return std::nullopt;
  return pendingSince_ + kLoneEscTimeout;
}

void TerminalInputParser::Expire(Nanos now, std::vector<TerminalEvent>& out) {
  if (pending_.empty() || now < pendingSince_ + kLoneEscTimeout) return;
  while (!pending_.empty()) ParseOne(out, true);
}

TerminalInputParser::Parse TerminalInputParser::ParseOne(std::vector<TerminalEvent>& out, bool final) {
  const auto b = std::uint8_t(pending_[0]);
  if (b == 0x1B) return ParseEscape(out, final);
  if (b >= 0x80) return ParseUtf8(out, final);
  if (const auto key = ByteKey(b)) out.push_back(TerminalEvent::Press(*key));
  pending_.erase(0, 1);
  return Parse::Done;
}

TerminalInputParser::Parse TerminalInputParser::ParseEscape(std::vector<TerminalEvent>& out, bool final) {
  auto loneEsc = [&] {
    out.push_back(TerminalEvent::Press({27, scan::kEsc}));
    pending_.erase(0, 1);
    return Parse::Done;
  };
  if (pending_.size() < 2) return final ? loneEsc() : Parse::NeedMore;
  const char second = pending_[1];
  if (second == '[') return ParseCsi(2, out, final);
  if (second == '_' || second == 'P') {
    // A terminal's answer that came late (APC, DCS), up to its string terminator: no key.
    const std::size_t end = pending_.find("\x1b\\", 2);
    if (end == std::string::npos) return final || pending_.size() > kLongestAnswer ? loneEsc() : Parse::NeedMore;
    pending_.erase(0, end + 2);
    return Parse::Done;
  }
  if (second == 'O') {
    // SS3: ESC O x, with optional modifier digits in some terminals (ESC O 2 P).
    std::size_t i = 2;
    while (i < pending_.size() && ((pending_[i] >= '0' && pending_[i] <= '9') || pending_[i] == ';')) ++i;
    if (i >= pending_.size()) {
      if (final || i > kLongestSequence) return loneEsc();
      return Parse::NeedMore;
    }
    const char f = pending_[i];
    if (f < 0x40 || f > 0x7E) return loneEsc();
    if (f == 'M') {
      out.push_back(TerminalEvent::Press({13, scan::kEnter}));  // keypad Enter
    } else if (const auto key = CursorKey(f)) {
      out.push_back(TerminalEvent::Press(*key));
    }
    pending_.erase(0, i + 1);
    return Parse::Done;
  }
  // Esc followed by anything else (another Esc, or Alt with a key): the Esc key, and the
  // rest is read on its own.
  return loneEsc();
}

TerminalInputParser::Parse TerminalInputParser::ParseCsi(std::size_t start, std::vector<TerminalEvent>& out,
                                                         bool final) {
  auto giveUp = [&] {
    // Not a sequence after all: the Esc key, and the bytes after it as typed.
    out.push_back(TerminalEvent::Press({27, scan::kEsc}));
    pending_.erase(0, 1);
    return Parse::Done;
  };
  std::size_t i = start;
  if (i >= pending_.size()) return final ? giveUp() : Parse::NeedMore;

  // The Linux console's F1-F5: ESC [ [ A .. E.
  if (pending_[i] == '[') {
    if (i + 1 >= pending_.size()) return final ? giveUp() : Parse::NeedMore;
    const char f = pending_[i + 1];
    if (f >= 'A' && f <= 'E') out.push_back(TerminalEvent::Press(Extended(std::uint8_t(scan::kF1 + f - 'A'))));
    pending_.erase(0, i + 2);
    return Parse::Done;
  }

  const bool sgrMouse = pending_[i] == '<';
  if (sgrMouse) ++i;
  // Parameters and intermediates, then the final byte.
  while (i < pending_.size() && pending_[i] >= 0x20 && pending_[i] <= 0x3F) ++i;
  if (i >= pending_.size()) {
    if (final || i > kLongestSequence) return giveUp();
    return Parse::NeedMore;
  }
  const char f = pending_[i];
  if (f < 0x40 || f > 0x7E) {
    // Broken off by a control byte: drop what came before it.
    pending_.erase(0, i);
    return Parse::Done;
  }
  const std::string_view params(pending_.data() + start + (sgrMouse ? 1 : 0), i - start - (sgrMouse ? 1 : 0));
  // Numeric parameters, separated by ';' (sub-parameters and other bytes end a number).
  std::vector<int> numbers(1, 0);
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      if (numbers.back() < 100000) numbers.back() = numbers.back() * 10 + (c - '0');
    } else if (c == ';') {
      numbers.push_back(0);
    }
  }

  if (sgrMouse) {
    if ((f == 'M' || f == 'm') && numbers.size() == 3) MouseReport(numbers[0], numbers[1], numbers[2], f == 'M', out);
    pending_.erase(0, i + 1);
    return Parse::Done;
  }
  if (f == 'M' && params.empty()) {
    // The X10 mouse report of a terminal that has no SGR reports: ESC [ M b x y, each
    // byte 32 above its value.
    if (i + 3 >= pending_.size()) return final ? giveUp() : Parse::NeedMore;
    const int code = std::uint8_t(pending_[i + 1]) - 32;
    const int column = std::uint8_t(pending_[i + 2]) - 32;
    const int row = std::uint8_t(pending_[i + 3]) - 32;
    pending_.erase(0, i + 4);
    if (code < 0 || column < 1 || row < 1) return Parse::Done;
    if ((code & 0x63) == 3) {
      // A release that does not say which button: all of them.
      for (int button = 0; button < 3; ++button) {
        if (buttonsDown_ & (1 << button)) out.push_back(TerminalEvent::Button(button, false));
      }
      MouseReport(code | 0x20, column, row, false, out);  // the position only
      buttonsDown_ = 0;
      return Parse::Done;
    }
    MouseReport(code, column, row, true, out);
    return Parse::Done;
  }

  std::optional<KeyStroke> key;
  if (!params.empty() && params[0] == '?') {
    // A terminal's report (device attributes, graphics geometry) that came late: no key.
  } else if (f == '~') {
    key = TildeKey(numbers[0]);
  } else if (f == 'Z') {
    key = Extended(scan::kTab);  // Shift+Tab
  } else {
    key = CursorKey(f);  // modifiers (ESC [ 1 ; 5 A) give the plain key
  }
  if (key) out.push_back(TerminalEvent::Press(*key));
  pending_.erase(0, i + 1);
  return Parse::Done;
}

TerminalInputParser::Parse TerminalInputParser::ParseUtf8(std::vector<TerminalEvent>& out, bool final) {
  const auto lead = std::uint8_t(pending_[0]);
  std::size_t length = 0;
  char32_t ch = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07;
  } else {
    pending_.erase(0, 1);  // not a lead byte
    return Parse::Done;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= pending_.size()) {
      if (final) pending_.erase(0, k);  // cut short: dropped
      return final ? Parse::Done : Parse::NeedMore;
    }
    const auto c = std::uint8_t(pending_[k]);
    if ((c & 0xC0) != 0x80) {
      pending_.erase(0, k);  // broken: drop what came, read on from here
      return Parse::Done;
    }
    ch = (ch << 6) | (c & 0x3F);
  }
  pending_.erase(0, length);
  if (const auto code = UnicodeToCp437(ch)) out.push_back(TerminalEvent::Press(KeyForCharacter(*code)));
  return Parse::Done;
}

void TerminalInputParser::MouseReport(int code, int column, int row, bool press, std::vector<TerminalEvent>& out) {
  if (havePointer_) {
    const int dx = (column - pointerColumn_) * kMouseUnitsPerCell;
    const int dy = (row - pointerRow_) * kMouseUnitsPerCell;
    if (dx != 0 || dy != 0) out.push_back(TerminalEvent::Move(dx, dy));
  }
  havePointer_ = true;
  pointerColumn_ = column;
  pointerRow_ = row;
  if (code & 0x20) return;  // motion only
  if (code & 0x40) {
    // The wheel turns as the Up and Down keys; it has no release.
    if (press && (code & 3) == 0) out.push_back(TerminalEvent::Press(Extended(scan::kUp)));
    if (press && (code & 3) == 1) out.push_back(TerminalEvent::Press(Extended(scan::kDown)));
    return;
  }
  static constexpr int kDriverButton[3] = {0, 2, 1};  // terminal: left, middle, right
  if ((code & 3) == 3) return;
  const int button = kDriverButton[code & 3];
  out.push_back(TerminalEvent::Button(button, press));
  if (press) {
    buttonsDown_ |= 1 << button;
  } else {
    buttonsDown_ &= ~(1 << button);
  }
}

}  // namespace klv5
