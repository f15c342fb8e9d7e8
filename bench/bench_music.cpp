// SPDX-License-Identifier: GPL-2.0-or-later
// The music's cost: rendering an S3M (imported to a module image, prepared and rebuilt as
// the reader plays it) at 44.1 kHz 16-bit stereo, as a share of one core; and, through SDL
// audio on the host's clock, how long after SoundPlayModule the first frames of the song
// are rendered, and the CPU the whole program takes while the music plays.
// Usage: bench_music [MODULE.s3m] [SECONDS]   (default: pachi-data's stage3.s3m, 8 channels; 20 s)
// The SDL part uses SDL's dummy output when no SDL_AUDIODRIVER is set, so it runs anywhere.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "bench/cpu_time.h"
#include "music/module_image.h"
#include "platform/audio_outputs/mixer/sound_mixer.h"
#include "platform/backends/realtime/realtime_backend.h"
#include "platform/dos/pc.h"
#include "platform/pc/machine.h"
#include "platform/sound_kit/sound_kit.h"
#include "tools/formats/module_import.h"

using namespace klv5;

namespace {

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "/usr/share/pachi/music/stage3.s3m";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 20.0;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> tracker((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (tracker.empty()) {
    std::fprintf(stderr, "bench_music: cannot read %s (install pachi-data or name a module)\n", path);
    return 1;
  }
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!ImportModule(tracker, &bytes, &error)) {
    std::fprintf(stderr, "bench_music: %s: %s\n", path, error.c_str());
    return 1;
  }
  RealtimeBackend backend;
  Machine machine(backend);
  InstallMachine(&machine);
  void* block = nullptr;
  SoundAllocate(bytes.size(), &block);
  std::memcpy(block, bytes.data(), bytes.size());
  PreparedModule* module =
      PrepareModuleImage(static_cast<std::uint8_t*>(block), bytes.size(), ModulePlayerTable[bytes[4]]);
  std::printf("module %s: %d channels, image %zu bytes\n", path, module->ChannelCount(), bytes.size());

  // Rendering alone, as the audio thread does it, 1024 frames at a time.
  {
    AudioFormat format;  // 44100 Hz, stereo, 16-bit
    SoundMixer mixer(format, MixerSettings{});
    const double load0 = WallSeconds();
    mixer.Load(module->TrackerFile(true));
    const double load1 = WallSeconds();
    std::vector<std::uint8_t> buffer(1024 * std::size_t(format.FrameBytes()));
    const std::size_t chunks = std::size_t(seconds * format.rate / 1024);
    const double cpu0 = bench::CpuSeconds();
    for (std::size_t i = 0; i < chunks; ++i) mixer.Render(buffer.data(), 1024);
    const double cpu = bench::CpuSeconds() - cpu0;
    const double audio = double(chunks) * 1024 / format.rate;
    std::printf("render: %.1f s of audio in %.3f s of CPU: %.2f %% of one core; rebuild and load %.1f ms\n", audio, cpu,
                100.0 * cpu / audio, 1000.0 * (load1 - load0));
  }

  // Through SDL audio on the host's clock.
  if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
  SoundForceHostOutput(1);
  SoundSetDefaults();
  TheSoundSettings().device = kDeviceSb;
  if (std::uint16_t code = SoundInit()) {
    std::fprintf(stderr, "bench_music: SoundInit: %s\n", SoundErrorText(code));
    return 1;
  }
  const double start = WallSeconds();
  SoundPlayModule(*module, 0);
  const double returned = WallSeconds();
  double first = -1;
  while (WallSeconds() - start < 2.0) {
    if (SoundFramesPlayed() > 0) {
      first = WallSeconds();
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::printf("SDL (%s): SoundPlayModule took %.1f ms; first frames rendered %.1f ms after the call\n",
              std::getenv("SDL_AUDIODRIVER"), 1000.0 * (returned - start), first < 0 ? -1.0 : 1000.0 * (first - start));
  const double cpu0 = bench::CpuSeconds(), wall0 = WallSeconds();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds / 2));
  const double cpu = bench::CpuSeconds() - cpu0, wall = WallSeconds() - wall0;
  std::printf(
      "SDL: %.1f s of playing: %.2f %% of one core for the whole program; %llu frames rendered; "
      "%llu buffers asked for late\n",
      wall, 100.0 * cpu / wall, static_cast<unsigned long long>(SoundFramesPlayed()),
      static_cast<unsigned long long>(backend.Stats().lateAudioBuffers));
  SoundStopModule(*module);
  UnloadModuleImage(module);
  SoundClose();
  InstallMachine(nullptr);
  return 0;
}
