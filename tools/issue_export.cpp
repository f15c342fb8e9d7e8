// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/issue_export.h"

#include <cstring>
#include <filesystem>

#include "platform/pc/host_files.h"
#include "platform/render/cp437.h"
#include "platform/render/frame_renderer.h"
#include "platform/render/png_writer.h"
#include "platform/pc/video_bios.h"
#include "tools/ansi_art.h"

namespace klv5 {
namespace {

// The rows as the reader's screen shows them, 25 at a time, stacked into one tall picture.
FrameImage RenderRows(const std::vector<std::uint8_t>& cells) {
  const int rows = int(cells.size() / 160);
  FrameImage out;
  out.width = 720;
  out.height = rows * 16;
  out.pixels.assign(std::size_t(out.width) * std::size_t(std::max(out.height, 0)), 0);
  VgaState vga;
  FrameImage frame;
  for (int top = 0; top < rows; top += 25) {
    SetVideoMode(vga, 0x03);
    SetCursorShape(vga, 0x2607);
    const int n = std::min(25, rows - top);
    std::memcpy(vga.textMemory.data(), &cells[std::size_t(top) * 160], std::size_t(n) * 160);
    RenderFrame(vga, 0, frame);
    std::memcpy(&out.pixels[std::size_t(top) * 16 * 720], frame.pixels.data(), std::size_t(n) * 16 * 720 * 4);
  }
  return out;
}

std::string TextRows(const std::vector<std::uint8_t>& cells) {
  std::string out;
  for (std::size_t r = 0; r < cells.size() / 160; ++r) {
    std::string row;
    for (int c = 0; c < 80; ++c) row += char(cells[r * 160 + std::size_t(c) * 2]);
    row.erase(row.find_last_not_of(std::string(" \0", 2)) + 1);
    out += Cp437ToUtf8(row) + "\n";
  }
  return out;
}

}  // namespace

bool ExportCells(const std::vector<std::uint8_t>& cells, ExportFormat format, const std::string& title,
                 const std::string& path, std::string* error) {
  switch (format) {
    case ExportFormat::Png: {
      if (cells.size() < 160) {
        if (error) *error = path + ": nothing to draw";
        return false;
      }
      return WritePng(path, RenderRows(cells), error);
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
                 std::vector<std::string>* written, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(outputDir, ec);
  const char* ext = format == ExportFormat::Png ? ".png" : format == ExportFormat::Ans ? ".ans" : ".txt";
  auto save = [&](const std::vector<std::uint8_t>& cells, const std::string& name) {
    const std::string path = (std::filesystem::path(outputDir) / (name + ext)).string();
    if (!ExportCells(cells, format, name, path, error)) return false;
    if (written) written->push_back(path);
    return true;
  };
  for (int p = 1; p <= kPageCount; ++p) {
    std::vector<std::uint8_t> page(kPageBytes, 0);
    const std::size_t at = PageOffset(p);
    if (at < issue.content.size()) std::memcpy(page.data(), &issue.content[at], std::min<std::size_t>(kPageBytes, issue.content.size() - at));
    if (!save(page, "page" + std::to_string(p))) return false;
  }
  for (int k = 0; k < kMaxArticles; ++k) {
    const std::uint32_t start = issue.index[std::size_t(k)], end = issue.index[std::size_t(k) + 1];
    if (end <= start || end > issue.content.size() || end - start < 160) continue;
    // The pagers never show a record's last line; the export leaves it out too.
    const std::size_t lines = (end - start) / 160 - 1;
    if (lines == 0) continue;
    std::vector<std::uint8_t> cells(issue.content.begin() + start, issue.content.begin() + long(start + lines * 160));
    char name[16];
    std::snprintf(name, sizeof name, "article%02d", k);
    if (!save(cells, name)) return false;
  }
  return true;
}

}  // namespace klv5
