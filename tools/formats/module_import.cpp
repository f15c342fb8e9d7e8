// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/module_import.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "music/mod_layout.h"
#include "music/mod_periods.h"
#include "music/module_image.h"
#include "music/s3m_layout.h"

namespace klv5 {
namespace {

using namespace image;

// Notes a loss in `notes` (when there are notes to keep); the first one names the why.
void Inexact(ImportNotes* notes, const std::string& why) {
  if (!notes) return;
  // This test has to come before `exact` is cleared: `exact` is still true only at the first loss,
  // so later losses leave `why` as it is.
  if (notes->exact) notes->why = why;
  notes->exact = false;
}

// The result is false in every case, so a caller can set the message and fail in one `return
// Refuse(...)`. A null `error` drops the text but still fails.
bool Refuse(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Bounds-aware reads over the file's bytes. It holds a reference, so the vector must outlive it. A
// read past the end gives 0 instead of failing, so code that must tell missing bytes from zeros
// asks `Has` first.
struct Reader {
  const std::vector<std::uint8_t>& b;
  // Subtracting after the first test keeps the sum `at + n` out of it, which could wrap for a huge
  // offset. With 100 bytes, at 90 and n 20, the test is 20 <= 10, so false.
  bool Has(std::size_t at, std::size_t n) const { return at <= b.size() && n <= b.size() - at; }
  std::uint32_t U8(std::size_t at) const { return at < b.size() ? b[at] : 0; }
  std::uint32_t Le16(std::size_t at) const { return U8(at) | (U8(at + 1) << 8); }
  std::uint32_t Le32(std::size_t at) const { return Le16(at) | (Le16(at + 2) << 16); }
  std::uint32_t Be16(std::size_t at) const { return (U8(at) << 8) | U8(at + 1); }
};

// Writes the low byte first and drops anything above 16 bits, so 65,536 would be stored as 0; the
// importers refuse longer samples for this reason. `v` must already reach `at + 2`, since nothing
// is checked here.
void Put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  v[at] = std::uint8_t(x);
  v[at + 1] = std::uint8_t(x >> 8);
}
// Low byte first as well: 8363 (20ABh) is stored as AB 20 00 00. The four bytes must already exist
// in `v`.
void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + std::size_t(i)] = std::uint8_t(x >> (8 * i));
}

// A sample as the image keeps it.
struct Sample {
  std::vector<std::uint8_t> data;  // unsigned 8-bit
  // Both count samples from the start of `data`, whatever unit the tracker file used; `loopEnd` is
  // the position just after the last looped sample.
  std::uint32_t loopStart = 0, loopEnd = 0;
  // Set only when the clamped start lies before the clamped end. Without it, `Assemble` writes
  // both bounds as 0.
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
  // The three counts are taken from the blocks themselves, so the header agrees with what is
  // appended below. The fields are 16 bits wide.
  Put16(out, kOrderCount, std::uint32_t(orders.size()));
  Put16(out, kInstrumentCount, std::uint32_t(records.size()));
  Put16(out, kPatternCount, std::uint32_t(patterns.size()));
  out.insert(out.end(), orders.begin(), orders.end());
  // `records` and `samples` run in step, one sample for each record, empty if the instrument has
  // none. Length and loop fields are filled in here from the sample, so the instrument readers
  // leave them at zero.
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::vector<std::uint8_t> r = records[i];
    r.resize(kRecordSize, 0);
    const Sample& s = samples[i];
    Put16(r, kLength, std::uint32_t(s.data.size()));
    Put16(r, kLoopStart, s.loop ? s.loopStart : 0);
    Put16(r, kLoopEnd, s.loop ? s.loopEnd : 0);
    r[kLoopFlag] = s.loop ? 1 : 0;
    out.insert(out.end(), r.begin(), r.end());
  }
  // Each pattern is preceded by its length, low byte first and not counting those two bytes. A
  // 192-byte MTM track starts with C0 00, and an empty pattern is just 00 00.
  for (const auto& p : patterns) {
    out.push_back(std::uint8_t(p.size()));
    out.push_back(std::uint8_t(p.size() >> 8));
    out.insert(out.end(), p.begin(), p.end());
  }
  // One byte for each instrument, 1 if it has sample data. All of these bytes come before the
  // first sample.
  for (const Sample& s : samples) out.push_back(s.data.empty() ? 0 : 1);
  for (const Sample& s : samples) {
    // Encoding is done on a copy because `samples` is const. No length stands before the data: a
    // reader finds where each sample ends from the length in its record.
    std::vector<std::uint8_t> d = s.data;
    DeltaEncode(d.data(), d.size());
    out.insert(out.end(), d.begin(), d.end());
  }
  return out;
}

}  // namespace

bool ImportModule(const std::vector<std::uint8_t>& tracker, std::vector<std::uint8_t>* image, std::string* error,
                  ImportNotes* notes) {
  // The size is tested before the bytes are touched, so a file too short to hold the signature
  // moves on to the next test.
  if (tracker.size() >= s3m::kSignature + 4 && std::memcmp(&tracker[s3m::kSignature], "SCRM", 4) == 0)
    return ImportS3m(tracker, image, error, notes);
  if (tracker.size() >= 4 && std::memcmp(&tracker[0], "MTM", 3) == 0) return ImportMtm(tracker, image, error, notes);
  // MOD has no signature at the start of the file, so it comes last and takes whatever is left. A
  // file of no known format is therefore refused with `ImportMod`'s message.
  return ImportMod(tracker, image, error, notes);
}

std::string S3mTrackerName(std::uint16_t version) {
  char text[64];
  // The top four bits pick the tracker, the next four are the major version and the low byte the
  // minor. Both are printed in hex, so 1320h reads "Scream Tracker 3.20"; printed in decimal, the
  // minor would come out as 32.
  const unsigned major = (version >> 8) & 0x0F, minor = version & 0xFF;
  switch (version >> 12) {
    case 1: std::snprintf(text, sizeof text, "Scream Tracker %x.%02x", major, minor); break;
    case 2: std::snprintf(text, sizeof text, "Imago Orpheus %x.%02x", major, minor); break;
    case 3: std::snprintf(text, sizeof text, "Impulse Tracker %x.%02x", major, minor); break;
    case 4: std::snprintf(text, sizeof text, "Schism Tracker"); break;
    case 5: std::snprintf(text, sizeof text, "OpenMPT %x.%02x", major, minor); break;
    default: std::snprintf(text, sizeof text, "a tracker of version %04Xh", unsigned(version)); break;
  }
  return text;
}

std::optional<std::string> TrackerDifference(const std::vector<std::uint8_t>& tracker, const ImportNotes& notes) {
  // Stays in use when the file is neither S3M nor MTM and is too short to hold a MOD header, and
  // so its tag.
  std::string who = "its tracker";
  // `notes` must come from importing this same file, since the sentence puts the import's loss
  // beside the tracker's name read here.
  std::string what = notes.exact ? "" : notes.why;
  if (tracker.size() >= s3m::kSignature + 4 && std::memcmp(&tracker[s3m::kSignature], "SCRM", 4) == 0) {
    const std::uint16_t version = std::uint16_t(tracker[s3m::kTrackerVersion] | tracker[s3m::kTrackerVersion + 1] << 8);
    who = S3mTrackerName(version);
    // Schism Tracker keeps the version of its later releases in the header's reserved bytes,
    // which the image has no room for: the player knows only that it is a later one.
    constexpr std::size_t kReserved = 0x38;
    // One nonzero reserved byte among the four is enough. The remark is added after the import's
    // own loss, parted by "; ", so neither hides the other.
    if (version == 0x4FFF && tracker.size() >= kReserved + 4 &&
        (tracker[kReserved] | tracker[kReserved + 1] | tracker[kReserved + 2] | tracker[kReserved + 3]) != 0)
      what +=
          std::string(what.empty() ? "" : "; ") + "its exact version stands in header bytes the image has no room for";
  } else if (tracker.size() >= 3 && std::memcmp(tracker.data(), "MTM", 3) == 0) {
    who = "MultiTracker";
  } else if (tracker.size() >= mod::kHeaderBytes) {
    who = "a tracker that tags its MOD files '" +
          std::string(reinterpret_cast<const char*>(&tracker[mod::kTag]), mod::kTagBytes) + "'";
  }
  // Knowing the tracker is no difference in itself; without a loss there is no sentence. For an
  // MTM with a 16-bit sample it reads "saved by MultiTracker: a 16-bit sample made 8-bit, so the
  // reader plays it otherwise than MultiTracker does".
  if (what.empty()) return std::nullopt;
  return "saved by " + who + ": " + what + ", so the reader plays it otherwise than " + who + " does";
}

bool ExportModule(const std::vector<std::uint8_t>& imageBytes, std::vector<std::uint8_t>* tracker, std::string* error) {
  std::string why;
  // The check comes first, so that a refused image costs no allocation and its type is not yet
  // used to pick a player from `ModulePlayerTable`.
  if (!CheckModuleImage(imageBytes.data(), imageBytes.size(), &why))
    return Refuse(error, "invalid module image: " + why);
  void* block = nullptr;
  // The player works on a copy in a block of its own, which leaves the caller's bytes alone. A
  // nonzero result means that there is no block, and nothing to free.
  if (SoundAllocate(imageBytes.size(), &block) != 0) return Refuse(error, "out of memory");
  std::memcpy(block, imageBytes.data(), imageBytes.size());
  auto* copy = static_cast<std::uint8_t*>(block);
  const int type = copy[kType];
  PreparedModule* module = PrepareModuleImage(copy, imageBytes.size(), ModulePlayerTable[type]);
  *tracker = module->TrackerFile(true);
  // The module was prepared over `copy`, so it is released before the block under it is freed. The
  // tracker file is already in the caller's vector by then.
  ReleaseModuleImage(module);
  SoundFree(copy);
  return true;
}

namespace {

// Instruments are counted from 0 in the code and from 1 in messages: index 0 is reported as "the
// sample of instrument 1".
std::string SampleFault(std::size_t instrument, const std::string& what) {
  return "the sample of instrument " + std::to_string(instrument + 1) + " " + what;
}

// The image header of an S3M file: its song settings and the pan of each channel switched on
// (from the pan table at `panAt` where there is one). Returns the channels up to the last one
// switched on, 0 if none is.
int PutS3mHeader(const Reader& in, std::size_t panAt, std::vector<std::uint8_t>& head) {
  const std::vector<std::uint8_t>& s3m = in.b;
  std::memcpy(&head[0], "SCRM", 4);
  // The image type is 0 for S3M, 1 for MOD and 2 for MTM. `ExportModule` uses the same number as
  // its index into `ModulePlayerTable`, so the values and the table's order must change together.
  Put16(head, kType, 0);
  std::memcpy(&head[kSongName], &s3m[s3m::kSongName], s3m::kSongNameBytes);
  Put16(head, kFlags, in.Le16(s3m::kFlags));
  // The tracker the file was saved with, for the player to follow its rules; Scream Tracker
  // 3.20's own needs no mark, as in the images of old.
  const std::uint16_t version = std::uint16_t(in.Le16(s3m::kTrackerVersion));
  // A version word of 0 gets no mark either, so in the image such a file looks the same as one
  // from Scream Tracker 3.20.
  if (version != kScreamTracker320 && version != 0) {
    head[kTrackerMark] = 'T';
    head[kTrackerMark + 1] = 'V';
    Put16(head, kTrackerVersion, version);
  }
  head[kGlobalVolume] = s3m[s3m::kGlobalVolume];
  head[kInitialSpeed] = s3m[s3m::kInitialSpeed];
  head[kInitialTempo] = s3m[s3m::kInitialTempo];
  // One byte holds two settings: the low seven bits are the multiplier and the top bit is stereo.
  // B0h gives a multiplier of 48 and stereo on.
  head[kMasterMultiplier] = s3m[s3m::kMasterVolume] & 0x7F;
  head[kStereo] = s3m[s3m::kMasterVolume] >> 7;
  // The pan table counts only if the header announces it and all of its entries lie inside the
  // file. Otherwise the channels fall back on their left or right defaults, and the import goes
  // on.
  const bool panTable = s3m[s3m::kDefaultPan] == s3m::kPanTableFollows && in.Has(panAt, s3m::kChannels);
  int channels = 0;
  for (int c = 0; c < s3m::kChannels; ++c) {
    const int setting = s3m[s3m::kChannelSettings + std::size_t(c)];
    // Settings from 16 up are not sample channels that are switched on. Skipping one leaves its
    // pan byte alone and does not raise the channel count.
    if (setting >= 16) continue;
    // Settings 0 to 7 are left channels and 8 to 15 right ones. The line that stores the pan maps
    // 0..15 to -60..60, so the defaults 3 and 12 become -36 and 36.
    int n = setting < 8 ? 3 : 12;
    // A table entry replaces the default only when its bit 20h is set; the position is in the low
    // four bits.
    if (panTable && (s3m[panAt + std::size_t(c)] & 0x20)) n = s3m[panAt + std::size_t(c)] & 15;
    head[kChannelPan + std::size_t(c)] = std::uint8_t(std::int8_t(n * 8 - 60));
    // The last channel on decides the count, not how many are on: with only channels 0 and 5 on,
    // the result is 6, and the gap keeps its place.
    channels = c + 1;
  }
  Put16(head, kChannelCount, std::uint32_t(channels));
  return channels;
}

// The sample of the instrument whose header is at `h`, made unsigned 8-bit mono.
bool ReadS3mSample(const Reader& in, std::size_t instrument, std::size_t h, bool signedSamples, Sample& s,
                   std::string* error, ImportNotes* notes) {
  const std::vector<std::uint8_t>& s3m = in.b;
  const std::uint32_t length = in.Le32(h + s3m::kInsLength);
  const int sflags = s3m[h + s3m::kInsFlags];
  // The image record stores the length in 16 bits, so a longer sample would lose its upper bits in
  // `Put16`.
  if (length > 65535) return Refuse(error, SampleFault(instrument, "is longer than 65,535 bytes"));
  // The data position is a 24-bit number in units of 16 bytes, its high byte stored apart from the
  // low word. High 01h and low 0002h give 10002h * 16 = 100020h.
  const std::size_t at = ((std::size_t(s3m[h + s3m::kInsDataHigh]) << 16) | in.Le16(h + s3m::kInsDataLow)) * 16;
  const bool stereo = sflags & 2, wide = sflags & 4;
  // `length` counts samples of one channel, not bytes: 1,000 of them in 16-bit stereo take 4,000
  // bytes in the file.
  const std::size_t bytes = length * (stereo ? 2 : 1) * (wide ? 2 : 1);
  // Once this range is known to be in the file, the loop below can index it directly.
  if (!in.Has(at, bytes)) return Refuse(error, SampleFault(instrument, "runs past the end of the file"));
  if (stereo || wide) Inexact(notes, "a 16-bit or stereo sample made 8-bit mono");
  if (s3m[h + s3m::kInsPacking] != 0) return Refuse(error, SampleFault(instrument, "is packed"));
  s.data.resize(length);
  for (std::size_t k = 0; k < length; ++k) {
    int v;
    if (wide) {
      // Channels are not interleaved: the whole left channel comes first, and the right one starts
      // `length` samples later, which is 2 * `length` bytes on for 16-bit data.
      const std::size_t w = at + 2 * k;
      int sum = int(in.Le16(w));
      if (stereo) sum = (sum + int(in.Le16(at + 2 * length + 2 * k))) / 2;
      v = sum >> 8;
    } else {
      v = s3m[at + k];
      if (stereo) v = (v + s3m[at + length + k]) / 2;
    }
    if (signedSamples) v ^= 0x80;  // signed samples become unsigned
    s.data[k] = std::uint8_t(v);
  }
  if (sflags & 1) {
    // Bounds are clamped to the sample. With a length of 1,000, a loop of 900..1200 becomes
    // 900..1000, while 1100..1200 collapses to 1000..1000 and is dropped.
    s.loopStart = std::min<std::uint32_t>(in.Le32(h + s3m::kInsLoopStart), length);
    s.loopEnd = std::min<std::uint32_t>(in.Le32(h + s3m::kInsLoopEnd), length);
    s.loop = s.loopStart < s.loopEnd;
    // The file's value is read again here because `s.loopEnd` is already clamped and could no
    // longer show that the loop ran over.
    if (in.Le32(h + s3m::kInsLoopEnd) > length) Inexact(notes, "a loop past its sample's end");
  }
  return true;
}

// The image record and sample of the instrument whose header is at `h`.
bool ReadS3mInstrument(const Reader& in, std::size_t instrument, std::size_t h, bool signedSamples,
                       std::vector<std::uint8_t>& r, Sample& s, std::string* error, ImportNotes* notes) {
  const std::vector<std::uint8_t>& s3m = in.b;
  const std::string name = "instrument " + std::to_string(instrument + 1);
  // The reads below index the file directly, so the whole instrument header must be known to lie
  // inside it first.
  if (!in.Has(h, s3m::kInstrumentBytes)) return Refuse(error, name + " lies outside the file");
  const int type = s3m[h + s3m::kInsType];
  std::memcpy(&r[kFileName], &s3m[h + s3m::kInsFileName], s3m::kInsFileNameBytes);
  std::memcpy(&r[kName], &s3m[h + s3m::kInsName], s3m::kInsNameBytes);
  r[kVolume] = std::uint8_t(std::min<std::uint32_t>(s3m[h + s3m::kInsVolume], 64));
  Put32(r, kC2Rate, in.Le32(h + s3m::kInsC2Rate));
  if (type >= 2) return Refuse(error, name + " is an AdLib instrument");
  // Type 0 is a slot without a sample: it succeeds with its name and volume kept and `s` left
  // empty. Only type 1 has sample data to read.
  return type != 1 || ReadS3mSample(in, instrument, h, signedSamples, s, error, notes);
}

// The packed rows of pattern `pattern`, stored at `at` (0: none, which is 64 empty rows):
// what its length word holds, up to the end of its 64th row. A pattern that lies outside the
// file, or whose length word is too small to hold itself or reaches past the end, is refused.
bool S3mPatternData(const Reader& in, std::size_t pattern, std::size_t at, std::vector<std::uint8_t>& data,
                    std::string* error) {
  const std::vector<std::uint8_t>& s3m = in.b;
  const std::string name = "pattern " + std::to_string(pattern);
  if (at == 0) {
    // A zero byte ends a row, so 64 of them are 64 empty rows.
    data.assign(64, 0);
    return true;
  }
  if (!in.Has(at, 2)) return Refuse(error, name + " lies outside the file");
  // The length word counts its own two bytes, so 2 is the least it can be and means that no row
  // data follows.
  const std::size_t stored = in.Le16(at);
  if (stored < 2)
    return Refuse(error, name + " has a length word of " + std::to_string(stored) + ", less than its own 2 bytes");
  if (!in.Has(at, stored))
    return Refuse(error, name + " (" + std::to_string(stored) + " bytes) runs past the end of the file");
  const std::size_t end = at + stored;
  std::size_t p = at + 2;
  // The walk only finds where the 64th row ends; no cell is changed. Bytes after that row are left
  // out, and a pattern that stops early keeps the rows it has without padding.
  for (int row = 0; row < 64 && p < end;) {
    const std::uint8_t b = s3m[p++];
    if (b == 0) {
      ++row;
      continue;
    }
    // The flags tell how many bytes follow: two for note and instrument, one for volume, two for a
    // command. A byte with all three flags, such as E3h, is followed by five.
    p += (b & 0x20 ? 2 : 0) + (b & 0x40 ? 1 : 0) + (b & 0x80 ? 2 : 0);
  }
  // The last cell's flags can promise bytes beyond the stored length, which would carry `p` past
  // `end`.
  p = std::min(p, end);
  data.assign(s3m.begin() + std::ptrdiff_t(at + 2), s3m.begin() + std::ptrdiff_t(p));
  return true;
}

}  // namespace

// Checks run from the header inwards, and the image is assigned only after every instrument and
// pattern has been read, so a refused file leaves `*imageOut` untouched. `notes` may already hold
// losses by then.
bool ImportS3m(const std::vector<std::uint8_t>& s3m, std::vector<std::uint8_t>* imageOut, std::string* error,
               ImportNotes* notes) {
  // Cleared first, so that a loss from an earlier import into the same notes does not make this
  // file look inexact.
  if (notes) *notes = ImportNotes{};
  const Reader in{s3m};
  if (!in.Has(0, s3m::kHeaderBytes) || std::memcmp(&s3m[s3m::kSignature], "SCRM", 4) != 0)
    return Refuse(error, "not an S3M file");
  const std::size_t orders = in.Le16(s3m::kOrderCount), instruments = in.Le16(s3m::kInstrumentCount),
                    patterns = in.Le16(s3m::kPatternCount);
  const bool signedSamples = in.Le16(s3m::kSampleFormat) == 1;
  // After the header come the orders, one byte each, then two-byte pointers to the instruments and
  // then to the patterns, then the pan table if there is one. With 10 orders, 3 instruments and 2
  // patterns, the pan table is 10 bytes after `ptrs`.
  const std::size_t ptrs = s3m::kHeaderBytes + orders;
  const std::size_t panAt = ptrs + 2 * (instruments + patterns);
  // Covers the orders and both pointer tables in one test. The pan table is left out because it is
  // optional; `PutS3mHeader` tests for it.
  if (!in.Has(s3m::kHeaderBytes, orders + 2 * (instruments + patterns)))
    return Refuse(error, "the S3M header runs past the end of the file");
  if (instruments > 255) return Refuse(error, "more than 255 instruments");
  // The reader plays nothing without a song position or a pattern.
  if (orders == 0) return Refuse(error, "the order list is empty (order count 0)");
  if (std::none_of(s3m.begin() + s3m::kHeaderBytes, s3m.begin() + std::ptrdiff_t(s3m::kHeaderBytes + orders),
                   [](std::uint8_t order) { return order < s3m::kFirstOrderMarker; }))
    return Refuse(error, "the order list holds no pattern, only the markers 254 and 255");
  if (patterns == 0) return Refuse(error, "no patterns (pattern count 0)");

  std::vector<std::uint8_t> head(kHeaderSize, 0);
  if (PutS3mHeader(in, panAt, head) == 0) return Refuse(error, "no channel is switched on");
  const std::vector<std::uint8_t> orderBlock(s3m.begin() + s3m::kHeaderBytes,
                                             s3m.begin() + std::ptrdiff_t(s3m::kHeaderBytes + orders));
  std::vector<std::vector<std::uint8_t>> records, packed;
  std::vector<Sample> samples;
  for (std::size_t i = 0; i < instruments; ++i) {
    std::vector<std::uint8_t> r(kRecordSize, 0);
    Sample s;
    // Pointers count units of 16 bytes: 0123h means offset 1230h.
    const std::size_t h = std::size_t(in.Le16(ptrs + 2 * i)) * 16;
    if (!ReadS3mInstrument(in, i, h, signedSamples, r, s, error, notes)) return false;
    records.push_back(r);
    samples.push_back(std::move(s));
  }
  for (std::size_t i = 0; i < patterns; ++i) {
    std::vector<std::uint8_t> data;
    if (!S3mPatternData(in, i, std::size_t(in.Le16(ptrs + 2 * instruments + 2 * i)) * 16, data, error)) return false;
    packed.push_back(std::move(data));
  }
  *imageOut = Assemble(head, orderBlock, records, packed, samples);
  return true;
}

int ModTagChannels(const std::uint8_t* tag) {
  // The tag is four bytes without a terminating zero, so the length is given; `tag` must point at
  // four readable bytes.
  const std::string t(reinterpret_cast<const char*>(tag), 4);
  if (t == "M.K." || t == "M!K!" || t == "FLT4" || t == "4CHN") return 4;
  if (t == "FLT8" || t == "CD81" || t == "OKTA" || t == "OCTA") return 8;
  if (t[1] == 'C' && t[2] == 'H' && t[3] == 'N' && t[0] >= '1' && t[0] <= '9') return t[0] - '0';
  // Two digits give the count, so "12CH" is 12. "00CH" gives 0, the same answer as for no tag, and
  // counts up to 99 pass here; `ImportMod` sets the limit of 32.
  if (t[2] == 'C' && t[3] == 'H' && std::isdigit(static_cast<unsigned char>(t[0])) &&
      std::isdigit(static_cast<unsigned char>(t[1])))
    return (t[0] - '0') * 10 + (t[1] - '0');
  return 0;
}

namespace {

// Searches the whole table for the nearest period and returns the octave in the high four bits and
// the semitone in the low four: octave 2, semitone 5 is 25h. Period 0 means no note and is not a
// loss.
int PeriodNote(int period, ImportNotes* notes) {
  if (period == 0) return 0;
  int best = 0, bestDiff = 1 << 30;
  for (int o = 0; o < 5; ++o)
    for (int s = 0; s < 12; ++s) {
      const int d = std::abs(kModPeriods[o][s] - period);
      // The very first table entry would be coded as 0, which stands for "no note", so it is never
      // chosen. On a tie the earlier entry wins.
      if (d < bestDiff && !(o == 0 && s == 0)) {
        bestDiff = d;
        best = (o << 4) | s;
      }
    }
  if (bestDiff != 0) Inexact(notes, "a period off the note scale");
  return best;
}

// The image header of a MOD file: its tag and name, the tracker's default settings, and the
// channels panned left, right, right, left.
std::vector<std::uint8_t> ModImageHeader(const std::vector<std::uint8_t>& mod, int channels) {
  std::vector<std::uint8_t> head(kHeaderSize, 0);
  std::memcpy(&head[0], &mod[mod::kTag], mod::kTagBytes);
  Put16(head, kType, 1);
  std::memcpy(&head[kSongName], &mod[mod::kSongName], mod::kSongNameBytes);
  Put16(head, kChannelCount, std::uint32_t(channels));
  // MOD files have no fields for these settings, so the usual starting values are written: full
  // volume, speed 6 and tempo 125.
  head[kGlobalVolume] = 64;
  head[kInitialSpeed] = 6;
  head[kInitialTempo] = 125;
  head[kStereo] = 1;
  for (int c = 0; c < channels; ++c) {
    // The pattern repeats every four channels: 0, 3, 4 and 7 are left at -32, and 1, 2, 5 and 6
    // are right at 32.
    const bool left = (c & 3) == 0 || (c & 3) == 3;
    head[kChannelPan + std::size_t(c)] = std::uint8_t(std::int8_t(left ? -32 : 32));
  }
  return head;
}

// The record and sample of MOD instrument `instrument`, whose sample data starts at
// `sampleAt`; moves `sampleAt` past it.
bool ReadModInstrument(const Reader& in, int instrument, std::size_t& sampleAt, std::vector<std::uint8_t>& r, Sample& s,
                       std::string* error, ImportNotes* notes) {
  const std::vector<std::uint8_t>& mod = in.b;
  const std::size_t h = mod::kSampleHeaders + mod::kSampleHeaderBytes * std::size_t(instrument);
  std::memcpy(&r[kName], &mod[h + mod::kSmpName], mod::kSmpNameBytes);
  r[kFinetune] = mod[h + mod::kSmpFinetune] & 15;
  r[kVolume] = std::uint8_t(std::min<int>(mod[h + mod::kSmpVolume], 64));
  Put32(r, kC2Rate, 8363);
  // MOD stores these as big-endian counts of two-byte words: 0100h is 256 words, or 512 bytes.
  const std::uint32_t length = in.Be16(h + mod::kSmpLengthWords) * 2,
                      loopStart = in.Be16(h + mod::kSmpLoopStartWords) * 2,
                      loopLength = in.Be16(h + mod::kSmpLoopLengthWords) * 2;
  if (length > 65535) return Refuse(error, SampleFault(std::size_t(instrument), "is longer than 65,535 bytes"));
  // An earlier sample may have moved `sampleAt` beyond the end already; without the comparison the
  // unsigned subtraction would wrap to a huge size. Unlike the S3M and MTM readers, this one
  // accepts a cut sample and notes the loss.
  const std::size_t have = sampleAt < mod.size() ? std::min<std::size_t>(length, mod.size() - sampleAt) : 0;
  if (have < length) Inexact(notes, "a sample cut short by the end of the file");
  s.data.resize(have);
  // Signed bytes become unsigned by flipping the top bit: -128 becomes 0, 0 becomes 128 and 127
  // becomes 255.
  for (std::size_t k = 0; k < have; ++k) s.data[k] = std::uint8_t(mod[sampleAt + k] ^ 0x80);
  // Moves by the length the header states, not by what was found, so the next sample starts where
  // the file's layout puts it. After a cut sample, later ones with a length come out empty.
  sampleAt += length;
  // A loop length of one word, 2 bytes, is how MOD files mark a sample that does not loop.
  if (loopLength > 2) {
    s.loopStart = std::min<std::uint32_t>(loopStart, std::uint32_t(have));
    s.loopEnd = std::min<std::uint32_t>(loopStart + loopLength, std::uint32_t(have));
    s.loop = s.loopStart < s.loopEnd;
  }
  return true;
}

// MOD pattern `pattern` packed as the image keeps it: a channel byte with what follows for
// each cell that holds something, and a 0 after each row that does not fill every channel.
std::vector<std::uint8_t> ModPatternData(const std::vector<std::uint8_t>& mod, int pattern, int channels,
                                         ImportNotes* notes) {
  const std::size_t rowBytes = mod::kCellBytes * std::size_t(channels);
  std::vector<std::uint8_t> data;
  for (int row = 0; row < mod::kRows; ++row) {
    int entries = 0;
    for (int c = 0; c < channels; ++c) {
      // No bounds test is needed here, because `ImportMod` has made sure that all the patterns lie
      // in the file before calling.
      const std::uint8_t* cell =
          &mod[mod::kHeaderBytes + (std::size_t(pattern) * mod::kRows + std::size_t(row)) * rowBytes +
               mod::kCellBytes * std::size_t(c)];
      // The period takes 12 bits, and the instrument number is split between bytes 0 and 2. The
      // cell 11 AC 2F 06 gives period 1ACh = 428, instrument 18, command 15 and info 6.
      const int period = ((cell[0] & 15) << 8) | cell[1];
      const int ins = (cell[0] & 0x10) | (cell[2] >> 4);
      const int cmd = cell[2] & 15, info = cell[3];
      const int note = PeriodNote(period, notes);
      const bool ni = note != 0 || ins != 0, ci = cmd != 0 || info != 0;
      if (!ni && !ci) continue;
      ++entries;
      // The channel takes the five bits below the flags, so it must stay under 32, which
      // `ImportMod`'s limit ensures. At least one flag is set here, so this byte cannot be
      // mistaken for the 0 that ends a row.
      data.push_back(std::uint8_t(c | (ni ? 0x20 : 0) | (ci ? 0x40 : 0)));
      if (ni && ci) {
        // The note moves up one bit to make room for the fifth bit of the instrument. Note 20h,
        // instrument 18, command 15 and info 6 are packed as 41 2F 06.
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
    // A reader must count entries, because a full row has no end mark: with four channels, four
    // entries end the row, while an empty row is a single 0.
    if (entries < channels) data.push_back(0);
  }
  return data;
}

}  // namespace

bool ImportMod(const std::vector<std::uint8_t>& mod, std::vector<std::uint8_t>* imageOut, std::string* error,
               ImportNotes* notes) {
  if (notes) *notes = ImportNotes{};
  const Reader in{mod};
  if (!in.Has(0, mod::kHeaderBytes)) return Refuse(error, "not a MOD file (too short)");
  const int channels = ModTagChannels(&mod[mod::kTag]);
  if (channels == 0) return Refuse(error, "not a 31-sample MOD file");
  if (channels > 32) return Refuse(error, "more than 32 channels");
  const std::vector<std::uint8_t> head = ModImageHeader(mod, channels);
  // A song length of 0 becomes 1, so the image has at least one order; more than the table holds
  // is cut to its size.
  const int songLength = std::clamp<int>(mod[mod::kSongLength], 1, mod::kOrderEntries);
  const std::vector<std::uint8_t> orderBlock(mod.begin() + mod::kOrders, mod.begin() + mod::kOrders + songLength);
  int patterns = 0;
  // The whole order table is searched, even past the song length, because the file does not state
  // its pattern count and the samples start after the last stored pattern. A highest entry of 9
  // means 10 patterns.
  for (int i = 0; i < mod::kOrderEntries; ++i)
    patterns = std::max<int>(patterns, mod[mod::kOrders + std::size_t(i)] + 1);
  const std::size_t patternBytes = std::size_t(patterns) * mod::kRows * mod::kCellBytes * std::size_t(channels);
  if (!in.Has(mod::kHeaderBytes, patternBytes)) return Refuse(error, "the patterns run past the end of the file");

  std::vector<std::vector<std::uint8_t>> records, packed;
  std::vector<Sample> samples;
  std::size_t sampleAt = mod::kHeaderBytes + patternBytes;
  // The samples lie back to back and only their lengths are known, so they must be read in this
  // order, each one moving `sampleAt` to the next.
  for (int i = 0; i < mod::kSampleCount; ++i) {
    std::vector<std::uint8_t> r(kRecordSize, 0);
    Sample s;
    if (!ReadModInstrument(in, i, sampleAt, r, s, error, notes)) return false;
    records.push_back(r);
    samples.push_back(std::move(s));
  }
  for (int p = 0; p < patterns; ++p) packed.push_back(ModPatternData(mod, p, channels, notes));
  *imageOut = Assemble(head, orderBlock, records, packed, samples);
  return true;
}

namespace {

// Where the blocks of an MTM file begin, one after the other from the end of its header.
struct MtmLayout {
  std::size_t samplesAt, ordersAt, tracksAt, sequenceAt, commentAt, sampleDataAt;
};

// Every position depends on the sizes of the blocks before it, and nothing is checked against the
// file here; `MtmBlockPastTheEnd` does that. `lastPattern` is an index, so 4 means five sequence
// entries.
MtmLayout LayOutMtm(std::size_t sampleCount, std::size_t tracks, std::size_t lastPattern, std::size_t comment) {
  MtmLayout l{};
  l.samplesAt = mtm::kHeaderBytes;
  l.ordersAt = l.samplesAt + mtm::kSampleHeaderBytes * sampleCount;
  l.tracksAt = l.ordersAt + mtm::kOrderEntries;
  l.sequenceAt = l.tracksAt + mtm::kTrackBytes * tracks;
  l.commentAt = l.sequenceAt + mtm::kSequenceBytes * (lastPattern + 1);
  l.sampleDataAt = l.commentAt + comment;
  return l;
}

// The first block of the layout that the file does not hold whole, named; empty if it holds
// them all.
std::string MtmBlockPastTheEnd(const Reader& in, const MtmLayout& l) {
  // Each block ends where the next begins, so the start of the next one serves as its end. The
  // entries stand in file order, so the first to fail is the first block cut off. Sample data is
  // not listed; `ReadMtmInstrument` checks it sample by sample.
  const struct {
    std::size_t end;
    const char* name;
  } blocks[] = {{l.ordersAt, "sample headers run"},
                {l.tracksAt, "order table runs"},
                {l.sequenceAt, "tracks run"},
                {l.commentAt, "pattern sequence runs"},
                {l.sampleDataAt, "comment runs"}};
  for (const auto& b : blocks)
    if (!in.Has(0, b.end)) return std::string("the MTM ") + b.name + " past the end of the file";
  return {};
}

// The image header of an MTM file: its tag and name, default settings and its channel pans.
std::vector<std::uint8_t> MtmImageHeader(const std::vector<std::uint8_t>& mtm, int channels) {
  std::vector<std::uint8_t> head(kHeaderSize, 0);
  // Copies the three letters and the byte after them, which `ImportMtm` does not test.
  std::memcpy(&head[0], &mtm[mtm::kMagic], 4);
  Put16(head, kType, 2);
  std::memcpy(&head[kSongName], &mtm[mtm::kSongName], mtm::kSongNameBytes);
  Put16(head, kChannelCount, std::uint32_t(channels));
  head[kGlobalVolume] = 64;
  head[kInitialSpeed] = 6;
  head[kInitialTempo] = 125;
  head[kStereo] = 1;
  // The low four bits of each pan byte map 0..15 to -60..60, as in the S3M header: 8 becomes 4.
  for (int c = 0; c < channels; ++c)
    head[kChannelPan + std::size_t(c)] =
        std::uint8_t(std::int8_t((mtm[mtm::kChannelPans + std::size_t(c)] & 15) * 8 - 60));
  return head;
}

// The record and sample of the MTM instrument whose header is at `h` and whose sample data
// starts at `sampleAt`; moves `sampleAt` past it.
bool ReadMtmInstrument(const Reader& in, std::size_t instrument, std::size_t h, std::size_t& sampleAt,
                       std::vector<std::uint8_t>& r, Sample& s, std::string* error, ImportNotes* notes) {
  const std::vector<std::uint8_t>& mtm = in.b;
  std::memcpy(&r[kName], &mtm[h + mtm::kSmpName], mtm::kSmpNameBytes);
  r[kFinetune] = mtm[h + mtm::kSmpFinetune] & 15;
  r[kVolume] = std::uint8_t(std::min<int>(mtm[h + mtm::kSmpVolume], 64));
  Put32(r, kC2Rate, 8363);
  const std::uint32_t length = in.Le32(h + mtm::kSmpLength);
  const bool wide = mtm[h + mtm::kSmpAttributes] & 1;
  // MTM gives the length in bytes, so a 16-bit sample has half as many samples. The limit applies
  // after halving: 100,000 bytes of 16-bit data are 50,000 samples and are accepted.
  const std::size_t frames = wide ? length / 2 : length;
  if (frames > 65535) return Refuse(error, SampleFault(instrument, "is longer than 65,535 bytes"));
  if (!in.Has(sampleAt, length)) return Refuse(error, SampleFault(instrument, "runs past the end of the file"));
  if (wide) Inexact(notes, "a 16-bit sample made 8-bit");
  s.data.resize(frames);
  // 16-bit data keeps its high byte and has the sign bit flipped; 8-bit data is already unsigned
  // and is copied as it is.
  for (std::size_t k = 0; k < frames; ++k)
    s.data[k] = wide ? std::uint8_t((in.Le16(sampleAt + 2 * k) >> 8) ^ 0x80) : mtm[sampleAt + k];
  // Advances by bytes in the file, not by `frames`, or the sample after a 16-bit one would be read
  // from the middle of it.
  sampleAt += length;
  const std::uint32_t loopStart = in.Le32(h + mtm::kSmpLoopStart), loopEnd = in.Le32(h + mtm::kSmpLoopEnd);
  if (loopEnd > 2 && loopEnd > loopStart) {
    // Loop bounds are in bytes too, so 2000..4000 in a 16-bit sample becomes 1000..2000. Halving
    // can make the two bounds equal, as 4..5 becomes 2..2, which is why they are compared again
    // below.
    s.loopStart = std::min<std::uint32_t>(wide ? loopStart / 2 : loopStart, std::uint32_t(frames));
    s.loopEnd = std::min<std::uint32_t>(wide ? loopEnd / 2 : loopEnd, std::uint32_t(frames));
    s.loop = s.loopStart < s.loopEnd;
  }
  return true;
}

// One image pattern for each channel of each song pattern: the track that slot names, empty
// for track 0.
bool MtmPatternTracks(const Reader& in, const MtmLayout& l, std::size_t lastPattern, int channels, std::size_t tracks,
                      std::vector<std::vector<std::uint8_t>>& packed, std::string* error) {
  const std::vector<std::uint8_t>& mtm = in.b;
  // The image patterns are laid out pattern by pattern with all channels together, so the track
  // for channel `c` of song pattern `pat` is at index `pat * channels + c`. Tracks used more than
  // once are stored again for each slot.
  for (std::size_t pat = 0; pat <= lastPattern; ++pat)
    for (int c = 0; c < channels; ++c) {
      const std::size_t track = in.Le16(l.sequenceAt + mtm::kSequenceBytes * pat + 2 * std::size_t(c));
      // Stored tracks are numbered from 1, so a number equal to `tracks` is the last valid one.
      // This test and the earlier block check keep the copy below inside the file.
      if (track > tracks)
        return Refuse(error, "pattern " + std::to_string(pat) + " names track " + std::to_string(track));
      std::vector<std::uint8_t> data;
      if (track)
        data.assign(mtm.begin() + std::ptrdiff_t(l.tracksAt + mtm::kTrackBytes * (track - 1)),
                    mtm.begin() + std::ptrdiff_t(l.tracksAt + mtm::kTrackBytes * track));
      packed.push_back(std::move(data));
    }
  return true;
}

}  // namespace

bool ImportMtm(const std::vector<std::uint8_t>& mtm, std::vector<std::uint8_t>* imageOut, std::string* error,
               ImportNotes* notes) {
  if (notes) *notes = ImportNotes{};
  const Reader in{mtm};
  if (!in.Has(0, mtm::kHeaderBytes) || std::memcmp(&mtm[mtm::kMagic], "MTM", 3) != 0)
    return Refuse(error, "not an MTM file");
  // The header gives the last pattern and the last order as indexes, not counts, so one is added
  // wherever they size something: a last order of 0 still means one order.
  const std::size_t tracks = in.Le16(mtm::kTrackCount), lastPattern = mtm[mtm::kLastPattern],
                    lastOrder = mtm[mtm::kLastOrder], comment = in.Le16(mtm::kCommentBytes);
  const std::size_t sampleCount = mtm[mtm::kSampleCount];
  const int rows = mtm[mtm::kRowsPerTrack], channels = mtm[mtm::kChannelCount];
  if (rows != mtm::kRows) return Refuse(error, "tracks of " + std::to_string(rows) + " rows (only 64 are kept)");
  if (channels < 1 || channels > 32) return Refuse(error, std::to_string(channels) + " channels");
  const std::vector<std::uint8_t> head = MtmImageHeader(mtm, channels);
  if (lastOrder >= mtm::kOrderEntries)
    return Refuse(error,
                  "the last order, " + std::to_string(lastOrder) + ", lies past the 128 entries of the order table");
  const MtmLayout layout = LayOutMtm(sampleCount, tracks, lastPattern, comment);
  // From here on the sample headers, orders, tracks and sequence are indexed directly, which
  // depends on this check having passed.
  if (const std::string fault = MtmBlockPastTheEnd(in, layout); !fault.empty()) return Refuse(error, fault);
  const std::vector<std::uint8_t> orderBlock(mtm.begin() + std::ptrdiff_t(layout.ordersAt),
                                             mtm.begin() + std::ptrdiff_t(layout.ordersAt + lastOrder + 1));

  std::vector<std::vector<std::uint8_t>> records, packed;
  std::vector<Sample> samples;
  std::size_t sampleAt = layout.sampleDataAt;
  for (std::size_t i = 0; i < sampleCount; ++i) {
    std::vector<std::uint8_t> r(kRecordSize, 0);
    Sample s;
    if (!ReadMtmInstrument(in, i, layout.samplesAt + mtm::kSampleHeaderBytes * i, sampleAt, r, s, error, notes))
      return false;
    records.push_back(r);
    samples.push_back(std::move(s));
  }
  if (!MtmPatternTracks(in, layout, lastPattern, channels, tracks, packed, error)) return false;
  if (packed.size() > 65535) return Refuse(error, "too many tracks");
  *imageOut = Assemble(head, orderBlock, records, packed, samples);
  return true;
}

}  // namespace klv5
