// SPDX-License-Identifier: GPL-2.0-or-later
// Headless runs of the reader on a fixture issue of one test, with their snapshots.
#pragma once

#include <string>
#include <vector>

#include "platform/render/frame_image.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/frame_time.h"
#include "tests/support/process.h"

namespace klv5::test {

class ReaderHarness {
 public:
  ReaderHarness(std::string reader, const std::string& tag) : reader_(std::move(reader)), dir_(tag) {}

  const TempDir& dir() const { return dir_; }
  void WriteFixture(const ContentSource& content = FixtureContent());
  // Runs the reader headless with the script; `args` come first on its command line.
  ProcessResult Run(const std::string& script, std::vector<std::string> args = {});
  // Snapshot NAME's text dump, and one of its rows (from 1) without trailing blanks.
  std::string Dump(const std::string& name) const;
  std::string Row(const std::string& name, int row) const { return DumpRow(Dump(name), row); }
  int Attribute(const std::string& name, int col, int row) const { return DumpAttribute(Dump(name), col, row); }
  // `length` cells of a snapshot's row from column `col` (both from 1) as code page 437.
  std::string Text(const std::string& name, int col, int row, int length) const;
  FrameImage Frame(const std::string& name) const;

 private:
  std::string reader_;
  TempDir dir_;
};

}  // namespace klv5::test
