// SPDX-License-Identifier: GPL-2.0-or-later
// The folders a run keeps its private files in (host_files.h, CreatePrivateFile): whether one
// is safe for them, and the files that runs which ended without removing theirs (killed)
// left there.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace klv5 {

// Why the folder `dir` is no place for a file of this process's own, or nothing when it is
// one (or cannot be looked at, which creating the file then says): a folder that another
// user owns, or that its group or every user may write without the sticky bit (others could
// rename or remove the file, and put their own under its name).
std::optional<std::string> PrivateFolderUnsafe(const std::string& dir);

// Removes from `dir` the files named as CreatePrivateFile names them (STEM-PID-XXXXXX plus
// `suffix`) of runs that have ended: only regular files of this user's, whose process no
// longer exists and that no process holds locked (a live run keeps a lock on its file, so
// a run in another PID namespace keeps its own). Returns how many went.
int RemoveFilesOfEndedRuns(const std::string& dir, std::string_view stem, std::string_view suffix);

// Takes the lock RemoveFilesOfEndedRuns looks for on the open private file `fd`.
void MarkPrivateFileInUse(int fd);

}  // namespace klv5
