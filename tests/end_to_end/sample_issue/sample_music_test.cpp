// SPDX-License-Identifier: GPL-2.0-or-later
// issue_compose: the sample issue's song becomes an S3M file that imports whole, and a song
// with a fault is refused with its line and no file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "music/module_image.h"
#include "tests/support/process.h"
#include "tools/formats/module_import.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunProcess;
using test::TempDir;

std::uint32_t Le16(const std::string& f, std::size_t at) {
  return std::uint8_t(f[at]) | (std::uint32_t(std::uint8_t(f[at + 1])) << 8);
}

TEST(SampleMusic, TheSongBecomesAModuleThatImportsWithoutLoss) {
  TempDir dir("compose");
  const auto r = RunProcess(ISSUE_COMPOSE, {ISSUE_SONG, (dir / "a.s3m").string()}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string s3m = ReadFile(dir / "a.s3m");
  ASSERT_GE(s3m.size(), 0x60u);
  EXPECT_EQ(s3m.substr(0x2C, 4), "SCRM");
  EXPECT_EQ(Le16(s3m, 0x2A), 2u);  // unsigned samples
  const std::size_t orders = Le16(s3m, 0x20), instruments = Le16(s3m, 0x22), patterns = Le16(s3m, 0x24);
  EXPECT_EQ(instruments, 6u);
  EXPECT_EQ(patterns, 8u);
  // The song before it loops: every order up to the end mark, at the header's speed and tempo.
  std::size_t played = 0;
  while (played < orders && std::uint8_t(s3m[0x60 + played]) != 255) {
    EXPECT_LT(std::uint8_t(s3m[0x60 + played]), patterns);
    ++played;
  }
  const double seconds = double(played) * 64 * std::uint8_t(s3m[0x31]) * 2.5 / std::uint8_t(s3m[0x32]);
  EXPECT_GE(seconds, 60.0);
  for (std::size_t i = 0; i < instruments; ++i) {
    const std::size_t h = Le16(s3m, 0x60 + orders + 2 * i) * 16;
    ASSERT_LE(h + 0x50, s3m.size());
    EXPECT_EQ(s3m[h], 1) << "instrument " << i + 1;
    EXPECT_EQ(s3m.substr(h + 0x4C, 4), "SCRS") << "instrument " << i + 1;
    EXPECT_EQ(s3m[h + 0x1E], 0) << "instrument " << i + 1;       // not packed
    EXPECT_EQ(s3m[h + 0x1F] & ~1, 0) << "instrument " << i + 1;  // 8-bit mono
  }

  std::vector<std::uint8_t> image, bytes(s3m.begin(), s3m.end());
  std::string error;
  ImportNotes notes;
  ASSERT_TRUE(ImportS3m(bytes, &image, &error, &notes)) << error;
  EXPECT_TRUE(notes.exact) << notes.why;
  ASSERT_TRUE(CheckModuleImage(image.data(), image.size(), &error)) << error;
  EXPECT_EQ(Le16(std::string(image.begin(), image.end()), image::kChannelCount), 9u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[image::kSongName])), "Cold Neon - klv5 issue 5");

  // Everything is computed from fixed numbers: a second run gives the same bytes.
  ASSERT_EQ(RunProcess(ISSUE_COMPOSE, {ISSUE_SONG, (dir / "b.s3m").string()}, dir.path()).exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "b.s3m"), s3m);
}

TEST(SampleMusic, TracksAndEchoesArePackedRowByRow) {
  TempDir dir("compose");
  std::ofstream(dir / "song.txt") << "channel 1 pan 7  # the tune\nchannel 2 pan 8\necho 1 2 3 50\n"
                                     "pattern p\n1 lead 32 | C#4v40 ==\norder p\n";
  const auto r = RunProcess(ISSUE_COMPOSE, {"song.txt", "out.s3m"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string s3m = ReadFile(dir / "out.s3m");
  ASSERT_EQ(Le16(s3m, 0x20), 2u);  // p and the end mark
  const std::size_t at = Le16(s3m, 0x60 + 2 + 2 * 6) * 16;
  // Row by row: the note on channel 0 (C#4, the lead, volume 40), its echo three rows later
  // on channel 1 at half the volume, the cut at row 32 and its echo.
  std::string rows;
  for (int row = 0; row < 64; ++row) {
    if (row == 0) rows += std::string("\x60\x41\x03\x28", 4);
    if (row == 3) rows += std::string("\x61\x41\x03\x14", 4);
    if (row == 32) rows += std::string("\x20\xFE\x00", 3);
    if (row == 35) rows += std::string("\x21\xFE\x00", 3);
    rows += '\0';
  }
  ASSERT_LE(at + 2 + rows.size(), s3m.size());
  EXPECT_EQ(Le16(s3m, at), rows.size() + 2);
  EXPECT_EQ(s3m.substr(at + 2, rows.size()), rows);
  EXPECT_EQ(std::uint8_t(s3m[0x40]), 0u);    // left
  EXPECT_EQ(std::uint8_t(s3m[0x41]), 8u);    // right
  EXPECT_EQ(std::uint8_t(s3m[0x42]), 255u);  // unused
}

TEST(SampleMusic, AFaultySongIsRefusedWithItsLine) {
  const std::string head = "channel 1 pan 7\npattern p\n";
  const struct {
    const char* name;
    std::string song;
    std::string message;
  } cases[] = {
      {"unknown line", head + "tune up\norder p\n", "line 3: unknown line \"tune\""},
      {"bad note", head + "1 bass 4 | H-3\norder p\n", "line 3: \"H-3\" is not a note"},
      {"loud note", head + "1 bass 4 | C-3v65\norder p\n", "line 3: volume 65 is not in 0..64"},
      {"no instrument", head + "1 flute 4 | C-3\norder p\n", "line 3: no instrument \"flute\""},
      {"unset channel", head + "2 bass 4 | C-3\norder p\n", "line 3: channel 2 has no \"channel\" line"},
      {"no phrase", head + "1 bass 4 | $riff\norder p\n", "line 3: no phrase \"$riff\""},
      {"no pattern", head + "order p q\n", "line 3: no pattern \"q\""},
      {"no order", head, "the song has no \"order\" line"},
      {"no bar", head + "1 bass 4 C-3\norder p\n", "a track is CH INSTRUMENT STEP [@ROW] | TOKENS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("compose");
    std::ofstream(dir / "song.txt") << c.song;
    const auto r = RunProcess(ISSUE_COMPOSE, {"song.txt", "out.s3m"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.s3m"));
  }
}

}  // namespace
}  // namespace klv5
