// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack export --format=html of the sample issue with one article made long (10.8 and 108 MB
// of cells): the time it takes, the memory it holds at most and the size of the search index's
// largest file. Two kinds of text: words that come back (a line number the only new word of a
// line) and words that are all different, which is what the search index finds hardest. The
// memory besides the issue's own bytes must stay within a fixed amount whatever the article's
// size and its words.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/measured_run.h"

namespace {

namespace fs = std::filesystem;

// The most an export may hold besides the issue's content file, packed and unpacked.
constexpr long kBoundKiB = 96 * 1024;

using Run = klv5::bench::MeasuredRun;

Run RunKlvpack(const std::vector<std::string>& args) { return klv5::bench::RunMeasured(args); }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Replace(std::string& text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
}

// `lines` rows of raw cells. Unique: nine different words of letters a row; else a row's only
// new word is its number.
void WriteArticle(const fs::path& path, long lines, bool unique) {
  std::ofstream out(path, std::ios::binary);
  std::string row(160, '\0');
  long word = 0;
  for (long i = 0; i < lines; ++i) {
    std::string text;
    if (unique) {
      for (int w = 0; w < 9; ++w, ++word) {
        std::string letters(8, 'a');
        for (long v = word, k = 7; k >= 0; --k, v /= 26) letters[std::size_t(k)] = char('a' + v % 26);
        text += (w ? " " : "") + letters;
      }
    } else {
      text = "line " + std::to_string(i) + " of a long article about the reader, its pages and its music";
    }
    for (std::size_t c = 0; c < 80; ++c) {
      row[c * 2] = c < text.size() ? text[c] : ' ';
      row[c * 2 + 1] = char(0x07 + (i % 7) * 16);
    }
    out.write(row.data(), 160);
  }
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("klv5-bench-html-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path source = dir / "src";
  if (RunKlvpack({KLVPACK, "export", "--format=source", SAMPLE_ISSUE, source.string()}).status != 0) {
    std::fprintf(stderr, "cannot export the sample issue's sources\n");
    return 1;
  }
  // The first article's source becomes the long one; the patch of the sample's own bytes no
  // longer fits the content around it.
  std::string manifest = ReadText(source / "issue.toml");
  Replace(manifest, "content_patch = \"content-patch.txt\"\n", "");
  Replace(manifest, "file = \"articles/welcome.ans\"", "file = \"articles/long.bin\"");
  std::ofstream(source / "issue.toml", std::ios::binary) << manifest;

  bool within = true;
  std::printf("%-14s %10s %12s %12s %8s %12s %12s\n", "words", "lines", "max RSS", "besides issue", "seconds",
              "index files", "largest");
  for (const bool unique : {false, true}) {
    for (const long lines : {67500L, 675000L}) {
      WriteArticle(source / "articles" / "long.bin", lines, unique);
      const fs::path issue = dir / "issue", site = dir / "site";
      std::error_code ec;
      fs::remove_all(issue, ec);
      fs::remove_all(site, ec);
      if (RunKlvpack({KLVPACK, "build", "-q", source.string(), issue.string()}).status != 0) {
        std::fprintf(stderr, "cannot build the long issue\n");
        return 1;
      }
      const Run run = RunKlvpack({KLVPACK, "export", "--format=html", issue.string(), site.string()});
      std::uintmax_t largest = 0, files = 0;
      for (const auto& entry : fs::recursive_directory_iterator(site / "search", ec)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        largest = std::max(largest, entry.file_size());
      }
      if (const auto size = fs::file_size(site / "search-index.js", ec); !ec) largest = std::max(largest, size);
      // The issue's klv5.dat, packed and unpacked (the article's cells most of it), is in
      // memory from the start, as in every export.
      const long issueKiB =
          long((fs::file_size(source / "articles" / "long.bin") + fs::file_size(issue / "klv5.dat")) / 1024);
      const long besides = run.maxRssKiB - issueKiB;
      std::printf("%-14s %10ld %9ld KiB %9ld KiB %8.2f %12ju %8ju KiB%s\n", unique ? "all different" : "coming back",
                  lines, run.maxRssKiB, besides, run.seconds, files, largest / 1024,
                  run.status == 0 ? "" : "  (failed)");
      within = within && run.status == 0 && besides <= kBoundKiB;
      fs::remove_all(site, ec);
    }
  }
  fs::remove_all(dir);
  std::printf("memory besides the issue %s %ld KiB\n", within ? "within" : "PAST", kBoundKiB);
  return within ? 0 : 1;
}
