// SPDX-License-Identifier: GPL-2.0-or-later
// The kit's file operations, with the host's errors mapped to the kit's codes as the DOS
// ones are, and the klv5.cfg configuration file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/dos/dos_files.h"
#include "platform/host/host_files.h"
#include "platform/sound_kit/sound_kit.h"

namespace klv5 {
namespace {

// The open handles and the names they were opened by.
std::map<int, std::string>& OpenFiles() {
  static std::map<int, std::string> files;
  return files;
}

bool Known(int handle) { return OpenFiles().count(handle) != 0; }

struct Problem {
  std::uint16_t code = kSoundOk;
  std::string text;
};

Problem& FileProblem() {
  static Problem problem;
  return problem;
}

// Notes the host's reason for a failed operation on the file of `handle`; returns `code`.
std::uint16_t NoteProblem(int handle, std::uint16_t code, const std::string& reason) {
  const auto it = OpenFiles().find(handle);
  if (it != OpenFiles().end()) SoundNoteFileProblem(code, it->second + ": " + reason);
  return code;
}

// The kit's code for a name that OpenRegularFile refused: as DOS answers an open of a
// directory, "Access denied"; anything else that is not a file cannot be opened.
std::uint16_t RefusedOpenCode(const FileResult& r) {
  if (r.step != FileStep::Size) return SoundErrnoCode(r.error, false);
  return r.error == EISDIR ? kSoundAccessDenied : kSoundOpenFailed;
}

}  // namespace

std::string SoundFileProblem(std::uint16_t code) {
  return code == FileProblem().code ? FileProblem().text : std::string();
}

void SoundNoteFileProblem(std::uint16_t code, std::string text) {
  FileProblem() = text.empty() ? Problem{} : Problem{code, std::move(text)};
}

std::uint16_t SoundErrnoCode(int error, bool writing) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return kSoundFileNotFound;
    case EMFILE:
    case ENFILE: return kSoundTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return kSoundAccessDenied;
    case EBADF: return kSoundInvalidFileHandle;
    case ENOMEM: return kSoundOutOfMemory;
    case EEXIST: return kSoundFileExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      if (writing) return kSoundDiskFull;
      return kSoundUndefined;
    default: return kSoundUndefined;
  }
}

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
  const std::string path = writing ? DosWritePath(name) : DosReadName(name);
  int fd;
  if (!writing) {
    // Only a regular file is opened for reading: a FIFO is not waited on, a device not woken.
    std::uint64_t size;
    const FileResult opened = OpenRegularFile(path, {}, &fd, &size);
    if (!opened) {
      const std::uint16_t code = RefusedOpenCode(opened);
      SoundNoteFileProblem(code, opened.message);
      return code;
    }
    SoundNoteFileProblem(kSoundOk, {});
  } else {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return SoundErrnoCode(errno, false);
  }
  OpenFiles().emplace(fd, path);
  *handle = fd;
  return kSoundOk;
}

std::uint16_t SoundFileSize(int handle, std::uint32_t* size) {
  if (!Known(handle)) return kSoundInvalidFileHandle;
  const off_t here = ::lseek(handle, 0, SEEK_CUR);
  const off_t end = here < 0 ? here : ::lseek(handle, 0, SEEK_END);
  if (end < 0 || ::lseek(handle, here, SEEK_SET) < 0) {
    const int error = errno;
    return NoteProblem(handle, SoundErrnoCode(error, false), std::strerror(error));
  }
  // The size is 32-bit, as on the PC: 4 GiB or more reads as the largest size, not wrapped.
  *size = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(end), 0xFFFFFFFFu));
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
      const int error = errno;
      const std::uint16_t code = SoundErrnoCode(error, false);
      return NoteProblem(handle, code == kSoundUndefined ? kSoundReadFailed : code, std::strerror(error));
    }
    if (std::size_t(got) < piece) {
      const off_t at = ::lseek(handle, 0, SEEK_CUR);
      const std::string reason =
          at < 0 ? std::string("the file ends early") : "the file ends after " + std::to_string(at) + " bytes";
      return NoteProblem(handle, kSoundUnexpectedEof, reason);
    }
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
  OpenFiles().erase(handle);
  if (::close(handle) != 0)
    return SoundErrnoCode(errno, true) == kSoundUndefined ? kSoundWriteFailed : SoundErrnoCode(errno, true);
  return kSoundOk;
}

// --- klv5.cfg ------------------------------------------------------------------------

namespace {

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
  const std::string path = DosFileName(name);
  std::uint32_t size = 0;
  if (std::uint16_t code = SoundFileSize(f, &size)) {
    SoundFileClose(f);
    return code;
  }
  if (size > kSoundConfigLimit) {
    SoundFileClose(f);
    SoundNoteFileProblem(kSoundInvalidArguments, path + ": larger than " + SizeText(kSoundConfigLimit) +
                                                     ", the limit for a sound configuration (of " +
                                                     std::to_string(kSoundConfigBytes) + " bytes)");
    return kSoundInvalidArguments;
  }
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
  if (loaded.device < -1 || loaded.device >= kDeviceCount) {
    SoundNoteFileProblem(kSoundInvalidArguments, path + ": sound device " + std::to_string(loaded.device) +
                                                     " is not one of the kit's (-1 to " +
                                                     std::to_string(kDeviceCount - 1) + ")");
    return kSoundInvalidArguments;
  }
  if (loaded.mixRate == 0) {
    SoundNoteFileProblem(kSoundInvalidArguments, path + ": a mixing rate of 0 Hz");
    return kSoundInvalidArguments;
  }
  TheSoundSettings() = loaded;
  return kSoundOk;
}

std::uint16_t SoundSaveConfig(std::string_view name) {
  SoundSettings& s = TheSoundSettings();
  std::uint8_t bytes[14];
  for (int i = 0; i < 7; ++i) {
    const auto v = std::uint16_t(*ConfigField(s, i));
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
