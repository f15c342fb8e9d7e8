// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/issue_sources.h"

#include <cctype>

#include "platform/pc/host_files.h"
#include "tools/ansi_art.h"
#include "tools/coded_text.h"
#include "tools/source_limits.h"

namespace klv5 {
namespace {

// Turns the source files of pages, loading screens and articles into rows of 160 bytes. The file's
// extension, compared in lower case, picks the way: a .bin file is taken as raw rows once its size
// fits, while .ans, .ansi and .txt go through ReadArt to a canvas, from which a window of rows is
// taken. Pages and loading screens share ReadScreen and differ in their row count; articles have
// no fixed one.
std::string Extension(const std::string& path) {
  const auto dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: art.d/screen has no extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The cells of a text-art file: ANSI art or coded text, by the file's extension.
std::optional<TextCanvas> ReadArt(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  const std::string ext = Extension(path);
  if (ext == "ans" || ext == "ansi") return ReadAnsiArt(bytes).canvas;
  if (ext == "txt") {
    std::string where;
    auto canvas = ReadCodedText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &where);
    if (!canvas && error) *error = path + ":" + where;
    return canvas;
  }
  if (error) *error = path + ": unknown kind of file (want .ans, .txt or .bin)";
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ReadScreen(const std::string& path, int rows, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadRegularFile(path, bytes, kScreenSourceLimit).Report(error)) return std::nullopt;
  const std::size_t size = std::size_t(rows) * 160;
  if (Extension(path) == "bin") {
    if (bytes.size() != size) {
      if (error) *error = path + ": " + std::to_string(bytes.size()) + " bytes; a raw screen of " +
                          std::to_string(rows) + " rows is " + std::to_string(size);
      return std::nullopt;
    }
    return bytes;
  }
  auto canvas = ReadArt(path, bytes, error);
  if (!canvas) return std::nullopt;
  // Too many lines are an error in coded text, but ANSI art longer than the screen is cut to its
  // first rows.
  if (canvas->Rows() > rows && Extension(path) == "txt") {
    if (error) *error = path + ": " + std::to_string(canvas->Rows()) + " lines; a screen has " + std::to_string(rows);
    return std::nullopt;
  }
  return canvas->Window(0, rows);
}

}  // namespace

// A raw page is exactly 25 * 160 = 4,000 bytes.
std::optional<std::vector<std::uint8_t>> ReadPageSource(const std::string& path, std::string* error) {
  return ReadScreen(path, 25, error);
}

std::optional<std::vector<std::uint8_t>> ReadLoadingScreenSource(const std::string& path, std::string* error) {
  return ReadScreen(path, 22, error);
}

std::optional<std::vector<std::uint8_t>> ReadArticleSource(const std::string& path, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadRegularFile(path, bytes, kArticleSourceLimit).Report(error)) return std::nullopt;
  if (Extension(path) == "bin") {
    if (bytes.size() % 160 != 0) {
      if (error) *error = path + ": " + std::to_string(bytes.size()) + " bytes is not a whole number of 160-byte lines";
      return std::nullopt;
    }
    return bytes;
  }
  auto canvas = ReadArt(path, bytes, error);
  if (!canvas) return std::nullopt;
  // The pagers never show an article's last line, so one row more is asked for: 40 rows of art
  // give 41, or 6,560 bytes, and all 40 can be seen. A .bin file gets no such row and must bring
  // its own.
  return canvas->Window(0, canvas->Rows() + 1);
}

}  // namespace klv5
