// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack pack / unpack, run as the built program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "unpack/lzhuf_decoder.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::ReadFile;
using test::RunProcess;
using test::TempDir;

// The program runs with the test's folder as its working directory, so the names in `args` are
// relative to it. A `fileSizeLimit` goes to RunProcess as it is, and the two disk full cases rely
// on it.
ProcessResult Klvpack(const std::vector<std::string>& args, const TempDir& dir, long fileSizeLimit = -1) {
  return RunProcess(KLVPACK_PROGRAM, args, dir.path(), fileSizeLimit);
}

// Binary mode keeps bytes such as line ends as they are. Opening cuts an old file to nothing, and
// the temporary stream closes at the end of the statement, so the data is there before the next
// run of the program.
void WriteFile(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// Each of the 3000 lines is 11 or 12 bytes, so the result has at least 33,256 bytes. The repeated
// text lets it pack well, while the random number and letter keep the packed file from becoming
// tiny.
std::string SampleData() {
  std::mt19937 rng(11);
  std::string s;
  for (int i = 0; i < 3000; ++i) s += "Seite " + std::to_string(rng() % 100) + ": " + char('A' + rng() % 26) + "\n";
  // One of each byte value, 0 included, so that text handling or a stop at a 0 byte would show.
  // The counter is an int because a char could not reach 256.
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// Names in `dir` other than `keep`: a failed run must leave no temporary files.
std::vector<std::string> OtherFiles(const TempDir& dir, const std::vector<std::string>& keep) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    // Only names outside `keep` count; a kept name that is absent goes unnoticed here, so the
    // callers check their outputs themselves.
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) others.push_back(name);
  }
  return others;
}

TEST(KlvpackTest, PackThenUnpackGivesTheFileBack) {
  TempDir dir("klvpack");
  const std::string data = SampleData();
  WriteFile(dir / "page.txt", data);
  for (const std::vector<std::string>& pack : {std::vector<std::string>{"pack", "page.txt", "page.lz"},
                                               std::vector<std::string>{"pack", "--best", "page.txt", "page.lz"}}) {
    SCOPED_TRACE(pack.size() == 4 ? "--best" : "default");
    const ProcessResult packed = Klvpack(pack, dir);
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    const std::string lz = ReadFile(dir / "page.lz");
    EXPECT_LT(lz.size(), data.size() / 2);
    // What the reader's decoder makes of it.
    std::vector<std::uint8_t> out;
    // Decoding in the test itself ties the format to the reader: pack and unpack could otherwise
    // share a mistake and still agree with each other.
    ASSERT_EQ(LzhufDecode(std::vector<std::uint8_t>(lz.begin(), lz.end()), out), DecodeStatus::Ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), data);

    const ProcessResult unpacked = Klvpack({"unpack", "page.lz", "page.out"}, dir);
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    EXPECT_EQ(ReadFile(dir / "page.out"), data);
    EXPECT_EQ(OtherFiles(dir, {"page.txt", "page.lz", "page.out"}), std::vector<std::string>{});
  }
}

TEST(KlvpackTest, EmptyFileRoundTrips) {
  TempDir dir("klvpack");
  WriteFile(dir / "empty", "");
  ASSERT_EQ(Klvpack({"pack", "empty", "empty.lz"}, dir).exitCode, 0);
  // Even empty input packs to four bytes, all 0, rather than to an empty file.
  EXPECT_EQ(ReadFile(dir / "empty.lz"), std::string(4, '\0'));
  ASSERT_EQ(Klvpack({"unpack", "empty.lz", "empty.out"}, dir).exitCode, 0);
  // Checked apart from the contents, since an empty string by itself would not prove that a file
  // was written.
  EXPECT_TRUE(fs::exists(dir / "empty.out"));
  EXPECT_EQ(ReadFile(dir / "empty.out"), "");
}

TEST(KlvpackTest, FailuresSayWhichFileAndLeaveTheTargetAlone) {
  TempDir dir("klvpack");
  WriteFile(dir / "page.txt", SampleData());
  WriteFile(dir / "short.lz", "\x05");
  ASSERT_EQ(Klvpack({"pack", "page.txt", "page.lz"}, dir).exitCode, 0);
  // A folder exists but has no bytes to read, which is why its cases expect "cannot read" and not
  // "cannot open".
  fs::create_directory(dir / "folder");
  const struct {
    const char* name;
    std::vector<std::string> args;
    // 2000 bytes is less than either output: unpacking writes over 33,000, and 3000 random pairs
    // of number and letter cannot pack that small. Both runs therefore fail partway through
    // writing.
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
    // Written anew for each case, so that damage done by one case cannot carry over to the next.
    WriteFile(dir / "target", "the old contents");
    const ProcessResult r = Klvpack(c.args, dir, c.fileSizeLimit);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("klvpack: " + c.message), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "target"), "the old contents");
    // The failed run's own leftovers would show here, and so would a folder "no" created for the
    // missing output directory.
    EXPECT_EQ(OtherFiles(dir, {"page.txt", "page.lz", "short.lz", "folder", "target"}), std::vector<std::string>{});
  }
}

TEST(KlvpackTest, HelpAndVersion) {
  TempDir dir("klvpack");
  const ProcessResult version = Klvpack({"--version"}, dir);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("klvpack ") + KLV5_VERSION + "\n");

  const ProcessResult help = Klvpack({"--help"}, dir);
  EXPECT_EQ(help.exitCode, 0);
  // The line break and two spaces ask for the subcommand at the start of a line of its own, not
  // just a mention in running text.
  EXPECT_NE(help.out.find("\n  pack "), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("\n  unpack "), std::string::npos) << help.out;

  // No subcommand, or an unknown one, is a usage error.
  EXPECT_NE(Klvpack({}, dir).exitCode, 0);
  EXPECT_NE(Klvpack({"shrink", "a", "b"}, dir).exitCode, 0);
}

}  // namespace
}  // namespace klv5
