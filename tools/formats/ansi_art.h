// SPDX-License-Identifier: GPL-2.0-or-later
// ANSI art (.ans): code page 437 text with CSI escape sequences, as DOS ANSI art tools wrote
// it, with an optional SAUCE record at its end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/formats/text_canvas.h"

namespace klv5 {

struct SauceRecord {
  std::string title, author, group, date;
  std::uint8_t dataType = 0, fileType = 0;
  std::uint16_t width = 0, height = 0;  // TInfo1, TInfo2 of character files
  std::uint8_t flags = 0;               // bit 0: iCE colours (bright backgrounds, no blink)
  std::string fontName;                 // TInfoS: "IBM VGA" and the like
  bool IceColours() const { return (flags & 1) != 0; }
  // An IBM font named with no code page, or with 437: the art's bytes are code page 437.
  bool DeclaresCodePage437() const;
};

// The bytes at the end of `file` that are its SAUCE record and the comments before it; 0
// when it has none.
std::size_t SauceBytes(const std::vector<std::uint8_t>& file);

// The SAUCE record at the end of `file`, when it has one.
std::optional<SauceRecord> ReadSauce(const std::vector<std::uint8_t>& file);

struct AnsiArt {
  TextCanvas canvas;
  std::optional<SauceRecord> sauce;
  bool iceColours = false;  // attribute bit 7 means a bright background
};

// Draws the art: SGR colours (bold = bright foreground, blink = bit 7), cursor movement and
// position, save and restore, clear screen and line; text wraps at the width (80, or the
// SAUCE width). Reading stops at the end-of-file character 1Ah or at the SAUCE record.
AnsiArt ReadAnsiArt(const std::vector<std::uint8_t>& file);

// The same for art saved as UTF-8: each character is drawn as its code page 437 code. On a
// character with none: nothing, and *error says "LINE:COLUMN: what" (the column counts
// characters of the file's line).
std::optional<AnsiArt> ReadUtf8AnsiArt(const std::vector<std::uint8_t>& file, std::string* error);

// Writes cells (rows of 80) as ANSI art with a SAUCE record that names the IBM VGA font:
// one SGR sequence where the attribute changes, each row on a line of its own (the spaces
// that fill it to its end cleared in their colour; a character in column 80 written first,
// so that no row wraps into the next), a line break after it. Every cell reads back as it
// was, and the art has as many rows as the cells. Cells whose character is a control the art
// cannot hold hold a space.
// With `keepNulAndEscape` the 00h and 1Bh cells stay as they are, for ReadAnsiArt to take
// back cell for cell (an escape is then never followed by a '['; other programs may show
// them differently).
// The SAUCE record's title and author are code page 437, cut to their 35 and 20 bytes.
std::vector<std::uint8_t> WriteAnsiArt(const std::vector<std::uint8_t>& cells, int rows, const std::string& title,
                                       bool iceColours, bool keepNulAndEscape = false, const std::string& author = {});

}  // namespace klv5
