// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/small_sources.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/render/cp437.h"
#include "tools/formats/ansi_art.h"
#include "tools/formats/module_import.h"

namespace klv5::fuzz {
namespace {

// Big-endian, as MOD headers store their words. None of the Put helpers grows the vector: the
// caller sizes it first, and a value wider than the field loses its high bits.
void PutBe16(std::vector<std::uint8_t>& v, std::size_t at, unsigned x) {
  v[at] = std::uint8_t(x >> 8);
  v[at + 1] = std::uint8_t(x);
}

void PutLe16(std::vector<std::uint8_t>& v, std::size_t at, unsigned x) {
  v[at] = std::uint8_t(x);
  v[at + 1] = std::uint8_t(x >> 8);
}

void PutLe32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + std::size_t(i)] = std::uint8_t(x >> (8 * i));
}

// Leaves out the terminating zero, so a name shorter than its field is padded by the zeros already
// in the vector.
void PutText(std::vector<std::uint8_t>& v, std::size_t at, const char* text) {
  std::memcpy(&v[at], text, std::strlen(text));
}

// Aborts instead of returning an error, so a bad fixture stops the program at once and callers
// need no failure path.
void Fail(const std::string& what) {
  std::fprintf(stderr, "small_sources: %s\n", what.c_str());
  std::abort();
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // fclose is part of the test because buffered bytes may reach the disk only then; a full disk
  // can pass fwrite and fail here.
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
    Fail("cannot write " + path);
}

void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, {text.begin(), text.end()}); }

// A PNG to memory: rows of `rowBytes` packed as libpng takes them, a palette for palette
// pictures and optional transparency entries.
std::vector<std::uint8_t> EncodePng(int width, int height, int colourType, int bitDepth, bool interlaced,
                                    std::vector<std::uint8_t> pixels, std::size_t rowBytes,
                                    const std::vector<png_color>& palette, const std::vector<png_byte>& alpha = {}) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // setjmp gives 0 on the first pass. An error in any libpng call below jumps back here with
  // another value, and Fail ends the program, so a half-written PNG is never returned.
  if (!info || setjmp(png_jmpbuf(png))) Fail("cannot encode a PNG");
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colourType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette and transparency have to be set before png_write_info, which writes the chunks
  // that precede the image data.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  if (!alpha.empty()) png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
  png_write_info(png, info);
  // libpng takes an array of row pointers. They point into `pixels`, which is taken by value
  // because the pointers are not const. png_write_image makes the seven Adam7 passes itself when
  // the picture is interlaced.
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[std::size_t(y)] = &pixels[std::size_t(y) * rowBytes];
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// 256 glyphs of 16 one-byte rows, with the top and bottom rows blank. In the other rows the glyph
// number is XORed with a constant for that row, so no two glyphs are alike: glyph 65 has 65 ^ 37 =
// 100 in row 1.
std::vector<std::uint8_t> PsfGlyphs() {
  std::vector<std::uint8_t> glyphs(256 * 16);
  for (std::size_t g = 0; g < 256; ++g)
    for (std::size_t r = 0; r < 16; ++r) glyphs[g * 16 + r] = std::uint8_t(r == 0 || r == 15 ? 0 : g ^ (r * 37));
  return glyphs;
}

// Rows of coded text, one a line.
std::string CodedLines(const char* what, int rows) {
  // The codes run through 10 to 15 and 16 to 23, so they keep two digits: the eighth line starts
  // "|11|23". The characters after the label take several bytes in UTF-8.
  std::string text;
  for (int r = 0; r < rows; ++r)
    text += "|" + std::to_string(10 + r % 6) + "|" + std::to_string(16 + r % 8) + " " + what + " line " +
            std::to_string(r + 1) + " · ░▒▓ █ ♪\n";
  return text;
}

// Cells of `rows` rows: a label on each, the rest blank.
std::vector<std::uint8_t> Cells(const char* what, int rows) {
  // A row is 80 cells of a character and an attribute byte, hence 160 bytes. A label has to fit in
  // 80 characters, or it runs into the next row and, on the last one, past the end.
  std::vector<std::uint8_t> cells(std::size_t(rows) * 160);
  for (std::size_t i = 0; i < cells.size(); i += 2) cells[i] = ' ', cells[i + 1] = 0x1F;
  for (int r = 0; r < rows; ++r) {
    const std::string label = std::string(what) + " row " + std::to_string(r + 1);
    for (std::size_t c = 0; c < label.size(); ++c) {
      cells[std::size_t(r) * 160 + 2 * c] = std::uint8_t(label[c]);
      // The background stays at 7 while the low four bits step through the sixteen foregrounds,
      // one a row.
      cells[std::size_t(r) * 160 + 2 * c + 1] = std::uint8_t(0x70 | (r % 16));
    }
  }
  return cells;
}

}  // namespace

std::vector<std::uint8_t> SmallMod() {
  constexpr std::size_t kSampleBytes = 64;
  // A header of 1084 bytes, one pattern of 64 rows by 4 channels by 4 bytes, then the sample: 2172
  // bytes in all.
  std::vector<std::uint8_t> m(1084 + 64 * 16 + kSampleBytes, 0);
  PutText(m, 0, "fuzz seed mod");
  PutText(m, 20, "square");
  PutBe16(m, 20 + 22, kSampleBytes / 2);  // length in words
  m[20 + 25] = 48;                        // volume
  PutBe16(m, 20 + 28, kSampleBytes / 2);  // loop length: the whole sample
  // The 30 unused samples keep length 0 and get a loop length of one word, which is how MOD files
  // mark a sample without a loop.
  for (std::size_t s = 1; s < 31; ++s) PutBe16(m, 20 + 30 * s + 28, 1);
  // The order list from byte 952 stays zero. Readers take the number of patterns from the highest
  // order, so naming another pattern here would need 1024 more bytes before the sample.
  m[950] = 2;  // song length: pattern 0 twice
  PutText(m, 1080, "M.K.");
  // Packs a cell: the period takes 12 bits, and the sample number is split between the high halves
  // of bytes 0 and 2. Period 428 (0x1AC) with sample 1 gives 01 AC 10 00.
  auto cell = [&](int row, int channel, int period, int sample, int command, int info) {
    std::uint8_t* c = &m[1084 + std::size_t(row) * 16 + 4 * std::size_t(channel)];
    c[0] = std::uint8_t((sample & 0x10) | (period >> 8));
    c[1] = std::uint8_t(period);
    c[2] = std::uint8_t(((sample & 15) << 4) | command);
    c[3] = std::uint8_t(info);
  };
  cell(0, 0, 428, 1, 0, 0);
  cell(4, 1, 339, 1, 0xC, 0x20);
  // Period 0 and sample 0 mean no new note; only the command acts, setting the speed to 6 ticks a
  // row.
  cell(8, 2, 0, 0, 0xF, 0x06);
  cell(16, 3, 214, 1, 0xA, 0x04);
  // Samples are signed bytes, so 0x50 and 0xB0 are +80 and -80: one period of a square wave, which
  // the loop repeats.
  for (std::size_t i = 0; i < kSampleBytes; ++i)
    m[1084 + 64 * 16 + i] = std::uint8_t(i < kSampleBytes / 2 ? 0x50 : 0xB0);
  return m;
}

// MTM has no table of offsets. A reader finds each part by adding up the sizes before it, so the
// parts must be appended in this order: header, sample headers, orders, tracks, track sequence,
// sample data. The comment length at byte 28 stays 0, so nothing stands between the last two.
std::vector<std::uint8_t> SmallMtm() {
  constexpr std::size_t kSampleBytes = 48;
  std::vector<std::uint8_t> m(66, 0);
  PutText(m, 0, "MTM\x10");
  PutText(m, 4, "fuzz seed mtm");
  PutLe16(m, 24, 2);  // tracks
  // Patterns and orders are stored as the last index, so 0 means one of each, while tracks and
  // samples are plain counts.
  m[26] = 0;          // last pattern
  m[27] = 0;          // last order
  m[30] = 1;          // samples
  m[32] = 64;         // rows a track
  m[33] = 2;          // channels
  for (std::size_t c = 0; c < 32; ++c) m[34 + c] = std::uint8_t(c % 2 ? 11 : 4);
  std::vector<std::uint8_t> sample(37, 0);
  PutText(sample, 0, "saw");
  PutLe32(sample, 22, kSampleBytes);
  PutLe32(sample, 30, kSampleBytes);  // loop end
  sample[35] = 40;                    // volume
  m.insert(m.end(), sample.begin(), sample.end());
  m.insert(m.end(), 128, 0);  // orders: pattern 0
  // A track is 64 rows of 3 bytes, so row 8 of the second one starts at 192 + 24. The note sits in
  // the top six bits of the first byte; the second holds the low bits of the sample number above
  // the effect, so 0x1C is sample 1 with effect C.
  std::vector<std::uint8_t> tracks(2 * 192, 0);
  tracks[0] = 36 << 2, tracks[1] = 0x10;  // track 1, row 0: a note, sample 1
  tracks[192 + 3 * 8] = 43 << 2, tracks[192 + 3 * 8 + 1] = 0x1C,
                   tracks[192 + 3 * 8 + 2] = 0x30;  // track 2, row 8: volume
  m.insert(m.end(), tracks.begin(), tracks.end());
  // One pattern is 32 words, a track number for each channel. Tracks count from 1 because 0 stands
  // for an empty track.
  std::vector<std::uint8_t> sequence(64, 0);
  PutLe16(sequence, 0, 1);
  PutLe16(sequence, 2, 2);
  m.insert(m.end(), sequence.begin(), sequence.end());
  for (std::size_t i = 0; i < kSampleBytes; ++i) m.push_back(std::uint8_t(i * 5));
  return m;
}

std::vector<std::uint8_t> PalettePng(int width, int height) {
  std::vector<png_color> palette;
  for (int i = 0; i < 16; ++i)
    palette.push_back({std::uint8_t(i * 16), std::uint8_t(255 - i * 8), std::uint8_t(i * i)});
  std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height));
  // Blocks of 8 by 8 pixels in diagonal stripes: pixel (20, 9) gets 2 + 1 = 3. The remainder keeps
  // each index within the 16 palette entries.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = std::uint8_t((x / 8 + y / 8) % 16);
  return EncodePng(width, height, PNG_COLOR_TYPE_PALETTE, 8, false, pixels, std::size_t(width), palette);
}

// Red follows x and green follows y, so 64 x 64 pixels have 4096 different colours, more than an
// 8-bit index can name. The std::max calls avoid a division by zero when a side is one pixel long.
std::vector<std::uint8_t> RgbPng(int width, int height) {
  std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
      p[0] = std::uint8_t(x * 255 / std::max(width - 1, 1));
      p[1] = std::uint8_t(y * 255 / std::max(height - 1, 1));
      p[2] = std::uint8_t((x ^ y) * 4);
    }
  return EncodePng(width, height, PNG_COLOR_TYPE_RGB, 8, false, pixels, std::size_t(width) * 3, {});
}

std::vector<std::uint8_t> PngOfKind(int width, int height, int colourType, int bitDepth, bool interlaced) {
  const int channels = colourType == PNG_COLOR_TYPE_RGB          ? 3
                       : colourType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                 : 1;
  // Rows are padded to whole bytes: 19 pixels of 1 bit take 3 bytes, of 4 bits 10, and of three
  // 16-bit channels 114.
  const std::size_t rowBytes = (std::size_t(width) * std::size_t(channels) * std::size_t(bitDepth) + 7) / 8;
  std::vector<std::uint8_t> pixels(rowBytes * std::size_t(height));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7 + i / rowBytes * 31);
  std::vector<png_color> palette;
  std::vector<png_byte> alpha;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    // The pixel bytes are an arbitrary pattern, so the palette needs an entry for every value the
    // bit depth allows. Entry 0 is fully transparent and entry 1 partly; two transparency entries
    // fit even the 1-bit palette.
    for (int i = 0; i < (1 << bitDepth); ++i)
      palette.push_back({std::uint8_t(i * 3), std::uint8_t(i * 5), std::uint8_t(255 - i)});
    alpha = {0, 128};
  }
  return EncodePng(width, height, colourType, bitDepth, interlaced, pixels, rowBytes, palette, alpha);
}

std::vector<std::uint8_t> SmallPsf1() {
  // Two magic bytes, a mode of 0 (256 glyphs and no Unicode table), then the bytes a glyph.
  std::vector<std::uint8_t> f = {0x36, 0x04, 0x00, 16};
  const std::vector<std::uint8_t> glyphs = PsfGlyphs();
  f.insert(f.end(), glyphs.begin(), glyphs.end());
  return f;
}

std::vector<std::uint8_t> SmallPsf2() {
  std::vector<std::uint8_t> f(32, 0);
  PutLe32(f, 0, 0x864AB572);
  PutLe32(f, 8, 32);    // header size
  PutLe32(f, 12, 1);    // a Unicode table follows
  PutLe32(f, 16, 256);  // glyphs
  PutLe32(f, 20, 16);   // bytes a glyph
  PutLe32(f, 24, 16);   // height
  PutLe32(f, 28, 8);    // width
  const std::vector<std::uint8_t> glyphs = PsfGlyphs();
  f.insert(f.end(), glyphs.begin(), glyphs.end());
  // The table has one entry a glyph, in glyph order, each ended by 0xFF. Neither 0xFE nor 0xFF
  // occurs in UTF-8, so they can't be mistaken for text. The entry for 'e' is 65 FE 65 CC 81 FF.
  for (int g = 0; g < 256; ++g) {
    std::string chars;
    AppendUtf8(chars, Cp437ToUnicode(std::uint8_t(g)));
    if (g == 'e') {
      chars += '\xFE';  // a sequence: e and a combining acute accent
      AppendUtf8(chars, U'e');
      AppendUtf8(chars, U'\u0301');
    }
    f.insert(f.end(), chars.begin(), chars.end());
    f.push_back(0xFF);
  }
  return f;
}

// SmallManifest names its files as written here, so a name changed in one must change in the
// other. It leaves out small.png, font.psf, song.mtm and song.img; they are there for changed
// manifests to name.
void WriteSmallIssueSources(const std::string& dir) {
  std::filesystem::create_directories(dir);
  const std::string d = dir + "/";
  WriteText(d + "page.txt", CodedLines("page", 5));
  WriteBytes(d + "page.ans", WriteAnsiArt(Cells("ansi page", 3), 3, "a page", false));
  WriteBytes(d + "page.bin", Cells("raw page", 25));
  WriteText(d + "article.txt", CodedLines("article", 18));
  WriteBytes(d + "article.ans", WriteAnsiArt(Cells("ansi article", 27), 27, "an article", true));
  WriteBytes(d + "article.bin", Cells("raw article", 4));
  WriteText(d + "loading.txt", CodedLines("loading", 3));
  WriteBytes(d + "picture.png", PalettePng(320, 200));
  WriteBytes(d + "logo.png", PalettePng(160, 61));
  WriteBytes(d + "small.png", RgbPng(16, 8));
  WriteBytes(d + "font.psf", SmallPsf1());
  WriteBytes(d + "font2.psf", SmallPsf2());
  WriteBytes(d + "song.mod", SmallMod());
  WriteBytes(d + "song.mtm", SmallMtm());
  // song.img is the imported form of the same MOD, not a tracker file. SmallMod must therefore
  // stay importable, or every program that writes these sources aborts here.
  std::vector<std::uint8_t> image;
  std::string error;
  if (!ImportMod(SmallMod(), &image, &error)) Fail("the small MOD does not import: " + error);
  WriteBytes(d + "song.img", image);
}

// The nine pages use the coded text, ANSI and raw forms three times each. What `open` names is an
// article or a menu; the two menus open each other, and one entry has no `open` at all. The
// replaced glyph needs its 16 rows of 8 characters.
std::string SmallManifest() {
  return R"(# A small issue over the fuzzer's fixed sources.
pages = ["page.txt", "page.ans", "page.bin", "page.txt", "page.ans", "page.bin", "page.txt", "page.ans",
         "page.bin"]
music = "song.mod"
loading_screen = "loading.txt"

[font]
file = "font2.psf"
[font.glyphs]
90 = ["........", ".######.", "########", "##.#####", "#.######", "########", "########", "########",
      "########", "########", "########", "#######.", "######..", ".######.", "........", "........"]

[intro]
picture = "picture.png"
logo = "logo.png"

[[article]]
name = "coded"
kind = "framed"
file = "article.txt"

[[article]]
name = "ansi"
kind = "full-screen"
file = "article.ans"

[[article]]
name = "raw"
kind = "framed"
file = "article.bin"

[[menu]]
name = "top"
page = 1
column = 20
row = 10
last = "|16|08  Esc leaves"
  [[menu.entry]]
  label = "|11|16 · |07Coded text"
  selected = "|14|17 ► |15Coded text"
  info = ["|14The first article", "|07in coded text"]
  open = "coded"
  [[menu.entry]]
  label = "|11|16 · |07ANSI art"
  selected = "|14|17 ► |15ANSI art"
  open = "ansi"
  [[menu.entry]]
  column = 22
  label = "|11|16 · |07More"
  selected = "|14|17 ► |15More"
  info = ["|14A second menu"]
  open = "more"
  [[menu.entry]]
  label = "|11|16 · |08Nothing here"
  selected = "|07|17 ► |07Nothing here"

[[menu]]
name = "more"
page = 2
column = 5
row = 3
  [[menu.entry]]
  label = "|11|16 Raw cells"
  selected = "|14|17 Raw cells"
  open = "raw"
  [[menu.entry]]
  label = "|11|16 Back"
  selected = "|14|17 Back"
  open = "top"
)";
}

}  // namespace klv5::fuzz
