// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack pack / unpack, run as the built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/host_file_kinds.h"
#include "tests/support/process.h"
#include "unpack/lzhuf_decoder.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::ReadFile;
using test::RunProcess;
using test::TempDir;

// Runs the built klvpack program as a child process inside a temporary directory and judges it
// from outside: exit code, stdout, stderr and the files it leaves. Klvpack and the direct
// RunProcess calls both start the program in that directory, so the relative names in the
// arguments are the ones its messages repeat. Inputs are written there first, and OtherFiles
// afterwards shows whether a run left something extra behind. The table-driven tests share one
// directory between their cases, so a loop that replaces a file a later case needs has to put it
// back.
ProcessResult Klvpack(const std::vector<std::string>& args, const TempDir& dir, long fileSizeLimit = -1) {
  return RunProcess(KLVPACK, args, dir.path(), fileSizeLimit);
}

// The stream is a temporary that is destroyed at the end of the statement, so the data is flushed
// and the file closed before a child process opens it. An existing file is truncated, and binary
// mode keeps every byte as given.
void WriteFile(const fs::path& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// The generator has a fixed seed, so repeated calls in one build give the same text. The 3000
// lines are 11 or 12 bytes each, which with the 256 bytes at the end makes 33,256 to 36,256 bytes.
std::string SampleData() {
  std::mt19937 rng(11);
  std::string s;
  for (int i = 0; i < 3000; ++i) s += "Seite " + std::to_string(rng() % 100) + ": " + char('A' + rng() % 26) + "\n";
  // Every byte value once, zero included, so a round trip also covers bytes that never occur in
  // the text.
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// Names in `dir` other than `keep`: a failed run must leave no temporary files.
std::vector<std::string> OtherFiles(const TempDir& dir, const std::vector<std::string>& keep) {
  // Only the top level of the directory is listed, and a name in `keep` that does not exist is not
  // reported. Callers expect an empty result, so the unspecified order of directory_iterator does
  // not matter.
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) others.push_back(name);
  }
  return others;
}

TEST(KlvpackCommands, PackThenUnpackGivesTheFileBack) {
  TempDir dir("klvpack");
  const std::string data = SampleData();
  WriteFile(dir / "page.txt", data);
  // Both passes use the same file names, so the second one packs and unpacks over the page.lz and
  // page.out of the first.
  for (const std::vector<std::string>& pack : {std::vector<std::string>{"pack", "page.txt", "page.lz"},
                                               std::vector<std::string>{"pack", "--best", "page.txt", "page.lz"}}) {
    // Only the --best command has four arguments; the default one has three.
    SCOPED_TRACE(pack.size() == 4 ? "--best" : "default");
    const ProcessResult packed = Klvpack(pack, dir);
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    const std::string lz = ReadFile(dir / "page.lz");
    // The lines repeat all but a number and a letter. With 100 * 26 choices, each holds about 11.3
    // bits of news in 11 or 12 bytes, which leaves ample room to get below half.
    EXPECT_LT(lz.size(), data.size() / 2);
    // What the reader's decoder makes of it.
    std::vector<std::uint8_t> out;
    ASSERT_EQ(LzhufDecode(std::vector<std::uint8_t>(lz.begin(), lz.end()), out), DecodeStatus::Ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), data);

    const ProcessResult unpacked = Klvpack({"unpack", "page.lz", "page.out"}, dir);
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    EXPECT_EQ(ReadFile(dir / "page.out"), data);
    EXPECT_EQ(OtherFiles(dir, {"page.txt", "page.lz", "page.out"}), std::vector<std::string>{});
  }
}

TEST(KlvpackCommands, EmptyFileRoundTrips) {
  TempDir dir("klvpack");
  WriteFile(dir / "empty", "");
  ASSERT_EQ(Klvpack({"pack", "empty", "empty.lz"}, dir).exitCode, 0);
  // An empty input still packs to four zero bytes. The count is passed to the constructor because
  // a literal of zero bytes would end at its first one and give an empty string.
  EXPECT_EQ(ReadFile(dir / "empty.lz"), std::string(4, '\0'));
  ASSERT_EQ(Klvpack({"unpack", "empty.lz", "empty.out"}, dir).exitCode, 0);
  // Empty contents alone would not show that a file was made, so its existence is asserted
  // separately.
  EXPECT_TRUE(fs::exists(dir / "empty.out"));
  EXPECT_EQ(ReadFile(dir / "empty.out"), "");
}

// Each case runs with an existing `target` and must exit with 1, name the file at fault, keep the
// old contents of `target` and leave no extra file.
TEST(KlvpackCommands, FailuresSayWhichFileAndLeaveTheTargetAlone) {
  TempDir dir("klvpack");
  WriteFile(dir / "page.txt", SampleData());
  // One byte is less than the four that even an empty file packs to.
  WriteFile(dir / "short.lz", "\x05");
  // The unpacking case with a size limit needs a valid packed file, so that it fails on writing
  // and not on reading.
  ASSERT_EQ(Klvpack({"pack", "page.txt", "page.lz"}, dir).exitCode, 0);
  fs::create_directory(dir / "folder");
  const struct {
    const char* name;
    std::vector<std::string> args;
    // -1 for the cases that need no limit. 2000 is too small for both directions: the unpacked
    // text is over 33,000 bytes, and its 3000 random lines carry about 11.3 bits each, some 4,200
    // bytes, so no packing of them fits either.
    long fileSizeLimit;
    std::string message;  // part of what stderr must say
  } cases[] = {
      {"missing input", {"pack", "nothing.txt", "target"}, -1, "cannot open 'nothing.txt': No such file"},
      {"missing packed input", {"unpack", "nothing.lz", "target"}, -1, "cannot open 'nothing.lz': No such file"},
      {"unreadable input", {"pack", "folder", "target"}, -1, "cannot read 'folder'"},
      {"unreadable packed input", {"unpack", "folder", "target"}, -1, "cannot read 'folder'"},
      {"too short to be packed", {"unpack", "short.lz", "target"}, -1, "'short.lz' is not a packed file"},
      {"output directory missing", {"pack", "page.txt", "no/such/dir/out"}, -1, "cannot create 'no/such/dir/out'"},
      {"disk full while packing", {"pack", "page.txt", "target"}, 2000, "cannot write 'target'"},
      {"disk full while unpacking", {"unpack", "page.lz", "target"}, 2000, "cannot write 'target'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, so one that damaged the file cannot affect the next.
    WriteFile(dir / "target", "the old contents");
    const ProcessResult r = Klvpack(c.args, dir, c.fileSizeLimit);
    EXPECT_EQ(r.exitCode, 1);
    // A substring is enough here, because the system's own wording may follow, as in "No such file
    // or directory".
    EXPECT_NE(r.err.find("klvpack: " + c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "target"), "the old contents");
    EXPECT_EQ(OtherFiles(dir, {"page.txt", "page.lz", "short.lz", "folder", "target"}), std::vector<std::string>{});
  }
}

// An input that is not a regular file is refused by its kind before anything opens it, so a
// FIFO that nobody writes is not waited on; one of 4 GiB or more is too large without being read.
TEST(KlvpackCommands, InputsThatAreNoFilesAreRefusedAtOnce) {
  using test::FileKind;
  TempDir dir("klvpack");
  const struct {
    FileKind kind;
    const char* reason;
  } kinds[] = {
      {FileKind::Fifo, "a FIFO, not a regular file"},
      {FileKind::Directory, "a directory, not a regular file"},
      {FileKind::DevZero, "a character device, not a regular file"},
      {FileKind::DevNull, "a character device, not a regular file"},
  };
  for (const auto& k : kinds) {
    for (const char* command : {"pack", "unpack"}) {
      SCOPED_TRACE(std::string(command) + ": " + k.reason);
      // remove_all clears a directory as well as a single entry, and it is no error when nothing
      // is there, as on the first pass.
      fs::remove_all(dir / "input");
      ASSERT_TRUE(test::PlantKind(dir / "input", k.kind));
      // RunProcess is called directly because Klvpack has no parameter for the last argument, the
      // time limit. A program that waited on the FIFO or read the endless device would then show
      // as timedOut and not hang the test.
      const ProcessResult r = RunProcess(KLVPACK, {command, "input", "target"}, dir.path(), -1, 10);
      ASSERT_FALSE(r.timedOut);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err, std::string("klvpack: cannot read 'input': ") + k.reason + "\n");
      // The target did not exist before the run, so a refused input must not create it either.
      EXPECT_FALSE(fs::exists(dir / "target"));
    }
  }
  fs::remove_all(dir / "input");
  // Exactly 4 GiB, 4,294,967,296 bytes, the smallest size that is refused. The cast comes before
  // the shift because shifting a 32-bit int by 32 is undefined. Where the file cannot be made only
  // this last part is skipped; the kinds above have been checked by then.
  if (!test::PlantSparseFile(dir / "input", std::uint64_t(1) << 32)) GTEST_SKIP() << "no sparse files here";
  const ProcessResult r = RunProcess(KLVPACK, {"pack", "input", "target"}, dir.path(), -1, 10);
  ASSERT_FALSE(r.timedOut) << "the 4 GiB were read";
  EXPECT_EQ(r.err, "klvpack: 'input' is too large to pack (4 GiB or more)\n");
}

// A packed file whose stream needs more than the file holds is damaged, however little is
// missing; the whole file, or one with more after it, unpacks as ever. The same holds for
// the klv5.dat of an issue that `check` and `info` read.
TEST(KlvpackCommands, ACutPackedFileIsDamaged) {
  TempDir dir("klvpack");
  const std::string fixture = ReadFile(fs::path(FIXTURE_ISSUE) / "klv5.dat");
  const std::string sample = ReadFile(fs::path(SAMPLE_ISSUE) / "klv5.dat");
  // The cuts below subtract up to 8 from the size, which is unsigned and would wrap on a tiny
  // file. More than 1000 bytes also leaves over 500 in the half cut.
  ASSERT_GT(fixture.size(), 1000u);
  ASSERT_GT(sample.size(), 1000u);
  struct Cut {
    const char* name;
    // Maps the whole size to the number of leading bytes kept. The lambdas in the table capture
    // nothing, so they convert to this plain function pointer.
    std::size_t (*keep)(std::size_t whole);
    bool damaged;
  };
  // For a file of 2000 bytes the cuts keep 1000, 1992, 1999 and 2000.
  const Cut cuts[] = {
      {"half", [](std::size_t n) { return n / 2; }, true},
      {"all but the look-ahead", [](std::size_t n) { return n - 8; }, true},
      {"all but 1 byte", [](std::size_t n) { return n - 1; }, true},
      {"whole", [](std::size_t n) { return n; }, false},
  };
  for (const auto& [issue, whole] : {std::pair{FIXTURE_ISSUE, fixture}, std::pair{SAMPLE_ISSUE, sample}}) {
    // Unpacked from the untouched issue, this is the reference for the runs below that must
    // succeed.
    ASSERT_EQ(Klvpack({"unpack", (fs::path(issue) / "klv5.dat").string(), "content"}, dir).exitCode, 0);
    const std::string content = ReadFile(dir / "content");
    // `check` and `info` read the directory as an issue, so the music has to stand beside
    // klv5.dat. The second issue goes into the same directory, and without overwrite_existing
    // copy_file would fail on the first one's klv5.s3m.
    fs::copy_file(fs::path(issue) / "klv5.s3m", dir / "klv5.s3m", fs::copy_options::overwrite_existing);
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(std::string(issue) + ": " + cut.name);
      const std::size_t size = cut.keep(whole.size());
      WriteFile(dir / "klv5.dat", whole.substr(0, size));
      WriteFile(dir / "target", "the old contents");
      const ProcessResult unpacked = Klvpack({"unpack", "klv5.dat", "target"}, dir);
      const ProcessResult checked = Klvpack({"check", dir.path().string()}, dir);
      const ProcessResult info = Klvpack({"info", dir.path().string()}, dir);
      if (!cut.damaged) {
        EXPECT_EQ(unpacked.exitCode, 0) << unpacked.err;
        EXPECT_EQ(ReadFile(dir / "target"), content);
        EXPECT_EQ(checked.err, "");
        EXPECT_EQ(info.exitCode, 0) << info.err;
        continue;
      }
      // The message ends with the size of the cut file. The number of missing bytes stands before
      // this tail and is left open, so only the start and the end of the message are compared.
      const std::string tail = " bytes more than the file's " + std::to_string(size) + " (the file is cut short)\n";
      // rfind with position 0 tests for a prefix without searching further. The size test must
      // come before compare: with an err shorter than the tail the subtraction would wrap and
      // compare would throw.
      const auto endsWell = [&](const std::string& err, const std::string& start) {
        return err.rfind(start, 0) == 0 && err.size() > tail.size() &&
               err.compare(err.size() - tail.size(), tail.size(), tail) == 0;
      };
      EXPECT_EQ(unpacked.exitCode, 1);
      EXPECT_TRUE(endsWell(unpacked.err, "klvpack: 'klv5.dat' is damaged: its packed stream needs at least "))
          << unpacked.err;
      EXPECT_EQ(ReadFile(dir / "target"), "the old contents");
      // `check` and `info` were given the full directory path, so their message names the file by
      // that path, where `unpack` names it as typed.
      const std::string dat = (dir / "klv5.dat").string();
      EXPECT_EQ(checked.exitCode, 1);
      EXPECT_TRUE(endsWell(checked.err, "klvpack: " + dat + ": damaged: its packed stream needs at least "))
          << checked.err;
      EXPECT_EQ(info.exitCode, 1);
      EXPECT_EQ(info.err, checked.err);
    }
    // Bytes after a whole stream are not part of it.
    WriteFile(dir / "klv5.dat", whole + std::string(100, '\x5A'));
    EXPECT_EQ(Klvpack({"unpack", "klv5.dat", "target"}, dir).exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "target"), content);
    EXPECT_EQ(Klvpack({"check", dir.path().string()}, dir).err, "");
  }
}

// The issue files `check` reads, and the sources of the other commands, by what stands under
// their names.
TEST(KlvpackCommands, IssueFilesAndSourcesThatAreNoFilesAreNamed) {
  using test::FileKind;
  TempDir dir("klvpack");
  fs::create_directory(dir / "issue");
  fs::copy_file(fs::path(FIXTURE_ISSUE) / "klv5.dat", dir / "issue" / "klv5.dat");
  fs::copy_file(fs::path(FIXTURE_ISSUE) / "klv5.s3m", dir / "issue" / "klv5.s3m");
  // The copied issue passes before anything is planted, so the failures below come from the
  // planted entry alone.
  ASSERT_EQ(Klvpack({"check", "issue"}, dir).exitCode, 0);
  const std::string issue = "issue";  // as the command line names it
  const struct {
    std::vector<std::string> args;
    // Other inputs on a command line, such as screen.txt for `brand`, are not created. The
    // expected message therefore also shows that the planted name is the one reported first.
    std::string planted;  // the name to plant the FIFO, directory or device at
    FileKind kind;
    std::string err;
  } cases[] = {
      {{"check", "issue"}, "issue/klv5.dat", FileKind::Fifo, issue + "/klv5.dat: a FIFO, not a regular file"},
      {{"check", "issue"}, "issue/klv5.dat", FileKind::Directory, issue + "/klv5.dat: a directory, not a regular file"},
      {{"info", "issue"}, "issue/klv5.s3m", FileKind::Fifo, issue + "/klv5.s3m: a FIFO, not a regular file"},
      {{"check", "issue"},
       "issue/klv5.s3m",
       FileKind::DevZero,
       issue + "/klv5.s3m: a character device, not a regular file"},
      {{"module", "import", "song.s3m", "image"}, "song.s3m", FileKind::Fifo, "song.s3m: a FIFO, not a regular file"},
      {{"module", "export", "image", "song.s3m"},
       "image",
       FileKind::DevZero,
       "image: a character device, not a regular file"},
      {{"brand", "reader", "screen.txt", "out"},
       "reader",
       FileKind::Directory,
       "reader: a directory, not a regular file"},
      {{"export", "klvsave0.bin", "out"}, "klvsave0.bin", FileKind::Fifo, "klvsave0.bin: a FIFO, not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const fs::path planted = dir / c.planted;
    const fs::path kept = dir / "kept";
    // Moves the real issue file aside where there is one; song.s3m, for example, has none.
    // symlink_status looks at the entry itself and does not follow a link.
    if (fs::exists(fs::symlink_status(planted))) fs::rename(planted, kept);
    ASSERT_TRUE(test::PlantKind(planted, c.kind));
    const ProcessResult r = RunProcess(KLVPACK, c.args, dir.path(), -1, 10);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "klvpack: " + c.err + "\n");
    // The planted entry goes first so that the name is free again, then the real file returns for
    // the next case.
    fs::remove_all(planted);
    if (fs::exists(fs::symlink_status(kept))) fs::rename(kept, planted);
  }
}

TEST(KlvpackCommands, HelpAndVersion) {
  TempDir dir("klvpack");
  const ProcessResult version = Klvpack({"--version"}, dir);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("klvpack ") + KLV5_VERSION + "\n");

  const ProcessResult help = Klvpack({"--help"}, dir);
  EXPECT_EQ(help.exitCode, 0);
  // The newline and two spaces tie the match to an entry in the list of subcommands, so the word
  // elsewhere in the help does not count, nor does the "pack" inside "unpack".
  EXPECT_NE(help.out.find("\n  pack "), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("\n  unpack "), std::string::npos) << help.out;

  // No subcommand, or an unknown one, is a usage error.
  EXPECT_NE(Klvpack({}, dir).exitCode, 0);
  EXPECT_NE(Klvpack({"shrink", "a", "b"}, dir).exitCode, 0);
}

// 0 for work done, 1 for work that failed, 2 for a command line that asks for nothing klvpack
// can do. A mistyped subcommand or option is named, with the nearest known one.
TEST(KlvpackCommands, ExitCodesAndUsageErrors) {
  TempDir dir("klvpack");
  WriteFile(dir / "page.txt", SampleData());
  const std::string fixture = FIXTURE_ISSUE;
  const struct {
    std::vector<std::string> args;
    int exitCode;
    // Empty for the cases that succeed, which requires that stderr has nothing on its first line.
    std::string err;     // the first line of stderr, all of it
    // Left out of a row it is true. The --format, --style and --lang rows set it to false: they
    // also exit with 2, but are not required to point to the help.
    bool parsed = true;  // a fault the parser found, not the command: its help is named
  } cases[] = {
      {{"pack", "page.txt", "page.lz"}, 0, ""},
      {{"check", fixture}, 0, ""},
      {{"--version"}, 0, ""},
      {{"export", "--help"}, 0, ""},
      {{"pack", "nothing.txt", "page.lz"}, 1, "klvpack: cannot open 'nothing.txt': No such file or directory"},
      {{"check", "nowhere"}, 1, "klvpack: nowhere: no klv5.dat"},
      {{"biuld", "src", "out"}, 2, "klvpack: unknown subcommand 'biuld'; did you mean 'build'?"},
      {{"chekc", fixture}, 2, "klvpack: unknown subcommand 'chekc'; did you mean 'check'?"},
      {{"shrink", "a", "b"}, 2, "klvpack: unknown subcommand 'shrink'"},
      {{"--bogus"}, 2, "klvpack: unknown option '--bogus'"},
      {{"--verison"}, 2, "klvpack: unknown option '--verison'; did you mean '--version'?"},
      {{},
       2,
       "klvpack: a subcommand is required: pack, unpack, build, check, info, module, brand, export, new, preview"},
      {{"pack", "--bset", "page.txt", "page.lz"},
       2,
       "klvpack: unknown option '--bset' for 'klvpack pack'; did you mean '--best'?"},
      {{"export", fixture, "out", "--fromat=txt"},
       2,
       "klvpack: unknown option '--fromat' for 'klvpack export'; did you mean '--format'?"},
      {{"export", fixture, "out", "--format=bmp"},
       2,
       "klvpack: --format takes png, ans, txt, web, source or html, not 'bmp'",
       false},
      {{"export", fixture, "out", "--style=ega"}, 2, "klvpack: --style takes ansi2, not 'ega'", false},
      {{"export", fixture, "out", "--format=txt", "--style=ansi2"},
       2,
       "klvpack: --style is for --format=png alone",
       false},
      {{"export", fixture, "out", "--lang=de"}, 2, "klvpack: --lang is for --format=html alone", false},
      {{"export", fixture, "out", "--format=html", "--lang=de_DE"},
       2,
       "klvpack: --lang takes a language tag such as de or en-GB, not 'de_DE'",
       false},
      {{"module"}, 2, "klvpack: 'klvpack module' needs a subcommand: import, export"},
      {{"module", "imprt", "a.mod", "b"},
       2,
       "klvpack: unknown subcommand 'imprt' for 'klvpack module'; did you mean 'import'?"},
      {{"build", "src"}, 2, "klvpack: klvpack build: OUTPUT_DIR is required"},
      {{"unpack", "a", "b", "c"}, 2, "klvpack: klvpack unpack: The following argument was not expected: c"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += " " + a;
    SCOPED_TRACE("klvpack" + line);
    const ProcessResult r = Klvpack(c.args, dir);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // When stderr holds no newline, find returns npos and substr gives the whole string, so empty
    // output compares as empty.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
    if (c.exitCode == 2 && c.parsed) {
      // Then where to read more: the command's own help.
      EXPECT_NE(r.err.find("\nRun 'klvpack"), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
  // Every case that names `out` is a usage error, so none may have got as far as creating it.
  EXPECT_FALSE(fs::exists(dir / "out"));
  const ProcessResult help = Klvpack({"--help"}, dir);
  EXPECT_EQ(help.exitCode, 0);
  // The leading newlines tie each text to the start of a line, so the help must list the three
  // exit codes as a table.
  for (const char* line : {"\nExit status:\n", "\n  0  done", "\n  1  the work failed", "\n  2  a usage error"})
    EXPECT_NE(help.out.find(line), std::string::npos) << line << "\n" << help.out;
}

}  // namespace
}  // namespace klv5
