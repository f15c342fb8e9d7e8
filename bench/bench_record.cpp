// SPDX-License-Identifier: GPL-2.0-or-later
// Recording a headless run of the sample issue: its first 60 s of virtual time (the sound
// set-up, the intro, the menus and an article's pager) recorded at the default 1440x1080,
// against the reader alone, and the lossless one at 2880x2160 too. Targets: .mkv at least 3
// times faster than real time, .mp4 at least 1.5 times; the most memory each run takes (its
// maximum resident set, as /usr/bin/time -v says it): .mkv under 600 MB at 1080 lines and
// under 1.5 GB at 2160.
// Usage: bench_record
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace fs = std::filesystem;
using namespace klv5;

namespace {

constexpr double kVirtualSeconds = 60;

// The set-up accepted as it stands, the intro, the first menu, an article read page by page,
// back to the menu; 60 s in all.
std::string Script() {
  std::string s = "until No Sound\nkey Enter*6\nuntil MAIN MENU\nkey Enter\nwait 1\n";
  double at = 3.4 + 14 + 1;
  for (; at + 2.5 < kVirtualSeconds - 3; at += 2.5) s += "key PgDn\nwait 2.5\n";
  s += "key Esc\nwait " + std::to_string(kVirtualSeconds - at) + "\n";
  return s;
}

// The maximum resident set in MB that /usr/bin/time -v reports in `err`; negative without one.
double MaxResidentMb(const std::string& err) {
  const std::string key = "Maximum resident set size (kbytes): ";
  const std::size_t at = err.find(key);
  return at == std::string::npos ? -1 : std::stod(err.substr(at + key.size())) / 1024;
}

// Seconds of wall time for one run on a fresh copy of the issue, and its most memory in
// *mb; negative when it failed.
double Run(const std::string& record, int height, std::string* err, double* mb) {
  test::TempDir dir("bench-record");
  fs::copy(SAMPLE_ISSUE, dir / "issue", fs::copy_options::recursive);
  std::ofstream(dir / "script.txt") << Script();
  std::vector<std::string> args = {"--display=headless", "--script=" + (dir / "script.txt").string(),
                                   "--dir=" + (dir / "issue").string()};
  if (!record.empty()) args.push_back("--record=" + (dir / record).string());
  args.push_back("--record-height=" + std::to_string(height));
  args.insert(args.begin(), {"-v", KLV5_READER});
  test::ProcessOptions options;
  options.environment.push_back("XDG_RUNTIME_DIR=" + dir.path().string());
  const auto t0 = std::chrono::steady_clock::now();
  const test::ProcessResult r = test::RunProcess("/usr/bin/time", args, dir.path(), options);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  *err = r.err;
  *mb = MaxResidentMb(r.err);
  if (r.exitCode != 3 || (!record.empty() && !fs::exists(dir / record))) return -1;
  return wall;
}

}  // namespace

int main() {
  struct Case {
    const char* what;
    std::string record;
    int height;
    double target;    // times real time, at least (0: none)
    double memoryMb;  // the most memory, at most (0: none)
  };
  const std::vector<Case> cases = {{"reader alone", "", 1080, 0, 0},
                                   {"recording .mkv (FFV1, FLAC)", "run.mkv", 1080, 3, 600},
                                   {"recording .mkv (FFV1, FLAC) at 2160 lines", "run.mkv", 2160, 0, 1536},
                                   {"recording .mp4 (H.264, AAC)", "run.mp4", 1080, 1.5, 0},
                                   {"recording .webm (VP9, Opus)", "run.webm", 1080, 0, 0}};
  for (const Case& c : cases) {
    std::string err;
    double mb = -1;
    const double wall = Run(c.record, c.height, &err, &mb);
    if (wall < 0) {
      std::printf("bench_record: %s failed\n%s", c.what, err.c_str());
      continue;
    }
    std::printf("%s: %.0f s of virtual time in %.2f s = %.1fx real time", c.what, kVirtualSeconds, wall,
                kVirtualSeconds / wall);
    if (c.target > 0) std::printf(" (target at least %.1fx)", c.target);
    std::printf("; at most %.0f MB", mb);
    if (c.memoryMb > 0) std::printf(" (target under %.0f MB)", c.memoryMb);
    std::printf("\n");
  }
  return 0;
}
