// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack: the toolkit that builds an issue's files. One function per subcommand.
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

#include "platform/host/host_files.h"
#include "tools/cli/issue_cli.h"
#include "tools/cli/maker_cli.h"
#include "tools/cli/usage_error.h"
#include "tools/formats/lzhuf_encoder.h"
#include "unpack/lzhuf_decoder.h"

namespace {

void Fail(const std::string& message) { std::fprintf(stderr, "klvpack: %s\n", message.c_str()); }

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

std::string SystemError(const std::string& what, const std::string& path, int error) {
  return what + " " + Quoted(path) + ": " + std::strerror(error);
}

// A file closed on every path out of a function.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// What a failed write of the output says: which step, and the system's reason.
std::string OutputError(const klv5::FileResult& r, const std::string& path) {
  switch (r.step) {
    case klv5::FileStep::Open: return SystemError("cannot create", path, r.error);
    case klv5::FileStep::Rename: return SystemError("cannot replace", path, r.error);
    default: return SystemError("cannot write", path, r.error);
  }
}

// The output goes to a temporary file next to the target, synced and renamed over it only
// once complete, so a failed run leaves any existing target as it was.
constexpr klv5::AtomicWriteOptions kOutputOptions{.sync = true};

// What a failed read of an input says: which step, and the reason ("a FIFO, not a regular
// file", or the system's).
std::string InputError(const klv5::FileResult& r, const std::string& path) {
  const std::string what = r.step == klv5::FileStep::Open ? "cannot open" : "cannot read";
  const std::string prefix = path + ": ";
  const std::string reason = r.message.rfind(prefix, 0) == 0 ? r.message.substr(prefix.size()) : r.message;
  return what + " " + Quoted(path) + ": " + reason;
}

// The packed length is 32-bit: the most that can be packed.
constexpr klv5::SizeLimit kPackLimit{std::numeric_limits<std::uint32_t>::max(), "packing"};

// klvpack pack [--best] IN OUT
int RunPack(const std::string& in, const std::string& out, bool best) {
  std::vector<std::uint8_t> data;
  if (const klv5::FileResult r = klv5::ReadRegularFile(in, data, kPackLimit); !r) {
    if (r.error == EFBIG) Fail(Quoted(in) + " is too large to pack (4 GiB or more)");
    else Fail(InputError(r, in));
    return 1;
  }
  klv5::LzhufEncodeOptions options;
  if (best) options.parse = klv5::LzhufParse::Optimal;
  const std::vector<std::uint8_t> packed = klv5::LzhufEncode(data, options);

  if (const klv5::FileResult r = klv5::WriteFileAtomically(out, packed, kOutputOptions); !r) {
    Fail(OutputError(r, out));
    return 1;
  }
  return 0;
}

// klvpack unpack IN OUT
int RunUnpack(const std::string& in, const std::string& out) {
  int fd;
  std::uint64_t size;
  if (const klv5::FileResult r = klv5::OpenRegularFile(in, {}, &fd, &size); !r) {
    Fail(InputError(r, in));
    return 1;
  }
  FilePtr input(::fdopen(fd, "rb"));
  if (!input) {
    const int error = errno;
    ::close(fd);
    Fail(SystemError("cannot open", in, error));
    return 1;
  }
  klv5::AtomicFile output(out, kOutputOptions);
  if (const klv5::FileResult r = output.Open(); !r) {
    Fail(OutputError(r, out));
    return 1;
  }
  errno = 0;
  klv5::DecodeInput used;
  const klv5::DecodeStatus status = klv5::LzhufDecodeFile(input.get(), output.stream(), &used);
  const int decodeError = errno;
  // The decoder takes a read error for the end of the data; here it is an error.
  if (used.readError != 0 || std::ferror(input.get())) {
    Fail(SystemError("cannot read", in, used.readError != 0 ? used.readError : decodeError));
    return 1;
  }
  switch (status) {
    case klv5::DecodeStatus::Ok:
      if (used.CutShort()) {
        // The reader refuses such a klv5.dat: "Datafile damaged!".
        Fail(Quoted(in) + " is damaged: " + klv5::CutShortFault(used, size));
        return 1;
      }
      break;
    case klv5::DecodeStatus::CantRead:
      Fail(Quoted(in) + " is not a packed file: shorter than its 4-byte length");
      return 1;
    case klv5::DecodeStatus::CantWrite: Fail(SystemError("cannot write", out, decodeError)); return 1;
  }
  if (const klv5::FileResult r = output.Commit(); !r) {
    Fail(OutputError(r, out));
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
  CLI::App app{"klvpack: builds the files of a klv5 magazine issue", "klvpack"};
  app.set_version_flag("--version", std::string("klvpack ") + KLV5_VERSION);
  app.require_subcommand(1);

  int exitCode = 0;
  AddPackCommand(app, exitCode);
  AddUnpackCommand(app, exitCode);
  klv5::AddIssueCommands(app, exitCode);
  klv5::AddMakerCommands(app, exitCode);
  app.footer(klv5::kExitStatusHelp);  // after the subcommands, which would take it up

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) { return klv5::ReportParseError(app, argc, argv, e); }
  return exitCode;
}
