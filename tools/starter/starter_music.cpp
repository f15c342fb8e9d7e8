// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/starter/starter_music.h"

#include <array>
#include <cmath>
#include <string_view>

namespace klv5 {
namespace {

// The periods of the tracker's note scale, C of octave 1 to B of octave 3.
constexpr std::array<int, 36> kPeriods = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                          428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                          214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// One instrument of the module. Its place in the list Samples returns, counted from 1, is the
// number Compose plays it by. `data` needs an even length, since the header counts two-byte words.
struct Sample {
  std::string_view name;
  std::vector<std::int8_t> data;
  int volume = 64;
  bool loops = false;  // the whole sample loops
};

std::vector<std::int8_t> Cycle(int length, double (*wave)(double)) {
  std::vector<std::int8_t> out(static_cast<std::size_t>(length), 0);
  // The argument stays below 1, so the loop wraps without a doubled point. A wave within -1 to 1
  // becomes -100 to 100, inside a signed byte: the 64-point triangle starts at -100 and reaches
  // 100 at point 32.
  for (int i = 0; i < length; ++i) out[std::size_t(i)] = std::int8_t(std::lround(wave(double(i) / length) * 100));
  return out;
}

std::vector<Sample> Samples() {
  std::vector<Sample> s;
  s.push_back({"bass: triangle", Cycle(64, [](double t) { return t < 0.5 ? 4 * t - 1 : 3 - 4 * t; }), 56, true});
  s.push_back(
      {"lead: soft square", Cycle(32, [](double t) { return std::tanh(6 * std::sin(2 * M_PI * t)) * 0.7; }), 40, true});
  // The drum: a sine falling from about 150 Hz to 50 Hz, fading.
  std::vector<std::int8_t> drum(3000);
  double phase = 0;
  for (std::size_t i = 0; i < drum.size(); ++i) {
    const double t = double(i) / drum.size();
    // The phase is summed step by step because the frequency changes, which keeps the sine
    // continuous as it falls.
    phase += 2 * M_PI * (150 - 100 * t) / 8287.0;
    drum[i] = std::int8_t(std::lround(std::sin(phase) * 120 * (1 - t)));
  }
  s.push_back({"drum", drum, 64, false});
  // The hi-hat: noise from a fixed sequence, fading fast.
  std::vector<std::int8_t> hat(900);
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < hat.size(); ++i) {
    // Unsigned arithmetic wraps, so each run gives the same noise. The top seven bits less 64 span
    // -64 to 63; the first value is 30 - 64 = -34.
    seed = seed * 1664525u + 1013904223u;
    const double t = double(i) / hat.size();
    hat[i] = std::int8_t(std::lround((int(seed >> 25) - 64) * (1 - t) * (1 - t)));
  }
  s.push_back({"hi-hat", hat, 32, false});
  return s;
}

void Put16(std::vector<std::uint8_t>& out, std::size_t at, int v) {  // big-endian
  out[at] = std::uint8_t(v >> 8);
  out[at + 1] = std::uint8_t(v);
}

// One pattern: 64 rows of four channels, four bytes a note.
using Pattern = std::array<std::uint8_t, 64 * 4 * 4>;

void Note(Pattern& p, int row, int channel, int sample, int note) {
  const std::size_t at = std::size_t((row * 4 + channel) * 4);
  const int period = kPeriods[std::size_t(note)];
  // The sample number is split around the 12-bit period. Sample 1 on note 12, period 428 (1ACh),
  // becomes 01 AC 10 00; the last byte stays zero, no effect.
  p[at] = std::uint8_t((sample & 0xF0) | (period >> 8));
  p[at + 1] = std::uint8_t(period);
  p[at + 2] = std::uint8_t((sample & 0x0F) << 4);
}

// Notes count from C of octave 1 (0). Each chord: its root for the bass, three notes for the
// lead.
struct Chord {
  int root;
  std::array<int, 3> notes;
};

Pattern Compose(const std::array<Chord, 4>& chords, bool busy) {
  Pattern p{};
  for (int c = 0; c < 4; ++c) {
    const Chord& ch = chords[std::size_t(c)];
    for (int r = 0; r < 16; ++r) {
      const int row = c * 16 + r;
      if (r % 4 == 0 || (busy && r % 4 == 3)) Note(p, row, 0, 1, ch.root);
      // Even rows step through the chord: notes 0, 1, 2, 0, 1, 2, 0, 1. Busy adds an octave, so
      // chord notes must stay below 24 to remain within kPeriods.
      if (r % 2 == 0) Note(p, row, 1, 2, ch.notes[std::size_t((r / 2) % 3)] + (busy ? 12 : 0));
      if (r % 8 == 0 || (busy && r == 14)) Note(p, row, 2, 3, 12);
      if (r % 4 == 2) Note(p, row, 3, 4, 24);
    }
  }
  return p;
}

}  // namespace

std::vector<std::uint8_t> StarterModule() {
  const std::vector<Sample> samples = Samples();
  // The title takes 20 bytes and 31 sample headers 30 each, which ends at 950; the song length,
  // order table and tag fill the rest. Unused headers stay zero.
  std::vector<std::uint8_t> out(1084, 0);
  const std::string_view title = "starter tune";
  for (std::size_t i = 0; i < title.size(); ++i) out[i] = std::uint8_t(title[i]);
  for (std::size_t s = 0; s < samples.size(); ++s) {
    const std::size_t at = 20 + s * 30;
    for (std::size_t i = 0; i < samples[s].name.size() && i < 22; ++i) out[at + i] = std::uint8_t(samples[s].name[i]);
    const int words = int(samples[s].data.size() / 2);
    Put16(out, at + 22, words);
    out[at + 25] = std::uint8_t(samples[s].volume);
    Put16(out, at + 26, 0);
    // A loop length of one word marks a sample that does not loop.
    Put16(out, at + 28, samples[s].loops ? words : 1);
  }
  // The song: pattern 0 (quiet), 1 (busier), 0, 1.
  constexpr std::array<int, 4> kOrder = {0, 1, 0, 1};
  out[950] = std::uint8_t(kOrder.size());
  out[951] = 127;
  for (std::size_t i = 0; i < kOrder.size(); ++i) out[952 + i] = std::uint8_t(kOrder[i]);
  out[1080] = 'M';
  out[1081] = '.';
  out[1082] = 'K';
  out[1083] = '.';
  // C major, A minor, F major, G major.
  const std::array<Chord, 4> chords = {Chord{12, {0, 4, 7}}, Chord{9, {9, 12, 16}}, Chord{5, {5, 9, 12}},
                                       Chord{7, {7, 11, 14}}};
  // Quiet first, so that it becomes pattern 0 in kOrder and the busy one pattern 1.
  for (bool busy : {false, true}) {
    const Pattern p = Compose(chords, busy);
    out.insert(out.end(), p.begin(), p.end());
  }
  // The format stores no offsets, so the data must follow in header order.
  for (const Sample& s : samples)
    for (std::int8_t v : s.data) out.push_back(std::uint8_t(v));
  return out;
}

}  // namespace klv5
