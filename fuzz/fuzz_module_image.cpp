// SPDX-License-Identifier: GPL-2.0-or-later
// A klv5.s3m as the reader meets it: checked, prepared in place, rebuilt as a tracker file
// and played for a moment. Nothing may crash or read or write outside the image.
#include <cstdint>
#include <cstring>
#include <memory>

#include "music/module_image.h"
#include "platform/audio_outputs/mixer/sound_mixer.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/dos/pc.h"
#include "platform/pc/machine.h"
#include "platform/sound_kit/sound_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace klv5;
  static HeadlessBackend backend(HeadlessScript{}, "");
  static Machine machine(backend);
  InstallMachine(&machine);
  if (size < 105 || size > (1u << 20) || !CheckModuleImage(data, size)) return 0;
  const std::uint16_t type = std::uint16_t(data[4] | (data[5] << 8));
  if (type > 2) return 0;
  try {
    void* block = nullptr;
    if (SoundAllocate(size, &block) != 0) return 0;
    auto* image = static_cast<std::uint8_t*>(block);
    std::memcpy(image, data, size);
    if (PreparedModule* m = PrepareModuleImage(image, size, ModulePlayerTable[type])) {
      SoundMixer mixer(AudioFormat{}, MixerSettings{});
      if (mixer.Load(m->TrackerFile(true))) {
        std::vector<std::uint8_t> out(512 * 4);
        mixer.Render(out.data(), 512);
      }
      ReleaseModuleImage(m);
    }
    SoundFree(image);
  } catch (const ProgramExit&) {
    // A kit failure ends the program in the reader; here it ends the input.
  }
  return 0;
}
