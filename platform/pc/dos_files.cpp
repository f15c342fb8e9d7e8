// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/pc/dos_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>

namespace klv5 {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string DosFileName(std::string_view name) {
  const std::string wanted(name);
  if (IsRegularFile(wanted)) return wanted;
  const std::string lower = Lower(name);
  std::string found;
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* e = ::readdir(dir)) {
      if (Lower(e->d_name) == lower && IsRegularFile(e->d_name)) {
        // Several spellings of one name: keep the first in sorted order, so the choice
        // does not depend on the order the directory lists them in.
        if (found.empty() || std::string(e->d_name) < found) found = e->d_name;
      }
    }
    ::closedir(dir);
  }
  return found.empty() ? lower : found;
}

std::FILE* DosOpen(std::string_view name, const char* mode) { return std::fopen(DosFileName(name).c_str(), mode); }

std::optional<std::uint32_t> DosFileSize(std::string_view name) {
  struct stat st {};
  if (::stat(DosFileName(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return std::uint32_t(st.st_size);
}

std::uint32_t FileSizeByName(std::string_view name) { return DosFileSize(name).value_or(0); }

bool DosDelete(std::string_view name) { return std::remove(DosFileName(name).c_str()) == 0; }

bool DosFileExists(std::string_view name) { return DosFileSize(name).has_value(); }

}  // namespace klv5
