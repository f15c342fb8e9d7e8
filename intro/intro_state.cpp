// SPDX-License-Identifier: GPL-2.0-or-later
#include "intro/intro_state.h"

#include "services/installed_state.h"

namespace klv5 {

IntroState& Intro() { return InstalledState<IntroState>::Current(); }

}  // namespace klv5
