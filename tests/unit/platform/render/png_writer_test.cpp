// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/render/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/video_bios.h"
#include "platform/render/frame_renderer.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// A fresh directory for each test, removed afterwards.
class PngWriting : public testing::Test {
 protected:
  // The directory name joins the test's name and the process id, so two tests, or two runs at the
  // same time, do not share files. Removing it before creating it clears what an interrupted run
  // with the same id may have left, which Files() would otherwise list.
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / (std::string("klv5-png-") + info->name() + "-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
  // Returns bare names in the order the directory iterator gives, which the standard leaves open.
  // The tests compare it only with one-name lists; a test expecting several files would have to
  // sort first.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    return names;
  }

  fs::path dir_;
};

// Pixels are 0x00RRGGBB, row after row. Each channel follows its own rule, so swapped channels or
// swapped axes show up: in Gradient(3, 2) the pixel at x = 2, y = 1 has red 74, green 53 and blue
// 13, which is 0x4A350D.
FrameImage Gradient(int width, int height) {
  FrameImage image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.pixels.push_back(std::uint32_t(((x * 37) & 0xFF) << 16 | ((y * 53) & 0xFF) << 8 | ((x * y + 11) & 0xFF)));
    }
  }
  return image;
}

TEST_F(PngWriting, WrittenPixelsReadBackUnchanged) {
  auto vga = std::make_unique<VgaState>();
  SetVideoMode(*vga, 0x03);
  // Fills all 2000 cells of the 80 by 25 screen, character at the even byte and attribute at the
  // odd one. Both are cut to a byte: the character codes start again at 0 after 256 cells, and
  // cell 1 (i = 2) gets character 1 with attribute 14.
  for (int i = 0; i < 4000; i += 2) {
    vga->textMemory[std::size_t(i)] = std::uint8_t(i / 2);
    vga->textMemory[std::size_t(i) + 1] = std::uint8_t(i * 7);
  }
  FrameImage screen;
  RenderFrame(*vga, 0, screen);

  // An odd width, a single pixel, a wide flat picture and a rendered screen. Each pass uses the
  // same file name, so from the second one on the write also has to replace an existing file.
  for (const FrameImage& image : {Gradient(7, 5), Gradient(1, 1), Gradient(300, 2), screen}) {
    const std::string path = PathOf("frame.png");
    std::string error;
    ASSERT_TRUE(WritePng(path, image, &error)) << error;
    FrameImage back;
    ASSERT_TRUE(ReadPng(path, back, &error)) << error;
    EXPECT_EQ(back.width, image.width);
    EXPECT_EQ(back.height, image.height);
    EXPECT_EQ(back.pixels, image.pixels);
    EXPECT_EQ(Files(), std::vector<std::string>{"frame.png"});  // no temporary left behind
  }
}

TEST_F(PngWriting, FailuresSayWhyAndKeepTheOldFile) {
  std::string error;
  const std::string missing = PathOf("no-such-dir/frame.png");
  // The parent directory does not exist, so no file can be created. The message has to name the
  // path as well as the system's reason.
  EXPECT_FALSE(WritePng(missing, Gradient(4, 4), &error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

  const std::string path = PathOf("kept.png");
  ASSERT_TRUE(WritePng(path, Gradient(3, 2), &error)) << error;
  FrameImage bad = Gradient(3, 2);
  bad.pixels.pop_back();  // pixels do not match the size
  // Emptied so that the text checked below can come only from the call that follows.
  error.clear();
  EXPECT_FALSE(WritePng(path, bad, &error));
  EXPECT_FALSE(error.empty());
  FrameImage back;
  // The refused write must not have touched the earlier file: it still opens and holds its six
  // pixels.
  ASSERT_TRUE(ReadPng(path, back, &error)) << error;
  EXPECT_EQ(back.pixels, Gradient(3, 2).pixels);
  EXPECT_EQ(Files(), std::vector<std::string>{"kept.png"});

  // A new picture replaces the old one whole.
  ASSERT_TRUE(WritePng(path, Gradient(9, 4), &error)) << error;
  // `back` still holds the 3 by 2 picture, so the read has to replace its size and pixels;
  // appending would give 42 pixels where 36 are expected.
  ASSERT_TRUE(ReadPng(path, back, &error)) << error;
  EXPECT_EQ(back.width, 9);
  EXPECT_EQ(back.pixels, Gradient(9, 4).pixels);

  // A directory in the way: the picture is written but cannot take the name; nothing is left.
  fs::remove(path);
  fs::create_directory(PathOf("taken.png"));
  error.clear();
  EXPECT_FALSE(WritePng(PathOf("taken.png"), Gradient(2, 2), &error));
  EXPECT_NE(error.find(PathOf("taken.png")), std::string::npos) << error;
  EXPECT_EQ(Files(), std::vector<std::string>{"taken.png"});
  // The directory itself must stay as it was, with no picture placed inside it either.
  EXPECT_TRUE(fs::is_empty(PathOf("taken.png")));

  error.clear();
  EXPECT_FALSE(ReadPng(PathOf("absent.png"), back, &error));
  EXPECT_NE(error.find("absent.png"), std::string::npos) << error;
  // The stream is a temporary, destroyed at the end of this statement, so the text is flushed and
  // the file closed before ReadPng opens it.
  std::ofstream(PathOf("text.png")) << "not a picture\n";
  error.clear();
  EXPECT_FALSE(ReadPng(PathOf("text.png"), back, &error));
  EXPECT_FALSE(error.empty());
}

// Files from elsewhere may carry alpha or a palette; the colours come through as stored.
TEST_F(PngWriting, ReadsRgbaAndPaletteFiles) {
  // Six pixels of four bytes, with alpha 255, 0, 77, 255, 0 and 128. The second is fully
  // transparent and must still read as 0x0080FF, and the third must read as 0x0A141E: alpha is
  // dropped, with no blending or scaling of the colours.
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 128, 255, 0, 10,  20,  30,  77,
                                          1,   2, 3, 255, 0, 0,   0,   0, 250, 251, 252, 128};
  // The braces zero the whole structure; libpng's simplified interface needs its `opaque` pointer
  // null and the version set before the first call.
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = 3;
  out.height = 2;
  out.format = PNG_FORMAT_RGBA;
  ASSERT_TRUE(png_image_write_to_file(&out, PathOf("rgba.png").c_str(), 0, rgba.data(), 0, nullptr)) << out.message;

  const std::vector<std::uint8_t> colourMap = {0, 0, 0, 200, 100, 50, 7, 8, 9};
  // Each byte picks a three-byte entry of the colour map: index 2 is 7, 8, 9 and reads back as
  // 0x070809, index 1 is 200, 100, 50 and reads back as 0xC86432.
  const std::vector<std::uint8_t> indices = {2, 1, 0, 1};
  png_image mapped{};
  mapped.version = PNG_IMAGE_VERSION;
  mapped.width = 2;
  mapped.height = 2;
  mapped.format = PNG_FORMAT_RGB_COLORMAP;
  mapped.colormap_entries = 3;
  ASSERT_TRUE(png_image_write_to_file(&mapped, PathOf("palette.png").c_str(), 0, indices.data(), 0, colourMap.data()))
      << mapped.message;

  FrameImage image;
  std::string error;
  ASSERT_TRUE(ReadPng(PathOf("rgba.png"), image, &error)) << error;
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0xFF0000, 0x0080FF, 0x0A141E, 0x010203, 0x000000, 0xFAFBFC}));

  // The same image object is read into again, so the six pixels of the RGBA file must give way to
  // these four.
  ASSERT_TRUE(ReadPng(PathOf("palette.png"), image, &error)) << error;
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0x070809, 0xC86432, 0x000000, 0xC86432}));
}

}  // namespace
}  // namespace klv5
