// SPDX-License-Identifier: GPL-2.0-or-later
// The reader's manual page shows a headless run that takes a picture of the top menu: as
// written there, it gives the same picture on a first run and on every run after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/process.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// Roff as the page writes it, as the shell gets it.
std::string Unroff(std::string text) {
  const std::pair<std::string, std::string> escapes[] = {{"\\(aq", "'"}, {"\\-", "-"}, {"\\e", "\\"}};
  for (const auto& [from, to] : escapes) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

TEST(ManualExample, TheHeadlessMenuPictureIsTheSameOnEveryRun) {
  const std::string page = test::ReadFile(KLV5_MANUAL);
  std::istringstream lines(page);
  std::string line, script, command;
  while (std::getline(lines, line)) {
    if (line.rfind("printf \\(aq", 0) == 0 && line.find(">menu.script") != std::string::npos) {
      script = Unroff(line);
      std::getline(lines, command);
      command = Unroff(command);
      break;
    }
  }
  ASSERT_FALSE(script.empty()) << "the page has no headless example";
  // printf 'SCRIPT' >menu.script, with \n for each line break.
  const auto open = script.find('\''), close = script.rfind('\'');
  ASSERT_LT(open, close);
  std::string body = script.substr(open + 1, close - open - 1);
  for (std::size_t at = body.find("\\n"); at != std::string::npos; at = body.find("\\n", at + 1))
    body.replace(at, 2, "\n");
  std::istringstream words(command);
  std::string program, word;
  words >> program;
  ASSERT_EQ(program, "klv5");
  std::vector<std::string> args;
  while (words >> word) args.push_back(word);

  test::TempDir dir("manual");
  const fs::path issue = dir / "issue";
  fs::copy(SAMPLE_ISSUE, issue, fs::copy_options::recursive);
  fs::remove(issue / "klv5.cfg");
  std::ofstream(issue / "menu.script") << body;
  std::string first;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run == 1 ? "the first run, without klv5.cfg" : "a run with the klv5.cfg the first one saved");
    const test::ProcessResult r = test::RunProcess(KLV5_READER, args, issue);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_TRUE(fs::exists(issue / "klv5.cfg"));
    const std::string menu = test::ReadFile(issue / "shots" / "menu.txt");
    EXPECT_NE(menu.find("MAIN MENU"), std::string::npos) << menu;
    if (run == 1) first = menu;
    else EXPECT_EQ(menu, first);
  }
}

}  // namespace
}  // namespace klv5
