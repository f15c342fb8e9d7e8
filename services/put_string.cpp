// SPDX-License-Identifier: GPL-2.0-or-later
#include "services/put_string.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/dos/pc.h"
#include "platform/pc/vga_state.h"

namespace klv5 {

// Builds character and attribute pairs in a local buffer, then copies the part that falls inside
// the text page.
void PutString(std::uint8_t column, std::uint8_t row, std::uint8_t foreground, std::uint8_t background,
               std::string_view text) {
  const auto attribute = std::uint8_t(background * 16 + foreground);
  const std::size_t length = std::min<std::size_t>(text.size(), 80);
  std::array<std::uint8_t, 160> cells{};
  for (std::size_t i = 0; i < length; ++i) {
    cells[i * 2] = static_cast<std::uint8_t>(text[i]);
    cells[i * 2 + 1] = attribute;
  }
  // One block copy, clipped to the text page.
  long offset = (long(row) - 1) * 160 + (long(column) - 1) * 2;
  long from = 0;
  long bytes = long(length) * 2;
  // Row 0, column 80 gives offset -2: the first cell is skipped and the second lands at the page's
  // first byte.
  if (offset < 0) {
    from = -offset;
    bytes -= from;
    offset = 0;
  }
  // Goes negative for an offset past the page, so the test below copies nothing.
  bytes = std::min(bytes, long(kTextPageBytes) - offset);
  if (bytes > 0) std::memcpy(TextMemory() + offset, cells.data() + from, std::size_t(bytes));
}

}  // namespace klv5
