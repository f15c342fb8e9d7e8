// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/lzhuf_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#include "unpack/huffman_model.h"
#include "unpack/lzhuf_decoder.h"

namespace klv5 {

namespace {

using namespace lzhuf;

// The encoder works on one array: the ring's starting contents laid out as the
// history the decoder sees (60 zeros, then 4036 spaces, the nearest last),
// followed by the input. A match at distance d (1..4096) is sent as position d-1.
constexpr std::size_t kHistory = kRingSize;
constexpr int kMaxDistance = kRingSize;

std::vector<std::uint8_t> WithHistory(std::span<const std::uint8_t> in) {
  std::vector<std::uint8_t> v(kHistory + in.size());
  for (int d = 1; d <= kMaxDistance; ++d) v[kHistory - static_cast<std::size_t>(d)] = InitialHistory(d);
  if (!in.empty()) std::memcpy(v.data() + kHistory, in.data(), in.size());
  return v;
}

struct Match {
  int length;
  int distance;
};

// Hash chains over the last 4096 positions. Each position is searched before
// it is inserted, so every link followed is still the one stored for it.
class MatchFinder {
 public:
  MatchFinder(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size), head_(kHashSize, -1), prev_(kRingSize, -1) {}

  // Inserts every position before `end` not inserted yet.
  void InsertUpTo(std::size_t end) {
    for (; next_ < end; ++next_) Insert(next_);
  }

  // The matches at `pos` (every earlier position inserted, `pos` not yet), each
  // longer than the one before and at the nearest distance found for its
  // length, trying at most `maxChain` earlier places. Inserts `pos`. Returns
  // how many went to `out` (room for kMaxMatch).
  int FindAll(std::size_t pos, int maxLength, int maxChain, Match* out) {
    int count = 0;
    if (maxLength >= kMinMatch) {
      int best = kMinMatch - 1;
      const std::uint8_t* cur = data_ + pos;
      const std::int64_t limit = static_cast<std::int64_t>(pos) - kMaxDistance;  // >= 0: pos is past the history
      std::int64_t c = head_[Hash(cur)];
      for (int depth = maxChain; c >= limit && depth > 0; --depth) {
        const std::uint8_t* cand = data_ + c;
        if (cand[best] != cur[best]) {
          c = prev_[static_cast<std::size_t>(c) & kRingMask];
          continue;
        }
        const int length = MatchLength(cand, cur, maxLength);
        if (length > best) {
          best = length;
          out[count++] = {length, static_cast<int>(static_cast<std::int64_t>(pos) - c)};
          if (length == maxLength) break;
        }
        c = prev_[static_cast<std::size_t>(c) & kRingMask];
      }
    }
    Insert(pos);
    next_ = pos + 1;
    return count;
  }

 private:
  static constexpr int kHashBits = 13;
  static constexpr std::size_t kHashSize = std::size_t{1} << kHashBits;

  static std::uint32_t Hash(const std::uint8_t* p) {
    const std::uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  static int MatchLength(const std::uint8_t* a, const std::uint8_t* b, int maxLength) {
    int n = 0;
    while (n + 8 <= maxLength) {
      std::uint64_t x, y;
      std::memcpy(&x, a + n, 8);
      std::memcpy(&y, b + n, 8);
      if (x != y) {
        // The first differing byte: the lowest one in memory order.
        const int bit = std::endian::native == std::endian::little ? std::countr_zero(x ^ y) : std::countl_zero(x ^ y);
        return n + (bit >> 3);
      }
      n += 8;
    }
    while (n < maxLength && a[n] == b[n]) ++n;
    return n;
  }

  void Insert(std::size_t pos) {
    if (pos + kMinMatch > size_) return;
    const std::uint32_t h = Hash(data_ + pos);
    prev_[pos & kRingMask] = head_[h];
    head_[h] = static_cast<std::int64_t>(pos);
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::vector<std::int64_t> head_;
  std::vector<std::int64_t> prev_;
  std::size_t next_ = 0;
};

class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  // `length` <= 32 bits, the first to send highest.
  void Put(std::uint32_t bits, int length) {
    acc_ = (acc_ << length) | bits;
    count_ += length;
    while (count_ >= 8) {
      count_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(acc_ >> count_));
    }
  }
  void Finish() {
    if (count_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - count_)));
    count_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t acc_ = 0;
  int count_ = 0;
};

class Encoder {
 public:
  Encoder(std::span<const std::uint8_t> in, const LzhufEncodeOptions& options, std::vector<std::uint8_t>& out)
      : data_(WithHistory(in)),
        size_(kHistory + in.size()),
        finder_(data_.data(), size_),
        maxChain_(std::max(1, options.maxChain)),
        shortChain_(std::max(1, options.maxChain / 8)),
        bits_(out) {}

  // The longest match wherever there is one.
  void Greedy() {
    std::size_t pos = kHistory;
    while (pos < size_) {
      const Match m = LongestAt(pos, maxChain_);
      if (m.length > 0) {
        PutMatch(m);
        pos += static_cast<std::size_t>(m.length);
      } else {
        PutLiteral(data_[pos]);
        ++pos;
      }
    }
    bits_.Finish();
  }

  // The longest match, unless the next position has a longer one: then a
  // literal, and the same question there. A 3-byte match costing more bits than
  // its three literals is not taken.
  void Lazy() {
    std::size_t pos = kHistory;
    Match cur = LongestAt(pos, maxChain_);
    while (true) {
      if (cur.length > 0 && cur.length < kNiceLength && pos + 1 < size_) {
        const Match next = LongestAt(pos + 1, cur.length >= kGoodLength ? shortChain_ : maxChain_);
        if (next.length > cur.length || (cur.length == kMinMatch && !Pays(cur, pos))) {
          PutLiteral(data_[pos]);
          ++pos;
          cur = next;
          continue;
        }
      }
      if (cur.length > 0) {
        PutMatch(cur);
        pos += static_cast<std::size_t>(cur.length);
      } else {
        PutLiteral(data_[pos]);
        ++pos;
      }
      if (pos >= size_) break;
      cur = LongestAt(pos, maxChain_);
    }
    bits_.Finish();
  }

  // The cheapest path through each block of positions, in bits, with every
  // literal and every length of every match found as a step, priced by the
  // code lengths the model gave lately. A match of kNiceLength ends the block
  // and is taken as it is: long runs are cheap to code and costly to price.
  void Optimal() {
    std::array<Match, kMaxMatch> matches;
    std::size_t pos = kHistory;
    std::size_t priced = 0;
    while (pos < size_) {
      if (priced == 0 || pos - priced >= kBlock) {
        PriceSymbols();
        priced = pos;
      }
      const std::size_t blockEnd = std::min(pos + kBlock, size_);
      std::fill(step_.begin(), step_.begin() + kMaxMatch + 1, kUnreached);
      step_[0] = 0;

      std::size_t stop = blockEnd;
      Match nice{0, 0};
      int previous = 0;
      finder_.InsertUpTo(pos);
      for (std::size_t i = pos; i < blockEnd; ++i) {
        const std::size_t j = i - pos;
        step_[j + kMaxMatch] = kUnreached;  // the farthest a step from here reaches
        const std::uint64_t here = step_[j] & kPriceMask;
        Relax(j + 1, here + literalStep_[data_[i]]);
        // Inside a long match the next position mostly just continues it.
        const int chain = previous >= kGoodLength ? shortChain_ : maxChain_;
        const int n = finder_.FindAll(i, MaxLength(i), chain, matches.data());
        previous = n == 0 ? 0 : matches[n - 1].length;
        if (n == 0) continue;
        if (matches[n - 1].length >= kNiceLength) {
          stop = i;
          nice = matches[n - 1];
          break;
        }
        int length = kMinMatch;
        for (int m = 0; m < n; ++m) {
          const unsigned distance = static_cast<unsigned>(matches[m].distance);
          const std::uint64_t base =
              here + (static_cast<std::uint64_t>(PositionCodeLength(static_cast<int>(distance) - 1)) << 32) + distance;
          for (; length <= matches[m].length; ++length) {
            Relax(j + static_cast<std::size_t>(length), base + lengthStep_[length]);
          }
        }
      }

      PutPath(pos, stop - pos);
      if (nice.length > 0) {
        PutMatch(nice);
        pos = stop + static_cast<std::size_t>(nice.length);
      } else {
        pos = stop;
      }
    }
    bits_.Finish();
  }

 private:
  static constexpr std::size_t kBlock = 4096;
  // A match this long is taken without looking further.
  static constexpr int kNiceLength = 32;
  // After a match this long, the next position gets only a short search.
  static constexpr int kGoodLength = 16;

  // A step into a block offset packed in 64 bits, so the cheaper of two is just
  // the smaller: total bits to get there (high 32), then kMaxMatch minus the
  // step's length (ties go to the longer step: fewer items), then its distance
  // (0 for a literal, nearer wins).
  static constexpr std::uint64_t kUnreached = std::numeric_limits<std::uint64_t>::max();
  static constexpr std::uint64_t kPriceMask = ~std::uint64_t{0} << 32;
  static constexpr std::uint64_t PackStep(std::uint32_t bits, int length) {
    return (static_cast<std::uint64_t>(bits) << 32) | (static_cast<std::uint64_t>(kMaxMatch - length) << 16);
  }
  static int StepLength(std::uint64_t step) { return kMaxMatch - static_cast<int>((step >> 16) & 0xFF); }
  static int StepDistance(std::uint64_t step) { return static_cast<int>(step & 0xFFFF); }

  int MaxLength(std::size_t pos) const { return static_cast<int>(std::min<std::size_t>(kMaxMatch, size_ - pos)); }

  // The longest match at `pos` (length 0 if none); every position before it
  // gets inserted first.
  Match LongestAt(std::size_t pos, int chain) {
    std::array<Match, kMaxMatch> matches;
    finder_.InsertUpTo(pos);
    const int n = finder_.FindAll(pos, MaxLength(pos), chain, matches.data());
    return n > 0 ? matches[n - 1] : Match{0, 0};
  }

  // Whether match `m` at `pos` takes fewer bits than literals for its bytes.
  bool Pays(const Match& m, std::size_t pos) const {
    int literals = 0;
    for (int k = 0; k < m.length; ++k) literals += model_.CodeLength(data_[pos + static_cast<std::size_t>(k)]);
    return model_.CodeLength(kFirstMatchSymbol + m.length - kMinMatch) + PositionCodeLength(m.distance - 1) < literals;
  }

  void PriceSymbols() {
    for (int s = 0; s < 256; ++s) literalStep_[s] = PackStep(static_cast<std::uint32_t>(model_.CodeLength(s)), 1);
    for (int l = kMinMatch; l <= kMaxMatch; ++l) {
      const int bits = model_.CodeLength(kFirstMatchSymbol + l - kMinMatch);
      lengthStep_[l] = PackStep(static_cast<std::uint32_t>(bits), l);
    }
  }

  void Relax(std::size_t j, std::uint64_t step) { step_[j] = std::min(step_[j], step); }

  // Codes the cheapest way from `start` to `start` + `end`.
  void PutPath(std::size_t start, std::size_t end) {
    path_.clear();
    for (std::size_t j = end; j > 0; j -= static_cast<std::size_t>(StepLength(step_[j]))) path_.push_back(j);
    for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
      const std::uint64_t step = step_[*it];
      const int length = StepLength(step);
      if (length == 1) {
        PutLiteral(data_[start + *it - 1]);
      } else {
        PutMatch({length, StepDistance(step)});
      }
    }
  }

  void PutSymbol(int symbol) {
    const HuffmanCode code = model_.CodeAndUpdate(symbol);
    bits_.Put(code.bits, code.length);
  }

  void PutLiteral(std::uint8_t byte) { PutSymbol(byte); }

  void PutMatch(const Match& m) {
    PutSymbol(kFirstMatchSymbol + m.length - kMinMatch);
    const unsigned position = static_cast<unsigned>(m.distance - 1);
    const PositionPrefix prefix = kPositionPrefix[position >> kPositionLowBits];
    bits_.Put(
        (static_cast<std::uint32_t>(prefix.code) << kPositionLowBits) | (position & ((1u << kPositionLowBits) - 1)),
        prefix.length + kPositionLowBits);
  }

  std::vector<std::uint8_t> data_;
  std::size_t size_;
  MatchFinder finder_;
  int maxChain_;
  int shortChain_;
  HuffmanModel model_;
  BitWriter bits_;

  std::array<std::uint64_t, 256> literalStep_{};
  std::array<std::uint64_t, kMaxMatch + 1> lengthStep_{};
  std::array<std::uint64_t, kBlock + kMaxMatch + 1> step_{};
  std::vector<std::size_t> path_;
};

}  // namespace

std::vector<std::uint8_t> LzhufEncode(std::span<const std::uint8_t> in, const LzhufEncodeOptions& options) {
  if (in.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("LzhufEncode: input of 4 GiB or more");
  }
  std::vector<std::uint8_t> out;
  out.reserve(in.size() / 2 + 64);
  const auto length = static_cast<std::uint32_t>(in.size());
  for (int i = 0; i < kHeaderBytes; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  if (in.empty()) return out;

  auto encoder = std::make_unique<Encoder>(in, options, out);
  switch (options.parse) {
    case LzhufParse::Greedy: encoder->Greedy(); break;
    case LzhufParse::Lazy: encoder->Lazy(); break;
    case LzhufParse::Optimal: encoder->Optimal(); break;
  }
  return out;
}

}  // namespace klv5
