// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/assemble/build_summary.h"

#include "tools/formats/issue_names.h"
#include "tools/inspect/issue_files.h"
#include "tools/inspect/issue_info.h"

namespace klv5 {
namespace {

// 1234567 as "1,234,567".
std::string Grouped(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come make whole groups of three: 1234567 gets
    // one before index 1 (six left) and one before index 4 (three left). The test on i keeps 123
    // from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Counted(std::size_t n, const char* one, const char* many) {
  return Grouped(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string BuildSummary(const BuiltIssue& issue, const std::string& outputDir, std::size_t packedSize) {
  ContentHeader header;
  ArticleIndex index{};
  ParseContentHeader(issue.content, header, index);
  std::size_t menus = 0;
  for (int m = 0; m < kMenuCount; ++m) menus += MenuSlotIsBlank(header, m) ? 0 : 1;
  std::size_t articles = 0;
  if (const auto names = ReadIssueNames(issue.content)) {
    articles = names->articles.size();
  } else {
    // Without names the count runs up to the last slot that holds bytes, so empty articles in
    // between are counted too: if only articles 0 and 3 hold bytes, the result is 4.
    for (std::size_t k = 0; k < std::size_t(kMaxArticles); ++k)
      if (index[k + 1] > index[k]) articles = k + 1;
  }
  // The slot after the last counted article marks its end, so one subtraction spans them all. The
  // division drops a leftover shorter than a line.
  const std::size_t lines = articles ? (index[articles] - index[0]) / kArticleLineBytes : 0;
  std::string out = "built " + outputDir + ": " + Counted(menus, "menu", "menus") + ", " +
                    Counted(kPageCount, "page", "pages") + ", " + Counted(articles, "article", "articles") + " (" +
                    Counted(lines, "line", "lines") +
                    "), music: " + (issue.moduleImage.empty() ? "none" : DescribeModuleImage(issue.moduleImage)) + "\n";
  out += "  klv5.dat " + Grouped(packedSize) + " bytes (" + Grouped(issue.content.size()) + " unpacked)";
  if (!issue.moduleImage.empty()) out += ", klv5.s3m " + Grouped(issue.moduleImage.size()) + " bytes";
  out += "; " + Counted(issue.warnings.size(), "warning", "warnings") + "\n";
  return out;
}

}  // namespace klv5
