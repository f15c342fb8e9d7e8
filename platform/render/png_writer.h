// SPDX-License-Identifier: GPL-2.0-or-later
// Frames as PNG files.
#pragma once

#include <string>

#include "platform/render/frame_image.h"

namespace klv5 {

// Writes an 8-bit RGB PNG. On failure returns false and says why in *error.
bool WritePng(const std::string& path, const FrameImage& image, std::string* error);

// Reads an 8-bit RGB or RGBA PNG back (tests compare frames through it).
bool ReadPng(const std::string& path, FrameImage& image, std::string* error);

}  // namespace klv5
