// SPDX-License-Identifier: GPL-2.0-or-later
// The most the toolkit reads of each kind of file: far more than any real file of its kind,
// so that a wrong name (a disk image, a device behind a link) is refused, by its kind and
// limit, before it fills memory.
#pragma once

#include <cstdint>

#include "music/module_image.h"
#include "platform/host/host_files.h"

namespace klv5 {

inline constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;

// A manifest lists a few dozen files and menus.
inline constexpr SizeLimit kManifestLimit{4 * kMiB, "an issue manifest"};
// One screen of text art, or of raw cells (4000 bytes), SAUCE record and all.
inline constexpr SizeLimit kScreenSourceLimit{4 * kMiB, "a page"};
// An article of a million lines of raw cells is 160 MB.
inline constexpr SizeLimit kArticleSourceLimit{256 * kMiB, "an article"};
// Tracker modules: samples are what is large, and a module image holds at most 16 MiB of them.
inline constexpr SizeLimit kTrackerModuleLimit{64 * kMiB, "a tracker module"};
inline constexpr SizeLimit kModuleImageSourceLimit{kModuleImageLimit, "a module image"};
// A PSF font of 512 glyphs with its Unicode table is a few KiB (packed or not).
inline constexpr SizeLimit kFontLimit{1 * kMiB, "a font"};
// The intro's pictures are 320 x 200 and 160 x 61.
inline constexpr SizeLimit kPictureLimit{16 * kMiB, "a picture"};
// The reader program that `brand` copies.
inline constexpr SizeLimit kReaderProgramLimit{256 * kMiB, "the reader program"};
// A packed content file: a content file holds less than 2 GiB, and text art packs to a
// fraction of its size.
inline constexpr SizeLimit kPackedContentLimit{2048 * kMiB, "a packed content file"};

}  // namespace klv5
