// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/export/issue_export.h"

#include <cstring>
#include <filesystem>
#include <set>

#include "platform/host/host_files.h"
#include "platform/pc/video_bios.h"
#include "platform/render/cp437.h"
#include "platform/render/frame_renderer.h"
#include "platform/render/png_writer.h"
#include "tools/formats/ansi_art.h"
#include "tools/formats/indexed_picture.h"
#include "tools/formats/intro_pictures.h"
#include "tools/inspect/screen_file_names.h"

namespace klv5 {
namespace {

// Rows `first` to `first + count` of the cells as the reader's screen shows them, drawn 25
// at a time into one PNG: the memory it takes is that of one screen, whatever the count.
bool WriteRowsPng(const std::vector<std::uint8_t>& cells, int first, int count, int dots, const std::uint8_t* font,
                  const std::string& path, std::string* error) {
  // The strips' frames must come out exactly this wide: 640 pixels for 8 dots, 720 for 9. With a
  // font the caller passes 8, so the clocking bit set below agrees with it.
  const int width = 80 * dots;
  PngRowWriter png;
  if (!png.Open(path, width, count * 16, error)) return false;
  VgaState vga;
  FrameImage frame;
  for (int top = first; top < first + count; top += 25) {
    // The mode is set afresh for each strip and comes first. On a VGA a mode set brings back the
    // ROM font and blinking, so the font, the blink setting and the 8-dot clock have to follow it.
    SetVideoMode(vga, 0x03);
    SetCursorShape(vga, 0x2607);
    if (font) {
      LoadUserFont(vga, font, 16, 0, 256, 0);
      SetBlinkEnabled(vga, false);
    }
    if (dots == 8) vga.sequencer[kSeqClockingMode] |= kSeqClocking8Dots;
    // The last strip may be short: 30 rows are drawn as 25 and then 5. Only n * 16 pixel rows go
    // to the PNG, so whatever the screen holds below them is left out, and the strips add up to
    // the height given to Open.
    const int n = std::min(25, first + count - top);
    std::memcpy(vga.textMemory.data(), &cells[std::size_t(top) * 160], std::size_t(n) * 160);
    RenderFrame(vga, 0, frame);
    if (!png.Rows(frame.pixels.data(), n * 16, error)) return false;
  }
  return png.Finish(error);
}

// A comma goes before a digit when the digits left, itself included, are a multiple of three:
// 16384 has three left at index 2, giving "16,384". The test for i > 0 keeps 123 from starting
// with a comma.
std::string Grouped(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i)
    out += (i > 0 && (digits.size() - i) % 3 == 0 ? "," : "") + digits.substr(i, 1);
  return out;
}

// Takes the character byte of each cell and drops the attribute after it, so colours are lost.
std::string TextRows(const std::vector<std::uint8_t>& cells) {
  std::string out;
  for (std::size_t r = 0; r < cells.size() / 160; ++r) {
    std::string row;
    for (int c = 0; c < 80; ++c) row += char(cells[r * 160 + std::size_t(c) * 2]);
    // The length 2 is needed to get the NUL into the set, since a plain C string would end before
    // it. In a row of nothing but blanks the search gives npos, and npos + 1 wraps to 0, so the
    // whole row is erased and an empty line remains.
    row.erase(row.find_last_not_of(std::string(" \0", 2)) + 1);
    out += Cp437ToUtf8(row) + "\n";
  }
  return out;
}

}  // namespace

bool ExportCells(const std::vector<std::uint8_t>& cells, ExportFormat format, const std::string& title,
                 const std::string& path, std::string* error, int dots, const std::uint8_t* ansi2Font,
                 std::vector<std::string>* written, std::vector<std::string>* notes) {
  switch (format) {
    case ExportFormat::Png: {
      // An article without lines draws as the pager's empty window begins: one blank row.
      if (cells.size() < 160)
        return ExportCells(std::vector<std::uint8_t>(160, 0), format, title, path, error, dots, ansi2Font, written,
                           notes);
      // Rounds down: bytes after the last whole row of 160 are not drawn.
      const int rows = int(cells.size() / 160);
      const int dotsDrawn = ansi2Font ? 8 : dots;
      if (rows <= kPngPartRows) {
        if (!WriteRowsPng(cells, 0, rows, dotsDrawn, ansi2Font, path, error)) return false;
        if (written) written->push_back(path);
        return true;
      }
      // Too tall for common image tools: in parts, NAME-1.png and on.
      const std::filesystem::path whole(path);
      // Rounds up: 2500 rows give (2500 + 1023) / 1024 = 3 parts, of 1024, 1024 and 452 rows. The
      // undivided path itself is not written in this case.
      const int parts = (rows + kPngPartRows - 1) / kPngPartRows;
      auto part = [&](int i) {
        return (whole.parent_path() / (whole.stem().string() + "-" + std::to_string(i) + whole.extension().string()))
            .string();
      };
      for (int i = 0; i < parts; ++i) {
        const int first = i * kPngPartRows;
        if (!WriteRowsPng(cells, first, std::min(kPngPartRows, rows - first), dotsDrawn, ansi2Font, part(i + 1), error))
          return false;
        // Added part by part, so after a failure the list still names the parts that were
        // finished.
        if (written) written->push_back(part(i + 1));
      }
      if (notes)
        notes->push_back(whole.filename().string() + " would be " + Grouped(std::size_t(rows) * 16) +
                         " pixels high, more than many image tools open: written as " + std::to_string(parts) +
                         " pictures of at most " + Grouped(std::size_t(kPngPartRows) * 16) + " pixels, " +
                         std::filesystem::path(part(1)).filename().string() + " to " +
                         std::filesystem::path(part(parts)).filename().string());
      return true;
    }
    case ExportFormat::Ans:
      if (!WriteFileAtomically(path, WriteAnsiArt(cells, int(cells.size() / 160), title, false)).Report(error))
        return false;
      break;
    case ExportFormat::Txt: {
      const std::string text = TextRows(cells);
      if (!WriteFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end())).Report(error)) return false;
      break;
    }
  }
  // Reached by ANSI and text only; the PNG case returns after listing its own files, which may be
  // several.
  if (written) written->push_back(path);
  return true;
}

// Writes the intro's pictures, then the pages, then the articles, and stops at the first failure.
// Files already written stay on disk and in the list.
bool ExportIssue(const IssueFiles& issue, const std::string& outputDir, ExportFormat format,
                 std::vector<std::string>* written, std::string* error, int dots, bool ansi2Style,
                 std::vector<std::string>* notes) {
  std::error_code ec;
  // The error code is not read: if the folder can't be made, the first file written into it
  // reports the failure.
  std::filesystem::create_directories(outputDir, ec);
  const char* ext = format == ExportFormat::Png ? ".png" : format == ExportFormat::Ans ? ".ans" : ".txt";
  auto path = [&](const std::string& name, const char* extension) {
    return (std::filesystem::path(outputDir) / (name + extension)).string();
  };
  // The name serves twice, as the file's stem and as the title that the ANSI format takes.
  auto save = [&](const std::vector<std::uint8_t>& cells, const std::string& name, const std::uint8_t* font = nullptr) {
    return ExportCells(cells, format, name, path(name, ext), error, dots, font, written, notes);
  };
  // A PNG export of a whole issue also holds the intro's pictures, and may draw the articles
  // in the Ansi/2 style.
  const bool pictures = format == ExportFormat::Png && issue.content.size() >= kMinContentSize;
  // Points into the issue's own content, so nothing is copied or freed here. The size test in
  // `pictures` comes before the subtraction from the content's end.
  const std::uint8_t* ansi2Font =
      ansi2Style && pictures ? &issue.content[issue.content.size() - kAnsi2FontFromEnd] : nullptr;
  // The pictures' names are handed over only when the pictures are written, because they then
  // share the folder and the .png extension with the pages and articles.
  const ScreenFileNames names =
      NameScreenFiles(issue, pictures ? std::set<std::string>{"intro-picture", "intro-logo"} : std::set<std::string>{});
  if (pictures) {
    for (const auto& [name, picture] : {std::pair{"intro-picture", IntroPictureOf(issue.content)},
                                        std::pair{"intro-logo", IntroLogoOf(issue.content)}}) {
      if (!WriteIndexedPng(path(name, ".png"), picture, error)) return false;
      if (written) written->push_back(path(name, ".png"));
    }
  }
  for (int p = 1; p <= kPageCount; ++p) {
    // Starts as zeros, so content that ends inside a page leaves the rest zero, and a page wholly
    // past the end is still exported, as zeros.
    std::vector<std::uint8_t> page(kPageBytes, 0);
    const std::size_t at = PageOffset(p);
    if (at < issue.content.size())
      std::memcpy(page.data(), &issue.content[at], std::min<std::size_t>(kPageBytes, issue.content.size() - at));
    if (!save(page, names.pages[std::size_t(p - 1)])) return false;
  }
  for (std::size_t k = 0; k < kMaxArticles; ++k) {
    if (names.articles[k].empty()) continue;
    // The pagers never show a record's last line; the export leaves it out too.
    const auto start = issue.content.begin() + issue.index[k];
    // The index entry is a byte offset into the content. At 160 bytes a row, 40 lines copy 6400
    // bytes; the line count must keep that range inside the content.
    std::vector<std::uint8_t> cells(start, start + long(names.articleLines[k] * 160));
    if (!save(cells, names.articles[k], ansi2Font)) return false;
  }
  return true;
}

}  // namespace klv5
