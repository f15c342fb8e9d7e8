// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/backends/window/window_screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/render/png_writer.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// Saves pictures into a directory and checks that a free numbered name is taken, that files
// already there keep their contents and that a failure says why. The fixture gives each test an
// emptied directory named after the process id and a picture of 3 by 2 pixels, and its destructor
// removes the directory. The tests plant files that stand for someone else's, then call
// SaveScreenshot with a counter that the caller keeps from one save to the next.
class Screenshot : public ::testing::Test {
 protected:
  Screenshot() : dir_(fs::temp_directory_path() / ("klv5-shot-" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    image_.width = 3;
    image_.height = 2;
    // Six values for 3 by 2 pixels, no two alike, so a swapped channel, row or column shows when
    // the picture is read back.
    image_.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFFFFF, 0x123456};
  }
  ~Screenshot() override { fs::remove_all(dir_); }
  void Plant(const std::string& name) { std::ofstream(dir_ / name) << "someone's " << name; }
  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  FrameImage image_;
};

TEST_F(Screenshot, TakesTheFirstFreeNameAndReplacesNothing) {
  Plant("klvshot1.png");
  Plant("klvshot3.png");
  int next = 1;
  std::string error;
  const auto first = SaveScreenshot(dir_.string(), image_, &next, &error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(*first, (dir_ / "klvshot2.png").string());
  // The counter ends one past the name used: 1 is taken and 2 saved, so it says 3; then 3 is taken
  // and 4 saved, so it says 5.
  EXPECT_EQ(next, 3);
  const auto second = SaveScreenshot(dir_.string(), image_, &next, &error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(*second, (dir_ / "klvshot4.png").string());
  EXPECT_EQ(next, 5);
  EXPECT_EQ(Contents(dir_ / "klvshot1.png"), "someone's klvshot1.png");
  EXPECT_EQ(Contents(dir_ / "klvshot3.png"), "someone's klvshot3.png");

  FrameImage back;
  ASSERT_TRUE(ReadPng(*second, back, &error)) << error;
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, image_.pixels);
}

TEST_F(Screenshot, ANameTakenMeanwhileIsSkipped) {
  int next = 1;
  std::string error;
  ASSERT_TRUE(SaveScreenshot(dir_.string(), image_, &next, &error)) << error;
  Plant("klvshot2.png");  // another program took the next name
  const auto shot = SaveScreenshot(dir_.string(), image_, &next, &error);
  ASSERT_TRUE(shot) << error;
  // The counter stood at 2 after the first save, but a number not yet tried may still be taken on
  // disk, so the save goes on to 3.
  EXPECT_EQ(*shot, (dir_ / "klvshot3.png").string());
  EXPECT_EQ(Contents(dir_ / "klvshot2.png"), "someone's klvshot2.png");
  EXPECT_EQ(ScreenshotName(12), "klvshot12.png");
}

TEST_F(Screenshot, AFailedWriteSaysWhyAndLeavesNoFile) {
  int next = 1;
  std::string error;
  // The name is taken, the picture cannot be written: the empty file goes again.
  EXPECT_FALSE(SaveScreenshot(dir_.string(), FrameImage{}, &next, &error));
  EXPECT_NE(error.find("empty"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir_ / "klvshot1.png"));
  // A failed save does not use up its number.
  EXPECT_EQ(next, 1);
  // No directory to write into.
  EXPECT_FALSE(SaveScreenshot((dir_ / "missing").string(), image_, &next, &error));
  EXPECT_NE(error.find("cannot create " + (dir_ / "missing" / "klvshot1.png").string()), std::string::npos) << error;
}

}  // namespace
}  // namespace klv5
