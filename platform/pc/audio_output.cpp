// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/audio_output.h"

#include <cmath>

namespace klv5 {

// Converts a level to millibel: 128 gives 602, and 0 gives unity, not silence.
int AmplificationMillibel(int level) {
  if (level <= 0) return 0;
  return int(std::lround(2000.0 * std::log10(level / 64.0)));
}

}  // namespace klv5
