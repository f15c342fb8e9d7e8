// SPDX-License-Identifier: GPL-2.0-or-later
// Imported modules sound as they did in the tracker that saved them: the module image keeps
// what the player needs to follow that tracker's rules (an S3M's tracker version), and the
// file rebuilt from it renders as openmpt123 renders the original. Against the real modules
// of Debian's game data, installed at test time.
#include <gtest/gtest.h>

#include <unistd.h>
#include <libopenmpt/libopenmpt.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "music/module_image.h"
#include "music/s3m_layout.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tools/formats/module_import.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kSeconds = 20;

// openmpt123 on PATH, or empty.
std::string Openmpt123() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / "openmpt123";
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// What the music library renders of a tracker file, as the reader's mixer has it play one.
std::vector<std::int16_t> LibraryRender(const std::vector<std::uint8_t>& file) {
  std::ostringstream log;
  openmpt::module mod(file.data(), file.size(), log);
  std::vector<std::int16_t> out(std::size_t(kSeconds * kRate) * 2);
  std::size_t done = 0;
  while (done < out.size() / 2) {
    const std::size_t got =
        mod.read_interleaved_stereo(kRate, std::min<std::size_t>(4096, out.size() / 2 - done), out.data() + 2 * done);
    if (got == 0) break;
    done += got;
  }
  out.resize(done * 2);
  return out;
}

// openmpt123's render of the original file: 16-bit stereo WAV, its samples.
std::vector<std::int16_t> WavSamples(const std::vector<std::uint8_t>& wav) {
  std::vector<std::int16_t> out;
  // The data chunk, wherever the header puts it.
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    const std::uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | std::uint32_t(wav[at + 7]) << 24;
    if (std::memcmp(&wav[at], "data", 4) == 0) {
      for (std::size_t i = at + 8; i + 1 < std::min<std::size_t>(wav.size(), at + 8 + size); i += 2)
        out.push_back(std::int16_t(wav[i] | wav[i + 1] << 8));
      break;
    }
    at += 8 + size + (size & 1);
  }
  return out;
}

std::vector<std::int16_t> Openmpt123Render(const fs::path& original, const fs::path& dir, int rate = kRate) {
  const fs::path copy = dir / original.filename();
  fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
  const auto r =
      test::RunProcess(Openmpt123(),
                       {"--quiet", "--render", "--no-float", "--dither", "0", "--output-type", "wav", "--samplerate",
                        std::to_string(rate), "--end-time", std::to_string(kSeconds), "--force", "--", copy.string()},
                       dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return WavSamples(test::ReadBytes(copy.string() + ".wav"));
}

double Correlation(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = a[i], y = b[i];
    sa += x, sb += y, saa += x * x, sbb += y * y, sab += x * y;
  }
  const double cov = sab - sa * sb / double(n), va = saa - sa * sa / double(n), vb = sbb - sb * sb / double(n);
  return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
}

TEST(TrackerRules, ImportedModulesSoundAsTheOriginalsDo) {
  std::vector<fs::path> files;
  for (const auto& [dir, ext] :
       {std::pair{"/usr/share/pachi/music", ".s3m"}, std::pair{"/usr/share/games/njam/data", ".s3m"},
        std::pair{"/usr/share/games/circuslinux/data/music", ".mod"}})
    for (const fs::path& p : test::FilesEndingIn(dir, ext)) files.push_back(p);
  if (files.empty() || Openmpt123().empty())
    GTEST_SKIP() << "pachi-data, njam-data, circuslinux-data or openmpt123 is not installed";
  test::TempDir dir("trackerrules");
  int s3ms = 0;
  for (const fs::path& p : files) {
    SCOPED_TRACE(p.string());
    const std::vector<std::uint8_t> original = test::ReadBytes(p);
    std::vector<std::uint8_t> image, rebuilt;
    std::string error;
    ASSERT_TRUE(ImportModule(original, &image, &error)) << error;
    ASSERT_TRUE(ExportModule(image, &rebuilt, &error)) << error;
    const bool s3m = p.extension() == ".s3m";
    if (s3m) {
      ++s3ms;
      EXPECT_EQ(rebuilt[s3m::kTrackerVersion] | rebuilt[s3m::kTrackerVersion + 1] << 8,
                original[s3m::kTrackerVersion] | original[s3m::kTrackerVersion + 1] << 8);
    }
    // As images without the tracker were heard: by Scream Tracker 3.20's rules.
    std::vector<std::uint8_t> before = rebuilt;
    if (s3m) before[s3m::kTrackerVersion] = 0x20, before[s3m::kTrackerVersion + 1] = 0x13;
    const std::vector<std::int16_t> reference = Openmpt123Render(p, dir.path());
    ASSERT_GT(reference.size(), std::size_t(kRate));
    const double was = Correlation(LibraryRender(before), reference),
                 is = Correlation(LibraryRender(rebuilt), reference);
    std::printf("  %-16s r = %.6f before, %.6f now\n", p.filename().c_str(), was, is);
    EXPECT_GE(is, 0.999);
  }
  EXPECT_GE(s3ms, 6);
}

// The reader itself, through its sound card at 22,050 Hz in 16-bit stereo, plays the image
// of a module Impulse Tracker saved as openmpt123 plays the original.
TEST(TrackerRules, TheReaderPlaysAnImpulseTrackerS3mAsItsTrackerDid) {
  const fs::path original = "/usr/share/pachi/music/stage3.s3m";
  if (!fs::exists(original) || Openmpt123().empty()) GTEST_SKIP() << "pachi-data or openmpt123 is not installed";
  test::TempDir dir("readertracker");
  const fs::path issue = dir / "issue";
  std::string error;
  ASSERT_TRUE(test::WriteIssue(issue.string(), test::FixtureContent(), &error, {false, false})) << error;
  std::vector<std::uint8_t> image;
  ASSERT_TRUE(ImportModule(test::ReadBytes(original), &image, &error)) << error;
  ASSERT_TRUE(test::WriteFileBytes((issue / "klv5.s3m").string(), image, &error)) << error;
  ASSERT_TRUE(
      test::WriteFileBytes((issue / "klv5.cfg").string(), test::SoundConfigBytes(3, -1, -1, -1, -1, 22050, 10), &error))
      << error;
  std::ofstream(issue / "script.txt") << "wait 8\nkey Esc\n";
  const auto run =
      test::RunProcess(KLV5_READER, {"--display=headless", "--script=script.txt", "--audio-out=music.wav"}, issue);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::int16_t> heard = WavSamples(test::ReadBytes(issue / "music.wav"));
  std::vector<std::int16_t> reference = Openmpt123Render(original, dir.path(), 22050);
  // From the first sound of each, six seconds.
  auto fromSound = [](std::vector<std::int16_t>& pcm) {
    std::size_t first = 0;
    while (first < pcm.size() && std::abs(pcm[first]) <= 64) ++first;
    pcm.erase(pcm.begin(), pcm.begin() + long(first & ~std::size_t(1)));
    pcm.resize(std::min<std::size_t>(pcm.size(), 6 * 22050 * 2));
  };
  fromSound(heard);
  fromSound(reference);
  ASSERT_EQ(heard.size(), std::size_t(6 * 22050 * 2));
  const double r = Correlation(heard, reference);
  std::printf("  the reader's stage3.s3m: r = %.6f\n", r);
  EXPECT_GE(r, 0.999);
}

// An image of the original issues has no tracker mark, and is heard as ever: as a Scream
// Tracker 3.20 file, whatever the bytes after its song name hold but the mark.
TEST(TrackerRules, ImagesWithoutTheMarkAreHeardAsScreamTracker320Files) {
  std::vector<std::uint8_t> head(image::kHeaderSize, 0);
  EXPECT_EQ(ImageTrackerVersion(head.data()), 0x1320);
  head[image::kTrackerVersion] = 0x14, head[image::kTrackerVersion + 1] = 0x32;
  EXPECT_EQ(ImageTrackerVersion(head.data()), 0x1320);
  head[image::kTrackerMark] = 'T', head[image::kTrackerMark + 1] = 'V';
  EXPECT_EQ(ImageTrackerVersion(head.data()), 0x3214);
}

}  // namespace
}  // namespace klv5
