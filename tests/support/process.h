// SPDX-License-Identifier: GPL-2.0-or-later
// Running one of the project's programs in a test and reading what it did.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace klv5::test {

struct ProcessResult {
  int exitCode = -1;  // 128 + the signal for a program that a signal ended
  std::string out, err;
  bool timedOut = false;  // killed at the time limit
};

// What a process gets besides its arguments and working directory.
struct ProcessOptions {
  // 0 or more: every write past that many bytes fails, as on a full disk (the size limit
  // signal is ignored, so the write reports the error instead).
  long fileSizeLimit = -1;
  // NAME=VALUE: set in the program's environment.
  std::vector<std::string> environment;
  // Runs in the new process just before the program starts, with the process id the program
  // will have (to plant files under names that carry it). Only async-signal-safe calls.
  std::function<void(pid_t)> beforeStart;
  // A directory that the program finds read-only even as root: a read-only bind mount of it
  // in a mount namespace of the program's own (in a user namespace too, where the process
  // may not make one otherwise). A process that can have neither ends with
  // kNoReadOnlyView and says why on stderr. Not needed for other users, whose permissions
  // (chmod -R a-w) hold.
  std::filesystem::path readOnlyAsRoot;
  // More than 0: a program still running after this many seconds is killed with SIGKILL.
  double timeLimitSeconds = 0;
};

// For ProcessOptions::beforeStart: a symbolic link to `target` named `before`, the process id
// in decimal, then `after` (the temporary names that carry a run's process id). Only
// async-signal-safe calls; false when the link cannot be made.
bool LinkNamedWithPid(const std::string& target, const std::string& before, pid_t pid, const std::string& after);

// The exit code of a process that could not get its read-only view.
inline constexpr int kNoReadOnlyView = 125;

// Runs `program` with `args` in `workdir`, stdin from /dev/null, and collects its streams.
// A `fileSizeLimit` of 0 or more makes every write past that many bytes fail, as on a full
// disk (the size limit signal is ignored, so the write reports the error instead). A
// program still running after `timeLimitSeconds` (more than 0) is killed with SIGKILL.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workdir, long fileSizeLimit = -1, double timeLimitSeconds = 0);
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& workdir, const ProcessOptions& options);

// A process started by StartProcess, running until Wait collects its result.
class StartedProcess {
 public:
  StartedProcess(pid_t pid, std::string outPath, std::string errPath)
      : pid_(pid), outPath_(std::move(outPath)), errPath_(std::move(errPath)) {}
  StartedProcess(StartedProcess&& other) noexcept;
  StartedProcess(const StartedProcess&) = delete;
  StartedProcess& operator=(const StartedProcess&) = delete;
  // Kills a process that was not waited for.
  ~StartedProcess();

  pid_t pid() const { return pid_; }
  // Waits for the process; one still running after `timeLimitSeconds` (more than 0) is
  // killed with SIGKILL and its result says it timed out.
  ProcessResult Wait(double timeLimitSeconds = 0);

 private:
  pid_t pid_;
  std::string outPath_, errPath_;
};

// Starts `program` as RunProcess does, without waiting for it.
StartedProcess StartProcess(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& workdir, const ProcessOptions& options = {});

// The reader's private content files (klv5-PID-XXXXXX.tmp) in `dir`: every run's, or those
// of the process `pid`.
std::vector<std::filesystem::path> ContentFilesIn(const std::filesystem::path& dir, pid_t pid = 0);
// Those of the process `pid` in the directories where a reader started from this process puts
// them: the runtime directory it inherits, and the temporary directory.
std::vector<std::filesystem::path> ContentFilesOf(pid_t pid);

// Makes every file in `dir` and `dir` itself read-only for everyone (chmod -R a-w), or
// writable again for their owner.
void MakeTreeReadOnly(const std::filesystem::path& dir, bool readOnly);

// Every file and directory under `dir` with its size and modification time, one a line,
// sorted: two listings differ when anything in the tree was written.
std::string TreeListing(const std::filesystem::path& dir);

// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
// Writes `bytes` to `path`, making its folders first.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// The lines of `text`, without their line ends.
std::vector<std::string> Lines(const std::string& text);
// The files in `dir` whose names end in `extension` (".s3m"), sorted; none when `dir` cannot be
// read.
std::vector<std::filesystem::path> FilesEndingIn(const std::filesystem::path& dir, const std::string& extension);

// What `command` writes to its standard output, run by sh; empty when it cannot be started.
std::string Shell(const std::string& command);
// `text` as one word for sh, whatever it holds.
std::string ShellQuote(const std::string& text);

// Everything written to `file` so far, from its start; the file must be open for reading too
// (a std::tmpfile is).
std::string ReadWritten(std::FILE* file);

// A fresh empty directory under the system's temporary directory, removed again by the
// destructor.
class TempDir {
 public:
  explicit TempDir(const std::string& tag);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Line `row` (from 1) of a text dump, trailing blanks removed.
std::string DumpRow(const std::string& dump, int row);
// Attribute of column `col`, row `row` (both from 1) of a text dump.
int DumpAttribute(const std::string& dump, int col, int row);

}  // namespace klv5::test
