// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/reader_harness.h"

#include <fstream>

#include "platform/render/cp437.h"
#include "platform/render/png_writer.h"

namespace klv5::test {

// Sets up one test's directory, runs the reader in it and reads back the snapshots. WriteFixture
// puts the issue there and throws if it cannot; Run then adds the script and points the reader at
// a dump subdirectory. Dump, Text and Frame look up files there by snapshot name, so they see the
// latest run only.
void ReaderHarness::WriteFixture(const ContentSource& content) {
  std::string error;
  if (!WriteIssue(dir_.path().string(), content, &error)) throw std::runtime_error(error);
}

ProcessResult ReaderHarness::Run(const std::string& script, std::vector<std::string> args) {
  // Otherwise a snapshot from an earlier run could pass for one this run failed to make.
  std::filesystem::remove_all(dir_ / "dump");
  std::ofstream(dir_ / "script.txt") << script;
  args.push_back("--display=headless");
  args.push_back("--script=" + (dir_ / "script.txt").string());
  args.push_back("--dump-dir=" + (dir_ / "dump").string());
  return RunProcess(reader_, args, dir_.path());
}

std::string ReaderHarness::Dump(const std::string& name) const { return ReadFile(dir_ / "dump" / (name + ".txt")); }

std::string ReaderHarness::Text(const std::string& name, int col, int row, int length) const {
  // One byte per cell lets columns serve as offsets, which UTF-8 would not. A row that cannot be
  // converted reads as blanks.
  std::string cells = Utf8ToCp437(DumpRow(Dump(name), row)).value_or("");
  cells.resize(std::size_t(col - 1 + length), ' ');  // the dump's trailing blanks were trimmed
  return cells.substr(std::size_t(col - 1), std::size_t(length));
}

FrameImage ReaderHarness::Frame(const std::string& name) const {
  FrameImage image;
  std::string error;
  ReadPng((dir_ / "dump" / (name + ".png")).string(), image, &error);
  return image;
}

}  // namespace klv5::test
