// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's picture for terminals that draw pixels: where it goes and at what scale, its rows
// repeated to 4:3, and the bytes of each protocol decoded again (sixel with libsixel's own
// decoder, kitty's chunks with zlib) into the same pixels.
#include <sixel.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backends/terminal/kitty_picture.h"
#include "platform/backends/terminal/sixel_picture.h"
#include "platform/backends/terminal/terminal_picture.h"
#include "tests/support/base64.h"

namespace klv5 {
namespace {

TEST(PicturePlace, TheLargestWholeScaleAt43InTheMiddle) {
  struct Case {
    int frameWidth, areaWidth, areaHeight, columns, rows, spare;
    PicturePlace want;
    int maxWidth = 0, maxHeight = 0;
  };
  const Case cases[] = {
      // 120 x 45 cells of 8 x 17: 960 x 765, three times 320 x 240, from column 0, row 0.
      {320, 960, 765, 120, 45, 0, {3, 960, 720, 0, 1}},
      // A row kept free at the bottom: 748 rows left, still three times.
      {320, 960, 765, 120, 45, 1, {3, 960, 720, 0, 0}},
      // 100 x 30 cells of 10 x 20: twice, centred at column 18 (180 pixels), row 3 (60).
      {320, 1000, 600, 100, 30, 0, {2, 640, 480, 18, 3}},
      // The Ansi/2 style's 640 x 400 screen: once, as 640 x 480.
      {640, 1000, 600, 100, 30, 0, {1, 640, 480, 18, 3}},
      // A terminal that shows sixel images up to 1000 x 1000: three times, not four, centred.
      {320, 1600, 1200, 160, 60, 0, {3, 960, 720, 32, 12}, 1000, 1000},
      {320, 1600, 1200, 160, 60, 0, {5, 1600, 1200, 0, 0}},
      // Too small for the picture at its own size: no place.
      {320, 800, 200, 80, 10, 0, {}},
      {320, 0, 0, 80, 25, 0, {}},
      {320, 640, 480, 80, 1, 1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        PlacePicture(c.frameWidth, c.areaWidth, c.areaHeight, c.columns, c.rows, c.spare, c.maxWidth, c.maxHeight),
        c.want)
        << c.areaWidth << " x " << c.areaHeight;
  }
}

// A frame of 16 x 16 blocks of 256 colours (20 x 13 pixels each, the last row short).
FrameImage TestFrame(int width, int height) {
  FrameImage frame{width, height, std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height))};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t block = std::uint32_t(x / 20 + 16 * (y / 13));
      frame.pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
          block << 16 | (255 - block) << 8 | ((block * 37) & 255);
    }
  }
  return frame;
}

TEST(PictureScale, EveryPixelRepeatedRowsStretchedToFourThirds) {
  const FrameImage frame = TestFrame(320, 200);
  for (int scale : {1, 2, 3}) {
    PicturePlace place{scale, 320 * scale, 240 * scale, 0, 0};
    IndexedPicture picture;
    ASSERT_TRUE(ScalePicture(frame, place, picture));
    ASSERT_EQ(picture.width, 320 * scale);
    ASSERT_EQ(picture.height, 240 * scale);
    ASSERT_LE(picture.palette.size(), 256u);
    long bad = 0;
    for (int y = 0; y < picture.height; ++y) {
      // Six rows of the picture for every five of the frame, at scale 1: 0 0 1 2 3 4 5 5 ...
      const int fy = y * 200 / picture.height;
      for (int x = 0; x < picture.width; ++x) {
        bad += picture.palette[picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)]] !=
               frame.At(x / scale, fy);
      }
    }
    EXPECT_EQ(bad, 0) << "scale " << scale;
  }
  EXPECT_EQ(SourceRow(5, 200, 240), 4);
  EXPECT_EQ(SourceRow(6, 200, 240), 5);
  EXPECT_EQ(SourceRow(239, 200, 240), 199);
}

TEST(PictureScale, MoreThan256ColoursAreRefused) {
  FrameImage frame{320, 200, std::vector<std::uint32_t>(64000)};
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = std::uint32_t(i);
  IndexedPicture picture;
  EXPECT_FALSE(ScalePicture(frame, {1, 320, 240, 0, 0}, picture));
}

TEST(PictureBands, OnlyTheRowsThatChangedFromACellsTopInWholeSixelBands) {
  IndexedPicture before = [] {
    FrameImage frame{320, 200, std::vector<std::uint32_t>(64000, 0x203040)};
    for (int x = 40; x < 80; ++x) frame.pixels[std::size_t(150 * 320 + x)] = 0xFFFFFF;
    IndexedPicture p;
    EXPECT_TRUE(ScalePicture(frame, {2, 640, 480, 0, 0}, p));
    return p;
  }();
  IndexedPicture now = before;
  EXPECT_EQ(ChangedRows(before, now).first, ChangedRows(before, now).end);
  // Another index of the same colour is no change; another colour is.
  now.palette.push_back(now.palette[now.pixels[100 * 640 + 5]]);
  now.pixels[100 * 640 + 5] = std::uint8_t(now.palette.size() - 1);
  EXPECT_EQ(ChangedRows(before, now).first, ChangedRows(before, now).end);
  now.palette.back() ^= 0x010000;
  now.pixels[130 * 640 + 7] = now.pixels[130 * 640 + 7] == 0 ? 1 : 0;
  const RowSpan changed = ChangedRows(before, now);
  EXPECT_EQ(changed.first, 100);
  EXPECT_EQ(changed.end, 131);
  struct Case {
    RowSpan changed;
    int cellHeight, height;
    RowSpan want;
  };
  const Case cases[] = {
      {{100, 131}, 20, 480, {100, 136}},                                     // 100 is a cell's top; 31 rows in 6 bands
      {{105, 106}, 20, 480, {100, 106}}, {{470, 480}, 17, 480, {459, 480}},  // to the end: the last band as it is
      {{0, 480}, 17, 480, {0, 480}},     {{7, 7}, 17, 480, {7, 7}},          // nothing changed: nothing to send
  };
  for (const Case& c : cases) {
    const RowSpan band = BandToSend(c.changed, c.cellHeight, c.height);
    EXPECT_EQ(band.first, c.want.first) << c.changed.first << " " << c.changed.end;
    EXPECT_EQ(band.end, c.want.end) << c.changed.first << " " << c.changed.end;
  }
  IndexedPicture cut;
  CutRows(now, {100, 136}, cut);
  ASSERT_EQ(cut.height, 36);
  EXPECT_EQ(cut.pixels[30 * 640 + 7], now.pixels[130 * 640 + 7]);
  EXPECT_EQ(cut.palette, now.palette);
}

IndexedPicture TestPicture(int scale) {
  IndexedPicture picture;
  EXPECT_TRUE(ScalePicture(TestFrame(320, 200), {scale, 320 * scale, 240 * scale, 0, 0}, picture));
  return picture;
}

TEST(SixelPicture, LibsixelDecodesTheSamePixelsInThePalettesColours) {
  const IndexedPicture picture = TestPicture(2);
  std::string out;
  ASSERT_TRUE(EncodeSixel(picture, out));
  ASSERT_EQ(out.substr(0, 2), "\x1bP");
  ASSERT_EQ(out.substr(out.size() - 2), "\x1b\\");
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int width = 0, height = 0, colours = 0;
  std::vector<unsigned char> bytes(out.begin(), out.end());
  ASSERT_TRUE(SIXEL_SUCCEEDED(
      sixel_decode_raw(bytes.data(), int(bytes.size()), &pixels, &width, &height, &palette, &colours, nullptr)));
  ASSERT_EQ(width, picture.width);
  ASSERT_EQ(height, picture.height);
  // Colour registers are percentages: each channel within 2 of the picture's.
  long bad = 0;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const std::uint32_t want = picture.palette[picture.pixels[i]];
    const unsigned char* got = palette + std::size_t(pixels[i]) * 3;
    for (int c = 0; c < 3; ++c) {
      const int w = int((want >> (16 - 8 * c)) & 0xFF);
      if (std::abs(w - int(got[c])) > 2) {
        ++bad;
        break;
      }
    }
  }
  EXPECT_EQ(bad, 0);
  std::free(pixels);
  std::free(palette);
}

using test::Base64Decode;

TEST(KittyPicture, ChunksOfOneImageThatZlibUnpacksIntoThePixels) {
  const IndexedPicture picture = TestPicture(3);
  std::string out;
  ASSERT_TRUE(EncodeKitty(picture, out));
  std::string payload;
  std::size_t at = 0;
  int chunks = 0;
  bool last = false;
  while (at < out.size()) {
    ASSERT_EQ(out.compare(at, 3, "\x1b_G"), 0) << "chunk " << chunks;
    const std::size_t end = out.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    const std::string body = out.substr(at + 3, end - at - 3);
    const std::size_t semi = body.find(';');
    const std::string control = body.substr(0, semi);
    if (chunks == 0) {
      EXPECT_EQ(control, "a=T,f=24,o=z,q=2,C=1,i=" + std::to_string(kKittyImageId) +
                             ",p=1,s=960,v=720,m=" + std::string(control.back() == '1' ? "1" : "0"));
    } else {
      EXPECT_TRUE(control == "m=1" || control == "m=0") << control;
    }
    EXPECT_LE(body.size() - semi - 1, 4096u);
    EXPECT_FALSE(last) << "a chunk after the last";
    last = control.back() == '0';
    payload += body.substr(semi + 1);
    at = end + 2;
    ++chunks;
  }
  EXPECT_TRUE(last);
  const std::string packed = Base64Decode(payload);
  std::vector<unsigned char> rgb(std::size_t(picture.width) * std::size_t(picture.height) * 3);
  uLongf size = uLongf(rgb.size());
  ASSERT_EQ(uncompress(rgb.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())), Z_OK);
  ASSERT_EQ(size, rgb.size());
  long bad = 0;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const std::uint32_t want = picture.palette[picture.pixels[i]];
    bad += (std::uint32_t(rgb[i * 3]) << 16 | std::uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2]) != want;
  }
  EXPECT_EQ(bad, 0);
  // Far smaller than the raw pixels: the repeats pack.
  EXPECT_LT(out.size(), rgb.size() / 4);
  EXPECT_NE(std::string(kDeleteKittyImage).find("i=" + std::to_string(kKittyImageId)), std::string::npos);
}

}  // namespace
}  // namespace klv5
