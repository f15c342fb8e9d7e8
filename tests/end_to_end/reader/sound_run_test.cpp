// SPDX-License-Identifier: GPL-2.0-or-later
// Whole runs of the reader with its sound files: the set-up screens driven by scripts,
// klv5.cfg, klv5.s3m's errors and the recorded output of the virtual sound card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "music/module_image.h"
#include "platform/sound_kit/sound_kit.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/host_file_kinds.h"
#include "tests/support/process.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using test::DumpAttribute;
using test::DumpRow;
using test::ProcessResult;
using test::ReadFile;

// The sound set-up, once it waits for a choice of card.
constexpr const char* kAtSetup = "until No Sound\n";

class SoundRun : public ::testing::Test {
 protected:
  SoundRun() : dir_("sound"), runtime_("sound-runtime") {}

  void WriteFixture(test::FixtureSound sound) {
    std::string error;
    ASSERT_TRUE(test::WriteIssue(dir_.path().string(), test::FixtureContent(), &error, sound)) << error;
  }
  void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string error;
    ASSERT_TRUE(test::WriteFileBytes((dir_ / name).string(), bytes, &error)) << error;
  }
  std::vector<std::uint8_t> Bytes(const std::string& name) {
    const std::string s = ReadFile(dir_ / name);
    return std::vector<std::uint8_t>(s.begin(), s.end());
  }
  ProcessResult Run(const std::string& script, std::vector<std::string> args = {}, test::ProcessOptions options = {}) {
    std::ofstream(dir_ / "script.txt") << script;
    args.insert(args.begin(), "/novga");
    args.push_back("--display=headless");
    args.push_back("--script=" + (dir_ / "script.txt").string());
    args.push_back("--dump-dir=" + (dir_ / "dump").string());
    options.environment.push_back("XDG_RUNTIME_DIR=" + runtime_.path().string());
    return test::RunProcess(KLV5_READER, args, dir_.path(), options);
  }
  // The names in the issue directory that start with `prefix`.
  std::vector<std::string> NamesStartingWith(const std::string& prefix) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Dump(const std::string& name) { return ReadFile(dir_ / "dump" / (name + ".txt")); }
  // The text of a snapshot's row from column `col` (both from 1), `length` cells; cells
  // outside ASCII read as '?'.
  std::string At(const std::string& name, int col, int row, int length) {
    const std::string line = DumpRow(Dump(name), row);
    std::string cells;
    for (std::size_t i = 0; i < line.size();) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      cells += c < 0x80 ? char(c) : '?';
      i += n;
    }
    cells.resize(std::max(cells.size(), std::size_t(col - 1 + length)), ' ');
    return cells.substr(std::size_t(col - 1), std::size_t(length));
  }
  int Colour(const std::string& name, int col, int row) { return DumpAttribute(Dump(name), col, row) & 0x0F; }

  test::TempDir dir_;
  test::TempDir runtime_;
};

using Config = std::vector<std::uint8_t>;
Config Cfg(std::int16_t device, std::int16_t card, std::int16_t port, std::int16_t irq, std::int16_t dma,
           std::uint16_t rate, std::int16_t mode) {
  return test::SoundConfigBytes(device, card, port, irq, dma, rate, mode);
}

TEST_F(SoundRun, TheNoSoundCardEndsTheSetUp) {
  WriteFixture({true, false});
  const ProcessResult r =
      Run(std::string(kAtSetup) +
          "snap card\nkey Down\nwait 0.05\nsnap nosound\nkey Enter\nwait 2\nwait 0.05\nsnap menu\nkey Esc\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Eleven cards over page 5: five at column 3, five at column 50, the last centred on row 22.
  EXPECT_EQ(At("card", 3, 17, 39), "Gravis UltraSound (GF1 hardware mixing)");
  EXPECT_EQ(At("card", 3, 21, 43), "Windows Sound System (Crystal/Analog CODEC)");
  EXPECT_EQ(At("card", 50, 17, 29), "Sound Blaster 1.0 (DSP v1.xx)");
  EXPECT_EQ(At("card", 50, 21, 29), "Sound Blaster 16 (DSP v4.00+)");
  EXPECT_EQ(At("card", 36, 22, 8), "No Sound");
  // The detected Sound Blaster 16 is preselected (yellow), the rest brown.
  EXPECT_EQ(Colour("card", 50, 21), 14);
  EXPECT_EQ(Colour("card", 3, 17), 6);
  EXPECT_EQ(Colour("nosound", 36, 22), 14);
  EXPECT_EQ(Colour("nosound", 50, 21), 6);
  // No further screen: the menu follows.
  EXPECT_NE(Dump("menu").find("MAIN MENU"), std::string::npos) << Dump("menu");
  EXPECT_EQ(Bytes("klv5.cfg"), Cfg(4, 1, -1, -1, -1, 44100, 0));
}

TEST_F(SoundRun, TheGravisUltraSoundAsksOnlyPortAndOutputMode) {
  WriteFixture({true, false});
  const ProcessResult r = Run(std::string(kAtSetup) +
                              "key Up*9\nkey Enter\nwait 0.05\nsnap port\nkey Down*2\nkey Enter\nwait 0.05\nsnap "
                              "mode\nkey Enter\nwait 2\nkey Esc\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(At("port", 3, 17, 23), "Base I/O Address = 210h");
  EXPECT_EQ(At("port", 3, 18, 23), "Base I/O Address = 220h");
  EXPECT_EQ(At("port", 50, 17, 23), "Base I/O Address = 260h");
  EXPECT_EQ(At("port", 50, 18, 23), "Other                  ");
  EXPECT_EQ(Colour("port", 3, 18), 14);  // its own port, 220h
  // Two modes, 16-bit mono preselected, nothing where a third would be.
  EXPECT_EQ(At("mode", 3, 17, 19), "   16-bit mono     ");
  EXPECT_EQ(At("mode", 3, 18, 19), "   16-bit stereo   ");
  EXPECT_EQ(At("mode", 3, 19, 19), std::string(19, ' '));
  EXPECT_EQ(Colour("mode", 6, 17), 14);
  EXPECT_EQ(Colour("mode", 6, 18), 6);
  EXPECT_EQ(Bytes("klv5.cfg"), Cfg(0, 1, 0x240, -1, -1, 44100, 9));
}

TEST_F(SoundRun, EscOnTheCardScreenStillWritesTheConfiguration) {
  WriteFixture({true, false});
  const ProcessResult r = Run(std::string(kAtSetup) + "key Esc\nwait 2\nwait 0.05\nsnap menu\nkey Esc\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(Dump("menu").find("MAIN MENU"), std::string::npos);
  EXPECT_EQ(Bytes("klv5.cfg"), Cfg(3, -1, -1, -1, -1, 44100, 0));
}

TEST_F(SoundRun, OtherPortTakesHexadecimalAndRejectsTheRest) {
  WriteFixture({true, false});
  const ProcessResult r =
      Run(std::string(kAtSetup) +
          "key Enter\nkey Down*6\nkey Enter\nwait 0.05\nsnap box\ntext 22x\nkey Enter\nwait 0.05\nsnap again\n"
          "text 22A\nkey Enter\nwait 0.05\nsnap irq\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nwait 2\nkey Esc\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string prompt = "Enter Sound Card I/O Port Address (in HEXADECIMAL)";
  const int left = 40 - (int(prompt.size()) + 3) / 2;
  EXPECT_EQ(At("box", left + 2, 11, int(prompt.size())), prompt);
  EXPECT_EQ(DumpAttribute(Dump("box"), left + 2, 11), 0x30);
  EXPECT_EQ(DumpAttribute(Dump("box"), left, 10), 0x3B);
  EXPECT_EQ(DumpAttribute(Dump("box"), left + int(prompt.size()) + 3, 15), 0x38);
  // 22x opens the box again, empty.
  EXPECT_EQ(At("again", left + 3, 13, 3), "   ");
  EXPECT_EQ(At("again", left + 2, 11, int(prompt.size())), prompt);
  // 22A is taken, the page drawn again and the IRQ screen shown, IRQ 5 preselected.
  EXPECT_EQ(At("irq", 3, 20, 22), "                 IRQ 5");
  EXPECT_EQ(Colour("irq", 20, 20), 14);
  EXPECT_EQ(At("irq", 50, 21, 6), "IRQ 15");
  EXPECT_EQ(Bytes("klv5.cfg"), Cfg(3, 5, 0x22A, 5, 1, 44100, 9));
}

TEST_F(SoundRun, AMixingRateAbove65535OpensTheBoxAgain) {
  WriteFixture({true, false});
  const ProcessResult r = Run(std::string(kAtSetup) +
                              "key Enter\nkey Enter\nkey Enter\nkey Enter\nwait 0.05\nsnap rate\nkey Down\nkey Enter\n"
                              "text 70000\nkey Enter\nwait 0.05\nsnap again\nkey Enter\nwait 0.05\nsnap empty\n"
                              "text 22050\nkey Enter\nwait 0.05\nsnap mode\nkey Down\nkey Enter\nwait 2\nkey Esc\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(At("rate", 50, 18, 24), "   Mixing rate = 44100Hz");
  EXPECT_EQ(Colour("rate", 53, 18), 14);
  EXPECT_EQ(At("rate", 50, 19, 24), "   Mixing rate = Other  ");
  EXPECT_NE(Dump("again").find("Enter Mixing Rate (in DECIMAL)"), std::string::npos);
  EXPECT_NE(Dump("empty").find("Enter Mixing Rate (in DECIMAL)"), std::string::npos);  // 0 Hz is no rate
  // All four modes, the last mono one (16-bit) preselected.
  EXPECT_EQ(At("mode", 3, 17, 19), "   8-bit mono      ");
  EXPECT_EQ(At("mode", 3, 20, 19), "   16-bit stereo   ");
  EXPECT_EQ(Colour("mode", 6, 19), 14);
  EXPECT_EQ(Bytes("klv5.cfg"), Cfg(3, 5, 0x220, 5, 1, 22050, 10));
}

TEST_F(SoundRun, LeftAndRightMoveBetweenColumnsInLongListsOnly) {
  WriteFixture({true, false});
  // Cards (11): from SB16 (9) Left to the Windows Sound System (4). Its port list (5)
  // ignores Right. IRQs (10): from IRQ 9 (5) Left to IRQ 2, Right back, Left again. DMA (6)
  // ignores Left.
  const ProcessResult r =
      Run(std::string(kAtSetup) +
          "key Left\nwait 0.05\nsnap left\nkey Enter\nkey Right\nkey Enter\nkey Left\nkey Right\nkey Left\n"
          "wait 0.05\nsnap irq\nkey Enter\nkey Left\nkey Enter\nkey Enter\nkey Enter\nwait 2\nkey Esc\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Colour("left", 3, 21), 14);
  EXPECT_EQ(Colour("irq", 20, 17), 14);
  EXPECT_EQ(Bytes("klv5.cfg"), Cfg(2, 1, 0x530, 2, 3, 44100, 9));
}

TEST_F(SoundRun, EscOnALaterScreenEndsTheSetUpAndEscInABoxGoesOn) {
  struct Case {
    const char* what;
    std::string keys;
    Config cfg;
  };
  const Case cases[] = {
      {"port screen", "key Enter\nkey Esc\n", Cfg(3, 5, -1, -1, -1, 44100, 0)},
      {"IRQ screen", "key Enter\nkey Enter\nkey Esc\n", Cfg(3, 5, 0x220, -1, -1, 44100, 0)},
      {"DMA screen", "key Enter\nkey Enter\nkey Enter\nkey Esc\n", Cfg(3, 5, 0x220, 5, -1, 44100, 0)},
      {"rate screen", "key Enter*3\nkey Enter\nkey Esc\n", Cfg(3, 5, 0x220, 5, 1, 44100, 0)},
      {"mode screen", "key Enter*5\nkey Esc\n", Cfg(3, 5, 0x220, 5, 1, 44100, 0)},
      // Esc in the port box keeps the port unset and goes on to the IRQ screen.
      {"port box", "key Enter\nkey Down*6\nkey Enter\ntext 2\nkey Esc\nkey Enter*4\n", Cfg(3, 5, -1, 5, 1, 44100, 9)},
      // Esc in the rate box keeps 44100 Hz; Backspace takes back a typed character.
      {"rate box", "key Enter*4\nkey Down\nkey Enter\ntext 9\nkey Esc\nkey Enter\n", Cfg(3, 5, 0x220, 5, 1, 44100, 9)},
      {"backspace", "key Enter*4\nkey Down\nkey Enter\ntext 80009\nkey Backspace\nkey Enter\nkey Enter\n",
       Cfg(3, 5, 0x220, 5, 1, 8000, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "klv5.cfg");
    WriteFixture({true, false});
    const ProcessResult r = Run(std::string(kAtSetup) + c.keys + "wait 2\nkey Esc\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Bytes("klv5.cfg"), c.cfg);
  }
}

TEST_F(SoundRun, NoLoadRunsTheSetUpAndOverwritesTheConfiguration) {
  WriteFixture({true, true});
  const ProcessResult r = Run(std::string(kAtSetup) + "snap card\nkey Esc\nwait 2\nkey Esc\n", {"/noload"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(At("card", 3, 17, 39), "Gravis UltraSound (GF1 hardware mixing)");
  EXPECT_EQ(Bytes("klv5.cfg"), Cfg(3, -1, -1, -1, -1, 44100, 0));
}

// An issue copied from DOS media carries KLV5.CFG: the set-up saves over it, under its own
// name, and the next start reads it.
TEST_F(SoundRun, AnUpperCaseConfigurationIsSavedAgainUnderItsName) {
  WriteFixture({true, true});
  fs::rename(dir_ / "klv5.cfg", dir_ / "KLV5.CFG");
  const ProcessResult r = Run(std::string(kAtSetup) + "snap card\nkey Esc\nwait 2\nkey Esc\n", {"/noload"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(At("card", 3, 17, 39), "Gravis UltraSound (GF1 hardware mixing)");
  EXPECT_EQ(Bytes("KLV5.CFG"), Cfg(3, -1, -1, -1, -1, 44100, 0));
  EXPECT_EQ(NamesStartingWith("klv5.cfg"), std::vector<std::string>{});
  EXPECT_EQ(NamesStartingWith("KLV5.CFG"), std::vector<std::string>{"KLV5.CFG"});
  const ProcessResult again = Run("until MAIN MENU\nsnap menu\nkey Esc\n");
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(Dump("menu").find("MAIN MENU"), std::string::npos) << Dump("menu");
}

// A directory cannot be the configuration: DOS opens none as a file, so the set-up runs, and
// creating the file under its name is denied. The run ends with the kit's error, in order.
TEST_F(SoundRun, ADirectoryNamedKlv5CfgIsAccessDenied) {
  for (const bool noLoad : {false, true}) {
    SCOPED_TRACE(noLoad ? "/noload" : "without /noload");
    WriteFixture({true, false});
    fs::create_directory(dir_ / "klv5.cfg");
    std::vector<std::string> args;
    if (noLoad) args.push_back("/noload");
    const ProcessResult r = Run(std::string(kAtSetup) + "snap card\nkey Esc\nwait 2\nkey Esc\n", args);
    EXPECT_EQ(r.exitCode, 1);
    if (noLoad) {
      // The set-up runs; saving its choice is refused.
      EXPECT_EQ(r.err, "MIDAS Error: Access denied\n");
      EXPECT_EQ(At("card", 3, 17, 39), "Gravis UltraSound (GF1 hardware mixing)");
    } else {
      // Loading the settings is refused already, with the reason on a line of its own.
      EXPECT_EQ(r.err, "MIDAS Error: Access denied\nklv5.cfg: a directory, not a regular file\n");
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "klv5.cfg"));
    EXPECT_EQ(NamesStartingWith("klv5.cfg"), std::vector<std::string>{"klv5.cfg"});
    EXPECT_TRUE(test::ContentFilesIn(runtime_.path()).empty());
    fs::remove(dir_ / "klv5.cfg");
  }
}

// The configuration is written under a fresh name and renamed over klv5.cfg: a link under
// the temporary name (the run's own, or one an older reader used) is passed over, a link
// under klv5.cfg is replaced, and neither is written through.
TEST_F(SoundRun, SavingTheConfigurationNeverWritesThroughALink) {
  test::TempDir outside("sound-outside");
  const fs::path victim = outside / "victim", nowhere = outside / "nowhere";
  const std::string victimName = victim.string(), partName = (dir_ / "klv5.cfg.part").string();
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"klv5.cfg.new", [&] { fs::create_symlink(victim, dir_ / "klv5.cfg.new"); }, {}},
      {"the run's temporary name", [] {}, {}},
      // A link to a file would be read as the saved settings: /noload runs the set-up.
      {"klv5.cfg a link", [&] { fs::create_symlink(victim, dir_ / "klv5.cfg"); }, {"/noload"}},
      {"klv5.cfg a dangling link", [&] { fs::create_symlink(nowhere, dir_ / "klv5.cfg"); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFixture({true, false});
    std::ofstream(victim) << "the victim's own bytes";
    c.plant();
    test::ProcessOptions options;
    options.beforeStart = [&](pid_t pid) { test::LinkNamedWithPid(victimName, partName, pid, ""); };
    const ProcessResult r = Run(std::string(kAtSetup) + "key Esc\nwait 2\nkey Esc\n", c.args, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(victim), "the victim's own bytes");
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "klv5.cfg")));
    EXPECT_EQ(Bytes("klv5.cfg"), Cfg(3, -1, -1, -1, -1, 44100, 0));
    // Only the planted links are left besides klv5.cfg, still links to the victim.
    for (const std::string& name : NamesStartingWith("klv5.cfg.")) {
      EXPECT_EQ(fs::read_symlink(dir_ / name), victim) << name;
      fs::remove(dir_ / name);
    }
    fs::remove(dir_ / "klv5.cfg");
  }
}

TEST_F(SoundRun, ConfigurationAndModuleErrors) {
  struct Case {
    const char* what;
    Config cfg;
    bool module;
    std::vector<std::uint8_t> image;
    std::vector<std::string> args;
    std::string err;
  };
  std::vector<std::uint8_t> type3 = test::TinyModuleImage();
  type3[4] = 3;
  std::vector<std::uint8_t> cut = test::TinyModuleImage();
  cut.resize(cut.size() - 10);
  const Config none = Cfg(4, -1, -1, -1, -1, 44100, 0);
  const Case cases[] = {
      // The kit's message, then the file it was about and why, for the host only.
      {"short klv5.cfg",
       {4, 0, 0xFF, 0xFF, 0xFF},
       true,
       {},
       {},
       "MIDAS Error: Unexpected end of file\nklv5.cfg: the file ends after 5 bytes\n"},
      {"device 7",
       Cfg(7, -1, -1, -1, -1, 44100, 0),
       true,
       {},
       {},
       "MIDAS Error: Invalid function arguments\nklv5.cfg: sound device 7 is not one of the kit's (-1 to 4)\n"},
      {"rate 0",
       Cfg(4, -1, -1, -1, -1, 0, 0),
       true,
       {},
       {},
       "MIDAS Error: Invalid function arguments\nklv5.cfg: a mixing rate of 0 Hz\n"},
      {"no klv5.s3m", none, false, {}, {}, "Error: File does not exist\nklv5.s3m: No such file or directory\n"},
      {"type 3", none, true, type3, {}, "Error: Invalid module file\nklv5.s3m: module type 3\n"},
      {"blocks past the end",
       none,
       true,
       cut,
       {},
       "Error: Invalid module file\nklv5.s3m: the sample of instrument 1 runs past the end of the file\n"},
      {"bad option", none, true, {}, {"/s6"}, "MIDAS parser error: Illegal Sound Device number\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "klv5.s3m");
    WriteFixture({c.module, false});
    if (!c.image.empty()) WriteFile("klv5.s3m", c.image);
    WriteFile("klv5.cfg", c.cfg);
    const ProcessResult r = Run("wait 10\nkey Esc\n", c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

// klv5.s3m and klv5.cfg that are not files, or larger than any of their kind, are refused at
// once with the kit's message and the reason; nothing waits on a FIFO, reads a device or takes
// a size modulo 4 GiB. The PC's screen shows the kit's message alone.
TEST_F(SoundRun, SoundFilesThatAreNoFilesAreRefusedWithTheReason) {
  using test::FileKind;
  constexpr std::uint64_t kFourGiB = std::uint64_t(1) << 32;
  struct Case {
    const char* file;
    std::function<bool(const fs::path&)> plant;
    std::string err;
  };
  const auto kind = [](FileKind k) { return [k](const fs::path& p) { return test::PlantKind(p, k); }; };
  const auto sized = [](std::uint64_t size) {
    return [size](const fs::path& p) {
      std::ofstream(p, std::ios::binary) << std::string("\x04\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x44\xAC\x00\x00", 14);
      return test::ResizeSparse(p, size);
    };
  };
  const std::string s3mTooLarge = "Error: Out of memory\nklv5.s3m: larger than 32 MiB, the limit for a module image\n";
  const std::string cfgTooLarge =
      "MIDAS Error: Invalid function arguments\nklv5.cfg: larger than 64 KiB, the limit for a sound configuration (of "
      "14 bytes)\n";
  const Case cases[] = {
      {"klv5.s3m", kind(FileKind::Fifo), "Error: Unable to open file\nklv5.s3m: a FIFO, not a regular file\n"},
      {"klv5.s3m", kind(FileKind::Directory), "Error: Access denied\nklv5.s3m: a directory, not a regular file\n"},
      {"klv5.s3m", kind(FileKind::DevZero),
       "Error: Unable to open file\nklv5.s3m: a character device, not a regular file\n"},
      {"klv5.s3m", kind(FileKind::DevNull),
       "Error: Unable to open file\nklv5.s3m: a character device, not a regular file\n"},
      {"klv5.s3m", sized(kModuleImageLimit + 1), s3mTooLarge},
      {"klv5.s3m", sized(kFourGiB + 200), s3mTooLarge},  // 200 bytes, were its size taken modulo 4 GiB
      {"klv5.cfg", kind(FileKind::Fifo), "MIDAS Error: Unable to open file\nklv5.cfg: a FIFO, not a regular file\n"},
      {"klv5.cfg", kind(FileKind::Directory),
       "MIDAS Error: Access denied\nklv5.cfg: a directory, not a regular file\n"},
      {"klv5.cfg", kind(FileKind::DevZero),
       "MIDAS Error: Unable to open file\nklv5.cfg: a character device, not a regular file\n"},
      {"klv5.cfg", kind(FileKind::DevNull),
       "MIDAS Error: Unable to open file\nklv5.cfg: a character device, not a regular file\n"},
      {"klv5.cfg", sized(kSoundConfigLimit + 1), cfgTooLarge},
      {"klv5.cfg", sized(kFourGiB + 14), cfgTooLarge},  // 14 bytes, were its size taken modulo 4 GiB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.err);
    fs::remove_all(dir_ / "klv5.s3m");
    fs::remove_all(dir_ / "klv5.cfg");
    WriteFixture({true, true});
    fs::remove(dir_ / c.file);
    if (!c.plant(dir_ / c.file)) {
      ADD_FAILURE() << "cannot plant it here";
      continue;
    }
    std::ofstream(dir_ / "script.txt") << "wait 10\nkey Esc\n";
    const ProcessResult r =
        test::RunProcess(KLV5_READER,
                         {"/novga", "--display=headless", "--script=" + (dir_ / "script.txt").string(),
                          "--dump-dir=" + (dir_ / "dump").string()},
                         dir_.path(), -1, 20);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.err);
    const std::string exit = Dump("exit");
    const std::string first = c.err.substr(0, c.err.find('\n'));
    bool shown = false;
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(DumpRow(exit, row).find(std::string(c.file) + ":"), std::string::npos) << "row " << row;
      shown |= DumpRow(exit, row).find(first) != std::string::npos;
    }
    EXPECT_TRUE(shown) << exit;
  }
}

// The data chunk of a WAV file and its format.
struct Wav {
  int channels = 0, rate = 0, bits = 0;
  std::vector<std::uint8_t> data;
};
Wav ReadWav(const std::string& bytes) {
  Wav w;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return w;
  auto u16 = [&](std::size_t at) { return int(std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8)); };
  w.channels = u16(22);
  w.rate = u16(24) | (u16(26) << 16);
  w.bits = u16(34);
  const std::size_t size = std::size_t(u16(40) | (u16(42) << 16));
  w.data.assign(bytes.begin() + 44, bytes.begin() + 44 + std::ptrdiff_t(std::min(size, bytes.size() - 44)));
  return w;
}

TEST_F(SoundRun, TheVirtualCardRecordsTheMusicUntilShutdown) {
  WriteFixture({true, false});
  WriteFile("klv5.cfg", Cfg(3, -1, -1, -1, -1, 22050, 10));
  const std::string wav = (dir_ / "out.wav").string();
  const ProcessResult r = Run("wait 6\nkey Esc\n", {"--audio-out=" + wav});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Wav w = ReadWav(ReadFile(wav));
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.rate, 22050);
  EXPECT_EQ(w.bits, 16);
  // From the end of the set-up (about 3.3 s) to the Esc at 6 s and the shutdown wipe.
  const double seconds = double(w.data.size()) / (4.0 * 22050);
  EXPECT_GT(seconds, 2.5);
  EXPECT_LT(seconds, 4.0);
  int loud = 0;
  for (std::size_t i = 0; i + 1 < w.data.size(); i += 2) {
    const int s = std::int16_t(w.data[i] | (w.data[i + 1] << 8));
    if (s > 1000 || s < -1000) ++loud;
  }
  EXPECT_GT(loud, 1000);

  // 8-bit mono on the command line: really 8-bit samples.
  const ProcessResult r8 = Run("wait 6\nkey Esc\n", {"/o8m", "--audio-out=" + wav});
  ASSERT_EQ(r8.exitCode, 0) << r8.err;
  const Wav w8 = ReadWav(ReadFile(wav));
  EXPECT_EQ(w8.channels, 1);
  EXPECT_EQ(w8.bits, 8);
  int loud8 = 0;
  for (std::uint8_t s : w8.data) loud8 += (s > 0x84 || s < 0x7C);
  EXPECT_GT(loud8, 1000);

  // The no-sound device produces nothing: no recording.
  fs::remove(wav);
  const ProcessResult r5 = Run("wait 6\nkey Esc\n", {"/s5", "--audio-out=" + wav});
  ASSERT_EQ(r5.exitCode, 0) << r5.err;
  EXPECT_FALSE(fs::exists(wav));

  // An output that cannot be opened is a hardware failure to the PC, and the host says why.
  const std::string missing = (dir_ / "no" / "such" / "dir.wav").string();
  const ProcessResult bad = Run("wait 6\nkey Esc\n", {"--audio-out=" + missing});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.err, "klv5: cannot write the sound to " + missing + ": " + std::strerror(ENOENT) +
                         "\nMIDAS Error: Sound Device hardware failure\n");

  // A disk that fills: the PC plays on and the run ends as before, the host says so once.
  const ProcessResult full = Run("wait 6\nkey Esc\n", {"--audio-out=/dev/full"});
  EXPECT_EQ(full.exitCode, 0);
  EXPECT_EQ(full.err, std::string("klv5: cannot write the sound to /dev/full: ") + std::strerror(ENOSPC) +
                          "; the sound is not written from there on\n");
}

// A klv5.s3m whose loop does not fit its sample loads, and plays with the loop clamped: the
// fixture's one note keeps sounding while its loop is kept, and stops after the 32 bytes of
// its sample where the loop becomes none.
TEST_F(SoundRun, ALoopPastTheSampleEndPlaysClamped) {
  struct Case {
    const char* what;
    std::uint8_t start, end;
    bool sounding;
  };
  const Case cases[] = {
      {"the end cut to the sample's", 0, 40, true},
      {"a start at the sample's end: no loop", 32, 40, false},
  };
  const std::string wav = (dir_ / "out.wav").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFixture({true, false});
    std::vector<std::uint8_t> image = test::TinyModuleImage();
    constexpr std::size_t record = 105 + 1;
    image[record + 51] = c.start, image[record + 53] = c.end;
    WriteFile("klv5.s3m", image);
    WriteFile("klv5.cfg", Cfg(3, -1, -1, -1, -1, 22050, 10));
    const ProcessResult r = Run("wait 6\nkey Esc\n", {"--audio-out=" + wav});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Wav w = ReadWav(ReadFile(wav));
    int loud = 0;
    for (std::size_t i = 0; i + 1 < w.data.size(); i += 2) {
      const int s = std::int16_t(w.data[i] | (w.data[i + 1] << 8));
      if (s > 1000 || s < -1000) ++loud;
    }
    if (c.sounding) EXPECT_GT(loud, 20000);
    else EXPECT_LT(loud, 1000);
  }
}

}  // namespace
}  // namespace klv5
