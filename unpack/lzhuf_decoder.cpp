// SPDX-License-Identifier: GPL-2.0-or-later
#include "unpack/lzhuf_decoder.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>

#include "unpack/huffman_model.h"

namespace klv5 {

namespace {

using namespace lzhuf;

// For a byte whose top bits start a position prefix: the prefix's value and length.
struct PrefixLookup {
  std::array<std::uint8_t, 256> value{};
  std::array<std::uint8_t, 256> length{};
};

constexpr PrefixLookup kPrefixLookup = [] {
  PrefixLookup table;
  for (int v = 0; v < 64; ++v) {
    const int length = kPositionPrefix[v].length;
    const int first = kPositionPrefix[v].code << (8 - length);
    for (int b = first; b < first + (1 << (8 - length)); ++b) {
      table.value[b] = static_cast<std::uint8_t>(v);
      table.length[b] = static_cast<std::uint8_t>(length);
    }
  }
  return table;
}();

constexpr std::size_t kBufferSize = 64 * 1024;
// Free space kept after the write pointer before each item: a whole match,
// rounded up to the 8-byte steps matches are copied in.
constexpr std::size_t kSlack = (kMaxMatch + 7) / 8 * 8;

// Input held in memory.
class MemorySource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> in) : p_(in.data()), end_(in.data() + in.size()) {}
  bool Get(std::uint8_t& byte) {
    if (p_ == end_) return false;
    byte = *p_++;
    return true;
  }
  // Direct access for reading several bytes at once.
  const std::uint8_t* Peek(std::size_t& available) const {
    available = static_cast<std::size_t>(end_ - p_);
    return p_;
  }
  void Advance(std::size_t n) { p_ += n; }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

// Input read from a FILE* a block at a time.
class FileSource {
 public:
  FileSource(std::FILE* file, std::uint8_t* buffer) : file_(file), buffer_(buffer) {}
  bool Get(std::uint8_t& byte) {
    if (p_ == end_ && !Fill()) return false;
    byte = *p_++;
    return true;
  }
  const std::uint8_t* Peek(std::size_t& available) const {
    available = static_cast<std::size_t>(end_ - p_);
    return p_;
  }
  void Advance(std::size_t n) { p_ += n; }

  // The errno of a read that failed, or 0.
  int error() const { return error_; }

 private:
  bool Fill() {
    if (done_) return false;
    errno = 0;
    const std::size_t n = std::fread(buffer_, 1, kBufferSize, file_);
    if (n == 0) {
      // End of file or read error: the rest reads as zeros.
      if (std::ferror(file_)) error_ = errno != 0 ? errno : EIO;
      done_ = true;
      return false;
    }
    p_ = buffer_;
    end_ = buffer_ + n;
    return true;
  }

  std::FILE* file_;
  std::uint8_t* buffer_;
  const std::uint8_t* p_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  bool done_ = false;
  int error_ = 0;
};

// The ring is kept unrolled: output goes into a buffer that always holds the
// 4096 bytes before the write pointer, starting with the ring's initial
// contents laid out in the order the decoder reaches back into them (the 60
// zeros furthest back, then the 4036 spaces). A match at position p then just
// copies from p+1 bytes before the write pointer.
void PutHistory(std::uint8_t* at) {
  for (int back = 1; back <= kRingSize; ++back) at[kRingSize - back] = InitialHistory(back);
}

// Output into a vector: history, then everything decoded, grown as needed.
class MemorySink {
 public:
  MemorySink(std::vector<std::uint8_t>& out, std::size_t expected) : out_(out) {
    out_.clear();
    out_.resize(kRingSize + expected + kSlack);
    PutHistory(out_.data());
  }
  std::uint8_t* Begin() { return out_.data() + kRingSize; }
  std::uint8_t* End() { return out_.data() + out_.size(); }
  bool MakeRoom(std::uint8_t*& op, std::uint8_t*& end) {
    const std::size_t used = static_cast<std::size_t>(op - out_.data());
    out_.resize(std::max<std::size_t>(2 * out_.size(), used + kBufferSize));
    op = out_.data() + used;
    end = out_.data() + out_.size();
    return true;
  }
  bool Finish(std::uint8_t* op) {
    const std::size_t used = static_cast<std::size_t>(op - out_.data());
    out_.erase(out_.begin(), out_.begin() + kRingSize);
    out_.resize(used - kRingSize);
    return true;
  }

 private:
  std::vector<std::uint8_t>& out_;
};

// Output written to a FILE* a block at a time; the last 4096 bytes written
// stay at the front of the buffer as history.
class FileSink {
 public:
  static constexpr std::size_t kSize = kRingSize + kBufferSize + kSlack;

  FileSink(std::FILE* file, std::uint8_t* buffer) : file_(file), buffer_(buffer) { PutHistory(buffer_); }
  std::uint8_t* Begin() { return buffer_ + kRingSize; }
  std::uint8_t* End() { return buffer_ + kSize; }
  bool MakeRoom(std::uint8_t*& op, std::uint8_t*& end) {
    if (!Write(op)) return false;
    std::memmove(buffer_, op - kRingSize, kRingSize);
    op = buffer_ + kRingSize;
    end = buffer_ + kSize;
    return true;
  }
  bool Finish(std::uint8_t* op) { return Write(op) && std::fflush(file_) == 0; }

 private:
  bool Write(const std::uint8_t* op) {
    const std::size_t n = static_cast<std::size_t>(op - (buffer_ + kRingSize));
    return n == 0 || std::fwrite(buffer_ + kRingSize, 1, n, file_) == n;
  }

  std::FILE* file_;
  std::uint8_t* buffer_;
};

// Bits from the top of each byte down; bytes past the end read as 0. The
// buffer holds `count_` pending bits at its top; below them are either zeros
// or the stream's next bits, so adding a byte by OR puts the right bits there.
template <class Source>
class BitReader {
 public:
  explicit BitReader(Source& source) : source_(source) {}

  // At least 57 bits pending afterwards.
  void Fill() {
    if (count_ <= 56) Refill();
  }
  // The pending bits, next one on top. Valid after Fill().
  std::uint64_t Window() const { return bits_; }
  void Skip(int n) {
    bits_ <<= n;
    count_ -= n;
  }

  // A whole position code: its prefix picked by the next 8 bits, then the low
  // bits. At most 14 bits, so fine after Fill() and a symbol's code.
  unsigned NextPosition() {
    const unsigned top = static_cast<unsigned>(bits_ >> 56);
    const int length = kPrefixLookup.length[top] + kPositionLowBits;
    const unsigned code = static_cast<unsigned>(bits_ >> (64 - length));
    Skip(length);
    return (static_cast<unsigned>(kPrefixLookup.value[top]) << kPositionLowBits) |
           (code & ((1u << kPositionLowBits) - 1));
  }

  // What the codes decoded so far took. Padding is only ever added last, so the pending
  // bits are its unused part.
  void Report(DecodeInput& input) const {
    input.streamBytes = read_;
    input.paddingBytes = padded_;
    const std::uint64_t padding = 8 * padded_;
    const auto pending = static_cast<std::uint64_t>(count_);
    input.paddingBitsUsed = padding > pending ? padding - pending : 0;
  }

 private:
  void Refill() {
    std::size_t available;
    const std::uint8_t* p = source_.Peek(available);
    if (available >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      bits_ |= word >> count_;
      const int bytes = (64 - count_) >> 3;
      source_.Advance(static_cast<std::size_t>(bytes));
      read_ += static_cast<std::uint64_t>(bytes);
      count_ += 8 * bytes;
      return;
    }
    while (count_ <= 56) {
      std::uint8_t byte = 0;
      if (source_.Get(byte)) ++read_;
      else ++padded_;
      bits_ |= static_cast<std::uint64_t>(byte) << (56 - count_);
      count_ += 8;
    }
  }

  Source& source_;
  std::uint64_t bits_ = 0;
  int count_ = 0;
  std::uint64_t read_ = 0;    // bytes taken from the source
  std::uint64_t padded_ = 0;  // zero bytes put in past its end
};

// Copies `count` bytes from `distance` back, as if one at a time. Works in
// 8-byte steps and may write up to 64 bytes, into the slack.
inline std::uint8_t* CopyMatch(std::uint8_t* op, unsigned distance, int count) {
  std::uint8_t* const end = op + count;
  if (distance >= 8) {
    // Each step reads only bytes already in place.
    const std::uint8_t* from = op - distance;
    do {
      std::memcpy(op, from, 8);
      op += 8;
      from += 8;
    } while (op < end);
  } else {
    // A pattern repeating every `distance` bytes: the first 8 one at a time,
    // then whole steps from a whole number of periods back, at least 8.
    for (int k = 0; k < 8; ++k) op[k] = op[k - static_cast<int>(distance)];
    const unsigned period = distance * ((8 + distance - 1) / distance);
    for (op += 8; op < end; op += 8) std::memcpy(op, op - period, 8);
  }
  return end;
}

template <class Source, class Sink>
DecodeStatus Decode(Source& source, Sink& sink, std::uint32_t length, DecodeInput* input) {
  std::uint8_t* op = sink.Begin();
  std::uint8_t* end = sink.End();
  if (length == 0) return sink.Finish(op) ? DecodeStatus::Ok : DecodeStatus::CantWrite;

  HuffmanModel model;
  BitReader<Source> bits(source);
  std::uint64_t produced = 0;
  while (produced < length) {
    if (static_cast<std::size_t>(end - op) < kSlack && !sink.MakeRoom(op, end)) return DecodeStatus::CantWrite;
    // 57 bits cover the longest symbol code (21) plus a position code (14).
    bits.Fill();
    int used;
    const int symbol = model.DecodeAndUpdate(bits.Window(), used);
    bits.Skip(used);
    if (symbol < kFirstMatchSymbol) {
      *op++ = static_cast<std::uint8_t>(symbol);
      ++produced;
    } else {
      const int count = symbol - kFirstMatchSymbol + kMinMatch;
      op = CopyMatch(op, bits.NextPosition() + 1, count);
      produced += static_cast<unsigned>(count);
    }
  }
  if (input) bits.Report(*input);
  return sink.Finish(op) ? DecodeStatus::Ok : DecodeStatus::CantWrite;
}

template <class Source>
bool ReadLength(Source& source, std::uint32_t& length) {
  length = 0;
  for (int i = 0; i < kHeaderBytes; ++i) {
    std::uint8_t byte;
    if (!source.Get(byte)) return false;
    length |= static_cast<std::uint32_t>(byte) << (8 * i);
  }
  return true;
}

}  // namespace

const char* DecodeStatusMessage(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::Ok: return "";
    case DecodeStatus::CantRead: return "Can't read";
    case DecodeStatus::CantWrite: return "Can't write.";
  }
  return "";
}

std::string CutShortFault(const DecodeInput& input, std::uint64_t fileBytes) {
  return "its packed stream needs at least " + std::to_string(input.MissingBytes()) + " bytes more than the file's " +
         std::to_string(fileBytes) + " (the file is cut short)";
}

std::int64_t LzhufUnpackedLength(std::span<const std::uint8_t> in) {
  MemorySource source(in);
  std::uint32_t length;
  return ReadLength(source, length) ? static_cast<std::int64_t>(length) : -1;
}

DecodeStatus LzhufDecode(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out, DecodeInput* input) {
  if (input) *input = DecodeInput{};
  MemorySource source(in);
  std::uint32_t length;
  if (!ReadLength(source, length)) {
    out.clear();
    return DecodeStatus::CantRead;
  }
  // A damaged header may claim far more than the stream can hold, so only
  // reserve what is plausible and grow beyond that if it comes to it.
  const std::uint64_t plausible = kLzhufDensestExpansion * static_cast<std::uint64_t>(in.size()) + kBufferSize;
  MemorySink sink(out, static_cast<std::size_t>(std::min<std::uint64_t>(length, plausible)) + kMaxMatch);
  return Decode(source, sink, length, input);
}

DecodeStatus LzhufDecodeFile(std::FILE* in, std::FILE* out, DecodeInput* input) {
  if (input) *input = DecodeInput{};
  // Left uninitialised: every byte is written before it is read.
  const std::unique_ptr<std::uint8_t[]> buffers(new std::uint8_t[kBufferSize + FileSink::kSize]);
  FileSource source(in, buffers.get());
  FileSink sink(out, buffers.get() + kBufferSize);
  std::uint32_t length;
  DecodeStatus status = DecodeStatus::CantRead;
  if (ReadLength(source, length)) status = Decode(source, sink, length, input);
  if (input) input->readError = source.error();
  return status;
}

}  // namespace klv5
