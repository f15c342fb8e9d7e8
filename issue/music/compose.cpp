// SPDX-License-Identifier: GPL-2.0-or-later
// Composes the sample issue's music: reads the song (music/song.txt, its format explained at
// its top), synthesises the instruments and writes a ScreamTracker 3 module.
//   issue_compose SONG OUT.s3m
// The instruments are computed from fixed numbers (the noise from a fixed-seed generator),
// so two runs give the same bytes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a text song and six computed instruments into one byte vector, which main writes to disk
// in a single call. Control runs one way: the instrument functions fill waves of doubles, ReadSong
// parses lines into patterns of 64 rows by 32 cells, AddEchoes copies cells between channels, and
// WriteS3m lays everything out. AddEchoes has to run between the other two, since it works on
// finished patterns and its results must be there when they are packed. Instruments are tied to
// cells by their place in main's list, counted from 1. Parse errors travel as a thrown Failure
// that main catches.
constexpr double kPi = 3.14159265358979323846;
constexpr double kMiddleC = 261.6255653;
constexpr int kRows = 64;

// ---- Instruments -------------------------------------------------------------------------

struct Instrument {
  // The part before the colon is the word a track line uses to pick the instrument, and the stem
  // of the sample's file name in the module.
  std::string name;
  std::vector<double> wave;  // -1..1
  // The sample rate at which C-4 plays the wave.
  int c2spd = 8363;
  // The volume, 0 to 64, of a note that carries no vNN of its own; AddEchoes scales it for such
  // notes.
  int volume = 64;
  // loopEnd is one past the last looped sample. The looping instruments here end their wave
  // exactly there.
  int loopStart = -1, loopEnd = -1;  // a sustain loop, when loopStart >= 0
};

// A fixed-seed generator for the noise of the drums.
struct Noise {
  // Must not be zero: shifts and exclusive-ors of zero give zero again, and the noise would stick
  // at one value.
  std::uint32_t state = 0x1995C0DEu;
  // Steps a 32-bit xorshift and scales the state to lie strictly between -1 and 1. The state runs
  // from 1 to 4294967295, and dividing by 2^31 and taking off 1 centres it on zero.
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return double(state) / 2147483648.0 - 1.0;
  }
};

// A waveform of `period` samples a cycle at middle C: c2spd is chosen so that C-4 plays
// middle C, and every loop is a whole number of cycles.
int RateFor(int period) { return int(std::lround(kMiddleC * period)); }

// Bass: a saw whose upper harmonics die away faster than the lower ones, decaying to a
// quiet sustain that loops.
Instrument Bass() {
  Instrument in{"bass: filtered saw", {}, RateFor(128), 56};
  const int period = 128, decayCycles = 72, loopCycles = 8;
  // The decay fills samples 0 to 9215 and the loop 9216 to 10239, which is eight cycles of 128.
  in.loopStart = period * decayCycles;
  in.loopEnd = in.loopStart + period * loopCycles;
  for (int n = 0; n < in.loopEnd; ++n) {
    // With t held at 72 the level (about 0.304) and the mix of harmonics stop changing, so the end
    // of the loop runs into its start without a step.
    const double t = double(std::min(n, in.loopStart)) / period;  // cycles, frozen in the loop
    const double amp = 0.3 + 0.7 * std::exp(-t / 14.0);
    double v = 0;
    // Harmonic h fades h times as fast as the first: at t = 40 the first is down to 0.37 of its
    // start and the fourth to 0.018.
    for (int h = 1; h <= 24; ++h) v += std::sin(2 * kPi * h * n / period) / h * std::exp(-t * h / 40.0);
    in.wave.push_back(amp * v * (n < 16 ? n / 16.0 : 1.0));
  }
  return in;
}

// Pad: three band-limited saws detuned by about 17 cents, each a whole number of cycles in
// the loop, with a slow swell.
Instrument Pad() {
  Instrument in{"pad: three detuned saws", {}, RateFor(64), 30};
  // The voices make 99, 100 and 101 cycles in a loop of 6400 samples. As each count is whole, all
  // three are back in phase after one loop, wherever the loop starts.
  const int period = 64, k = 100, loop = period * k;
  in.loopStart = loop / 2;
  in.loopEnd = in.loopStart + loop;
  for (int n = 0; n < in.loopEnd; ++n) {
    double v = 0;
    for (int cycles : {k - 1, k, k + 1})
      for (int h = 1; h <= 16; ++h) v += std::sin(2 * kPi * h * cycles * double(n) / loop) / h;
    // The swell is over at sample 1800, before the loop starts at 3200; a level still rising
    // inside the loop would jump at each repeat.
    const double swell = std::min(1.0, double(n) / 1800.0);
    in.wave.push_back(v * swell);
  }
  return in;
}

// Lead: a soft pulse, a few odd harmonics and a touch of the second, with a short pluck.
Instrument Lead() {
  Instrument in{"lead: soft pulse", {}, RateFor(32), 44};
  const int period = 32;
  in.loopStart = period * 64;
  in.loopEnd = in.loopStart + period * 32;
  for (int n = 0; n < in.loopEnd; ++n) {
    // Runs from 0 to 1 over the 2048 samples before the loop and then stays at 1, so the level
    // falls from 1.0 to 0.75 and holds there.
    const double t = double(std::min(n, in.loopStart)) / in.loopStart;
    double v = 0.25 * std::sin(4 * kPi * n / period);
    // Odd harmonics up to the 13th, which at 32 samples a cycle is still below half the sample
    // rate, so nothing folds back.
    for (int h = 1; h <= 13; h += 2) v += std::sin(2 * kPi * h * n / period) / h;
    const double amp = (n < 24 ? n / 24.0 : 1.0) * (0.75 + 0.25 * (1 - t));
    in.wave.push_back(v * amp);
  }
  return in;
}

// Kick: a sine falling from 150 Hz to 45 Hz with a click at the start.
Instrument Kick() {
  Instrument in{"kick: falling sine", {}, 22050, 64};
  // Multiplied before dividing, to stay in integers: 771750 / 100 gives 7717 samples, about 0.35
  // s.
  const int length = 22050 * 35 / 100;
  double phase = 0;
  for (int n = 0; n < length; ++n) {
    const double t = double(n) / in.c2spd;
    const double f = 45 + 105 * std::exp(-t / 0.04);
    // The phase is summed step by step because the frequency changes with each sample; sin(2 * pi
    // * f * t) with a falling f would not sweep through the intended pitches.
    phase += 2 * kPi * f / in.c2spd;
    // The first eight samples are half as loud again, and the drop after them is the click.
    const double amp = std::exp(-t / 0.12) * (n < 8 ? 1.5 : 1.0);
    in.wave.push_back(std::sin(phase) * amp);
  }
  return in;
}

// Snare: a 185 Hz tone under noise, the noise lasting a little longer.
Instrument Snare() {
  Instrument in{"snare: noise and tone", {}, 22050, 52};
  Noise noise;
  const int length = 22050 * 22 / 100;
  double low = 0;
  for (int n = 0; n < length; ++n) {
    const double t = double(n) / in.c2spd;
    const double tone = std::sin(2 * kPi * 185 * t) * std::exp(-t / 0.03);
    const double white = noise.Next();
    // Moves half of the way to each new noise value, a one-pole low-pass filter. low has to
    // outlive the loop body, as it carries the filter's state.
    low += 0.5 * (white - low);  // takes the harshest top off
    in.wave.push_back(0.6 * tone + 0.8 * low * std::exp(-t / 0.05));
  }
  return in;
}

// Hi-hat: short high-passed noise.
Instrument Hat() {
  Instrument in{"hat: high-passed noise", {}, 22050, 40};
  Noise noise;
  // A seed of its own, so the hat does not repeat the noise of the snare.
  noise.state = 0x00C0FFEEu;
  const int length = 22050 * 6 / 100;
  double last = 0;
  for (int n = 0; n < length; ++n) {
    const double t = double(n) / in.c2spd;
    const double white = noise.Next();
    const double high = white - last;  // a first difference: the top of the noise
    last = white;
    in.wave.push_back(0.5 * high * std::exp(-t / 0.012));
  }
  return in;
}

// Unsigned 8-bit PCM, the loudest point at +-120.
std::vector<std::uint8_t> Pcm(const std::vector<double>& wave) {
  // Starts just above zero so that a silent wave does not divide by zero below.
  double peak = 1e-9;
  for (double v : wave) peak = std::max(peak, std::fabs(v));
  std::vector<std::uint8_t> out;
  // Silence is 128 and the results stay within 8 to 248, so the cast to a byte cannot wrap.
  for (double v : wave) out.push_back(std::uint8_t(128 + std::lround(v / peak * 120.0)));
  return out;
}

// ---- The song ----------------------------------------------------------------------------

struct Cell {
  // As an example, C#4 is 4 << 4 | 1 = 0x41.
  int note = 255;  // 255 none, 254 cut, else octave << 4 | semitone
  // Counted from 1 in the order of main's list; 0 means none, as in a cut or a lone volume.
  int instrument = 0;
  // 0 to 64, or -1 where the cell sets no volume. Zero is a real volume, so tests must compare
  // with 0 and not take it for none.
  int volume = -1;
};

// ReadSong creates the rows at full size, kRows by 32 cells, and the later steps index them
// without a check.
struct Pattern {
  std::string name;
  std::vector<std::vector<Cell>> rows;  // [row][channel]
};

// from and to are channels counted from 0, one less than in the song file; delay is in rows and
// percent scales the volume.
struct Echo {
  int from, to, delay, percent;
};

// The defaults hold for settings the song file leaves out. order holds indexes into patterns,
// without the end mark, which WriteS3m adds to its own copy.
struct Song {
  std::string title;
  int speed = 6, tempo = 125, global = 64, master = 48;
  std::vector<int> pan = std::vector<int>(32, -1);  // per channel; -1 unused
  std::vector<Echo> echoes;
  std::vector<Pattern> patterns;
  std::vector<int> order;
};

// Thrown by Fail and caught in main around ReadSong, so Fail may be called from parsing code only.
struct Failure {
  std::string text;
};

// ReadSong uses iterators right after a failed lookup has called this, so it must never return.
[[noreturn]] void Fail(int line, const std::string& text) {
  throw Failure{"line " + std::to_string(line) + ": " + text};
}

// Accepts s only if the whole of it is a number in lo..hi. stoi stops at the first odd character,
// so "12x" gives used = 2 against a size of 3 and fails.
int Number(int line, const std::string& s, int lo, int hi, const char* what) {
  std::size_t used = 0;
  int v = 0;
  try {
    // stoi throws on empty text and on numbers too big for an int; both end up as "not a number".
    v = std::stoi(s, &used);
  } catch (...) { used = 0; }
  if (used != s.size() || s.empty()) Fail(line, std::string(what) + " \"" + s + "\" is not a number");
  if (v < lo || v > hi)
    Fail(line, std::string(what) + " " + s + " is not in " + std::to_string(lo) + ".." + std::to_string(hi));
  return v;
}

// A token: note (C-4, C#4), '.', '==', with an optional vNN, or vNN alone.
Cell Token(int line, const std::string& t, int instrument) {
  Cell c;
  if (t == ".") return c;
  if (t == "==") {
    c.note = 254;
    return c;
  }
  std::size_t at = 0;
  if (t[0] != 'v') {
    static const std::string names = "C-C#D-D#E-F-F#G-G#A-A#B-";
    // The names are two characters each, so a real one is found at an even place and half of that
    // is the semitone: "F#" is at 12, semitone 6. An odd place is a match across two names, such
    // as "-C".
    const std::size_t found = t.size() >= 3 ? names.find(t.substr(0, 2)) : std::string::npos;
    if (found == std::string::npos || found % 2 != 0 || t[2] < '0' || t[2] > '7')
      Fail(line, "\"" + t + "\" is not a note");
    c.note = ((t[2] - '0') << 4) | int(found / 2);
    c.instrument = instrument;
    // The rest of the token, if there is any, must be a volume; for a lone vNN at stays 0 and the
    // same code reads it.
    at = 3;
  }
  if (at < t.size()) {
    if (t[at] != 'v') Fail(line, "\"" + t + "\": only a volume vNN may follow a note");
    c.volume = Number(line, t.substr(at + 1), 0, 64, "volume");
  }
  return c;
}

// Each line is resolved as it is read, so channels, phrases and patterns must stand above the
// lines that use them. Track lines go into the latest pattern. The first error ends the reading
// through Fail.
Song ReadSong(std::istream& in, const std::vector<std::string>& instrumentNames) {
  Song song;
  std::map<std::string, std::vector<std::string>> phrases;
  std::map<std::string, int> patternIndex;
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    // A comment starts with a '#' at the start of a word (C#4 is a note).
    for (std::size_t i = 0; i < raw.size(); ++i)
      if (raw[i] == '#' && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
        raw.resize(i);
        break;
      }
    std::istringstream words(raw);
    std::string key;
    if (!(words >> key)) continue;
    std::vector<std::string> rest;
    for (std::string w; words >> w;) rest.push_back(w);
    auto need = [&](std::size_t n) {
      if (rest.size() < n) Fail(line, "\"" + key + "\" needs " + std::to_string(n) + " values");
    };
    if (key == "title") {
      need(1);
      // The title is taken from the raw line to keep its inner spacing. need(1) has made sure that
      // some text follows, without which the substr below would throw.
      const std::size_t from = raw.find("title") + 5;
      song.title = raw.substr(raw.find_first_not_of(' ', from));
      song.title = song.title.substr(0, song.title.find_last_not_of(" \t\r") + 1);
      if (song.title.size() > 27) Fail(line, "the title is longer than 27 characters");
    } else if (key == "speed") {
      need(1);
      song.speed = Number(line, rest[0], 1, 255, "speed");
    } else if (key == "tempo") {
      need(1);
      song.tempo = Number(line, rest[0], 33, 255, "tempo");
    } else if (key == "global") {
      need(1);
      song.global = Number(line, rest[0], 0, 64, "global volume");
    } else if (key == "master") {
      need(1);
      song.master = Number(line, rest[0], 16, 127, "master volume");
    } else if (key == "channel") {
      need(3);
      if (rest[1] != "pan") Fail(line, "channel N pan P");
      song.pan[std::size_t(Number(line, rest[0], 1, 32, "channel") - 1)] = Number(line, rest[2], 0, 15, "pan");
    } else if (key == "echo") {
      need(4);
      song.echoes.push_back({Number(line, rest[0], 1, 32, "channel") - 1, Number(line, rest[1], 1, 32, "channel") - 1,
                             Number(line, rest[2], 1, 63, "delay"), Number(line, rest[3], 0, 100, "percent")});
    } else if (key == "define") {
      need(2);
      // Phrases are stored as plain tokens and are not expanded inside one another; a later define
      // of the same name replaces the earlier for the tracks below it.
      phrases[rest[0]] = std::vector<std::string>(rest.begin() + 1, rest.end());
    } else if (key == "pattern") {
      need(1);
      if (patternIndex.count(rest[0])) Fail(line, "pattern " + rest[0] + " is defined twice");
      // The index is taken before the push, so it is that of the pattern about to be added.
      patternIndex[rest[0]] = int(song.patterns.size());
      song.patterns.push_back({rest[0], std::vector<std::vector<Cell>>(kRows, std::vector<Cell>(32))});
    } else if (key == "order") {
      need(1);
      // Several order lines add up to one list.
      for (const std::string& name : rest) {
        auto it = patternIndex.find(name);
        if (it == patternIndex.end()) Fail(line, "no pattern \"" + name + "\"");
        song.order.push_back(it->second);
      }
    } else if (std::isdigit(static_cast<unsigned char>(key[0]))) {
      if (song.patterns.empty()) Fail(line, "a track before the first pattern");
      const int channel = Number(line, key, 1, 32, "channel") - 1;
      // A channel without a pan counts as unused when the file is written, so notes there are
      // refused.
      if (song.pan[std::size_t(channel)] < 0) Fail(line, "channel " + key + " has no \"channel\" line");
      need(3);
      const auto ins = std::find(instrumentNames.begin(), instrumentNames.end(), rest[0]);
      if (ins == instrumentNames.end()) Fail(line, "no instrument \"" + rest[0] + "\"");
      const int step = Number(line, rest[1], 1, 64, "step");
      std::size_t next = 2;
      int row = 0;
      // The start row is one word such as @8, and next then moves on to the bar.
      if (rest[next][0] == '@') row = Number(line, rest[next++].substr(1), 0, 63, "row");
      if (next >= rest.size() || rest[next] != "|") Fail(line, "a track is CH INSTRUMENT STEP [@ROW] | TOKENS");
      std::vector<std::string> tokens;
      for (std::size_t i = next + 1; i < rest.size(); ++i) {
        if (rest[i][0] == '$') {
          auto it = phrases.find(rest[i].substr(1));
          if (it == phrases.end()) Fail(line, "no phrase \"" + rest[i] + "\"");
          tokens.insert(tokens.end(), it->second.begin(), it->second.end());
        } else {
          tokens.push_back(rest[i]);
        }
      }
      if (tokens.empty()) Fail(line, "a track without tokens");
      // Tokens go to every step-th row and start over when they run out: with step 4, "C-2 G-2"
      // puts C-2 on rows 0, 8, 16 and G-2 on rows 4, 12, 20. A '.' writes an empty cell, so it
      // clears what an earlier track left on that row.
      auto& rows = song.patterns.back().rows;
      for (std::size_t i = 0; row < kRows; row += step, ++i)
        rows[std::size_t(row)][std::size_t(channel)] =
            Token(line, tokens[i % tokens.size()], int(ins - instrumentNames.begin()) + 1);
    } else {
      Fail(line, "unknown line \"" + key + "\"");
    }
  }
  if (song.order.empty()) Fail(line, "the song has no \"order\" line");
  if (song.order.size() > 254) Fail(line, "more than 254 orders");
  return song;
}

// The echo channels: each note of the source again, `delay` rows later, quieter.
void AddEchoes(Song& song, const std::vector<Instrument>& instruments) {
  // Echoes are applied in file order, so one that reads a channel filled by an earlier echo
  // repeats that too. Rows are taken from the bottom up so that an echo onto its own channel does
  // not pick up its own copies. What would land past row 63 is dropped.
  for (const Echo& e : song.echoes)
    for (Pattern& p : song.patterns)
      for (int row = kRows - 1 - e.delay; row >= 0; --row) {
        Cell c = p.rows[std::size_t(row)][std::size_t(e.from)];
        // An empty source cell leaves the target as it is, so the target's own notes survive
        // between the echoes.
        if (c.note == 255 && c.volume < 0) continue;
        int volume = c.volume;
        // A note without a volume would play its echo at the instrument's full default, so that
        // default is scaled and written out: a lead note at 50 percent gets 44 * 50 / 100 = 22. A
        // cut has neither and is copied unchanged.
        if (volume < 0 && c.instrument > 0) volume = instruments[std::size_t(c.instrument - 1)].volume;
        if (volume >= 0) c.volume = volume * e.percent / 100;
        p.rows[std::size_t(row + e.delay)][std::size_t(e.to)] = c;
      }
}

// ---- The S3M file ------------------------------------------------------------------------

void Put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  // Low byte first. The vector must already reach at + 1, as nothing is grown here.
  v[at] = std::uint8_t(x);
  v[at + 1] = std::uint8_t(x >> 8);
}
void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + std::size_t(i)] = std::uint8_t(x >> (8 * i));
}
// Pads to a 16-byte paragraph and returns its number.
std::uint32_t Paragraph(std::vector<std::uint8_t>& v) {
  // Rounds up, and leaves an exact multiple alone: 100 bytes become 112, paragraph 7, while 96
  // stay 96, paragraph 6.
  v.resize((v.size() + 15) / 16 * 16, 0);
  return std::uint32_t(v.size() / 16);
}

// Writes each row as its filled cells followed by a zero byte, so an empty row costs one byte.
// Channels from `channels` on are left out.
std::vector<std::uint8_t> PackPattern(const Pattern& p, int channels) {
  std::vector<std::uint8_t> out(2, 0);
  for (const auto& row : p.rows) {
    for (int c = 0; c < channels; ++c) {
      const Cell& cell = row[std::size_t(c)];
      const bool note = cell.note != 255, volume = cell.volume >= 0;
      if (!note && !volume) continue;
      // The low five bits are the channel and the flags say which bytes follow. Empty cells are
      // skipped above, so this byte is never 0 and cannot be taken for the end of a row.
      out.push_back(std::uint8_t(c | (note ? 0x20 : 0) | (volume ? 0x40 : 0)));
      if (note) {
        out.push_back(std::uint8_t(cell.note));
        out.push_back(std::uint8_t(cell.instrument));
      }
      if (volume) out.push_back(std::uint8_t(cell.volume));
    }
    out.push_back(0);
  }
  // The length counts its own two bytes, which were set aside at the start.
  Put16(out, 0, std::uint32_t(out.size()));
  return out;
}

// Builds the file front to back in one vector. Positions not yet known are left as zeros and
// filled in later, so the code keeps offsets into f and no pointers, which growth would
// invalidate.
std::vector<std::uint8_t> WriteS3m(const Song& song, const std::vector<Instrument>& instruments) {
  // One more than the highest channel with a pan; unused channels below it stay in the count and
  // are marked 255.
  int channels = 0;
  for (int c = 0; c < 32; ++c)
    if (song.pan[std::size_t(c)] >= 0) channels = c + 1;
  std::vector<int> order = song.order;
  // Five orders become six entries, and six become eight, with two end marks.
  order.push_back(255);  // the end mark, and an even count
  if (order.size() % 2) order.push_back(255);
  const std::size_t ins = instruments.size(), pats = song.patterns.size();
  std::vector<std::uint8_t> f(0x60, 0);
  std::copy(song.title.begin(), song.title.end(), f.begin());
  f[0x1C] = 0x1A;
  f[0x1D] = 16;
  Put16(f, 0x20, std::uint32_t(order.size()));
  Put16(f, 0x22, std::uint32_t(ins));
  Put16(f, 0x24, std::uint32_t(pats));
  Put16(f, 0x28, 0x1320);
  Put16(f, 0x2A, 2);  // unsigned samples
  std::copy_n("SCRM", 4, f.begin() + 0x2C);
  f[0x30] = std::uint8_t(song.global);
  f[0x31] = std::uint8_t(song.speed);
  f[0x32] = std::uint8_t(song.tempo);
  f[0x33] = std::uint8_t(0x80 | song.master);  // stereo
  f[0x34] = 16;
  f[0x35] = 252;  // a pan table follows the parapointers
  // Channels panned below 8 are numbered from 0 and the others from 8, each count wrapping after
  // eight: pans 3, 12, 5 give 0, 8, 1.
  int left = 0, right = 8;
  for (int c = 0; c < 32; ++c) {
    const int pan = c < channels ? song.pan[std::size_t(c)] : -1;
    f[0x40 + std::size_t(c)] = std::uint8_t(pan < 0 ? 255 : pan < 8 ? (left++ & 7) : 8 + (right++ & 7));
  }
  for (int o : order) f.push_back(std::uint8_t(o));
  // Space for the paragraph numbers, instruments first and then patterns; the loops below fill it
  // as they place each block.
  const std::size_t ptrs = f.size();
  f.resize(ptrs + 2 * (ins + pats), 0);
  for (int c = 0; c < 32; ++c)
    f.push_back(std::uint8_t(c < channels && song.pan[std::size_t(c)] >= 0 ? 0x20 | song.pan[std::size_t(c)] : 0));
  // Instrument headers, then patterns, then samples.
  std::vector<std::size_t> headers;
  for (std::size_t i = 0; i < ins; ++i) {
    Put16(f, ptrs + 2 * i, Paragraph(f));
    headers.push_back(f.size());
    f.resize(f.size() + 0x50, 0);
  }
  for (std::size_t i = 0; i < pats; ++i) {
    Put16(f, ptrs + 2 * (ins + i), Paragraph(f));
    const auto packed = PackPattern(song.patterns[i], channels);
    f.insert(f.end(), packed.begin(), packed.end());
  }
  for (std::size_t i = 0; i < ins; ++i) {
    const Instrument& in = instruments[i];
    const auto pcm = Pcm(in.wave);
    // The paragraph number must be taken before the sample is added, as the padding puts the
    // sample at that place. It is split into a high byte and a low word in the header.
    const std::uint32_t at = Paragraph(f);
    f.insert(f.end(), pcm.begin(), pcm.end());
    const std::size_t h = headers[i];
    f[h] = 1;
    const std::string file = in.name.substr(0, in.name.find(':')) + ".raw";
    std::copy_n(file.begin(), std::min<std::size_t>(file.size(), 12), f.begin() + std::ptrdiff_t(h + 1));
    f[h + 0x0D] = std::uint8_t(at >> 16);
    Put16(f, h + 0x0E, at & 0xFFFF);
    Put32(f, h + 0x10, std::uint32_t(pcm.size()));
    if (in.loopStart >= 0) {
      Put32(f, h + 0x14, std::uint32_t(in.loopStart));
      Put32(f, h + 0x18, std::uint32_t(in.loopEnd));
      f[h + 0x1F] = 1;
    }
    f[h + 0x1C] = std::uint8_t(in.volume);
    Put32(f, h + 0x20, std::uint32_t(in.c2spd));
    // At most 27 characters, so the 28-byte field keeps a closing zero.
    std::copy_n(in.name.begin(), std::min<std::size_t>(in.name.size(), 27), f.begin() + std::ptrdiff_t(h + 0x30));
    std::copy_n("SCRS", 4, f.begin() + std::ptrdiff_t(h + 0x4C));
  }
  return f;
}

}  // namespace

// Returns 2 for wrong arguments, 1 for a failure and 0 for success.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: issue_compose SONG OUT.s3m\n");
    return 2;
  }
  // The order here gives the instrument numbers in the module. Songs pick instruments by name, so
  // the list can be rearranged without editing them.
  const std::vector<Instrument> instruments = {Bass(), Pad(), Lead(), Kick(), Snare(), Hat()};
  std::vector<std::string> names;
  for (const Instrument& in : instruments) {
    names.push_back(in.name.substr(0, in.name.find(':')));
    if (in.wave.size() > 65535) {
      std::fprintf(stderr, "issue_compose: the %s sample is longer than 65,535 bytes\n", names.back().c_str());
      return 1;
    }
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "issue_compose: cannot read %s\n", argv[1]);
    return 1;
  }
  Song song;
  try {
    song = ReadSong(in, names);
  } catch (const Failure& f) {
    std::fprintf(stderr, "issue_compose: %s: %s\n", argv[1], f.text.c_str());
    return 1;
  }
  AddEchoes(song, instruments);
  const auto bytes = WriteS3m(song, instruments);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // A failed open or write leaves the stream in a failed state, so this one test after the flush
  // covers them all.
  if (!out.flush()) {
    std::fprintf(stderr, "issue_compose: cannot write %s\n", argv[2]);
    return 1;
  }
  // A tick lasts 2.5 / tempo seconds: at speed 6 and tempo 125 a row takes 0.12 s and a pattern
  // 7.68 s.
  const double seconds = double(song.order.size()) * kRows * song.speed * 2.5 / song.tempo;
  std::printf("issue_compose: %s, %zu orders, %zu patterns, %zu instruments, %.1f s\n", argv[2], song.order.size(),
              song.patterns.size(), instruments.size(), seconds);
  return 0;
}
