// SPDX-License-Identifier: GPL-2.0-or-later
// Saving articles into klvsave0.bin ... klvsave9.bin.
#include "browser/article_saving.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "content/content_file.h"
#include "content/content_state.h"
#include "services/installed_state.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// Saves a known article through SaveArticle and checks both the files it leaves and the message
// box on the virtual screen. The fixture writes a content file into a temporary directory, makes
// that directory current so that the relative klvsave names land there, and opens the file as the
// shared ContentStream. A VirtualPc must exist before a save, since the box is read back from it.
// The failure cases save in a forked child, so that resource limits and given-up privileges end
// with that child.
class ArticleSaving : public ::testing::Test {
 protected:
  ArticleSaving() : dir_("save"), old_(fs::current_path()) {
    // A content file holding one 20-line article from offset 49185.
    ContentSource source = test::FixtureContent();
    source.articles = {test::ArticleLines(20, "saved")};
    content_ = BuildContentFile(source);
    // The temporary stream closes at the end of this statement, so all the bytes are on disk
    // before fopen reads the file.
    std::ofstream(dir_ / "klv5.tmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(content_.data()), std::streamsize(content_.size()));
    fs::current_path(dir_.path());
    ContentStream() = std::fopen("klv5.tmp", "rb");
  }
  // The body runs before the members are destroyed: the stream is closed while the content state
  // is still installed, and the process has left the directory before dir_ goes.
  ~ArticleSaving() override {
    std::fclose(ContentStream());
    ContentStream() = nullptr;
    fs::current_path(old_);
  }
  std::string Article() const {
    return std::string(reinterpret_cast<const char*>(content_.data()) + kArticleRecordsOffset, 20 * 160);
  }
  // The end offset is exclusive: 20 lines of 160 bytes are 3200 bytes, so the record runs from
  // 49185 up to 52385.
  static void Save() { SaveArticle(kArticleRecordsOffset, kArticleRecordsOffset + 20 * 160); }

  InstalledState<ContentState> contentState_;
  test::TempDir dir_;
  fs::path old_;
  std::vector<std::uint8_t> content_;
};

TEST_F(ArticleSaving, FirstSaveWritesTheWholeRecordAndSaysWhere) {
  test::VirtualPc pc;
  Save();
  EXPECT_EQ(test::ReadFile("klvsave0.bin"), Article());
  EXPECT_EQ(pc.TextAt(20, 12, 34), "\xDA" + std::string(32, '\xC4') + "\xBF");
  // The text inside the borders is 32 cells wide, which puts the right border at column 20 + 33 =
  // 53.
  EXPECT_EQ(pc.TextAt(20, 13, 34), "\xB3  Article Saved (klvsave0.bin)  \xB3");
  EXPECT_EQ(pc.TextAt(20, 14, 34), "\xC0" + std::string(32, '\xC4') + "\xD9");
  EXPECT_EQ(pc.AttrAt(20, 13), 0x08);
  EXPECT_EQ(pc.AttrAt(21, 13), 0x0F);
  EXPECT_EQ(pc.AttrAt(53, 13), 0x08);
  Save();  // twice in a row: two identical files under consecutive numbers
  EXPECT_EQ(test::ReadFile("klvsave1.bin"), Article());
  EXPECT_EQ(fs::file_size("klvsave1.bin"), 20u * 160u);
}

TEST_F(ArticleSaving, TheFirstGapIsTakenAndNoExistingFileIsTouched) {
  test::VirtualPc pc;
  std::ofstream("klvsave0.bin") << "mine";
  std::ofstream("KLVSAVE1.BIN") << "mine too";  // another case is the same name
  std::ofstream("klvsave3.bin") << "keep";
  Save();
  EXPECT_TRUE(fs::exists("klvsave2.bin"));
  // Needs a host file system that tells case apart; a lower-case twin here would mean that
  // KLVSAVE1.BIN had not counted as taken.
  EXPECT_FALSE(fs::exists("klvsave1.bin"));
  Save();
  EXPECT_TRUE(fs::exists("klvsave4.bin"));
  EXPECT_EQ(test::ReadFile("klvsave0.bin"), "mine");
  EXPECT_EQ(test::ReadFile("KLVSAVE1.BIN"), "mine too");
  EXPECT_EQ(test::ReadFile("klvsave3.bin"), "keep");
}

TEST_F(ArticleSaving, AllTenTakenReportsAndChangesNothing) {
  test::VirtualPc pc;
  for (int d = 0; d < 10; ++d) std::ofstream("klvsave" + std::to_string(d) + ".bin") << d;
  Save();
  EXPECT_EQ(pc.TextAt(21, 13, 31), "   error: too many savefiles   ");
  // The 31-cell message ends at column 51, so column 52 is padding before the border at 53.
  EXPECT_EQ(pc.TextAt(51, 13, 3), "  \xB3");
  for (int d = 0; d < 10; ++d) EXPECT_EQ(test::ReadFile("klvsave" + std::to_string(d) + ".bin"), std::to_string(d));
}

// Runs a save in a child process under a condition the parent sets up, and reports the box.
std::string SaveInChild(const std::function<void()>& condition) {
  // The child draws on its own copy of the screen, so the box text has to come back through a
  // pipe.
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    condition();
    test::VirtualPc pc;
    SaveArticle(kArticleRecordsOffset, kArticleRecordsOffset + 20 * 160);
    const std::string box = pc.TextAt(21, 13, 31);
    // Leaving by _exit keeps the child from returning into the test and running the fixture's
    // teardown a second time.
    if (::write(pipeFds[1], box.data(), box.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  char buf[64] = {};
  // The parent has closed its writing end, so a child that dies early gives end of file here
  // instead of a wait without end; the empty result then fails the caller's comparison.
  const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
  ::close(pipeFds[0]);
  ::waitpid(pid, nullptr, 0);
  return std::string(buf, n > 0 ? std::size_t(n) : 0);
}

TEST_F(ArticleSaving, AFullDiskRemovesThePartlyWrittenFile) {
  // Passing the size limit raises SIGXFSZ, which by default ends the process; ignored, it lets the
  // write fail with an error instead.
  const std::string box = SaveInChild([] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};  // the save file may not grow past 1000 bytes
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(box, "  error: can't write savefile  ");
  EXPECT_FALSE(fs::exists("klvsave0.bin"));
}

TEST_F(ArticleSaving, ADirectoryThatRefusesNewFilesIsReported) {
  const std::string box = SaveInChild([this] {
    if (::geteuid() == 0) {
      // As root the directory's mode would not stop us: become nobody, who may not write here.
      fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
      // The group goes first, because after setuid the process may no longer change it.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    } else {
      fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec);
    }
  });
  // The mode belongs to the directory and outlives the child, so it is put back here.
  fs::permissions(dir_.path(), fs::perms::owner_all);
  EXPECT_EQ(box, "  error: can't write savefile  ");
  EXPECT_FALSE(fs::exists("klvsave0.bin"));
}

}  // namespace
}  // namespace klv5
