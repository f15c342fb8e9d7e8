// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's file operations, with the host's errors mapped to the kit's codes as the DOS
// ones are, and the klv5.cfg configuration file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <string>

#include "platform/pc/dos_files.h"
#include "platform/pc/host_files.h"
#include "platform/sound/sound_kit.h"

namespace klv5 {
namespace {

// Gives the kit numbered file handles over POSIX descriptors and keeps the sound settings in a
// small binary file. SoundFileOpen records each descriptor in this set, and the size, read, write
// and close calls refuse a handle that is not in it. Host errors pass through SoundErrnoCode, with
// reads and writes putting their own code in place of the undefined one. SoundLoadConfig is built
// on these handle calls, while SoundSaveConfig builds the whole image in memory and hands it to
// WriteFileAtomically.
std::set<int>& OpenFiles() {
  static std::set<int> files;
  return files;
}

// Keeps the calls off descriptors the kit did not open: handle 1, normally the process's standard
// output, is refused unless SoundFileOpen itself returned it.
bool Known(int handle) { return OpenFiles().count(handle) != 0; }

}  // namespace

// `writing` matters only for the disk-full group: ENOSPC gives kSoundDiskFull from a write and
// kSoundUndefined from an open or a read.
std::uint16_t SoundErrnoCode(int error, bool writing) {
  switch (error) {
    case ENOENT: case ENOTDIR: return kSoundFileNotFound;
    case EMFILE: case ENFILE: return kSoundTooManyFiles;
    case EACCES: case EPERM: case EROFS: case ETXTBSY: return kSoundAccessDenied;
    case EBADF: return kSoundInvalidFileHandle;
    case ENOMEM: return kSoundOutOfMemory;
    case EEXIST: return kSoundFileExists;
    case ENOSPC: case EDQUOT: case EFBIG:
      if (writing) return kSoundDiskFull;
      return kSoundUndefined;
    default: return kSoundUndefined;
  }
}

// Mode 2 creates the file or empties an existing one; mode 3 needs the file to exist already, as
// it lacks O_CREAT. *handle is set only on success.
std::uint16_t SoundFileOpen(std::string_view name, int mode, int* handle) {
  int flags;
  switch (mode) {
    case 1: flags = O_RDONLY; break;
    case 2: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 3: flags = O_RDWR; break;
    default: return kSoundInvalidArguments;
  }
  // Writing goes where the DOS layer puts written files, and never through a link.
  const bool writing = mode != 1;
  const std::string path = writing ? DosWritePath(name) : DosFileName(name);
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | (writing ? O_NOFOLLOW : 0), 0666);
  if (fd < 0) return SoundErrnoCode(errno, false);
  OpenFiles().insert(fd);
  *handle = fd;
  return kSoundOk;
}

std::uint16_t SoundFileSize(int handle, std::uint32_t* size) {
  if (!Known(handle)) return kSoundInvalidFileHandle;
  const off_t here = ::lseek(handle, 0, SEEK_CUR);
  if (here < 0) return SoundErrnoCode(errno, false);
  const off_t end = ::lseek(handle, 0, SEEK_END);
  if (end < 0) return SoundErrnoCode(errno, false);
  // Puts the position back, or the next read would start at the end of the file.
  if (::lseek(handle, here, SEEK_SET) < 0) return SoundErrnoCode(errno, false);
  *size = std::uint32_t(end);
  return kSoundOk;
}

std::uint16_t SoundFileRead(int handle, void* buffer, std::uint32_t count) {
  if (!Known(handle)) return kSoundInvalidFileHandle;
  auto* p = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    const std::size_t piece = count < kSoundFilePiece ? count : kSoundFilePiece;
    ssize_t got;
    do got = ::read(handle, p, piece);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
      const std::uint16_t code = SoundErrnoCode(errno, false);
      return code == kSoundUndefined ? kSoundReadFailed : code;
    }
    // The caller asked for exactly `count` bytes, so a short piece is an error, although the bytes
    // that did arrive are already in the buffer.
    if (std::size_t(got) < piece) return kSoundUnexpectedEof;
    p += got;
    count -= std::uint32_t(got);
  }
  return kSoundOk;
}

std::uint16_t SoundFileWrite(int handle, const void* buffer, std::uint32_t count) {
  if (!Known(handle)) return kSoundInvalidFileHandle;
  auto* p = static_cast<const std::uint8_t*>(buffer);
  while (count > 0) {
    const std::size_t piece = count < kSoundFilePiece ? count : kSoundFilePiece;
    ssize_t put;
    do put = ::write(handle, p, piece);
    while (put < 0 && errno == EINTR);
    if (put < 0) {
      const std::uint16_t code = SoundErrnoCode(errno, true);
      return code == kSoundUndefined ? kSoundWriteFailed : code;
    }
    if (std::size_t(put) < piece) return kSoundDiskFull;
    p += put;
    count -= std::uint32_t(put);
  }
  return kSoundOk;
}

std::uint16_t SoundFileClose(int handle) {
  if (!Known(handle)) return kSoundInvalidFileHandle;
  // Forgotten before the close, so that a failed close cannot leave a stale number that the host
  // may hand out again.
  OpenFiles().erase(handle);
  if (::close(handle) != 0) return SoundErrnoCode(errno, true) == kSoundUndefined ? kSoundWriteFailed
                                                                                  : SoundErrnoCode(errno, true);
  return kSoundOk;
}

// --- klv5.cfg ------------------------------------------------------------------------

namespace {

// The order of the cases is the file's layout: field i sits at bytes 2i and 2i+1. Loading and
// saving both go through here, so a new order would load existing files into the wrong fields.
std::int16_t* ConfigField(SoundSettings& s, int i) {
  switch (i) {
    case 0: return &s.device;
    case 1: return &s.cardType;
    case 2: return &s.port;
    case 3: return &s.irq;
    case 4: return &s.dma;
    case 5: return reinterpret_cast<std::int16_t*>(&s.mixRate);
    default: return &s.outputMode;
  }
}

}  // namespace

std::uint16_t SoundLoadConfig(std::string_view name) {
  int f;
  if (std::uint16_t code = SoundFileOpen(name, 1, &f)) return code;
  // Filled as a copy, so a short or invalid file leaves the live settings alone. With 13 bytes,
  // six words load and the seventh read fails with kSoundUnexpectedEof.
  SoundSettings loaded = TheSoundSettings();
  for (int i = 0; i < 7; ++i) {
    std::uint8_t word[2];
    if (std::uint16_t code = SoundFileRead(f, word, 2)) {
      SoundFileClose(f);
      return code;
    }
    *ConfigField(loaded, i) = std::int16_t(word[0] | (word[1] << 8));
  }
  if (std::uint16_t code = SoundFileClose(f)) return code;
  // A saved configuration names a device of the table (or detection) and a real rate.
  if (loaded.device < -1 || loaded.device >= kDeviceCount || loaded.mixRate == 0) return kSoundInvalidArguments;
  TheSoundSettings() = loaded;
  return kSoundOk;
}

std::uint16_t SoundSaveConfig(std::string_view name) {
  SoundSettings& s = TheSoundSettings();
  std::uint8_t bytes[14];
  for (int i = 0; i < 7; ++i) {
    const auto v = std::uint16_t(*ConfigField(s, i));
    // Low byte first on any host: a rate of 44100 (AC44h) becomes 44h at byte 10 and ACh at byte
    // 11.
    bytes[2 * i] = std::uint8_t(v);
    bytes[2 * i + 1] = std::uint8_t(v >> 8);
  }
  const FileResult saved = WriteFileAtomically(DosWritePath(name), bytes, {.sync = true});
  if (saved) return kSoundOk;
  // A directory under the name cannot be replaced by a file: DOS denies the access.
  if (saved.error == EISDIR) return kSoundAccessDenied;
  // A file that cannot be created fails as an open does; after that, as a write.
  if (saved.step == FileStep::Open) return SoundErrnoCode(saved.error, false);
  const std::uint16_t code = SoundErrnoCode(saved.error, true);
  return code == kSoundUndefined ? kSoundWriteFailed : code;
}

}  // namespace klv5
