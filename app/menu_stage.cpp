// SPDX-License-Identifier: GPL-2.0-or-later
// The menu stage of the main sequence.
#include "app/stages.h"
#include "browser/menu.h"

namespace klv5 {

void MenuStage() { RunMenu(0); }

}  // namespace klv5
