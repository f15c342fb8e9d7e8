// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/issue_sources.h"

#include <cctype>
#include <cstdio>

#include "platform/host/host_files.h"
#include "platform/render/cp437.h"
#include "tools/formats/ansi_art.h"
#include "tools/formats/coded_text.h"
#include "tools/formats/file_signature.h"
#include "tools/formats/source_limits.h"

namespace klv5 {
namespace {

// Turns the file an issue maker names into rows of screen cells, 160 bytes a row. The public
// readers load the file under a size limit; a .bin goes through on its length alone, and other
// extensions go to ReadArt. That refuses bytes that are no text, has ReadsAsUtf8 settle the
// encoding, and hands the file to the matching parser, whose canvas is then cut to the rows
// wanted. A failure returns nullopt and, if error is not null, a message that starts with the
// path.
std::string Extension(const std::string& path) {
  const auto dot = path.rfind('.');
  // A slash after the last dot means the dot belongs to a directory: "v1.2/page" has no extension.
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
  std::string ext = path.substr(dot + 1);
  // The cast matters: tolower is undefined for a negative char, which a byte of 80h or more can
  // be.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string Hex(std::uint8_t byte) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02Xh", unsigned(byte));
  return hex;
}

// `at` is a copy, so the caller's offset stays put. Short values are padded to four digits, as in
// U+00E9.
std::string CharacterName(std::string_view text, std::size_t at) {
  const char32_t ch = NextUtf8(text, at);
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", unsigned(ch));
  return name;
}

// Whether a text source is read as UTF-8: as the manifest says, when the bytes agree, or,
// when it says nothing, by the bytes (`drawn`, the part of the file that is drawn). Text is
// UTF-8; ANSI art is code page 437 unless it reads as UTF-8 or starts with a byte order
// mark, and a SAUCE record that names an IBM font settles it as code page 437.
std::optional<bool> ReadsAsUtf8(std::string_view drawn, bool ansi, const std::vector<std::uint8_t>& bytes,
                                TextEncoding encoding, std::string* why) {
  const Utf8Survey survey = SurveyUtf8(drawn);
  if (encoding == TextEncoding::Utf8) {
    // A stated UTF-8 is held to strictly: one broken byte refuses the file, and the message points
    // at the first.
    if (survey.Valid()) return true;
    *why = TextPlace(drawn, survey.firstBroken, true) + ": byte " + Hex(std::uint8_t(drawn[survey.firstBroken])) +
           " is not UTF-8, and the manifest says the file is (encoding = \"utf-8\")";
    return std::nullopt;
  }
  if (encoding == TextEncoding::Cp437) {
    if (!survey.ReadsAsCp437ableUtf8()) return false;
    *why = TextPlace(drawn, survey.firstMultibyte, true) + ": the file is UTF-8 (" +
           CharacterName(drawn, survey.firstMultibyte) +
           " here), but the manifest says code page 437 (encoding = \"cp437\"): save it in code page 437, "
           "or say encoding = \"utf-8\"";
    return std::nullopt;
  }
  // Unstated text gets no fallback to code page 437; only ANSI art is judged by its bytes below.
  if (!ansi) {
    if (survey.Valid()) return true;
    *why = TextPlace(drawn, survey.firstBroken, true) + ": byte " + Hex(std::uint8_t(drawn[survey.firstBroken])) +
           " is not UTF-8; text is read as UTF-8 unless the manifest says encoding = \"cp437\"";
    return std::nullopt;
  }
  // Tested before the SAUCE record, so a byte order mark wins even when the record names an IBM
  // font.
  if (drawn.substr(0, 3) == "\xEF\xBB\xBF") return true;
  if (const auto sauce = ReadSauce(bytes); sauce && sauce->DeclaresCodePage437()) return false;
  return survey.LooksLikeUtf8();
}

// The cells of a text-art file: ANSI art or coded text, by the file's extension, once its
// bytes are seen to be text, in the encoding that ReadsAsUtf8 settles.
std::optional<TextCanvas> ReadArt(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                  TextEncoding encoding, std::string* error) {
  const auto fail = [&](const std::string& what) -> std::optional<TextCanvas> {
    // A message that starts with a digit is taken to open with a place in the file and joins the
    // path without a space; others get one after the colon.
    if (error) *error = path + ":" + (what[0] >= '0' && what[0] <= '9' ? "" : " ") + what;
    return std::nullopt;
  };
  const std::string ext = Extension(path);
  const bool ansi = ext == "ans" || ext == "ansi";
  if (!ansi && ext != "txt") {
    const auto looks = DescribeNonText(bytes, SauceBytes(bytes));
    return fail("unknown kind of file (want .ans, .txt or .bin)" + (looks ? "; it is " + *looks : std::string()));
  }
  // Only ANSI art has a SAUCE record set aside. In a .txt those bytes count as content and are
  // checked with the rest.
  const std::size_t sauce = ansi ? SauceBytes(bytes) : 0;
  if (const auto looks = DescribeNonText(bytes, sauce)) {
    // A description with " text" in it means the content is text in some other form, so the advice
    // is to save it again rather than that the file is the wrong kind.
    if (looks->find(" text") != std::string::npos)
      return fail("this is " + *looks + "; save it as UTF-8 or code page 437");
    return fail("this is " + *looks + ", not " + (ansi ? "ANSI art" : "text"));
  }
  const std::string_view whole(reinterpret_cast<const char*>(bytes.data()), bytes.size() - sauce);
  // ANSI art ends at the end-of-file character; so does text in code page 437, as DOS
  // editors wrote it.
  const std::string_view untilEof = whole.substr(0, whole.find('\x1A'));
  std::string why;
  // Text not declared as code page 437 is surveyed whole, so a broken byte after a 1Ah still
  // refuses it.
  const auto utf8 =
      ReadsAsUtf8(ansi || encoding == TextEncoding::Cp437 ? untilEof : whole, ansi, bytes, encoding, &why);
  if (!utf8) return fail(why);
  if (ansi && !*utf8) return ReadAnsiArt(bytes).canvas;
  if (ansi) {
    auto art = ReadUtf8AnsiArt(bytes, &why);
    // Here UTF-8 was only inferred from the bytes, so the message also says how to overrule that.
    if (!art && encoding == TextEncoding::Unstated)
      why += " (the file reads as UTF-8; code page 437 art says encoding = \"cp437\" in the manifest)";
    if (!art) return fail(why);
    return art->canvas;
  }
  // Code page 437 text is converted first, so one parser serves both encodings. For text, *utf8 is
  // false only when the manifest says cp437, which is also when untilEof was the part surveyed.
  auto canvas = *utf8 ? ReadCodedText(whole, &why) : ReadCodedText(Cp437TextToUtf8(untilEof), &why);
  if (!canvas) return fail(why);
  return canvas;
}

std::optional<std::vector<std::uint8_t>> ReadScreen(const std::string& path, int rows, TextEncoding encoding,
                                                    std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadRegularFile(path, bytes, kScreenSourceLimit).Report(error)) return std::nullopt;
  // 25 rows make 4000 bytes, 22 rows make 3520.
  const std::size_t size = std::size_t(rows) * 160;
  if (Extension(path) == "bin") {
    if (bytes.size() != size) {
      if (error)
        *error = path + ": " + std::to_string(bytes.size()) + " bytes; a raw screen of " + std::to_string(rows) +
                 " rows is " + std::to_string(size);
      return std::nullopt;
    }
    return bytes;
  }
  auto canvas = ReadArt(path, bytes, encoding, error);
  if (!canvas) return std::nullopt;
  // Only text is refused for being too tall. ANSI art with more rows is cut to the first `rows` by
  // Window.
  if (canvas->Rows() > rows && Extension(path) == "txt") {
    if (error) *error = path + ": " + std::to_string(canvas->Rows()) + " lines; a screen has " + std::to_string(rows);
    return std::nullopt;
  }
  return canvas->Window(0, rows);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadPageSource(const std::string& path, std::string* error,
                                                        TextEncoding encoding) {
  return ReadScreen(path, 25, encoding, error);
}

std::optional<std::vector<std::uint8_t>> ReadLoadingScreenSource(const std::string& path, std::string* error,
                                                                 TextEncoding encoding) {
  return ReadScreen(path, 22, encoding, error);
}

// Unlike a screen, an article has no fixed height; only kArticleSourceLimit on the file bounds it.
std::optional<std::vector<std::uint8_t>> ReadArticleSource(const std::string& path, std::string* error,
                                                           TextEncoding encoding) {
  std::vector<std::uint8_t> bytes;
  if (!ReadRegularFile(path, bytes, kArticleSourceLimit).Report(error)) return std::nullopt;
  if (Extension(path) == "bin") {
    // 320 bytes pass as two lines and 330 are refused. Zero is a multiple of 160 too, so this test
    // lets an empty file through.
    if (bytes.size() % 160 != 0) {
      if (error) *error = path + ": " + std::to_string(bytes.size()) + " bytes is not a whole number of 160-byte lines";
      return std::nullopt;
    }
    return bytes;
  }
  auto canvas = ReadArt(path, bytes, encoding, error);
  if (!canvas) return std::nullopt;
  // Asking for one row past the canvas gives the blank last line: 40 rows of art come back as 41,
  // or 6560 bytes.
  return canvas->Window(0, canvas->Rows() + 1);
}

}  // namespace klv5
