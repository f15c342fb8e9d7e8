// SPDX-License-Identifier: GPL-2.0-or-later
// The intro stage of the main sequence.
#include "app/stages.h"

namespace klv5 {

// This build has no VGA intro yet: the reader goes from loading straight to the menus.
void IntroStage() {}

}  // namespace klv5
