// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/article_saving.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "content/content_file.h"
#include "content/scratch_buffer.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/pc.h"
#include "services/put_string.h"

namespace klv5 {
namespace {

// Copies a byte range of the content stream into the first free of ten numbered save files and
// reports the outcome in a text box. SaveArticle tries names through ClaimName, whose result
// decides whether to try the next digit, give up or copy. An open file is handed back only with
// Ours.
enum class Claim { Taken, Ours, Refused };

// Claims a save name by creating it, never opening one that exists (in any case:
// KLVSAVE3.BIN takes klvsave3.bin).
Claim ClaimName(const std::string& name, std::FILE*& file) {
  file = DosCreateNew(name);
  if (file) return Claim::Ours;
  return errno == EEXIST ? Claim::Taken : Claim::Refused;
}

void DrawBox(const std::string& message) {
  const std::string edge(32, '\xC4');
  PutString(20, 12, 8, 0, "\xDA" + edge + "\xBF");
  PutString(20, 13, 8, 0, "\xB3");
  // Messages are 30 characters, filling columns 21 to 50; a shorter one would leave old screen
  // text before column 51.
  PutString(21, 13, 15, 0, message);
  PutString(51, 13, 8, 0, "  \xB3");
  PutString(20, 14, 8, 0, "\xC0" + edge + "\xD9");
}

}  // namespace

void SaveArticle(std::uint32_t start, std::uint32_t end) {
  // Another run on the same folder may save at the same moment: the name is claimed and the
  // file written while this one has the folder to itself.
  const SharedFolderHold hold;
  std::string name = "klvsave0.bin";
  std::FILE* file = nullptr;
  Claim claim = Claim::Taken;
  for (char digit = '0'; digit <= '9' && claim == Claim::Taken; ++digit) {
    name[7] = digit;
    claim = ClaimName(name, file);
  }
  if (claim == Claim::Taken) {
    DrawBox("   error: too many savefiles   ");
    return;
  }
  if (claim == Claim::Refused) {
    DrawBox("  error: can't write savefile  ");
    return;
  }
  DrawBox("  Article Saved (" + name + ")");

  std::uint8_t* line = ScratchBuffer();
  bool ok = true;
  std::fseek(ContentStream(), long(start), SEEK_SET);
  for (std::uint32_t pos = start; pos < end && ok; pos += kArticleLineBytes) {
    // A line that cannot be read fails the save as a write does: no file of made-up lines.
    ok = std::fread(line, 1, kArticleLineBytes, ContentStream()) == kArticleLineBytes &&
         DosWrite(file, {line, kArticleLineBytes});
  }
  if (!DosClose(file)) ok = false;
  if (!ok) {
    DosDelete(name);
    DrawBox("  error: can't write savefile  ");
  }
}

}  // namespace klv5
