// SPDX-License-Identifier: GPL-2.0-or-later
// The character encodings of text sources: UTF-8 or code page 437, as the manifest states
// it or as the bytes show it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace klv5 {

enum class TextEncoding {
  Unstated,  // the manifest says nothing: the bytes decide
  Utf8,
  Cp437,
};

// The encoding a manifest names: "utf-8" or "cp437", in any case; nothing for another name.
std::optional<TextEncoding> ParseTextEncoding(std::string_view name);

// What the bytes say about UTF-8: whether every sequence is well formed (no overlong form,
// no surrogate, nothing past U+10FFFF) and where the first sequence of more than one byte
// and the first broken one stand (npos when there is none). A byte order mark counts as a
// character beyond ASCII.
struct Utf8Survey {
  std::size_t firstMultibyte = std::string_view::npos;
  std::size_t firstBroken = std::string_view::npos;
  std::size_t firstWithoutCp437 = std::string_view::npos;  // a character beyond ASCII with no code page 437 form
  bool Valid() const { return firstBroken == std::string_view::npos; }
  // Well-formed UTF-8 with characters beyond ASCII: code page 437 art with more than a few
  // bytes from 80h on is almost never that by chance.
  bool LooksLikeUtf8() const { return Valid() && firstMultibyte != std::string_view::npos; }
  // And every such character has a code page 437 form (the byte order mark aside): the
  // bytes read as UTF-8 text that code page 437 can show.
  bool ReadsAsCp437ableUtf8() const { return LooksLikeUtf8() && firstWithoutCp437 == std::string_view::npos; }
};
Utf8Survey SurveyUtf8(std::string_view bytes);

// "LINE:COLUMN" of the byte at `offset`, both from 1; the column counts characters, decoded
// as UTF-8 when `utf8`, else one a byte.
std::string TextPlace(std::string_view bytes, std::size_t offset, bool utf8);

// Code page 437 text as UTF-8, line breaks (LF, CR) kept: each other byte becomes the
// character it shows as on screen (01h a smiley, 09h a ring, B0h a light shade, ...).
std::string Cp437TextToUtf8(std::string_view cp437);

}  // namespace klv5
