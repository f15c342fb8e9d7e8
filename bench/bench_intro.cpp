// SPDX-License-Identifier: GPL-2.0-or-later
// What the intro costs the host: one scaled blit of the largest logo frame, a whole zoom
// frame (stars and logo), a screen fill and copy, one 64-entry fade step through the DAC
// ports, and the whole intro on the virtual clock.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/content_file.h"
#include "content/content_layout.h"
#include "content/content_state.h"
#include "intro/intro_state.h"
#include "intro/palette_fades.h"
#include "intro/play_intro.h"
#include "intro/star_field.h"
#include "intro/vga_graphics.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/dos/pc.h"
#include "platform/pc/machine.h"
#include "services/installed_state.h"

namespace {

using namespace klv5;

// Mean microseconds a call of `work` over `runs` calls, after a tenth as many to warm up.
double MicrosEach(int runs, const std::function<void()>& work) {
  for (int i = 0; i < runs / 10; ++i) work();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) work();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(end - start).count() / runs;
}

// A content file of just the blocks at its end: what the intro reads.
bool WriteTail(const std::filesystem::path& path) {
  std::vector<std::uint8_t> tail(kTailBytes);
  for (std::size_t i = 0; i < tail.size(); ++i) tail[i] = std::uint8_t(i * 13 + i / 320);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main() {
  HeadlessBackend backend(HeadlessScript{}, "");
  Machine machine(backend);
  InstallMachine(&machine);
  InstalledState<IntroState> intro;

  std::vector<std::uint8_t> logo(kScreenBytes), screen(kScreenBytes);
  for (std::size_t i = 0; i < logo.size(); ++i) logo[i] = std::uint8_t(i % 211 + 1);
  const ZoomRect largest = ZoomRectangle(20);
  std::printf("ScaledBlit 204x127:        %8.2f us\n", MicrosEach(20000, [&] {
                ScaledBlit(largest.x0, largest.y0, largest.w, largest.h, 160, 66, logo, screen);
              }));

  SeedRandom(1);
  InitStars();
  int k = 110;
  std::printf("zoom frame (no wait):      %8.2f us\n", MicrosEach(20000, [&] {
                PreviousStarPoints() = StarPoints();
                ProjectStars();
                EraseStars(screen);
                const ZoomRect r = ZoomRectangle(k);
                ScaledBlit(r.x0, r.y0, r.w, r.h, 160, 66, logo, screen);
                DrawStars(screen);
                MoveStars();
                k = k == 21 ? 110 : k - 1;
              }));
  std::printf("FillScreen + CopyScreen:   %8.2f us\n", MicrosEach(20000, [&] {
                FillScreen(3, screen);
                CopyScreen(screen, logo);
              }));
  DacTable64 black{};
  std::printf("fade step of 64 entries:   %8.2f us\n", MicrosEach(20000, [&] {
                for (std::size_t i = 0; i < 64; ++i) FadeStep(std::uint8_t(i), black[i]);
              }));
  InstallMachine(nullptr);

  // The whole intro, headless: as fast as the host computes it.
  std::string pattern = (std::filesystem::temp_directory_path() / "klv5-bench-intro-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const std::filesystem::path dir = pattern, home = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  int runs = 0;
  if (WriteTail(dir / "klv5.tmp")) {
    const double micros = MicrosEach(20, [&] {
      HeadlessBackend run(HeadlessScript{}, "");
      Machine pc(run);
      InstallMachine(&pc);
      InstalledState<ContentState> content;
      InstalledState<IntroState> runIntro;
      pc.TypeKey({' ', 0x39});  // no poll ever ends the script: the fades see the key
      ContentStream() = std::fopen("klv5.tmp", "rb");
      PlayIntro();
      std::fclose(ContentStream());
      ContentStream() = nullptr;
      InstallMachine(nullptr);
      ++runs;
    });
    std::printf("whole intro, fades skipped: %7.2f ms\n", micros / 1000);
  }
  std::filesystem::current_path(home);
  std::filesystem::remove_all(dir);
  return runs > 0 ? 0 : 1;
}
