// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/issue_check.h"

namespace klv5 {
namespace {

std::uint16_t U16(const std::vector<std::uint8_t>& f, std::size_t at) {
  return std::uint16_t(f[at] | (f[at + 1] << 8));
}

}  // namespace

std::vector<IssueFinding> CheckModuleImage(const std::vector<std::uint8_t>& f) {
  std::vector<IssueFinding> out;
  auto error = [&](const std::string& t) { out.push_back({true, "music: " + t}); };
  if (f.size() < 105) {
    error("the module image is " + std::to_string(f.size()) + " bytes, shorter than its 105-byte header");
    return out;
  }
  const std::uint16_t type = U16(f, 4);
  if (type > 2) error("type " + std::to_string(type) + " names no player (0 S3M, 1 MOD, 2 MTM)");
  const std::size_t orders = U16(f, 42), instruments = U16(f, 44), patterns = U16(f, 46), channels = U16(f, 48);
  if (channels < 1 || channels > 32) error(std::to_string(channels) + " channels; 1 to 32 can play");
  if (orders == 0) error("the song has no positions");
  std::size_t at = 105 + orders;
  const std::size_t instrumentsAt = at;
  at += instruments * 64;
  if (at > f.size()) {
    error("the orders and instruments run past the end of the file");
    return out;
  }
  for (std::size_t p = 0; p < patterns; ++p) {
    if (at + 2 > f.size()) {
      error("pattern " + std::to_string(p) + " starts past the end of the file");
      return out;
    }
    at += 2 + U16(f, at);
    if (at > f.size()) {
      error("pattern " + std::to_string(p) + " runs past the end of the file");
      return out;
    }
  }
  for (std::size_t o = 0; o < orders; ++o) {
    const std::uint8_t pattern = f[105 + o];
    if (pattern < 254 && pattern >= patterns)
      error("position " + std::to_string(o) + " plays pattern " + std::to_string(pattern) + ", which does not exist");
  }
  const std::size_t usedAt = at;
  at += instruments;
  if (at > f.size()) {
    error("the instrument-used table runs past the end of the file");
    return out;
  }
  for (std::size_t i = 0; i < instruments; ++i) {
    const std::size_t r = instrumentsAt + i * 64;
    const std::uint16_t length = U16(f, r + 49), loopStart = U16(f, r + 51), loopEnd = U16(f, r + 53);
    if (f[usedAt + i] != 1 || length == 0) continue;
    if (f[r + 55] == 1 && (loopStart > loopEnd || loopEnd > length))
      error("instrument " + std::to_string(i) + ": its loop " + std::to_string(loopStart) + " to " +
            std::to_string(loopEnd) + " is not inside its " + std::to_string(length) + " bytes");
    if (f[r + 56] > 64) out.push_back({false, "music: instrument " + std::to_string(i) + ": volume above 64"});
    at += length;
    if (at > f.size()) {
      error("the sample of instrument " + std::to_string(i) + " runs past the end of the file");
      return out;
    }
  }
  if (at < f.size()) out.push_back({false, "music: " + std::to_string(f.size() - at) + " bytes after the last sample"});
  return out;
}

std::vector<IssueFinding> CheckIssue(const IssueFiles& issue) {
  std::vector<IssueFinding> out;
  for (const ContentFault& f : FindContentFaults(issue.header, issue.index, std::uint32_t(issue.content.size())))
    out.push_back({f.refused, f.text});
  if (!issue.hasModule) {
    out.push_back({true, "music: no klv5.s3m; the reader needs one"});
  } else {
    for (IssueFinding& f : CheckModuleImage(issue.moduleImage)) out.push_back(std::move(f));
  }
  return out;
}

}  // namespace klv5
