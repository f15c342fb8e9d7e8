// SPDX-License-Identifier: GPL-2.0-or-later
// Frames as PNG files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/render/frame_image.h"

namespace klv5 {

// Writes an 8-bit RGB PNG. On failure returns false and says why in *error.
bool WritePng(const std::string& path, const FrameImage& image, std::string* error);

// An 8-bit RGB PNG written a band of rows at a time, so that a tall picture never has to be
// held whole: Open, then Rows until `height` rows are in, then Finish. Like WritePng, the file
// appears under its name only when finished; a writer given up on leaves nothing.
class PngRowWriter {
 public:
  PngRowWriter();
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  bool Open(const std::string& path, int width, int height, std::string* error);
  // `count` rows of `width` pixels (0x00RRGGBB) each.
  bool Rows(const std::uint32_t* pixels, int count, std::string* error);
  bool Finish(std::string* error);

  struct State;  // the file and libpng's, while open

 private:
  std::unique_ptr<State> state_;
};

// Reads an 8-bit RGB or RGBA PNG back (tests compare frames through it).
bool ReadPng(const std::string& path, FrameImage& image, std::string* error);

}  // namespace klv5
