// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack preview in a real terminal (tmux): the reader comes up on the starter issue, a
// change to a page's source shows in the menu the reader was in, and Ctrl+C ends the preview
// with its temporary issue gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/process.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A command in an 80-column tmux pane (25 rows unless asked) of a tmux server of its own.
class Pane {
 public:
  explicit Pane(const std::string& command, int rows = 25) {
    socket_ = "klv5preview-" + std::to_string(::getpid());
    Tmux("-f /dev/null new-session -d -x 80 -y " + std::to_string(rows) + " -s main " + test::ShellQuote(command));
  }
  ~Pane() { Tmux("kill-server"); }
  std::string Tmux(const std::string& args) const {
    return test::Shell("env -u TMUX tmux -u -L " + socket_ + " " + args + " 2>&1");
  }
  std::string Screen() const { return Tmux("capture-pane -p -t main"); }
  void Keys(const std::string& keys) const { Tmux("send-keys -t main " + keys); }
  // Waits until the screen shows `text`; the seconds it took, or a negative number.
  double WaitFor(const std::string& text, double patience = 60) const {
    const auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < patience) {
      if (Screen().find(text) != std::string::npos) return std::chrono::duration<double>(Clock::now() - start).count();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  std::string socket_;
};

bool Eventually(const std::function<bool()>& condition, double patience = 60) {
  const auto start = Clock::now();
  while (std::chrono::duration<double>(Clock::now() - start).count() < patience) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

void Replace(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = test::ReadFile(file);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  std::ofstream(file, std::ios::binary) << text;
}

TEST(PreviewInATerminal, AChangedPageShowsInTheMenuTheReaderWasIn) {
  if (test::Shell("command -v tmux").empty()) GTEST_SKIP() << "no tmux";
  test::TempDir dir("preview");
  const fs::path src = dir / "src", tmp = dir / "tmp";
  fs::create_directories(tmp);
  ASSERT_EQ(test::RunProcess(KLVPACK, {"new", src.string()}, dir.path()).exitCode, 0);
  // The sound set-up kept with the sources: no sound card, nothing asked.
  {
    const std::int16_t words[7] = {4, -1, -1, -1, -1, std::int16_t(44100), 0};
    std::ofstream out(src / "klv5.cfg", std::ios::binary);
    for (std::int16_t w : words) out.put(char(w & 0xFF)).put(char((w >> 8) & 0xFF));
  }
  // The reader is found on PATH; the intro is skipped on the first start too (/novga), and the
  // sound stays off.
  const fs::path reader = fs::path(KLV5_READER).parent_path();
  Pane pane("env TMPDIR=" + tmp.string() + " PATH=" + reader.string() + ":/usr/bin:/bin " + KLVPACK + " preview " +
            src.string() + " --display=terminal -- --audio=none /novga 2>" + (dir / "err").string() +
            "; echo preview-ended-$?; sleep 60");
  ASSERT_GE(pane.WaitFor("the main menu"), 0) << pane.Screen() << test::ReadFile(dir / "err");
  int previews = 0;  // the reader keeps its content file there too
  for (const auto& entry : fs::directory_iterator(tmp))
    previews += entry.path().filename().string().rfind("klvpack-preview.", 0) == 0 && entry.is_directory();
  EXPECT_EQ(previews, 1) << "the temporary issue";
  pane.Keys("Down Down Down Enter");
  ASSERT_GE(pane.WaitFor("a second menu"), 0) << pane.Screen();
  pane.Keys("Down");
  ASSERT_GE(pane.WaitFor("► An inert entry"), 0) << pane.Screen();

  Replace(src / "pages" / "p2-more.ans", "Esc goes back to the main menu", "Edited: back to the main menu ");
  const double seconds = pane.WaitFor("Edited: back to the main menu");
  ASSERT_GE(seconds, 0) << pane.Screen() << test::ReadFile(dir / "err");
  std::printf("the change showed after %.2f s\n", seconds);
  ::testing::Test::RecordProperty("change_shown_seconds", std::to_string(seconds));
  EXPECT_NE(pane.Screen().find("a second menu"), std::string::npos) << "the menu the reader was in";
  EXPECT_NE(pane.Screen().find("Menus and entries"), std::string::npos);
  // The bar where it was.
  EXPECT_GE(pane.WaitFor("► An inert entry", 10), 0) << pane.Screen();

  // An article open at its second line (as far down as it goes) comes back open there, with
  // the change in it.
  pane.Keys("Up Enter");
  ASSERT_GE(pane.WaitFor("Menus, entries and info lines"), 0) << pane.Screen();
  // The pager's status row shows the line at the top from the first move on; a key that
  // comes while the page is still being drawn may go to the drawing, so step until it shows.
  auto shownLine = [&] {
    const std::string screen = pane.Screen();
    const std::size_t at = screen.rfind(" line ");
    return at == std::string::npos ? 1 : std::atoi(screen.c_str() + at + 6);
  };
  ASSERT_TRUE(Eventually(
      [&] {
        if (shownLine() < 2) pane.Keys("Down");
        return pane.WaitFor("line    2", 0.5) >= 0;
      },
      20))
      << pane.Screen();
  Replace(src / "articles" / "roles.txt", "An entry opens an article", "Edited: an entry opens one");
  ASSERT_GE(pane.WaitFor("Edited: an entry opens one", 20), 0) << pane.Screen() << test::ReadFile(dir / "err");
  EXPECT_GE(pane.WaitFor("line    2", 10), 0) << pane.Screen();
  pane.Keys("Escape");
  ASSERT_GE(pane.WaitFor("► Menus and entries"), 0) << pane.Screen();

  // A source that does not build leaves the reader as it was.
  Replace(src / "issue.toml", "page = 2", "page = 12");
  EXPECT_TRUE(Eventually([&] { return test::ReadFile(dir / "err").find("issue.toml") != std::string::npos; }))
      << test::ReadFile(dir / "err");
  EXPECT_NE(pane.Screen().find("Edited: back to the main menu"), std::string::npos) << pane.Screen();

  pane.Keys("C-c");
  ASSERT_GE(pane.WaitFor("preview-ended-0"), 0) << pane.Screen() << test::ReadFile(dir / "err");
  EXPECT_TRUE(fs::is_empty(tmp)) << "the temporary issue is gone";
}

// A build that fails while the reader draws on the terminal is said below the PC's screen and
// in the title, and the screen stays as the reader drew it.
TEST(PreviewInATerminal, ABuildErrorLeavesTheReadersScreenWhole) {
  if (test::Shell("command -v tmux").empty()) GTEST_SKIP() << "no tmux";
  test::TempDir dir("previewerror");
  const fs::path src = dir / "src", tmp = dir / "tmp";
  fs::create_directories(tmp);
  ASSERT_EQ(test::RunProcess(KLVPACK, {"new", src.string()}, dir.path()).exitCode, 0);
  {
    const std::int16_t words[7] = {4, -1, -1, -1, -1, std::int16_t(44100), 0};
    std::ofstream out(src / "klv5.cfg", std::ios::binary);
    for (std::int16_t w : words) out.put(char(w & 0xFF)).put(char((w >> 8) & 0xFF));
  }
  const fs::path reader = fs::path(KLV5_READER).parent_path();
  Pane pane("env TMPDIR=" + tmp.string() + " PATH=" + reader.string() + ":/usr/bin:/bin " + KLVPACK + " preview " +
                src.string() + " --display=terminal -- --audio=none /novga; sleep 60",
            27);
  ASSERT_GE(pane.WaitFor("the main menu"), 0) << pane.Screen();
  auto rows = [](const std::string& screen, int count) {
    std::string out;
    std::size_t at = 0;
    for (int i = 0; i < count && at != std::string::npos; ++i) {
      const std::size_t end = screen.find('\n', at);
      out += screen.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
      at = end == std::string::npos ? end : end + 1;
    }
    return out;
  };
  // The menu drawn whole: the screen no longer changes from one look to the next few.
  ASSERT_GE(pane.WaitFor("Welcome"), 0) << pane.Screen();
  std::string before;
  int same = 0;
  EXPECT_TRUE(Eventually([&] {
    const std::string now = rows(pane.Screen(), 26);
    same = now == before ? same + 1 : 0;
    before = now;
    return same >= 5;
  }));
  Replace(src / "issue.toml", "page = 2", "page = 12");
  ASSERT_GE(pane.WaitFor("klvpack: "), 0) << pane.Screen();
  const std::string screen = pane.Screen();
  EXPECT_EQ(rows(screen, 26), before) << screen;
  const std::string last = screen.substr(rows(screen, 26).size());
  EXPECT_EQ(last.rfind("klvpack: ", 0), 0u) << screen;
  EXPECT_NE(last.find("src/issue.toml:"), std::string::npos) << screen;
  EXPECT_NE(pane.Tmux("display -p -t main '#{pane_title}'").find("klvpack: "), std::string::npos);
  pane.Keys("C-c");
}

}  // namespace
}  // namespace klv5
