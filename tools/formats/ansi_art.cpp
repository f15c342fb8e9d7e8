// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/ansi_art.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string_view>

#include "content/content_layout.h"
#include "platform/render/cp437.h"
#include "tools/formats/text_encoding.h"

namespace klv5 {
namespace {

constexpr std::size_t kSauceBytes = 128;
// ANSI colour numbers (red, green, yellow, blue, ...) as PC text colours.
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint8_t kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Field(const std::vector<std::uint8_t>& f, std::size_t at, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(f.data()) + at, n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::uint16_t U16(const std::vector<std::uint8_t>& f, std::size_t at) {
  return std::uint16_t(f[at] | (f[at + 1] << 8));
}

struct Pen {
  std::uint8_t fg = 7, bg = 0;
  bool bold = false, blink = false, reverse = false;
  std::uint8_t Attribute() const {
    std::uint8_t f = fg, b = bg;
    if (reverse) std::swap(f, b);
    return std::uint8_t((blink ? 0x80 : 0) | (b << 4) | f | (bold ? 8 : 0));
  }
};

void Sgr(Pen& pen, const std::vector<int>& params) {
  if (params.empty()) {
    pen = Pen{};
    return;
  }
  for (int p : params) {
    if (p == 0) pen = Pen{};
    else if (p == 1) pen.bold = true;
    else if (p == 5 || p == 6) pen.blink = true;
    else if (p == 7) pen.reverse = true;
    else if (p == 21 || p == 22) pen.bold = false;
    else if (p == 25) pen.blink = false;
    else if (p == 27) pen.reverse = false;
    else if (p >= 30 && p <= 37) pen.fg = kAnsiToPc[p - 30];
    else if (p == 39) pen.fg = 7;
    else if (p >= 40 && p <= 47) pen.bg = kAnsiToPc[p - 40];
    else if (p == 49) pen.bg = 0;
    else if (p >= 90 && p <= 97) pen.fg = kAnsiToPc[p - 90], pen.bold = true;
    else if (p >= 100 && p <= 107) pen.bg = kAnsiToPc[p - 100], pen.blink = true;
  }
}

}  // namespace

std::optional<SauceRecord> ReadSauce(const std::vector<std::uint8_t>& f) {
  if (f.size() < kSauceBytes) return std::nullopt;
  const std::size_t at = f.size() - kSauceBytes;
  if (std::memcmp(&f[at], "SAUCE", 5) != 0) return std::nullopt;
  SauceRecord s;
  s.title = Field(f, at + 7, 35);
  s.author = Field(f, at + 42, 20);
  s.group = Field(f, at + 62, 20);
  s.date = Field(f, at + 82, 8);
  s.dataType = f[at + 94];
  s.fileType = f[at + 95];
  s.width = U16(f, at + 96);
  s.height = U16(f, at + 98);
  s.flags = f[at + 105];
  s.fontName = Field(f, at + 106, 22);
  return s;
}

bool SauceRecord::DeclaresCodePage437() const {
  std::istringstream words(fontName);
  std::string maker, model, codePage;
  words >> maker >> model >> codePage;
  return maker == "IBM" && !model.empty() && (codePage.empty() || codePage == "437");
}

std::size_t SauceBytes(const std::vector<std::uint8_t>& file) {
  if (!ReadSauce(file)) return 0;
  std::size_t bytes = kSauceBytes;
  // A comment block may stand before the record: "COMNT" and 64 bytes a line.
  const std::uint8_t lines = file[file.size() - kSauceBytes + 104];
  const std::size_t comments = 5 + std::size_t(lines) * 64;
  if (lines && file.size() - bytes >= comments && std::memcmp(&file[file.size() - bytes - comments], "COMNT", 5) == 0)
    bytes += comments;
  return bytes;
}

namespace {

// Draws the art's bytes; with `utf8`, a byte from 80h on starts a UTF-8 character, drawn as
// its code page 437 code. False, with *error, on a character that has none.
bool DrawArt(const std::vector<std::uint8_t>& file, bool utf8, AnsiArt& art, std::string* error) {
  art.sauce = ReadSauce(file);
  const std::size_t end = file.size() - SauceBytes(file);
  if (art.sauce) {
    // Character art of the ANSi type may say how wide it is.
    if (art.sauce->dataType == 1 && (art.sauce->fileType == 1 || art.sauce->fileType == 0) && art.sauce->width > 0 &&
        art.sauce->width <= 1000) {
      art.canvas = TextCanvas(art.sauce->width);
    }
    art.iceColours = art.sauce->IceColours();
  }
  TextCanvas& canvas = art.canvas;
  Pen pen;
  int x = 0, y = 0, savedX = 0, savedY = 0;
  // A hostile file cannot make the canvas grow without end: it has at most 10,000 rows more
  // than the file has bytes (a row of art takes at least its line break), and no more than
  // the articles of a content file hold.
  const int kMaxRows = int(std::min<std::uint64_t>(10000 + std::uint64_t(end), kMaxArticleBytes / 160));
  // UTF-8 art may begin with a byte order mark.
  const bool mark = utf8 && end >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF;
  for (std::size_t i = mark ? 3 : 0; i < end; ++i) {
    const std::uint8_t ch = file[i];
    if (ch == 0x1A) break;
    if (ch == 0x1B && i + 1 < end && file[i + 1] == '[') {
      std::vector<int> params;
      int value = -1;
      std::size_t j = i + 2;
      for (; j < end; ++j) {
        const std::uint8_t c = file[j];
        if (c >= '0' && c <= '9') {
          value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 100000);
        } else if (c == ';') {
          params.push_back(value < 0 ? 0 : value);
          value = -1;
        } else if (c >= 0x40 && c <= 0x7E) {
          break;
        } else if (c != '?' && c != '=' && c != ' ') {
          break;
        }
      }
      if (j >= end) break;
      if (value >= 0) params.push_back(value);
      const int n = params.empty() ? 1 : std::max(params[0], 1);
      switch (file[j]) {
        case 'A': y = std::max(0, y - n); break;
        case 'B': y = std::min(kMaxRows - 1, y + n); break;
        case 'C': x = std::min(canvas.width - 1, x + n); break;
        case 'D': x = std::max(0, x - n); break;
        case 'H':
        case 'f':
          y = std::clamp((params.size() > 0 && params[0] > 0 ? params[0] : 1) - 1, 0, kMaxRows - 1);
          x = std::clamp((params.size() > 1 && params[1] > 0 ? params[1] : 1) - 1, 0, canvas.width - 1);
          break;
        case 's': savedX = x, savedY = y; break;
        case 'u': x = savedX, y = savedY; break;
        case 'J':
          if (!params.empty() && params[0] == 2) {
            canvas.cells.clear();
            x = y = 0;
          }
          break;
        case 'K':
          for (int c = x; c < canvas.width; ++c) canvas.Put(c, y, 0x20, pen.Attribute());
          break;
        case 'm': Sgr(pen, params); break;
        default: break;
      }
      i = j;
      continue;
    }
    switch (ch) {
      case '\r': x = 0; continue;
      case '\n': x = 0, y = std::min(kMaxRows - 1, y + 1); continue;
      case '\t': x = std::min(canvas.width - 1, (x / 8 + 1) * 8); continue;
      default: break;
    }
    std::uint8_t code = ch;
    if (utf8 && ch >= 0x80) {
      const std::string_view text(reinterpret_cast<const char*>(file.data()), end);
      const std::size_t start = i;
      const char32_t u = NextUtf8(text, i);
      const auto mapped = UnicodeToCp437(u);
      if (!mapped) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", unsigned(u));
        if (error) *error = TextPlace(text, start, true) + ": character " + hex + " has no code page 437 form";
        return false;
      }
      code = *mapped;
      --i;  // to the character's last byte; the loop steps past it
    }
    canvas.Put(x, y, code, pen.Attribute());
    if (++x >= canvas.width) {
      x = 0;
      y = std::min(kMaxRows - 1, y + 1);
    }
  }
  return true;
}

}  // namespace

AnsiArt ReadAnsiArt(const std::vector<std::uint8_t>& file) {
  AnsiArt art;
  DrawArt(file, false, art, nullptr);
  return art;
}

std::optional<AnsiArt> ReadUtf8AnsiArt(const std::vector<std::uint8_t>& file, std::string* error) {
  AnsiArt art;
  if (!DrawArt(file, true, art, error)) return std::nullopt;
  return art;
}

namespace {

// The SGR sequence that sets a PC attribute from scratch.
std::string SgrFor(std::uint8_t attr) {
  std::string out = "\x1b[0;";
  if (attr & 0x08) out += "1;";
  if (attr & 0x80) out += "5;";
  return out + std::to_string(30 + kPcToAnsi[attr & 7]) + ";" + std::to_string(40 + kPcToAnsi[(attr >> 4) & 7]) + "m";
}

}  // namespace

std::vector<std::uint8_t> WriteAnsiArt(const std::vector<std::uint8_t>& cells, int rows, const std::string& title,
                                       bool iceColours, bool keepNulAndEscape, const std::string& author) {
  std::string out = "\x1b[0m";
  int last = -1;
  bool afterEscape = false;  // the last byte written is an escape cell
  auto put = [&](std::size_t at) {
    const std::uint8_t ch = cells[at], attr = cells[at + 1];
    // An escape cell followed by '[' would read as a control sequence: a colour change
    // between them keeps them apart.
    if (attr != last || (afterEscape && ch == '[')) {
      out += SgrFor(attr);
      last = attr;
    }
    // Control characters are printed as glyphs by the PC; an escape or a line break in the
    // art would be read back as a control, so those cells hold a space instead.
    const bool kept = keepNulAndEscape && (ch == 0 || ch == 0x1B);
    const bool control = ch == 0x1B || ch == '\r' || ch == '\n' || ch == 0x1A || ch == '\t' || ch == 0;
    out += control && !kept ? ' ' : char(ch);
    afterEscape = kept && ch == 0x1B;
  };
  for (int r = 0; r < rows; ++r) {
    // Each row on a line of its own. The spaces of one attribute that fill a row to column 80
    // are cleared to its end in that attribute (nothing to do for 07h, as a row the art leaves
    // alone reads back, but on the last row, which the clearing makes). A character in column
    // 80 is written first, from the row's start saved and restored, for the cursor to end the
    // row in column 80 rather than wrap into the next whatever the viewer does at the edge.
    const bool lastRow = r + 1 == rows;
    const std::size_t rowAt = std::size_t(r) * 160;
    const std::uint8_t tail = cells[rowAt + 159];
    int width = 80;
    if (cells[rowAt + 158] == ' ') {
      while (width > 0 && cells[rowAt + std::size_t(width - 1) * 2] == ' ' &&
             cells[rowAt + std::size_t(width - 1) * 2 + 1] == tail)
        --width;
    }
    if (width == 80) {
      out += "\x1b[s\x1b[79C";
      afterEscape = false;
      put(rowAt + 158);
      out += "\x1b[u";
      afterEscape = false;
    }
    for (int c = 0; c < std::min(width, 79); ++c) put(rowAt + std::size_t(c) * 2);
    if (width < 80 && (tail != 0x07 || lastRow)) {
      if (tail != last) {
        out += SgrFor(tail);
        last = tail;
      }
      out += "\x1b[K";
    }
    if (!lastRow) out += "\r\n";
    afterEscape = false;
  }
  out += "\x1b[0m";
  std::vector<std::uint8_t> file(out.begin(), out.end());
  file.push_back(0x1A);
  std::vector<std::uint8_t> sauce(kSauceBytes, 0);
  std::memcpy(sauce.data(), "SAUCE00", 7);
  for (std::size_t i = 0; i < 35; ++i) sauce[7 + i] = i < title.size() ? std::uint8_t(title[i]) : ' ';
  for (std::size_t i = 42; i < 90; ++i) sauce[i] = ' ';
  for (std::size_t i = 0; i < 20 && i < author.size(); ++i) sauce[42 + i] = std::uint8_t(author[i]);
  std::memcpy(&sauce[82], "19950101", 8);
  const std::uint32_t size = std::uint32_t(out.size());
  for (int i = 0; i < 4; ++i) sauce[90 + std::size_t(i)] = std::uint8_t(size >> (8 * i));
  sauce[94] = 1;  // character
  sauce[95] = 1;  // ANSi
  sauce[96] = 80;
  sauce[98] = std::uint8_t(rows);
  sauce[99] = std::uint8_t(rows >> 8);
  sauce[105] = iceColours ? 1 : 0;
  std::memcpy(&sauce[106], "IBM VGA", 7);  // the font, and with it code page 437
  file.insert(file.end(), sauce.begin(), sauce.end());
  return file;
}

}  // namespace klv5
