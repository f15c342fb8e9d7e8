// SPDX-License-Identifier: GPL-2.0-or-later
// Tracker files to module images and back: S3M (patterns kept as they are), 31-sample MOD
// (patterns packed by channel) and MTM (one track a pattern slot). Samples become unsigned
// 8-bit mono, delta-coded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klv5 {

// Whether an import kept everything the renderer hears (no 16-bit or stereo sample made
// 8-bit mono, no period off the note scale, no setting the image has no room for); `why`
// names the first loss.
struct ImportNotes {
  bool exact = true;
  std::string why;
};

// The image of an S3M or MOD file; false with a message naming what is refused. `notes`,
// when given, gets what the import lost.
bool ImportModule(const std::vector<std::uint8_t>& tracker, std::vector<std::uint8_t>* image, std::string* error,
                  ImportNotes* notes = nullptr);
bool ImportS3m(const std::vector<std::uint8_t>& s3m, std::vector<std::uint8_t>* image, std::string* error,
               ImportNotes* notes = nullptr);
bool ImportMod(const std::vector<std::uint8_t>& mod, std::vector<std::uint8_t>* image, std::string* error,
               ImportNotes* notes = nullptr);
// MTM: each pattern slot's track (64 rows of 3 bytes) becomes one image pattern, empty
// tracks a pattern of length 0.
bool ImportMtm(const std::vector<std::uint8_t>& mtm, std::vector<std::uint8_t>* image, std::string* error,
               ImportNotes* notes = nullptr);

// The channels a MOD file's tag at offset 1080 says it has ("M.K.", "FLT8", "6CHN", "12CH"
// and the others trackers wrote), or 0 for four bytes that are no tag: the one list of MOD
// tags that the toolkit knows, for telling a MOD apart as for reading it.
int ModTagChannels(const std::uint8_t* tag);

// The tracker an S3M's version word (Cwt/v) names: "Impulse Tracker 2.14" for 3214h.
std::string S3mTrackerName(std::uint16_t version);

// What the image of `tracker` cannot keep of how its tracker plays it, in a sentence naming
// the tracker (the import's losses in `notes`, and tracker rules the image has no room
// for), or nothing when it keeps all of it.
std::optional<std::string> TrackerDifference(const std::vector<std::uint8_t>& tracker, const ImportNotes& notes);

// The tracker file of a module image (it is checked first; false with the fault).
bool ExportModule(const std::vector<std::uint8_t>& image, std::vector<std::uint8_t>* tracker, std::string* error);

}  // namespace klv5
