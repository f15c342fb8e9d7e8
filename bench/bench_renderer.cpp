// SPDX-License-Identifier: GPL-2.0-or-later
// How long RenderFrame takes for a full text screen and for a mode 13h screen.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>

#include "platform/pc/video_bios.h"
#include "platform/render/frame_renderer.h"

namespace {

constexpr int kWarmUpFrames = 200;
constexpr int kTimedFrames = 2000;

// Mean milliseconds a frame, frame numbers running on so blink and cursor phases change.
double TimeFrames(const klv5::VgaState& vga) {
  klv5::FrameImage image;
  std::uint64_t frame = 0;
  std::uint64_t checksum = 0;
  for (int i = 0; i < kWarmUpFrames; ++i) RenderFrame(vga, frame++, image);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kTimedFrames; ++i) {
    RenderFrame(vga, frame++, image);
    checksum += image.pixels[std::size_t(i) % image.pixels.size()];
  }
  const auto end = std::chrono::steady_clock::now();
  if (checksum == 1) std::puts("");  // keeps the frames from being optimised away
  return std::chrono::duration<double, std::milli>(end - start).count() / kTimedFrames;
}

}  // namespace

int main() {
  std::mt19937 random(437);
  auto vga = std::make_unique<klv5::VgaState>();

  klv5::SetVideoMode(*vga, 0x03);
  for (std::size_t i = 0; i < klv5::kTextMemorySize; ++i) vga->textMemory[i] = std::uint8_t(random());
  klv5::SetCursorPosition(*vga, 40, 12);
  std::printf("bench_renderer: text 80x25, 9-dot cells, blink on: %.4f ms/frame\n", TimeFrames(*vga));
  vga->sequencer[1] |= 0x01;
  std::printf("bench_renderer: text 80x25, 8-dot cells, blink on: %.4f ms/frame\n", TimeFrames(*vga));

  klv5::SetVideoMode(*vga, 0x01);
  for (std::size_t i = 0; i < klv5::kTextMemorySize; ++i) vga->textMemory[i] = std::uint8_t(random());
  std::printf("bench_renderer: text 40x25, 9-dot cells, blink on: %.4f ms/frame\n", TimeFrames(*vga));

  klv5::SetVideoMode(*vga, 0x13);
  for (std::size_t i = 0; i < klv5::kVideoMemorySize; ++i) vga->videoMemory[i] = std::uint8_t(random());
  std::printf("bench_renderer: mode 13h 320x200:                 %.4f ms/frame\n", TimeFrames(*vga));
  return 0;
}
