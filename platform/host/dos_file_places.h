// SPDX-License-Identifier: GPL-2.0-or-later
// Where the host keeps the files that the program names as DOS names them, in its current
// directory (the issue's). By default that is where they all are. Two things can place them
// elsewhere, chosen at start-up; dos_files.h resolves every name through them:
// - A write directory: the files the program creates or rewrites go there, and a name is
//   looked up there before the current directory. It serves an issue whose own directory
//   cannot be written.
// - Private names: the file the program knows by such a name is one of this run's own (see
//   CreatePrivateFile), made when the program creates the name and removed when the program
//   deletes it or the run ends. Two runs in one directory never share it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace klv5 {

// The write directory; empty (the default) for the current directory.
void SetWriteDirectory(std::string dir);
const std::string& WriteDirectory();

// Whether a file was written in the write directory, or found in it, since it was set.
bool WriteDirectoryUsed();
void NoteWriteDirectoryUsed();

// The directory that new files go to: empty for the current one; else the write directory,
// created (mode 0700, the missing directories above it too) when it is missing. Counts as a
// use of it when it is there.
std::string DirectoryForNewFiles();

// Why the write directory could not be made ("DIR: reason", naming the part that failed),
// the first time it could not; empty while it never failed.
const std::string& WriteDirectoryFailure();

// Makes `name` (any case) a private name.
void MakeNamePrivate(std::string_view name);

// For a private name: the path of the run's file, or an empty string while it has none.
// Nothing for a name that is not private.
std::optional<std::string> PrivateFilePath(std::string_view name);

// Gives the private name a new file of the run's own (created exclusively, mode 0600) and
// returns its path; an empty string with errno set when it cannot be created. The
// descriptor it was created with stays open: the file is only ever reached through it
// (ReopenPrivateFile), never by its name again. A crash removes the file (crash_cleanup.h).
std::string CreatePrivateFileFor(std::string_view name);

// A new descriptor (close-on-exec) for the private name's file, at its start, with the
// access of `flags` (O_RDONLY, O_WRONLY or O_RDWR): opened from the descriptor the file was
// created with, never by its name. -1 with errno set while the name has no file.
int ReopenPrivateFile(std::string_view name, int flags);

// The descriptor the private name's file was created with (-1 while it has none); it stays
// this module's to close.
int PrivateFileDescriptor(std::string_view name);

// Why the last private file went elsewhere than the runtime directory (a directory passed
// over, see CreatePrivateFile), or, when it could not be made, why not ("DIR: reason");
// else empty.
const std::string& PrivateFileNote();

// The private name's file was deleted: the name has none until it is created again.
void ForgetPrivateFile(std::string_view name);

// Removes the private name's file (its name only while the name is still that file's) and
// forgets it; false with errno ENOENT while it has none.
bool RemovePrivateFile(std::string_view name);

// Removes the file of every private name that has one: the end of a run, however it ended.
void RemovePrivateFiles();

// Back to the default: no write directory, no private names (for tests).
void ResetFilePlaces();

}  // namespace klv5
