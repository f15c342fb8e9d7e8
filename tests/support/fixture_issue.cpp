// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/fixture_issue.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/lzhuf_encoder.h"

namespace klv5::test {
namespace {

void Put(std::vector<std::uint8_t>& cells, int width, int col, int row, std::uint8_t ch, std::uint8_t attr) {
  const std::size_t at = std::size_t((row - 1) * width + (col - 1)) * 2;
  if (at + 1 >= cells.size()) return;
  cells[at] = ch;
  cells[at + 1] = attr;
}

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
  Put(page, 80, 1, 1, 0xC9, frame);
  Put(page, 80, 80, 1, 0xBB, frame);
  Put(page, 80, 1, 25, 0xC8, frame);
  Put(page, 80, 80, 25, 0xBC, frame);
  PutText(page, 80, 41 - int(title.size()) / 2, 2, title, 0x1F);
  PutText(page, 80, 72, 24, "page " + std::to_string(number), 0x17);
  return page;
}

std::vector<std::uint8_t> ArticleLines(int lines, std::string_view tag) {
  std::vector<std::uint8_t> out(std::size_t(lines) * 160);
  for (int n = 0; n < lines; ++n) {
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
  const char* titles[9] = {"MAIN MENU", "MORE ARTICLES", "PAGE THREE",  "PAGE FOUR",     "SOUND SETUP",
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
                        entry(kKindSubmenu, 1, "More articles", 10), entry(3, 0, "Coming next issue", 11),
                        entry(3, 0, "Esc leaves", 12)};
  c.menus[1].page = 2;
  c.menus[1].entries = {entry(kKindFramedArticle, 2, "A long article", 8),
                        entry(kKindFramedArticle, 3, "A short article", 9), entry(3, 0, "Esc goes back", 10)};
  c.articles = {ArticleLines(100, "framed"), ArticleLines(60, "full"), ArticleLines(1000, "long"),
                ArticleLines(20, "short")};
  // Tail blocks: a grey ramp palette, a picture of bands, the ROM-like font left blank.
  c.introPalette.resize(768);
  c.logoPalette.resize(768);
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) {
      c.introPalette[std::size_t(i * 3 + k)] = std::uint8_t(i / 4);
      c.logoPalette[std::size_t(i * 3 + k)] = std::uint8_t(63 - i / 4);
    }
  }
  c.introPicture.resize(64000);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) c.introPicture[std::size_t(y * 320 + x)] = std::uint8_t(y + x / 8);
  c.logoPicture.assign(9760, 200);
  c.ansi2Font.assign(4096, 0x5A);
  return c;
}

bool WriteIssueBytes(const std::string& dir, const std::vector<std::uint8_t>& contentFile, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::vector<std::uint8_t> packed = LzhufEncode(contentFile);
  const std::string path = dir + "/klv5.dat";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fwrite(packed.data(), 1, packed.size(), f) == packed.size();
  if (std::fclose(f) != 0 || !ok) {
    if (error) *error = path + ": write failed";
    return false;
  }
  return true;
}

bool WriteIssue(const std::string& dir, const ContentSource& content, std::string* error) {
  return WriteIssueBytes(dir, BuildContentFile(content), error);
}

}  // namespace klv5::test
