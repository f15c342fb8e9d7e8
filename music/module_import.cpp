// SPDX-License-Identifier: GPL-2.0-or-later
#include "music/module_import.h"

#include <algorithm>
#include <cstring>

#include "music/mod_periods.h"
#include "music/module_image.h"

namespace klv5 {
namespace {

using namespace image;

// Notes a loss in `notes` (when there are notes to keep); the first one names the why.
void Inexact(ImportNotes* notes, const std::string& why) {
  if (!notes) return;
  if (notes->exact) notes->why = why;
  notes->exact = false;
}

// The result is false so that a caller can set the message and fail in one return. Each import
// assigns the image only just before its success return, so a refused file leaves the caller's
// output as it was.
bool Refuse(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

struct Reader {
  const std::vector<std::uint8_t>& b;
  // `n` is compared with what is left after `at`, because `at + n` could wrap round for large
  // values.
  bool Has(std::size_t at, std::size_t n) const { return at <= b.size() && n <= b.size() - at; }
  // A byte past the end reads as 0, and the wider reads build on this, so a field cut by the end
  // gives the bytes it has and zeros for the rest.
  std::uint32_t U8(std::size_t at) const { return at < b.size() ? b[at] : 0; }
  std::uint32_t Le16(std::size_t at) const { return U8(at) | (U8(at + 1) << 8); }
  std::uint32_t Le32(std::size_t at) const { return Le16(at) | (Le16(at + 2) << 16); }
  std::uint32_t Be16(std::size_t at) const { return (U8(at) << 8) | U8(at + 1); }
};

void Put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  v[at] = std::uint8_t(x);
  v[at + 1] = std::uint8_t(x >> 8);
}
void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + std::size_t(i)] = std::uint8_t(x >> (8 * i));
}

// A sample as the image keeps it.
struct Sample {
  std::vector<std::uint8_t> data;  // unsigned 8-bit
  std::uint32_t loopStart = 0, loopEnd = 0;
  bool loop = false;
};

// Assembles the image: header (already filled in `head`), orders, records, patterns, used
// table, delta-coded samples.
std::vector<std::uint8_t> Assemble(std::vector<std::uint8_t> head, const std::vector<std::uint8_t>& orders,
                                   const std::vector<std::vector<std::uint8_t>>& records,
                                   const std::vector<std::vector<std::uint8_t>>& patterns,
                                   const std::vector<Sample>& samples) {
  std::vector<std::uint8_t> out = std::move(head);
  out.resize(kHeaderSize, 0);
  Put16(out, kOrderCount, std::uint32_t(orders.size()));
  Put16(out, kInstrumentCount, std::uint32_t(records.size()));
  Put16(out, kPatternCount, std::uint32_t(patterns.size()));
  out.insert(out.end(), orders.begin(), orders.end());
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::vector<std::uint8_t> r = records[i];
    r.resize(kRecordSize, 0);
    // `samples` runs parallel to `records`: an instrument without a sample still needs an empty
    // entry, or later records would get the wrong sample.
    const Sample& s = samples[i];
    Put16(r, kLength, std::uint32_t(s.data.size()));
    Put16(r, kLoopStart, s.loop ? s.loopStart : 0);
    Put16(r, kLoopEnd, s.loop ? s.loopEnd : 0);
    r[kLoopFlag] = s.loop ? 1 : 0;
    out.insert(out.end(), r.begin(), r.end());
  }
  for (const auto& p : patterns) {
    // The length word counts only the data after it, so a 192-byte track takes 194 bytes here and
    // starts C0 00.
    out.push_back(std::uint8_t(p.size()));
    out.push_back(std::uint8_t(p.size() >> 8));
    out.insert(out.end(), p.begin(), p.end());
  }
  for (const Sample& s : samples) out.push_back(s.data.empty() ? 0 : 1);
  for (const Sample& s : samples) {
    std::vector<std::uint8_t> d = s.data;
    DeltaEncode(d.data(), d.size());
    out.insert(out.end(), d.begin(), d.end());
  }
  return out;
}

}  // namespace

bool ImportModule(const std::vector<std::uint8_t>& tracker, std::vector<std::uint8_t>* image, std::string* error,
                  ImportNotes* notes) {
  if (tracker.size() >= 0x30 && std::memcmp(&tracker[0x2C], "SCRM", 4) == 0)
    return ImportS3m(tracker, image, error, notes);
  if (tracker.size() >= 4 && std::memcmp(&tracker[0], "MTM", 3) == 0) return ImportMtm(tracker, image, error, notes);
  return ImportMod(tracker, image, error, notes);
}

bool ExportModule(const std::vector<std::uint8_t>& imageBytes, std::vector<std::uint8_t>* tracker, std::string* error) {
  std::string why;
  // This check has to come first: PrepareModuleImage ends the program through FatalError on a bad
  // image, whereas here the caller gets an error text.
  if (!CheckModuleImage(imageBytes.data(), imageBytes.size(), &why)) return Refuse(error, "invalid module image: " + why);
  void* block = nullptr;
  if (SoundAllocate(imageBytes.size(), &block) != 0) return Refuse(error, "out of memory");
  // Preparation fills address slots and decodes samples in place, so it works on a copy and
  // `imageBytes` stays unchanged.
  std::memcpy(block, imageBytes.data(), imageBytes.size());
  auto* copy = static_cast<std::uint8_t*>(block);
  const int type = copy[kType];
  PreparedModule* module = PrepareModuleImage(copy, imageBytes.size(), ModulePlayerTable[type]);
  *tracker = module->TrackerFile(true);
  // The release comes after TrackerFile, which reads the samples through the registered
  // instruments, and before the buffer is freed, since the module points into it.
  ReleaseModuleImage(module);
  SoundFree(copy);
  return true;
}

// Goes once through header, channels, instruments and patterns, gathering the parts in vectors;
// Assemble joins them when no refusal can come any more. Pattern data stays in its packed S3M
// form.
bool ImportS3m(const std::vector<std::uint8_t>& s3m, std::vector<std::uint8_t>* imageOut, std::string* error,
               ImportNotes* notes) {
  if (notes) *notes = ImportNotes{};
  Reader in{s3m};
  if (!in.Has(0, 0x60) || std::memcmp(&s3m[0x2C], "SCRM", 4) != 0) return Refuse(error, "not an S3M file");
  const std::size_t orders = in.Le16(0x20), instruments = in.Le16(0x22), patterns = in.Le16(0x24);
  const std::uint32_t flags = in.Le16(0x26), version = in.Le16(0x28), ffi = in.Le16(0x2A);
  const std::size_t ptrs = 0x60 + orders;
  // The pan table, if present, follows both pointer lists. With 10 orders, 4 instruments and 3
  // patterns the pointers start at 0x6A and the table at 0x78.
  const std::size_t panAt = ptrs + 2 * (instruments + patterns);
  if (!in.Has(0x60, orders + 2 * (instruments + patterns))) return Refuse(error, "the S3M header runs past the end of the file");
  if (instruments > 255) return Refuse(error, "more than 255 instruments");
  // The image has no room for the tracker version: rebuilt files say Scream Tracker 3.20.
  (void)version;
  std::vector<std::uint8_t> head(kHeaderSize, 0);
  std::memcpy(&head[0], "SCRM", 4);
  Put16(head, kType, 0);
  std::memcpy(&head[kSongName], &s3m[0], 28);
  Put16(head, kFlags, flags);
  head[kGlobalVolume] = s3m[0x30];
  head[kInitialSpeed] = s3m[0x31];
  head[kInitialTempo] = s3m[0x32];
  head[kMasterMultiplier] = s3m[0x33] & 0x7F;
  head[kStereo] = s3m[0x33] >> 7;
  const bool panTable = s3m[0x35] == 252 && in.Has(panAt, 32);
  int channels = 0;
  for (int c = 0; c < 32; ++c) {
    const int setting = s3m[0x40 + std::size_t(c)];
    // Settings from 16 up are not sample channels. Their pan stays 0, which the image reads as
    // off.
    if (setting >= 16) continue;
    int n = setting < 8 ? 3 : 12;
    if (panTable && (s3m[panAt + std::size_t(c)] & 0x20)) n = s3m[panAt + std::size_t(c)] & 15;
    // Positions 0 to 15 become -60 to 60 in steps of 8; 3 gives -36 and 12 gives 36. No position
    // gives 0, which keeps that value free to mean off.
    head[kChannelPan + std::size_t(c)] = std::uint8_t(std::int8_t(n * 8 - 60));
    // The count is the highest channel in use plus one, so a gap below it is kept as a channel
    // with pan 0.
    channels = c + 1;
  }
  if (channels == 0) return Refuse(error, "no channel is switched on");
  Put16(head, kChannelCount, std::uint32_t(channels));
  std::vector<std::uint8_t> orderBlock(s3m.begin() + 0x60, s3m.begin() + std::ptrdiff_t(0x60 + orders));
  std::vector<std::vector<std::uint8_t>> records, packed;
  std::vector<Sample> samples;
  for (std::size_t i = 0; i < instruments; ++i) {
    const std::size_t h = std::size_t(in.Le16(ptrs + 2 * i)) * 16;
    std::vector<std::uint8_t> r(kRecordSize, 0);
    Sample s;
    if (!in.Has(h, 0x50)) return Refuse(error, "instrument " + std::to_string(i + 1) + " lies outside the file");
    const int type = s3m[h];
    std::memcpy(&r[kFileName], &s3m[h + 1], 12);
    std::memcpy(&r[kName], &s3m[h + 48], 28);
    r[kVolume] = std::uint8_t(std::min<std::uint32_t>(s3m[h + 28], 64));
    Put32(r, kC2Rate, in.Le32(h + 32));
    // Type 0, an empty slot, passes: its record keeps the texts and gets no sample, so the numbers
    // of later instruments do not shift.
    if (type >= 2) return Refuse(error, "instrument " + std::to_string(i + 1) + " is an AdLib instrument");
    if (type == 1) {
      const std::uint32_t length = in.Le32(h + 16);
      const int sflags = s3m[h + 31];
      if (length > 65535) return Refuse(error, "the sample of instrument " + std::to_string(i + 1) + " is longer than 65,535 bytes");
      // The sample's paragraph number has 24 bits with the high byte stored first: high 1 and low
      // 0x0010 give 0x10010, hence offset 0x100100.
      const std::size_t at = ((std::size_t(s3m[h + 13]) << 16) | in.Le16(h + 14)) * 16;
      const bool stereo = sflags & 2, wide = sflags & 4;
      const std::size_t bytes = length * (stereo ? 2 : 1) * (wide ? 2 : 1);
      if (!in.Has(at, bytes)) return Refuse(error, "the sample of instrument " + std::to_string(i + 1) + " runs past the end of the file");
      if (stereo || wide) Inexact(notes, "a 16-bit or stereo sample made 8-bit mono");
      if (s3m[h + 30] != 0) return Refuse(error, "the sample of instrument " + std::to_string(i + 1) + " is packed");
      s.data.resize(length);
      for (std::size_t k = 0; k < length; ++k) {
        int v;
        if (wide) {
          const std::size_t w = at + 2 * k;
          int sum = int(in.Le16(w));
          if (stereo) sum = (sum + int(in.Le16(at + 2 * length + 2 * k))) / 2;
          v = sum >> 8;
        } else {
          v = s3m[at + k];
          if (stereo) v = (v + s3m[at + length + k]) / 2;
        }
        if (ffi == 1) v ^= 0x80;  // signed samples become unsigned
        s.data[k] = std::uint8_t(v);
      }
      if (sflags & 1) {
        // Both points are cut to the sample. With 1000 bytes, a loop of 200 to 1200 becomes 200 to
        // 1000, while one starting at 1100 becomes 1000 to 1000 and is dropped.
        s.loopStart = std::min<std::uint32_t>(in.Le32(h + 20), length);
        s.loopEnd = std::min<std::uint32_t>(in.Le32(h + 24), length);
        s.loop = s.loopStart < s.loopEnd;
        if (in.Le32(h + 24) > length) Inexact(notes, "a loop past its sample's end");
      }
    }
    records.push_back(r);
    samples.push_back(std::move(s));
  }
  for (std::size_t i = 0; i < patterns; ++i) {
    const std::size_t at = std::size_t(in.Le16(ptrs + 2 * instruments + 2 * i)) * 16;
    std::vector<std::uint8_t> data;
    if (at == 0 || !in.Has(at, 2)) {
      data.assign(64, 0);
    } else {
      std::size_t p = at + 2;
      // The end is found by walking the entries until 64 rows have ended; the pattern's own length
      // word is skipped and not relied on.
      for (int row = 0; row < 64 && p < s3m.size();) {
        const std::uint8_t b = s3m[p++];
        if (b == 0) {
          ++row;
          continue;
        }
        // The flag bits give the size of the entry: 0x20 note and instrument, 0x40 volume, 0x80
        // command and info. So 0xE3 is followed by five bytes.
        p += (b & 0x20 ? 2 : 0) + (b & 0x40 ? 1 : 0) + (b & 0x80 ? 2 : 0);
      }
      p = std::min(p, s3m.size());
      data.assign(s3m.begin() + std::ptrdiff_t(at + 2), s3m.begin() + std::ptrdiff_t(p));
    }
    if (data.size() > 65535) return Refuse(error, "pattern " + std::to_string(i) + " is too long");
    packed.push_back(std::move(data));
  }
  *imageOut = Assemble(head, orderBlock, records, packed, samples);
  return true;
}

namespace {


// Finds the table period nearest to the given one and returns its octave in the high nibble and
// its semitone in the low one, so octave 2, semitone 5 is 0x25. Of two equally near, the first
// found wins. NotePeriod in tracker_rebuild.cpp turns the code back.
int PeriodNote(int period, ImportNotes* notes) {
  if (period == 0) return 0;
  int best = 0, bestDiff = 1 << 30;
  for (int o = 0; o < 5; ++o)
    for (int s = 0; s < 12; ++s) {
      const int d = std::abs(kModPeriods[o][s] - period);
      // Octave 0, semitone 0 would be coded as 0, the value for no note, so it is never chosen.
      if (d < bestDiff && !(o == 0 && s == 0)) {
        bestDiff = d;
        best = (o << 4) | s;
      }
    }
  if (bestDiff != 0) Inexact(notes, "a period off the note scale");
  return best;
}

int ModChannels(const std::uint8_t* tag) {
  const std::string t(reinterpret_cast<const char*>(tag), 4);
  if (t == "M.K." || t == "M!K!" || t == "FLT4" || t == "4CHN") return 4;
  if (t == "FLT8" || t == "CD81" || t == "OKTA" || t == "OCTA") return 8;
  if (t[1] == 'C' && t[2] == 'H' && t[3] == 'N' && t[0] >= '1' && t[0] <= '9') return t[0] - '0';
  if (t[2] == 'C' && t[3] == 'H' && std::isdigit(static_cast<unsigned char>(t[0])) &&
      std::isdigit(static_cast<unsigned char>(t[1])))
    return (t[0] - '0') * 10 + (t[1] - '0');
  return 0;
}

}  // namespace

// Turns fixed four-byte cells into packed rows, which ModFile later unpacks. What a MOD header
// lacks, such as global volume, speed and tempo, is filled with constants.
bool ImportMod(const std::vector<std::uint8_t>& mod, std::vector<std::uint8_t>* imageOut, std::string* error,
               ImportNotes* notes) {
  if (notes) *notes = ImportNotes{};
  Reader in{mod};
  if (!in.Has(0, 1084)) return Refuse(error, "not a MOD file (too short)");
  const int channels = ModChannels(&mod[1080]);
  if (channels == 0) return Refuse(error, "not a 31-sample MOD file");
  if (channels > 32) return Refuse(error, "more than 32 channels");
  std::vector<std::uint8_t> head(kHeaderSize, 0);
  std::memcpy(&head[0], &mod[1080], 4);
  Put16(head, kType, 1);
  std::memcpy(&head[kSongName], &mod[0], 20);
  Put16(head, kChannelCount, std::uint32_t(channels));
  head[kGlobalVolume] = 64;
  head[kInitialSpeed] = 6;
  head[kInitialTempo] = 125;
  head[kStereo] = 1;
  for (int c = 0; c < channels; ++c) {
    const bool left = (c & 3) == 0 || (c & 3) == 3;
    head[kChannelPan + std::size_t(c)] = std::uint8_t(std::int8_t(left ? -32 : 32));
  }
  const int songLength = std::clamp<int>(mod[950], 1, 128);
  std::vector<std::uint8_t> orderBlock(mod.begin() + 952, mod.begin() + 952 + songLength);
  int patterns = 0;
  // The file has no pattern count. All 128 entries are searched, even those past the song length,
  // because the samples start behind the last stored pattern: a highest entry of 9 with 4 channels
  // means 10 patterns of 1024 bytes and samples from 11324.
  for (int i = 0; i < 128; ++i) patterns = std::max<int>(patterns, mod[952 + std::size_t(i)] + 1);
  const std::size_t rowBytes = 4 * std::size_t(channels);
  std::size_t sampleAt = 1084 + std::size_t(patterns) * 64 * rowBytes;
  if (!in.Has(1084, std::size_t(patterns) * 64 * rowBytes)) return Refuse(error, "the patterns run past the end of the file");
  std::vector<std::vector<std::uint8_t>> records, packed;
  std::vector<Sample> samples;
  for (int i = 0; i < 31; ++i) {
    const std::size_t h = 20 + 30 * std::size_t(i);
    std::vector<std::uint8_t> r(kRecordSize, 0);
    std::memcpy(&r[kName], &mod[h], 22);
    r[kFinetune] = mod[h + 24] & 15;
    r[kVolume] = std::uint8_t(std::min<int>(mod[h + 25], 64));
    Put32(r, kC2Rate, 8363);
    // The file counts these in big-endian 16-bit words, so a length field can mean up to 131,070
    // bytes; the next line refuses what the image cannot hold.
    const std::uint32_t length = in.Be16(h + 22) * 2, loopStart = in.Be16(h + 26) * 2, loopLength = in.Be16(h + 28) * 2;
    if (length > 65535) return Refuse(error, "the sample of instrument " + std::to_string(i + 1) + " is longer than 65,535 bytes");
    Sample s;
    const std::size_t have = sampleAt < mod.size() ? std::min<std::size_t>(length, mod.size() - sampleAt) : 0;
    if (have < length) Inexact(notes, "a sample cut short by the end of the file");
    s.data.resize(have);
    for (std::size_t k = 0; k < have; ++k) s.data[k] = std::uint8_t(mod[sampleAt + k] ^ 0x80);
    // Moves on by the stated length, not by what was found, so after a cut sample the later ones
    // come out empty instead of reading wrong bytes.
    sampleAt += length;
    // A loop length of one word, two bytes, means no loop.
    if (loopLength > 2) {
      s.loopStart = std::min<std::uint32_t>(loopStart, std::uint32_t(have));
      s.loopEnd = std::min<std::uint32_t>(loopStart + loopLength, std::uint32_t(have));
      s.loop = s.loopStart < s.loopEnd;
    }
    records.push_back(r);
    samples.push_back(std::move(s));
  }
  for (int p = 0; p < patterns; ++p) {
    std::vector<std::uint8_t> data;
    for (int row = 0; row < 64; ++row) {
      int entries = 0;
      for (int c = 0; c < channels; ++c) {
        const std::uint8_t* cell = &mod[1084 + (std::size_t(p) * 64 + std::size_t(row)) * rowBytes + 4 * std::size_t(c)];
        const int period = ((cell[0] & 15) << 8) | cell[1];
        const int ins = (cell[0] & 0x10) | (cell[2] >> 4);
        const int cmd = cell[2] & 15, info = cell[3];
        const int note = PeriodNote(period, notes);
        const bool ni = note != 0 || ins != 0, ci = cmd != 0 || info != 0;
        if (!ni && !ci) continue;
        ++entries;
        // An entry has at least one flag set, so even channel 0 gives a nonzero byte, and 0 stays
        // free to end a row.
        data.push_back(std::uint8_t(c | (ni ? 0x20 : 0) | (ci ? 0x40 : 0)));
        if (ni && ci) {
          // Note 0x25, instrument 17 and command 0xC pack to 4B 1C, then the info byte: the
          // instrument's top bit shares the note's byte and the rest the command's.
          data.push_back(std::uint8_t((note << 1) | (ins >> 4)));
          data.push_back(std::uint8_t(((ins & 15) << 4) | cmd));
          data.push_back(std::uint8_t(info));
        } else if (ni) {
          data.push_back(std::uint8_t((note << 1) | (ins >> 4)));
          data.push_back(std::uint8_t((ins & 15) << 4));
        } else {
          data.push_back(std::uint8_t(cmd));
          data.push_back(std::uint8_t(info));
        }
      }
      // A full row has no closing zero. ModFile counts entries the same way, so the two must
      // change together.
      if (entries < channels) data.push_back(0);
    }
    packed.push_back(std::move(data));
  }
  *imageOut = Assemble(head, orderBlock, records, packed, samples);
  return true;
}

// Stores each track as one image pattern rather than building whole patterns, so the image's
// pattern count here is song patterns times channels.
bool ImportMtm(const std::vector<std::uint8_t>& mtm, std::vector<std::uint8_t>* imageOut, std::string* error,
               ImportNotes* notes) {
  if (notes) *notes = ImportNotes{};
  Reader in{mtm};
  if (!in.Has(0, 66) || std::memcmp(&mtm[0], "MTM", 3) != 0) return Refuse(error, "not an MTM file");
  const std::size_t tracks = in.Le16(24), lastPattern = mtm[26], lastOrder = mtm[27], comment = in.Le16(28);
  const std::size_t sampleCount = mtm[30];
  const int rows = mtm[32], channels = mtm[33];
  if (rows != 64) return Refuse(error, "tracks of " + std::to_string(rows) + " rows (only 64 are kept)");
  if (channels < 1 || channels > 32) return Refuse(error, std::to_string(channels) + " channels");
  std::vector<std::uint8_t> head(kHeaderSize, 0);
  std::memcpy(&head[0], &mtm[0], 4);
  Put16(head, kType, 2);
  std::memcpy(&head[kSongName], &mtm[4], 20);
  Put16(head, kChannelCount, std::uint32_t(channels));
  head[kGlobalVolume] = 64;
  head[kInitialSpeed] = 6;
  head[kInitialTempo] = 125;
  head[kStereo] = 1;
  for (int c = 0; c < channels; ++c) head[kChannelPan + std::size_t(c)] = std::uint8_t(std::int8_t((mtm[34 + std::size_t(c)] & 15) * 8 - 60));
  // `p` walks over the blocks in file order: 66 header bytes, 37 per sample header, 128 orders,
  // 192 per track, 64 per pattern's track list, then the comment. It ends at the first sample's
  // data, where the loop below goes on.
  std::size_t p = 66;
  const std::size_t samplesAt = p;
  p += 37 * sampleCount;
  const std::size_t ordersAt = p;
  p += 128;
  const std::size_t tracksAt = p;
  p += 192 * tracks;
  const std::size_t sequenceAt = p;
  p += 64 * (lastPattern + 1);
  p += comment;
  if (!in.Has(0, p)) return Refuse(error, "the MTM file ends inside its tracks or patterns");
  std::vector<std::uint8_t> orderBlock(mtm.begin() + std::ptrdiff_t(ordersAt), mtm.begin() + std::ptrdiff_t(ordersAt + lastOrder + 1));
  std::vector<std::vector<std::uint8_t>> records, packed;
  std::vector<Sample> samples;
  for (std::size_t i = 0; i < sampleCount; ++i) {
    const std::size_t h = samplesAt + 37 * i;
    std::vector<std::uint8_t> r(kRecordSize, 0);
    std::memcpy(&r[kName], &mtm[h], 22);
    r[kFinetune] = mtm[h + 34] & 15;
    r[kVolume] = std::uint8_t(std::min<int>(mtm[h + 35], 64));
    Put32(r, kC2Rate, 8363);
    const std::uint32_t length = in.Le32(h + 22);
    const bool wide = mtm[h + 36] & 1;
    const std::size_t frames = wide ? length / 2 : length;
    if (frames > 65535) return Refuse(error, "the sample of instrument " + std::to_string(i + 1) + " is longer than 65,535 bytes");
    if (!in.Has(p, length)) return Refuse(error, "the sample of instrument " + std::to_string(i + 1) + " runs past the end of the file");
    if (wide) Inexact(notes, "a 16-bit sample made 8-bit");
    Sample s;
    s.data.resize(frames);
    // Of a 16-bit point only the high byte is kept, with its sign bit flipped to make it unsigned;
    // 8-bit data is copied as it stands.
    for (std::size_t k = 0; k < frames; ++k) s.data[k] = wide ? std::uint8_t((in.Le16(p + 2 * k) >> 8) ^ 0x80) : mtm[p + k];
    p += length;
    const std::uint32_t loopStart = in.Le32(h + 26), loopEnd = in.Le32(h + 30);
    if (loopEnd > 2 && loopEnd > loopStart) {
      s.loopStart = std::min<std::uint32_t>(wide ? loopStart / 2 : loopStart, std::uint32_t(frames));
      s.loopEnd = std::min<std::uint32_t>(wide ? loopEnd / 2 : loopEnd, std::uint32_t(frames));
      s.loop = s.loopStart < s.loopEnd;
    }
    records.push_back(r);
    samples.push_back(std::move(s));
  }
  for (std::size_t pat = 0; pat <= lastPattern; ++pat)
    for (int c = 0; c < channels; ++c) {
      // Pattern `pat`, channel `c` lands at index pat * channels + c, so with 8 channels pattern
      // 2, channel 3 is 19. MtmFile relies on this order, so empty tracks must be pushed too.
      const std::size_t track = in.Le16(sequenceAt + 64 * pat + 2 * std::size_t(c));
      if (track > tracks) return Refuse(error, "pattern " + std::to_string(pat) + " names track " + std::to_string(track));
      std::vector<std::uint8_t> data;
      // Track numbers start at 1; 0 means an empty track and is kept as a pattern of no bytes.
      if (track) data.assign(mtm.begin() + std::ptrdiff_t(tracksAt + 192 * (track - 1)), mtm.begin() + std::ptrdiff_t(tracksAt + 192 * track));
      packed.push_back(std::move(data));
    }
  if (packed.size() > 65535) return Refuse(error, "too many tracks");
  *imageOut = Assemble(head, orderBlock, records, packed, samples);
  return true;
}

}  // namespace klv5
