// SPDX-License-Identifier: GPL-2.0-or-later
// The sound card playing into nothing: a module loads (or is refused) as on a card that is
// heard, nothing is rendered, and the frames played go on at the card's rate on a clock, so
// the song keeps its time.
#pragma once

#include <functional>
#include <memory>

#include "platform/pc/audio_output.h"
#include "platform/pc/retrace_clock.h"

namespace klv5 {

// A fresh silent output, not yet started, counting on `clock` (nanoseconds, never going back).
std::unique_ptr<AudioOutput> MakeSilentAudioOutput(std::function<Nanos()> clock);

// Nanoseconds on the host's monotonic clock, for the outputs that run in real time.
Nanos HostAudioClock();

}  // namespace klv5
