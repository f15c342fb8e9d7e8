// SPDX-License-Identifier: GPL-2.0-or-later
// The sound kit: settings, devices, module playback. Each operation returns 0 or an index
// into SoundErrorMessages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace klv5 {

// Error codes the kit's callers name.
inline constexpr std::uint16_t kSoundOk = 0;
inline constexpr std::uint16_t kSoundUndefined = 1;
inline constexpr std::uint16_t kSoundOutOfMemory = 2;
inline constexpr std::uint16_t kSoundHeapCorrupted = 3;
inline constexpr std::uint16_t kSoundInvalidBlock = 4;
inline constexpr std::uint16_t kSoundOutOfHandles = 12;
inline constexpr std::uint16_t kSoundOpenFailed = 13;
inline constexpr std::uint16_t kSoundReadFailed = 14;
inline constexpr std::uint16_t kSoundInvalidModule = 15;
inline constexpr std::uint16_t kSoundInvalidChannel = 18;
inline constexpr std::uint16_t kSoundInvalidHandle = 19;
inline constexpr std::uint16_t kSoundChannelsNotOpen = 20;
inline constexpr std::uint16_t kSoundHardwareFailure = 21;
inline constexpr std::uint16_t kSoundInvalidArguments = 22;
inline constexpr std::uint16_t kSoundFileNotFound = 23;
inline constexpr std::uint16_t kSoundInvalidFileHandle = 24;
inline constexpr std::uint16_t kSoundAccessDenied = 25;
inline constexpr std::uint16_t kSoundFileExists = 26;
inline constexpr std::uint16_t kSoundTooManyFiles = 27;
inline constexpr std::uint16_t kSoundDiskFull = 28;
inline constexpr std::uint16_t kSoundUnexpectedEof = 29;
inline constexpr std::uint16_t kSoundWriteFailed = 31;

inline constexpr int kSoundErrorCount = 38;
extern const std::array<const char*, kSoundErrorCount> SoundErrorMessages;
// The message of a code; codes past the table read "Undefined error".
const char* SoundErrorText(std::uint16_t code);

// Output-mode bits.
inline constexpr std::int16_t kModeMono = 1, kModeStereo = 2, kMode8Bit = 4, kMode16Bit = 8;

// Device numbers, in the kit's table order.
inline constexpr std::int16_t kDeviceGus = 0, kDevicePas = 1, kDeviceWss = 2, kDeviceSb = 3, kDeviceNoSound = 4;
inline constexpr int kDeviceCount = 5;

struct SoundSettings {
  std::int16_t device = -1;    // -1 detect; else a device number
  std::int16_t cardType = -1;  // 1-based within the device; -1 not set
  std::int16_t port = -1;
  std::int16_t irq = -1;
  std::int16_t dma = -1;
  // The rate's word is read unsigned: 44100 Hz does not fit a signed 16-bit number.
  std::uint16_t mixRate = 44100;
  std::int16_t outputMode = 0;  // bits above; 0 = the device's best
  std::int16_t amplification = -1;
  std::int16_t proTrackerTempo = 1;
  std::int16_t surround = 0;
  std::int16_t virtualDma = 1;
  std::int16_t emsDisable = 0;
  std::int16_t modPlayerSetting = 0;  // the x option
};

SoundSettings& TheSoundSettings();

void SoundSetDefaults();
// One argument without its first character. A rejected value ends the program with
// "MIDAS parser error: ".
void SoundParseOption(std::string_view text);

// --- Files (modes: 1 read, 2 create or truncate, 3 read and write) ----------------------
inline constexpr std::size_t kSoundFilePiece = 49152;
// Opening for reading takes only a regular file: a directory is "Access denied" (as on DOS),
// a FIFO, device or socket "Unable to open file", and neither is opened.
std::uint16_t SoundFileOpen(std::string_view name, int mode, int* handle);
std::uint16_t SoundFileSize(int handle, std::uint32_t* size);
std::uint16_t SoundFileRead(int handle, void* buffer, std::uint32_t count);
std::uint16_t SoundFileWrite(int handle, const void* buffer, std::uint32_t count);
std::uint16_t SoundFileClose(int handle);
// A host errno as the kit's code, for reads (`writing` false) or writes.
std::uint16_t SoundErrnoCode(int error, bool writing);
// The file that the last failed file operation was about, with the host's reason
// ("klv5.s3m: No such file or directory"), when that failure gave `code`; else empty (and
// once a file has opened for reading since). The kit's failure exit writes it after its
// message, for the host only.
std::string SoundFileProblem(std::uint16_t code);
// Notes the problem behind a failure with `code`; an empty text forgets it.
void SoundNoteFileProblem(std::uint16_t code, std::string text);

// klv5.cfg: seven little-endian words. Saving writes a temporary file and renames it, so
// the configuration is written whole or not at all. Loading rejects values out of range
// and a file larger than kSoundConfigLimit (code 22), noting the reason as the file problem.
inline constexpr std::uint32_t kSoundConfigBytes = 14;
// Far more than the 14 bytes of a configuration: a larger file is something else.
inline constexpr std::uint32_t kSoundConfigLimit = 64 * 1024;
std::uint16_t SoundLoadConfig(std::string_view name);
std::uint16_t SoundSaveConfig(std::string_view name);

// --- Memory --------------------------------------------------------------------------
std::uint16_t SoundAllocate(std::size_t size, void** block);
std::uint16_t SoundFree(void* block);

// --- Devices -------------------------------------------------------------------------
struct SoundDeviceInfo {
  const char* const* cardNames;
  int cardCount;
  const std::uint16_t* ports;
  int portCount;
  bool asksIrqDmaRate;  // port, IRQ, DMA, mixing rate and output mode screens; else port and mode
  bool asksPort;
  std::int16_t modes;  // output modes offered: bit 0 8m, 1 8s, 2 16m, 3 16s
  std::uint16_t minRate, maxRate;
};
const SoundDeviceInfo& SoundDevice(int device);
// The emulated PC's answer: does the device's hardware respond?
bool SoundDeviceAnswers(int device);
// The device's own detection: its port, IRQ, DMA and card type into `into`.
void SoundDeviceDetect(int device, SoundSettings& into);
// Detection in table order: stores the first device that answers (or -1) in the settings
// and returns 0, or 21 when none answers.
std::uint16_t SoundDetectDevice();

// Tests: 0 takes the Sound Blaster out of the emulated PC and the backend's output with it
// (detection finds only the no-sound device, a chosen card fails to start); 1 and -1 leave
// the PC as on every host, the card fitted and the output the backend's.
void SoundForceHostOutput(int state);

std::uint16_t SoundInit();

// --- Instruments ---------------------------------------------------------------------
struct SoundInstrument {
  const std::uint8_t* sample = nullptr;
  std::uint16_t length = 0, loopStart = 0, loopEnd = 0;
  std::uint8_t volume = 0, loop = 0;
};
inline constexpr int kSoundMaxInstruments = 256;
// Registers a sample kept where it is (copy 0 only); the handle (from 1) goes to *handle.
std::uint16_t SoundAddInstrument(const std::uint8_t* sample, int sampleType, std::uint16_t length,
                                 std::uint16_t loopStart, std::uint16_t loopEnd, std::uint8_t volume, std::uint8_t loop,
                                 int copy, std::uint16_t* handle);
std::uint16_t SoundRemoveInstrument(std::uint16_t handle);
// The registered instrument of a handle, or null.
const SoundInstrument* SoundInstrumentOf(std::uint16_t handle);

// --- Modules -------------------------------------------------------------------------
// What the kit plays: a prepared module that can write itself as a standard tracker file.
class SoundModule {
 public:
  virtual ~SoundModule() = default;
  virtual int ChannelCount() const = 0;
  // The module as an S3M, MOD or MTM file; `proTrackerTempo` 0 keeps MOD Fxx of 20h and
  // above from setting the tempo.
  virtual std::vector<std::uint8_t> TrackerFile(bool proTrackerTempo) const = 0;
};
std::uint16_t SoundPlayModule(const SoundModule& module, int extraChannels);
std::uint16_t SoundStopModule(const SoundModule& module);
bool SoundModulePlaying();
// Frames of the playing module the output has rendered so far (0 while none plays).
std::uint64_t SoundFramesPlayed();

// Shuts down every part of the kit that has been started, in reverse order; callable at any
// stage and more than once. Returns 0 or the code of a part that failed to shut down.
std::uint16_t SoundClose();

// The kit as at program start: closed, every memory block freed, the default settings. The
// reader's run starts with it; a test machine calls it as it comes and before it goes.
void SoundKitReset();

// The kit's failure exits: the kit closed, video mode 3, "MIDAS Error: " and the message on
// standard error, exit code 1 ("FATAL MIDAS uninitialization failure: " when closing fails).
[[noreturn]] void SoundFail(std::uint16_t code);
// Calls SoundFail for a code other than 0.
inline void SoundCheck(std::uint16_t code) {
  if (code != 0) SoundFail(code);
}

}  // namespace klv5
