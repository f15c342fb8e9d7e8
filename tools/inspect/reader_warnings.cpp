// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/inspect/reader_warnings.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/render/cp437.h"
#include "tools/formats/issue_names.h"
#include "tools/formats/pager_bar_glyphs.h"

namespace klv5 {
namespace {

std::string_view UpToNul(std::string_view text) {
  const auto nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// The characters the reader prints of a coded text, in code page 437.
std::string Printed(std::string_view coded) {
  coded = UpToNul(coded);
  std::string out;
  for (std::size_t i = 0; i < coded.size(); ++i) {
    if (coded[i] != '|') {
      out += coded[i];
      continue;
    }
    if (i + 2 >= coded.size()) break;
    i += 2;
  }
  return out;
}

// The letters and digits of a printed text: what a label says, without its marks and spaces.
std::string Words(const std::string& printed) {
  std::string out;
  for (const char c : printed) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0x80 && u <= 0xA5))
      out += c;
  }
  return out;
}

std::string Quoted(std::string_view cp437) { return "'" + Cp437ToUtf8(cp437) + "'"; }

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What the reader does with a code of value `value`, as it computes it from two characters.
std::string CodeEffect(int value) {
  if (value < 16) {
    const auto v = std::uint8_t(value);
    return "sets the text colour to " + std::to_string(v & 0x0F) + ((v & 0x80) ? ", blinking" : "");
  }
  return "sets the background to " + std::to_string(std::uint8_t(value - 16) & 7);
}

// The lit rows of glyph `code`: the first and the last, or -1 for an empty glyph.
std::pair<int, int> LitRows(const Font8x16& font, int code) {
  int first = -1, last = -1;
  for (int r = 0; r < 16; ++r) {
    if (font[std::size_t(code) * 16 + std::size_t(r)] == 0) continue;
    if (first < 0) first = r;
    last = r;
  }
  return {first, last};
}

// Whether the font holds its own letters at the pager bar's codes, as a console font with a
// Unicode table gives them: at 90h an E (45h) with an accent above it (the E's last two rows
// at the glyph's foot, the glyph taller than the E, and a blank row between the accent and
// the letter), and then at 91h a small letter as high as the e (65h).
std::vector<std::uint8_t> OwnBarLetters(const Font8x16& font) {
  const auto [eTop, eBottom] = LitRows(font, 'E');
  const auto [gTop, gBottom] = LitRows(font, 0x90);
  if (eTop < 0 || gTop < 0 || eBottom - eTop < 3) return {};
  for (int i = 0; i < 2; ++i)
    if (font[0x45 * 16 + std::size_t(eBottom - i)] != font[0x90 * 16 + std::size_t(gBottom - i)]) return {};
  if (gBottom - gTop <= eBottom - eTop) return {};
  bool gap = false;
  for (int r = gTop + 1; r < gBottom && !gap; ++r) gap = font[0x90 * 16 + std::size_t(r)] == 0;
  if (!gap) return {};
  std::vector<std::uint8_t> letters = {0x90};
  const auto [smallTop, smallBottom] = LitRows(font, 'e');
  const auto [aeTop, aeBottom] = LitRows(font, 0x91);
  if (aeTop >= 0 && smallTop >= 0 && std::abs(aeTop - smallTop) <= 1 && std::abs(aeBottom - smallBottom) <= 1)
    letters.push_back(0x91);
  return letters;
}

}  // namespace

std::vector<std::string> ColourCodeFaults(std::string_view coded) {
  coded = UpToNul(coded);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < coded.size(); ++i) {
    if (coded[i] != '|') continue;
    const std::string at = " at character " + std::to_string(i + 1);
    if (i + 2 >= coded.size()) {
      out.push_back(Quoted(coded.substr(i)) + at +
                    " is a colour code cut short: the reader stops printing there (a code is '|' and two digits)");
      break;
    }
    const char a = coded[i + 1], b = coded[i + 2];
    const int value = 10 * (static_cast<unsigned char>(a) - '0') + (static_cast<unsigned char>(b) - '0');
    const std::string code = Quoted(coded.substr(i, 3));
    const bool digits = a >= '0' && a <= '9' && b >= '0' && b <= '9';
    if (!digits) {
      std::string fix;
      if (a >= '0' && a <= '9') fix = "; for colour " + std::string(1, a) + " write |0" + std::string(1, a);
      const std::string rest(Printed(coded.substr(i + 3)));
      out.push_back(code + at + " is not '|' and two digits, yet the reader takes it as a colour code: it " +
                    CodeEffect(value) +
                    (Trimmed(rest).empty() ? "" : " and shows " + Quoted(Trimmed(rest)) + " after it") + fix);
    } else if (value > 23) {
      const int drawn = (value - 16) & 7;
      out.push_back(code + at + " asks for background " + std::to_string(value - 16) +
                    "; backgrounds are |16 to |23 (0 to 7), and the reader draws " + std::to_string(drawn) + " (|" +
                    std::to_string(16 + drawn) + ")");
    }
    i += 2;
  }
  return out;
}

std::size_t PrintedWidth(std::string_view coded) { return Printed(coded).size(); }

bool FontHoldsBarLetters(const std::array<std::uint8_t, 4096>& font) {
  return !PagerBarLetters(font, false, {}).empty() || !OwnBarLetters(font).empty();
}

std::vector<ReaderWarning> FindReaderWarnings(const IssueFiles& issue) {
  std::vector<ReaderWarning> out;
  const ContentHeader& h = issue.header;
  if (issue.content.size() < kMinContentSize) return out;
  auto lastOf = [&h](int m) { return std::clamp<int>(h.MenuLastEntry[std::size_t(m)], 0, kEntriesPerMenu - 1); };

  // The menus the reader reaches from menu 0, and the articles their entries open.
  std::array<bool, kMenuCount> reached{};
  std::array<bool, kMaxArticles> opened{};
  std::deque<int> queue{0};
  reached[0] = true;
  while (!queue.empty()) {
    const int m = queue.front();
    queue.pop_front();
    for (int i = 0; i < lastOf(m); ++i) {
      const MenuEntry e = h.Entry(m, i);
      if (e.Kind() == kKindSubmenu && e.MenuTarget() < kMenuCount && !reached[e.MenuTarget()]) {
        reached[e.MenuTarget()] = true;
        queue.push_back(e.MenuTarget());
      } else if ((e.Kind() == kKindFramedArticle || e.Kind() == kKindFullScreenArticle) && e.ArticleTarget() >= 0 &&
                 e.ArticleTarget() < kMaxArticles) {
        opened[std::size_t(e.ArticleTarget())] = true;
      }
    }
  }

  for (int m = 0; m < kMenuCount; ++m) {
    if (MenuSlotIsBlank(h, m)) continue;
    if (!reached[std::size_t(m)]) {
      out.push_back({IssuePlace::OfMenu(m), "no menu leads to it: the reader never shows it"});
      continue;
    }
    const int last = lastOf(m);
    if (last < 1) continue;  // a fault the reader refuses the file for
    for (int i = 0; i <= last; ++i) {
      const MenuEntry e = h.Entry(m, i);
      auto warn = [&](const char* field, const std::string& what) {
        out.push_back({IssuePlace::OfEntry(m, i, field), what});
      };
      // A field drawn from `column`: its colour codes and where it ends.
      auto text = [&](const char* field, std::string_view coded, int column) {
        for (const std::string& f : ColourCodeFaults(coded)) warn(field, f);
        const std::size_t end = std::size_t(column) + PrintedWidth(coded) - 1;
        if (column >= 1 && end > 80)
          warn(field, "runs to column " + std::to_string(end) + ", past 80 (" + std::to_string(PrintedWidth(coded)) +
                          " cells from column " + std::to_string(column) + "): the reader wraps it onto the next row");
      };
      if (i == last) {  // the last line is drawn, never selected
        text("last", e.LabelNormal(), e.Column());
        break;
      }
      const std::string normal = Printed(e.LabelNormal()), selected = Printed(e.LabelSelected());
      text("label", e.LabelNormal(), e.Column());
      if (normal.empty()) warn("label", "is empty: the bar stops on an entry that cannot be seen");
      text("selected", e.LabelSelected(), e.Column());
      if (!normal.empty() && Words(normal) != Words(selected)) {
        warn("selected", "reads " + Quoted(Trimmed(selected)) + " where the label reads " + Quoted(Trimmed(normal)) +
                             ": the entry's text changes when the bar is on it");
      }
      if (!normal.empty() && selected.size() > normal.size())
        warn("label", "is " + std::to_string(normal.size()) + " cells and its selected form " +
                          std::to_string(selected.size()) +
                          ": the selected form's last cells stay on the screen when the bar moves on");
      if (e.Kind() == kKindFramedArticle) {
        // The framed pager shows them from column 56.
        text("info", e.InfoLine1(), 56);
        text("info", e.InfoLine2(), 56);
      }
    }
  }

  // The articles: those the manifest named, else every slot that holds one.
  std::size_t articles = 0;
  if (const auto names = ReadIssueNames(issue.content)) {
    articles = std::min<std::size_t>(names->articles.size(), kMaxArticles);
  } else {
    for (std::size_t k = 0; k < std::size_t(kMaxArticles); ++k)
      if (issue.index[k + 1] > issue.index[k]) articles = k + 1;
  }
  for (std::size_t k = 0; k < articles; ++k) {
    if (!opened[k]) out.push_back({IssuePlace::OfArticle(int(k)), "no menu opens it: the reader never shows it"});
  }

  Font8x16 font{};
  std::memcpy(font.data(), issue.content.data() + issue.content.size() - kAnsi2FontFromEnd, font.size());
  // The ROM's letters, or the font's own where it took them by character.
  std::vector<std::uint8_t> letters = PagerBarLetters(font, false, {});
  if (letters.empty()) letters = OwnBarLetters(font);
  if (!letters.empty()) out.push_back({IssuePlace::Of(IssuePlace::Kind::Font), PagerBarLettersWarning(letters)});
  return out;
}

}  // namespace klv5
