// SPDX-License-Identifier: GPL-2.0-or-later
// What the reader would show otherwise than meant, as build and check report it: the
// starter issue with one mistake at a time, each named at its manifest line by build and at
// its place in the built issue by check, in the same words and the same numbering.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/process.h"
#include "tools/assemble/issue_build.h"
#include "tools/inspect/issue_check.h"
#include "tools/inspect/issue_files.h"
#include "tools/starter/issue_starter.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// Each test starts from a fresh starter issue under src. Edit puts one mistake into its manifest,
// BuildAndCheck builds src into out and checks what was written there, and LineOf finds the line a
// warning should name. LineOf reads the manifest on disk, so it belongs after Edit.
class ReaderWarnings : public ::testing::Test {
 protected:
  ReaderWarnings() : dir_("warnings") {
    std::vector<std::string> written;
    std::string error;
    EXPECT_TRUE(WriteStarterIssue((dir_ / "src").string(), &written, &error)) << error;
    starter_ = test::ReadFile(dir_ / "src" / "issue.toml");
    // No entry of the starter's manifest needs this article; one case below puts it in the place
    // of welcome.txt to fall short of the 17 lines the framed pager's window needs.
    std::ofstream(dir_ / "src" / "articles" / "short.txt") << "one\ntwo\nthree\n";
  }

  // The manifest with `from` replaced by `to`, and the line (from 1) where `to` begins.
  int Edit(const std::string& from, const std::string& to) {
    // Starts from the starter's text and not from the file on disk, so the mistakes of earlier
    // cases never add up. The first match alone is replaced.
    std::string text = starter_;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE does not leave the function, so a missing text returns here with 0, which is no
    // line number, and the manifest is not written.
    if (at == std::string::npos) return 0;
    text.replace(at, from.size(), to);
    std::ofstream(dir_ / "src" / "issue.toml", std::ios::trunc) << text;
    return 1 + int(std::count(text.begin(), text.begin() + long(at), '\n'));
  }
  int LineOf(const std::string& text) const {
    const std::string manifest = test::ReadFile(dir_ / "src" / "issue.toml");
    const auto at = manifest.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return 1 + int(std::count(manifest.begin(), manifest.begin() + long(at), '\n'));
  }

  // Build's warnings, and check's of what build wrote.
  void BuildAndCheck(std::vector<std::string>& built, std::vector<IssueFinding>& checked) {
    // The results go out through the parameters because the ASSERT macros need a function that
    // returns void. A failed ASSERT ends this function alone, not the test that called it.
    std::string error;
    auto issue = BuildIssue((dir_ / "src").string(), &error);
    ASSERT_TRUE(issue) << error;
    ASSERT_TRUE(WriteBuiltIssue(*issue, (dir_ / "out").string(), &error)) << error;
    built = issue->warnings;
    // Read back from the folder, not taken from the issue in memory, so the check covers what the
    // writing made of it.
    auto files = ReadIssueFiles((dir_ / "out").string(), &error);
    ASSERT_TRUE(files) << error;
    checked = CheckIssue(*files);
  }

  test::TempDir dir_;
  std::string starter_;
};

// Compares whole lines, so path, line number and wording must all agree.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST_F(ReaderWarnings, TheStarterAndTheSampleCheckClean) {
  std::ofstream(dir_ / "src" / "issue.toml", std::ios::trunc) << starter_;
  std::vector<std::string> built;
  std::vector<IssueFinding> checked;
  BuildAndCheck(built, checked);
  EXPECT_TRUE(built.empty()) << Joined(built);
  // The message is evaluated when the expectation fails, so front() is not reached on an empty
  // list.
  EXPECT_TRUE(checked.empty()) << checked.front().text;
  // The sample goes through the program itself, which tests the exit code and the summary line
  // too.
  const auto sample = test::RunProcess(KLVPACK, {"check", SAMPLE_ISSUE}, dir_.path());
  EXPECT_EQ(sample.exitCode, 0);
  EXPECT_EQ(sample.out, std::string(SAMPLE_ISSUE) + ": 0 errors, 0 warnings\n");
}

TEST_F(ReaderWarnings, BuildAndCheckNameWhatTheReaderShowsOtherwise) {
  struct Case {
    // `from` must stand in the starter's manifest, and its first match is taken, so some run over
    // several lines to pick out one place. An empty `to` deletes the text.
    std::string from, to;
    std::string at;     // the manifest text whose line build names
    std::string built;  // build's warning after "issue.toml:LINE: "
    // Matched as the beginning of a finding, so it may stop once the place and the fault are
    // clear.
    std::string check;  // check's
  };
  // Has no closing quote, so that it can be both the text one case replaces and the line other
  // cases point at.
  const std::string welcome = "label = \"|07|16 · Welcome";
  // Menus and articles count from 0 in check's words; entries, columns and characters count from
  // 1. The first case puts 25 cells at column 65, so the last falls on 65 + 25 - 1 = 89. Where a
  // deleted `open` leaves an article or menu unreached, the line named is that of its own block,
  // not of the edit.
  const Case cases[] = {
      {"column = 28\nrow = 11\nlast = \"|08|16    Esc leaves", "column = 65\nrow = 11\nlast = \"|08|16    Esc leaves",
       welcome,
       "menu 'main': entry 1: label: runs to column 89, past 80 (25 cells from column 65): the reader wraps it onto "
       "the next row",
       "menu 0 'main', entry 1, label: runs to column 89"},
      {welcome, "label = \"|7|16 · Welcome", "label = \"|7|16",
       "menu 'main': entry 1: label: '|7|' at character 1 is not '|' and two digits, yet the reader takes it as a "
       "colour code: it sets the background to 2 and shows '16 · Welcome' after it; for colour 7 write |07",
       "menu 0 'main', entry 1, label: '|7|' at character 1"},
      {"selected = \"|15|17 ► Welcome", "selected = \"|15|26 ► Welcome", "|15|26",
       "menu 'main': entry 1: selected: '|26' at character 4 asks for background 10; backgrounds are |16 to |23 (0 "
       "to 7), and the reader draws 2 (|18)",
       "menu 0 'main', entry 1, selected: '|26'"},
      {"label = \"|07|16 · A full-screen article \"", "label = \"\"", "label = \"\"",
       "menu 'main': entry 3: label: is empty: the bar stops on an entry that cannot be seen",
       "menu 0 'main', entry 3, label: is empty"},
      {"made\"\n  info", "mode\"\n  info", "is mode",
       "menu 'main': entry 2: selected: reads '► How this issue is mode' where the label reads '· How this issue is "
       "made': the entry's text changes when the bar is on it",
       "menu 0 'main', entry 2, selected: reads '► How this issue is mode'"},
      {"► More                  \"", "► More                    \"", "label = \"|07|16 · More",
       "menu 'main': entry 4: label: is 25 cells and its selected form 27: the selected form's last cells stay on the "
       "screen when the bar moves on",
       "menu 0 'main', entry 4, label: is 25 cells"},
      {"open = \"roles\"", "", "[[article]]\nname = \"roles\"",
       "article 'roles': no menu opens it: the reader never shows it", "article 2 'roles': no menu opens it"},
      {"open = \"more\"", "", "[[menu]]\nname = \"more\"",
       "menu 'more': no menu leads to it: the reader never shows it", "menu 1 'more': no menu leads to it"},
      // A console font that gives its own É and æ for the bar's codes, by character.
      {"file = \"font/starter.psf\"", "file = \"/usr/share/consolefonts/Uni2-Terminus16.psf.gz\"",
       "file = \"/usr/share/consolefonts/Uni2-Terminus16.psf.gz\"",
       "font: glyphs 90h and 91h hold the letters É and æ, not bar cells: the Ansi/2 pager bar will show those "
       "characters (draw the bar in [font.glyphs] 90 and 91)",
       "font: glyphs 90h and 91h hold the letters É and æ"},
      // One of the reader's own checks, numbered as build numbers the entries.
      {"articles/welcome.txt", "articles/short.txt", "  [[menu.entry]]\n  label = \"|07|16 · Welcome",
       "menu 'main': entry 1: article 0 has 4 lines; the framed pager's window needs 17",
       "menu 0, entry 1: article 0 has 4 lines"},
  };
  for (const Case& c : cases) {
    // Names the case in failures raised inside Edit and BuildAndCheck as well.
    SCOPED_TRACE(c.built);
    Edit(c.from, c.to);
    std::vector<std::string> built;
    std::vector<IssueFinding> checked;
    BuildAndCheck(built, checked);
    const std::string manifest = (dir_ / "src" / "issue.toml").string();
    // The line is looked up after the edit, since some `at` texts exist only in the changed
    // manifest and an edit can move the lines below it.
    EXPECT_TRUE(Has(built, manifest + ":" + std::to_string(LineOf(c.at)) + ": " + c.built)) << Joined(built);
    bool found = false;
    // A finding counts if it is a warning, not an error, and begins with the expected text.
    for (const IssueFinding& f : checked) found |= !f.error && f.text.rfind(c.check, 0) == 0;
    EXPECT_TRUE(found) << c.check;
    // The same warnings from both, each in the same words after its place.
    ASSERT_EQ(built.size(), checked.size()) << Joined(built);
    // Pairs the two lists by position, so both must report in the same order. The end of build's
    // line, as long as check's wording, must equal that wording; the min keeps the start from
    // going below 0 when check's wording is the longer, and the comparison then fails.
    for (std::size_t i = 0; i < built.size(); ++i) {
      const std::string& what = checked[i].what;
      EXPECT_EQ(built[i].substr(built[i].size() - std::min(built[i].size(), what.size())), what);
    }
  }
}

// A colour code is '|' and two digits; the reader reads anything else as one too.
TEST(ColourCodes, EachCodeTheReaderReadsOtherwiseIsNamed) {
  struct Case {
    std::string text;
    // In the order they are reported; an empty list means the text has no fault.
    std::vector<std::string> faults;
  };
  // Backgrounds start at |16, so |24 asks for 24 - 16 = 8, one past the last. Positions count from
  // 1: the '|' of "ab|9" is character 3.
  const Case cases[] = {
      {"|07|16 fine |15|23", {}},
      {"|24x",
       {"'|24' at character 1 asks for background 8; backgrounds are |16 to |23 (0 to 7), and the reader draws 0 "
        "(|16)"}},
      {"ab|9",
       {"'|9' at character 3 is a colour code cut short: the reader stops printing there (a code is '|' and two "
        "digits)"}},
      {"|x1 go",
       {"'|x1' at character 1 is not '|' and two digits, yet the reader takes it as a colour code: it sets the "
        "background to 1 and shows 'go' after it"}},
      {"|0 go",
       {"'|0 ' at character 1 is not '|' and two digits, yet the reader takes it as a colour code: it sets "
        "the text colour to 0, blinking and shows 'go' after it; for colour 0 write |00"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ColourCodeFaults(c.text), c.faults) << c.text;
  // Codes take no cells: a space, the one byte FAh, a space and the seven letters of Welcome make
  // 10.
  EXPECT_EQ(PrintedWidth("|07|16 \xFA Welcome"), 10u);
  // Printing stops at the code cut short, which leaves the two cells of "ab".
  EXPECT_EQ(PrintedWidth("ab|9"), 2u);
}

}  // namespace
}  // namespace klv5
