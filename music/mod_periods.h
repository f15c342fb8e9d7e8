// SPDX-License-Identifier: GPL-2.0-or-later
// The ProTracker period of each note: five octaves from C (1712) down, twelve semitones each.
// The module image stores MOD notes as octave << 4 | semitone on this scale.
#pragma once

#include <cstdint>

namespace klv5 {

inline constexpr std::uint16_t kModPeriods[5][12] = {
    {1712, 1616, 1525, 1440, 1357, 1281, 1209, 1141, 1077, 1017, 961, 907},
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453},
    {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226},
    {214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    {107, 101, 95, 90, 85, 80, 76, 71, 67, 63, 60, 57},
};

}  // namespace klv5
