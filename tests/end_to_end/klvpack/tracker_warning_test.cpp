// SPDX-License-Identifier: GPL-2.0-or-later
// A module whose image cannot keep all of how its tracker plays it: module import and build
// say so, naming the tracker and what differs; one it keeps whole is taken without a word.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/process.h"
#include "tools/starter/issue_starter.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// An S3M of one channel, one pattern and one sampled instrument, saved by the tracker of
// version word `version`; `sampleFlags` 4 makes its sample 16-bit.
std::string TinyS3m(std::uint16_t version, std::uint8_t sampleFlags, std::uint32_t reserved = 0) {
  std::string f(0x60, '\0');
  f.replace(0, 4, "tiny");
  f[0x1C] = 0x1A, f[0x1D] = 16;
  f[0x20] = 1, f[0x22] = 1, f[0x24] = 1;
  f[0x28] = char(version & 0xFF), f[0x29] = char(version >> 8);
  f[0x2A] = 2;
  f.replace(0x2C, 4, "SCRM");
  f[0x30] = 64, f[0x31] = 6, f[0x32] = 125, f[0x33] = char(0xB0);
  for (int i = 0; i < 4; ++i) f[0x38 + std::size_t(i)] = char(reserved >> (8 * i));
  f[0x40] = 0;
  for (int c = 1; c < 32; ++c) f[0x40 + std::size_t(c)] = char(255);
  f += '\0';                  // order 0: pattern 0
  f += std::string(4, '\0');  // instrument and pattern pointers, set below
  f.resize(0x70, '\0');
  const std::size_t ins = 0x70, pattern = 0xC0, sample = 0x100;
  f[0x61] = char(ins / 16), f[0x63] = char(pattern / 16);
  std::string h(0x50, '\0');
  h[0] = 1;
  h[13] = char(sample >> 20), h[14] = char((sample / 16) & 0xFF), h[15] = char((sample / 16) >> 8);
  h[16] = 32;  // 32 samples
  h[28] = 64;
  h[31] = char(sampleFlags);
  h[32] = char(0x2B), h[33] = char(0x20);  // C-2 at 8363 Hz
  h.replace(76, 4, "SCRS");
  f += h;
  f.resize(pattern, '\0');
  std::string p = {char(0x20 | 0), char(0x40), char(1)};  // C-4, instrument 1, on channel 1
  p += std::string(64, '\0');
  const std::size_t length = p.size() + 2;
  f += char(length & 0xFF);
  f += char(length >> 8);
  f += p;
  f.resize(sample, '\0');
  for (int i = 0; i < 32 * (sampleFlags & 4 ? 2 : 1); ++i) f += char(i * 8);
  return f;
}

TEST(TrackerWarning, ImportAndBuildSayWhatTheImageCannotKeep) {
  test::TempDir dir("trackerwarning");
  std::vector<std::string> written;
  std::string error;
  ASSERT_TRUE(WriteStarterIssue((dir / "src").string(), &written, &error)) << error;
  const std::string starter = test::ReadFile(dir / "src" / "issue.toml");
  struct Case {
    const char* name;
    std::string bytes;
    std::string warning;  // after "FILE: "; empty for none
  };
  const Case cases[] = {
      {"kept.s3m", TinyS3m(0x3214, 0), ""},
      {"wide.s3m", TinyS3m(0x3214, 4),
       "saved by Impulse Tracker 2.14: a 16-bit or stereo sample made 8-bit mono, so the reader plays it otherwise "
       "than Impulse Tracker 2.14 does"},
      {"schism.s3m", TinyS3m(0x4FFF, 0, 0x12345678),
       "saved by Schism Tracker: its exact version stands in header bytes the image has no room for, so the reader "
       "plays it otherwise than Schism Tracker does"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path module = dir / "src" / "music" / c.name;
    std::ofstream(module, std::ios::binary) << c.bytes;
    const auto import =
        test::RunProcess(KLVPACK, {"module", "import", module.string(), (dir / "image").string()}, dir.path());
    ASSERT_EQ(import.exitCode, 0) << import.err;
    EXPECT_EQ(import.err, c.warning.empty() ? "" : "klvpack: warning: " + module.string() + ": " + c.warning + "\n");
    std::string manifest = starter;
    manifest.replace(manifest.find("music/tune.mod"), 14, "music/" + std::string(c.name));
    std::ofstream(dir / "src" / "issue.toml", std::ios::trunc) << manifest;
    const auto build = test::RunProcess(KLVPACK, {"build", "-q", "src", "out"}, dir.path());
    ASSERT_EQ(build.exitCode, 0) << build.err;
    if (c.warning.empty()) {
      EXPECT_EQ(build.err, "");
    } else {
      EXPECT_EQ(build.err, "klvpack: warning: src/issue.toml:5: music: src/music/" + std::string(c.name) + ": " +
                               c.warning + "\n");
    }
  }
}

}  // namespace
}  // namespace klv5
