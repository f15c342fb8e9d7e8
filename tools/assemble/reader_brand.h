// SPDX-License-Identifier: GPL-2.0-or-later
// The loading screen appended to the reader's executable.
#pragma once

#include <cstdint>
#include <vector>

namespace klv5 {

// The executable with `screen` (3,520 bytes) behind the marker KLV5LOAD at its end; a
// screen already there is replaced.
std::vector<std::uint8_t> BrandReader(std::vector<std::uint8_t> executable, const std::vector<std::uint8_t>& screen);

}  // namespace klv5
