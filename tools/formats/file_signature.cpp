// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/file_signature.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "tools/formats/module_import.h"

namespace klv5 {
namespace {

// The bytes looked at: the file without its SAUCE record.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t operator[](std::size_t i) const { return data[i]; }
};

bool At(Bytes f, std::size_t at, std::string_view bytes) {
  return f.size >= at + bytes.size() && std::memcmp(f.data + at, bytes.data(), bytes.size()) == 0;
}

std::uint32_t U32(Bytes f, std::size_t at) {
  return std::uint32_t(f[at]) | std::uint32_t(f[at + 1]) << 8 | std::uint32_t(f[at + 2]) << 16 |
         std::uint32_t(f[at + 3]) << 24;
}

// Signatures at the start of the file or at a fixed offset. Some are plain letters that a
// text could begin with, so a signature counts only in a file that holds a NUL byte too.
struct Signature {
  std::size_t at;
  std::string_view bytes;
  const char* what;
};
constexpr Signature kSignatures[] = {
    {0, "\x89PNG\r\n\x1A\n", "a PNG picture"},
    {0, "GIF87a", "a GIF picture"},
    {0, "GIF89a", "a GIF picture"},
    {0, "\xFF\xD8\xFF", "a JPEG picture"},
    {0, "PK\x03\x04", "a ZIP archive"},
    {0, "PK\x05\x06", "a ZIP archive"},
    {0, "PK\x07\x08", "a ZIP archive"},
    {0, "\x1F\x8B", "gzip-compressed data"},
    {0,
     "\xFD"
     "7zXZ",
     "xz-compressed data"},
    {0, "7z\xBC\xAF\x27\x1C", "a 7-Zip archive"},
    {0, "Rar!\x1A\x07", "a RAR archive"},
    {0, "\x60\xEA", "an ARJ archive"},
    {0, "%PDF-", "a PDF document"},
    {0,
     "\x7F"
     "ELF",
     "a program (ELF)"},
    {0, "\x36\x04", "a PSF console font"},
    {0, "\x72\xB5\x4A\x86", "a PSF console font"},
    {0, "OggS", "an Ogg stream"},
    {0, "ID3", "an MP3 sound"},
    {0, "fLaC", "a FLAC sound"},
    {0, "Extended Module: ", "an XM module"},
    {0, "IMPM", "an IT module"},
    {44, "SCRM", "an S3M module"},
    {0, "SCRM", "a sound module image"},
    // Byte order marks of the wide Unicode forms (UTF-32 first: it begins like UTF-16).
    {0, std::string_view("\xFF\xFE\0\0", 4), "UTF-32 text"},
    {0, std::string_view("\0\0\xFE\xFF", 4), "UTF-32 text"},
    {0, "\xFF\xFE", "UTF-16 text"},
    {0, "\xFE\xFF", "UTF-16 text"},
};

// UTF-16 without a byte order mark: ASCII with a NUL byte beside every character.
bool LooksLikeUtf16(Bytes f) {
  const std::size_t n = std::min<std::size_t>(f.size, 64) & ~std::size_t(1);
  if (n < 4) return false;
  for (const std::size_t zero : {std::size_t(0), std::size_t(1)}) {
    bool all = true;
    for (std::size_t i = 0; i < n && all; i += 2) all = f[i + zero] == 0 && f[i + 1 - zero] != 0;
    if (all) return true;
  }
  return false;
}

// The first NUL byte that is not part of a SAUCE record: art joined from several files
// carries the records of all but the last in its middle.
const std::uint8_t* FirstNul(Bytes f) {
  constexpr std::string_view kSauce = "SAUCE00";
  std::size_t recordEnd = 0;
  for (std::size_t i = 0; i < f.size; ++i) {
    if (f[i] == 'S' && At(f, i, kSauce)) recordEnd = i + 128;
    if (f[i] == 0 && i >= recordEnd) return f.data + i;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> DescribeNonText(const std::vector<std::uint8_t>& file, std::size_t sauceBytes) {
  const std::size_t size = file.size() - std::min(sauceBytes, file.size());
  const Bytes f{file.data(), size};
  const std::uint8_t* nul = FirstNul(f);
  if (!nul) return std::nullopt;
  for (const Signature& s : kSignatures)
    if (At(f, s.at, s.bytes)) return std::string(s.what);
  if (f.size >= 1084 && ModTagChannels(f.data + 1080) > 0) return "a MOD module";
  if (At(f, 0, "MTM\x10") && f.size >= 66) return "an MTM module";
  if (At(f, 0, "BM") && f.size >= 14 && U32(f, 2) == f.size) return "a BMP picture";
  if (At(f, 0, "RIFF") && f.size >= 12) return At(f, 8, "WAVE") ? "a WAV sound" : "a RIFF file";
  if (At(f, 0, "BZh") && f.size >= 10 && f[3] >= '1' && f[3] <= '9' && At(f, 4, "\x31\x41\x59\x26\x53\x59"))
    return "bzip2-compressed data";
  if (f.size >= 7 && f[2] == '-' && f[3] == 'l' && (f[4] == 'h' || f[4] == 'z') && f[6] == '-') return "an LHA archive";
  if (At(f, 0, "MZ")) return "a DOS or Windows program";
  if (LooksLikeUtf16(f)) return "UTF-16 text";
  return "binary data (byte 00h at offset " + std::to_string(nul - file.data()) + ")";
}

}  // namespace klv5
