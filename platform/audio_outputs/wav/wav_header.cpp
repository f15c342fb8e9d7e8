// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/audio_outputs/wav/wav_header.h"

namespace klv5 {

void WriteWavHeader(std::vector<std::uint8_t>& out, const AudioFormat& f, std::uint32_t dataBytes) {
  auto put32 = [&](std::uint32_t v) {
    // The least significant byte goes first whatever the host's byte order: 0x01020304 is stored
    // as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
  };
  auto put16 = [&](std::uint16_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
  };
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  // The size counts what follows this field: 36 more header bytes and the samples, so 1000 bytes
  // of sound give 1036.
  put32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  put32(16);
  put16(1);
  put16(std::uint16_t(f.channels));
  put32(std::uint32_t(f.rate));
  put32(std::uint32_t(f.rate * f.FrameBytes()));
  put16(std::uint16_t(f.FrameBytes()));
  put16(std::uint16_t(f.bits));
  tag("data");
  put32(dataBytes);
}

}  // namespace klv5
