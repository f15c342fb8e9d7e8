// SPDX-License-Identifier: GPL-2.0-or-later
#include "services/fatal_error.h"

#include <string>

#include "platform/dos/pc.h"
#include "platform/sound_kit/sound_kit.h"
#include "services/cursor.h"

namespace klv5 {

// Reports the message before shutting anything down; closing the sound kit and showing the cursor
// must precede ExitProgram, which does not return.
void FatalError(std::string_view message, std::string_view detail) {
  WriteStderr("Error: " + std::string(message) + "\n");
  if (!detail.empty()) WriteHostDiagnostic(std::string(detail) + "\n");
  SoundClose();
  ShowCursor();
  ExitProgram(1);
}

}  // namespace klv5
