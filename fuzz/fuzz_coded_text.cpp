// SPDX-License-Identifier: GPL-2.0-or-later
// |NN-coded text (.txt) as klvpack reads pages and articles: any bytes as the file. A text
// that is taken gives one 80-cell row a line; one that is refused says "LINE:COLUMN: what"
// with a line of the text. The same text with CR LF line ends, or after a byte order mark,
// gives the same cells or the same message.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "tools/formats/coded_text.h"

namespace {

constexpr const char* kTarget = "fuzz_coded_text";

// Lines as the reader counts them: a last line without its line feed counts too.
int LineCount(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines + (!text.empty() && text.back() != '\n');
}

// The line number of a "LINE:COLUMN: what" message, or 0 when it is not one.
int MessageLine(const std::string& message) {
  std::size_t i = 0;
  int line = 0, column = 0;
  while (i < message.size() && message[i] >= '0' && message[i] <= '9' && line < 1000000)
    line = line * 10 + (message[i++] - '0');
  if (i == 0 || i >= message.size() || message[i++] != ':') return 0;
  const std::size_t columnAt = i;
  while (i < message.size() && message[i] >= '0' && message[i] <= '9' && column < 1000000)
    column = column * 10 + (message[i++] - '0');
  if (i == columnAt || column < 1 || message.compare(i, 2, ": ") != 0 || i + 2 >= message.size()) return 0;
  return line;
}

struct Result {
  std::optional<klv5::TextCanvas> canvas;
  std::string error;
};

Result Read(std::string_view text) {
  Result r;
  r.canvas = klv5::ReadCodedText(text, &r.error);
  return r;
}

void CheckSame(const Result& a, const Result& b, const char* how) {
  klv5::fuzz::Check(a.canvas.has_value() == b.canvas.has_value(), kTarget,
                    std::string(how) + " changes whether the text is taken");
  if (a.canvas) {
    klv5::fuzz::Check(a.canvas->cells == b.canvas->cells, kTarget, std::string(how) + " changes the cells");
  } else {
    klv5::fuzz::Check(a.error == b.error, kTarget,
                      std::string(how) + " changes the message '" + a.error + "' to '" + b.error + "'");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using klv5::fuzz::Check;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Result plain = Read(text);
  const int lines = LineCount(text);
  if (plain.canvas) {
    Check(plain.canvas->width == 80, kTarget, "the canvas is not 80 columns wide");
    Check(plain.canvas->Rows() == lines, kTarget,
          std::to_string(lines) + " lines gave " + std::to_string(plain.canvas->Rows()) + " rows");
  } else {
    const int line = MessageLine(plain.error);
    Check(line >= 1 && line <= lines, kTarget, "the message '" + plain.error + "' names no line of the text");
  }

  if (text.find('\r') == std::string_view::npos) {
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    CheckSame(plain, Read(crlf), "CR LF line ends");
  }
  if (text.substr(0, 3) != "\xEF\xBB\xBF")
    CheckSame(plain, Read("\xEF\xBB\xBF" + std::string(text)), "a byte order mark");
  return 0;
}
