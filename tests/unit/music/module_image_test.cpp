// SPDX-License-Identifier: GPL-2.0-or-later
// The module image: its check, preparation, release and rebuild as a tracker file, and the
// import of real tracker modules from Debian's game data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

#include "music/module_image.h"
#include "platform/audio_outputs/mixer/sound_mixer.h"
#include "platform/sound_kit/sound_kit.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/support/virtual_pc.h"
#include "tools/formats/module_import.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

void Set16(std::vector<std::uint8_t>& v, std::size_t at, unsigned x) {
  v[at] = std::uint8_t(x);
  v[at + 1] = std::uint8_t(x >> 8);
}
unsigned Get16(const std::vector<std::uint8_t>& v, std::size_t at) { return v[at] | (v[at + 1] << 8); }
unsigned Get32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (unsigned(p[3]) << 24); }

class Image : public ::testing::Test {
 protected:
  Image() {
    err_ = std::tmpfile();
    pc_.backend().SetHostStreams(stdout, err_);
  }
  ~Image() override {
    SoundClose();
    std::fclose(err_);
  }
  std::string Stderr() { return test::ReadWritten(err_); }
  // The image in a buffer of the kit, as the loader has it.
  std::uint8_t* Buffer(const std::vector<std::uint8_t>& bytes) {
    void* block = nullptr;
    EXPECT_EQ(SoundAllocate(bytes.size(), &block), 0);
    std::memcpy(block, bytes.data(), bytes.size());
    return static_cast<std::uint8_t*>(block);
  }
  test::VirtualPc pc_;
  std::FILE* err_;
};

TEST(DeltaCoding, StoredBytesAreARunningSum) {
  std::uint8_t bytes[] = {10, 5, 251};
  DeltaDecode(bytes, 3);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[1], 15);
  EXPECT_EQ(bytes[2], 10);
  DeltaEncode(bytes, 3);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[1], 5);
  EXPECT_EQ(bytes[2], 251);
}

// An image of four instruments: used with a sample, unused (0), used byte 2, used with a
// length of 0. Only the first has sample bytes.
std::vector<std::uint8_t> FourInstruments() {
  std::vector<std::uint8_t> m = test::TinyModuleImage();
  const std::size_t records = 105 + 1, pattern = records + 64;
  std::vector<std::uint8_t> tail(m.begin() + std::ptrdiff_t(pattern), m.end());
  std::vector<std::uint8_t> rec(m.begin() + std::ptrdiff_t(records), m.begin() + std::ptrdiff_t(pattern));
  std::vector<std::uint8_t> out(m.begin(), m.begin() + std::ptrdiff_t(records));
  Set16(out, 44, 4);
  for (int i = 0; i < 4; ++i) {
    std::vector<std::uint8_t> r = rec;
    if (i == 3) Set16(r, 49, 0), r[55] = 0;
    Set16(r, 62, 0xBEEF);  // the handle slot may hold anything
    out.insert(out.end(), r.begin(), r.end());
  }
  const std::size_t patternLength = Get16(tail, 0) + 2;
  out.insert(out.end(), tail.begin(), tail.begin() + std::ptrdiff_t(patternLength));
  out.insert(out.end(), {1, 0, 2, 1});
  out.insert(out.end(), {10, 5, 251});
  out.insert(out.end(), 29, 0);
  return out;
}

TEST_F(Image, PreparationFillsSlotsDecodesSamplesAndRegistersUsedInstruments) {
  const std::vector<std::uint8_t> bytes = FourInstruments();
  std::uint8_t* image = Buffer(bytes);
  PreparedModule* m = PrepareModuleImage(image, bytes.size(), ModulePlayerTable[0]);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->image(), image);
  EXPECT_EQ(m->ChannelCount(), 1);
  EXPECT_EQ(Get32(image + 6), 0u);     // player 0
  EXPECT_EQ(Get32(image + 89), 105u);  // orders
  EXPECT_EQ(Get32(image + 93), 106u);  // records
  EXPECT_EQ(Get32(image + 97), 362u);  // patterns
  const unsigned used = 362 + 2 + Get16(bytes, 362);
  EXPECT_EQ(Get32(image + 101), used);
  EXPECT_EQ(m->Pattern(0), image + 362);
  // Sample of instrument 1 right after the used table, decoded in place.
  const std::uint8_t* sample = image + used + 4;
  EXPECT_EQ(Get32(image + 106 + 45), used + 4);
  EXPECT_EQ(sample[0], 10);
  EXPECT_EQ(sample[1], 15);
  EXPECT_EQ(sample[2], 10);
  EXPECT_EQ(sample[31], 10);
  const std::uint16_t h = m->Handle(0);
  ASSERT_NE(h, 0);
  ASSERT_NE(SoundInstrumentOf(h), nullptr);
  EXPECT_EQ(SoundInstrumentOf(h)->sample, sample);
  EXPECT_EQ(SoundInstrumentOf(h)->length, 32);
  EXPECT_EQ(SoundInstrumentOf(h)->loop, 1);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(m->Handle(i), 0) << i;
  ReleaseModuleImage(m);
  EXPECT_EQ(SoundInstrumentOf(h), nullptr);
  EXPECT_EQ(SoundFree(image), 0);
}

TEST_F(Image, BrokenImagesAreRefused) {
  const std::vector<std::uint8_t> good = test::TinyModuleImage();
  ASSERT_TRUE(CheckModuleImage(good.data(), good.size()));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"header cut", std::vector<std::uint8_t>(good.begin(), good.begin() + 100)});
  cases.push_back({"sample cut", std::vector<std::uint8_t>(good.begin(), good.end() - 1)});
  auto with = [&](std::size_t at, unsigned v) {
    std::vector<std::uint8_t> b = good;
    Set16(b, at, v);
    return b;
  };
  cases.push_back({"no channels", with(48, 0)});
  cases.push_back({"33 channels", with(48, 33)});
  cases.push_back({"orders past the end", with(42, 60000)});
  cases.push_back({"instruments past the end", with(44, 200)});
  cases.push_back({"patterns past the end", with(46, 3)});
  cases.push_back({"pattern length past the end", with(105 + 1 + 64, 5000)});
  cases.push_back({"type 3", with(4, 3)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_FALSE(CheckModuleImage(c.bytes.data(), c.bytes.size(), &why));
    EXPECT_FALSE(why.empty());
  }
  // Preparation of such an image ends the program with the module error.
  std::vector<std::uint8_t> bad = cases[1].bytes;
  int code = -1;
  try {
    PrepareModuleImage(bad.data(), bad.size(), ModulePlayerTable[0]);
  } catch (const ProgramExit& e) { code = e.code; }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(Stderr(), "Error: Invalid module file\n");
}

// Renders `seconds` of a tracker file at 44.1 kHz stereo.
std::vector<std::int16_t> Render(const std::vector<std::uint8_t>& file, double seconds) {
  std::ostringstream log;
  openmpt::module mod(file.data(), file.size(), log);
  mod.ctl_set_integer("dither", 0);
  std::vector<std::int16_t> out(std::size_t(seconds * 44100) * 2);
  std::size_t done = 0;
  while (done < out.size() / 2) {
    const std::size_t got =
        mod.read_interleaved_stereo(44100, std::min<std::size_t>(4096, out.size() / 2 - done), out.data() + 2 * done);
    if (got == 0) break;
    done += got;
  }
  out.resize(done * 2);
  return out;
}

bool Audible(const std::vector<std::int16_t>& pcm) {
  for (std::int16_t s : pcm)
    if (s > 256 || s < -256) return true;
  return false;
}

TEST_F(Image, TheTinyImageRebuildsAsAnAudibleS3m) {
  const std::vector<std::uint8_t> bytes = test::TinyModuleImage();
  std::uint8_t* image = Buffer(bytes);
  PreparedModule* m = PrepareModuleImage(image, bytes.size(), ModulePlayerTable[0]);
  const std::vector<std::uint8_t> s3m = m->TrackerFile(true);
  EXPECT_EQ(std::memcmp(&s3m[0x2C], "SCRM", 4), 0);
  EXPECT_TRUE(Audible(Render(s3m, 1.0)));
  ReleaseModuleImage(m);
  SoundFree(image);
}

// Loops that do not fit their 32-byte sample, as original issues may carry them: the image
// passes the check, the loop is registered with the kit clamped (or as none), the rebuilt
// file has the clamped loop, and the note goes on sounding exactly when a loop is left.
TEST_F(Image, LoopsOutsideTheirSamplesArePlayedClamped) {
  using Change = PlayedLoop::Change;
  struct Case {
    const char* what;
    unsigned start, end, flag;
    unsigned playedStart, playedEnd, playedFlag;
    Change change;
  };
  const Case cases[] = {
      {"ends past the sample", 0, 40, 1, 0, 32, 1, Change::EndCut},
      {"ends far past the sample", 20, 65535, 1, 20, 32, 1, Change::EndCut},
      {"starts at the sample's end", 32, 40, 1, 0, 0, 0, Change::Dropped},
      {"starts past the sample's end", 50, 60, 1, 0, 0, 0, Change::Dropped},
      {"starts after its own end", 20, 10, 1, 0, 0, 0, Change::Dropped},
      {"fits", 4, 32, 1, 4, 32, 1, Change::None},
      {"no loop: its points are left alone", 0, 99, 0, 0, 99, 0, Change::None},
  };
  constexpr std::size_t record = 105 + 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = test::TinyModuleImage();
    Set16(bytes, record + 51, c.start);
    Set16(bytes, record + 53, c.end);
    bytes[record + 55] = std::uint8_t(c.flag);
    std::string why;
    ASSERT_TRUE(CheckModuleImage(bytes.data(), bytes.size(), &why)) << why;
    const std::vector<ChangedLoop> changed = ChangedLoops(bytes.data(), bytes.size());
    if (c.change == Change::None) {
      EXPECT_TRUE(changed.empty());
    } else {
      ASSERT_EQ(changed.size(), 1u);
      EXPECT_EQ(changed[0].instrument, 1);
      EXPECT_EQ(changed[0].start, c.start);
      EXPECT_EQ(changed[0].end, c.end);
      EXPECT_EQ(changed[0].length, 32);
      EXPECT_EQ(changed[0].played.change, c.change);
    }
    std::uint8_t* image = Buffer(bytes);
    PreparedModule* m = PrepareModuleImage(image, bytes.size(), ModulePlayerTable[0]);
    const SoundInstrument* ins = SoundInstrumentOf(m->Handle(0));
    ASSERT_NE(ins, nullptr);
    EXPECT_EQ(ins->loopStart, c.playedStart);
    EXPECT_EQ(ins->loopEnd, c.playedEnd);
    EXPECT_EQ(ins->loop, c.playedFlag);
    // The rebuilt S3M: instrument 1's header (its pointer follows the one order).
    const std::vector<std::uint8_t> s3m = m->TrackerFile(true);
    const std::size_t h = std::size_t(Get16(s3m, 0x60 + 1)) * 16;
    ASSERT_LE(h + 0x50, s3m.size());
    EXPECT_EQ(Get32(&s3m[h + 20]), c.playedStart);
    EXPECT_EQ(Get32(&s3m[h + 24]), c.playedEnd);
    EXPECT_EQ(s3m[h + 31] & 1, c.playedFlag);
    // One note on row 0: after half a second only a loop still sounds.
    const std::vector<std::int16_t> pcm = Render(s3m, 1.0);
    ASSERT_EQ(pcm.size(), 2u * 44100);
    EXPECT_EQ(Audible(std::vector<std::int16_t>(pcm.begin() + 44100, pcm.end())), c.playedFlag == 1);
    ReleaseModuleImage(m);
    SoundFree(image);
  }
}

// Import, prepare, rebuild: the rebuilt file renders like the original wherever the image
// keeps everything the renderer hears.
void RoundTrip(Image& t, const std::vector<fs::path>& files, int* exact) {
  for (const fs::path& p : files) {
    SCOPED_TRACE(p.string());
    const std::vector<std::uint8_t> original = test::ReadBytes(p);
    std::vector<std::uint8_t> bytes;
    std::string error;
    ImportNotes notes;
    ASSERT_TRUE(ImportModule(original, &bytes, &error, &notes)) << error;
    ASSERT_TRUE(CheckModuleImage(bytes.data(), bytes.size()));
    void* block = nullptr;
    ASSERT_EQ(SoundAllocate(bytes.size(), &block), 0);
    std::memcpy(block, bytes.data(), bytes.size());
    auto* image = static_cast<std::uint8_t*>(block);
    const int type = bytes[4];
    PreparedModule* m = PrepareModuleImage(image, bytes.size(), ModulePlayerTable[type]);
    const std::vector<std::uint8_t> rebuilt = m->TrackerFile(true);
    std::vector<std::uint8_t> exported;
    ASSERT_TRUE(ExportModule(bytes, &exported, &error)) << error;
    EXPECT_EQ(exported, rebuilt);
    // The image keeps an S3M's tracker version, so the rebuild is heard by the same rules.
    const std::vector<std::int16_t> a = Render(original, 8.0), b = Render(rebuilt, 8.0);
    EXPECT_TRUE(Audible(b));
    if (notes.exact) {
      ++*exact;
      ASSERT_EQ(a.size(), b.size());
      std::size_t first = a.size();
      for (std::size_t i = 0; i < a.size() && first == a.size(); ++i)
        if (a[i] != b[i]) first = i;
      EXPECT_EQ(first, a.size()) << "first difference at frame " << first / 2;
    } else {
      std::printf("  %s: not compared sample for sample: %s\n", p.filename().c_str(), notes.why.c_str());
    }
    ReleaseModuleImage(m);
    SoundFree(image);
    (void)t;
  }
}

TEST_F(Image, RealS3mModulesRoundTrip) {
  const auto files = test::FilesEndingIn("/usr/share/pachi/music", ".s3m");
  if (files.empty()) GTEST_SKIP() << "pachi-data is not installed";
  int exact = 0;
  RoundTrip(*this, files, &exact);
  std::printf("  %d of %zu S3M files compared sample for sample\n", exact, files.size());
}

TEST_F(Image, RealModModulesRoundTrip) {
  const auto files = test::FilesEndingIn("/usr/share/games/circuslinux/data/music", ".mod");
  if (files.empty()) GTEST_SKIP() << "circuslinux-data is not installed";
  int exact = 0;
  RoundTrip(*this, files, &exact);
  std::printf("  %d of %zu MOD files compared sample for sample\n", exact, files.size());
}

}  // namespace
}  // namespace klv5

namespace klv5 {
namespace {

// A 4-channel MOD of one pattern: row 0 plays period 428 with sample 1 and F7Dh on
// channel 1, row 1 has F03h alone on channel 2, row 2 sample 17 alone on channel 4.
std::vector<std::uint8_t> SmallMod() {
  std::vector<std::uint8_t> m(1084 + 1024 + 64, 0);
  std::memcpy(&m[0], "small", 5);
  m[20 + 22] = 0, m[20 + 23] = 32;  // sample 1: 64 bytes
  m[20 + 25] = 64;
  m[20 + 28] = 0, m[20 + 29] = 1;
  for (int i = 1; i < 31; ++i) m[20 + 30 * std::size_t(i) + 29] = 1;
  m[950] = 1;
  std::memcpy(&m[1080], "M.K.", 4);
  auto cell = [&](int row, int ch) { return &m[1084 + std::size_t(row) * 16 + 4 * std::size_t(ch)]; };
  std::uint8_t* c = cell(0, 0);
  c[0] = 428 >> 8, c[1] = 428 & 0xFF, c[2] = 0x1F, c[3] = 0x7D;
  c = cell(1, 1);
  c[2] = 0x0F, c[3] = 0x03;
  c = cell(2, 3);
  c[0] = 0x10, c[2] = 0x10;
  for (int i = 0; i < 64; ++i) m[1084 + 1024 + std::size_t(i)] = std::uint8_t(i < 32 ? 0x40 : 0xC0);
  return m;
}

TEST_F(Image, ModPatternsRoundTripAndProTrackerTemposCanBeSwitchedOff) {
  const std::vector<std::uint8_t> original = SmallMod();
  std::vector<std::uint8_t> bytes;
  std::string error;
  ImportNotes notes;
  ASSERT_TRUE(ImportMod(original, &bytes, &error, &notes)) << error;
  EXPECT_TRUE(notes.exact);
  std::uint8_t* image = Buffer(bytes);
  PreparedModule* m = PrepareModuleImage(image, bytes.size(), ModulePlayerTable[1]);
  // Packed by channel: row 0 has channel 0 with everything, then the end of the row.
  const std::uint8_t* p = m->Pattern(0) + 2;
  EXPECT_EQ(p[0], 0x60);
  EXPECT_EQ(p[1], (0x20 << 1) | 0);  // octave 2, C
  EXPECT_EQ(p[2], 0x1F);
  EXPECT_EQ(p[3], 0x7D);
  EXPECT_EQ(p[4], 0);
  EXPECT_EQ(p[5], 0x41);  // row 1: channel 1, command only
  const std::vector<std::uint8_t> kept = m->TrackerFile(true);
  ASSERT_EQ(kept.size(), original.size());
  EXPECT_TRUE(std::equal(kept.begin() + 1084, kept.end(), original.begin() + 1084));
  const std::vector<std::uint8_t> plain = m->TrackerFile(false);
  EXPECT_EQ(plain[1084 + 2], 0x10);  // F7Dh gone, the sample kept
  EXPECT_EQ(plain[1084 + 3], 0x00);
  EXPECT_EQ(plain[1084 + 16 + 4 + 2], 0x0F);  // F03h is a speed: kept
  EXPECT_EQ(plain[1084 + 16 + 4 + 3], 0x03);
  ReleaseModuleImage(m);
  SoundFree(image);
}

double Peak(SoundMixer& mixer, std::size_t frames, double* sideShare) {
  std::vector<std::int16_t> pcm(frames * 2);
  mixer.Render(reinterpret_cast<std::uint8_t*>(pcm.data()), frames);
  double peak = 0, side = 0, mid = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    peak = std::max({peak, std::abs(double(pcm[2 * i])), std::abs(double(pcm[2 * i + 1]))});
    side += std::abs(double(pcm[2 * i]) - pcm[2 * i + 1]);
    mid += std::abs(double(pcm[2 * i]) + pcm[2 * i + 1]);
  }
  if (sideShare) *sideShare = side / (mid + 1);
  return peak;
}

TEST_F(Image, AmplificationScalesAndSurroundWidens) {
  const std::vector<std::uint8_t> bytes = test::TinyModuleImage();
  std::uint8_t* image = Buffer(bytes);
  PreparedModule* m = PrepareModuleImage(image, bytes.size(), ModulePlayerTable[0]);
  const std::vector<std::uint8_t> s3m = m->TrackerFile(true);
  AudioFormat format;
  SoundMixer unity(format, MixerSettings{-1, false}), louder(format, MixerSettings{128, false}),
      wide(format, MixerSettings{-1, true});
  ASSERT_TRUE(unity.Load(s3m));
  ASSERT_TRUE(louder.Load(s3m));
  ASSERT_TRUE(wide.Load(s3m));
  double plainSide = 0, wideSide = 0;
  const double a = Peak(unity, 22050, &plainSide), b = Peak(louder, 22050, nullptr);
  Peak(wide, 22050, &wideSide);
  EXPECT_NEAR(b / a, 2.0, 0.1);
  EXPECT_GT(wideSide, plainSide * 1.5);
  // Nothing loaded: silence.
  SoundMixer idle(format, MixerSettings{});
  EXPECT_EQ(Peak(idle, 1000, nullptr), 0);
  ReleaseModuleImage(m);
  SoundFree(image);
}

// A 4-channel MTM: two tracks on channels 1 and 3 of its one pattern, one looped sample.
std::vector<std::uint8_t> SmallMtm() {
  std::vector<std::uint8_t> m(66, 0);
  std::memcpy(&m[0], "MTM\x10", 4);
  std::memcpy(&m[4], "small mtm", 9);
  m[24] = 2;   // tracks
  m[26] = 0;   // last pattern
  m[27] = 0;   // last order
  m[30] = 1;   // samples
  m[32] = 64;  // rows a track
  m[33] = 4;   // channels
  for (int c = 0; c < 32; ++c) m[34 + std::size_t(c)] = std::uint8_t(c % 2 ? 12 : 3);
  std::vector<std::uint8_t> sample(37, 0);
  std::memcpy(&sample[0], "wave", 4);
  sample[22] = 64;  // length
  sample[30] = 64;  // loop end
  sample[35] = 48;  // volume
  m.insert(m.end(), sample.begin(), sample.end());
  m.insert(m.end(), 128, 0);  // orders: pattern 0
  std::vector<std::uint8_t> tracks(2 * 192, 0);
  tracks[0] = 37 << 2, tracks[1] = 0x10;
  tracks[192 + 4 * 3] = 44 << 2, tracks[192 + 4 * 3 + 1] = 0x10;
  m.insert(m.end(), tracks.begin(), tracks.end());
  std::vector<std::uint8_t> sequence(64, 0);
  sequence[0] = 1, sequence[4] = 2;
  m.insert(m.end(), sequence.begin(), sequence.end());
  for (int i = 0; i < 64; ++i) m.push_back(std::uint8_t(i < 32 ? 0x30 : 0xD0));
  return m;
}

TEST_F(Image, MtmTracksRoundTrip) {
  const std::vector<std::uint8_t> original = SmallMtm();
  std::vector<std::uint8_t> bytes, back;
  std::string error;
  ASSERT_TRUE(ImportModule(original, &bytes, &error)) << error;
  EXPECT_EQ(bytes[4], 2);
  ASSERT_TRUE(CheckModuleImage(bytes.data(), bytes.size()));
  EXPECT_EQ(Get16(bytes, 46), 4u);  // one pattern of four channels: four tracks
  ASSERT_TRUE(ExportModule(bytes, &back, &error)) << error;
  const std::vector<std::int16_t> a = Render(original, 2.0), b = Render(back, 2.0);
  EXPECT_TRUE(Audible(a));
  EXPECT_EQ(a, b);
  // A track number past the tracks is refused with a message naming it.
  std::vector<std::uint8_t> bad = original;
  bad[66 + 37 + 128 + 2 * 192 + 2] = 9;
  EXPECT_FALSE(ImportModule(bad, &bytes, &error));
  EXPECT_EQ(error, "pattern 0 names track 9");
}

// Each import reports its own losses, the first one by name, into the notes it is given.
TEST(ImportNotes, EachImportReportsWhatItLost) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> tracker;
    bool exact;
    const char* why;
  };
  std::vector<std::uint8_t> offScale = SmallMod();
  offScale[1084 + 1] = 427 & 0xFF;  // row 0, channel 0: period 427, between two notes
  std::vector<std::uint8_t> cutAndOffScale = offScale;
  cutAndOffScale.resize(cutAndOffScale.size() - 10);  // the samples come before the patterns
  std::vector<std::uint8_t> wide = SmallMtm();
  wide[66 + 36] = 1;  // sample 1 is 16-bit
  const Case cases[] = {
      {"off the scale", offScale, false, "a period off the note scale"},
      {"cut short", cutAndOffScale, false, "a sample cut short by the end of the file"},
      {"16-bit", wide, false, "a 16-bit sample made 8-bit"},
      {"exact MOD", SmallMod(), true, ""},
      {"exact MTM", SmallMtm(), true, ""},
  };
  ImportNotes notes;  // one for all: every import starts its notes afresh
  for (const Case& c : cases) {
    std::vector<std::uint8_t> image;
    std::string error;
    ASSERT_TRUE(ImportModule(c.tracker, &image, &error, &notes)) << c.name << ": " << error;
    EXPECT_EQ(notes.exact, c.exact) << c.name;
    EXPECT_EQ(notes.why, c.why) << c.name;
  }
}

TEST_F(Image, ImportRefusesWhatTheImageCannotHold) {
  std::vector<std::uint8_t> s3m(0x60 + 2 + 2 + 2, 0);
  std::memcpy(&s3m[0x2C], "SCRM", 4);
  s3m[0x20] = 2;  // orders
  s3m[0x22] = 1;  // one instrument, at paragraph 7
  s3m[0x24] = 1;  // one pattern, none stored (64 empty rows)
  s3m[0x40] = 0;  // channel 1 on
  for (int c = 1; c < 32; ++c) s3m[0x40 + std::size_t(c)] = 255;
  s3m[0x62] = 7;
  s3m.resize(0x70 + 0x50, 0);
  s3m[0x70] = 2;  // an AdLib melody instrument
  std::vector<std::uint8_t> image;
  std::string error;
  EXPECT_FALSE(ImportModule(s3m, &image, &error));
  EXPECT_EQ(error, "instrument 1 is an AdLib instrument");
  s3m[0x70] = 1;
  s3m[0x70 + 16] = 0x00, s3m[0x70 + 17] = 0x00, s3m[0x70 + 18] = 0x01;  // 65,536 bytes
  EXPECT_FALSE(ImportModule(s3m, &image, &error));
  EXPECT_EQ(error, "the sample of instrument 1 is longer than 65,535 bytes");
  std::vector<std::uint8_t> mod = SmallMod();
  std::memcpy(&mod[1080], "33CH", 4);
  EXPECT_FALSE(ImportModule(mod, &image, &error));
  EXPECT_EQ(error, "more than 32 channels");
  EXPECT_FALSE(ExportModule(std::vector<std::uint8_t>(50, 0), &image, &error));
  EXPECT_EQ(error, "invalid module image: the header runs past the end of the file");
}

// A 1-channel S3M of two orders (0, 1), one 16-byte unsigned sample and two patterns:
// pattern 0 holds 10 rows in its 15 stored bytes (a note, then row ends), pattern 1, right
// after it, 64 empty rows.
constexpr std::size_t kS3mPattern0 = 0xC0, kS3mPattern1 = 0xD0;
std::vector<std::uint8_t> SmallS3m() {
  std::vector<std::uint8_t> f(0x130, 0);
  std::memcpy(&f[0], "small s3m", 9);
  f[0x1C] = 0x1A, f[0x1D] = 16;
  Set16(f, 0x20, 2), Set16(f, 0x22, 1), Set16(f, 0x24, 2);
  Set16(f, 0x28, 0x1320), Set16(f, 0x2A, 2);
  std::memcpy(&f[0x2C], "SCRM", 4);
  f[0x30] = 64, f[0x31] = 6, f[0x32] = 125, f[0x33] = 0xB0;
  for (int c = 1; c < 32; ++c) f[0x40 + std::size_t(c)] = 255;  // channel 1 on, the rest off
  f[0x60] = 0, f[0x61] = 1;                                     // orders
  Set16(f, 0x62, 0x70 / 16);                                    // the instrument
  Set16(f, 0x64, kS3mPattern0 / 16), Set16(f, 0x66, kS3mPattern1 / 16);
  f[0x70] = 1;  // a sample, at paragraph 12h
  Set16(f, 0x70 + 14, 0x120 / 16);
  f[0x70 + 16] = 16;  // length
  f[0x70 + 28] = 64;  // volume
  Set16(f, 0x70 + 32, 8363);
  std::memcpy(&f[0x70 + 0x4C], "SCRS", 4);
  const std::uint8_t rows[] = {15, 0, 0x20, 0x40, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(&f[kS3mPattern0], rows, sizeof rows);
  Set16(f, kS3mPattern1, 66);
  for (int i = 0; i < 16; ++i) f[0x120 + std::size_t(i)] = std::uint8_t(i < 8 ? 0x40 : 0xC0);
  return f;
}

// An MTM of one sample (40 bytes), no tracks and one pattern, 335 bytes in all; its header
// names `lastOrder` as the last entry of the 128-entry order table.
std::vector<std::uint8_t> TracklessMtm(std::uint8_t lastOrder) {
  std::vector<std::uint8_t> m(66 + 37 + 128 + 64 + 40, 0);
  std::memcpy(&m[0], "MTM\x10", 4);
  m[27] = lastOrder;
  m[30] = 1;        // samples
  m[32] = 64;       // rows a track
  m[33] = 4;        // channels
  m[66 + 22] = 40;  // sample length
  m[66 + 35] = 64;
  for (std::size_t i = 0; i < 40; ++i) m[m.size() - 40 + i] = std::uint8_t(i * 6);
  return m;
}

// Malformed tracker files: each is refused with the field named, or imported to an image
// that passes the reader's check and whose export imports again to the same check. The
// MTM whose last order lies past its order table is read inside its 335 bytes only (the
// sanitizer build sees any read past them).
TEST_F(Image, MalformedTrackerFilesAreRefusedByFieldOrImportedWhole) {
  using Importer = bool (*)(const std::vector<std::uint8_t>&, std::vector<std::uint8_t>*, std::string*, ImportNotes*);
  struct Case {
    const char* what;
    Importer import;
    std::vector<std::uint8_t> file;
    std::string error;  // empty: imported
  };
  auto s3m = [](auto change) {
    std::vector<std::uint8_t> f = SmallS3m();
    change(f);
    return f;
  };
  auto cut = [](std::vector<std::uint8_t> f, std::size_t size) {
    return std::vector<std::uint8_t>(f.begin(), f.begin() + std::ptrdiff_t(size));
  };
  std::vector<std::uint8_t> mod = SmallMod();
  mod[950] = 0;  // song length 0
  std::vector<std::uint8_t> modPastTheEnd = SmallMod();
  modPastTheEnd[953] = 5;  // an order naming pattern 5 of the 1 the file holds
  const std::vector<Case> cases = {
      {"S3M as made", ImportS3m, SmallS3m(), ""},
      {"S3M without orders", ImportS3m, s3m([](auto& f) { Set16(f, 0x20, 0); }),
       "the order list is empty (order count 0)"},
      {"S3M of markers only", ImportS3m, s3m([](auto& f) { f[0x60] = 254, f[0x61] = 255; }),
       "the order list holds no pattern, only the markers 254 and 255"},
      {"S3M with a marker and a pattern", ImportS3m, s3m([](auto& f) { f[0x60] = 254; }), ""},
      {"S3M without patterns", ImportS3m, s3m([](auto& f) { Set16(f, 0x24, 0); }), "no patterns (pattern count 0)"},
      {"S3M pattern past the end", ImportS3m, s3m([](auto& f) { Set16(f, kS3mPattern1, 0x200); }),
       "pattern 1 (512 bytes) runs past the end of the file"},
      {"S3M pattern outside the file", ImportS3m, s3m([](auto& f) { Set16(f, 0x66, 0x100); }),
       "pattern 1 lies outside the file"},
      {"S3M pattern length 1", ImportS3m, s3m([](auto& f) { Set16(f, kS3mPattern0, 1); }),
       "pattern 0 has a length word of 1, less than its own 2 bytes"},
      {"MOD as made", ImportMod, SmallMod(), ""},
      {"MOD of song length 0", ImportMod, mod, ""},
      {"MOD cut in its patterns", ImportMod, cut(SmallMod(), 1084 + 512), "the patterns run past the end of the file"},
      {"MOD order past its patterns", ImportMod, modPastTheEnd, "the patterns run past the end of the file"},
      {"MTM as made", ImportMtm, SmallMtm(), ""},
      {"MTM last order 127", ImportMtm, TracklessMtm(127), ""},
      {"MTM last order 252", ImportMtm, TracklessMtm(252),
       "the last order, 252, lies past the 128 entries of the order table"},
      {"MTM cut in its sample headers", ImportMtm, cut(TracklessMtm(0), 66 + 20),
       "the MTM sample headers run past the end of the file"},
      {"MTM cut in its order table", ImportMtm, cut(TracklessMtm(0), 66 + 37 + 100),
       "the MTM order table runs past the end of the file"},
      {"MTM cut in its tracks", ImportMtm, cut(SmallMtm(), 66 + 37 + 128 + 200),
       "the MTM tracks run past the end of the file"},
      {"MTM cut in its pattern sequence", ImportMtm, cut(TracklessMtm(0), 66 + 37 + 128 + 10),
       "the MTM pattern sequence runs past the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> image, exported, again;
    std::string error;
    // The file in a buffer of exactly its size.
    const std::vector<std::uint8_t> file(c.file.begin(), c.file.end());
    const bool imported = c.import(file, &image, &error, nullptr);
    if (!c.error.empty()) {
      EXPECT_FALSE(imported);
      EXPECT_EQ(error, c.error);
      continue;
    }
    ASSERT_TRUE(imported) << error;
    ASSERT_TRUE(CheckModuleImage(image.data(), image.size(), &error)) << error;
    ASSERT_TRUE(ExportModule(image, &exported, &error)) << error;
    ASSERT_TRUE(c.import(exported, &again, &error, nullptr)) << error;
    EXPECT_TRUE(CheckModuleImage(again.data(), again.size(), &error)) << error;
    EXPECT_EQ(Get16(again, 42), Get16(image, 42));  // the song positions
    EXPECT_EQ(Get16(again, 46), Get16(image, 46));  // the patterns
  }
}

// Pattern 0 of the small S3M ends after 10 rows: the import takes its 13 stored bytes, not
// what follows it up to 64 row ends, and its export imports to the same image.
TEST_F(Image, AnS3mPatternIsTakenAtItsStoredLength) {
  const std::vector<std::uint8_t> original = SmallS3m();
  std::vector<std::uint8_t> image, exported, again;
  std::string error;
  ImportNotes notes;
  ASSERT_TRUE(ImportS3m(original, &image, &error, &notes)) << error;
  EXPECT_TRUE(notes.exact) << notes.why;
  std::uint8_t* buffer = Buffer(image);
  PreparedModule* m = PrepareModuleImage(buffer, image.size(), ModulePlayerTable[0]);
  ASSERT_EQ(m->PatternCount(), 2);
  const std::uint8_t* pattern = m->Pattern(0);
  ASSERT_EQ(pattern[0] | (pattern[1] << 8), 13);
  EXPECT_TRUE(std::equal(pattern + 2, pattern + 15, original.begin() + kS3mPattern0 + 2));
  EXPECT_EQ(m->Pattern(1)[0] | (m->Pattern(1)[1] << 8), 64);
  ReleaseModuleImage(m);
  SoundFree(buffer);
  ASSERT_TRUE(ExportModule(image, &exported, &error)) << error;
  ASSERT_TRUE(ImportS3m(exported, &again, &error)) << error;
  EXPECT_EQ(again, image);
  // It plays its note.
  EXPECT_TRUE(Audible(Render(exported, 0.5)));
}

// Damaged images, made by flipping bytes, changing counts and cutting the file: each is
// either refused by the check or prepared, rebuilt and played without a read outside its
// buffer (the buffer has exactly the file's size, so the sanitizer build sees any).
TEST_F(Image, DamagedImagesAreRefusedOrPlayedSafely) {
  std::vector<std::vector<std::uint8_t>> seeds = {test::TinyModuleImage(), FourInstruments()};
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (ImportModule(SmallMod(), &bytes, &error)) seeds.push_back(bytes);
  if (ImportModule(SmallMtm(), &bytes, &error)) seeds.push_back(bytes);
  std::uint32_t state = 12345;
  auto next = [&] { return state = state * 1103515245u + 12345u, state >> 8; };
  int prepared = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> b = seeds[std::size_t(round) % seeds.size()];
    const int edits = 1 + int(next() % 4);
    for (int e = 0; e < edits; ++e) {
      const std::uint32_t kind = next() % 4, at = next() % std::uint32_t(b.size());
      const std::size_t count = 42 + 2 * (next() % 4), record = 106 + 49 + (next() % 8);
      if (kind == 0) b[at] = std::uint8_t(next());
      else if (kind == 1 && count < b.size()) b[count] = std::uint8_t(next() % 8);  // a count
      else if (kind == 2) b.resize(std::max<std::size_t>(1, at));
      else if (kind == 3 && record < b.size()) b[record] = std::uint8_t(next());  // a length or loop
    }
    if (b.size() < 105 || b[4] > 2 || b[5] != 0 || !CheckModuleImage(b.data(), b.size())) {
      ++refused;
      continue;
    }
    std::uint8_t* image = Buffer(b);
    PreparedModule* m = PrepareModuleImage(image, b.size(), ModulePlayerTable[b[4]]);
    const std::vector<std::uint8_t> file = m->TrackerFile(next() % 2 == 0);
    SoundMixer mixer(AudioFormat{}, MixerSettings{});
    if (mixer.Load(file)) {
      std::vector<std::uint8_t> out(256 * 4);
      mixer.Render(out.data(), 256);
    }
    ReleaseModuleImage(m);
    SoundFree(image);
    ++prepared;
  }
  std::printf("  %d damaged images prepared and played, %d refused\n", prepared, refused);
  EXPECT_GT(prepared, 100);
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace klv5
