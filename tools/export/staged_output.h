// SPDX-License-Identifier: GPL-2.0-or-later
// An export's output folder, built whole in a temporary folder beside it and moved into place
// at the end: a failure on the way (a full disk, a name that cannot be written) leaves the
// output folder as it was, and nothing is ever written through a link in it.
#pragma once

#include <string>
#include <vector>

namespace klv5 {

class StagedOutput {
 public:
  // `outputDir` as the user named it; it need not exist yet.
  explicit StagedOutput(std::string outputDir);
  // Removes the temporary folder and what is in it, unless it was committed.
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Makes the folders above the output folder that are missing, and the temporary folder
  // beside it (on the same file system, so that the move is a rename). False, with the reason
  // in *error, when it cannot.
  bool Open(std::string* error);

  // The temporary folder the export writes into.
  const std::string& dir() const { return staging_; }

  // A path under the temporary folder as the user knows it: the same name under the output
  // folder. Other paths are returned as they are.
  std::string Shown(const std::string& path) const;
  // `message` with every mention of the temporary folder said as the output folder.
  std::string ShownMessage(std::string message) const;
  // Each of `paths` as Shown says it.
  std::vector<std::string> Shown(const std::vector<std::string>& paths) const;

  // Moves what the temporary folder holds into the output folder. A missing output folder is
  // the temporary folder renamed; into an existing one, each file is renamed over its name
  // there (a link, FIFO or file under the name is replaced, never written through) and each
  // folder merged with the one there. Everything is checked first: a folder where the export
  // writes a file, or anything but a real folder (a link to one as well) where it writes a
  // folder, fails before anything is moved, naming it. False, with the reason in *error.
  bool Commit(std::string* error);

 private:
  std::string outputDir_;  // as given, without a trailing slash
  std::string staging_;    // empty until Open
  bool committed_ = false;
};

}  // namespace klv5
