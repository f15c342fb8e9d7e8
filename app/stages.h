// SPDX-License-Identifier: GPL-2.0-or-later
// The stages of the main sequence that the sound kit, the intro and the browser provide.
// The sequence calls each at its place and knows nothing of what they do.
#pragma once

namespace klv5 {

// Sound set-up: defaults, klv5.cfg or the set-up screens, the kit's option pass, init.
void SoundSetupStage(int argc, const char* const* argv);
// Loads klv5.s3m and starts the music.
void MusicStartStage();
// The VGA intro; returns in 80x25 text mode with the cursor hidden.
void IntroStage();
// The menus, from menu 0; returns when the reader leaves menu 0.
void MenuStage();
// Stops and releases the music and closes the sound kit. Safe to call when the music never
// started, and more than once.
void MusicStopStage();

}  // namespace klv5
