// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the test suite's small fixture issue into a directory: make_fixture_issue DIR
#include <cstdio>
#include <string>

#include "tests/support/fixture_issue.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!klv5::test::WriteIssue(argv[1], klv5::test::FixtureContent(), &error)) {
    std::fprintf(stderr, "make_fixture_issue: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
