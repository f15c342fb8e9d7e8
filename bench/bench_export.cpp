// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack export --format=png of long saved articles: the time it takes and the memory it
// holds at most, which must stay within a fixed amount besides the article itself, however
// long the article is (it is drawn a screen at a time, in pictures of at most 16,384 pixels).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/measured_run.h"

namespace {

namespace fs = std::filesystem;

// The most memory a run may hold besides the article's own bytes.
constexpr long kBoundKiB = 48 * 1024;

using Run = klv5::bench::MeasuredRun;

Run RunKlvpack(const std::vector<std::string>& args) { return klv5::bench::RunMeasured(args); }

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("klv5-bench-export-" + std::to_string(getpid()));
  fs::create_directories(dir);
  bool within = true;
  std::printf("%10s %10s %12s %12s %8s\n", "lines", "pictures", "max RSS", "besides art", "seconds");
  for (const long lines : {1000L, 10001L, 100000L, 200000L}) {
    const fs::path article = dir / "long.bin";
    {
      std::ofstream out(article, std::ios::binary);
      std::string line(160, '\0');
      for (long i = 0; i < lines; ++i) {
        const std::string text = "line " + std::to_string(i) + " of a long article";
        for (std::size_t c = 0; c < 80; ++c) {
          line[c * 2] = c < text.size() ? text[c] : ' ';
          line[c * 2 + 1] = char(0x07 + (i % 7) * 16);
        }
        out.write(line.data(), 160);
      }
    }
    const fs::path shots = dir / ("png-" + std::to_string(lines));
    const Run run = RunKlvpack({KLVPACK, "export", "--format=png", article.string(), shots.string()});
    std::size_t pictures = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(shots, ec)) pictures += entry.path().extension() == ".png";
    const long besides = run.maxRssKiB - long(fs::file_size(article) / 1024);
    std::printf("%10ld %10zu %9ld KiB %9ld KiB %8.2f%s\n", lines, pictures, run.maxRssKiB, besides, run.seconds,
                run.status == 0 ? "" : "  (failed)");
    within = within && run.status == 0 && besides <= kBoundKiB;
    fs::remove_all(shots, ec);
  }
  fs::remove_all(dir);
  std::printf("memory besides the article %s %ld KiB\n", within ? "within" : "PAST", kBoundKiB);
  return within ? 0 : 1;
}
