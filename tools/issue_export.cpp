// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/issue_export.h"

#include <cstring>
#include <filesystem>
#include <set>

#include "platform/pc/host_files.h"
#include "platform/render/cp437.h"
#include "platform/render/frame_renderer.h"
#include "platform/render/png_writer.h"
#include "platform/pc/video_bios.h"
#include "tools/ansi_art.h"
#include "tools/indexed_picture.h"
#include "tools/intro_pictures.h"
#include "tools/screen_file_names.h"

namespace klv5 {
namespace {

// The rows as the reader's screen shows them, 25 at a time, stacked into one tall picture.
FrameImage RenderRows(const std::vector<std::uint8_t>& cells, int dots, const std::uint8_t* font) {
  // Bytes after the last whole row of 160 are dropped by the division. Thirty rows at 9 dots give
  // a picture of 720 by 480.
  const int rows = int(cells.size() / 160);
  const int width = 80 * dots;
  FrameImage out;
  out.width = width;
  out.height = rows * 16;
  out.pixels.assign(std::size_t(out.width) * std::size_t(std::max(out.height, 0)), 0);
  VgaState vga;
  FrameImage frame;
  // Works in screens of 25 rows: 60 rows take three passes, at 0, 25 and 50, and the last one
  // copies 10 rows, or 160 pixel lines.
  for (int top = 0; top < rows; top += 25) {
    SetVideoMode(vga, 0x03);
    // Bit 5 of the cursor's start line (the high byte) turns the cursor off; otherwise it would be
    // drawn into the picture.
    SetCursorShape(vga, 0x2607);
    if (font) {
      // Comes after the mode set, since setting a text mode on a VGA loads that mode's own font.
      LoadUserFont(vga, font, 16, 0, 256, 0);
      SetBlinkEnabled(vga, false);
    }
    // Bit 0 of the sequencer's clocking mode register selects characters 8 dots wide. The frame's
    // width has to agree with the width computed above, because the pixels are copied below as one
    // block without regard to row length.
    if (dots == 8) vga.sequencer[1] |= 0x01;
    const int n = std::min(25, rows - top);
    // A short last screen fills just its top rows; whatever the rest of the frame shows is not
    // copied out.
    std::memcpy(vga.textMemory.data(), &cells[std::size_t(top) * 160], std::size_t(n) * 160);
    RenderFrame(vga, 0, frame);
    std::memcpy(&out.pixels[std::size_t(top) * 16 * std::size_t(width)], frame.pixels.data(),
                std::size_t(n) * 16 * std::size_t(width) * 4);
  }
  return out;
}

std::string TextRows(const std::vector<std::uint8_t>& cells) {
  std::string out;
  for (std::size_t r = 0; r < cells.size() / 160; ++r) {
    std::string row;
    // Takes the even bytes, which are the characters, and leaves out the attributes.
    for (int c = 0; c < 80; ++c) row += char(cells[r * 160 + std::size_t(c) * 2]);
    // Trims trailing blanks, counting NUL cells as blank. The length 2 is needed because the NUL
    // would otherwise end the literal. In a row of blanks alone the search gives npos, and npos +
    // 1 is 0, so the whole row goes.
    row.erase(row.find_last_not_of(std::string(" \0", 2)) + 1);
    out += Cp437ToUtf8(row) + "\n";
  }
  return out;
}

}  // namespace

bool ExportCells(const std::vector<std::uint8_t>& cells, ExportFormat format, const std::string& title,
                 const std::string& path, std::string* error, int dots, const std::uint8_t* ansi2Font) {
  switch (format) {
    case ExportFormat::Png: {
      // Less than one row would make a picture of height 0. The other two formats have no such
      // limit.
      if (cells.size() < 160) {
        if (error) *error = path + ": nothing to draw";
        return false;
      }
      // With an Ansi/2 font the caller's dots are overridden, so the font is drawn 8 dots wide.
      return WritePng(path, RenderRows(cells, ansi2Font ? 8 : dots, ansi2Font), error);
    }
    case ExportFormat::Ans:
      return WriteFileAtomically(path, WriteAnsiArt(cells, int(cells.size() / 160), title, false)).Report(error);
    case ExportFormat::Txt: {
      const std::string text = TextRows(cells);
      return WriteFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end())).Report(error);
    }
  }
  return false;
}

bool ExportIssue(const IssueFiles& issue, const std::string& outputDir, ExportFormat format,
                 std::vector<std::string>* written, std::string* error, int dots, bool ansi2Style) {
  std::error_code ec;
  std::filesystem::create_directories(outputDir, ec);
  const char* ext = format == ExportFormat::Png ? ".png" : format == ExportFormat::Ans ? ".ans" : ".txt";
  // Notes the path before the file is written, so the list is complete just when the export
  // succeeds.
  auto path = [&](const std::string& name, const char* extension) {
    const std::string p = (std::filesystem::path(outputDir) / (name + extension)).string();
    if (written) written->push_back(p);
    return p;
  };
  auto save = [&](const std::vector<std::uint8_t>& cells, const std::string& name, const std::uint8_t* font = nullptr) {
    return ExportCells(cells, format, name, path(name, ext), error, dots, font);
  };
  // A PNG export of a whole issue also holds the intro's pictures, and may draw the articles
  // in the Ansi/2 style.
  const bool pictures = format == ExportFormat::Png && issue.content.size() >= kMinContentSize;
  // The size test inside pictures keeps this subtraction from wrapping below zero. The pointer
  // leads into issue.content and is good as long as the issue is unchanged.
  const std::uint8_t* ansi2Font = ansi2Style && pictures ? &issue.content[issue.content.size() - kAnsi2FontFromEnd] : nullptr;
  const ScreenFileNames names =
      NameScreenFiles(issue, pictures ? std::set<std::string>{"intro-picture", "intro-logo"} : std::set<std::string>{});
  if (pictures && (!WriteIndexedPng(path("intro-picture", ".png"), IntroPictureOf(issue.content), error) ||
                   !WriteIndexedPng(path("intro-logo", ".png"), IntroLogoOf(issue.content), error)))
    return false;
  for (int p = 1; p <= kPageCount; ++p) {
    // Starts as zeros, so a page that a short content file cuts off, or lacks altogether, still
    // comes out at full size.
    std::vector<std::uint8_t> page(kPageBytes, 0);
    const std::size_t at = PageOffset(p);
    if (at < issue.content.size()) std::memcpy(page.data(), &issue.content[at], std::min<std::size_t>(kPageBytes, issue.content.size() - at));
    // No font is passed, which keeps the pages in their usual look even when the articles use the
    // Ansi/2 style. Pages count from 1 and their names from 0.
    if (!save(page, names.pages[std::size_t(p - 1)])) return false;
  }
  for (std::size_t k = 0; k < kMaxArticles; ++k) {
    // An empty name marks a slot without an article.
    if (names.articles[k].empty()) continue;
    // The pagers never show a record's last line; the export leaves it out too.
    const auto start = issue.content.begin() + issue.index[k];
    std::vector<std::uint8_t> cells(start, start + long(names.articleLines[k] * 160));
    if (!save(cells, names.articles[k], ansi2Font)) return false;
  }
  return true;
}

}  // namespace klv5
