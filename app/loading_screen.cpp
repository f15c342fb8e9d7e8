// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/loading_screen.h"

#include <cstring>

#include "content/scratch_buffer.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/pc.h"

namespace klv5 {

bool ReadLoadingScreen(std::uint8_t* out) {
  // An issue's own klv5.exe: its last 3,520 bytes, whatever they are.
  if (DosReadTail("klv5.exe", {out, kLoadingScreenBytes})) return true;
  // Our executable, when the build appended a screen to it.
  return DosReadOwnPayload({out, kLoadingScreenBytes});
}

void ShowLoadingScreen() {
  const bool found = ReadLoadingScreen(ScratchBuffer());
  ClearScreen();
  if (found) std::memcpy(TextMemory(), ScratchBuffer(), kLoadingScreenBytes);
  MoveCursor(1, 17);
}

}  // namespace klv5
