// SPDX-License-Identifier: GPL-2.0-or-later
// A private temporary folder under TMPDIR, removed with what it holds.
#include "platform/host/host_temporary_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/process.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// Runs TemporaryFolder on the real file system, with TMPDIR pointed into a scratch directory.
// ScopedTmpdir changes the variable for the whole process and puts it back in its destructor. Each
// test declares the scratch directory first, then ScopedTmpdir, then the folder, so they are
// undone in reverse and the folder goes while its parent still exists.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& value) {
    // Copied before setenv, which may invalidate the pointer from getenv. old_ stays empty when
    // the variable was unset, which the destructor tells apart from a variable set to an empty
    // string.
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", value.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> old_;
};

TEST(TemporaryFolder, IsPrivateUnderTmpdirAndGoesWithWhatItHolds) {
  test::TempDir dir("tmpfolder");
  ScopedTmpdir tmpdir(dir.path().string());
  std::string path;
  {
    const TemporaryFolder folder("klv5-test-");
    ASSERT_TRUE(folder.made()) << folder.why();
    path = folder.path();
    EXPECT_EQ(fs::path(path).parent_path(), dir.path());
    EXPECT_EQ(fs::path(path).filename().string().rfind("klv5-test-", 0), 0u) << path;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // With a file in a subfolder, removing just an empty directory would not be enough.
    fs::create_directories(fs::path(path) / "inside");
    std::ofstream(fs::path(path) / "inside" / "file") << "x";
    // A second one never takes the first one's name.
    const TemporaryFolder other("klv5-test-");
    ASSERT_TRUE(other.made());
    EXPECT_NE(other.path(), path);
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(TemporaryFolder, WhereNoneCanBeMadeItSaysWhereAndWhy) {
  test::TempDir dir("tmpfolder");
  ScopedTmpdir tmpdir((dir.path() / "missing").string());
  const TemporaryFolder folder("klv5-test-");
  EXPECT_FALSE(folder.made());
  EXPECT_TRUE(folder.path().empty());
  EXPECT_FALSE(folder.why().empty());
}

}  // namespace
}  // namespace klv5
