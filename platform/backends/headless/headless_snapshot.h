// SPDX-License-Identifier: GPL-2.0-or-later
// Where a headless run's snapshots go. On the host: NAME.png and NAME.txt in the dump
// directory. In the browser: to the page, which hands them to whoever drives it.
#pragma once

#include <string>

#include "platform/render/frame_renderer.h"

namespace klv5 {

// Keeps the frame and the text dump of the snapshot `name`; false with the reason in *error
// when they cannot be kept.
bool WriteSnapshot(const std::string& dumpDir, const std::string& name, const FrameImage& frame,
                   const std::string& text, std::string* error);

}  // namespace klv5
