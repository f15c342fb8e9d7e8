// SPDX-License-Identifier: GPL-2.0-or-later
// The intro stage of the main sequence.
#include "app/stages.h"
#include "intro/play_intro.h"

namespace klv5 {

// The main sequence calls it only when /novga was not given.
void IntroStage() { PlayIntro(); }

}  // namespace klv5
