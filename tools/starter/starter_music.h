// SPDX-License-Identifier: GPL-2.0-or-later
// The starter issue's music: a short 4-channel MOD composed and synthesised here (bass, a
// broken-chord lead, a drum and a hi-hat over four chords, two patterns).
#pragma once

#include <cstdint>
#include <vector>

namespace klv5 {

std::vector<std::uint8_t> StarterModule();

}  // namespace klv5
