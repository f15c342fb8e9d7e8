// SPDX-License-Identifier: GPL-2.0-or-later
// The run's state: what the main sequence remembers, and with it the parts of the
// subsystems, installed for as long as it lives. RunReader creates one for its run.
#pragma once

#include <cstdint>
#include <string>

#include "browser/browser_state.h"
#include "content/content_state.h"
#include "intro/intro_state.h"
#include "services/installed_state.h"

namespace klv5 {

class PreparedModule;

struct ReaderState {
  InstalledState<ContentState> content;
  InstalledState<BrowserState> browser;
  InstalledState<IntroState> intro;

  // Set by the own pass over the command line; 0 at start.
  std::uint8_t NoLoad = 0;  // ignore a saved klv5.cfg
  std::uint8_t NoVga = 0;   // skip the VGA intro
  // Set when the mouse driver answers; chooses the mouse line's text and column.
  std::uint8_t MouseAvailable = 0;
  std::string MouseStatus;  // the mouse line of the status display
  // The music, from its start to its stop.
  PreparedModule* Module = nullptr;
  // Set once klv5.tmp is created, until the normal end deletes it.
  bool ContentFileCreated = false;
};

// The installed run state.
ReaderState& Reader();

}  // namespace klv5
