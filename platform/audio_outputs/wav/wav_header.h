// SPDX-License-Identifier: GPL-2.0-or-later
// The header of a PCM WAV file, for recordings of the sound card's output.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/audio_output.h"

namespace klv5 {

// The 8-bit or 16-bit PCM of a WAV file: its 44-byte header, for `dataBytes` of samples.
void WriteWavHeader(std::vector<std::uint8_t>& out, const AudioFormat& format, std::uint32_t dataBytes);

}  // namespace klv5
