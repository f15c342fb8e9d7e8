// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/cli/maker_cli.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/preview/issue_preview.h"
#include "tools/starter/issue_starter.h"

namespace klv5 {

// Registers the `new` and `preview` subcommands, whose callbacks run during the caller's parse,
// after this function has returned. Both bind their options to one shared Args, which the
// callbacks keep alive by holding the shared_ptr. The outcome goes into the caller's `exitCode`,
// held by reference, so that variable must outlive the parse.
void AddMakerCommands(CLI::App& app, int& exitCode) {
  struct Args {
    std::string dir;
    std::string display;
    std::string reader;
    std::vector<std::string> readerArgs;
  };
  auto args = std::make_shared<Args>();

  CLI::App* starter = app.add_subcommand("new", "Write a small starter issue's sources into DIR, ready to build");
  starter->add_option("DIR", args->dir, "A directory that does not exist yet, or an empty one")->required();
  starter->callback([args, &exitCode] {
    std::vector<std::string> written;
    std::string error;
    // A failure goes to stderr and sets exit code 1 before any name is printed, so stdout lists
    // files only after a complete success.
    if (!WriteStarterIssue(args->dir, &written, &error)) {
      std::fprintf(stderr, "klvpack: %s\n", error.c_str());
      exitCode = 1;
      return;
    }
    for (const std::string& w : written) std::printf("%s\n", w.c_str());
    exitCode = 0;
  });

  CLI::App* preview =
      app.add_subcommand("preview",
                         "Build SOURCE_DIR into a temporary issue and open the reader on it; each change builds and "
                         "starts it again, in the same menu");
  preview->add_option("SOURCE_DIR", args->dir, "Directory with issue.toml and the files it names")->required();
  preview->add_option("--display", args->display, "Passed to the reader: window, terminal or headless");
  preview->add_option("--reader", args->reader, "The reader's executable (else klv5 next to klvpack, or on PATH)");
  preview->add_option("READER_ARGS", args->readerArgs, "After --: more options for the reader");
  preview->callback([args, &exitCode] {
    PreviewOptions options;
    options.sourceDir = args->dir;
    options.reader = args->reader;
    // Goes in as one word, such as "--display=window", ahead of the words given after `--`.
    // Without --display nothing is added.
    if (!args->display.empty()) options.readerArgs.push_back("--display=" + args->display);
    options.readerArgs.insert(options.readerArgs.end(), args->readerArgs.begin(), args->readerArgs.end());
    exitCode = RunPreview(options);
  });
}

}  // namespace klv5
