// SPDX-License-Identifier: GPL-2.0-or-later
// The sound card's line out in a browser: the page plays the tracker file with the native
// mixer compiled for an audio worklet, at the kit's rate and settings where the browser allows.
#pragma once

#include <memory>

#include "platform/pc/audio_output.h"

namespace klv5 {

std::unique_ptr<AudioOutput> MakeWebAudioOutput();

// An output into nothing that takes every module: where no page plays the sound (a
// headless run in the browser).
std::unique_ptr<AudioOutput> MakeSilentWebAudioOutput();

}  // namespace klv5
