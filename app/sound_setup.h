// SPDX-License-Identifier: GPL-2.0-or-later
// The sound set-up screens over screen page 5: the card, then as the device asks for them
// its port, IRQ, DMA channel, mixing rate and output mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace klv5 {

// Runs the screens; 1 when the last one shown was confirmed, 0 when one was cancelled.
// Writes the chosen values into the kit's settings.
int SoundRunSetup();

// One list screen (rows 17 to 22): the index chosen with Enter, or -1 for Esc.
int RunSetupList(const std::vector<std::string>& entries, int selected);
// The input box for `prompt`: false for Esc, else the typed text (at most `limit` characters).
bool RunInputBox(std::string_view prompt, std::size_t limit, std::string* text);

}  // namespace klv5
