// SPDX-License-Identifier: GPL-2.0-or-later
// A child process run to its end: its exit code, a signal, a program that is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/host_child_process.h"

namespace klv5 {
namespace {

TEST(RunToEnd, GivesTheChildsExitCodeAndMinusOneWhereThereIsNone) {
  const struct {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    int expected;
  } cases[] = {
      {"a good end", "/bin/sh", {"-c", "exit 0"}, 0},
      {"a failure", "/bin/sh", {"-c", "exit 3"}, 3},
      {"arguments as they are", "/bin/sh", {"-c", "test \"$1\" = 'a b;c'", "sh", "a b;c"}, 0},
      {"ended by a signal", "/bin/sh", {"-c", "kill -TERM $$"}, -1},
      {"no such program", "/nonexistent/program", {}, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(RunToEnd(c.program, c.args), c.expected) << c.what;
}

}  // namespace
}  // namespace klv5
