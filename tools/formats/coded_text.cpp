// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/coded_text.h"

#include <cstdio>

#include "platform/render/cp437.h"

namespace klv5 {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<TextCanvas> ReadCodedText(std::string_view text, std::string* error) {
  TextCanvas canvas(80);
  // Set once for the whole text: a colour carries over into the following lines until another code
  // changes it.
  std::uint8_t attr = 0x07;
  int row = 0;
  std::size_t pos = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;  // a byte order mark
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    int column = 0;  // cells written on this row
    int charNo = 0;  // characters of the source line, for messages
    // An empty line puts no cell, so its row is asked for here.
    canvas.EnsureRows(row + 1);
    for (std::size_t i = 0; i < line.size();) {
      ++charNo;
      // A bar without two digits behind it is no code and is drawn as a character.
      if (line[i] == '|' && i + 2 < line.size() && IsDigit(line[i + 1]) && IsDigit(line[i + 2])) {
        const int value = (line[i + 1] - '0') * 10 + (line[i + 2] - '0');
        if (value < 16) {
          // Codes 00 to 15 replace the foreground and keep the background: |12 turns 17h into 1Ch.
          // Codes 16 to 23 do the reverse: |17 turns 07h into 17h.
          attr = std::uint8_t((attr & 0x70) | value);
        } else if (value < 24) {
          attr = std::uint8_t((attr & 0x8F) | ((value - 16) << 4));
        } else {
          if (error)
            *error = std::to_string(row + 1) + ":" + std::to_string(charNo) + ": colour code |" +
                     std::string(line.substr(i + 1, 2)) + " is not 00 to 23";
          return std::nullopt;
        }
        i += 3;
        charNo += 2;
        continue;
      }
      // NextUtf8 moves `i` past the character; the loop has no step of its own.
      const char32_t ch = NextUtf8(line, i);
      const auto code = UnicodeToCp437(ch);
      if (!code) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", unsigned(ch));
        if (error)
          *error = std::to_string(row + 1) + ":" + std::to_string(charNo) + ": character " + hex +
                   " has no code page 437 form";
        return std::nullopt;
      }
      // Checked before the cell is put: the 80th character fits and the 81st fails. Colour codes
      // take no column, so they may still follow a full row.
      if (column >= 80) {
        if (error)
          *error = std::to_string(row + 1) + ":" + std::to_string(charNo) + ": the line is longer than 80 columns";
        return std::nullopt;
      }
      canvas.Put(column++, row, *code, attr);
    }
    ++row;
    pos = end + 1;
    // A last line without a line break ends here. After a final line break `pos` equals the size
    // and the loop stops, so "a\n" gives one row, not two.
    if (end == text.size()) break;
  }
  return canvas;
}

}  // namespace klv5
