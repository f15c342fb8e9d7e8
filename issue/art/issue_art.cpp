// SPDX-License-Identifier: GPL-2.0-or-later
// Draws the sample issue's generated parts into a directory:
//   intro/picture.png  the 320x200 intro picture (a sunset over a chequered plain)
//   intro/logo.png     the 160x61 logo that zooms over the star field
//   articles/charset.txt  the character set, every code drawn large from the ROM font
// Everything is computed from fixed numbers, so two runs give the same bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pc/rom_font.h"
#include "platform/render/cp437.h"
#include "platform/render/frame_image.h"
#include "platform/render/png_writer.h"

namespace {

using klv5::FrameImage;

// A 256-entry palette on the VGA scale (0..63) and a picture of indices into it.
struct Canvas {
  int width, height;
  std::vector<std::uint8_t> pixels;
  std::array<std::array<int, 3>, 256> palette{};
  Canvas(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), 0) {}
  void Set(int x, int y, int index) {
    if (x >= 0 && y >= 0 && x < width && y < height)
      pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = std::uint8_t(index);
  }
  int At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
  // Entries first..first+count-1 run from `a` to `b` (VGA components), with a gamma bend.
  void Ramp(int first, int count, std::array<double, 3> a, std::array<double, 3> b, double gamma = 1.0) {
    for (int i = 0; i < count; ++i) {
      const double t = std::pow(count == 1 ? 1.0 : double(i) / (count - 1), gamma);
      for (int c = 0; c < 3; ++c)
        palette[std::size_t(first + i)][std::size_t(c)] =
            int(std::lround(a[std::size_t(c)] + (b[std::size_t(c)] - a[std::size_t(c)]) * t));
    }
  }
  // As RGB: each 6-bit component scaled so that rounding back to six bits gives it again.
  FrameImage Rgb() const {
    FrameImage img;
    img.width = width;
    img.height = height;
    img.pixels.resize(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const auto& p = palette[pixels[i]];
      auto up = [](int v) { return std::uint32_t(v * 255 / 63); };
      img.pixels[i] = (up(p[0]) << 16) | (up(p[1]) << 8) | up(p[2]);
    }
    return img;
  }
};

// A 5x7 block alphabet for the names.
struct Glyph {
  char ch;
  const char* rows[7];
};
constexpr Glyph kAlphabet[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
};

bool GlyphPixel(char ch, int x, int y) {
  if (x < 0 || y < 0 || x >= 5 || y >= 7) return false;
  for (const Glyph& g : kAlphabet)
    if (g.ch == ch) return g.rows[y][x] == '#';
  return false;
}

// A mask of `text` in the block alphabet, each font pixel `scale` screen pixels, the corners
// of every pixel block cut a little so the letters look rounded.
struct TextMask {
  int width = 0, height = 0;
  std::vector<bool> on;
  bool At(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && on[std::size_t(y * width + x)]; }
};

TextMask MakeText(const std::string& text, int scale) {
  TextMask m;
  const int advance = 6 * scale;
  m.width = int(text.size()) * advance - scale;
  m.height = 7 * scale;
  m.on.assign(std::size_t(m.width * m.height), false);
  for (std::size_t i = 0; i < text.size(); ++i)
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < 5 * scale; ++x) {
        const int gx = x / scale, gy = y / scale;
        if (!GlyphPixel(text[i], gx, gy)) continue;
        // Cut the outer corner of a block whose two neighbours towards that corner are off.
        const int fx = x % scale, fy = y % scale;
        const int cut = scale / 3;
        const bool left = fx < cut, right = fx >= scale - cut, top = fy < cut, bottom = fy >= scale - cut;
        const char c = text[i];
        if ((left && top && !GlyphPixel(c, gx - 1, gy) && !GlyphPixel(c, gx, gy - 1)) ||
            (right && top && !GlyphPixel(c, gx + 1, gy) && !GlyphPixel(c, gx, gy - 1)) ||
            (left && bottom && !GlyphPixel(c, gx - 1, gy) && !GlyphPixel(c, gx, gy + 1)) ||
            (right && bottom && !GlyphPixel(c, gx + 1, gy) && !GlyphPixel(c, gx, gy + 1)))
          if ((left ? fx : scale - 1 - fx) + (top ? fy : scale - 1 - fy) < cut) continue;
        m.on[std::size_t(y * m.width + int(i) * advance + x)] = true;
      }
  return m;
}

// Chrome shading down a letter: bright sky above the horizon line, a dark band, then the
// warmer ground; `v` runs 0..1 from the letter's top to its bottom.
double Chrome(double v) {
  if (v < 0.48) return 0.55 + 0.45 * (v / 0.48);
  if (v < 0.52) return 0.15;
  return 0.2 + 0.55 * ((v - 0.52) / 0.48);
}

// Draws `mask` at (x0, y0): outline in `outline`, drop shadow through `shade`, letters through
// the ramp first..first+count-1 with the chrome shading.
template <typename Shade>
void DrawText(Canvas& c, const TextMask& mask, int x0, int y0, int first, int count, int outline, Shade shade) {
  for (int y = -2; y < mask.height + 5; ++y)
    for (int x = -2; x < mask.width + 5; ++x) {
      if (mask.At(x - 4, y - 4) && !mask.At(x, y))
        c.Set(x0 + x, y0 + y, shade(c.At(std::clamp(x0 + x, 0, c.width - 1), std::clamp(y0 + y, 0, c.height - 1))));
    }
  for (int y = -1; y <= mask.height; ++y)
    for (int x = -1; x <= mask.width; ++x) {
      if (mask.At(x, y)) {
        const double v = double(y) / (mask.height - 1);
        double level = Chrome(v);
        if (!mask.At(x, y - 1)) level = 1.0;  // the lit top edge
        if (!mask.At(x + 1, y) || !mask.At(x, y + 1)) level *= 0.7;
        c.Set(x0 + x, y0 + y, first + std::clamp(int(level * (count - 1)), 0, count - 1));
      } else if (mask.At(x - 1, y) || mask.At(x + 1, y) || mask.At(x, y - 1) || mask.At(x, y + 1)) {
        c.Set(x0 + x, y0 + y, outline);
      }
    }
}

// The picture's palette: entry 0 black; entries 1..63 the night blue of sky and tiles and
// 64..127 the blue chrome of the name (blue clearly above red and green, so the intro keeps
// them); 128..191 the sunset and 192..255 the grey tiles, which the intro fades away.
constexpr int kSky = 1, kSkyCount = 63, kChrome = 64, kChromeCount = 64, kSun = 128, kSunCount = 64, kGrey = 192,
              kGreyCount = 64;

// The layout from top to bottom: the sky down to the horizon, the plain down to a chrome rule,
// and under the rule a black band (colour 0) that holds the issue number on its left. The
// intro fills rows 170 to 199 from column 140 with colour 0 once the colours have faded, so
// that part of the band stays empty and the final image keeps its whole composition.
constexpr int kHorizon = 124;
constexpr int kRuleTop = 165, kRuleRows = 2;
constexpr int kBandTop = kRuleTop + kRuleRows;
constexpr int kStripLeft = 140;  // the band's free part starts here

void DrawPicture(Canvas& c) {
  c.Ramp(kSky, kSkyCount, {2, 1, 13}, {20, 30, 63}, 1.2);
  c.Ramp(kChrome, kChromeCount, {6, 9, 26}, {50, 53, 63}, 0.9);
  c.Ramp(kSun, kSunCount / 2, {22, 2, 10}, {63, 24, 8});
  c.Ramp(kSun + kSunCount / 2, kSunCount / 2, {63, 26, 8}, {63, 60, 30});
  c.Ramp(kGrey, kGreyCount, {3, 3, 5}, {44, 42, 46});
  const auto sky = [](double t) { return kSky + std::clamp(int(t * (kSkyCount - 1)), 0, kSkyCount - 1); };
  // Sky: darker towards the top, with slow plasma bands.
  for (int y = 0; y < kHorizon; ++y)
    for (int x = 0; x < c.width; ++x) {
      const double p = std::sin(x * 0.031 + y * 0.017) + std::sin(std::hypot(x - 70.0, y - 170.0) * 0.045) +
                       std::sin(x * 0.011 - y * 0.052 + 1.3);
      const double t = 0.12 + 0.62 * double(y) / kHorizon + 0.09 * p;
      c.Set(x, y, sky(t));
    }
  // Stars in the dark upper sky, from a fixed sequence.
  std::uint32_t seed = 1995;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int i = 0; i < 140; ++i) {
    const int x = int(next() % 320), y = int(next() % 80);
    c.Set(x, y, kChrome + 40 + int(next() % 24));
  }
  // The setting sun: a banded disc, cut by the horizon.
  const double sx = 236, sy = 106, sr = 42;
  for (int y = 0; y < kHorizon; ++y)
    for (int x = 0; x < c.width; ++x) {
      const double d = std::hypot(x - sx, y - sy);
      if (d > sr) continue;
      const double band = (y - (sy - sr)) / (2 * sr);                                      // 0 at the top
      if (band > 0.55 && std::fmod(y - (sy - sr), 7.0 - band * 4) < band * 3.2) continue;  // the cut stripes
      const double t = 1.0 - band * 0.8 - 0.25 * (d / sr) * (d / sr);
      c.Set(x, y, kSun + std::clamp(int(t * (kSunCount - 1)), 0, kSunCount - 1));
    }
  // The plain: a chequered floor in perspective, blue and grey tiles fading into the haze.
  // Depth runs from about 300 at the horizon to 25 at the rule.
  const double near = 25, far = 300, floorRows = kRuleTop - kHorizon;
  const double lift = near * floorRows / (far - near), depthScale = far * lift;
  for (int y = kHorizon; y < kRuleTop; ++y) {
    const double z = depthScale / (y - kHorizon + lift);
    const double fog = std::clamp(1.0 - z / 320.0, 0.05, 1.0);
    for (int x = 0; x < c.width; ++x) {
      const double wx = (x - 160) * z / 160.0 + 400;
      const bool blue = ((int(std::floor(wx / 40)) + int(std::floor(z / 40))) & 1) != 0;
      const double edge = std::min(std::fmod(wx, 40.0), std::fmod(z, 40.0));
      double t = fog * (edge < 2.0 * z / 200 ? 0.55 : 0.9);
      if (blue) c.Set(x, y, sky(t * 0.95));
      else c.Set(x, y, kGrey + std::clamp(int(t * 0.8 * (kGreyCount - 1)), 0, kGreyCount - 1));
    }
  }
  // Two chrome spheres on the plain, lit from the upper left, the sky mirrored in their tops.
  struct Ball {
    double x, y, r;
  };
  for (const Ball& b : {Ball{66, 138, 22}, Ball{128, 150, 12}}) {
    for (int y = int(b.y - b.r); y <= int(b.y + b.r); ++y)
      for (int x = int(b.x - b.r); x <= int(b.x + b.r); ++x) {
        const double nx = (x - b.x) / b.r, ny = (y - b.y) / b.r;
        const double q = nx * nx + ny * ny;
        if (q > 1) continue;
        const double nz = std::sqrt(1 - q);
        const double light = std::clamp(-0.5 * nx - 0.6 * ny + 0.62 * nz, 0.0, 1.0);
        const double specular = std::pow(std::max(0.0, light), 24);
        double t = ny < 0.1 ? 0.35 + 0.4 * (-ny) : 0.2 + 0.25 * ny;  // sky above, floor below
        t = std::clamp(t * (0.45 + 0.55 * light) + specular, 0.0, 1.0);
        c.Set(x, y, kChrome + int(t * (kChromeCount - 1)));
      }
    // The ball's shadow on the floor.
    for (int x = int(b.x - b.r); x <= int(b.x + b.r * 1.4); ++x)
      for (int y = int(b.y + b.r * 0.8); y <= int(b.y + b.r * 1.1); ++y) {
        const double ex = (x - b.x - b.r * 0.2) / (b.r * 1.2), ey = (y - b.y - b.r * 0.95) / (b.r * 0.18);
        if (ex * ex + ey * ey > 1 || y < 0 || y >= kRuleTop) continue;
        const int p = c.At(x, y);
        if (p >= kSky && p < kSky + kSkyCount) c.Set(x, y, kSky + (p - kSky) / 3);
        if (p >= kGrey) c.Set(x, y, kGrey + (p - kGrey) / 3);
      }
  }
  // The rule under the plain, brightest in the middle; the band below it stays colour 0.
  for (int y = kRuleTop; y < kBandTop; ++y)
    for (int x = 0; x < c.width; ++x) {
      const double t = 1.0 - std::abs(x - 160) / 200.0 - 0.3 * (y - kRuleTop);
      c.Set(x, y, kChrome + std::clamp(int(t * (kChromeCount - 1)), 0, kChromeCount - 1));
    }
  // The names.
  auto darker = [](int p) {
    if (p >= kSky && p < kSky + kSkyCount) return kSky + (p - kSky) / 3;
    if (p >= kSun && p < kSun + kSunCount) return kSun + (p - kSun) / 4;
    return p;
  };
  const TextMask name = MakeText("KELVARRO", 5);
  DrawText(c, name, (320 - name.width) / 2, 14, kChrome, kChromeCount, kSky, darker);
  const TextMask sub = MakeText("ELECTRONIC MAGAZINE", 2);
  DrawText(c, sub, (320 - sub.width) / 2, 58, kChrome, kChromeCount, kSky, darker);
  // The issue number in the band, its outline and shadow ending left of the free part.
  const TextMask issue = MakeText("ISSUE 5", 3);
  const int issueLeft = (kStripLeft - (issue.width + 4)) / 2;
  DrawText(c, issue, issueLeft, kBandTop + (c.height - kBandTop - issue.height - 4) / 2, kChrome, kChromeCount, kSky,
           darker);
}

// The logo: the name in gold chrome over the number in blue steel.
void DrawLogo(Canvas& c) {
  constexpr int kGold = 1, kGoldCount = 96, kSteel = 100, kSteelCount = 96, kEdge = 250;
  c.Ramp(kGold, kGoldCount / 2, {10, 4, 0}, {50, 34, 6});
  c.Ramp(kGold + kGoldCount / 2, kGoldCount / 2, {52, 38, 8}, {63, 62, 48});
  c.Ramp(kSteel, kSteelCount, {4, 8, 20}, {52, 58, 63});
  c.palette[kEdge] = {14, 8, 2};
  const TextMask name = MakeText("KELVARRO", 3);
  DrawText(c, name, (160 - name.width) / 2, 8, kGold, kGoldCount, kEdge, [](int p) { return p; });
  const TextMask five = MakeText("ISSUE 5", 3);
  DrawText(c, five, (160 - five.width) / 2, 34, kSteel, kSteelCount, kEdge, [](int p) { return p; });
  // A thin rule between them.
  for (int x = 14; x < 146; ++x) c.Set(x, 31, kGold + kGoldCount - 1 - std::abs(x - 80) * 0.6);
}

// ---- The character set article ----

const char* kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
                                 "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                 "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

std::string Group(int code) {
  if (code == 0) return "the null code: an empty cell";
  if (code < 32) return std::string("control code ") + kControlNames[code] + ", drawn as a picture";
  if (code == 32) return "the space";
  if (code >= '0' && code <= '9') return "a digit";
  if (code >= 'A' && code <= 'Z') return "a capital letter";
  if (code >= 'a' && code <= 'z') return "a small letter";
  if (code < 127) return "ASCII punctuation or sign";
  if (code == 127) return "the house, where ASCII has DEL";
  if (code < 155) return "a letter for the languages of Europe";
  if (code < 160) return "a currency sign";
  if (code < 166) return "an accented letter";
  if (code < 176) return "a sign of Spanish, maths or quotation";
  if (code < 179) return "a shade: light, medium or dark";
  if (code < 219) return "box drawing: single and double lines";
  if (code < 224) return "a block: whole, lower, left, right, upper";
  if (code < 240) return "a Greek letter or mathematical sign";
  if (code < 255) return "a mathematical sign";
  return "the non-breaking space";
}

void Utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

std::string CharsetArticle() {
  std::string out;
  auto line = [&out](const std::string& s) { out += s + "\n"; };
  // The framed pager shows the first line on the frame's row, 38 columns of it.
  line("|14 ▄▀▀ █ █ ▄▀▄ █▀▄ ▄▀▀ █▀▀ ▀█▀");
  line("|06 █   █▀█ █▀█ █▀▄  ▀▄ █▀   █    |15The 256 characters, up close");
  line("|04  ▀▀ ▀ ▀ ▀ ▀ ▀ ▀ ▀▀  ▀▀▀  ▀    |07Every code of the PC's text mode, drawn large.");
  line("");
  line("|07The text screen knows 256 characters, one byte each. Below, each of them is");
  line("|07drawn from the 8 by 16 dot glyph the video card holds, two dots to a cell, with");
  line("|07its number in decimal, hexadecimal and octal, the Unicode character it stands");
  line("|07for today, and what it is for. To type one in DOS, hold |15Alt|07 and key its decimal");
  line("|07number on the numeric keypad. Codes |15C0h|07 to |15DFh|07 are the ones the card widens");
  line("|07to nine dots by copying the eighth column, which is why box lines join up.");
  line("");
  for (int code = 0; code < 256; ++code) {
    const char32_t uni = klv5::Cp437ToUnicode(std::uint8_t(code));
    char head[256];
    std::snprintf(head, sizeof head,
                  "|09──────────────────────────────── |15Code %3d |08·|11 %02Xh |08·|03 %03oo |09────────────────",
                  code, code, code);
    line(head);
    for (int r = 0; r < 8; ++r) {
      std::string row = "|08 ";
      row += "|14";
      for (int x = 0; x < 8; ++x) {
        const std::uint8_t top = klv5::kRomFont8x16[std::size_t(code) * 16 + std::size_t(r) * 2];
        const std::uint8_t bottom = klv5::kRomFont8x16[std::size_t(code) * 16 + std::size_t(r) * 2 + 1];
        const bool t = top & (0x80 >> x), b = bottom & (0x80 >> x);
        Utf8(row, t && b ? U'█' : t ? U'▀' : b ? U'▄' : U'·');
      }
      row += "|08  ";
      char info[128];
      switch (r) {
        case 1: std::snprintf(info, sizeof info, "|07Decimal      |15%d", code); break;
        case 2: std::snprintf(info, sizeof info, "|07Hexadecimal  |11%02X", code); break;
        case 3: {
          char u[32];
          std::snprintf(u, sizeof u, "U+%04X", unsigned(uni));
          std::snprintf(info, sizeof info, "|07Unicode      |10%s", u);
          break;
        }
        case 4: std::snprintf(info, sizeof info, "|07What it is   |14%s", Group(code).c_str()); break;
        case 5:
          if (code >= 32) std::snprintf(info, sizeof info, "|07Typing it    |15Alt|07 + |15%d|07 on the keypad", code);
          else
            std::snprintf(info, sizeof info, "|07Typing it    |15Ctrl|07 + |15%c|07 gives the control code",
                          '@' + code);
          break;
        case 6: {
          std::string colours = "|07In colour    ";
          for (int k = 1; k < 16; ++k) {
            colours += "|" + std::string(k < 10 ? "0" : "") + std::to_string(k);
            if (code == 0 || code == 32 || code == 255) colours += "|" + std::to_string(16 + k % 8) + " |16";
            else Utf8(colours, uni);
          }
          std::snprintf(info, sizeof info, "%s", colours.c_str());
          break;
        }
        default: info[0] = 0;
      }
      line(row + info);
    }
  }
  line("|09────────────────────────────────────────────────────────────────────────────────");
  line("|07That is the whole set. Press |15Home|07 to go back to the top, |15Esc|07 to leave.");
  return out;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: issue_art OUTPUT_DIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir = argv[1];
  std::error_code ec;
  fs::create_directories(dir / "intro", ec);
  fs::create_directories(dir / "articles", ec);
  std::string error;
  Canvas picture(320, 200);
  DrawPicture(picture);
  if (!klv5::WritePng((dir / "intro" / "picture.png").string(), picture.Rgb(), &error)) {
    std::fprintf(stderr, "issue_art: %s\n", error.c_str());
    return 1;
  }
  Canvas logo(160, 61);
  DrawLogo(logo);
  if (!klv5::WritePng((dir / "intro" / "logo.png").string(), logo.Rgb(), &error)) {
    std::fprintf(stderr, "issue_art: %s\n", error.c_str());
    return 1;
  }
  if (!WriteText((dir / "articles" / "charset.txt").string(), CharsetArticle())) {
    std::fprintf(stderr, "issue_art: cannot write %s\n", (dir / "articles" / "charset.txt").string().c_str());
    return 1;
  }
  return 0;
}
