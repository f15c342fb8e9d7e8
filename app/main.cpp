// SPDX-License-Identifier: GPL-2.0-or-later
// klv5: the reader. Our own options have the form --name or --name=value; everything else
// goes to the reader's command line as it stands.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/main_sequence.h"
#include "browser/menu_trail.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/issue_state_directory.h"
#include "platform/host/host_files.h"
#include "platform/launch/run_program.h"
#include "platform/pc/machine.h"

using namespace klv5;

namespace {

constexpr std::string_view kOwnOptionsHelp =
    "\n\nklv5 options (on this system):\n"
    "  --dir=DIR            run in the issue directory DIR (default: the current one)\n"
    "  --menu-trail=FILE    keep in FILE the entries that opened the menus now open\n"
    "  --article-line=N     show the first article opened from its line N\n"
    "  --help               this text\n"
    "  --version            the version\n";

// The screen the PC shows when the reader starts: a DOS prompt with its command.
void BootScreen(Machine& machine, int argc, char** argv) {
  std::string command = "C:\\KLV5>klv5";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) != 0) command += std::string(" ") + argv[i];
  }
  machine.console().StreamWrite("\nC:\\>cd \\KLV5\n\n" + command + "\n");
}

// A switch that asks for the help (its text after the first character starts with '?'), as
// the reader's own option pass reads it.
bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) != 0 && argv[i][0] && argv[i][1] == '?') return true;
  }
  return false;
}

int OptionError(const std::string& message) {
  std::fprintf(stderr, "klv5: %s\n", message.c_str());
  return 1;
}

// After a run that found no issue: where the installed sample issue is, when there is one
// (KLV5_SAMPLE_ISSUE_DIR comes from the install prefix, dist/CMakeLists.txt).
void PointToSampleIssue() {
  const char* dir = KLV5_SAMPLE_ISSUE_DIR;
  if (!DirectoryExists(dir)) return;
  std::fprintf(stderr, "klv5: the sample issue is installed in %s; start it with klv5 --dir=%s\n", dir, dir);
}

// What the window's title says after the PC's "Datafile missing" in a folder without an
// issue: a desktop user sees no standard error.
std::string NoIssueNote() {
  const char* dir = KLV5_SAMPLE_ISSUE_DIR;
  if (DirectoryExists(dir))
    return std::string("no issue here; the sample issue is in ") + dir + " (klv5 --dir=" + dir + ")";
  return "no issue here (no klv5.dat); start klv5 in an issue's folder or with --dir=DIR";
}

}  // namespace

int main(int argc, char** argv) {
  PlatformOptions platform;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, 2) != "--") continue;
    if (arg == "--help") {
      std::fwrite(HelpText().data(), 1, HelpText().size(), stdout);
      std::fwrite(kOwnOptionsHelp.data(), 1, kOwnOptionsHelp.size(), stdout);
      std::fputs(std::string(PlatformOptionsHelp()).c_str(), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("klv5 %s\n", KLV5_VERSION);
      return 0;
    }
    if (arg.substr(0, 6) == "--dir=") {
      dir = std::string(arg.substr(6));
      if (dir.empty()) return OptionError("--dir needs a directory");
      continue;
    }
    if (arg.substr(0, 13) == "--menu-trail=") {
      if (arg.size() == 13) return OptionError("--menu-trail needs a file name");
      // Kept by its absolute name: --dir changes the directory the reader runs in.
      std::error_code ec;
      const std::string trail = std::filesystem::absolute(std::string(arg.substr(13)), ec).string();
      // A trail that cannot be written is only a restart that starts at the top.
      SetMenuTrailWriter([trail](const std::string& text) {
        WriteFileAtomically(trail, std::vector<std::uint8_t>(text.begin(), text.end()));
      });
      continue;
    }
    if (arg.substr(0, 15) == "--article-line=") {
      const std::string number(arg.substr(15));
      char* end = nullptr;
      const long line = std::strtol(number.c_str(), &end, 10);
      if (number.empty() || *end || line < 1 || line > 100000000)
        return OptionError("--article-line takes a line number from 1, not '" + number + "'");
      SetArticleStartLine(int(line));
      continue;
    }
    std::string error;
    switch (ParsePlatformOption(arg, platform, &error)) {
      case OptionResult::Taken: break;
      case OptionResult::Malformed: return OptionError(error);
      case OptionResult::NotMine:
        return OptionError("unknown option " + std::string(arg) + " (klv5 --help lists the options)");
    }
  }
  if (!dir.empty()) {
    if (const FileResult entered = ChangeDirectory(dir); !entered)
      return OptionError("cannot enter the issue directory " + dir + ": " + std::strerror(entered.error));
  }
  // The help needs no screen: with no display to show the PC on, it is printed as the plain
  // program prints it.
  if (AsksForHelp(argc, argv) && !DisplayAvailable(platform)) {
    std::fwrite(HelpText().data(), 1, HelpText().size(), stdout);
    std::fputc('\n', stdout);  // the shell's prompt goes on a line of its own
    return 0;
  }
  // The content file is the run's own, never the issue's klv5.tmp; the settings, saves and
  // screenshots of an issue in a read-only directory go to a state directory of the user's.
  MakeNamePrivate("klv5.tmp");
  PlaceWritesOutsideReadOnlyIssue("klv5", "klv5.dat");
  if (!DosFileExists("klv5.dat")) platform.closingNote = NoIssueNote();
  bool ran = false;
  const int code = RunProgram(
      platform, [&] { RunReader(argc, argv); },
      [&](Machine& machine) {
        ran = true;
        BootScreen(machine, argc, argv);
      });
  if (ran && code == 1 && !DosFileExists("klv5.dat")) PointToSampleIssue();
  return code;
}
