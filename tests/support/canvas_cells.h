// SPDX-License-Identifier: GPL-2.0-or-later
// A text canvas's cells by place: the character and the attribute at column x of row y.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/formats/text_canvas.h"

namespace klv5::test {

inline std::uint8_t Ch(const TextCanvas& c, int x, int y) {
  return c.cells[(std::size_t(y) * std::size_t(c.width) + std::size_t(x)) * 2];
}
inline std::uint8_t At(const TextCanvas& c, int x, int y) {
  return c.cells[(std::size_t(y) * std::size_t(c.width) + std::size_t(x)) * 2 + 1];
}

}  // namespace klv5::test
