// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/terminal/sixel_picture.h"

#include <sixel.h>

#include <memory>
#include <vector>

namespace klv5 {
namespace {

// Turns an indexed picture into sixel text through libsixel. The picture is checked first, then an
// output object and a dither object are set up, and the encoder hands its bytes in pieces to a
// callback that appends them to the caller's string, so what the string already held, such as a
// cursor move, stays in front.
int Append(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, std::size_t(size));
  return size;
}

struct OutputFree {
  void operator()(sixel_output_t* o) const { sixel_output_unref(o); }
};
struct DitherFree {
  void operator()(sixel_dither_t* d) const { sixel_dither_unref(d); }
};

}  // namespace

bool EncodeSixel(const IndexedPicture& picture, std::string& out) {
  // The signs are tested before the casts, since a negative size would turn into a huge unsigned
  // one. A 320 x 200 picture must bring exactly 64000 pixels.
  if (picture.width <= 0 || picture.height <= 0 || picture.palette.empty() ||
      picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height)) {
    return false;
  }
  sixel_output_t* rawOutput = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&rawOutput, Append, &out, nullptr))) return false;
  // Owned from here on, so the early return below releases it too.
  const std::unique_ptr<sixel_output_t, OutputFree> output(rawOutput);
  sixel_output_set_8bit_availability(rawOutput, 0);  // 7-bit escapes: every terminal reads them
  sixel_output_set_palette_type(rawOutput, SIXEL_PALETTETYPE_RGB);
  sixel_output_set_encode_policy(rawOutput, SIXEL_ENCODEPOLICY_FAST);

  sixel_dither_t* rawDither = nullptr;
  if (SIXEL_FAILED(sixel_dither_new(&rawDither, int(picture.palette.size()), nullptr))) return false;
  const std::unique_ptr<sixel_dither_t, DitherFree> dither(rawDither);
  std::vector<unsigned char> palette;
  palette.reserve(picture.palette.size() * 3);
  for (std::uint32_t rgb : picture.palette) {
    // Red, green, blue, as libsixel wants them; each cast keeps the low byte: 0xAA5500 gives AA,
    // 55, 00.
    palette.push_back(static_cast<unsigned char>(rgb >> 16));
    palette.push_back(static_cast<unsigned char>(rgb >> 8));
    palette.push_back(static_cast<unsigned char>(rgb));
  }
  sixel_dither_set_palette(rawDither, palette.data());
  sixel_dither_set_pixelformat(rawDither, SIXEL_PIXELFORMAT_PAL8);
  sixel_dither_set_diffusion_type(rawDither, SIXEL_DIFFUSE_NONE);
  // libsixel reads the pixels only; its interface is not const.
  auto* pixels = const_cast<unsigned char*>(picture.pixels.data());
  // On failure `out` may already hold part of an image, so the caller must drop it.
  return SIXEL_SUCCEEDED(sixel_encode(pixels, picture.width, picture.height, 8, rawDither, rawOutput));
}

}  // namespace klv5
