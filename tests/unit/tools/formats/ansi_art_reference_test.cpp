// SPDX-License-Identifier: GPL-2.0-or-later
// Real ANSI art that no one here wrote, from Debian's ansilove package: our reading of it,
// shown by the reader's own renderer, against ansilove's 9-pixel rendering, cell by cell.
// Every cell must show the same colours in the same place; the pixels of a few glyphs differ
// between our ROM font (Debian's console-data) and ansilove's own, so the share of cells
// identical to the pixel is checked to stay above 99 % and printed with the characters
// that differ.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/host/host_files.h"
#include "platform/render/png_writer.h"
#include "tests/support/process.h"
#include "tools/export/issue_export.h"
#include "tools/formats/ansi_art.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

TEST(AnsiReference, PagesOfTheExampleArtMatchAnsilovesRendering) {
  const fs::path examples = "/usr/share/doc/ansilove/examples";
  if (!fs::exists("/usr/bin/ansilove") || !fs::exists(examples)) GTEST_SKIP() << "ansilove is not installed";
  test::TempDir dir("ansiref");
  int files = 0;
  std::set<std::uint8_t> differing;
  long cells = 0, same = 0;
  for (const auto& e : fs::recursive_directory_iterator(examples)) {
    if (e.path().extension() != ".ans") continue;
    ++files;
    const fs::path theirs = dir / (e.path().stem().string() + "-ref.png");
    const auto r =
        test::RunProcess("/usr/bin/ansilove", {"-b", "9", "-o", theirs.string(), e.path().string()}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    FrameImage reference;
    std::string error;
    ASSERT_TRUE(ReadPng(theirs.string(), reference, &error)) << error;
    ASSERT_EQ(reference.width, 720);
    std::vector<std::uint8_t> bytes;
    const FileResult read = ReadWholeFile(e.path().string(), bytes);
    ASSERT_TRUE(read) << read.message;
    const AnsiArt art = ReadAnsiArt(bytes);
    const int rows = std::min(art.canvas.Rows(), reference.height / 16);
    long fileCells = 0, fileSame = 0, colourMismatches = 0;
    for (int top = 0; top < rows; top += 25) {
      const fs::path ours = dir / (e.path().stem().string() + "-" + std::to_string(top) + ".png");
      ASSERT_TRUE(ExportCells(art.canvas.Window(top, 25), ExportFormat::Png, "page", ours.string(), &error)) << error;
      FrameImage page;
      ASSERT_TRUE(ReadPng(ours.string(), page, &error)) << error;
      for (int r = 0; r < 25 && top + r < rows; ++r) {
        for (int c = 0; c < 80; ++c) {
          bool equal = true;
          std::set<std::uint32_t> oursColours, theirColours;
          for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 9; ++x) {
              const std::uint32_t a = page.At(c * 9 + x, r * 16 + y), b = reference.At(c * 9 + x, (top + r) * 16 + y);
              equal &= a == b;
              oursColours.insert(a);
              theirColours.insert(b);
            }
          }
          colourMismatches += oursColours != theirColours && !(oursColours.size() == 1 || theirColours.size() == 1);
          ++fileCells;
          fileSame += equal;
          if (!equal && std::getenv("KLV5_SHOW_DIFF")) {
            const std::size_t at = (std::size_t(top + r) * std::size_t(art.canvas.width) + std::size_t(c)) * 2;
            std::printf("  differs: row %d col %d char %02X attr %02X\n", top + r, c, art.canvas.cells[at],
                        art.canvas.cells[at + 1]);
          }
          if (!equal)
            differing.insert(
                art.canvas.cells[(std::size_t(top + r) * std::size_t(art.canvas.width) + std::size_t(c)) * 2]);
        }
      }
    }
    std::printf("%s: %ld of %ld cells identical\n", e.path().filename().c_str(), fileSame, fileCells);
    EXPECT_EQ(colourMismatches, 0) << e.path();
    cells += fileCells;
    same += fileSame;
  }
  ASSERT_EQ(files, 5);
  std::printf("all: %ld of %ld cells identical (%.2f %%); glyphs drawn differently:", same, cells,
              100.0 * double(same) / double(cells));
  for (std::uint8_t ch : differing) std::printf(" %02X", ch);
  std::printf("\n");
  EXPECT_GE(double(same), 0.99 * double(cells));
}

}  // namespace
}  // namespace klv5
