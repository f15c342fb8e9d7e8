// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/dos_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// Checks that DOS-style names find host files whatever their spelling in upper or lower case, and
// that new files get lower-case names. The names passed carry no path, so the fixture makes an
// empty directory the current one for each test. Files are planted with Write or DosOpen, then
// looked up again.
class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("klv5-dosfiles-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void Write(const std::string& name, std::size_t size) { std::ofstream(name) << std::string(size, 'x'); }

  fs::path old_, dir_;
};

TEST_F(DosFiles, FixedNamesAreFoundWhateverTheirCase) {
  Write("KLV5.DAT", 1234);
  EXPECT_EQ(DosFileName("klv5.dat"), "KLV5.DAT");
  EXPECT_EQ(FileSizeByName("klv5.dat"), 1234u);
  std::FILE* f = DosOpen("klv5.dat", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(DosDelete("klv5.dat"));
  EXPECT_FALSE(fs::exists("KLV5.DAT"));
}

TEST_F(DosFiles, NewFilesGetLowerCaseNamesAndMissingOnesHaveNoSize) {
  EXPECT_EQ(DosFileName("KLV5.TMP"), "klv5.tmp");
  EXPECT_FALSE(DosFileSize("klv5.tmp").has_value());
  // FileSizeByName gives 0 for a missing file as for an empty one; only DosFileSize tells them
  // apart.
  EXPECT_EQ(FileSizeByName("klv5.tmp"), 0u);
  std::FILE* f = DosOpen("KLV5.TMP", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists("klv5.tmp"));
  EXPECT_EQ(DosFileSize("klv5.tmp"), 0u);
}

TEST_F(DosFiles, ExactNameWinsAndDirectoriesAreNotFiles) {
  Write("Klv5.Cfg", 3);
  // Needs a case-sensitive file system: elsewhere this would overwrite the 3 bytes of Klv5.Cfg.
  Write("klv5.cfg", 14);
  EXPECT_EQ(FileSizeByName("klv5.cfg"), 14u);
  EXPECT_EQ(FileSizeByName("KLV5.CFG"), 3u);  // no exact match: the first spelling in order
  fs::create_directory("KLV5.S3M");
  EXPECT_FALSE(DosFileExists("klv5.s3m"));
}

}  // namespace
}  // namespace klv5
