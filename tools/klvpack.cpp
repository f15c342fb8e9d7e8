// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack: the toolkit that builds an issue's files. One function per subcommand.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/issue_cli.h"
#include "tools/lzhuf_encoder.h"
#include "unpack/lzhuf_decoder.h"

namespace {

// Sets up the klvpack command line and carries out its pack and unpack commands; the other
// subcommands come from AddIssueCommands. main registers them all with one exitCode, and parsing
// runs the chosen callback, which for these two stores the 0 or 1 of RunPack or RunUnpack there.
// Both write through an OutputFile, which must be opened, written and committed in that order;
// leaving before a successful Commit removes the temporary file and leaves the target alone.
void Fail(const std::string& message) { std::fprintf(stderr, "klvpack: %s\n", message.c_str()); }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The error number is an argument, not read from errno here, so a caller can save it before later
// calls overwrite it.
std::string SystemError(const std::string& what, const std::string& path, int error) {
  return what + " " + Quoted(path) + ": " + std::strerror(error);
}

// A file closed on every path out of a function.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& data, std::string& error) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = SystemError("cannot open", path, errno);
    return false;
  }
  data.clear();
  std::uint8_t buffer[64 * 1024];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) data.insert(data.end(), buffer, buffer + n);
  // fread returns 0 both at the end and on an error; ferror tells them apart. After an error data
  // holds the part read so far.
  if (std::ferror(file.get())) {
    error = SystemError("cannot read", path, errno);
    return false;
  }
  return true;
}

// The output goes to a temporary file next to the target and is renamed over
// it only once complete, so a failed run leaves any existing target as it was.
class OutputFile {
 public:
  OutputFile() = default;
  // A copy would close the same stream and remove the same temporary file a second time.
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // After a successful Commit both members are cleared and nothing happens here; on other ways out
  // the unfinished file goes.
  ~OutputFile() {
    if (file_) std::fclose(file_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }

  bool Open(const std::string& path, std::string& error) {
    path_ = path;
    const std::filesystem::path target(path);
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    // In the target's own directory, because rename cannot cross file systems: out/a.lzh gives
    // out/.a.lzh.XXXXXX, whose last six characters mkstemp replaces.
    std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
      error = SystemError("cannot create", path, errno);
      return false;
    }
    // Set only once the file exists, and before fdopen can fail, so the destructor removes exactly
    // what was made.
    temp_ = temp;
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
      error = SystemError("cannot create", path, errno);
      ::close(fd);
      return false;
    }
    return true;
  }

  std::FILE* get() const { return file_; }

  // Flushes, syncs and closes the temporary file and puts it in place.
  bool Commit(std::string& error) {
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    const bool ok = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(file_) == 0;
    // fclose ends the stream even when it fails, so the destructor must not close it again.
    file_ = nullptr;
    if (!ok || !closed) {
      // If the flush or sync failed, its saved code is reported, since fclose may have changed
      // errno; otherwise the failure is fclose's own.
      error = SystemError("cannot write", path_, ok ? errno : flushError);
      return false;
    }
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
      error = SystemError("cannot replace", path_, errno);
      return false;
    }
    // The file now bears the target's name; a failed rename instead keeps temp_ set, for the
    // destructor.
    temp_.clear();
    return true;
  }

 private:
  std::string path_;
  std::string temp_;
  std::FILE* file_ = nullptr;
};

// klvpack pack [--best] IN OUT
int RunPack(const std::string& in, const std::string& out, bool best) {
  std::string error;
  std::vector<std::uint8_t> data;
  if (!ReadWholeFile(in, data, error)) {
    Fail(error);
    return 1;
  }
  // The packed file starts with a 4-byte length, so 4,294,967,295 bytes is the most it can state.
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
    Fail(Quoted(in) + " is too large to pack (4 GiB or more)");
    return 1;
  }
  klv5::LzhufEncodeOptions options;
  if (best) options.parse = klv5::LzhufParse::Optimal;
  const std::vector<std::uint8_t> packed = klv5::LzhufEncode(data, options);

  OutputFile output;
  if (!output.Open(out, error)) {
    Fail(error);
    return 1;
  }
  if (std::fwrite(packed.data(), 1, packed.size(), output.get()) != packed.size()) {
    Fail(SystemError("cannot write", out, errno));
    return 1;
  }
  if (!output.Commit(error)) {
    Fail(error);
    return 1;
  }
  return 0;
}

// klvpack unpack IN OUT
int RunUnpack(const std::string& in, const std::string& out) {
  std::string error;
  FilePtr input(std::fopen(in.c_str(), "rb"));
  if (!input) {
    Fail(SystemError("cannot open", in, errno));
    return 1;
  }
  OutputFile output;
  if (!output.Open(out, error)) {
    Fail(error);
    return 1;
  }
  // Cleared so that decodeError cannot be a leftover from earlier calls.
  errno = 0;
  const klv5::DecodeStatus status = klv5::LzhufDecodeFile(input.get(), output.get());
  const int decodeError = errno;
  // The decoder takes a read error for the end of the data; here it is an error.
  if (std::ferror(input.get())) {
    Fail(SystemError("cannot read", in, decodeError));
    return 1;
  }
  switch (status) {
    case klv5::DecodeStatus::Ok:
      break;
    case klv5::DecodeStatus::CantRead:
      Fail(Quoted(in) + " is not a packed file: shorter than its 4-byte length");
      return 1;
    case klv5::DecodeStatus::CantWrite:
      Fail(SystemError("cannot write", out, decodeError));
      return 1;
  }
  if (!output.Commit(error)) {
    Fail(error);
    return 1;
  }
  return 0;
}

// Each subcommand: its options, and what it runs once they are parsed.

void AddPackCommand(CLI::App& app, int& exitCode) {
  struct Args {
    std::string in;
    std::string out;
    bool best = false;
  };
  // Shared with the callback, which runs during parsing, after this function has returned.
  auto args = std::make_shared<Args>();
  CLI::App* command = app.add_subcommand("pack", "Compress IN with LZHUF into OUT");
  command->add_option("IN", args->in, "File to pack")->required();
  command->add_option("OUT", args->out, "Packed file to write (replaced only once complete)")->required();
  command->add_flag("--best", args->best, "Smallest output, at a few times the time");
  command->callback([args, &exitCode] { exitCode = RunPack(args->in, args->out, args->best); });
}

void AddUnpackCommand(CLI::App& app, int& exitCode) {
  struct Args {
    std::string in;
    std::string out;
  };
  auto args = std::make_shared<Args>();
  CLI::App* command = app.add_subcommand("unpack", "Expand the LZHUF-packed IN into OUT");
  command->add_option("IN", args->in, "Packed file")->required();
  command->add_option("OUT", args->out, "File to write (replaced only once complete)")->required();
  command->callback([args, &exitCode] { exitCode = RunUnpack(args->in, args->out); });
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"klvpack: builds the files of a klv5 magazine issue"};
  app.set_version_flag("--version", std::string("klvpack ") + KLV5_VERSION);
  app.require_subcommand(1);

  int exitCode = 0;
  AddPackCommand(app, exitCode);
  AddUnpackCommand(app, exitCode);
  klv5::AddIssueCommands(app, exitCode);

  // The macro returns from main itself on a parse error and for --help or --version; past it, the
  // callback has already run.
  CLI11_PARSE(app, argc, argv);
  return exitCode;
}
