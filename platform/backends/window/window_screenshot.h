// SPDX-License-Identifier: GPL-2.0-or-later
// Screenshots of the window: the current frame at its native size, as klvshotN.png.
#pragma once

#include <optional>
#include <string>

#include "platform/render/frame_image.h"

namespace klv5 {

// The file name of screenshot number n: klvshot1.png, klvshot2.png, ...
std::string ScreenshotName(int n);

// Writes `image` as a PNG into `dir` under the first name klvshotN.png (N from `*next`, or
// from 1) that does not exist yet. The name is taken with an exclusive create, so no file is
// ever replaced, even one that appears meanwhile. Returns the path written, and sets *next
// past it; nothing, with the reason in *error, when no name is free or the write fails.
std::optional<std::string> SaveScreenshot(const std::string& dir, const FrameImage& image, int* next,
                                          std::string* error);

}  // namespace klv5
