// SPDX-License-Identifier: GPL-2.0-or-later
// What a text terminal sends, as the terminal backend parses it: any bytes after the first,
// which only chooses how they are cut into reads. Bytes that come in one read or in many
// (all within the lone-Esc time-out, and then the time-out passing) give the same keys and
// mouse events, and nothing is left waiting after the time-out.
//
// A sequence of more parameter bytes than a terminal ever sends is given up while it is
// incomplete, so a cut inside one is allowed to change the result: inputs with such a run
// are parsed whole only.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/backends/terminal/terminal_input.h"

namespace {

constexpr const char* kTarget = "fuzz_terminal_input";
constexpr klv5::Nanos kStart = 1'000'000'000;

// Whether an ESC [ or ESC O is followed by 40 or more parameter or intermediate bytes.
bool HasOverlongSequence(std::string_view bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != 0x1B || (bytes[i + 1] != '[' && bytes[i + 1] != 'O')) continue;
    std::size_t j = i + 2;
    while (j < bytes.size() && bytes[j] >= 0x20 && bytes[j] <= 0x3F) ++j;
    if (j - (i + 2) >= 40) return true;
  }
  return false;
}

std::vector<klv5::TerminalEvent> Parse(std::string_view bytes, std::uint32_t cuts) {
  klv5::TerminalInputParser parser;
  std::vector<klv5::TerminalEvent> events;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t n = bytes.size() - at;
    if (cuts) {
      cuts = cuts * 1103515245u + 12345u;
      n = std::min<std::size_t>(n, 1 + (cuts >> 16) % 7);
    }
    parser.Feed(bytes.substr(at, n), kStart, events);
    at += n;
  }
  const auto deadline = parser.Deadline();
  if (deadline) {
    klv5::fuzz::Check(*deadline == kStart + klv5::kLoneEscTimeout, kTarget,
                      "the time-out is not counted from the reads");
    parser.Expire(*deadline, events);
  }
  klv5::fuzz::Check(!parser.Deadline(), kTarget, "bytes are still waiting after the time-out");
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<klv5::TerminalEvent> whole = Parse(bytes, 0);
  if (HasOverlongSequence(bytes)) return 0;
  const std::vector<klv5::TerminalEvent> cut = Parse(bytes, 1 + data[0]);
  klv5::fuzz::Check(whole == cut, kTarget,
                    "cutting the reads changes the events (" + std::to_string(whole.size()) + " whole, " +
                        std::to_string(cut.size()) + " cut)");
  return 0;
}
