// SPDX-License-Identifier: GPL-2.0-or-later
// ANSI art (.ans) as klvpack reads pages and articles: any bytes, with or without a SAUCE
// record. The canvas stays whole rows of its width, within 10,000 rows more than the file has
// bytes and within what a content file's articles hold; and the
// first rows, written out as klvpack exports them and read again, give the same cells
// (with the characters the writer cannot keep as spaces), the same title and colour mode.
// Read as UTF-8 art, the same bytes give a canvas of the same bounds, or a fault with its
// place; bytes that are all ASCII give the same cells either way.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "content/content_layout.h"
#include "fuzz/fuzz_check.h"
#include "tools/formats/ansi_art.h"
#include "tools/formats/file_signature.h"
#include "tools/formats/text_encoding.h"

namespace {

constexpr const char* kTarget = "fuzz_ansi_art";
constexpr int kRoundTripRows = 30;

// The cells as WriteAnsiArt keeps them: an escape, a line break, a tab, the end-of-file
// character and NUL would be read back as controls, so they become spaces.
std::vector<std::uint8_t> AsWritten(std::vector<std::uint8_t> cells) {
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    const std::uint8_t ch = cells[i];
    if (ch == 0x1B || ch == '\r' || ch == '\n' || ch == 0x1A || ch == '\t' || ch == 0) cells[i] = ' ';
  }
  return cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace klv5;
  using fuzz::Check;
  const std::vector<std::uint8_t> file(data, data + size);
  const AnsiArt art = ReadAnsiArt(file);
  const TextCanvas& canvas = art.canvas;
  Check(canvas.width >= 1 && canvas.width <= 1000, kTarget, "canvas width " + std::to_string(canvas.width));
  Check(canvas.cells.size() % (std::size_t(canvas.width) * 2) == 0, kTarget, "the canvas is not whole rows");
  const std::uint64_t rowBound = std::min<std::uint64_t>(10000 + std::uint64_t(size), kMaxArticleBytes / 160);
  Check(std::uint64_t(canvas.Rows()) <= rowBound, kTarget,
        "the canvas grew to " + std::to_string(canvas.Rows()) + " rows, past " + std::to_string(rowBound));
  Check(art.sauce.has_value() == ReadSauce(file).has_value(), kTarget, "the art and ReadSauce disagree on the record");

  const int rows = std::min(canvas.Rows(), kRoundTripRows);
  const std::vector<std::uint8_t> window = canvas.Window(0, rows);
  Check(window.size() == std::size_t(rows) * 160, kTarget, "the window is not 160 bytes a row");
  const std::string title = art.sauce ? art.sauce->title : "fuzz";
  const std::vector<std::uint8_t> written = WriteAnsiArt(window, rows, title, art.iceColours);
  const AnsiArt again = ReadAnsiArt(written);
  Check(again.sauce.has_value(), kTarget, "written art has no SAUCE record");
  Check(again.sauce->title == title.substr(0, 35), kTarget,
        "the title '" + title + "' came back as '" + again.sauce->title + "'");
  Check(again.sauce->width == 80 && again.sauce->height == rows, kTarget, "the written record's size is wrong");
  Check(again.iceColours == art.iceColours, kTarget, "the colour mode did not come back");
  Check(again.canvas.Window(0, rows) == AsWritten(window), kTarget, "the written rows read back as other cells");
  Check(again.sauce->DeclaresCodePage437(), kTarget, "the written record names no code page 437 font");

  std::string error;
  const std::optional<AnsiArt> unicode = ReadUtf8AnsiArt(file, &error);
  const bool ascii = std::all_of(file.begin(), file.end(), [](std::uint8_t b) { return b < 0x80; });
  if (unicode) {
    Check(unicode->canvas.width == canvas.width, kTarget, "UTF-8 art of another width");
    Check(std::uint64_t(unicode->canvas.Rows()) <= rowBound, kTarget,
          "UTF-8 art grew to " + std::to_string(unicode->canvas.Rows()) + " rows, past " + std::to_string(rowBound));
    Check(!ascii || unicode->canvas.cells == canvas.cells, kTarget, "ASCII art read as UTF-8 gives other cells");
  } else {
    Check(!ascii, kTarget, "ASCII art is refused as UTF-8: " + error);
    Check(error.find(": character U+") != std::string::npos, kTarget, "a UTF-8 fault without its place: " + error);
  }
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  const Utf8Survey survey = SurveyUtf8(text);
  Check(!survey.ReadsAsCp437ableUtf8() || survey.LooksLikeUtf8(), kTarget, "the survey contradicts itself");
  Check(!survey.Valid() || survey.firstBroken == std::string_view::npos, kTarget, "a valid text with a broken byte");
  DescribeNonText(file, SauceBytes(file));
  return 0;
}
