// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/module_source.h"

#include <cstring>
#include <string_view>

#include "music/module_image.h"
#include "music/s3m_layout.h"
#include "platform/host/host_files.h"
#include "tools/formats/module_import.h"
#include "tools/formats/source_limits.h"

namespace klv5 {

// Recognizes a music file by its signature bytes and turns it into a module image, or explains why
// it can't. ReadModuleSource drives the rest: it reads the file, asks DetectTrackerFormat for its
// type, then runs the matching import or checks the bytes as a ready image. OtherTrackerFormat and
// OtherTrackerFault serve only files that DetectTrackerFormat does not know, so that an XM or IT
// module gets its own message.
TrackerFormat DetectTrackerFormat(const std::vector<std::uint8_t>& f) {
  if (f.size() >= s3m::kSignature + 4 && std::memcmp(&f[s3m::kSignature], "SCRM", 4) == 0) return TrackerFormat::S3m;
  if (f.size() >= 4 && std::memcmp(f.data(), "MTM", 3) == 0) return TrackerFormat::Mtm;
  if (f.size() >= 1084 && ModTagChannels(&f[1080]) > 0) return TrackerFormat::Mod;
  return TrackerFormat::None;
}

std::optional<std::string> OtherTrackerFormat(const std::vector<std::uint8_t>& f) {
  const auto starts = [&](std::string_view tag, std::size_t at = 0) {
    // The length test comes first, so a file shorter than the tag is never read past its end.
    return f.size() >= at + tag.size() && std::memcmp(&f[at], tag.data(), tag.size()) == 0;
  };
  if (starts("Extended Module: ")) return "XM";
  if (starts("IMPM")) return "IT";
  return std::nullopt;
}

std::string OtherTrackerFault(const std::string& format) {
  return "an " + format +
         " module, a type the issue cannot hold: its music must be an S3M, MOD or MTM module, "
         "or a module image (convert the module to S3M, MOD or MTM in a tracker)";
}

std::optional<std::vector<std::uint8_t>> ReadModuleSource(const std::string& path, std::string* error,
                                                          std::string* warning) {
  // Cleared before anything can fail, so an early return leaves no old text behind.
  if (warning) warning->clear();
  std::vector<std::uint8_t> file;
  // The type is unknown until the bytes are in, so the larger tracker limit applies here, and the
  // limit for an image is tested further down.
  if (!ReadRegularFile(path, file, kTrackerModuleLimit).Report(error)) return std::nullopt;
  std::vector<std::uint8_t> image;
  std::string why;
  bool ok = true;
  ImportNotes notes;
  const TrackerFormat format = DetectTrackerFormat(file);
  switch (format) {
    case TrackerFormat::S3m: ok = ImportS3m(file, &image, &why, &notes); break;
    case TrackerFormat::Mod: ok = ImportMod(file, &image, &why, &notes); break;
    case TrackerFormat::Mtm: ok = ImportMtm(file, &image, &why, &notes); break;
    case TrackerFormat::None:
      // Asked before the image check, whose message would not name the format or suggest
      // converting it.
      if (const auto other = OtherTrackerFormat(file)) {
        why = OtherTrackerFault(*other);
        ok = false;
        break;
      }
      // Moving is fine here: `file` is read again only for a tracker format, which this case is
      // not.
      image = std::move(file);
      if (image.size() > kModuleImageLimit) {
        why = "larger than " + SizeText(kModuleImageLimit) + ", the limit for a module image";
        ok = false;
      } else if (!CheckModuleImage(image.data(), image.size(), &why)) {
        why = "not music the issue can hold: neither an S3M, MOD or MTM module nor a module image (" + why + ")";
        ok = false;
      }
      break;
  }
  if (!ok) {
    if (error) *error = path + ": " + why;
    return std::nullopt;
  }
  if (format != TrackerFormat::None && warning) {
    if (const auto differs = TrackerDifference(file, notes)) *warning = path + ": " + *differs;
  }
  return image;
}

}  // namespace klv5
