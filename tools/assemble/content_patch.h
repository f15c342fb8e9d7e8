// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes of a content file that its sources cannot express (unused menu slots, text after
// a field's closing 0 byte, the unused bytes of the tail, cells no ANSI art can hold), kept
// as a small text file that `klvpack build` writes over the content the sources give.
//
// One run of bytes a line, in hexadecimal, placed against what it belongs to so that a
// maker's later edits move it along: "head OFFSET HEX" from the start of the file (menus,
// pages, the article index), "article N OFFSET HEX" from the first byte of article N (or
// "article N -BACK HEX", BACK bytes before its end: its last line, which the pagers never
// show), and "tail OFFSET HEX" from the first byte of the blocks at the end. "extra N HEX"
// lines add bytes at the end of article N (a record that is not whole lines, which no
// source is); "gap HEX" lines add bytes between the last article and those blocks; "records
// HEX" lines replace every article's bytes, for a file whose articles do not follow each
// other in order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace klv5 {

struct PatchRun {
  enum class Place { Head, Article, Tail } place = Place::Head;
  int article = 0;
  std::uint32_t offset = 0;
  bool fromEnd = false;  // an article's run, `offset` bytes before the article's end
  std::vector<std::uint8_t> bytes;
};

struct ContentPatch {
  std::vector<PatchRun> runs;
  std::map<int, std::vector<std::uint8_t>> extras;  // article number -> bytes added at its end
  std::vector<std::uint8_t> gap;
  std::optional<std::vector<std::uint8_t>> records;
  bool Empty() const { return runs.empty() && extras.empty() && gap.empty() && !records; }
};

std::string FormatContentPatch(const ContentPatch& patch);

// *error says "LINE: what" on a fault.
std::optional<ContentPatch> ParseContentPatch(std::string_view text, std::string* error);

// Writes the patch over a content file as the sources built it; false with the reason when a
// run falls outside what it belongs to.
bool ApplyContentPatch(std::vector<std::uint8_t>& content, const ContentPatch& patch, std::string* error);

// The patch that turns `built` (a content file as the builder lays it out) into `original`.
// Both must be at least as long as the smallest content file.
ContentPatch DiffContent(const std::vector<std::uint8_t>& built, const std::vector<std::uint8_t>& original);

}  // namespace klv5
