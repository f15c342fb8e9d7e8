// SPDX-License-Identifier: GPL-2.0-or-later
// LZHUF speed and size on a mix like a magazine issue's: 4 MiB of text
// (licences, C headers) and 4 MiB of executables, read from the system at run
// time. Also times unpacking a 1 MiB file through the FILE* decoder the way the
// reader does at start-up.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/formats/lzhuf_encoder.h"
#include "unpack/lzhuf_decoder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Gathers 4 MiB of text and 4 MiB of executables, then times the encoder's three parses on the two
// joined together. The lazy parse's output is kept and becomes the decoder's input, first in
// memory and checked against the original, then as a smaller mix unpacked from file to file. Too
// little input, a failed round trip or a failed file decode ends the run with exit code 1.
constexpr std::size_t kMiB = 1024 * 1024;

// Regular files under `dir` (all levels), by path.
std::vector<fs::path> SortedFiles(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> files;
  // With an error code the iterator doesn't throw on a directory it can't open: the list stays
  // empty, and the size check in main catches the shortage.
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec)) {
    // Symlinks are skipped so that a file reached under a second name isn't counted twice.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    if (!extension.empty() && entry.path().extension() != extension) continue;
    files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting gives the same input on each run as long as the
  // installed files stay the same.
  std::sort(files.begin(), files.end());
  return files;
}

// Appends whole files until `out` holds `limit` bytes (the last one cut short).
void Fill(Bytes& out, std::size_t limit, const std::vector<fs::path>& files) {
  for (const auto& path : files) {
    if (out.size() >= limit) return;
    std::ifstream file(path, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The check at the top of the loop keeps the subtraction from wrapping. With 100 bytes to go,
    // a 300-byte file gives its first 100. A file that can't be opened reads as empty and adds
    // nothing.
    out.insert(out.end(), data.begin(),
               data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), limit - out.size())));
  }
}

template <class F>
double BestSeconds(int runs, F&& f) {
  // The fastest run is the one least disturbed by other work on the host, so it repeats better
  // than a mean.
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// Megabytes here are 10^6 bytes, not kMiB: 8 MiB in one second prints as 8.4 MB/s.
double MBps(std::size_t bytes, double seconds) { return static_cast<double>(bytes) / 1e6 / seconds; }

}  // namespace

int main() {
  Bytes text;
  Fill(text, 4 * kMiB, SortedFiles("/usr/share/common-licenses", ""));
  Fill(text, 4 * kMiB, SortedFiles("/usr/include", ".h"));
  Bytes exec;
  Fill(exec, 4 * kMiB, SortedFiles("/usr/bin", ""));
  // The half-MiB slices taken further down also rely on both buffers being full.
  if (text.size() < 4 * kMiB || exec.size() < 4 * kMiB) {
    std::fprintf(stderr, "bench_lzhuf: not enough input files (%zu text, %zu executable bytes)\n", text.size(),
                 exec.size());
    return 1;
  }
  Bytes mix = text;
  mix.insert(mix.end(), exec.begin(), exec.end());

  // Packed size as a percentage of the original, so lower is better.
  auto ratio = [](const Bytes& p, const Bytes& original) {
    return 100.0 * static_cast<double>(p.size()) / static_cast<double>(original.size());
  };
  std::printf("bench_lzhuf: %zu bytes (%zu text + %zu executable), best of several runs\n", mix.size(), text.size(),
              exec.size());

  Bytes packed;  // the default parse: what the decoder is timed on
  struct Parse {
    klv5::LzhufParse parse;
    const char* name;
  };
  for (const Parse& p : {Parse{klv5::LzhufParse::Lazy, "lazy (default)"}, Parse{klv5::LzhufParse::Greedy, "greedy"},
                         Parse{klv5::LzhufParse::Optimal, "optimal (--best)"}}) {
    klv5::LzhufEncodeOptions options;
    options.parse = p.parse;
    Bytes out;
    const double seconds = BestSeconds(3, [&] { out = klv5::LzhufEncode(mix, options); });
    // The separate text and executable encodes happen outside the timed call and give only their
    // ratios.
    std::printf("  encode %-17s %6.1f MB/s   ratio %.2f %% (text %.2f %%, executables %.2f %%)\n", p.name,
                MBps(mix.size(), seconds), ratio(out, mix), ratio(klv5::LzhufEncode(text, options), text),
                ratio(klv5::LzhufEncode(exec, options), exec));
    if (p.parse == klv5::LzhufParse::Lazy) packed = out;
  }

  Bytes unpacked;
  const double decode = BestSeconds(5, [&] { klv5::LzhufDecode(packed, unpacked); });
  // Compared before the speed is printed, so a wrong result never gets a figure.
  if (unpacked != mix) {
    std::fprintf(stderr, "bench_lzhuf: round trip failed\n");
    return 1;
  }
  std::printf("  decode %-17s %6.1f MB/s (in memory)\n", "", MBps(mix.size(), decode));

  // A 1 MiB content file: half text, half executable, packed on disk, unpacked
  // from one FILE* to another in a temporary directory.
  Bytes content(text.begin(), text.begin() + kMiB / 2);
  content.insert(content.end(), exec.begin(), exec.begin() + kMiB / 2);
  const Bytes contentPacked = klv5::LzhufEncode(content);
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array, and dir
  // points into it.
  char dirTemplate[] = "/tmp/bench_lzhuf.XXXXXX";
  const char* dir = ::mkdtemp(dirTemplate);
  if (!dir) {
    std::perror("bench_lzhuf: mkdtemp");
    return 1;
  }
  const std::string inPath = std::string(dir) + "/content.lz";
  const std::string outPath = std::string(dir) + "/content";
  {
    // The temporary stream closes at the end of this statement, which flushes the packed bytes
    // before the decoder opens the file.
    std::ofstream(inPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(contentPacked.data()), static_cast<std::streamsize>(contentPacked.size()));
  }
  bool ok = true;
  // Opening and closing both files is part of the measured time.
  const double fileDecode = BestSeconds(20, [&] {
    std::FILE* in = std::fopen(inPath.c_str(), "rb");
    std::FILE* out = std::fopen(outPath.c_str(), "wb");
    // Once a run fails, ok stays false and later runs skip the decode.
    ok = ok && in && out && klv5::LzhufDecodeFile(in, out) == klv5::DecodeStatus::Ok;
    if (in) std::fclose(in);
    // fclose comes first in the expression so that it runs even after a failure; its result also
    // reports a last write that didn't reach the file.
    if (out) ok = std::fclose(out) == 0 && ok;
  });
  ::unlink(inPath.c_str());
  ::unlink(outPath.c_str());
  ::rmdir(dir);
  // Tested only after the temporary files are removed, so a failure leaves nothing behind.
  if (!ok) {
    std::fprintf(stderr, "bench_lzhuf: FILE* decode failed\n");
    return 1;
  }
  std::printf("  1 MiB content file (%zu bytes packed) unpacked file to file in %.2f ms\n", contentPacked.size(),
              fileDecode * 1e3);
  return 0;
}
