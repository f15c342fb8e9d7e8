// SPDX-License-Identifier: GPL-2.0-or-later
// Saving an article to the next free klvsave0.bin ... klvsave9.bin.
#pragma once

#include <cstdint>

namespace klv5 {

// Copies the content file's bytes [start, end) in 160-byte lines into the first free save
// file and shows a box in the middle of the screen naming it, or saying that all ten names
// are taken or that the file could not be written. A name is free only when no file of it
// exists in any case; it is taken by creating it exclusively, so nothing is overwritten, and
// a file that could not be written whole is removed again. The box stays until the pager
// draws over it.
void SaveArticle(std::uint32_t start, std::uint32_t end);

}  // namespace klv5
