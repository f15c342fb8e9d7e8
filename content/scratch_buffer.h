// SPDX-License-Identifier: GPL-2.0-or-later
// The one shared buffer that pages, article blocks, the font, the save copy and the intro
// picture pass through in turn; what it holds is valid only until the next reader fills it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace klv5 {

inline constexpr std::size_t kScratchBufferSize = 64014;

// The installed ContentState's buffer, kScratchBufferSize bytes.
std::uint8_t* ScratchBuffer();

}  // namespace klv5
