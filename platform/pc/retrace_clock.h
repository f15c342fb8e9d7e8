// SPDX-License-Identifier: GPL-2.0-or-later
// Display timing of the 70 Hz VGA modes: frames, vertical retrace, the input status bits.
#pragma once

#include <cstdint>

namespace klv5 {

using Nanos = std::int64_t;

// 449 lines of 900 dots at 28.322 MHz (or 800 at 25.175 MHz): 70.087 frames a second.
inline constexpr Nanos kFrameNs = 14268061;
inline constexpr int kLinesPerFrame = 449;
inline constexpr Nanos kLineNs = kFrameNs / kLinesPerFrame;
// The vertical retrace pulse lasts two lines; a frame is counted from its start.
inline constexpr Nanos kRetraceNs = 2 * kLineNs;
// Display lines 0..399 follow the retrace after the back porch; the rest of the frame is blank.
inline constexpr int kRetraceLine = 412;
inline constexpr int kDisplayLines = 400;
inline constexpr Nanos kNsPerMs = 1000000;
inline constexpr Nanos kNsPerSecond = 1000000000;

inline std::uint64_t FrameAt(Nanos t) { return t <= 0 ? 0 : std::uint64_t(t / kFrameNs); }

// The start of the first vertical retrace strictly after t.
inline Nanos NextRetraceStart(Nanos t) { return (t < 0 ? 0 : (t / kFrameNs + 1)) * kFrameNs; }

inline bool InRetrace(Nanos t) { return t >= 0 && (t % kFrameNs) < kRetraceNs; }

// Port 3DAh: bit 3 while the vertical retrace runs, bit 0 while the display is blank
// (horizontal or vertical blanking).
inline std::uint8_t InputStatusAt(Nanos t) {
  if (t < 0) t = 0;
  const Nanos phase = t % kFrameNs;
  const int line = int((phase / kLineNs + kRetraceLine) % kLinesPerFrame);
  const bool horizontalBlank = (phase % kLineNs) >= kLineNs * 80 / 100;
  std::uint8_t status = 0;
  if (phase < kRetraceNs) status |= 0x08;
  if (line >= kDisplayLines || horizontalBlank) status |= 0x01;
  return status;
}

}  // namespace klv5
