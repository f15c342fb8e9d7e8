// SPDX-License-Identifier: GPL-2.0-or-later
// The content file's part of the run's state: the stream, the header and the article index
// that the start-up loads, and the scratch buffer. ContentStream(), TheContentHeader(),
// TheArticleIndex() and ScratchBuffer() reach the installed one.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "content/content_file.h"
#include "content/scratch_buffer.h"

namespace klv5 {

struct ContentState {
  ContentState() = default;
  // A stream still open when the run ends (after an error exit) is closed, as DOS closes a
  // program's files when it ends; the file itself is left to the DOS layer.
  ~ContentState() {
    if (ContentStream) std::fclose(ContentStream);
  }
  ContentState(const ContentState&) = delete;
  ContentState& operator=(const ContentState&) = delete;

  std::FILE* ContentStream = nullptr;  // klv5.tmp open for reading, from the unpacking on
  klv5::ContentHeader ContentHeader;
  klv5::ArticleIndex ArticleIndex{};
  // All zero at start, as at program start: a short read leaves what the buffer held.
  std::array<std::uint8_t, kScratchBufferSize> ScratchBuffer{};
};

}  // namespace klv5
