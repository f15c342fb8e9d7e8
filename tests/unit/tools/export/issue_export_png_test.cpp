// SPDX-License-Identifier: GPL-2.0-or-later
// PNG exports of long articles: pictures of at most 16,384 pixels, NAME-1.png and on, that
// together show every row as one picture would.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/render/png_writer.h"
#include "tests/support/process.h"
#include "tools/export/issue_export.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// Builds rows of 80 cells, two bytes each: the character, then its attribute. The row's number and
// a background that cycles through seven values make neighbouring rows differ, so a row lost,
// repeated or shifted at a cut changes the pixels. Row index 8 reads "row 9" with attribute 0x17.
std::vector<std::uint8_t> NumberedRows(int rows) {
  std::vector<std::uint8_t> cells(std::size_t(rows) * 160);
  for (int r = 0; r < rows; ++r) {
    const std::string text = "row " + std::to_string(r + 1);
    for (std::size_t c = 0; c < 80; ++c) {
      cells[std::size_t(r) * 160 + c * 2] = std::uint8_t(c < text.size() ? text[c] : ' ');
      cells[std::size_t(r) * 160 + c * 2 + 1] = std::uint8_t(0x07 + (r % 7) * 16);
    }
  }
  return cells;
}

// A failed read is recorded without ending the test, so the caller still gets an image and its own
// checks run on it.
FrameImage Read(const fs::path& path) {
  FrameImage image;
  std::string error;
  EXPECT_TRUE(ReadPng(path.string(), image, &error)) << error;
  return image;
}

// Pixel rows `from` to `from + count` of a picture.
std::vector<std::uint32_t> Band(const FrameImage& image, int from, int count) {
  // Rows here are pixel rows, 16 to a text row, and both ends must lie within the picture, as
  // nothing checks the iterators.
  return {image.pixels.begin() + long(from) * image.width, image.pixels.begin() + long(from + count) * image.width};
}

TEST(PngExport, ATallArticleComesInPartsThatShowEveryRow) {
  test::TempDir dir("pngparts");
  // With 1,024 text rows to a part this makes 2,100 rows, or 33,600 pixels: two full parts and a
  // short one.
  const int rows = 2 * kPngPartRows + 52;
  const std::vector<std::uint8_t> cells = NumberedRows(rows);
  std::vector<std::string> written, notes;
  std::string error;
  ASSERT_TRUE(
      ExportCells(cells, ExportFormat::Png, "long", (dir / "long.png").string(), &error, 9, nullptr, &written, &notes))
      << error;
  EXPECT_EQ(written, (std::vector<std::string>{(dir / "long-1.png").string(), (dir / "long-2.png").string(),
                                               (dir / "long-3.png").string()}));
  EXPECT_FALSE(fs::exists(dir / "long.png"));
  // Stops the test unless there is exactly one note, as notes[0] is read next.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("long.png would be 33,600 pixels high"), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find("3 pictures of at most 16,384 pixels, long-1.png to long-3.png"), std::string::npos)
      << notes[0];

  const FrameImage parts[] = {Read(dir / "long-1.png"), Read(dir / "long-2.png"), Read(dir / "long-3.png")};
  EXPECT_EQ(parts[0].height, 16384);
  EXPECT_EQ(parts[1].height, 16384);
  EXPECT_EQ(parts[2].height, 52 * 16);
  // Where one part ends and the next begins, the rows are those of the article there, as a
  // picture of just those rows draws them.
  for (const int first : {kPngPartRows - 25, kPngPartRows, 2 * kPngPartRows, rows - 25}) {
    SCOPED_TRACE(first);
    const std::vector<std::uint8_t> slice(cells.begin() + long(first) * 160, cells.begin() + long(first + 25) * 160);
    ASSERT_TRUE(ExportCells(slice, ExportFormat::Png, "slice", (dir / "slice.png").string(), &error)) << error;
    const FrameImage want = Read(dir / "slice.png");
    // Each slice of 25 rows lies within one part, so the quotient picks the part and the remainder
    // the row in it. Row 999 ends part 0, row 1,024 opens part 1, and row 2,075 is row 27 of part
    // 2, whose last row is 51.
    const FrameImage& part = parts[first / kPngPartRows];
    EXPECT_EQ(Band(part, (first % kPngPartRows) * 16, 25 * 16), want.pixels);
  }
}

// Exactly kPngPartRows rows is the largest article that stays whole: it keeps the plain name
// without a number, and no note is given.
TEST(PngExport, AnArticleThatFitsIsOnePicture) {
  test::TempDir dir("pngwhole");
  std::vector<std::string> written, notes;
  std::string error;
  ASSERT_TRUE(ExportCells(NumberedRows(kPngPartRows), ExportFormat::Png, "fits", (dir / "fits.png").string(), &error, 8,
                          nullptr, &written, &notes))
      << error;
  EXPECT_EQ(written, std::vector<std::string>{(dir / "fits.png").string()});
  EXPECT_TRUE(notes.empty());
  const FrameImage image = Read(dir / "fits.png");
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 16384);
}

}  // namespace
}  // namespace klv5
