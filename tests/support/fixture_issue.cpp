// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/fixture_issue.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/formats/lzhuf_encoder.h"

namespace klv5::test {
namespace {

void Put(std::vector<std::uint8_t>& cells, int width, int col, int row, std::uint8_t ch, std::uint8_t attr) {
  // Columns and rows count from 1: column 80 of row 25 gives (24 * 80 + 79) * 2 = 3998, the last
  // cell of a 4000-byte page.
  const std::size_t at = std::size_t((row - 1) * width + (col - 1)) * 2;
  if (at + 1 >= cells.size()) return;
  cells[at] = ch;
  cells[at + 1] = attr;
}

// Text longer than its row runs on into the next one; only what lies past the end of the buffer is
// dropped, by Put.
void PutText(std::vector<std::uint8_t>& cells, int width, int col, int row, std::string_view text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) Put(cells, width, col + int(i), row, std::uint8_t(text[i]), attr);
}

}  // namespace

std::vector<std::uint8_t> FramedPage(std::string_view title, std::uint8_t frame, int number) {
  std::vector<std::uint8_t> page(4000);
  for (std::size_t i = 0; i < page.size(); i += 2) {
    page[i] = 0xB0;  // light shade
    page[i + 1] = 0x01;
  }
  for (int c = 1; c <= 80; ++c) {
    Put(page, 80, c, 1, 0xCD, frame);
    Put(page, 80, c, 25, 0xCD, frame);
  }
  for (int r = 1; r <= 25; ++r) {
    Put(page, 80, 1, r, 0xBA, frame);
    Put(page, 80, 80, r, 0xBA, frame);
  }
  // The corners come last because both loops above have written edge characters there.
  Put(page, 80, 1, 1, 0xC9, frame);
  Put(page, 80, 80, 1, 0xBB, frame);
  Put(page, 80, 1, 25, 0xC8, frame);
  Put(page, 80, 80, 25, 0xBC, frame);
  // A title of 9 characters starts at column 41 - 4 = 37 and ends at 45.
  PutText(page, 80, 41 - int(title.size()) / 2, 2, title, 0x1F);
  PutText(page, 80, 72, 24, "page " + std::to_string(number), 0x17);
  return page;
}

std::vector<std::uint8_t> ArticleLines(int lines, std::string_view tag) {
  std::vector<std::uint8_t> out(std::size_t(lines) * 160);
  for (int n = 0; n < lines; ++n) {
    // A line of its own lets the bound check in Put cut a long tag, which would otherwise spill
    // into the next line.
    std::vector<std::uint8_t> line(160);
    const auto attr = std::uint8_t(0x08 | (n % 7 + 1));
    for (int c = 0; c < 80; ++c) {
      line[std::size_t(c) * 2] = ' ';
      line[std::size_t(c) * 2 + 1] = attr;
    }
    PutText(line, 80, 1, 1, std::string(tag) + " line " + std::to_string(n), attr);
    std::memcpy(&out[std::size_t(n) * 160], line.data(), 160);
  }
  return out;
}

ContentSource FixtureContent() {
  ContentSource c;
  const char* titles[9] = {"MAIN MENU", "MORE ARTICLES", "PAGE THREE",   "PAGE FOUR",   "SOUND SETUP",
                           "STATUS",    "ARTICLE FRAME", "SEE YOU SOON", "ANSI/2 FRAME"};
  for (int p = 0; p < 9; ++p) c.pages[std::size_t(p)] = FramedPage(titles[p], std::uint8_t(0x1B + p % 3), p + 1);
  auto entry = [](std::uint8_t kind, std::uint8_t target, std::string label, std::uint8_t row) {
    MenuEntrySource e;
    e.kind = kind;
    e.target = target;
    e.labelSelected = "|15|20 " + label + " |07|16";
    e.labelNormal = "|07 " + label + " ";
    e.infoLine1 = "|14" + label;
    e.infoLine2 = "|11fixture issue";
    e.column = 30;
    e.row = row;
    return e;
  };
  c.menus[0].page = 1;
  c.menus[0].entries = {entry(kKindFramedArticle, 0, "Framed article", 8),
                        entry(kKindFullScreenArticle, 1, "Full-screen article", 9),
                        entry(kKindSubmenu, 1, "More articles", 10), entry(kKindInert, 0, "Coming next issue", 11),
                        entry(kKindInert, 0, "Esc leaves", 12)};
  c.menus[1].page = 2;
  c.menus[1].entries = {entry(kKindFramedArticle, 2, "A long article", 8),
                        entry(kKindFramedArticle, 3, "A short article", 9), entry(kKindInert, 0, "Esc goes back", 10)};
  // The order matters: an article entry's target is an index into this list, as a submenu entry's
  // target is one into the menus.
  c.articles = {ArticleLines(100, "framed"), ArticleLines(60, "full"), ArticleLines(1000, "long"),
                ArticleLines(20, "short")};
  // Tail blocks: a grey ramp palette, a picture of bands, the ROM-like font left blank.
  c.introPalette.resize(768);
  c.logoPalette.resize(768);
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) {
      // Dividing by 4 brings 0 to 255 into the 0 to 63 of a VGA palette; the logo's ramp runs the
      // other way, so the two differ.
      c.introPalette[std::size_t(i * 3 + k)] = std::uint8_t(i / 4);
      c.logoPalette[std::size_t(i * 3 + k)] = std::uint8_t(63 - i / 4);
    }
  }
  c.introPicture.resize(64000);
  // The largest value is 199 + 319 / 8 = 238, so the bands never wrap within a byte.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) c.introPicture[std::size_t(y * 320 + x)] = std::uint8_t(y + x / 8);
  c.logoPicture.assign(9760, 200);
  c.ansi2Font.assign(4096, 0x5A);
  return c;
}

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close is tested first so that it also happens after a short write; it can itself fail,
  // when buffered bytes reach the disk.
  if (std::fclose(f) != 0 || !ok) {
    if (error) *error = path + ": write failed";
    return false;
  }
  return true;
}

// The parts are appended in a fixed order after the 105-byte header: order, instrument record,
// pattern with its length, used flag, sample. No offsets are written, so moving one part shifts
// those behind it.
std::vector<std::uint8_t> TinyModuleImage() {
  std::vector<std::uint8_t> m(105, 0);
  auto put16 = [&](std::size_t at, unsigned v) {
    m[at] = std::uint8_t(v);
    m[at + 1] = std::uint8_t(v >> 8);
  };
  std::memcpy(&m[0], "SCRM", 4);
  put16(4, 0);  // S3M
  std::memcpy(&m[10], "fixture tune", 12);
  put16(42, 1);                            // orders
  put16(44, 1);                            // instruments
  put16(46, 1);                            // patterns
  put16(48, 1);                            // channels
  m[52] = 64;                              // global volume
  m[53] = 6;                               // speed
  m[54] = 125;                             // tempo
  m[55] = 0x30;                            // master multiplier
  m[56] = 1;                               // stereo
  m[57] = std::uint8_t(std::int8_t(-36));  // channel 1 on the left
  m.push_back(0);                          // order 0: pattern 0
  std::vector<std::uint8_t> record(64, 0);
  std::memcpy(&record[13], "square", 6);
  record[49] = 32;    // length
  record[51] = 0;     // loop start
  record[53] = 32;    // loop end
  record[55] = 1;     // loops
  record[56] = 64;    // volume
  record[57] = 0xAB;  // C2 rate 8363
  // Low byte first: 20ABh is 8363.
  record[58] = 0x20;
  m.insert(m.end(), record.begin(), record.end());
  // The pattern: row 0 plays C-4 with instrument 1 on channel 1; 63 empty rows.
  std::vector<std::uint8_t> pattern = {0x20, 0x40, 0x01, 0x00};
  pattern.insert(pattern.end(), 63, 0x00);
  m.push_back(std::uint8_t(pattern.size()));
  m.push_back(0);
  m.insert(m.end(), pattern.begin(), pattern.end());
  m.push_back(1);  // the instrument is used
  // The square wave, delta-coded: C0h, then 0 to stay, 80h to swing to 40h and back.
  for (int i = 0; i < 32; ++i) m.push_back(i == 0 ? 0xC0 : (i == 16 ? 0x80 : 0x00));
  return m;
}

std::vector<std::uint8_t> SoundConfigBytes(std::int16_t device, std::int16_t card, std::int16_t port, std::int16_t irq,
                                           std::int16_t dma, std::uint16_t rate, std::int16_t mode) {
  std::vector<std::uint8_t> out;
  // Words are stored low byte first: a rate of 44100 (AC44h) becomes 44h ACh, and -1 becomes FFh
  // FFh.
  for (unsigned v :
       {unsigned(std::uint16_t(device)), unsigned(std::uint16_t(card)), unsigned(std::uint16_t(port)),
        unsigned(std::uint16_t(irq)), unsigned(std::uint16_t(dma)), unsigned(rate), unsigned(std::uint16_t(mode))}) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
  }
  return out;
}

bool WriteIssueBytes(const std::string& dir, const std::vector<std::uint8_t>& contentFile, std::string* error,
                     FixtureSound sound) {
  std::error_code ec;
  // The error code is not looked at: without the directory, the write of klv5.dat below fails and
  // reports it.
  std::filesystem::create_directories(dir, ec);
  if (!WriteFileBytes(dir + "/klv5.dat", LzhufEncode(contentFile), error)) return false;
  // A sound file that is not asked for is not deleted either, so a directory used before keeps its
  // old one.
  if (sound.module && !WriteFileBytes(dir + "/klv5.s3m", TinyModuleImage(), error)) return false;
  if (sound.config && !WriteFileBytes(dir + "/klv5.cfg", SoundConfigBytes(4, -1, -1, -1, -1, 44100, 0), error))
    return false;
  return true;
}

bool WriteIssue(const std::string& dir, const ContentSource& content, std::string* error, FixtureSound sound) {
  return WriteIssueBytes(dir, BuildContentFile(content), error, sound);
}

}  // namespace klv5::test
