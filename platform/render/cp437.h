// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 437, the PC's text character set, and Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace klv5 {

// The Unicode character a code page 437 code shows as on screen: 01h-1Fh and 7Fh as their
// glyphs (smileys, card suits, arrows, house), 00h as a space, FFh as a no-break space.
char32_t Cp437ToUnicode(std::uint8_t code);

// The code page 437 code of a Unicode character, when it has one. Printable ASCII maps to
// itself; control characters 00h-1Fh and 7Fh have no form (the glyph forms above do).
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

void AppendUtf8(std::string& out, char32_t ch);
std::string Cp437ToUtf8(std::string_view cp437);

// The next character of UTF-8 text at `i` (which moves past it); U+FFFD for a broken sequence.
char32_t NextUtf8(std::string_view utf8, std::size_t& i);

// UTF-8 text as code page 437 bytes; nothing when a character has no code page 437 form
// (*bad then gives its index among the characters, from 0).
std::optional<std::string> Utf8ToCp437(std::string_view utf8, std::size_t* bad = nullptr);

}  // namespace klv5
