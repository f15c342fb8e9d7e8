// SPDX-License-Identifier: GPL-2.0-or-later
#include "unpack/lzhuf_decoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/lzhuf_stream.h"

namespace klv5 {
namespace {

using test::Bytes;
using test::LzhufItem;
using Data = std::vector<std::uint8_t>;

// Packs lists of literals and matches into streams, decodes them from memory or through FILE
// handles, and compares the output with the expansion of the same lists. The length put in the
// header is chosen apart from the items, so a test can make the decoder stop early or run past the
// codes. Further tests cut or lengthen the packed bytes and check the account of input taken that
// the decoder fills in.
Data Packed(std::uint32_t length, const std::vector<LzhufItem>& items) {
  test::LzhufStreamWriter writer(length);
  for (const LzhufItem& item : items) writer.Put(item);
  return writer.Finish();
}

// Random items: literals, and matches of every length and position.
std::vector<LzhufItem> RandomItems(std::mt19937& rng, int count) {
  // Position p copies from p + 1 bytes back, so 0 repeats the last byte and 4095 reaches back
  // 4096.
  std::uniform_int_distribution<int> kind(0, 3), byte(0, 255), length(3, 60), position(0, 4095), near(0, 9);
  std::vector<LzhufItem> items;
  for (int i = 0; i < count; ++i) {
    // Half the items are literals, a quarter are matches from anywhere and a quarter are near
    // ones. A near match reaches back 1 to 10 bytes, so one longer than its distance reads bytes
    // it has just written.
    switch (kind(rng)) {
      case 0:
      case 1: items.push_back(LzhufItem::Literal(byte(rng))); break;
      case 2: items.push_back(LzhufItem::Copy(length(rng), position(rng))); break;
      default:  // short distances: copies that overlap what they write
        items.push_back(LzhufItem::Copy(length(rng), near(rng)));
        break;
    }
  }
  return items;
}

// Gives the number of output bytes the items stand for, which is the header length that ends
// decoding exactly after the last item. A literal counts 1 and a match its length: a literal and a
// length-60 match give 61.
std::uint32_t Covered(const std::vector<LzhufItem>& items) {
  std::uint32_t n = 0;
  for (const LzhufItem& item : items) n += item.match ? static_cast<std::uint32_t>(item.value) : 1;
  return n;
}

struct FileCase {
  const char* name;
  Data file;
  DecodeStatus status;
  Data output;
};

TEST(LzhufDecoder, DecodesEdgeCaseFiles) {
  // The first four bytes hold the output length, lowest byte first. It is only checked between
  // items, so a final match is written whole: length 2 with a literal and a length-60 match gives
  // 61 bytes. The farthest match, 4096 back, yields 60 zeros. Position 4037 is 4038 back and
  // starts 58 bytes later, so it finds the last 2 zeros and then 3 spaces.
  const FileCase cases[] = {
      {"empty file", {}, DecodeStatus::CantRead, {}},
      {"three bytes", {0x03, 0x00, 0x00}, DecodeStatus::CantRead, {}},
      {"zero length", {0x00, 0x00, 0x00, 0x00}, DecodeStatus::Ok, {}},
      {"zero length, stream ignored", {0x00, 0x00, 0x00, 0x00, 0xF6, 0xFB}, DecodeStatus::Ok, {}},
      {"three literals", {0x03, 0x00, 0x00, 0x00, 0xF6, 0xFB, 0xBD, 0xE0}, DecodeStatus::Ok, Bytes("abc")},
      {"literal then overlapping match",
       {0x0A, 0x00, 0x00, 0x00, 0xF6, 0xC9, 0x00, 0x00},
       DecodeStatus::Ok,
       Bytes("aaaaaaaaaa")},
      {"match into the starting spaces",
       {0x04, 0x00, 0x00, 0x00, 0x8C, 0x00, 0x02, 0x00},
       DecodeStatus::Ok,
       Bytes("   x")},
      {"match longer than the file is copied whole",
       {0x01, 0x00, 0x00, 0x00, 0x8C, 0x00, 0x02, 0x00},
       DecodeStatus::Ok,
       Bytes("   ")},
      {"length-60 match after a literal", Packed(61, {LzhufItem::Literal('q'), LzhufItem::Copy(60, 0)}),
       DecodeStatus::Ok, Data(61, 'q')},
      {"surplus of a length-60 match", Packed(2, {LzhufItem::Literal('q'), LzhufItem::Copy(60, 0)}), DecodeStatus::Ok,
       Data(61, 'q')},
      {"farthest match reads the starting zeros", Packed(60, {LzhufItem::Copy(60, 4095)}), DecodeStatus::Ok,
       Data(60, 0)},
      {"match across the ring's end", Packed(5, {LzhufItem::Copy(5, 4037)}), DecodeStatus::Ok, {0, 0, ' ', ' ', ' '}},
      {"pattern of period 3",
       Packed(23, {LzhufItem::Literal('x'), LzhufItem::Literal('y'), LzhufItem::Literal('z'), LzhufItem::Copy(20, 2)}),
       DecodeStatus::Ok, Bytes("xyzxyzxyzxyzxyzxyzxyzxy")},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    Data out{1, 2, 3};  // replaced, not appended to
    EXPECT_EQ(LzhufDecode(c.file, out), c.status);
    EXPECT_EQ(out, c.output);
  }
  EXPECT_STREQ(DecodeStatusMessage(DecodeStatus::CantRead), "Can't read");
  EXPECT_STREQ(DecodeStatusMessage(DecodeStatus::CantWrite), "Can't write.");
}

TEST(LzhufDecoder, MatchesThePlainRingForRandomItems) {
  // Fixed seeds make every run of the test use the same items, so a failure can be repeated.
  std::mt19937 rng(3);
  for (int run = 0; run < 20; ++run) {
    const std::vector<LzhufItem> items = RandomItems(rng, 3000);
    const Data expected = test::ExpandItems(items);
    Data out;
    ASSERT_EQ(LzhufDecode(Packed(Covered(items), items), out), DecodeStatus::Ok);
    ASSERT_EQ(out, expected) << "run " << run;
  }
}

TEST(LzhufDecoder, CutOffStreamStillGivesTheWholeLength) {
  std::mt19937 rng(4);
  const std::vector<LzhufItem> items = RandomItems(rng, 4000);
  const std::uint32_t length = Covered(items);
  // Cut the stream about halfway; the items wholly before the cut still decode right.
  test::LzhufStreamWriter writer(length);
  // Holds the bit count after each item, so ends[i] tells where the code of item i stops.
  std::vector<std::size_t> ends;
  for (const LzhufItem& item : items) {
    writer.Put(item);
    ends.push_back(writer.BitCount());
  }
  // The division rounds down, so the middle item may itself be cut. If it ended at bit 1003, 125
  // bytes would be kept and the bits from 1000 on lost.
  const std::size_t cutBytes = ends[items.size() / 2] / 8;
  Data file = writer.Finish();
  // The 4 added here keep the length header, which the bit counts leave out.
  file.resize(4 + cutBytes);
  std::size_t intact = 0;
  while (ends[intact] <= 8 * cutBytes) ++intact;
  const std::vector<LzhufItem> before(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(intact));
  const Data expected = test::ExpandItems(before);
  // Makes sure a good part of the output is compared; with few intact items the check below would
  // prove little.
  ASSERT_GT(expected.size(), length / 3);

  Data out;
  ASSERT_EQ(LzhufDecode(file, out), DecodeStatus::Ok);
  // The output may exceed the length, because the last item decoded can be a match that runs over
  // it.
  ASSERT_GE(out.size(), length);
  // Only the part before the cut is compared, since what follows is decoded from padding and has
  // no expected value.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
}

// How much input the codes took. A whole stream's codes end inside the file: the bit
// reader's look-ahead reads 1 to 8 zero bytes past the end, and no code takes their bits.
// Cut by as little as a byte, the stream's last codes need bits the file does not hold.
TEST(LzhufDecoder, TheInputTakenTellsAWholeStreamFromACutOne) {
  std::mt19937 rng(7);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    // The item count grows from 50 to 753 over the runs, which varies where the last code ends
    // within its byte.
    const std::vector<LzhufItem> items = RandomItems(rng, 50 + run * 37);
    const Data whole = Packed(Covered(items), items);
    Data out;
    DecodeInput input;
    input.paddingBitsUsed = 99;  // replaced by the decode
    ASSERT_EQ(LzhufDecode(whole, out, &input), DecodeStatus::Ok);
    EXPECT_FALSE(input.CutShort());
    EXPECT_EQ(input.paddingBitsUsed, 0u);
    EXPECT_GE(input.paddingBytes, 1u);
    EXPECT_LE(input.paddingBytes, 8u);
    EXPECT_EQ(input.streamBytes, whole.size() - 4);
    // Cuts of 8 and 9 bytes lie on either side of the largest look-ahead, and the last cut drops
    // half the stream.
    for (const std::size_t cut :
         {std::size_t(1), std::size_t(2), std::size_t(8), std::size_t(9), (whole.size() - 4) / 2}) {
      const Data shorter(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut));
      ASSERT_EQ(LzhufDecode(shorter, out, &input), DecodeStatus::Ok);
      EXPECT_TRUE(input.CutShort()) << "cut by " << cut;
      EXPECT_GE(input.MissingBytes(), 1u);
      // The count covers the packed bytes present, without the four of the header.
      EXPECT_EQ(input.streamBytes, shorter.size() - 4);
    }
    Data longer = whole;
    // Twenty bytes are more than the look-ahead of at most 8, so the reader finds real bytes there
    // and never has to pad. Trailing bytes do not count as a fault.
    longer.insert(longer.end(), 20, 0xA5);
    ASSERT_EQ(LzhufDecode(longer, out, &input), DecodeStatus::Ok);
    EXPECT_FALSE(input.CutShort());
    EXPECT_EQ(input.paddingBytes, 0u);
  }
  // Nothing to decode takes nothing; too short for the header, neither.
  DecodeInput input;
  Data out;
  ASSERT_EQ(LzhufDecode(Data{0, 0, 0, 0}, out, &input), DecodeStatus::Ok);
  EXPECT_FALSE(input.CutShort());
  EXPECT_EQ(LzhufDecode(Data{0, 0}, out, &input), DecodeStatus::CantRead);
  EXPECT_FALSE(input.CutShort());
  // The message says at least how much is missing and what the file holds.
  input.paddingBitsUsed = 17;
  // Bits are rounded up to whole bytes: 17 bits need 3.
  EXPECT_EQ(CutShortFault(input, 1234),
            "its packed stream needs at least 3 bytes more than the file's 1234 (the file is cut short)");
}

// Runs the FILE form of the decoder on temporary files, so that its results can be compared with
// those of the memory form.
class LzhufFile : public ::testing::Test {
 protected:
  // Decodes `file` from one FILE* to another; returns the status and the output.
  static DecodeStatus DecodeThroughFiles(const Data& file, Data& out, DecodeInput* input = nullptr) {
    std::FILE* in = std::tmpfile();
    std::FILE* sink = std::tmpfile();
    // A helper that returns a value cannot use ASSERT, so the failure is recorded here and the
    // next line leaves by hand.
    EXPECT_TRUE(in && sink);
    if (!in || !sink) return DecodeStatus::CantRead;
    std::fwrite(file.data(), 1, file.size(), in);
    // Going back to the start is needed both to decode from the first byte and because C requires
    // repositioning between writing and reading one stream.
    std::rewind(in);
    const DecodeStatus status = LzhufDecodeFile(in, sink, input);
    std::rewind(sink);
    out.clear();
    // An int keeps EOF apart from the byte 0xFF, which would otherwise end the loop early.
    int c;
    while ((c = std::fgetc(sink)) != EOF) out.push_back(static_cast<std::uint8_t>(c));
    std::fclose(in);
    std::fclose(sink);
    return status;
  }
};

TEST_F(LzhufFile, FileFormGivesWhatTheMemoryFormGives) {
  std::mt19937 rng(5);
  const std::vector<LzhufItem> big = RandomItems(rng, 40000);  // several output buffers' worth
  const std::vector<LzhufItem> small = RandomItems(rng, 50);
  // The inputs cover a header too short to read, an empty output, a match longer than the length,
  // and streams that fit, exceed or fall short of their header.
  const Data files[] = {
      {0x03, 0x00},
      {0x00, 0x00, 0x00, 0x00},
      {0x01, 0x00, 0x00, 0x00, 0x8C, 0x00, 0x02, 0x00},
      Packed(Covered(small), small),
      Packed(Covered(big), big),
      Packed(Covered(big) - 1000, big),  // stops early
      Packed(Covered(big) + 5000, big),  // runs past the stream's end
  };
  for (std::size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(i);
    Data fromMemory, fromFile;
    DecodeInput memoryInput, fileInput;
    const DecodeStatus status = LzhufDecode(files[i], fromMemory, &memoryInput);
    EXPECT_EQ(DecodeThroughFiles(files[i], fromFile, &fileInput), status);
    EXPECT_EQ(fromFile, fromMemory);
    // The account of input must match too, although one form has the whole file in memory and the
    // other reads it from a stream.
    EXPECT_EQ(fileInput.streamBytes, memoryInput.streamBytes);
    EXPECT_EQ(fileInput.paddingBytes, memoryInput.paddingBytes);
    EXPECT_EQ(fileInput.paddingBitsUsed, memoryInput.paddingBitsUsed);
    EXPECT_EQ(fileInput.readError, 0);
  }
  // The last one needs more than its stream.
  DecodeInput input;
  Data out;
  // The header asks for 5000 bytes more than the items cover, so the decoder has to take codes
  // from the padding.
  DecodeThroughFiles(files[std::size(files) - 1], out, &input);
  EXPECT_TRUE(input.CutShort());
}

TEST_F(LzhufFile, WriteFailureIsCantWrite) {
  // Writes to this Linux device fail as if the disk were full; systems without it skip the test.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  std::mt19937 rng(6);
  const std::vector<LzhufItem> big = RandomItems(rng, 40000);
  // A short output fails only when flushed at the end, a long one on the way.
  const Data files[] = {Bytes(std::string("\x03\x00\x00\x00\xF6\xFB\xBD\xE0", 8)), Packed(Covered(big), big)};
  for (const Data& file : files) {
    std::FILE* in = std::tmpfile();
    ASSERT_NE(in, nullptr);
    std::fwrite(file.data(), 1, file.size(), in);
    std::rewind(in);
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(LzhufDecodeFile(in, full), DecodeStatus::CantWrite) << file.size() << "-byte file";
    std::fclose(full);
    std::fclose(in);
  }
}

TEST_F(LzhufFile, ShortFileIsCantReadAndWritesNothing) {
  Data out;
  // The helper refills the output from the sink, so an empty result shows that nothing was written
  // before the short header was refused.
  EXPECT_EQ(DecodeThroughFiles({0x10, 0x00, 0x00}, out), DecodeStatus::CantRead);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace klv5
