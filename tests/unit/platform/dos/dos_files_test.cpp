// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/dos/dos_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/host_file_kinds.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// Finds, creates, reads and deletes files by DOS names on a host where the case of a name matters.
// The names are relative, so each test runs with a fresh temporary directory as the current one;
// SetUp notes the old directory first, and TearDown goes back to it before the tree is removed.
// The tests plant files in one spelling, ask for them in the same or another, and compare the name
// found, the size, the contents or the error.
class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    // The process id keeps runs at the same time apart; remove_all clears what an earlier run with
    // the same id left.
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
  static std::string Contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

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
  // DosFileSize has no value for a missing file, while FileSizeByName says 0, the same as for an
  // empty one.
  EXPECT_FALSE(DosFileSize("klv5.tmp").has_value());
  EXPECT_EQ(FileSizeByName("klv5.tmp"), 0u);
  std::FILE* f = DosOpen("KLV5.TMP", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists("klv5.tmp"));
  EXPECT_EQ(DosFileSize("klv5.tmp"), 0u);
}

TEST_F(DosFiles, ExactNameWinsAndDirectoriesAreNotFiles) {
  Write("Klv5.Cfg", 3);
  Write("klv5.cfg", 14);
  EXPECT_EQ(FileSizeByName("klv5.cfg"), 14u);
  EXPECT_EQ(FileSizeByName("KLV5.CFG"), 3u);  // no exact match: the first spelling in order
  fs::create_directory("KLV5.S3M");
  EXPECT_FALSE(DosFileExists("klv5.s3m"));
}

TEST_F(DosFiles, CreateNewMakesALowerCaseFileAndWritesThroughIt) {
  std::FILE* f = DosCreateNew("KLVSAVE0.BIN");
  ASSERT_NE(f, nullptr);
  // The zero byte and 0xFF must reach the file as they are, not end the data as they might in
  // text.
  const std::vector<std::uint8_t> bytes = {'s', 'a', 'v', 'e', 0, 0xFF};
  EXPECT_TRUE(DosWrite(f, bytes));
  EXPECT_TRUE(DosClose(f));
  // The length is given because the literal holds a zero byte; without it the expected string
  // would end after "save".
  EXPECT_EQ(Contents("klvsave0.bin"), std::string("save\0\xFF", 6));
  EXPECT_FALSE(fs::exists("KLVSAVE0.BIN"));
}

TEST_F(DosFiles, CreateNewNeverOpensWhatExists) {
  std::ofstream("victim") << "keep";
  const struct {
    const char* name;
    // The lambdas below capture nothing, so they convert to plain function pointers.
    void (*plant)();
  } cases[] = {
      {"the same name", [] { std::ofstream("klvsave1.bin") << "keep"; }},
      {"the name in another case", [] { std::ofstream("KlvSave1.Bin") << "keep"; }},
      {"a link to a file", [] { fs::create_symlink("victim", "klvsave1.bin"); }},
      {"a link to nowhere", [] { fs::create_symlink("nowhere", "klvsave1.bin"); }},
      {"a directory", [] { fs::create_directory("klvsave1.bin"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away what the case before planted and keeps victim, the target of the link. remove_all
    // on a link removes the link, not what it points to.
    for (const auto& e : fs::directory_iterator(".")) {
      if (e.path().filename() != "victim") fs::remove_all(e.path());
    }
    c.plant();
    errno = 0;
    std::FILE* f = DosCreateNew("klvsave1.bin");
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(errno, EEXIST);
    if (f) DosClose(f);
    EXPECT_EQ(Contents("victim"), "keep");
    // Creating through the dangling link would have made this file.
    EXPECT_FALSE(fs::exists("nowhere"));
    for (const char* planted : {"klvsave1.bin", "KlvSave1.Bin"}) {
      // symlink_status does not follow links, so contents are compared only where a real file was
      // planted; a link, a directory or an absent name is passed over.
      if (fs::is_regular_file(fs::symlink_status(planted))) { EXPECT_EQ(Contents(planted), "keep") << planted; }
    }
  }
}

TEST_F(DosFiles, TheTailOfANamedFile) {
  std::ofstream("KLV5.EXE") << "MZ and then the screen";
  // The buffer's length is the number of bytes wanted from the end: here 6 of 22.
  std::vector<std::uint8_t> tail(6);
  ASSERT_TRUE(DosReadTail("klv5.exe", tail));
  EXPECT_EQ(std::string(tail.begin(), tail.end()), "screen");
  // One byte more than the file has: the read fails rather than giving a shorter tail.
  std::vector<std::uint8_t> tooMuch(23, '?');
  EXPECT_FALSE(DosReadTail("klv5.exe", tooMuch));
  EXPECT_FALSE(DosReadTail("missing.exe", tail));
}

TEST_F(DosFiles, SizesOfFourGibibytesAndMoreDoNotWrap) {
  constexpr std::uint64_t kFourGiB = std::uint64_t(1) << 32;
  // Cut to 32 bits, the last two sizes would read as 0 and 10, so a huge file would pass for an
  // empty or tiny one.
  for (const std::uint64_t size : {kFourGiB - 1, kFourGiB, kFourGiB + 10}) {
    SCOPED_TRACE(size);
    if (!test::PlantSparseFile("KLV5.DAT", size)) GTEST_SKIP() << "no sparse files here";
    EXPECT_EQ(DosFileSize("klv5.dat"), size);
    EXPECT_EQ(FileSizeByName("klv5.dat"), 0xFFFFFFFFu);  // as large as 32 bits say, not 10
    FileResult why;
    std::uint64_t opened = 0;
    std::FILE* f = DosOpenForReading("klv5.dat", &why, {}, &opened);
    ASSERT_NE(f, nullptr) << why.message;
    EXPECT_EQ(opened, size);
    std::fclose(f);
  }
}

TEST_F(DosFiles, OpeningForReadingTakesOnlyARegularFile) {
  using test::FileKind;
  Write("KLV5.S3M", 5);
  // A plain open of a FIFO for reading waits until somebody writes, so a wrong open further down
  // would hang rather than fail.
  const test::BlockingGuard guard(10);
  FileResult why;
  std::uint64_t size = 0;
  std::FILE* f = DosOpenForReading("klv5.s3m", &why, {}, &size);
  ASSERT_NE(f, nullptr) << why.message;  // found whatever its case
  EXPECT_EQ(size, 5u);
  std::fclose(f);
  // The file has 5 bytes, one over the limit. The message gives the name as spelled on disk, not
  // as asked for.
  EXPECT_EQ(DosOpenForReading("klv5.s3m", &why, {4, "a test file"}), nullptr);
  EXPECT_EQ(why.message, "KLV5.S3M: larger than 4 bytes, the limit for a test file");
  // The first four are refused for their kind; the link loop never leads to a file, so its message
  // is the system's own error text.
  const struct {
    FileKind kind;
    std::string message;
  } cases[] = {
      {FileKind::Fifo, "klv5.dat: a FIFO, not a regular file"},
      {FileKind::Directory, "klv5.dat: a directory, not a regular file"},
      {FileKind::DevNull, "klv5.dat: a character device, not a regular file"},
      {FileKind::DevZero, "klv5.dat: a character device, not a regular file"},
      {FileKind::LinkLoop, std::string("klv5.dat: ") + std::strerror(ELOOP)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    fs::remove_all("klv5.dat");
    ASSERT_TRUE(test::PlantKind("klv5.dat", c.kind));
    // Cleared for each case, so that the failure of the one before cannot pass for this one's.
    why = {};
    EXPECT_EQ(DosOpenForReading("klv5.dat", &why), nullptr);
    EXPECT_FALSE(why.ok);
    EXPECT_EQ(why.message, c.message);
  }
  fs::remove_all("klv5.dat");
  EXPECT_EQ(DosOpenForReading("klv5.dat", &why), nullptr);
  EXPECT_EQ(why.message, std::string("klv5.dat: ") + std::strerror(ENOENT));
  EXPECT_EQ(why.step, FileStep::Open);
  // In another case, what stands there is named as it is, not taken for nothing.
  ASSERT_TRUE(test::PlantKind("KLV5.DAT", FileKind::Fifo));
  EXPECT_EQ(DosReadName("klv5.dat"), "KLV5.DAT");
  EXPECT_EQ(DosFileName("klv5.dat"), "klv5.dat");  // a new file still gets the lower-case name
  EXPECT_EQ(DosOpenForReading("klv5.dat", &why), nullptr);
  EXPECT_EQ(why.message, "KLV5.DAT: a FIFO, not a regular file");
}

}  // namespace
}  // namespace klv5
