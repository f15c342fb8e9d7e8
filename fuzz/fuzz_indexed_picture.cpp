// SPDX-License-Identifier: GPL-2.0-or-later
// PNG pictures as klvpack reads the intro picture and logo: any bytes as the file (the
// reader takes a path, so they go through a scratch file). A picture that is taken has one
// palette index a pixel and a palette of six-bit components; one that is refused names the
// file. Pictures of more than a million pixels are left out so that a run stays quick; the
// reader itself goes up to 4096 x 4096. Each chunk's CRC is made right before the file is
// written, so that changed bytes get past libpng's check to the picture's reading.
#include <zlib.h>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tools/formats/indexed_picture.h"

namespace {

constexpr const char* kTarget = "fuzz_indexed_picture";

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Sets the CRC of every whole chunk after the signature.
void MendChunkCrcs(std::vector<std::uint8_t>& png) {
  std::size_t at = 8;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = Be32(&png[at]);
    if (length > png.size() - at - 12) break;
    const std::uint32_t crc = std::uint32_t(crc32(0, &png[at + 4], uInt(length + 4)));
    for (int i = 0; i < 4; ++i) png[at + 8 + length + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace klv5;
  using fuzz::Check;
  // The first chunk of a PNG is IHDR, with the width and height as its first words.
  if (size >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0 &&
      std::uint64_t(Be32(data + 16)) * Be32(data + 20) > (std::uint64_t(1) << 20))
    return 0;
  std::vector<std::uint8_t> png(data, data + size);
  MendChunkCrcs(png);
  static const fuzz::ScratchDir scratch;
  const std::string path = scratch.Write("picture.png", png.data(), png.size());
  std::string error;
  const std::optional<IndexedPicture> picture = ReadIndexedPng(path, &error);
  if (!picture) {
    Check(error.compare(0, path.size() + 2, path + ": ") == 0 && error.size() > path.size() + 2, kTarget,
          "the refusal '" + error + "' does not name the file and a reason");
    return 0;
  }
  Check(picture->width >= 1 && picture->width <= 4096 && picture->height >= 1 && picture->height <= 4096, kTarget,
        "a picture of " + std::to_string(picture->width) + "x" + std::to_string(picture->height));
  Check(picture->pixels.size() == std::size_t(picture->width) * std::size_t(picture->height), kTarget,
        "the pixels do not fill the picture");
  for (std::uint8_t component : picture->palette) Check(component <= 63, kTarget, "a palette component above 63");
  return 0;
}
