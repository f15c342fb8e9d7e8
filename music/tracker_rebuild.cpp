// SPDX-License-Identifier: GPL-2.0-or-later
// The prepared image written out as the standard tracker file it came from, for the renderer.
#include <algorithm>
#include <cstring>

#include "music/mod_layout.h"
#include "music/mod_periods.h"
#include "music/module_image.h"
#include "music/s3m_layout.h"

namespace klv5 {
namespace {

using namespace image;

std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24));
}

// A growing output file. The writers store only into bytes that Grow has already added, so space
// comes first. Places are kept as offsets because growing may move the buffer.
struct Out {
  std::vector<std::uint8_t> bytes;
  void Le16(std::size_t at, std::uint32_t v) {
    bytes[at] = std::uint8_t(v);
    bytes[at + 1] = std::uint8_t(v >> 8);
  }
  void Le32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
  }
  void Be16(std::size_t at, std::uint32_t v) {
    bytes[at] = std::uint8_t(v >> 8);
    bytes[at + 1] = std::uint8_t(v);
  }
  // Stops at the first zero, at `width`, the size of the source field, or at `room`, whichever
  // comes first. The rest stays zero from Grow, but a text that fills `room` gets no closing zero.
  void Text(std::size_t at, const std::uint8_t* from, std::size_t width, std::size_t room) {
    for (std::size_t i = 0; i < std::min(width, room) && from[i]; ++i) bytes[at + i] = from[i];
  }
  std::size_t Grow(std::size_t n) {
    const std::size_t at = bytes.size();
    bytes.resize(at + n, 0);
    return at;
  }
  // Pads to a 16-byte paragraph and returns the paragraph number.
  std::size_t Paragraph() {
    // Rounds up to the next multiple of 16: 33 bytes become 48, paragraph 3, and 48 stay 48.
    bytes.resize((bytes.size() + 15) & ~std::size_t(15), 0);
    return bytes.size() >> 4;
  }
};

// The image's channel panning (-64 left .. +64 right, 0 off) as a 4-bit position.
int PanNibble(int pan) { return std::clamp((pan + 64) / 8, 0, 15); }

}  // namespace

// `proTrackerTempo` reaches only the MOD writer; the other two formats come out the same either
// way.
std::vector<std::uint8_t> PreparedModule::TrackerFile(bool proTrackerTempo) const {
  switch (type_) {
    case ModuleType::S3M: return S3mFile();
    case ModuleType::MOD: return ModFile(proTrackerTempo);
    case ModuleType::MTM: return MtmFile();
  }
  return {};
}

// Writes header, orders, pointer lists, an optional pan table, instrument headers, patterns and
// samples in that order. Pointers and sample places start as zeros and are filled in when the part
// they name gets its place.
std::vector<std::uint8_t> PreparedModule::S3mFile() const {
  Out f;
  f.Grow(s3m::kHeaderBytes);
  // One byte less than the field, so a closing zero remains.
  f.Text(s3m::kSongName, image_ + kSongName, 32, s3m::kSongNameBytes - 1);
  f.bytes[s3m::kEndOfText] = 0x1A;
  f.bytes[s3m::kFileType] = 16;
  f.Le16(s3m::kOrderCount, std::uint32_t(orders_));
  f.Le16(s3m::kInstrumentCount, std::uint32_t(instruments_));
  f.Le16(s3m::kPatternCount, std::uint32_t(patterns_));
  f.Le16(s3m::kFlags, Get16(image_ + kFlags));
  f.Le16(s3m::kTrackerVersion, ImageTrackerVersion(image_));
  f.Le16(s3m::kSampleFormat, 2);  // unsigned samples
  std::memcpy(&f.bytes[s3m::kSignature], "SCRM", 4);
  f.bytes[s3m::kGlobalVolume] = image_[kGlobalVolume];
  f.bytes[s3m::kInitialSpeed] = image_[kInitialSpeed];
  f.bytes[s3m::kInitialTempo] = image_[kInitialTempo];
  f.bytes[s3m::kMasterVolume] = std::uint8_t((image_[kMasterMultiplier] & 0x7F) | (image_[kStereo] ? 0x80 : 0));
  // Pans that are a side's default need no pan table, as in files that have none.
  bool defaults = true;
  for (int c = 0; c < s3m::kChannels; ++c) {
    const int pan = std::int8_t(image_[kChannelPan + std::size_t(c)]);
    const int n = PanNibble(pan);
    if (c < channels_ && pan != 0) {
      // The setting is the channel's number modulo 8, plus 8 for the right side: channel 9 at
      // position 12 gives 1 + 8 = 9. Positions from 8 up count as right.
      f.bytes[s3m::kChannelSettings + std::size_t(c)] = std::uint8_t((c & 7) + (n >= 8 ? 8 : 0));
      if (n != 3 && n != 12) defaults = false;
    } else {
      f.bytes[s3m::kChannelSettings + std::size_t(c)] = 255;
    }
  }
  f.bytes[s3m::kDefaultPan] = defaults ? 0 : s3m::kPanTableFollows;
  const std::size_t ordersAt = f.Grow(std::size_t(orders_));
  std::memcpy(&f.bytes[ordersAt], orderBlock_, std::size_t(orders_));
  const std::size_t insPtrs = f.Grow(2 * std::size_t(instruments_));
  const std::size_t patPtrs = f.Grow(2 * std::size_t(patterns_));
  if (!defaults) {
    const std::size_t pans = f.Grow(s3m::kChannels);
    for (int c = 0; c < s3m::kChannels; ++c) {
      const int pan = std::int8_t(image_[kChannelPan + std::size_t(c)]);
      f.bytes[pans + std::size_t(c)] = std::uint8_t(c < channels_ && pan != 0 ? 0x20 | PanNibble(pan) : 0);
    }
  }
  // Sample data is written after the patterns, so the header offsets are kept for a second pass
  // that fills them in.
  std::vector<std::size_t> headers;
  for (int i = 0; i < instruments_; ++i) {
    f.Le16(insPtrs + 2 * std::size_t(i), std::uint32_t(f.Paragraph()));
    headers.push_back(f.Grow(s3m::kInstrumentBytes));
  }
  for (int i = 0; i < patterns_; ++i) {
    f.Le16(patPtrs + 2 * std::size_t(i), std::uint32_t(f.Paragraph()));
    const std::uint16_t length = Get16(patternTable_[i]);
    const std::size_t at = f.Grow(2 + std::size_t(length));
    // The image's length word leaves itself out, the file's includes it, so 100 bytes of data are
    // written as 102.
    f.Le16(at, length + 2u);
    std::memcpy(&f.bytes[at + 2], patternTable_[i] + 2, length);
  }
  for (int i = 0; i < instruments_; ++i) {
    const std::uint8_t* r = records_ + kRecordSize * std::size_t(i);
    const std::size_t h = headers[std::size_t(i)];
    f.Text(h + s3m::kInsFileName, r + kFileName, 13, s3m::kInsFileNameBytes);
    f.Text(h + s3m::kInsName, r + kName, 32, s3m::kInsNameBytes);
    std::memcpy(&f.bytes[h + s3m::kInsSignature], "SCRS", 4);
    f.bytes[h + s3m::kInsVolume] = r[kVolume];
    f.Le32(h + s3m::kInsC2Rate, Get32(r + kC2Rate));
    const SoundInstrument* ins = SoundInstrumentOf(Handle(i));
    // Without a registered instrument the type stays 0: an empty slot that keeps its name, volume
    // and rate.
    if (!ins) continue;
    f.bytes[h + s3m::kInsType] = 1;
    // The sample's place is split: paragraph 0x12345 is stored as high byte 1 and low word 0x2345.
    // The padding must happen before Grow, or the data would start off the paragraph.
    const std::size_t para = f.Paragraph();
    f.bytes[h + s3m::kInsDataHigh] = std::uint8_t(para >> 16);
    f.Le16(h + s3m::kInsDataLow, std::uint32_t(para));
    f.Le32(h + s3m::kInsLength, ins->length);
    f.Le32(h + s3m::kInsLoopStart, ins->loopStart);
    f.Le32(h + s3m::kInsLoopEnd, ins->loopEnd);
    f.bytes[h + s3m::kInsVolume] = ins->volume;
    f.bytes[h + s3m::kInsFlags] = ins->loop == 1 ? 1 : 0;
    const std::size_t at = f.Grow(ins->length);
    std::memcpy(&f.bytes[at], ins->sample, ins->length);
  }
  return f.bytes;
}

namespace {

// The reverse of ImportMod's note code: 0x25 is octave 2, semitone 5. Codes outside the five
// octaves or twelve semitones give period 0, no note.
std::uint16_t NotePeriod(int note) {
  if (note == 0) return 0;
  const int octave = note >> 4, semitone = note & 15;
  if (octave > 4 || semitone > 11) return 0;
  return kModPeriods[octave][semitone];
}

}  // namespace

// Unlike the S3M writer it needs no pointers: a MOD reader finds patterns and samples by adding up
// sizes, so the sizes in the header and the bytes written must agree.
std::vector<std::uint8_t> PreparedModule::ModFile(bool proTrackerTempo) const {
  Out f;
  f.Grow(mod::kHeaderBytes);
  f.Text(mod::kSongName, image_ + kSongName, 32, mod::kSongNameBytes);
  for (int i = 0; i < mod::kSampleCount; ++i) {
    const std::size_t h = mod::kSampleHeaders + mod::kSampleHeaderBytes * std::size_t(i);
    // One word is the value for no loop, and each slot gets it, even an unused one; a real loop
    // overwrites it below.
    f.Be16(h + mod::kSmpLoopLengthWords, 1);
    if (i >= instruments_) continue;
    const std::uint8_t* r = records_ + kRecordSize * std::size_t(i);
    f.Text(h + mod::kSmpName, r + kName, 32, mod::kSmpNameBytes);
    f.bytes[h + mod::kSmpFinetune] = r[kFinetune] & 15;
    f.bytes[h + mod::kSmpVolume] = r[kVolume];
    const SoundInstrument* ins = SoundInstrumentOf(Handle(i));
    if (!ins) continue;
    // Lengths are in words, rounded up: 101 bytes give 51 words, and the sample is padded to 102
    // bytes at the end to match.
    f.Be16(h + mod::kSmpLengthWords, (ins->length + 1u) / 2);
    f.bytes[h + mod::kSmpVolume] = ins->volume;
    if (ins->loop == 1 && ins->loopEnd > ins->loopStart) {
      f.Be16(h + mod::kSmpLoopStartWords, ins->loopStart / 2u);
      f.Be16(h + mod::kSmpLoopLengthWords, (ins->loopEnd - ins->loopStart) / 2u);
    }
  }
  const int songLength = std::min(orders_, mod::kOrderEntries);
  f.bytes[mod::kSongLength] = std::uint8_t(songLength);
  f.bytes[mod::kRestart] = 127;
  // A reader takes the pattern count from the highest order entry, so each pattern up to that one
  // must exist. With 4 patterns and an order naming 6, patterns 4 to 6 are written empty;
  // otherwise the samples would be looked for too far on.
  int highest = patterns_ - 1;
  for (int i = 0; i < songLength; ++i) {
    f.bytes[mod::kOrders + std::size_t(i)] = orderBlock_[i];
    if (orderBlock_[i] < 128) highest = std::max<int>(highest, orderBlock_[i]);
  }
  bool printable = true;
  for (int i = 0; i < 4; ++i) printable = printable && image_[i] >= 32 && image_[i] < 127;
  if (printable) std::memcpy(&f.bytes[mod::kTag], image_, mod::kTagBytes);
  else if (channels_ == 4) std::memcpy(&f.bytes[mod::kTag], "M.K.", mod::kTagBytes);
  else {
    char tag[8];
    std::snprintf(tag, sizeof tag, channels_ < 10 ? "%dCHN" : "%dCH", channels_);
    std::memcpy(&f.bytes[mod::kTag], tag, mod::kTagBytes);
  }
  const std::size_t rowBytes = mod::kCellBytes * std::size_t(channels_);
  for (int p = 0; p <= highest; ++p) {
    const std::size_t at = f.Grow(mod::kRows * rowBytes);
    if (p >= patterns_) continue;
    const std::uint8_t* data = patternTable_[p] + 2;
    const std::size_t length = Get16(patternTable_[p]);
    std::size_t pos = 0;
    for (int row = 0; row < mod::kRows && pos < length; ++row) {
      int entries = 0;
      // A row ends at a zero byte or once it has an entry for each channel; in a full row the next
      // byte already belongs to the next row.
      while (pos < length && entries < channels_) {
        const std::uint8_t b = data[pos++];
        if (b == 0) break;
        int note = 0, ins = 0, cmd = 0, info = 0;
        // With both flags the entry has three bytes, not four, because the instrument's low bits
        // and the command share one.
        const int need = (b & 0x20 ? 2 : 0) + (b & 0x40 ? 2 : 0) - ((b & 0x60) == 0x60 ? 1 : 0);
        // An entry cut off by the end of the data ends the pattern; the remaining rows stay empty.
        if (pos + std::size_t(need) > length) {
          pos = length;
          break;
        }
        if ((b & 0x60) == 0x60) {
          note = data[pos] >> 1;
          ins = ((data[pos] & 1) << 4) | (data[pos + 1] >> 4);
          cmd = data[pos + 1] & 15;
          info = data[pos + 2];
        } else if (b & 0x20) {
          note = data[pos] >> 1;
          ins = ((data[pos] & 1) << 4) | (data[pos + 1] >> 4);
        } else if (b & 0x40) {
          cmd = data[pos] & 15;
          info = data[pos + 1];
        }
        pos += std::size_t(need);
        ++entries;
        const int ch = b & 0x1F;
        // The position has already moved past the entry, so a channel out of range is dropped
        // without losing step with the data.
        if (ch >= channels_) continue;
        // Without ProTracker tempos, Fxx of 20h and above sets nothing.
        if (!proTrackerTempo && cmd == 0xF && info >= 0x20) cmd = info = 0;
        const std::uint16_t period = NotePeriod(note);
        std::uint8_t* cell = &f.bytes[at + std::size_t(row) * rowBytes + mod::kCellBytes * std::size_t(ch)];
        cell[0] = std::uint8_t((ins & 0x10) | (period >> 8));
        cell[1] = std::uint8_t(period);
        cell[2] = std::uint8_t(((ins & 15) << 4) | cmd);
        cell[3] = std::uint8_t(info);
      }
    }
  }
  for (int i = 0; i < std::min(instruments_, mod::kSampleCount); ++i) {
    const SoundInstrument* ins = SoundInstrumentOf(Handle(i));
    if (!ins) continue;
    const std::size_t at = f.Grow((ins->length + 1u) & ~1u);
    for (std::size_t k = 0; k < ins->length; ++k) f.bytes[at + k] = std::uint8_t(ins->sample[k] - 128);
  }
  return f.bytes;
}

// Reverses ImportMtm: each image pattern is one track, and the song's patterns are rebuilt as
// lists of track numbers, with 0 for an empty one.
std::vector<std::uint8_t> PreparedModule::MtmFile() const {
  Out f;
  f.Grow(mtm::kHeaderBytes);
  std::memcpy(&f.bytes[mtm::kMagic], "MTM", 3);
  f.bytes[mtm::kVersion] = image_[3];
  f.Text(mtm::kSongName, image_ + kSongName, 32, mtm::kSongNameBytes);
  // Rounds up, so 10 tracks in 4 channels make 3 song patterns, the last one partly filled.
  const int songPatterns = (patterns_ + channels_ - 1) / channels_;
  // Only patterns of exactly one track's length get a number, counted from 1. Any other length
  // keeps 0 and is written as empty.
  std::vector<int> trackOf(std::size_t(patterns_), 0);
  int tracks = 0;
  for (int i = 0; i < patterns_; ++i)
    if (Get16(patternTable_[i]) == mtm::kTrackBytes) trackOf[std::size_t(i)] = ++tracks;
  f.Le16(mtm::kTrackCount, std::uint32_t(tracks));
  f.bytes[mtm::kLastPattern] = std::uint8_t(songPatterns - 1);
  f.bytes[mtm::kLastOrder] = std::uint8_t(std::min<int>(orders_, int(mtm::kOrderEntries)) - 1);
  const int samples = std::min(instruments_, 255);
  f.bytes[mtm::kSampleCount] = std::uint8_t(samples);
  f.bytes[mtm::kRowsPerTrack] = mtm::kRows;
  f.bytes[mtm::kChannelCount] = std::uint8_t(channels_);
  for (int c = 0; c < mtm::kPanEntries; ++c)
    f.bytes[mtm::kChannelPans + std::size_t(c)] =
        std::uint8_t(PanNibble(std::int8_t(image_[kChannelPan + std::size_t(c)])));
  for (int i = 0; i < samples; ++i) {
    const std::uint8_t* r = records_ + kRecordSize * std::size_t(i);
    const std::size_t h = f.Grow(mtm::kSampleHeaderBytes);
    f.Text(h + mtm::kSmpName, r + kName, 32, mtm::kSmpNameBytes);
    f.bytes[h + mtm::kSmpFinetune] = r[kFinetune] & 15;
    f.bytes[h + mtm::kSmpVolume] = r[kVolume];
    if (const SoundInstrument* ins = SoundInstrumentOf(Handle(i))) {
      f.Le32(h + mtm::kSmpLength, ins->length);
      if (ins->loop == 1) {
        f.Le32(h + mtm::kSmpLoopStart, ins->loopStart);
        f.Le32(h + mtm::kSmpLoopEnd, ins->loopEnd);
      }
      f.bytes[h + mtm::kSmpVolume] = ins->volume;
    }
  }
  const std::size_t orders = f.Grow(mtm::kOrderEntries);
  std::memcpy(&f.bytes[orders], orderBlock_, std::size_t(std::min<int>(orders_, int(mtm::kOrderEntries))));
  // Tracks go out in the order in which they were numbered, so track n is the nth block.
  for (int i = 0; i < patterns_; ++i)
    if (trackOf[std::size_t(i)]) {
      const std::size_t at = f.Grow(mtm::kTrackBytes);
      std::memcpy(&f.bytes[at], patternTable_[i] + 2, mtm::kTrackBytes);
    }
  for (int p = 0; p < songPatterns; ++p) {
    const std::size_t at = f.Grow(mtm::kSequenceBytes);
    for (int c = 0; c < channels_ && p * channels_ + c < patterns_; ++c)
      f.Le16(at + 2 * std::size_t(c), std::uint32_t(trackOf[std::size_t(p * channels_ + c)]));
  }
  // Sample data has no pointers, so it must follow the order of the headers above.
  for (int i = 0; i < samples; ++i)
    if (const SoundInstrument* ins = SoundInstrumentOf(Handle(i))) {
      const std::size_t at = f.Grow(ins->length);
      std::memcpy(&f.bytes[at], ins->sample, ins->length);
    }
  return f.bytes;
}

}  // namespace klv5
