// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/terminal/terminal_probe.h"

#include <vector>

namespace klv5 {
namespace {

// Longer than any answer to the questions: bytes that run on this long are no answer.
constexpr std::size_t kLongestAnswer = 512;

// Numeric parameters separated by ';'.
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> numbers(1, 0);
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      if (numbers.back() < 100000) numbers.back() = numbers.back() * 10 + (c - '0');
    } else if (c == ';') {
      numbers.push_back(0);
    }
  }
  return numbers;
}

}  // namespace

std::string_view TerminalProbeQuery() {
  // Kitty: query support with a 1 x 1 RGB image (i=31 names the answer; a=q stores nothing).
  // Then the cell size (CSI 16 t), the largest sixel image (XTSMGRAPHICS: read the
  // geometry), and the primary device attributes.
  return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
         "\x1b[16t"
         "\x1b[?2;1;0S"
         "\x1b[c";
}

void TerminalProbe::Feed(std::string_view bytes, std::string& other) {
  pending_.append(bytes);
  while (!pending_.empty() && !complete()) {
    if (!TakeOne(other)) break;
  }
  if (complete()) {
    other += pending_;  // after the last answer: typed
    pending_.clear();
  }
}

void TerminalProbe::Finish(std::string& other) {
  other += pending_;
  pending_.clear();
}

bool TerminalProbe::TakeOne(std::string& other) {
  if (pending_[0] != '\x1b') {
    const std::size_t esc = pending_.find('\x1b');
    other += pending_.substr(0, esc);
    pending_.erase(0, esc);
    return true;
  }
  if (pending_.size() < 2) return false;
  auto notAnAnswer = [&] {
    other += pending_[0];
    pending_.erase(0, 1);
    return true;
  };
  if (pending_[1] == '_') {
    // ESC _ G ... ; message ESC \  (kitty's answer)
    const std::size_t end = pending_.find("\x1b\\", 2);
    if (end == std::string::npos) return pending_.size() > kLongestAnswer ? notAnAnswer() : false;
    const std::string_view body(pending_.data() + 2, end - 2);
    if (!body.empty() && body[0] == 'G') {
      const std::size_t semi = body.find(';');
      const std::string_view control = body.substr(0, semi);
      if (control.find("i=31") != std::string_view::npos && semi != std::string_view::npos &&
          body.substr(semi + 1) == "OK") {
        abilities_.kitty = true;
      }
    }
    pending_.erase(0, end + 2);
    return true;
  }
  if (pending_[1] != '[') return notAnAnswer();
  std::size_t i = 2;
  while (i < pending_.size() && pending_[i] >= 0x20 && pending_[i] <= 0x3F) ++i;
  if (i >= pending_.size()) return pending_.size() > kLongestAnswer ? notAnAnswer() : false;
  const char final = pending_[i];
  const std::string_view params(pending_.data() + 2, i - 2);
  if (final == 'c' && !params.empty() && params[0] == '?') {
    for (int n : Numbers(params.substr(1))) abilities_.sixel = abilities_.sixel || n == 4;
    abilities_.answered = true;
  } else if (final == 'S' && !params.empty() && params[0] == '?') {
    // ? 2 ; 0 ; width ; height S: the sixel geometry; another status: nothing to know.
    const std::vector<int> n = Numbers(params.substr(1));
    if (n.size() == 4 && n[0] == 2 && n[1] == 0 && n[2] > 0 && n[3] > 0) {
      abilities_.sixelWidth = n[2];
      abilities_.sixelHeight = n[3];
    }
  } else if (final == 't' && !params.empty() && params[0] == '6') {
    const std::vector<int> n = Numbers(params);
    if (n.size() == 3 && n[0] == 6 && n[1] > 0 && n[2] > 0) {
      abilities_.cellHeight = n[1];
      abilities_.cellWidth = n[2];
    }
  } else {
    // A key's sequence: typed.
    other.append(pending_, 0, i + 1);
  }
  pending_.erase(0, i + 1);
  return true;
}

}  // namespace klv5
