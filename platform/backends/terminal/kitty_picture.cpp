// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/terminal/kitty_picture.h"

#include <zlib.h>

#include <vector>

namespace klv5 {
namespace {

// Base64 bytes in one escape, as the protocol allows at most.
constexpr std::size_t kChunk = 4096;

// Takes `size` apart from the vector, whose tail past the compressed data is unused. Three bytes
// make four digits of six bits each: 4D 61 6E becomes TWFu.
void AppendBase64(const std::vector<unsigned char>& bytes, std::size_t size, std::string& out) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One or two bytes are left over and padded to a full group: 4D alone gives TQ==, 4D 61 gives
  // TWE=.
  if (i < size) {
    const bool two = i + 1 < size;
    const std::uint32_t v = std::uint32_t(bytes[i]) << 16 | (two ? std::uint32_t(bytes[i + 1]) << 8 : 0);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
}

}  // namespace

// `out` is appended to only after the checks and the compression have succeeded, so it is
// unchanged when this returns false.
bool EncodeKitty(const IndexedPicture& picture, std::string& out) {
  if (picture.width <= 0 || picture.height <= 0 || picture.palette.empty() ||
      picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height)) {
    return false;
  }
  std::vector<unsigned char> rgb(std::size_t(picture.width) * std::size_t(picture.height) * 3);
  std::size_t at = 0;
  for (std::uint8_t index : picture.pixels) {
    const std::uint32_t c = picture.palette[index];
    // Palette entries hold red in bits 16 to 23, then green, then blue: 0x102030 gives the bytes
    // 10 20 30.
    rgb[at++] = static_cast<unsigned char>(c >> 16);
    rgb[at++] = static_cast<unsigned char>(c >> 8);
    rgb[at++] = static_cast<unsigned char>(c);
  }
  // Goes into compress2 as the room there is and comes out as the length used.
  uLongf packedSize = compressBound(uLong(rgb.size()));
  std::vector<unsigned char> packed(packedSize);
  // The fastest level: the pictures are runs of repeated pixels, which it packs well.
  if (compress2(packed.data(), &packedSize, rgb.data(), uLong(rgb.size()), 1) != Z_OK) return false;
  std::string encoded;
  encoded.reserve((packedSize + 2) / 3 * 4);
  AppendBase64(packed, packedSize, encoded);
  // 10000 digits go out as 4096, 4096 and 1808, marked m=1, m=1 and m=0. The chunk size is a
  // multiple of four, so no base64 group is split.
  for (std::size_t from = 0; from < encoded.size() || from == 0; from += kChunk) {
    const bool more = from + kChunk < encoded.size();
    out += "\x1b_G";
    // Only the first escape describes the picture; those after it carry just the m key and more
    // data.
    if (from == 0) {
      out += "a=T,f=24,o=z,q=2,C=1,i=" + std::to_string(kKittyImageId) + ",p=1,s=" + std::to_string(picture.width) +
             ",v=" + std::to_string(picture.height) + ",";
    }
    out += more ? "m=1;" : "m=0;";
    out.append(encoded, from, kChunk);
    out += "\x1b\\";
  }
  return true;
}

}  // namespace klv5
