// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/inspect/issue_info.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "platform/render/cp437.h"

namespace klv5 {
namespace {

// Describes an issue as text, each section appended to one string: menus, pages, articles, tail
// and music. The menu tree starts at menu 0, and DescribeMenu calls itself for submenus, sharing
// the output and the marks of the menus now open. Labels pass through PlainText, which drops
// colour codes before the code page is mapped. Line formats into 512 bytes and cuts what is
// longer; its arguments must match the format in type.
std::string Line(const char* format, auto... args) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

void DescribeMenu(const IssueFiles& issue, int m, int depth, std::array<bool, kMenuCount>& open, std::string& out) {
  const ContentHeader& h = issue.header;
  const std::string indent(std::size_t(depth) * 4, ' ');
  // The heading shows the header's values as they stand, before the clamp below, so a count out of
  // range stays visible.
  out +=
      indent + Line("menu %d on page %d, %d entries\n", m, h.MenuPage[std::size_t(m)], h.MenuLastEntry[std::size_t(m)]);
  if (open[std::size_t(m)]) return;  // already being described further up: a loop
  open[std::size_t(m)] = true;
  // The value is the index of the last line, not a count: 5 means entries 0 to 4 can be chosen and
  // entry 5 is only drawn. The clamp keeps a bad value inside the menu's entries.
  const int last = std::clamp<int>(h.MenuLastEntry[std::size_t(m)], 0, kEntriesPerMenu - 1);
  for (int i = 0; i <= last; ++i) {
    const MenuEntry e = h.Entry(m, i);
    std::string what;
    if (i == last) {
      what = "last line, not selectable";
    } else if (e.Kind() == kKindFramedArticle || e.Kind() == kKindFullScreenArticle) {
      what = Line("%s article %d", e.Kind() == kKindFramedArticle ? "framed" : "full-screen", e.ArticleTarget());
    } else if (e.Kind() == kKindSubmenu) {
      what = Line("submenu %d", e.MenuTarget());
    } else {
      what = "inert";
    }
    out += indent +
           Line("  row %2d col %2d  %-28s %s\n", e.Row(), e.Column(), what.c_str(), PlainText(e.LabelNormal()).c_str());
    // The target is checked before the call because the callee uses it as an index at once. The
    // last line is not followed, even if its kind says submenu.
    if (i < last && e.Kind() == kKindSubmenu && e.MenuTarget() < kMenuCount)
      DescribeMenu(issue, e.MenuTarget(), depth + 1, open, out);
  }
  // The mark covers only the path from menu 0 down to here. Once cleared, a menu that two others
  // lead to is described under both, while a loop still stops.
  open[std::size_t(m)] = false;
}

}  // namespace

std::string PlainText(std::string_view coded) {
  if (const auto nul = coded.find('\0'); nul != std::string_view::npos) coded = coded.substr(0, nul);
  std::string plain;
  for (std::size_t i = 0; i < coded.size(); ++i) {
    if (coded[i] != '|') {
      plain += coded[i];
      continue;
    }
    if (i + 2 >= coded.size()) break;  // the reader stops at a short code
    // Skips the two characters after the bar, and the loop's own step goes past the second:
    // "|14Hi|07!" gives "Hi!".
    i += 2;
  }
  return Cp437ToUtf8(plain);
}

std::string DescribeIssue(const IssueFiles& issue) {
  // Packed size as a share of the unpacked: 500 of 2000 bytes is 25.0 %. Empty content would
  // divide by zero, so it shows 0.
  std::string out = Line("content file: %zu bytes, %u packed (%.1f %%)\n", issue.content.size(), issue.packedSize,
                         issue.content.empty() ? 0.0 : 100.0 * issue.packedSize / double(issue.content.size()));
  std::array<bool, kMenuCount> open{};
  out += "\nmenus:\n";
  DescribeMenu(issue, 0, 0, open, out);
  out += "\npages:\n";
  for (int p = 1; p <= kPageCount; ++p) {
    std::string users;
    for (int m = 0; m < kMenuCount; ++m) {
      if (issue.header.MenuPage[std::size_t(m)] == p) users += (users.empty() ? "" : ", ") + std::to_string(m);
    }
    const char* role = p == 5   ? "sound set-up"
                       : p == 6 ? "status (F1)"
                       : p == 7 ? "pager frame"
                       : p == 8 ? "closing page"
                       : p == 9 ? "Ansi/2 pager frame"
                                : "";
    out += Line("  page %d  offset %6u  %-20s%s%s\n", p, PageOffset(p), role, users.empty() ? "" : "behind menu ",
                users.c_str());
  }
  out += "\narticles:\n";
  for (int k = 0; k < kMaxArticles; ++k) {
    const std::uint32_t start = issue.index[std::size_t(k)], end = issue.index[std::size_t(k) + 1];
    // An article runs from its own offset to the next slot's. Equal offsets mean an empty slot,
    // and skipping falling ones keeps the unsigned subtraction below from wrapping.
    if (end <= start) continue;
    // A line takes 160 bytes, so 4000 bytes are 25 lines, 24 of them shown. The test for zero
    // keeps 0 - 1 from wrapping to a huge number.
    out += Line("  article %2d  bytes %8u to %8u  %6u lines (%u shown)\n", k, start, end, (end - start) / 160,
                (end - start) / 160 > 0 ? (end - start) / 160 - 1 : 0);
  }
  const std::size_t size = issue.content.size();
  // The tail's parts are placed by their distance from the file's end; in a shorter file the
  // subtractions could wrap, so the section is left out.
  if (size >= kTailBytes) {
    out += "\ntail:\n";
    out += Line("  intro picture  %zu (palette, 320 x 200)\n", size - kIntroPictureFromEnd);
    out += Line("  Ansi/2 font    %zu (256 glyphs of 8 x 16)\n", size - kAnsi2FontFromEnd);
    out += Line("  intro logo     %zu (palette, 160 x 61)\n", size - kIntroLogoFromEnd);
  }
  out += "\nmusic:\n";
  const auto& f = issue.moduleImage;
  if (!issue.hasModule) {
    out += "  none (no klv5.s3m)\n";
  } else if (f.size() < 105) {
    out += Line("  klv5.s3m is %zu bytes, too short for a module image\n", f.size());
  } else {
    out += "  " + DescribeModuleImage(f) + Line(", %zu bytes\n", f.size());
  }
  return out;
}

std::string DescribeModuleImage(const std::vector<std::uint8_t>& f) {
  // Must come before the reads at fixed offsets below, which go up to byte 49.
  if (f.size() < 105) return Line("%zu bytes, too short for a module image", f.size());
  const int type = f[4] | f[5] << 8;
  const char* types[] = {"S3M", "MOD", "MTM"};
  // The song name stands in the player's part of the header (offset 10).
  std::string name(reinterpret_cast<const char*>(&f[10]), 32);
  // A name that fills all 32 bytes has no NUL; find then gives npos and substr keeps the whole.
  name = name.substr(0, name.find('\0'));
  // The numbers are two bytes each, low byte first: 04 00 is 4 channels. The type is checked
  // against the table's three names before it is used as an index.
  return Line("%s, %d channels, %d instruments, %d patterns, %d positions, \"%s\"",
              type >= 0 && type <= 2 ? types[type] : "unknown type", f[48] | f[49] << 8, f[44] | f[45] << 8,
              f[46] | f[47] << 8, f[42] | f[43] << 8, Cp437ToUtf8(name).c_str());
}

}  // namespace klv5
