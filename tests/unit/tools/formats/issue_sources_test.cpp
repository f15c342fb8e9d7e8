// SPDX-License-Identifier: GPL-2.0-or-later
// Sources judged by their bytes rather than their names: pictures, archives and programs
// named .ans or .txt are refused with what they are; UTF-8 and code page 437 text art are
// told apart, or held to the encoding the manifest states; and a font that leaves the
// pager bar's glyphs as letters is warned of.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "content/content_layout.h"
#include "platform/pc/rom_font.h"
#include "platform/render/cp437.h"
#include "platform/render/png_writer.h"
#include "tests/support/process.h"
#include "tools/assemble/issue_build.h"
#include "tools/formats/ansi_art.h"
#include "tools/formats/issue_sources.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

std::string Str(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A ZIP archive holding one stored file.
std::string ZipOf(const std::string& name, const std::string& data) {
  const std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
  std::string out;
  const auto u16 = [&](unsigned v) { out += char(v & 0xFF), out += char(v >> 8); };
  const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  out += "PK\x03\x04";
  u16(10), u16(0), u16(0), u16(0), u16(0), u32(crc), u32(std::uint32_t(data.size())), u32(std::uint32_t(data.size()));
  u16(unsigned(name.size())), u16(0);
  out += name + data;
  const std::uint32_t directory = std::uint32_t(out.size());
  out += "PK\x01\x02";
  u16(10), u16(10), u16(0), u16(0), u16(0), u16(0), u32(crc), u32(std::uint32_t(data.size())),
      u32(std::uint32_t(data.size()));
  u16(unsigned(name.size())), u16(0), u16(0), u16(0), u16(0), u32(0), u32(0);
  out += name;
  const std::uint32_t directorySize = std::uint32_t(out.size()) - directory;
  out += "PK\x05\x06";
  u16(0), u16(0), u16(1), u16(1), u32(directorySize), u32(directory), u16(0);
  return out;
}

std::string Gzip(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);  // 31: a gzip wrapper
  std::string out(data.size() + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Png() {
  const TempDir dir("png");
  FrameImage img;
  img.width = img.height = 2;
  img.pixels = {0, 0xFFFFFF, 0xFF0000, 0x0000FF};
  std::string error;
  EXPECT_TRUE(WritePng((dir / "a.png").string(), img, &error)) << error;
  return ReadFile(dir / "a.png");
}

// A 128-byte SAUCE record for 80-column ANSI art, naming `font` (empty: none).
std::string Sauce(const std::string& font) {
  std::string r(128, '\0');
  std::memcpy(r.data(), "SAUCE00", 7);
  r[94] = 1, r[95] = 1, r[96] = 80;
  std::memcpy(r.data() + 106, font.data(), font.size());
  return r;
}

// Row `row` (from 0) of a page's cells: its characters, as code page 437.
std::string Characters(const std::vector<std::uint8_t>& page, int row, std::size_t count) {
  std::string s;
  for (std::size_t c = 0; c < count; ++c) s += char(page[(std::size_t(row) * 80 + c) * 2]);
  return s;
}

// Reading one page source as the manifest would have it read.
struct Read {
  std::optional<std::vector<std::uint8_t>> page;
  std::string error;
};
Read ReadPage(const TempDir& dir, const std::string& name, const std::string& bytes, TextEncoding encoding) {
  test::WriteFile(dir / name, bytes);
  Read r;
  r.page = ReadPageSource((dir / name).string(), &r.error, encoding);
  return r;
}

const std::string kNoCp437Hint =
    " (the file reads as UTF-8; code page 437 art says encoding = \"cp437\" in the manifest)";

// Which encoding a .ans or .txt is read in, when the manifest states one and when it states
// none, and what is refused: the first characters of row 1 (code page 437) or the error.
TEST(TextSourceEncoding, UnicodeAndCodePage437AreToldApartOrHeldToTheManifest) {
  using E = TextEncoding;
  struct Case {
    std::string file, bytes;
    E encoding;
    std::string row1, error;  // one of them
  };
  const std::string sauced = "\xC2\xB0\x1A" + Sauce("IBM VGA");  // "┬░" in code page 437, "°" in UTF-8
  const Case cases[] = {
      {"utf8.ans", "\x1b[1;33m▄▄░▒▓█═\x1b[0m x", E::Unstated, "\xDC\xDC\xB0\xB1\xB2\xDB\xCD x", ""},
      {"mark.ans", "\xEF\xBB\xBF▄x", E::Unstated, "\xDCx", ""},
      {"cp437.ans", "\x1b[31m\xDC\xDC\xB0 x", E::Unstated, "\xDC\xDC\xB0 x", ""},
      // Characters whose code page 437 codes are the controls of ANSI art are drawn, not obeyed.
      {"arrows.ans", "→←◙♪○x", E::Unstated, "\x1A\x1B\x0A\x0D\x09x", ""},
      {"stated.ans", "▄x", E::Utf8, "\xDCx", ""},
      // Code page 437 that happens to be well-formed UTF-8 ("█▓" is U+06F2), as the manifest states it.
      {"chance.ans", "ok\xDB\xB2", E::Unstated, "",
       "chance.ans:1:3: character U+06F2 has no code page 437 form" + kNoCp437Hint},
      {"chance.ans", "ok\xDB\xB2", E::Cp437, "ok\xDB\xB2", ""},
      // A SAUCE record naming an IBM font settles code page 437; without one, the bytes decide.
      {"sauced.ans", sauced, E::Unstated, "\xC2\xB0", ""},
      {"bare.ans", "\xC2\xB0", E::Unstated, "\xF8", ""},
      {"snow.ans", "ab\r\ncd☃", E::Unstated, "",
       "snow.ans:2:3: character U+2603 has no code page 437 form" + kNoCp437Hint},
      {"stated.ans", "x\n\x1b[1m▄▄", E::Cp437, "",
       "stated.ans:2:5: the file is UTF-8 (U+2584 here), but the manifest says code page 437 (encoding = \"cp437\"): "
       "save it in code page 437, or say encoding = \"utf-8\""},
      {"forced.ans", "ab\xDC\xDC", E::Utf8, "",
       "forced.ans:1:3: byte DCh is not UTF-8, and the manifest says the file is (encoding = \"utf-8\")"},
      {"utf8.txt", "|14▄▄ ü", E::Unstated, "\xDC\xDC \x81", ""},
      {"utf8.txt", "|14▄▄ ü", E::Cp437, "",
       "utf8.txt:1:4: the file is UTF-8 (U+2584 here), but the manifest says code page 437"},
      {"dos.txt", "|14\xDC\xDC\xB0 \x01\t|07\r\nnext\r\n\x1A", E::Cp437, "\xDC\xDC\xB0 \x01\x09", ""},
      {"dos.txt", "|14\xDC\xDC\xB0", E::Unstated, "",
       "dos.txt:1:4: byte DCh is not UTF-8; text is read as UTF-8 unless the manifest says encoding = \"cp437\""},
      {"dos.txt", "|14\xDC\xDC\xB0", E::Utf8, "",
       "dos.txt:1:4: byte DCh is not UTF-8, and the manifest says the file is"},
      {"snow.txt", "ok ☃", E::Unstated, "", "snow.txt:1:4: character U+2603 has no code page 437 form"},
  };
  const TempDir dir("encoding");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.bytes);
    const Read r = ReadPage(dir, c.file, c.bytes, c.encoding);
    if (c.error.empty()) {
      ASSERT_TRUE(r.page) << r.error;
      EXPECT_EQ(Characters(*r.page, 0, c.row1.size()), c.row1);
    } else {
      EXPECT_FALSE(r.page);
      const std::string want = (dir / c.file).string() + c.error.substr(c.file.size());
      EXPECT_EQ(r.error.substr(0, want.size()), want);
    }
  }
}

// UTF-8 art and the same art in code page 437 give the same cells, colours and all; text in
// code page 437 ends at the DOS end-of-file character, as its editors wrote it.
TEST(TextSourceEncoding, TheSameArtInEitherEncodingGivesTheSamePage) {
  const TempDir dir("same");
  const std::string art = "\x1b[1;33;44m▄▀ ░▒▓\x1b[0m\r\n\x1b[5;32m═╬═ ☺♥\x1b[2;10H·";
  const std::string cp437 =
      "\x1b[1;33;44m\xDC\xDF \xB0\xB1\xB2\x1b[0m\r\n\x1b[5;32m\xCD\xCE\xCD \x01\x03\x1b[2;10H\xFA";
  const Read utf8 = ReadPage(dir, "u.ans", art, TextEncoding::Unstated);
  const Read dos = ReadPage(dir, "d.ans", cp437, TextEncoding::Unstated);
  ASSERT_TRUE(utf8.page) << utf8.error;
  ASSERT_TRUE(dos.page) << dos.error;
  EXPECT_EQ(*utf8.page, *dos.page);
  EXPECT_EQ(Characters(*dos.page, 1, 10), "\xCD\xCE\xCD \x01\x03   \xFA");

  const Read text = ReadPage(dir, "d.txt", "|15|17\xDC\xDF\r\nrow 2\r\n\x1Arow 3?", TextEncoding::Cp437);
  const Read same = ReadPage(dir, "u.txt", "|15|17▄▀\nrow 2\n", TextEncoding::Unstated);
  ASSERT_TRUE(text.page) << text.error;
  ASSERT_TRUE(same.page) << same.error;
  EXPECT_EQ(*text.page, *same.page);
  EXPECT_EQ((*text.page)[1], 0x1F);
  EXPECT_EQ(Characters(*text.page, 2, 5), "     ");
}

// What klvpack export writes as ANSI art reads back as the cells it was written from, even
// where its code page 437 bytes are well-formed UTF-8: its SAUCE record names the IBM font.
TEST(TextSourceEncoding, ExportedAnsiArtReadsBackCellForCell) {
  std::vector<std::uint8_t> cells(25 * 160);
  for (std::size_t i = 0; i < cells.size(); i += 2) cells[i] = ' ', cells[i + 1] = 0x07;
  const std::string row = "\xC2\xB0 \xC4\xB3 \xE2\x96\x84";  // "°", "ĳ" and "▄" when read as UTF-8
  for (std::size_t i = 0; i < row.size(); ++i) cells[i * 2] = std::uint8_t(row[i]);
  const std::vector<std::uint8_t> art = WriteAnsiArt(cells, 25, "page", false);
  ASSERT_TRUE(ReadSauce(art));
  EXPECT_TRUE(ReadSauce(art)->DeclaresCodePage437());
  const TempDir dir("export");
  const Read r = ReadPage(dir, "page.ans", Str(art), TextEncoding::Unstated);
  ASSERT_TRUE(r.page) << r.error;
  EXPECT_EQ(*r.page, cells);
}

// Real ANSI art that no one here wrote: none of it is taken for UTF-8 or for binary data,
// though one file carries an earlier file's SAUCE record, NUL bytes and all, in its middle.
TEST(TextSourceEncoding, RealCodePage437ArtIsReadAsItStands) {
  const fs::path examples = "/usr/share/doc/ansilove/examples";
  if (!fs::exists(examples)) GTEST_SKIP() << "ansilove's examples are not installed";
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(examples)) {
    if (e.path().extension() != ".ans") continue;
    SCOPED_TRACE(e.path().string());
    ++files;
    const std::string bytes = ReadFile(e.path());
    std::string error;
    const auto page = ReadPageSource(e.path().string(), &error);
    ASSERT_TRUE(page) << error;
    EXPECT_EQ(*page, ReadAnsiArt(std::vector<std::uint8_t>(bytes.begin(), bytes.end())).canvas.Window(0, 25));
  }
  EXPECT_GT(files, 0);
}

// A small source tree: nine text pages, an article, the intro pictures and a font, with a
// manifest that tests vary.
class ContentSources : public ::testing::Test {
 protected:
  ContentSources() : dir_("sources") {
    for (int p = 1; p <= 9; ++p) test::WriteFile(src("p" + std::to_string(p) + ".txt"), "page " + std::to_string(p));
    test::WriteFile(src("a.txt"), std::string(20 * 4, 'x'));
    const auto picture = [&](const std::string& name, int w, int h) {
      FrameImage img;
      img.width = w, img.height = h;
      img.pixels.assign(std::size_t(w * h), 0x102030);
      std::string error;
      ASSERT_TRUE(WritePng(src(name).string(), img, &error)) << error;
    };
    picture("picture.png", 320, 200);
    picture("logo.png", 160, 61);
    test::WriteFile(src("font.psf"), Psf1(true, kRomFont8x16));
  }
  fs::path src(const std::string& name) const { return dir_ / "src" / name; }

  // A PSF1 font of the 256 glyphs, with a Unicode table of code page 437 or without one.
  static std::string Psf1(bool table, const std::array<std::uint8_t, 4096>& glyphs) {
    std::string f = {'\x36', '\x04', char(table ? 0x02 : 0x00), '\x10'};
    f.append(glyphs.begin(), glyphs.end());
    if (table) {
      for (int c = 0; c < 256; ++c) {
        const char32_t u = Cp437ToUnicode(std::uint8_t(c));
        f += char(u & 0xFF), f += char(u >> 8), f += '\xFF', f += '\xFF';
      }
    }
    return f;
  }

  struct Manifest {
    std::string top;
    std::array<std::string, 9> pages = {"p1.txt", "p2.txt", "p3.txt", "p4.txt", "p5.txt",
                                        "p6.txt", "p7.txt", "p8.txt", "p9.txt"};
    std::string glyphs, article = "a.txt", articleKeys;
  };
  static std::string Text(const Manifest& m) {
    std::string pages;
    for (const std::string& p : m.pages) pages += (pages.empty() ? "" : ", ") + (p[0] == '{' ? p : "\"" + p + "\"");
    return m.top + "\npages = [" + pages +
           "]\n"
           "[font]\nfile = \"font.psf\"\n" +
           m.glyphs +
           "\n[intro]\npicture = \"picture.png\"\nlogo = \"logo.png\"\n"
           "[[article]]\nname = \"a\"\nkind = \"framed\"\nfile = \"" +
           m.article + "\"\n" + m.articleKeys +
           "\n[[menu]]\nname = \"main\"\npage = 1\ncolumn = 10\nrow = 5\n"
           "  [[menu.entry]]\n  label = \"|07 A\"\n  selected = \"|15 A\"\n  open = \"a\"\n";
  }
  std::optional<BuiltIssue> Build(const Manifest& m, std::string* error) {
    test::WriteFile(src("issue.toml"), Text(m));
    return BuildIssue((dir_ / "src").string(), error);
  }
  // The warnings of a build about the font.
  std::vector<std::string> FontWarnings(const Manifest& m) {
    std::string error;
    const auto built = Build(m, &error);
    EXPECT_TRUE(built) << error;
    std::vector<std::string> font;
    if (built)
      for (const std::string& w : built->warnings)
        if (w.find("font:") != std::string::npos) font.push_back(w);
    return font;
  }

  TempDir dir_;
};

// A page or an article named .ans or .txt whose bytes are a picture, an archive, a program
// or other binary data: the build fails with what the file is.
TEST_F(ContentSources, BinaryFilesNamedAsTextArtAreRefusedWithWhatTheyAre) {
  const std::string elf = ReadFile(KLVPACK).substr(0, 4096);
  struct Case {
    std::string file, bytes, error;  // the error's end
  };
  const Case cases[] = {
      {"p3.ans", Png(), "pages: page 3: @: this is a PNG picture, not ANSI art"},
      {"p3.txt", Png(), "pages: page 3: @: this is a PNG picture, not text"},
      {"a.ans", ZipOf("page.ans", "\x1b[1mhello"), "article 'a': file: @: this is a ZIP archive, not ANSI art"},
      {"a.txt", Gzip("some text that was packed"), "article 'a': file: @: this is gzip-compressed data, not text"},
      {"p3.ans", elf, "pages: page 3: @: this is a program (ELF), not ANSI art"},
      {"a.txt", std::string("\xFF\xFEh\0i\0", 6),
       "article 'a': file: @: this is UTF-16 text; save it as UTF-8 or code page 437"},
      {"p3.txt",
       std::string("p\0a\0g\0e\0 \0"
                   "3\0",
                   12),
       "pages: page 3: @: this is UTF-16 text; save it as UTF-8 or code page 437"},
      {"p3.ans", std::string("\x01\x02\x03\x04\x05\0\x07", 7),
       "pages: page 3: @: this is binary data (byte 00h at offset 5), not ANSI art"},
      // After the art's own SAUCE record, and in an earlier one, NUL bytes are no sign of binary data.
      {"p3.ans", "\x1b[1mfirst" + Sauce("") + "second\x1A" + Sauce("IBM VGA"), ""},
      {"p3.ans", "\x01\x02\x03\x04\x05\x06\x07 MZ RIFF \xDB\xDB\xB0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + ": " + c.error);
    Manifest m;
    if (c.file[0] == 'p') m.pages[2] = c.file;
    else m.article = c.file;
    test::WriteFile(src(c.file), c.bytes);
    std::string error;
    const auto built = Build(m, &error);
    fs::remove(src(c.file));
    test::WriteFile(src("p3.txt"), "page 3");
    test::WriteFile(src("a.txt"), std::string(20 * 4, 'x'));
    if (c.error.empty()) {
      EXPECT_TRUE(built) << error;
      continue;
    }
    EXPECT_FALSE(built);
    std::string want = c.error;
    want.replace(want.find('@'), 1, src(c.file).string());
    EXPECT_TRUE(error.size() >= want.size() && error.compare(error.size() - want.size(), want.size(), want) == 0)
        << "want: " << want << "\ngot:  " << error;
  }
  // A source of no kind the build reads says what it seems to be, too.
  test::WriteFile(src("p3.png"), Png());
  Manifest m;
  m.pages[2] = "p3.png";
  std::string error;
  EXPECT_FALSE(Build(m, &error));
  EXPECT_NE(error.find("p3.png: unknown kind of file (want .ans, .txt or .bin); it is a PNG picture"),
            std::string::npos)
      << error;
}

// `encoding` states the encoding of the text sources: at the top for all of them, in an
// article's table for its file, and in a page's own table, { file = ..., encoding = ... }.
TEST_F(ContentSources, TheManifestStatesEncodingsForAllSourcesOrEach) {
  test::WriteFile(src("p3.txt"), "|14\xDC\xDC dos");
  test::WriteFile(src("a.txt"), std::string(20, '\xB1') + "\r\n");
  test::WriteFile(src("p4.txt"), "▄ utf-8");
  std::string error;
  Manifest m;
  EXPECT_FALSE(Build(m, &error));
  EXPECT_NE(error.find("pages: page 3: "), std::string::npos) << error;
  EXPECT_NE(error.find("p3.txt:1:4: byte DCh is not UTF-8"), std::string::npos) << error;

  m.top = "encoding = \"cp437\"";
  EXPECT_FALSE(Build(m, &error));  // and page 4 is UTF-8
  EXPECT_NE(error.find("pages: page 4: "), std::string::npos) << error;
  EXPECT_NE(error.find("p4.txt:1:1: the file is UTF-8 (U+2584 here), but the manifest says code page 437"),
            std::string::npos)
      << error;

  // Page 4 in its own table, everything else as the top says.
  m.pages[3] = "{ file = \"p4.txt\", encoding = \"UTF-8\" }";
  auto built = Build(m, &error);
  ASSERT_TRUE(built) << error;
  EXPECT_EQ(built->content[PageOffset(3)], 0xDC);
  EXPECT_EQ(built->content[PageOffset(3) + 1], 0x0E);
  EXPECT_EQ(built->content[PageOffset(4)], 0xDC);
  EXPECT_EQ(built->content[kArticleRecordsOffset], 0xB1);

  // The article's own encoding over the top's; a name neither of the two, at its line.
  test::WriteFile(src("a.txt"), "░ utf-8\n");
  m.articleKeys = "encoding = \"utf-8\"";
  built = Build(m, &error);
  ASSERT_TRUE(built) << error;
  EXPECT_EQ(built->content[PageOffset(3)], 0xDC);
  EXPECT_EQ(built->content[kArticleRecordsOffset], 0xB0);
  m.articleKeys = "encoding = \"latin-1\"";
  EXPECT_FALSE(Build(m, &error));
  EXPECT_NE(error.find("issue.toml:13:12: article 'a': encoding: must be 'utf-8' or 'cp437'"), std::string::npos)
      << error;
  m.articleKeys = "";
  m.top = "encoding = 437";
  EXPECT_FALSE(Build(m, &error));
  EXPECT_NE(error.find("issue.toml:1:12: 'encoding' must be a string, not a whole number"), std::string::npos) << error;
}

// The Ansi/2 pager draws its bar with glyphs 90h and 91h: a font that leaves either as the
// letter code page 437 has there (taken by character from its Unicode table, or the ROM's
// own glyph in a font without one) is warned of, at the manifest's line of the font.
TEST_F(ContentSources, AFontWithoutBarGlyphsIsWarnedOf) {
  std::string bead = "[font.glyphs]\n90 = [";
  for (int r = 0; r < 16; ++r)
    bead += std::string(r ? ", " : "") + "\"" + (r > 3 && r < 12 ? "########" : "........") + "\"";
  bead += "]\n";
  std::string track = bead;
  track.replace(track.find("90 ="), 4, "91 =");
  track = track.substr(track.find("91 ="));
  std::array<std::uint8_t, 4096> ownBar = kRomFont8x16;
  for (int r = 0; r < 16; ++r) ownBar[0x90 * 16 + std::size_t(r)] = 0xFF, ownBar[0x91 * 16 + std::size_t(r)] = 0x81;
  const std::string at = src("issue.toml").string() + ":4: font: ";
  const std::string both =
      at +
      "glyphs 90h and 91h hold the letters É and æ, not bar cells: the Ansi/2 pager bar will show those characters "
      "(draw the bar in [font.glyphs] 90 and 91)";
  struct Case {
    const char* what;
    std::string font, glyphs;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"a Unicode font", Psf1(true, kRomFont8x16), "", {both}},
      {"a Unicode font, 90h redrawn",
       Psf1(true, kRomFont8x16),
       bead,
       {at + "glyph 91h holds the letter æ, not bar cells: the Ansi/2 pager bar will show that character "
             "(draw the bar in [font.glyphs] 91)"}},
      {"a Unicode font, both redrawn", Psf1(true, kRomFont8x16), bead + track, {}},
      {"the ROM's glyphs, in order", Psf1(false, kRomFont8x16), "", {both}},
      {"a font of its own bar cells, in order", Psf1(false, ownBar), "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFile(src("font.psf"), c.font);
    Manifest m;
    m.glyphs = c.glyphs;
    EXPECT_EQ(FontWarnings(m), c.warnings);
  }
  // klvpack build prints it and builds all the same.
  test::WriteFile(src("font.psf"), Psf1(true, kRomFont8x16));
  test::WriteFile(src("issue.toml"), Text(Manifest{}));
  const auto r = test::RunProcess(KLVPACK, {"build", (dir_ / "src").string(), (dir_ / "out").string()}, dir_.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("klvpack: warning: " + both + "\n"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "out" / "klv5.dat"));
}

}  // namespace
}  // namespace klv5
