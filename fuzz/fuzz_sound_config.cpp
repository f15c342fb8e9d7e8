// SPDX-License-Identifier: GPL-2.0-or-later
// klv5.cfg as the sound kit loads it: any bytes as the file. Seven little-endian words are
// taken, or the load fails with "unexpected end of file" when there are fewer than 14
// bytes; a device outside the table or a rate of 0 is refused with "invalid arguments".
// Only a load that succeeds changes the settings, and then exactly its seven fields, and
// saving them writes the file's first 14 bytes back.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/sound_kit/sound_kit.h"

namespace {

constexpr const char* kTarget = "fuzz_sound_config";

std::int16_t Word(const std::uint8_t* data, int i) { return std::int16_t(data[2 * i] | (data[2 * i + 1] << 8)); }

bool SameSettings(const klv5::SoundSettings& a, const klv5::SoundSettings& b) {
  return a.device == b.device && a.cardType == b.cardType && a.port == b.port && a.irq == b.irq && a.dma == b.dma &&
         a.mixRate == b.mixRate && a.outputMode == b.outputMode && a.amplification == b.amplification &&
         a.proTrackerTempo == b.proTrackerTempo && a.surround == b.surround && a.virtualDma == b.virtualDma &&
         a.emsDisable == b.emsDisable && a.modPlayerSetting == b.modPlayerSetting;
}

std::vector<std::uint8_t> ReadBack(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(std::uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace klv5;
  using fuzz::Check;
  static const fuzz::ScratchDir scratch;
  const std::string path = scratch.Write("klv5.cfg", data, size);

  // Settings that differ from every default, so that a field left alone is seen.
  SoundSettings before;
  before.amplification = 77;
  before.proTrackerTempo = 0;
  before.surround = 1;
  before.virtualDma = 0;
  before.emsDisable = 1;
  before.modPlayerSetting = 3;
  TheSoundSettings() = before;

  const std::uint16_t code = SoundLoadConfig(path);
  const SoundSettings after = TheSoundSettings();
  if (size < 14) {
    Check(code == kSoundUnexpectedEof, kTarget, "a short file gave code " + std::to_string(code));
    Check(SameSettings(after, before), kTarget, "a short file changed the settings");
    return 0;
  }
  const std::int16_t device = Word(data, 0);
  const std::uint16_t rate = std::uint16_t(Word(data, 5));
  const bool valid = device >= -1 && device < kDeviceCount && rate != 0;
  if (!valid) {
    Check(code == kSoundInvalidArguments, kTarget, "a value out of range gave code " + std::to_string(code));
    Check(SameSettings(after, before), kTarget, "a refused file changed the settings");
    return 0;
  }
  Check(code == kSoundOk, kTarget, "a valid file gave code " + std::to_string(code));
  SoundSettings expected = before;
  expected.device = device;
  expected.cardType = Word(data, 1);
  expected.port = Word(data, 2);
  expected.irq = Word(data, 3);
  expected.dma = Word(data, 4);
  expected.mixRate = rate;
  expected.outputMode = Word(data, 6);
  Check(SameSettings(after, expected), kTarget, "the loaded settings are not the file's words");

  const std::string saved = scratch.File("saved.cfg");
  Check(SoundSaveConfig(saved) == kSoundOk, kTarget, "the loaded settings cannot be saved");
  const std::vector<std::uint8_t> back = ReadBack(saved);
  Check(back.size() == 14 && std::memcmp(back.data(), data, 14) == 0, kTarget,
        "saving the loaded settings does not give the file's 14 bytes");
  return 0;
}
