// SPDX-License-Identifier: GPL-2.0-or-later
// Runs of the reader one after another in the test's own process: each starts from a fresh
// state, whatever the one before left behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/main_sequence.h"
#include "platform/backends/headless/headless_backend.h"
#include "platform/launch/run_program.h"
#include "platform/pc/retrace_clock.h"
#include "platform/render/cp437.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// A key typed at once skips the intro's fades: the intro ends at retrace 871 and the main
// menu comes on with its 400 ms wipe from there.
constexpr Nanos kMenuWipeStart = 871 * kFrameNs;

std::string Wait(Nanos from, Nanos to) {
  char line[64];
  std::snprintf(line, sizeof line, "wait %.9f\n", double(to - from) / double(kNsPerSecond));
  return line;
}

// Halfway through the first wipe, then the status page with both flags switched on, then the
// framed pager in the Ansi/2 style, moved a line; the script ends there, inside the pager.
std::string Session() {
  std::string s = "key Space\n";
  s += Wait(0, kMenuWipeStart + 200 * kNsPerMs) + "snap first-wipe\n";
  s += Wait(kMenuWipeStart + 200 * kNsPerMs, kMenuWipeStart + 500 * kNsPerMs);
  s += "key d\nkey a\nkey F1\nwait 0.6\nsnap status\nkey Enter\nwait 0.6\n";
  s += "key Enter\nwait 0.6\nsnap pager\nkey Down\nwait 0.2\nsnap moved\n";
  return s;
}

// The 80 cells of a row (from 1) of a snapshot's text dump, as code page 437.
std::string Cells(const fs::path& dump, const std::string& snap, int row) {
  std::string cells = Utf8ToCp437(test::DumpRow(test::ReadFile(dump / (snap + ".txt")), row)).value_or("");
  cells.resize(80, ' ');  // the dump's trailing blanks were trimmed
  return cells;
}

struct ReaderRun {
  int exitCode = -1;
  fs::path dump;
};

// One run of the reader in `dir`, which is the current directory meanwhile.
ReaderRun RunInProcess(const fs::path& dir, const std::string& name) {
  ReaderRun run;
  run.dump = dir / name;
  fs::create_directories(run.dump);
  std::string error;
  auto script = ParseHeadlessScript(Session(), &error);
  EXPECT_TRUE(script) << error;
  if (!script) return run;
  const fs::path home = fs::current_path();
  fs::current_path(dir);
  HeadlessBackend backend(std::move(*script), run.dump.string());
  std::FILE* output = std::tmpfile();  // what the run writes on its host streams
  backend.SetHostStreams(output, output);
  static const char* const argv[] = {"klv5", nullptr};
  run.exitCode = RunProgramOn(backend, MachineConfig{}, [] { RunReader(1, argv); });
  fs::current_path(home);
  std::fclose(output);
  return run;
}

TEST(ReaderState, ASecondRunInTheSameProcessShowsWhatTheFirstShowed) {
  test::TempDir dir("twice");
  std::string error;
  ASSERT_TRUE(test::WriteIssue(dir.path().string(), test::FixtureContent(), &error)) << error;
  const ReaderRun first = RunInProcess(dir.path(), "first");
  // The first run ended inside the pager: its content file went with it.
  EXPECT_FALSE(fs::exists(dir / "klv5.tmp"));
  const ReaderRun second = RunInProcess(dir.path(), "second");
  EXPECT_EQ(second.exitCode, first.exitCode);
  for (const char* snap : {"first-wipe", "status", "pager", "moved", "exit"}) {
    const std::string shown = test::ReadFile(first.dump / (std::string(snap) + ".txt"));
    ASSERT_FALSE(shown.empty()) << snap;
    EXPECT_EQ(test::ReadFile(second.dump / (std::string(snap) + ".txt")), shown) << snap;
  }
  // What the runs show: the first wipe halfway (wipe 0: the left 40 columns new, the others
  // still the intro's blank screen), then the status page with both flags on.
  EXPECT_EQ(Cells(first.dump, "first-wipe", 2).substr(0, 2), "\xBA\xB0");
  EXPECT_EQ(Cells(first.dump, "first-wipe", 2).substr(40), std::string(40, ' '));
  EXPECT_EQ(Cells(first.dump, "status", 21).substr(25, 6), "Ansi/2");
  EXPECT_EQ(Cells(first.dump, "status", 22).substr(19, 3), "on ");
}

}  // namespace
}  // namespace klv5
