// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/export/html/html_export.h"

#include <cerrno>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>

#include "platform/host/host_child_process.h"
#include "platform/host/host_files.h"
#include "platform/host/host_temporary_folder.h"
#include "platform/pc/vga_state.h"
#include "platform/pc/video_bios.h"
#include "platform/render/cp437.h"
#include "platform/render/text_colours.h"
#include "tools/export/html/article_chart.h"
#include "tools/export/html/article_headings.h"
#include "tools/export/html/article_prose.h"
#include "tools/export/html/html_search_index.h"
#include "tools/export/html/html_site_files.h"
#include "tools/export/html/search_words.h"
#include "tools/export/staged_output.h"
#include "tools/formats/issue_notes.h"
#include "tools/inspect/issue_info.h"
#include "tools/inspect/screen_file_names.h"

namespace klv5 {
namespace {

std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A menu label or info line as text: colour codes out, code page 437 to UTF-8, spaces trimmed.
std::string PlainLabel(std::string_view coded) {
  const std::string text = PlainText(coded);
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One row of a screen's cells as a row of its <pre>: a span with the id "lN" (N from 1) that a
// search result links to, holding a span for each run of one attribute, the decoration
// (DecorationCells) apart and hidden from assistive technology; a sub-heading's row is a
// heading below the page's title. `brightBackground`: bit 7 of the attribute makes the
// background bright instead of making the cell blink. The row's text, decoration as spaces,
// goes to *text.
std::string RowAsHtml(const std::uint8_t* row, std::size_t number, bool brightBackground, bool heading,
                      std::string* text) {
  std::string out =
      "<span id=\"l" + std::to_string(number) + "\"" + (heading ? " role=\"heading\" aria-level=\"2\"" : "") + ">";
  const std::array<bool, 80> hidden = DecorationCells(row);
  text->clear();
  int c = 0;
  while (c < 80) {
    const std::uint8_t attr = row[c * 2 + 1];
    const bool decoration = hidden[std::size_t(c)];
    int end = c + 1;
    while (end < 80 && row[end * 2 + 1] == attr && hidden[std::size_t(end)] == decoration) ++end;
    std::string run;
    for (int i = c; i < end; ++i) AppendUtf8(run, Cp437ToUnicode(row[i * 2]));
    std::string classes =
        "f" + std::to_string(attr & 0x0F) + " b" + std::to_string(brightBackground ? attr >> 4 : (attr >> 4) & 7);
    if (!brightBackground && (attr & 0x80)) classes += " k";
    out +=
        "<span class=\"" + classes + "\"" + (decoration ? " aria-hidden=\"true\"" : "") + ">" + Escape(run) + "</span>";
    *text += decoration ? std::string(std::size_t(end - c), ' ') : run;
    c = end;
  }
  return out + "</span>\n";
}

// Cells [from, to) of a row as spans of their colours, for the reflowed text: the decoration
// (`hidden`) apart, hidden from assistive technology and kept to one line ("d").
std::string CellsAsHtml(const std::uint8_t* row, int from, int to, bool brightBackground,
                        const std::array<bool, 80>& hidden) {
  std::string out;
  for (int c = from; c < to;) {
    const std::uint8_t attr = row[c * 2 + 1];
    const bool decoration = hidden[std::size_t(c)];
    int end = c + 1;
    while (end < to && row[end * 2 + 1] == attr && hidden[std::size_t(end)] == decoration) ++end;
    std::string run;
    for (int i = c; i < end; ++i) AppendUtf8(run, Cp437ToUnicode(row[i * 2]));
    out += "<span class=\"f" + std::to_string(attr & 0x0F) + " b" +
           std::to_string(brightBackground ? attr >> 4 : (attr >> 4) & 7) +
           (decoration ? " d\" aria-hidden=\"true\">" : "\">") + Escape(run) + "</span>";
    c = end;
  }
  return out;
}

// WCAG's relative luminance of 0xRRGGBB, and the contrast ratio of two colours.
double Luminance(std::uint32_t rgb) {
  auto channel = [](std::uint32_t v) {
    const double c = double(v & 0xFF) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}
double Contrast(std::uint32_t a, std::uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour classes, from the adapter's palette in text mode 3. For a visitor who asks for
// more contrast, the pairs of colours below WCAG's 4.5:1 show their text in white or black,
// whichever stands out more from the background.
std::string ColourRules() {
  VgaState vga;
  SetVideoMode(vga, 0x03);
  const TextColours colours(vga, 0);
  std::array<std::uint32_t, 16> palette{};
  for (int i = 0; i < 16; ++i) palette[std::size_t(i)] = colours.Lit(std::uint8_t(i)).fg & 0xFFFFFF;
  std::string out;
  char line[96];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(line, sizeof line, ".f%d{color:#%06X}.b%d{background:#%06X}\n", i, palette[std::size_t(i)], i,
                  palette[std::size_t(i)]);
    out += line;
  }
  out += "@media (prefers-contrast:more){\n";
  for (int bg = 0; bg < 16; ++bg) {
    const std::uint32_t back = palette[std::size_t(bg)];
    const bool white = Contrast(0xFFFFFF, back) >= Contrast(0x000000, back);
    for (int fg = 0; fg < 16; ++fg) {
      if (Contrast(palette[std::size_t(fg)], back) >= 4.5) continue;
      std::snprintf(line, sizeof line, ".f%d.b%d{color:#%s}", fg, bg, white ? "FFFFFF" : "000000");
      out += line;
    }
    out += "\n";
  }
  out += "}\n";
  // The reflowed text is read, not looked at as the screen: there a pair below 4.5:1 shows its
  // text in the colour's bright or dim twin, else light grey, white or black, the first that
  // reaches it.
  for (int bg = 0; bg < 16; ++bg) {
    const std::uint32_t back = palette[std::size_t(bg)];
    for (int fg = 0; fg < 16; ++fg) {
      if (Contrast(palette[std::size_t(fg)], back) >= 4.5) continue;
      std::uint32_t shown = Contrast(0xFFFFFF, back) >= Contrast(0x000000, back) ? 0xFFFFFF : 0x000000;
      for (const int other : {fg ^ 8, 7, 15, 0}) {
        if (Contrast(palette[std::size_t(other)], back) >= 4.5) {
          shown = palette[std::size_t(other)];
          break;
        }
      }
      std::snprintf(line, sizeof line, ".prose .f%d.b%d{color:#%06X}", fg, bg, shown);
      out += line;
    }
    out += "\n";
  }
  return out;
}

// The ROM fonts' web fonts are some KiB each.
constexpr SizeLimit kCellFontLimit{std::uint64_t(1) << 24, "a web font"};

class SiteWriter {
 public:
  SiteWriter(const HtmlExportOptions& options, const std::string& dir, std::vector<std::string>* written,
             std::string* error)
      : options_(options), dir_(dir), written_(written), error_(error) {}

  bool Write(const std::string& name, const std::string& text) {
    const std::string path = (std::filesystem::path(dir_) / name).string();
    if (written_) written_->push_back(path);
    return WriteFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end())).Report(error_);
  }

  // A file written as it is made, a piece at a time, so that a long article's page never
  // stands whole in memory.
  class Streamed {
   public:
    Streamed(const std::string& path, std::string* error) : path_(path), file_(path), error_(error) {
      ok_ = file_.Open().Report(error_);
    }
    bool Append(std::string_view text) {
      buffer_ += text;
      return buffer_.size() < 256 * 1024 || Flush();
    }
    bool Commit() { return Flush() && file_.Commit().Report(error_); }

   private:
    bool Flush() {
      if (ok_ && !buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_.stream()) != buffer_.size()) {
        if (error_) *error_ = path_ + ": " + std::strerror(errno);
        ok_ = false;
      }
      buffer_.clear();
      return ok_;
    }
    std::string path_;
    AtomicFile file_;
    std::string* error_;
    std::string buffer_;
    bool ok_ = false;
  };
  Streamed Open(const std::string& name) {
    const std::string path = (std::filesystem::path(dir_) / name).string();
    if (written_) written_->push_back(path);
    return Streamed(path, error_);
  }

  // The search page alone loads the search's scripts, an article the view switch's.
  std::string Head(const std::string& title, bool search = false, bool article = false) const {
    return "<!DOCTYPE html>\n<html lang=\"" + Escape(options_.lang) +
           "\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           Escape(title) + "</title>\n<link rel=\"stylesheet\" href=\"klv5-text.css\">\n" +
           (search ? "<script src=\"search-index.js\" defer></script>\n<script src=\"klv5-search.js\" defer></script>\n"
                   : "") +
           (article ? "<script src=\"klv5-view.js\" defer></script>\n" : "") +
           "</head>\n<body>\n<a class=\"skip\" href=\"#main\">Skip to the text</a>\n";
  }

  static std::string SearchForm() {
    return "<form class=\"search\" role=\"search\" action=\"search.html\" method=\"get\">"
           "<label for=\"q\">Search the issue</label> <input id=\"q\" name=\"q\" type=\"search\"> "
           "<button type=\"submit\">Search</button></form>\n";
  }

 private:
  const HtmlExportOptions& options_;
  std::string dir_;
  std::vector<std::string>* written_;
  std::string* error_;
};

// Runs the font tool on an issue's Ansi/2 glyphs; false when it cannot.
bool MakeAnsi2Font(const IssueFiles& issue, const CellFontSources& fonts, const std::string& out, std::string* error) {
  // The font tool reads the glyphs from and writes the font into a folder of our own; the font
  // then takes its place in the site as every other file does, never through a link there.
  const TemporaryFolder folder("klv5-font-");
  if (!folder.made()) {
    if (error) *error = "no folder for the font tool: " + folder.why();
    return false;
  }
  const std::string& work = folder.path();
  const std::string glyphs = work + "/ansi2.glyphs", made = work + "/ansi2.woff";
  const std::size_t at = issue.content.size() - kAnsi2FontFromEnd;
  if (!WriteFileAtomically(glyphs, std::vector<std::uint8_t>(issue.content.begin() + long(at),
                                                             issue.content.begin() + long(at + kAnsi2FontBytes)))
           .Report(error))
    return false;
  const std::string family = "klv5 ansi2";
  const int status =
      RunToEnd(fonts.python, {fonts.fontScript, "--raw", "--dots", "8", "--family", family, glyphs, made});
  std::vector<std::uint8_t> font;
  if (status != 0 || !ReadWholeFile(made, font) || font.empty()) {
    if (error) *error = "the font tool (" + fonts.fontScript + ") failed on the issue's Ansi/2 font";
    return false;
  }
  return WriteFileAtomically(out, font).Report(error);
}

}  // namespace

bool IsLanguageTag(const std::string& text) {
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t end = std::min(text.find('-', start), text.size());
    const std::size_t n = end - start;
    if (n < (first ? 2u : 1u) || n > 8) return false;
    for (std::size_t i = start; i < end; ++i) {
      const char c = text[i];
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!letter && !(!first && c >= '0' && c <= '9')) return false;
    }
    if (end == text.size()) return true;
    start = end + 1;
  }
}

std::string TitleFromLabel(const std::string& label) {
  std::size_t i = 0;
  for (std::size_t next = 0; next < label.size(); i = next) {
    const char32_t ch = NextUtf8(label, next);
    if (IsSearchWordCharacter(ch) ||
        std::u32string_view(U"\"'([{\u00BF\u00A1$#@%&+<\u00A3\u00A5").find(ch) != std::u32string_view::npos)
      break;
  }
  return i < label.size() ? label.substr(i) : label;
}

bool IsPictureCharacter(std::uint8_t code) { return (code >= 0xB0 && code <= 0xDF) || code == 0xFE; }

std::array<bool, 80> DecorationCells(const std::uint8_t* row) {
  std::array<bool, 80> hidden{};
  auto blank = [&](int c) { return row[c * 2] == ' ' || row[c * 2] == 0 || row[c * 2] == 0xFF; };
  auto sign = [&](int c) { return !blank(c) && !IsSearchWordCharacter(Cp437ToUnicode(row[c * 2])); };
  for (int c = 0; c < 80;) {
    if (!sign(c)) {
      ++c;
      continue;
    }
    int end = c;
    bool picture = false;
    while (end < 80 && sign(end)) picture = IsPictureCharacter(row[end++ * 2]) || picture;
    // A run of signs that touches a word is the word's punctuation.
    const bool touches = (c > 0 && !blank(c - 1)) || (end < 80 && !blank(end));
    if (picture || (end - c >= 3 && !touches))
      for (int i = c; i < end; ++i) hidden[std::size_t(i)] = true;
    c = end;
  }
  return hidden;
}

namespace {

// Step 1, the fonts: the ROM font's two, copied from where klvpack's build left them, and the
// issue's Ansi/2 font, made by the font tool.
bool WriteCellFonts(const IssueFiles& issue, const CellFontSources& fonts, const std::string& outputDir,
                    std::vector<std::string>* written, std::string* error) {
  for (const char* font : {"klv5-vga9.woff", "klv5-vga8.woff"}) {
    const std::string from = (std::filesystem::path(fonts.romFontDir) / font).string();
    std::vector<std::uint8_t> bytes;
    if (std::string why; !ReadRegularFile(from, bytes, kCellFontLimit).Report(&why)) {
      if (error) *error = why + " (klvpack's build makes it with python3-fonttools)";
      return false;
    }
    const std::string to = (std::filesystem::path(outputDir) / font).string();
    if (!WriteFileAtomically(to, bytes).Report(error)) return false;
    if (written) written->push_back(to);
  }
  const std::string ansi2 = (std::filesystem::path(outputDir) / "klv5-ansi2.woff").string();
  if (!MakeAnsi2Font(issue, fonts, ansi2, error)) return false;
  if (written) written->push_back(ansi2);
  return true;
}

// Step 2, the names: each page's and article's file in the site.
struct SiteFileNames {
  std::array<std::string, kPageCount + 1> page;   // page 1 at [1]
  std::array<std::string, kMaxArticles> article;  // empty: no article in that slot
  std::array<std::size_t, kMaxArticles> articleLines{};
  std::set<std::string> used;  // the names taken, for the Ansi/2 copies

  static std::string Stem(const std::string& file) { return file.substr(0, file.size() - 5); }
};

// The manifest's names where kept and plain, else by number; never one of the site's own.
SiteFileNames NameSiteFiles(const IssueFiles& issue) {
  const ScreenFileNames names =
      NameScreenFiles(issue, {"index", "search", "klv5-text", "klv5-search", "klv5-view", "search-index"}, {"-ansi2"});
  SiteFileNames files;
  for (int p = 1; p <= kPageCount; ++p) files.page[std::size_t(p)] = names.pages[std::size_t(p - 1)] + ".html";
  for (std::size_t k = 0; k < kMaxArticles; ++k)
    if (!names.articles[k].empty()) files.article[k] = names.articles[k] + ".html";
  files.articleLines = names.articleLines;
  for (const std::string& n : names.pages) files.used.insert(n);
  for (const std::string& n : names.articles) files.used.insert(n);
  return files;
}

// Step 3, the menu navigation: the menus from menu 0 as nested lists, and the articles in the
// order the menus give them, with their titles and the menus that open them.
struct MenuNavigation {
  std::string html;
  std::vector<int> order;
  std::array<std::string, kMaxArticles> articleTitle, articleMenu;
  std::set<int> framed;  // the articles that the framed pager shows
};

void AddMenuList(const ContentHeader& header, const SiteFileNames& files, int m, int depth, std::set<int>& menusShown,
                 MenuNavigation& out) {
  std::string& nav = out.html;
  menusShown.insert(m);
  const int page = header.MenuPage[std::size_t(m)];
  nav += std::string(std::size_t(depth) * 2, ' ') + "<ul id=\"menu-" + std::to_string(m) + "\">\n";
  if (page >= 1 && page <= kPageCount)
    nav += "<li class=\"frame\">Menu page: <a href=\"" + files.page[std::size_t(page)] + "\">" +
           Escape(SiteFileNames::Stem(files.page[std::size_t(page)])) + "</a></li>\n";
  const int last = std::clamp<int>(header.MenuLastEntry[std::size_t(m)], 0, kEntriesPerMenu);
  for (int i = 0; i < last; ++i) {
    const MenuEntry e = header.Entry(m, i);
    std::string label = TitleFromLabel(PlainLabel(e.LabelNormal()));
    if (label.empty()) label = "(no label)";
    // The info box's two lines, read as one description: a dash stands for the line break.
    const std::string info1 = PlainLabel(e.InfoLine1()), info2 = PlainLabel(e.InfoLine2());
    const std::string info = info1.empty() || info2.empty() ? info1 + info2 : info1 + " \u2014 " + info2;
    const std::string desc = info.empty() ? "" : " <span class=\"info\">" + Escape(info) + "</span>";
    nav += "<li>";
    if (e.Kind() == kKindFramedArticle || e.Kind() == kKindFullScreenArticle) {
      const int k = e.ArticleTarget();
      if (k >= 0 && k < kMaxArticles && !files.article[std::size_t(k)].empty()) {
        nav += "<a href=\"" + files.article[std::size_t(k)] + "\">" + Escape(label) + "</a>" + desc;
        if (e.Kind() == kKindFramedArticle) out.framed.insert(k);
        if (out.articleTitle[std::size_t(k)].empty()) {
          out.articleTitle[std::size_t(k)] = label;
          out.articleMenu[std::size_t(k)] = "menu-" + std::to_string(m);
          out.order.push_back(k);
        }
      } else {
        nav += "<span class=\"inert\">" + Escape(label) + "</span>" + desc;
      }
    } else if (e.Kind() == kKindSubmenu && e.MenuTarget() < kMenuCount && !menusShown.count(e.MenuTarget())) {
      nav += "<span class=\"submenu\">" + Escape(label) + "</span>" + desc + "\n";
      AddMenuList(header, files, e.MenuTarget(), depth + 1, menusShown, out);
    } else {
      nav += "<span class=\"inert\">" + Escape(label) + "</span>" + desc;
    }
    nav += "</li>\n";
  }
  nav += std::string(std::size_t(depth) * 2, ' ') + "</ul>\n";
}

// The articles that no menu opens follow the others, titled by their file's name.
MenuNavigation NavigateMenus(const ContentHeader& header, const SiteFileNames& files) {
  MenuNavigation out;
  std::set<int> menusShown;
  AddMenuList(header, files, 0, 0, menusShown, out);
  for (int k = 0; k < kMaxArticles; ++k) {
    if (files.article[std::size_t(k)].empty() || !out.articleTitle[std::size_t(k)].empty()) continue;
    out.articleTitle[std::size_t(k)] = SiteFileNames::Stem(files.article[std::size_t(k)]);
    out.order.push_back(k);
  }
  return out;
}

// Step 4, the screens: a file for each page and article, written a row at a time, its lines
// handed to the search index as they go.
class ScreenPages {
 public:
  ScreenPages(const IssueFiles& issue, const SiteFileNames& files, const MenuNavigation& menus, SiteWriter& site,
              SearchIndexBuilder& search)
      : issue_(issue),
        files_(files),
        menus_(menus),
        site_(site),
        search_(search),
        notes_(ReadIssueNotes(issue.content).value_or(IssueNotes{})) {}

  bool WriteAll() { return WritePages() && WriteArticles(); }

 private:
  // One screen's file; the Ansi/2 style's copy of an article is left out of the search. An
  // article's file holds its text twice: the exact screen, and the same lines reflowed
  // (ArticleAsProse), with a switch between them; a page scales to the width.
  // `article`: the number of the article the cells are, whose sub-headings become headings;
  // `note`: a page's text alternative, said before its cells.
  bool Write(const std::string& file, const std::string& title, std::span<const std::uint8_t> cells,
             const std::string& links, bool ansi2 = false, bool searched = true,
             std::optional<std::size_t> article = std::nullopt, const PageNote* note = nullptr) {
    const std::vector<bool> headings = article ? HeadingsOf(*article, cells) : std::vector<bool>();
    if (searched && !search_.StartDocument(file, title)) return false;
    SiteWriter::Streamed out = site_.Open(file);
    const bool described = note && !note->empty();
    if (!out.Append(site_.Head(title, false, article.has_value()) + "<header>\n<nav aria-label=\"Issue\">" + links +
                    "</nav>\n" + SiteWriter::SearchForm() + (article ? kViewSwitch : "") +
                    "</header>\n<main id=\"main\" class=\"" + (article ? "article" : "page") +
                    "\" tabindex=\"-1\">\n<h1>" + Escape(title) + "</h1>\n" +
                    (described ? "<p class=\"art-note\" id=\"art-note\">" + NoteAsHtml(*note) + "</p>\n" : "") +
                    "<pre class=\"screen" + (ansi2 ? " ansi2" : "") +
                    "\" tabindex=\"0\" role=\"region\" aria-label=\"" + Escape(title) + "\"" +
                    (described ? " aria-describedby=\"art-note\"" : "") + ">"))
      return false;
    std::string text;
    for (std::size_t r = 0; r < cells.size() / 160; ++r) {
      if (!out.Append(RowAsHtml(&cells[r * 160], r + 1, ansi2, article && headings[r], &text))) return false;
      if (searched && !search_.AddLine(text)) return false;
    }
    if (!out.Append("</pre>\n")) return false;
    if (article && !ArticleAsProse(out, title, cells, headings, ansi2)) return false;
    return out.Append("</main>\n</body>\n</html>\n") && out.Commit();
  }

  static constexpr const char* kViewSwitch =
      "<fieldset class=\"view\"><legend>Show</legend> <label><input type=\"radio\" name=\"view\" id=\"view-text\" "
      "value=\"text\"> "
      "the text reflowed</label> <label><input type=\"radio\" name=\"view\" id=\"view-screen\" value=\"screen\"> "
      "the exact screen</label></fieldset>\n";

  // The article's lines as LayOutProse lays them out: paragraphs, sub-headings, preformatted
  // blocks and charts as tables, written a block at a time.
  // The prose is laid out a window of lines at a time, each window but the last ending after a
  // blank line, where a block ends anyway: what the layout holds stays bounded however long
  // the article is (a chart longer than a window would become two tables).
  static constexpr std::size_t kProseWindowLines = 16384;

  static bool BlankLine(std::span<const std::uint8_t> cells, std::size_t line) {
    for (std::size_t c = 0; c < 80; ++c) {
      const std::uint8_t code = cells[line * 160 + c * 2];
      if (code != ' ' && code != 0 && code != 0xFF) return false;
    }
    return true;
  }

  static bool ArticleAsProse(SiteWriter::Streamed& out, const std::string& title, std::span<const std::uint8_t> cells,
                             const std::vector<bool>& headings, bool ansi2) {
    if (!out.Append(std::string("<div class=\"prose") + (ansi2 ? " ansi2" : "") + "\">\n")) return false;
    const std::size_t lines = cells.size() / 160;
    for (std::size_t first = 0; first < lines;) {
      std::size_t end = std::min(lines, first + kProseWindowLines);
      if (end < lines) {
        std::size_t cut = end;
        while (cut > first + kProseWindowLines / 2 && !BlankLine(cells, cut - 1)) --cut;
        if (cut > first + kProseWindowLines / 2) end = cut;
      }
      const std::vector<bool> windowHeadings(headings.begin() + long(first), headings.begin() + long(end));
      if (!ProseWindow(out, title, cells.subspan(first * 160, (end - first) * 160), windowHeadings, first, ansi2))
        return false;
      first = end;
    }
    return out.Append("</div>\n");
  }

  // The blocks of the lines in `cells`, which begin at the article's line `firstLine`.
  static bool ProseWindow(SiteWriter::Streamed& out, const std::string& title, std::span<const std::uint8_t> cells,
                          const std::vector<bool>& headings, std::size_t firstLine, bool ansi2) {
    const std::vector<Chart> charts = FindCharts(cells);
    auto piece = [&](const LineCells& at) {
      const std::uint8_t* row = &cells[at.line * 160];
      return CellsAsHtml(row, at.from, at.to, ansi2, DecorationCells(row));
    };
    for (const ProseBlock& block : LayOutProse(cells, headings, charts)) {
      // Each block says the screen's line it starts on, for a link to a line (#lN).
      const std::size_t line =
          block.kind == ProseBlock::Kind::kChart ? charts[block.chart].firstLine : block.pieces[0].cells.line;
      const std::string at = " data-line=\"" + std::to_string(firstLine + line + 1) + "\">";
      std::string html;
      switch (block.kind) {
        case ProseBlock::Kind::kHeading: html = "<h2" + at + piece(block.pieces[0].cells) + "</h2>\n"; break;
        case ProseBlock::Kind::kParagraph:
          html = "<p" + at;
          for (std::size_t i = 0; i < block.pieces.size(); ++i)
            html += (i == 0 || block.pieces[i].tight ? "" : " ") + piece(block.pieces[i].cells);
          html += "</p>\n";
          break;
        case ProseBlock::Kind::kPreformatted:
          html = "<pre" + at;
          for (std::size_t i = 0; i < block.pieces.size(); ++i)
            html += (i == 0 ? "" : "\n") + piece(block.pieces[i].cells);
          html += "</pre>\n";
          break;
        case ProseBlock::Kind::kChart:
          if (!ChartAsTable(out, title, cells, charts[block.chart], at, ansi2)) return false;
          break;
      }
      if (!out.Append(html)) return false;
    }
    return true;
  }

  // A chart as a table a row a record, in a box of its own that scrolls sideways where the
  // screen is narrower than the table. Each row's header holds the record's name, beside the
  // record's drawing, which is decoration, as a value's runs of signs are (a row of the
  // record's character in each colour).
  static bool ChartAsTable(SiteWriter::Streamed& out, const std::string& title, std::span<const std::uint8_t> cells,
                           const Chart& chart, const std::string& at, bool ansi2) {
    auto words = [&](const LineCells& name) {
      std::string text;
      for (int c = name.from; c < name.to; ++c)
        AppendUtf8(text, Cp437ToUnicode(cells[name.line * 160 + std::size_t(c) * 2]));
      return text;
    };
    // The first column's name: the word that every record's name starts with, if there is one.
    std::string first = words(chart.records[0].name);
    first = first.substr(0, first.find(' '));
    for (const ChartRecord& r : chart.records)
      if (words(r.name).rfind(first + " ", 0) != 0) first = "Name";
    std::string html = "<div class=\"chart\" role=\"region\" tabindex=\"0\" aria-label=\"" + Escape(title) +
                       ": the chart\"" + at + "\n<table>\n<thead><tr><th scope=\"col\">" + Escape(first) + "</th>";
    for (const std::string& label : chart.labels) html += "<th scope=\"col\">" + Escape(label) + "</th>";
    if (!out.Append(html + "</tr></thead>\n<tbody>\n")) return false;
    static const std::array<bool, 80> kNone{};
    for (const ChartRecord& r : chart.records) {
      // The drawing: the cells left of the labels on the record's lines after its name.
      int from = chart.labelColumn, to = 0;
      for (std::size_t l = r.firstLine + 1; l < r.endLine; ++l) {
        const std::uint8_t* row = &cells[l * 160];
        for (int c = 0; c < chart.labelColumn; ++c) {
          const std::uint8_t code = row[c * 2];
          if (code == ' ' || code == 0 || code == 0xFF) continue;
          from = std::min(from, c);
          to = std::max(to, c + 1);
        }
      }
      html = "<tr><th scope=\"row\">";
      if (from < to) {
        html += "<span class=\"drawing\" aria-hidden=\"true\">";
        for (std::size_t l = r.firstLine + 1; l < r.endLine; ++l)
          html += (l == r.firstLine + 1 ? "" : "\n") + CellsAsHtml(&cells[l * 160], from, to, ansi2, kNone);
        html += "</span>";
      }
      html += CellsAsHtml(&cells[r.name.line * 160], r.name.from, r.name.to, ansi2,
                          DecorationCells(&cells[r.name.line * 160])) +
              "</th>";
      for (const LineCells& v : r.values)
        html += "<td>" +
                (v.from < v.to
                     ? CellsAsHtml(&cells[v.line * 160], v.from, v.to, ansi2, DecorationCells(&cells[v.line * 160]))
                     : "") +
                "</td>";
      if (!out.Append(html + "</tr>\n")) return false;
    }
    return out.Append("</tbody>\n</table>\n</div>\n");
  }

  // The rows the manifest named as the article's headings, else those the rule finds.
  std::vector<bool> HeadingsOf(std::size_t k, std::span<const std::uint8_t> cells) const {
    if (k >= notes_.headings.size() || !notes_.headings[k]) return FindSubHeadings(cells);
    std::vector<bool> headings(cells.size() / 160, false);
    for (int row : *notes_.headings[k])
      if (row >= 2 && std::size_t(row) <= headings.size()) headings[std::size_t(row) - 1] = true;
    return headings;
  }

  // "LABEL. “TITLE” by AUTHOR", with what the note has.
  static std::string NoteAsHtml(const PageNote& note) {
    std::string art;
    if (!note.title.empty()) art = "<cite>" + Escape(note.title) + "</cite>";
    if (!note.author.empty()) art += (art.empty() ? "By " : " by ") + Escape(note.author);
    if (note.label.empty()) return art;
    return Escape(note.label) + (art.empty() ? "" : (note.label.ends_with('.') ? " " : ". ") + art);
  }

  bool WritePages() {
    for (int p = 1; p <= kPageCount; ++p) {
      const std::span<const std::uint8_t> page(issue_.content.data() + PageOffset(p), kPageBytes);
      const std::string& file = files_.page[std::size_t(p)];
      // Page 9 is the Ansi/2 style's pager frame: the reader shows it only in that style.
      if (!Write(file, SiteFileNames::Stem(file), page, "<a href=\"index.html\">Contents</a>", p == kPageCount, true,
                 std::nullopt, &notes_.pages[std::size_t(p - 1)]))
        return false;
    }
    return true;
  }

  // The framed pager's articles also in its Ansi/2 style: 8-dot cells in the issue's font,
  // bright backgrounds for attribute bit 7. An article's file in that style, else its own.
  std::string Ansi2File(std::size_t k) const {
    const std::string stem = SiteFileNames::Stem(files_.article[k]);
    return menus_.framed.count(int(k)) && !files_.used.count(stem + "-ansi2") ? stem + "-ansi2.html"
                                                                              : files_.article[k];
  }

  // Back to the menu, and on to the articles before and after (in the style, where they have it).
  std::string ArticleLinks(std::size_t n, bool ansi2) const {
    const std::vector<int>& order = menus_.order;
    const std::size_t k = std::size_t(order[n]);
    std::string links = "<a href=\"index.html" + (menus_.articleMenu[k].empty() ? "" : "#" + menus_.articleMenu[k]) +
                        "\">Back to the menu</a>";
    auto file = [&](std::size_t j) { return ansi2 ? Ansi2File(j) : files_.article[j]; };
    if (n > 0)
      links += " <a rel=\"prev\" href=\"" + file(std::size_t(order[n - 1])) +
               "\">Previous: " + Escape(menus_.articleTitle[std::size_t(order[n - 1])]) + "</a>";
    if (n + 1 < order.size())
      links += " <a rel=\"next\" href=\"" + file(std::size_t(order[n + 1])) +
               "\">Next: " + Escape(menus_.articleTitle[std::size_t(order[n + 1])]) + "</a>";
    return links;
  }

  bool WriteArticles() {
    for (std::size_t n = 0; n < menus_.order.size(); ++n) {
      const std::size_t k = std::size_t(menus_.order[n]);
      const std::string& file = files_.article[k];
      const std::string& title = menus_.articleTitle[k];
      const std::span<const std::uint8_t> cells(issue_.content.data() + issue_.index[k], files_.articleLines[k] * 160);
      const std::string styledFile = Ansi2File(k);
      const bool styled = styledFile != file;
      std::string links = ArticleLinks(n, false);
      if (styled) links += " <a href=\"" + styledFile + "\">In the Ansi/2 style</a>";
      if (!Write(file, title, cells, links, false, true, k)) return false;
      if (styled &&
          !Write(styledFile, title + " (Ansi/2 style)", cells,
                 ArticleLinks(n, true) + " <a href=\"" + file + "\">In the standard style</a>", true, false, k))
        return false;
    }
    return true;
  }

  const IssueFiles& issue_;
  const SiteFileNames& files_;
  const MenuNavigation& menus_;
  SiteWriter& site_;
  SearchIndexBuilder& search_;
  const IssueNotes notes_;
};

// Step 6, the site's own pages: the stylesheet and the search script, the contents and the
// search page.
bool WriteContentsAndSearch(SiteWriter& site, const SiteFileNames& files, const MenuNavigation& menus) {
  std::string pagesList = "<ul>\n";
  for (int p = 1; p <= kPageCount; ++p)
    pagesList += "<li><a href=\"" + files.page[std::size_t(p)] + "\">" +
                 Escape(SiteFileNames::Stem(files.page[std::size_t(p)])) + "</a></li>\n";
  pagesList += "</ul>\n";
  const std::string title = "Contents of the issue";
  return site.Write("index.html", site.Head(title) + "<header>\n" + SiteWriter::SearchForm() +
                                      "</header>\n<main id=\"main\" tabindex=\"-1\">\n<h1>" + title +
                                      "</h1>\n<nav aria-label=\"Menus\">\n<h2>Menus</h2>\n" + menus.html +
                                      "</nav>\n<section aria-labelledby=\"pages\">\n<h2 id=\"pages\">Pages</h2>\n" +
                                      pagesList + "</section>\n</main>\n</body>\n</html>\n") &&
         site.Write("search.html",
                    site.Head("Search", true) +
                        "<header>\n<nav aria-label=\"Issue\"><a href=\"index.html\">Contents</a></nav>\n" +
                        SiteWriter::SearchForm() +
                        "</header>\n<main id=\"main\" tabindex=\"-1\">\n<h1>Search</h1>\n"
                        "<noscript><p>The search needs JavaScript; the <a href=\"index.html\">contents</a> list every "
                        "page and article.</p></noscript>\n"
                        "<p id=\"search-status\" role=\"status\"></p>\n<ul "
                        "id=\"search-results\"></ul>\n</main>\n</body>\n</html>\n");
}

// The site's files into the folder `outputDir`, which exists, step by step.
bool WriteHtmlSite(const IssueFiles& issue, const CellFontSources& fonts, const HtmlExportOptions& options,
                   const std::string& outputDir, std::vector<std::string>* written, std::string* error) {
  if (!WriteCellFonts(issue, fonts, outputDir, written, error)) return false;
  const SiteFileNames files = NameSiteFiles(issue);
  const MenuNavigation menus = NavigateMenus(issue.header, files);

  // Step 5, the search index: it takes each searched screen's lines as its file is written,
  // its parts in a folder of their own in the (new) site folder, and writes the rest last.
  std::error_code ec;
  const std::filesystem::path searchDir = std::filesystem::path(outputDir) / "search";
  std::filesystem::create_directories(searchDir, ec);
  if (ec) {
    if (error) *error = searchDir.string() + ": " + ec.message();
    return false;
  }
  SiteWriter site(options, outputDir, written, error);
  // The index's files stream into the site as the pages do; the places that do not fit its
  // memory go to sorted runs beside its parts until it merges them.
  struct SearchFile final : SearchIndexBuilder::File {
    SearchFile(SiteWriter& site, const std::string& name) : out(site.Open(name)) {}
    bool Append(std::string_view text) override { return out.Append(text); }
    bool Commit() override { return out.Commit(); }
    SiteWriter::Streamed out;
  };
  SearchIndexBuilder search([&site](const std::string& name) { return std::make_unique<SearchFile>(site, name); },
                            searchDir.string(), error, options.search);
  return ScreenPages(issue, files, menus, site, search).WriteAll() &&
         site.Write("klv5-text.css", std::string(kHtmlStyleSheet) + ColourRules()) &&
         site.Write("klv5-search.js", kHtmlSearchScript) && site.Write("klv5-view.js", kHtmlViewScript) &&
         search.Finish() && WriteContentsAndSearch(site, files, menus);
}

}  // namespace

bool ExportHtmlIssue(const IssueFiles& issue, const CellFontSources& fonts, const HtmlExportOptions& options,
                     const std::string& outputDir, std::vector<std::string>* written, std::string* error) {
  if (issue.content.size() < kMinContentSize) {
    if (error) *error = "the content file is too short to be an issue";
    return false;
  }
  // The site is made whole beside OUT and moved into it: a failure leaves OUT as it was.
  StagedOutput staged(outputDir);
  if (!staged.Open(error)) return false;
  std::vector<std::string> made;
  std::string why;
  if (!WriteHtmlSite(issue, fonts, options, staged.dir(), &made, &why) || !staged.Commit(&why)) {
    if (error) *error = staged.ShownMessage(why);
    return false;
  }
  if (written) {
    for (const std::string& path : made) written->push_back(staged.Shown(path));
  }
  return true;
}

}  // namespace klv5
