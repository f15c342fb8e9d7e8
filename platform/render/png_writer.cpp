// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/render/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/pc/host_files.h"

namespace klv5 {
namespace {

// Larger pictures than this are refused rather than allocated (a frame is 720 x 400).
constexpr std::size_t kMaxPixels = std::size_t(1) << 26;

void SetError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

std::string SystemError(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool WritePng(const std::string& path, const FrameImage& image, std::string* error) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != std::size_t(image.width) * std::size_t(image.height)) {
    SetError(error, "cannot write " + path + ": the image is empty or its pixels do not match its size");
    return false;
  }

  std::vector<std::uint8_t> rgb(image.pixels.size() * 3);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const std::uint32_t p = image.pixels[i];
    rgb[i * 3 + 0] = std::uint8_t(p >> 16);
    rgb[i * 3 + 1] = std::uint8_t(p >> 8);
    rgb[i * 3 + 2] = std::uint8_t(p);
  }

  // The picture goes to a fresh name beside the target and replaces it only when complete, so
  // a reader never sees half a file and a failed write keeps what was there.
  AtomicFile file(path, {.mode = 0644});
  if (const FileResult opened = file.Open(); !opened) {
    SetError(error, "cannot create " + path + ": " + std::strerror(opened.error));
    return false;
  }

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGB;
  png.flags = PNG_IMAGE_FLAG_FAST;
  const bool encoded = png_image_write_to_stdio(&png, file.stream(), 0, rgb.data(), 0, nullptr) != 0;
  const std::string pngMessage = png.message;
  png_image_free(&png);
  if (!encoded) {
    SetError(error, "cannot write " + path + ": " + pngMessage);
    return false;
  }
  const FileResult written = file.Commit();
  if (!written) {
    const char* what = written.step == FileStep::Rename ? "cannot rename to " : "cannot write ";
    SetError(error, what + path + ": " + std::strerror(written.error));
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, FrameImage& image, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    SetError(error, SystemError("cannot open", path));
    return false;
  }

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  bool ok = png_image_begin_read_from_stdio(&png, file) != 0;
  std::vector<std::uint8_t> rgba;
  if (ok) {
    if (std::size_t(png.width) * std::size_t(png.height) > kMaxPixels) {
      png_image_free(&png);
      std::fclose(file);
      SetError(error, "cannot read " + path + ": the picture is too large");
      return false;
    }
    // Read as RGBA whatever the file holds (palette, grey, 16 bits are converted) and drop
    // the alpha: the colours stay as stored, not blended with a background.
    png.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(png));
    ok = png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr) != 0;
  }
  const std::string pngMessage = png.message;
  png_image_free(&png);
  std::fclose(file);
  if (!ok) {
    SetError(error, "cannot read " + path + ": " + pngMessage);
    return false;
  }

  image.width = int(png.width);
  image.height = int(png.height);
  image.pixels.resize(std::size_t(png.width) * std::size_t(png.height));
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const std::uint8_t* p = &rgba[i * 4];
    image.pixels[i] = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
  }
  return true;
}

}  // namespace klv5
