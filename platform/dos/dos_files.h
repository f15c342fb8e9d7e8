// SPDX-License-Identifier: GPL-2.0-or-later
// The fixed file names in the current directory, looked up as DOS would: without
// regard to case, since issues copied from DOS media carry upper-case names (KLV5.DAT).
// Every name goes through the places of dos_file_places.h: a private name is the run's own
// file, and with a write directory set, a name is looked up there first and written there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/dos_file_places.h"
#include "platform/host/host_files.h"

namespace klv5 {

// The host path of the existing regular file that matches `name` without regard to case
// (the exact name wins when several match), in the write directory and then the current
// one; otherwise the path a new file of that name gets, in lower case. For a private name,
// its file's path (empty while it has none, which opens nothing).
std::string DosFileName(std::string_view name);

// The name to read `name` by: DosFileName's when a regular file matches; else, when nothing
// stands under that name, another entry that matches without regard to case (a directory,
// a FIFO, a device), so that a read can refuse it for what it is ("KLV5.DAT: a directory,
// not a regular file") rather than find nothing.
std::string DosReadName(std::string_view name);

// The host path that writing `name` goes to: the matching file in the write directory (or,
// without one, in the current directory), else its lower-case name there; the write
// directory is made when missing. A private name's file is created when it has none yet
// (an empty string with errno set when that fails).
std::string DosWritePath(std::string_view name);

// fopen through DosFileName (reading: see DosOpenForReading for a refusing open); for writing (a mode with w, a or +),
// through DosWritePath: that creates a lower-case name unless a file of that name in any case already exists, which is
// then the file. A directory is never opened, as DOS opens none (EISDIR). Writing never follows a link and never opens
// anything but a regular file (a FIFO or a device fails with EACCES, as DOS refuses them).
std::FILE* DosOpen(std::string_view name, const char* mode);

// The size of the named file from its directory entry, or nothing when there is none.
std::optional<std::uint64_t> DosFileSize(std::string_view name);

// FileSizeByName: the 32-bit size, 0 for a file that does not exist. A file of 4 GiB or more
// has 0xFFFFFFFF, as large as the PC can say, never its size modulo 4 GiB.
std::uint32_t FileSizeByName(std::string_view name);

// Opens the named regular file (by DosReadName) for reading through OpenRegularFile: a directory, FIFO or
// device under the name, or a file over the limit, is refused without being read, and
// nothing waits. Nullptr on failure, with the reason in *why ("klv5.dat: a FIFO, not a
// regular file"); *size, when asked for, gets the file's 64-bit size.
std::FILE* DosOpenForReading(std::string_view name, FileResult* why, const SizeLimit& limit = {},
                             std::uint64_t* size = nullptr);

// Deletes the named file: a private name's file, else the match in the write directory (or,
// without one, in the current directory).
bool DosDelete(std::string_view name);
bool DosFileExists(std::string_view name);

// Creates `name` as a new file (under its lower-case name) open for writing, as DOS's
// create-new does: a file of that name in any case, or anything at all under the new name
// (a link included, even a dangling one), makes it fail with errno EEXIST. Nothing that
// exists is ever opened. Nullptr with errno set on failure.
std::FILE* DosCreateNew(std::string_view name);

// Writes all of `bytes` to a file from DosOpen or DosCreateNew; false when not all went.
bool DosWrite(std::FILE* file, std::span<const std::uint8_t> bytes);

// Closes a file from DosOpen or DosCreateNew; false when its last bytes could not be written.
bool DosClose(std::FILE* file);

// The last out.size() bytes of the named file; false when it is shorter, missing or cannot
// be read.
bool DosReadTail(std::string_view name, std::span<std::uint8_t> out);

// The payload a build appended to the running program's own file (see executable_payload.h),
// out.size() bytes; false when there is none.
bool DosReadOwnPayload(std::span<std::uint8_t> out);

// The named file is deleted should the run crash, until DosKeepOnCrash; one file at a time.
void DosRemoveOnCrash(std::string_view name);
void DosKeepOnCrash();

}  // namespace klv5
