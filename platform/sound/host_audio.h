// SPDX-License-Identifier: GPL-2.0-or-later
// Where the emulated card's output goes: the line out that the installed machine's backend
// hands over.
#pragma once

#include <memory>

#include "platform/pc/audio_output.h"

namespace klv5 {

// A fresh output of the installed machine's backend, not yet started (null when it has none
// or a test forced the host output missing).
std::unique_ptr<AudioOutput> OpenHostAudioOutput();

}  // namespace klv5
