// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/browser_state.h"

#include "services/installed_state.h"

namespace klv5 {

// Returns a reference, not a copy, so callers' writes change the installed state itself.
BrowserState& Browser() { return InstalledState<BrowserState>::Current(); }

}  // namespace klv5
