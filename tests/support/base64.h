// SPDX-License-Identifier: GPL-2.0-or-later
// Base64 text decoded, for tests that read what a terminal protocol carries (kitty's chunks).
#pragma once

#include <string>

namespace klv5::test {

// The bytes of `text`; characters outside the alphabet (padding, line breaks) are skipped.
inline std::string Base64Decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  int bits = 0, have = 0;
  for (char c : text) {
    const int v = value(c);
    if (v < 0) continue;
    bits = (bits << 6) | v;
    have += 6;
    if (have >= 8) {
      have -= 8;
      out += char((bits >> have) & 0xFF);
    }
  }
  return out;
}

}  // namespace klv5::test
