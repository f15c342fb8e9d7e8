// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's settings, option parser, errors, memory, instruments, initialisation, playback
// and close.
#include "platform/sound_kit/sound_kit.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "platform/dos/pc.h"
#include "platform/sound_kit/host_audio.h"

namespace klv5 {

// Runs the kit from option letters to playback, with its state in the one KitState that Kit()
// returns. SoundParseOption changes the settings, SoundInit turns them into an audio format and
// starts the host output, and SoundPlayModule hands that output a module; playing before SoundInit
// is refused. SoundClose undoes the initialisation but keeps settings and allocated blocks, which
// SoundKitReset clears as well. Operations report a code that indexes this table, and SoundFail
// turns such a code into a message and ends the program.
const std::array<const char*, kSoundErrorCount> SoundErrorMessages = {
    "OK",
    "Undefined error",
    "Out of conventional memory",
    "Conventional memory heap corrupted",
    "Invalid conventional memory block",
    "Out of EMS memory",
    "EMS memory heap corrupted",
    "Invalid EMS memory block",
    "Expanded Memory Manager failure",
    "Out of soundcard memory",
    "Soundcard memory heap corrupted",
    "Invalid soundcard memory block",
    "Out of instrument handles",
    "Unable to open file",
    "Unable to read file",
    "Invalid module file",
    "Invalid instrument in module",
    "Invalid pattern data in module",
    "Invalid channel number",
    "Invalid instrument handle",
    "Sound Device channels not open",
    "Sound Device hardware failure",
    "Invalid function arguments",
    "File does not exist",
    "Invalid file handle",
    "Access denied",
    "File exists",
    "Too many open files",
    "Disk full",
    "Unexpected end of file",
    "Invalid path",
    "Unable to write file",
    "Unable to lock Virtual DMA buffer",
    "Unable to use Virtual DMA Services",
    "Invalid Virtual DMA Service version",
    "DPMI failure",
    "Invalid segment descriptor",
    "Out of system resources",
};

// A code past the table gets the text of kSoundUndefined, so any 16-bit value may be passed.
const char* SoundErrorText(std::uint16_t code) {
  return code < kSoundErrorCount ? SoundErrorMessages[code] : SoundErrorMessages[kSoundUndefined];
}

namespace {

// `blocks` owns the memory from SoundAllocate, while an instrument only points at its sample.
// `output` stays null with the no-sound device, even once initialised, so its users test it first.
struct KitState {
  SoundSettings settings;
  std::set<void*> blocks;
  std::array<SoundInstrument, kSoundMaxInstruments> instruments{};
  std::array<bool, kSoundMaxInstruments> used{};
  bool initialised = false;
  bool playing = false;
  std::unique_ptr<AudioOutput> output;
};

// Built on first use, so it is ready whichever static initialiser asks first.
KitState& Kit() {
  static KitState state;
  return state;
}

// Decimal (or hexadecimal) value of an option in the kit's 16-bit arithmetic: empty is 0, any
// other character -1, and digits past 16 bits wrap (65536 is 0).
long OptionValue(std::string_view text, bool hex) {
  std::uint16_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return -1;
    // The cast does the wrapping at each digit: decimal 70000 reaches 7000, then 70000 - 65536 =
    // 4464. Hexadecimal "220" goes 2, 34, 544, which is 220h.
    value = std::uint16_t(value * (hex ? 16 : 10) + digit);
  }
  return value;
}

// The same value as the kit's signed 16-bit settings hold it: FFFF and 65535 are -1, the
// value that the switches refuse like a bad character.
long SignedOptionValue(std::string_view text, bool hex) { return std::int16_t(OptionValue(text, hex)); }

// Goes to text mode 3 before writing, so that the message lands on a readable text screen. As it
// does not return, the option cases need no other way out after a bad value.
[[noreturn]] void ParserError(const char* message) {
  CpuRegs regs;
  regs.ax = 0x0003;
  VideoInterrupt(regs);
  WriteStderr(std::string("MIDAS parser error: ") + message + "\n");
  ExitProgram(1);
}

}  // namespace

SoundSettings& TheSoundSettings() { return Kit().settings; }

void SoundSetDefaults() { Kit().settings = SoundSettings{}; }

// Takes one option without its switch character: the first letter selects it and the rest is its
// value. Empty text and unknown letters are ignored, but a refused value ends the program.
void SoundParseOption(std::string_view text) {
  if (text.empty()) return;
  SoundSettings& s = Kit().settings;
  const std::string_view rest = text.substr(1);
  switch (text[0]) {
    case 's': {
      const long v = SignedOptionValue(rest, false);
      if (v < 1 || v > 5) ParserError("Illegal Sound Device number");
      // The option counts from 1 and the device table from 0: "s4" selects index 3, the Sound
      // Blaster row.
      s.device = std::int16_t(v - 1);
      break;
    }
    case 'p': {
      const long v = SignedOptionValue(rest, true);
      if (v == -1) ParserError("Illegal Sound Device port");
      s.port = std::int16_t(v);
      break;
    }
    case 'i': {
      const long v = SignedOptionValue(rest, false);
      if (v == -1) ParserError("Illegal Sound Device IRQ");
      s.irq = std::int16_t(v);
      break;
    }
    case 'd': {
      const long v = SignedOptionValue(rest, false);
      if (v == -1) ParserError("Illegal Sound Device DMA");
      s.dma = std::int16_t(v);
      break;
    }
    case 'c': {
      const long v = SignedOptionValue(rest, false);
      if (v == -1) ParserError("Illegal sound card number");
      s.cardType = std::int16_t(v);
      break;
    }
    case 'm': {
      // Read unsigned, unlike the other numbers, because a rate such as 44100 does not fit in a
      // signed 16-bit value. Empty text and 65536 both come out as 0 and are refused.
      const long v = OptionValue(rest, false);
      if (v == 0) ParserError("Invalid mixing rate");
      s.mixRate = std::uint16_t(v);
      break;
    }
    case 'o':
      // Letters apply from left to right and each clears its opposite, so "81" ends as 16-bit and
      // "8s" as 8-bit stereo. The half that is not mentioned keeps its earlier setting.
      for (char c : rest) {
        switch (c) {
          case '8': s.outputMode = std::int16_t((s.outputMode | kMode8Bit) & ~kMode16Bit); break;
          case '1': s.outputMode = std::int16_t((s.outputMode | kMode16Bit) & ~kMode8Bit); break;
          case 'm': s.outputMode = std::int16_t((s.outputMode | kModeMono) & ~kModeStereo); break;
          case 's': s.outputMode = std::int16_t((s.outputMode | kModeStereo) & ~kModeMono); break;
          default: ParserError("Invalid output mode character");
        }
      }
      break;
    case 'e': s.emsDisable = 1; break;
    case 't': s.proTrackerTempo = 0; break;
    case 'u': s.surround = 1; break;
    case 'b': s.virtualDma = 0; break;
    case 'a': {
      const long v = SignedOptionValue(rest, false);
      // The signed reading also refuses large levels: 40000 becomes -25536, so 32767 is the
      // highest accepted.
      if (v < 1) ParserError("Invalid amplification level");
      s.amplification = std::int16_t(v);
      break;
    }
    case 'x': s.modPlayerSetting = 17; break;
    default: break;
  }
}

// --- Memory --------------------------------------------------------------------------

std::uint16_t SoundAllocate(std::size_t size, void** block) {
  if (size == 0) return kSoundInvalidBlock;
  void* p = std::malloc(size);
  if (!p) return kSoundOutOfMemory;
  // Recorded so that SoundFree can recognise the block and SoundKitReset can free what is left.
  Kit().blocks.insert(p);
  *block = p;
  return kSoundOk;
}

// Null, a block already freed or a pointer from elsewhere is not in the set, so it gets an error
// code and never reaches free().
std::uint16_t SoundFree(void* block) {
  auto& blocks = Kit().blocks;
  auto it = blocks.find(block);
  if (it == blocks.end()) return kSoundInvalidBlock;
  blocks.erase(it);
  std::free(block);
  return kSoundOk;
}

// --- Instruments ---------------------------------------------------------------------

std::uint16_t SoundAddInstrument(const std::uint8_t* sample, int sampleType, std::uint16_t length,
                                 std::uint16_t loopStart, std::uint16_t loopEnd, std::uint8_t volume, std::uint8_t loop,
                                 int copy, std::uint16_t* handle) {
  // Samples are never copied: the caller's memory must stay valid as long as the instrument is in
  // use. A null sample is accepted only with length 0.
  if (sampleType != 1 || copy != 0 || !handle || (length && !sample)) return kSoundInvalidArguments;
  KitState& k = Kit();
  // Starts at 1 because 0 is never a valid handle, which leaves kSoundMaxInstruments - 1 usable
  // slots. The lowest free one is taken, so a removed handle soon comes back for another
  // instrument.
  for (int i = 1; i < kSoundMaxInstruments; ++i) {
    if (k.used[i]) continue;
    k.used[i] = true;
    k.instruments[i] =
        SoundInstrument{sample, length, loopStart, loopEnd, std::uint8_t(std::min<int>(volume, 64)), loop};
    *handle = std::uint16_t(i);
    return kSoundOk;
  }
  return kSoundOutOfHandles;
}

std::uint16_t SoundRemoveInstrument(std::uint16_t handle) {
  KitState& k = Kit();
  if (handle == 0 || handle >= kSoundMaxInstruments || !k.used[handle]) return kSoundInvalidHandle;
  k.used[handle] = false;
  k.instruments[handle] = SoundInstrument{};
  return kSoundOk;
}

// The pointer leads into the kit's own slot, which removing the instrument or closing the kit
// resets to an empty one.
const SoundInstrument* SoundInstrumentOf(std::uint16_t handle) {
  KitState& k = Kit();
  if (handle == 0 || handle >= kSoundMaxInstruments || !k.used[handle]) return nullptr;
  return &k.instruments[handle];
}

// --- Initialisation ------------------------------------------------------------------

std::uint16_t SoundInit() {
  KitState& k = Kit();
  // A second call does not look at the settings again; changed ones take effect only after
  // SoundClose.
  if (k.initialised) return kSoundOk;
  SoundSettings& s = k.settings;
  if (s.device == -1) {
    if (std::uint16_t code = SoundDetectDevice()) return code;
  }
  if (s.device < 0 || s.device >= kDeviceCount || s.mixRate == 0) return kSoundInvalidArguments;
  // The device's own values go in only if all four are unset. With just a port given, IRQ, DMA and
  // card stay at -1.
  if (s.port == -1 && s.irq == -1 && s.dma == -1 && s.cardType == -1) SoundDeviceDetect(s.device, s);
  const SoundDeviceInfo& dev = SoundDevice(s.device);
  if (s.device != kDeviceNoSound) {
    // Out-of-range rates are clamped, not refused: on the Sound Blaster row 1000 becomes 5000 and
    // 48000 becomes 44100.
    AudioFormat format;
    // The card mixes at the asked rate as far as it can.
    format.rate = std::clamp<int>(s.mixRate, dev.minRate, dev.maxRate);
    // The mode: the asked bits where the card has them, else the card's best.
    int bits = (s.outputMode & kMode8Bit) ? 8 : (s.outputMode & kMode16Bit) ? 16 : 0;
    int channels = (s.outputMode & kModeMono) ? 1 : (s.outputMode & kModeStereo) ? 2 : 0;
    const bool has8 = dev.modes & 0x3, has16 = dev.modes & 0xC;
    // The UltraSound row's modes are Ch, with neither 8-bit bit set, so a request for 8 bits there
    // becomes 16.
    if (bits == 8 && !has8) bits = 16;
    if (bits == 16 && !has16) bits = 8;
    if (bits == 0) bits = has16 ? 16 : 8;
    if (channels == 0) channels = 2;
    format.bits = bits;
    format.channels = channels;
    MixerSettings mix;
    mix.amplification = s.amplification;
    mix.surround = s.surround != 0;
    // Held locally until it has started: on failure it is destroyed on return and the kit stays
    // uninitialised, so SoundInit can be tried again.
    auto output = OpenHostAudioOutput();
    if (!output || !output->Start(format, mix)) return kSoundHardwareFailure;
    k.output = std::move(output);
  }
  k.initialised = true;
  return kSoundOk;
}

// --- Modules -------------------------------------------------------------------------

std::uint16_t SoundPlayModule(const SoundModule& module, int extraChannels) {
  KitState& k = Kit();
  if (!k.initialised) return kSoundChannelsNotOpen;
  // The extra channels count towards the limit of 32: 28 with 4 extra is accepted, 28 with 5 is
  // not.
  const int channels = module.ChannelCount() + extraChannels;
  if (extraChannels < 0 || channels < 1 || channels > 32) return kSoundInvalidChannel;
  if (k.output) {
    if (!k.output->Load(module.TrackerFile(k.settings.proTrackerTempo != 0))) return kSoundInvalidModule;
  }
  // Set without an output too, so with the no-sound device a module counts as playing although
  // nothing is heard.
  k.playing = true;
  return kSoundOk;
}

// The module argument is ignored: whatever is loaded is stopped.
std::uint16_t SoundStopModule(const SoundModule& /*module*/) {
  KitState& k = Kit();
  if (!k.playing) return kSoundChannelsNotOpen;
  if (k.output) k.output->Unload();
  k.playing = false;
  return kSoundOk;
}

bool SoundModulePlaying() { return Kit().playing; }

std::uint64_t SoundFramesPlayed() { return Kit().output ? Kit().output->FramesPlayed() : 0; }

// Unloads the module, stops the output and only then releases it. Each step copes with nothing
// being there, so this may be called before SoundInit or twice.
std::uint16_t SoundClose() {
  KitState& k = Kit();
  if (k.output) k.output->Unload();
  k.playing = false;
  if (k.output) k.output->Stop();
  k.output.reset();
  for (int i = 0; i < kSoundMaxInstruments; ++i) {
    k.used[i] = false;
    k.instruments[i] = SoundInstrument{};
  }
  k.initialised = false;
  return kSoundOk;
}

void SoundKitReset() {
  // Comes before the blocks are freed, so that the output is stopped and no instrument still
  // points into them.
  SoundClose();
  KitState& k = Kit();
  for (void* block : k.blocks) std::free(block);
  k.blocks.clear();
  k.settings = SoundSettings{};
  SoundNoteFileProblem(kSoundOk, {});
}

void SoundFail(std::uint16_t code) {
  // Closes the kit before the screen changes and the message is written. A failure of the close
  // itself is reported in place of `code`.
  const std::uint16_t closeCode = SoundClose();
  CpuRegs regs;
  regs.ax = 0x0003;
  VideoInterrupt(regs);
  if (closeCode != 0)
    WriteStderr(std::string("FATAL MIDAS uninitialization failure: ") + SoundErrorText(closeCode) + "\n");
  else WriteStderr(std::string("MIDAS Error: ") + SoundErrorText(code) + "\n");
  // The noted file reason is added only if it was recorded for the code being reported, so an
  // older file problem does not show up under another error.
  if (const std::string problem = SoundFileProblem(closeCode != 0 ? closeCode : code); !problem.empty())
    WriteHostDiagnostic(problem + "\n");
  ExitProgram(1);
}

}  // namespace klv5
