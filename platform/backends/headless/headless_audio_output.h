// SPDX-License-Identifier: GPL-2.0-or-later
// The headless backend's sound output: the mixer renders each span of virtual time the clock
// moves over, into the WAV file of --audio-out when there is one.
#pragma once

#include <memory>

#include "platform/backends/headless/headless_backend.h"
#include "platform/pc/audio_output.h"

namespace klv5 {

std::unique_ptr<AudioOutput> MakeHeadlessAudioOutput(HeadlessBackend& backend);

}  // namespace klv5
