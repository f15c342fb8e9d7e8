// SPDX-License-Identifier: GPL-2.0-or-later
// klv5.s3m: the module image. A 105-byte header with address slots, then the order block,
// the instrument records, the patterns, the instrument-used table and the delta-coded
// samples. Preparation fills the slots, decodes the samples in place and registers the
// instruments; the kit plays the prepared image by rebuilding a standard tracker file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound_kit/sound_kit.h"

namespace klv5 {

namespace image {
inline constexpr std::size_t kHeaderSize = 105;
inline constexpr std::size_t kRecordSize = 64;
// Header fields.
inline constexpr std::size_t kType = 4, kPlayerSlot = 6, kSongName = 10, kOrderCount = 42, kInstrumentCount = 44,
                             kPatternCount = 46, kChannelCount = 48, kFlags = 50, kGlobalVolume = 52,
                             kInitialSpeed = 53, kInitialTempo = 54, kMasterMultiplier = 55, kStereo = 56,
                             kChannelPan = 57, kOrderSlot = 89, kInstrumentSlot = 93, kPatternSlot = 97,
                             kUsedSlot = 101;
// The tracker an S3M was saved with, whose rules a player follows (Impulse Tracker's differ
// from Scream Tracker's): kept in the last four bytes of the 32-byte song name field, which
// an S3M's name of 28 bytes never reaches, as the mark "TV" and the file's version word.
// Images without the mark (every image of the original issues) are heard as Scream Tracker
// 3.20 files, as ever.
inline constexpr std::size_t kTrackerMark = 38, kTrackerVersion = 40;
inline constexpr std::uint16_t kScreamTracker320 = 0x1320;
// Instrument record fields.
inline constexpr std::size_t kFileName = 0, kName = 13, kSampleSlot = 45, kLength = 49, kLoopStart = 51, kLoopEnd = 53,
                             kLoopFlag = 55, kVolume = 56, kC2Rate = 57, kFinetune = 61, kHandleSlot = 62;
}  // namespace image

enum class ModuleType { S3M = 0, MOD = 1, MTM = 2 };

// The tracker version an S3M image says its file was saved with: the one it keeps, else
// Scream Tracker 3.20's.
std::uint16_t ImageTrackerVersion(const std::uint8_t* image);

// The most a module image can usefully hold: 255 instruments with samples of up to 64 KiB
// are 16 MiB, and the orders and patterns of any tracker's song a few MiB more. A larger
// klv5.s3m is not read: the reader ends with "Out of memory", as on the PC.
inline constexpr std::uint32_t kModuleImageLimit = 32u << 20;

// The module players of the kit, by the image's type word.
struct ModulePlayer {
  ModuleType type;
  const char* name;
};
extern const ModulePlayer ModulePlayerTable[3];

// Whether the image's layout holds: header inside the file, 1 to 32 channels, at least one
// order and one pattern, every block, pattern and sample inside the file. `why` names the
// first fault. A loop that does not fit its sample is no fault: it is played clamped (see
// PlayedLoop).
bool CheckModuleImage(const std::uint8_t* image, std::size_t size, std::string* why = nullptr);

// The loop an instrument record's sample is played with. A loop (flag 1) that ends past the
// sample's end is cut there; one that then starts at or after its end, or that starts after
// its end to begin with, is played as no loop (flag 0, points 0). Other loops stand as the
// record has them.
struct PlayedLoop {
  enum class Change { None, EndCut, Dropped };
  std::uint16_t start = 0, end = 0;
  std::uint8_t flag = 0;
  Change change = Change::None;
};
PlayedLoop PlayedLoopOf(const std::uint8_t* record);

// The instruments of an image (one that passes the check) that have a sample and whose
// loop is played otherwise than their record says: the number (from 1), the record's loop
// and sample length, and the loop as played.
struct ChangedLoop {
  int instrument;
  std::uint16_t start, end, length;
  PlayedLoop played;
};
std::vector<ChangedLoop> ChangedLoops(const std::uint8_t* image, std::size_t size);

// The prepared image: the buffer with its slots filled (with offsets from its start; the
// real addresses are kept here, beside it) and the pattern table.
class PreparedModule final : public SoundModule {
 public:
  int ChannelCount() const override { return channels_; }
  std::vector<std::uint8_t> TrackerFile(bool proTrackerTempo) const override;

  std::uint8_t* image() const { return image_; }
  ModuleType type() const { return type_; }
  // Pattern i: its length word and data.
  const std::uint8_t* Pattern(int i) const { return patternTable_[i]; }
  int PatternCount() const { return patterns_; }
  std::uint16_t Handle(int instrument) const;

 private:
  friend PreparedModule* PrepareModuleImage(std::uint8_t*, std::size_t, const ModulePlayer&);
  friend void ReleaseModuleImage(PreparedModule*);
  std::vector<std::uint8_t> S3mFile() const;
  std::vector<std::uint8_t> ModFile(bool proTrackerTempo) const;
  std::vector<std::uint8_t> MtmFile() const;

  std::uint8_t* image_ = nullptr;
  std::size_t size_ = 0;
  ModuleType type_ = ModuleType::S3M;
  int channels_ = 0, orders_ = 0, instruments_ = 0, patterns_ = 0;
  const std::uint8_t* orderBlock_ = nullptr;
  std::uint8_t* records_ = nullptr;
  const std::uint8_t* used_ = nullptr;
  const std::uint8_t** patternTable_ = nullptr;  // from SoundAllocate
};

// Prepares the image in place (an image that fails the check ends through FatalError with
// "Invalid module file"; kit errors through the kit's exit).
PreparedModule* PrepareModuleImage(std::uint8_t* image, std::size_t size, const ModulePlayer& player);
// Frees the pattern table and removes the registered instruments; deletes `module`.
void ReleaseModuleImage(PreparedModule* module);

// The delta coding of the image's samples: a running 8-bit sum from 0.
void DeltaDecode(std::uint8_t* data, std::size_t length);
void DeltaEncode(std::uint8_t* data, std::size_t length);

// Load: klv5.s3m read whole into a buffer of the kit, type checked, prepared. Errors end
// through FatalError. The buffer is the image.
PreparedModule* LoadModuleImage(const char* name);
// Stop is the caller's; this releases the module and frees the buffer.
void UnloadModuleImage(PreparedModule* module);

}  // namespace klv5
