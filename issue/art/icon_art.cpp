// SPDX-License-Identifier: GPL-2.0-or-later
// Draws klv5's icon: the "K" of the loading screen's logo, as the VGA shows it in text mode
// with 8-dot cells, cut out with one black cell around it (12 x 6 cells, 96 x 96 pixels).
//   issue_icon LOADING_TXT OUTPUT_DIR
// writes OUTPUT_DIR/hicolor/NxN/apps/klv5.png for the desktop's sizes and
// OUTPUT_DIR/klv5_window_icon.h, the pixels the window shows as its icon.
// The same input gives the same bytes.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/video_bios.h"
#include "platform/render/cp437.h"
#include "platform/render/frame_image.h"
#include "platform/render/frame_renderer.h"
#include "platform/render/png_writer.h"

namespace {

using klv5::FrameImage;

// The cells cut out: the logo's K takes columns 2 to 11 of rows 1 to 4.
constexpr int kFirstColumn = 1;
constexpr int kFirstRow = 0;
constexpr int kColumns = 12;
constexpr int kRows = 6;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kSide = kColumns * kCellWidth;  // 96, and kRows * kCellHeight is the same
static_assert(kRows * kCellHeight == kSide);

// The sizes the hicolor theme gets, and the one the window carries.
constexpr int kSizes[] = {16, 32, 48, 64, 128, 192, 256, 512};
constexpr int kWindowIconSize = 64;
// Every size divides this one, so each is a whole-number box average of the nearest-neighbour
// enlargement of the 96-pixel cut-out.
constexpr int kCommonSize = 768;
static_assert(kCommonSize % kSide == 0);

// Puts the loading screen's text (UTF-8, "|NN" colour codes as in the pages: NN below
// 16 the foreground, 16 to 23 the background, holding across lines) into text memory.
bool PutCodedText(const std::string& text, klv5::VgaState& vga, std::string* error) {
  std::uint8_t attribute = 0x07;
  int row = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line) && row < vga.rows; ++row) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    int column = 0;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '|' && i + 2 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])) &&
          std::isdigit(static_cast<unsigned char>(line[i + 2]))) {
        const int code = (line[i + 1] - '0') * 10 + (line[i + 2] - '0');
        if (code < 16) attribute = std::uint8_t((attribute & 0xF0) | code);
        else if (code < 24) attribute = std::uint8_t((attribute & 0x0F) | ((code - 16) << 4));
        i += 3;
        continue;
      }
      const auto ch = klv5::UnicodeToCp437(klv5::NextUtf8(line, i));
      if (!ch) {
        *error = "line " + std::to_string(row + 1) + ": a character that code page 437 lacks";
        return false;
      }
      if (column < vga.columns) {
        const std::size_t at = std::size_t(row * vga.columns + column) * 2;
        vga.textMemory[at] = *ch;
        vga.textMemory[at + 1] = attribute;
      }
      ++column;
    }
  }
  return true;
}

FrameImage Cut(const FrameImage& frame, int x0, int y0, int width, int height) {
  FrameImage out;
  out.width = width;
  out.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.pixels.push_back(frame.At(x0 + x, y0 + y));
  return out;
}

// `side` x `side`: each pixel the average of its square of the enlarged cut-out.
FrameImage Scaled(const FrameImage& art, int side) {
  const int enlarge = kCommonSize / art.width;
  const int box = kCommonSize / side;
  FrameImage out;
  out.width = out.height = side;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      std::uint32_t sum[3] = {0, 0, 0};
      for (int v = y * box; v < (y + 1) * box; ++v)
        for (int u = x * box; u < (x + 1) * box; ++u) {
          const std::uint32_t p = art.At(u / enlarge, v / enlarge);
          sum[0] += (p >> 16) & 0xFF;
          sum[1] += (p >> 8) & 0xFF;
          sum[2] += p & 0xFF;
        }
      const std::uint32_t n = std::uint32_t(box * box);
      auto mean = [n](std::uint32_t s) { return (s + n / 2) / n; };
      out.pixels.push_back((mean(sum[0]) << 16) | (mean(sum[1]) << 8) | mean(sum[2]));
    }
  return out;
}

std::string WindowIconHeader(const FrameImage& icon) {
  std::string out =
      "// SPDX-License-Identifier: GPL-2.0-or-later\n"
      "// Drawn by issue_icon at build time: the window's icon, 0x00RRGGBB row by row.\n"
      "#pragma once\n\n#include <cstdint>\n\nnamespace klv5 {\n\n"
      "inline constexpr int kWindowIconSize = " +
      std::to_string(icon.width) + ";\ninline constexpr std::uint32_t kWindowIconPixels[] = {";
  char hex[16];
  for (std::size_t i = 0; i < icon.pixels.size(); ++i) {
    std::snprintf(hex, sizeof hex, "0x%06X,", unsigned(icon.pixels[i]));
    out += (i % 8 == 0 ? "\n    " : " ") + std::string(hex);
  }
  return out + "\n};\n\n}  // namespace klv5\n";
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "issue_icon: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: issue_icon LOADING_TXT OUTPUT_DIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return Fail(std::string("cannot read ") + argv[1]);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  klv5::VgaState vga;
  klv5::SetVideoMode(vga, 0x03);
  vga.sequencer[1] |= 0x01;  // 8-dot cells
  vga.crtc[0x0A] |= 0x20;    // no cursor
  std::string error;
  if (!PutCodedText(text, vga, &error)) return Fail(std::string(argv[1]) + ": " + error);
  FrameImage frame;
  klv5::RenderFrame(vga, 0, frame);
  const FrameImage art = Cut(frame, kFirstColumn * kCellWidth, kFirstRow * kCellHeight, kSide, kSide);

  const fs::path out = argv[2];
  for (int side : kSizes) {
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    const fs::path dir = out / "hicolor" / size / "apps";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!klv5::WritePng((dir / "klv5.png").string(), Scaled(art, side), &error)) return Fail(error);
  }
  const fs::path header = out / "klv5_window_icon.h";
  std::ofstream h(header, std::ios::binary);
  h << WindowIconHeader(Scaled(art, kWindowIconSize));
  if (!h.flush()) return Fail("cannot write " + header.string());
  return 0;
}
