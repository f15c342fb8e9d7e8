// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/text_encoding.h"

#include <cctype>

#include "platform/render/cp437.h"

namespace klv5 {
namespace {

// The length of the well-formed UTF-8 sequence at `i`, or 0.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  // Reads without a bounds check, so `i` must lie inside the text.
  const unsigned char b0 = b(0);
  if (b0 < 0x80) return 1;
  std::size_t n;
  // Narrowed for four lead bytes: E0h and F0h would otherwise allow overlong forms, EDh surrogates
  // and F4h values past U+10FFFF. So ED A0 80, which would be U+D800, is refused.
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) n = 2;
  else if (b0 >= 0xE0 && b0 <= 0xEF) n = 3, lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
  else if (b0 >= 0xF0 && b0 <= 0xF4) n = 4, lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  // The length is tested before the second byte is read, so a sequence cut off by the end of the
  // text counts as broken.
  if (i + n > s.size() || b(1) < lo || b(1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((b(k) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

// Never gives Unstated: an unknown name, even "utf8" without its hyphen, gives nothing.
std::optional<TextEncoding> ParseTextEncoding(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "utf-8") return TextEncoding::Utf8;
  if (lower == "cp437") return TextEncoding::Cp437;
  return std::nullopt;
}

Utf8Survey SurveyUtf8(std::string_view s) {
  Utf8Survey survey;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = SequenceLength(s, i);
    if (n == 0) {
      // The survey ends here, so the other two offsets speak only for the text before the broken
      // byte.
      survey.firstBroken = i;
      break;
    }
    if (n > 1) {
      if (survey.firstMultibyte == std::string_view::npos) survey.firstMultibyte = i;
      // NextUtf8 moves a copy; the loop itself steps by the length found above.
      std::size_t at = i;
      const char32_t ch = NextUtf8(s, at);
      // A byte order mark still counts as the first multibyte character, but not as one that code
      // page 437 lacks.
      if (ch != 0xFEFF && !UnicodeToCp437(ch) && survey.firstWithoutCp437 == std::string_view::npos)
        survey.firstWithoutCp437 = i;
    }
    i += n;
  }
  return survey;
}

std::string TextPlace(std::string_view s, std::size_t offset, bool utf8) {
  int line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < s.size();) {
    if (s[i] == '\n') {
      ++line, column = 1, ++i;
      continue;
    }
    const std::size_t n = utf8 ? SequenceLength(s, i) : 1;
    // A broken byte counts as one character, which also keeps the loop moving. In "x", LF, "éy"
    // the y is at offset 4: 2:2 as UTF-8, 2:3 by bytes.
    i += n ? n : 1;
    ++column;
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

std::string Cp437TextToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char c : cp437) {
    // Kept as they are, since the table would turn them into the symbols of codes 0Ah and 0Dh.
    if (c == '\n' || c == '\r') out += c;
    else AppendUtf8(out, Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  }
  return out;
}

}  // namespace klv5
