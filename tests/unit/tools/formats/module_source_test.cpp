// SPDX-License-Identifier: GPL-2.0-or-later
// MOD files are told by their tag, from the one list that the importer reads them by.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/formats/file_signature.h"
#include "tools/formats/module_import.h"
#include "tools/formats/module_source.h"

namespace klv5 {
namespace {

// Builds a zero-filled file with a four-byte tag at offset 1080 and checks that tag lookup, format
// detection and the file description agree about it, for known tags and unknown ones alike.
std::vector<std::uint8_t> ModWithTag(const char* tag) {
  std::vector<std::uint8_t> f(2048, 0);
  std::memcpy(&f[1080], tag, 4);
  return f;
}

TEST(ModTags, DetectionKnowsEveryTagTheImporterReads) {
  struct Case {
    const char* tag;
    int channels;
  };
  const Case cases[] = {{"M.K.", 4},  {"M!K!", 4}, {"FLT4", 4}, {"4CHN", 4}, {"6CHN", 6}, {"8CHN", 8},
                        {"FLT8", 8},  {"CD81", 8}, {"OKTA", 8}, {"OCTA", 8}, {"2CHN", 2}, {"10CH", 10},
                        {"32CH", 32}, {"ABCD", 0}, {"0CHN", 0}, {"M.K ", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const auto file = ModWithTag(c.tag);
    // Zero channels means the tag is not recognised.
    EXPECT_EQ(ModTagChannels(&file[1080]), c.channels);
    EXPECT_EQ(DetectTrackerFormat(file), c.channels > 0 ? TrackerFormat::Mod : TrackerFormat::None);
    // The zero bytes make even the unknown-tag files non-text, so a description must exist; only
    // its wording tells the two groups apart.
    const auto what = DescribeNonText(file, 0);
    ASSERT_TRUE(what);
    EXPECT_EQ(*what == "a MOD module", c.channels > 0) << *what;
  }
}

}  // namespace
}  // namespace klv5
