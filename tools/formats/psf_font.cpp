// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/psf_font.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/host/host_files.h"
#include "platform/pc/rom_font.h"
#include "platform/render/cp437.h"
#include "tools/formats/source_limits.h"

namespace klv5 {
namespace {

// Reads PSF console fonts into a fixed table of 256 glyphs of 16 bytes, and writes such a table
// back as PSF1. ReadMaybeGzipped supplies the bytes, and ReadPsfFont reads the header, checks the
// size and then copies glyphs by position or through the Unicode table. U32 checks no bounds, so
// its callers test the file's length first.
std::uint32_t U32(const std::vector<std::uint8_t>& f, std::size_t at) {
  return std::uint32_t(f[at]) | std::uint32_t(f[at + 1]) << 8 | std::uint32_t(f[at + 2]) << 16 |
         std::uint32_t(f[at + 3]) << 24;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadMaybeGzipped(const std::string& path, std::string* error) {
  int fd;
  std::uint64_t size;
  // This limit is on the file as stored; the loop below holds the unpacked bytes to the same
  // limit.
  if (!OpenRegularFile(path, kFontLimit, &fd, &size).Report(error)) return std::nullopt;
  gzFile in = gzdopen(fd, "rb");  // reads plain files as they are
  if (!in) {
    ::close(fd);
    if (error) *error = path + ": cannot open";
    return std::nullopt;
  }
  std::vector<std::uint8_t> data;
  std::uint8_t buf[65536];
  int n;
  while ((n = gzread(in, buf, sizeof buf)) > 0) {
    data.insert(data.end(), buf, buf + n);
    // Tested after each buffer, so a small file that unpacks to a huge one is stopped at most 64
    // KiB past the limit.
    if (data.size() > kFontLimit.bytes) {
      gzclose(in);
      if (error) *error = path + ": unpacks to more than " + SizeText(kFontLimit.bytes) + ", the limit for a font";
      return std::nullopt;
    }
  }
  // gzread gives 0 at the end of the data and a negative number on an error; both end the loop.
  const bool failed = n < 0;
  gzclose(in);
  if (failed) {
    if (error) *error = path + ": cannot read";
    return std::nullopt;
  }
  return data;
}

// The signature and flag tests must match those in ReadPsfFont, or the two would disagree on how
// the glyphs were taken.
bool PsfHasUnicodeTable(const std::vector<std::uint8_t>& f) {
  if (f.size() >= 4 && f[0] == 0x36 && f[1] == 0x04) return (f[2] & 0x02) != 0;
  return f.size() >= 32 && U32(f, 0) == 0x864AB572 && (U32(f, 12) & 1) != 0;
}

std::optional<Font8x16> ReadPsfFont(const std::vector<std::uint8_t>& f, std::string* error) {
  auto fail = [&](const std::string& what) -> std::optional<Font8x16> {
    if (error) *error = what;
    return std::nullopt;
  };
  // The width stays 8 for PSF1, whose branch reads none from the header.
  std::size_t glyphs = 0, bytesPerGlyph = 0, dataAt = 0, height = 0, width = 8;
  bool hasTable = false, psf2 = false;
  if (f.size() >= 4 && f[0] == 0x36 && f[1] == 0x04) {
    glyphs = (f[2] & 0x01) ? 512 : 256;
    hasTable = (f[2] & 0x02) != 0;
    // With rows 8 pixels wide, a line is one byte, so the height is also the glyph's size.
    height = bytesPerGlyph = f[3];
    dataAt = 4;
  } else if (f.size() >= 32 && U32(f, 0) == 0x864AB572) {
    psf2 = true;
    dataAt = U32(f, 8);
    hasTable = (U32(f, 12) & 1) != 0;
    glyphs = U32(f, 16);
    bytesPerGlyph = U32(f, 20);
    height = U32(f, 24);
    width = U32(f, 28);
  } else {
    return fail("not a PSF1 or PSF2 font");
  }
  // This also keeps a zero glyph size from reaching the division below.
  if (width != 8 || height != 16 || bytesPerGlyph != 16)
    return fail("the font is " + std::to_string(width) + "x" + std::to_string(height) +
                "; the Ansi/2 style needs 8x16");
  // The offset is tested before the subtraction, which would wrap round if it lay past the end.
  // Dividing avoids a product of header values: a PSF1 file of 4100 bytes has (4100 - 4) / 16 =
  // 256 glyphs, just enough.
  if (glyphs == 0 || glyphs > 65536 || dataAt > f.size() || (f.size() - dataAt) / bytesPerGlyph < glyphs)
    return fail("the font's glyphs run past the end of the file");

  Font8x16 font{};
  auto glyph = [&](std::size_t g) { return &f[dataAt + g * bytesPerGlyph]; };
  if (!hasTable) {
    if (glyphs < 256) return fail("the font has fewer than 256 glyphs and no Unicode table");
    std::memcpy(font.data(), glyph(0), 4096);
    return font;
  }
  // The Unicode table: for each glyph its characters, then a terminator (PSF1: 16-bit values
  // ending in FFFFh; PSF2: UTF-8 ending in FFh); sequences (FFFEh, FEh) are skipped.
  std::map<char32_t, std::size_t> glyphOf;
  std::size_t at = dataAt + glyphs * bytesPerGlyph;
  // A table that ends early is no error: characters it did not reach take the ROM glyph.
  for (std::size_t g = 0; g < glyphs && at < f.size(); ++g) {
    bool inSequence = false;
    while (at < f.size()) {
      if (!psf2) {
        if (at + 1 >= f.size()) break;
        const std::uint16_t u = std::uint16_t(f[at] | (f[at + 1] << 8));
        at += 2;
        if (u == 0xFFFF) break;
        // emplace keeps the first glyph that claims a character; later claims change nothing. Once
        // a sequence starts, the rest of this glyph's entry is passed over.
        if (u == 0xFFFE) inSequence = true;
        else if (!inSequence) glyphOf.emplace(u, g);
      } else {
        // Neither FFh nor FEh occurs in UTF-8, so both can be tested before decoding.
        if (f[at] == 0xFF) {
          ++at;
          break;
        }
        if (f[at] == 0xFE) {
          inSequence = true;
          ++at;
          continue;
        }
        const std::string_view rest(reinterpret_cast<const char*>(&f[at]), f.size() - at);
        std::size_t i = 0;
        const char32_t u = NextUtf8(rest, i);
        at += i;
        if (!inSequence) glyphOf.emplace(u, g);
      }
    }
  }
  // Each code is looked up by its Unicode form: 90h is É, so it takes the glyph mapped to U+00C9,
  // wherever that stands in the font.
  for (int c = 0; c < 256; ++c) {
    const auto it = glyphOf.find(Cp437ToUnicode(std::uint8_t(c)));
    const std::uint8_t* src = it != glyphOf.end() ? glyph(it->second) : &kRomFont8x16[std::size_t(c) * 16];
    std::memcpy(&font[std::size_t(c) * 16], src, 16);
  }
  return font;
}

std::vector<std::uint8_t> WritePsfFont(const Font8x16& glyphs) {
  // PSF1: 256 glyphs, no table, 16 lines.
  std::vector<std::uint8_t> file(4 + glyphs.size());
  file[0] = 0x36;
  file[1] = 0x04;
  // No flag set: ReadPsfFont then counts 256 glyphs and copies them by position.
  file[2] = 0x00;
  file[3] = 16;
  std::copy(glyphs.begin(), glyphs.end(), file.begin() + 4);
  return file;
}

}  // namespace klv5
