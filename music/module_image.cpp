// SPDX-License-Identifier: GPL-2.0-or-later
#include "music/module_image.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/dos_files.h"
#include "services/fatal_error.h"

namespace klv5 {

// Validates a module image held in memory, registers its samples with the sound system and later
// undoes that. LoadModuleImage reads the file into a buffer, and PrepareModuleImage walks its
// blocks in the order CheckModuleImage tests them: header, orders, instrument records, patterns,
// used table, samples. Preparing writes slots and decodes samples in place, so an image may be
// prepared once only. The PreparedModule points into the buffer, which must outlive it;
// UnloadModuleImage therefore releases the module before the buffer. ImageTrackerVersion trusts
// the stored version only beside its 'T', 'V' mark and when it is not zero.
std::uint16_t ImageTrackerVersion(const std::uint8_t* image) {
  const std::uint16_t kept = std::uint16_t(image[image::kTrackerVersion] | image[image::kTrackerVersion + 1] << 8);
  const bool marked = image[image::kTrackerMark] == 'T' && image[image::kTrackerMark + 1] == 'V';
  return marked && kept != 0 ? kept : image::kScreamTracker320;
}

// LoadModuleImage indexes this with the image's type word, so the rows must stay in the order 0
// S3M, 1 MOD, 2 MTM.
const ModulePlayer ModulePlayerTable[3] = {
    {ModuleType::S3M, "Scream Tracker 3 module player"},
    {ModuleType::MOD, "ProTracker module player"},
    {ModuleType::MTM, "MultiTracker module player"},
};

namespace {

// Low byte first and byte by byte, so the address needs no alignment; blocks in the image can
// start at odd offsets.
std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// Returns false so that a check can report and leave in one statement; why may be null when the
// caller wants no reason.
bool Fault(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

}  // namespace

// Replaces each byte by the running sum modulo 256: 10, 5, 250 become 10, 15, 9.
void DeltaDecode(std::uint8_t* data, std::size_t length) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < length; ++i) data[i] = sum = std::uint8_t(sum + data[i]);
}

// The inverse of DeltaDecode. The plain value is saved before it is overwritten, because the next
// difference needs it: 10, 15, 9 become 10, 5, 250.
void DeltaEncode(std::uint8_t* data, std::size_t length) {
  std::uint8_t previous = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t value = data[i];
    data[i] = std::uint8_t(value - previous);
    previous = value;
  }
}

// Moves an offset p over the blocks and compares it with size before anything behind it is read.
// The other walks in this file read without bounds checks and rely on a true result. Loops are not
// tested here, as PlayedLoopOf deals with bad ones, and bytes after the last sample are accepted.
bool CheckModuleImage(const std::uint8_t* image, std::size_t size, std::string* why) {
  using namespace image;
  if (size < kHeaderSize) return Fault(why, "the header runs past the end of the file");
  // Read as signed, so a type word of 0xFFFF is -1 and fails the test below.
  const int type = std::int16_t(Get16(image + kType));
  if (type < 0 || type > 2) return Fault(why, "module type " + std::to_string(type));
  const std::size_t orders = Get16(image + kOrderCount), instruments = Get16(image + kInstrumentCount),
                    patterns = Get16(image + kPatternCount), channels = Get16(image + kChannelCount);
  if (channels < 1 || channels > 32) return Fault(why, std::to_string(channels) + " channels");
  if (orders == 0) return Fault(why, "no song positions");
  if (patterns == 0) return Fault(why, "no patterns");
  if (instruments > 255) return Fault(why, std::to_string(instruments) + " instruments");
  std::size_t p = kHeaderSize + orders;
  if (p > size) return Fault(why, "the order block runs past the end of the file");
  const std::size_t recordsAt = p;
  p += kRecordSize * instruments;
  if (p > size) return Fault(why, "the instrument records run past the end of the file");
  for (std::size_t i = 0; i < patterns; ++i) {
    // The length word itself must lie inside the file before it is read. It does not count its own
    // two bytes: a length of 10 moves p by 12.
    if (p + 2 > size) return Fault(why, "pattern " + std::to_string(i) + " runs past the end of the file");
    p += 2 + Get16(image + p);
    if (p > size) return Fault(why, "pattern " + std::to_string(i) + " runs past the end of the file");
  }
  const std::size_t usedAt = p;
  p += instruments;
  if (p > size) return Fault(why, "the instrument-used table runs past the end of the file");
  for (std::size_t i = 0; i < instruments; ++i) {
    const std::uint8_t* r = image + recordsAt + kRecordSize * i;
    const std::size_t length = Get16(r + kLength);
    // Samples are stored back to back, and only for instruments whose used byte is 1 and whose
    // length is not zero. ChangedLoops and PrepareModuleImage use the same condition; if one of
    // them differed, it would disagree on which samples exist.
    if (image[usedAt + i] != 1 || length == 0) continue;
    p += length;
    if (p > size)
      return Fault(why, "the sample of instrument " + std::to_string(i + 1) + " runs past the end of the file");
  }
  return true;
}

// Gives the loop to play without changing the record. With a sample of 400 bytes, a loop of 100 to
// 500 is cut to 100 to 400, while one of 450 to 500 has nothing left and is dropped.
PlayedLoop PlayedLoopOf(const std::uint8_t* record) {
  using namespace image;
  PlayedLoop loop;
  loop.start = Get16(record + kLoopStart);
  loop.end = Get16(record + kLoopEnd);
  loop.flag = record[kLoopFlag];
  const std::uint16_t length = Get16(record + kLength);
  // A loop that is not switched on is returned as stored, whatever its bounds. An empty loop
  // inside the sample also passes unchanged.
  if (loop.flag != 1 || (loop.start <= loop.end && loop.end <= length)) return loop;
  loop.change = PlayedLoop::Change::EndCut;
  loop.end = std::min(loop.end, length);
  if (loop.start >= loop.end) {
    loop = PlayedLoop{};
    // Set after the reset above, which would otherwise wipe it.
    loop.change = PlayedLoop::Change::Dropped;
  }
  return loop;
}

// Lists the instruments, counted from 1, whose stored loop differs from the one played. An image
// that fails the check gives an empty list, just like one with nothing to change.
std::vector<ChangedLoop> ChangedLoops(const std::uint8_t* image, std::size_t size) {
  using namespace image;
  std::vector<ChangedLoop> out;
  if (!CheckModuleImage(image, size)) return out;
  const std::size_t orders = Get16(image + kOrderCount), instruments = Get16(image + kInstrumentCount),
                    patterns = Get16(image + kPatternCount);
  const std::uint8_t* records = image + kHeaderSize + orders;
  std::size_t p = kHeaderSize + orders + kRecordSize * instruments;
  for (std::size_t i = 0; i < patterns; ++i) p += 2 + Get16(image + p);
  const std::uint8_t* used = image + p;
  for (std::size_t i = 0; i < instruments; ++i) {
    const std::uint8_t* r = records + kRecordSize * i;
    if (used[i] != 1 || Get16(r + kLength) == 0) continue;
    const PlayedLoop played = PlayedLoopOf(r);
    if (played.change == PlayedLoop::Change::None) continue;
    out.push_back({int(i + 1), Get16(r + kLoopStart), Get16(r + kLoopEnd), Get16(r + kLength), played});
  }
  return out;
}

// instrument counts from 0 and must be below the instrument count. The handle lives in the image's
// record, so the image must still exist; 0 means that no sample was registered.
std::uint16_t PreparedModule::Handle(int instrument) const {
  return Get16(records_ + image::kRecordSize * std::size_t(instrument) + image::kHandleSlot);
}

// The caller keeps ownership of the image, which is checked again here because this can be called
// without LoadModuleImage.
PreparedModule* PrepareModuleImage(std::uint8_t* image, std::size_t size, const ModulePlayer& player) {
  using namespace image;
  if (!CheckModuleImage(image, size)) FatalError("Invalid module file");
  auto* m = new PreparedModule;
  m->image_ = image;
  m->size_ = size;
  m->type_ = player.type;
  m->channels_ = Get16(image + kChannelCount);
  m->orders_ = Get16(image + kOrderCount);
  m->instruments_ = Get16(image + kInstrumentCount);
  m->patterns_ = Get16(image + kPatternCount);
  // The slots are 32 bits wide: they get offsets from the image's start, and the module
  // keeps the addresses.
  Put32(image + kPlayerSlot, std::uint32_t(player.type));
  std::size_t p = kHeaderSize;
  Put32(image + kOrderSlot, std::uint32_t(p));
  m->orderBlock_ = image + p;
  p += std::size_t(m->orders_);
  Put32(image + kInstrumentSlot, std::uint32_t(p));
  m->records_ = image + p;
  p += kRecordSize * std::size_t(m->instruments_);
  void* table = nullptr;
  // One pointer for each pattern, and the check has ensured there is at least one pattern. The
  // table comes from the sound allocator, so ReleaseModuleImage returns it with SoundFree and not
  // with delete.
  if (std::uint16_t code = SoundAllocate(sizeof(std::uint8_t*) * std::size_t(m->patterns_), &table)) {
    delete m;
    SoundFail(code);
  }
  m->patternTable_ = static_cast<const std::uint8_t**>(table);
  Put32(image + kPatternSlot, std::uint32_t(p));
  for (int i = 0; i < m->patterns_; ++i) {
    // Points at the pattern's length word, not at its first data byte.
    m->patternTable_[i] = image + p;
    p += 2 + Get16(image + p);
  }
  Put32(image + kUsedSlot, std::uint32_t(p));
  m->used_ = image + p;
  p += std::size_t(m->instruments_);
  for (int i = 0; i < m->instruments_; ++i) {
    std::uint8_t* r = m->records_ + kRecordSize * std::size_t(i);
    const std::uint16_t length = Get16(r + kLength);
    if (m->used_[i] == 1 && length != 0) {
      Put32(r + kSampleSlot, std::uint32_t(p));
      // The samples are stored as differences and must be decoded before they are handed to
      // SoundAddInstrument.
      DeltaDecode(image + p, length);
      std::uint16_t handle = 0;
      // The corrected loop goes to the sound system only; the record keeps the stored one.
      const PlayedLoop loop = PlayedLoopOf(r);
      const std::uint16_t code =
          SoundAddInstrument(image + p, 1, length, loop.start, loop.end, r[kVolume], loop.flag, 0, &handle);
      if (code) SoundFail(code);
      Put16(r + kHandleSlot, handle);
      p += length;
    } else {
      // Overwrites whatever the file held in this slot, so that ReleaseModuleImage does not remove
      // an instrument that was never added.
      Put16(r + kHandleSlot, 0);
    }
  }
  return m;
}

// Frees the pattern table, removes the registered instruments and deletes the module. The image is
// left to its owner, and must not be freed earlier since the handles are read from it. Null does
// nothing.
void ReleaseModuleImage(PreparedModule* m) {
  if (!m) return;
  std::uint16_t code = SoundFree(m->patternTable_);
  m->patternTable_ = nullptr;
  if (code) SoundFail(code);
  for (int i = 0; i < m->instruments_; ++i) {
    const std::uint16_t handle = m->Handle(i);
    if (handle == 0) continue;
    if ((code = SoundRemoveInstrument(handle))) SoundFail(code);
  }
  delete m;
}

// Returns a module whose buffer now belongs to it, to be given back through UnloadModuleImage.
// Failures go to FatalError or SoundFail, so callers get no null to test for.
PreparedModule* LoadModuleImage(const char* name) {
  // The kit's errors come with the file's name and the host's reason, for the host only.
  const std::string path = DosFileName(name);
  int file;
  if (std::uint16_t code = SoundFileOpen(name, 1, &file)) FatalError(SoundErrorText(code), SoundFileProblem(code));
  std::uint32_t size = 0;
  if (std::uint16_t code = SoundFileSize(file, &size)) FatalError(SoundErrorText(code), SoundFileProblem(code));
  // Tested before the allocation, so an oversized file never asks for its memory.
  if (size > kModuleImageLimit) {
    // Where the PC's memory would have run out, the host's is not asked.
    SoundFileClose(file);
    FatalError("Out of memory",
               path + ": larger than " + SizeText(kModuleImageLimit) + ", the limit for a module image");
  }
  void* buffer = nullptr;
  if (SoundAllocate(size, &buffer) != 0) {
    // An empty file has no type word to check.
    if (size == 0) FatalError("Invalid module file", path + ": an empty file");
    FatalError("Out of memory");
  }
  auto* image = static_cast<std::uint8_t*>(buffer);
  // Past here a failure gives the buffer back before the program ends.
  if (std::uint16_t code = SoundFileRead(file, buffer, size)) {
    SoundFileClose(file);
    SoundFree(image);
    FatalError(SoundErrorText(code), SoundFileProblem(code));
  }
  if (std::uint16_t code = SoundFileClose(file)) {
    SoundFree(image);
    FatalError(SoundErrorText(code));
  }
  std::string why;
  const bool valid = CheckModuleImage(image, size, &why);
  // The type word is read only when the whole header is there; a shorter file gets -1.
  const int type = size >= image::kHeaderSize ? std::int16_t(Get16(image + image::kType)) : -1;
  if (!valid || type < 0 || type > 2) {
    SoundFree(image);
    FatalError("Invalid module file", path + ": " + why);
  }
  return PrepareModuleImage(image, size, ModulePlayerTable[type]);
}

void UnloadModuleImage(PreparedModule* module) {
  if (!module) return;
  // Fetched first, because ReleaseModuleImage deletes the module that holds this pointer.
  std::uint8_t* image = module->image();
  ReleaseModuleImage(module);
  if (std::uint16_t code = SoundFree(image)) SoundFail(code);
}

}  // namespace klv5
