// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/print_coded.h"

#include <cstdint>

#include "platform/dos/pc.h"

namespace klv5 {

// Walks the text once, sending plain runs to the console and turning codes into colour calls, so
// colours set here stay in force after it returns.
void PrintCoded(std::string_view text) {
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '|') {
      // Runs of plain characters go out together.
      const std::size_t next = text.find('|', i);
      const std::size_t end = next == std::string_view::npos ? text.size() : next;
      ConsoleWrite(text.substr(i, end - i));
      i = end;
      continue;
    }
    if (i + 2 >= text.size()) return;
    // "|14" gives 14, a text colour; "|20" gives 20, background 4. The casts keep characters above
    // 127 from counting as negative where char is signed.
    const int value =
        10 * (static_cast<unsigned char>(text[i + 1]) - '0') + (static_cast<unsigned char>(text[i + 2]) - '0');
    if (value < 16) {
      SetTextColour(static_cast<std::uint8_t>(value));
    } else {
      SetTextBackground(static_cast<std::uint8_t>(value - 16));
    }
    i += 3;
  }
}

}  // namespace klv5
