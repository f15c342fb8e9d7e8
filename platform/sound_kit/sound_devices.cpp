// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's device table and the emulated PC's sound hardware: a Sound Blaster 16 at 220h,
// IRQ 5, DMA 1, heard or not, and the no-sound device.
#include "platform/sound_kit/host_audio.h"
#include "platform/sound_kit/sound_kit.h"

namespace klv5 {
namespace {

// Describes the sound devices by index and answers which of them the emulated PC has.
// SoundDetectDevice walks the indices, asks SoundDeviceAnswers about each and stores the first
// that answers in the settings. SoundDeviceDetect fills in port, IRQ, DMA and card from a second
// table; SoundInit calls it when none of the four was set.
const char* const kGusCards[] = {"Gravis UltraSound (GF1 hardware mixing)"};
const char* const kPasCards[] = {"Pro Audio Spectrum", "Pro Audio Spectrum plus", "Pro Audio Spectrum 16"};
const char* const kWssCards[] = {"Windows Sound System (Crystal/Analog CODEC)"};
const char* const kSbCards[] = {"Sound Blaster 1.0 (DSP v1.xx)", "Sound Blaster 1.5 (DSP v2.00)",
                                "Sound Blaster 2.0 (DSP v2.01)", "Sound Blaster Pro (DSP v3.xx)",
                                "Sound Blaster 16 (DSP v4.00+)"};
const char* const kNoCards[] = {"No Sound"};
// Used by both the UltraSound and the Sound Blaster rows below, so a change affects both.
const std::uint16_t kGusPorts[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
const std::uint16_t kPasPorts[] = {0x388, 0x384, 0x38C, 0x288};
const std::uint16_t kWssPorts[] = {0x530, 0x604, 0xE80, 0xF40};

// Output-mode sets: bit 0 8-bit mono, 1 8-bit stereo, 2 16-bit mono, 3 16-bit stereo.
const SoundDeviceInfo kDevices[kDeviceCount] = {
    {kGusCards, 1, kGusPorts, 6, false, true, 0xC, 8000, 44100},
    {kPasCards, 3, kPasPorts, 4, true, true, 0xF, 4000, 44100},
    {kWssCards, 1, kWssPorts, 4, true, true, 0xF, 8000, 48000},
    {kSbCards, 5, kGusPorts, 6, true, true, 0xF, 5000, 44100},
    {kNoCards, 1, nullptr, 0, false, false, 0, 1, 65535},
};

struct OwnValues {
  std::int16_t port, irq, dma, card;
};
// Rows run in the order of kDevices, and -1 leaves a value unset. Cards count from 1: the Sound
// Blaster row's 5 is the fifth name in kSbCards, the Sound Blaster 16.
const OwnValues kOwn[kDeviceCount] = {
    {0x220, -1, -1, 1}, {0x388, 15, 5, 3}, {0x530, 9, 3, 1}, {0x220, 5, 1, 5}, {0, -1, -1, 1},
};

}  // namespace

// `device` is not checked and must be 0 to kDeviceCount - 1; SoundInit tests the range before it
// calls.
const SoundDeviceInfo& SoundDevice(int device) { return kDevices[device]; }

bool SoundDeviceAnswers(int device) {
  if (device == kDeviceNoSound) return true;
  if (device == kDeviceSb) return SoundBlasterFitted();
  return false;
}

void SoundDeviceDetect(int device, SoundSettings& s) {
  const OwnValues& v = kOwn[device];
  s.port = v.port;
  s.irq = v.irq;
  s.dma = v.dma;
  s.cardType = v.card;
}

std::uint16_t SoundDetectDevice() {
  SoundSettings& s = TheSoundSettings();
  for (int d = 0; d < kDeviceCount; ++d) {
    if (SoundDeviceAnswers(d)) {
      s.device = std::int16_t(d);
      return kSoundOk;
    }
  }
  s.device = -1;
  return kSoundHardwareFailure;
}

}  // namespace klv5
