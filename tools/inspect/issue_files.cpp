// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/inspect/issue_files.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/host/host_files.h"
#include "tools/formats/source_limits.h"
#include "unpack/lzhuf_decoder.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// The file of that name in the directory without regard to case, as the reader finds it: a
// regular file first; else whatever else stands under the name (a directory, a FIFO, a
// device), for the read to refuse by its kind.
std::optional<fs::path> FindNoCase(const std::string& dir, const std::string& name) {
  // With the error code, a directory that cannot be opened gives an iteration with no entries
  // instead of an exception.
  std::error_code ec;
  // The exact spelling comes first: where case matters, klv5.dat wins over a KLV5.DAT beside it.
  if (fs::is_regular_file(fs::path(dir) / name, ec)) return fs::path(dir) / name;
  std::optional<fs::path> other;
  // Only remembered, not returned: a directory named klv5.dat must still give way to a regular
  // file KLV5.DAT.
  if (fs::exists(fs::path(dir) / name, ec)) other = fs::path(dir) / name;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    // Only the entry's name is lowered, so the name asked for must be in lower case already. The
    // cast is needed because tolower is undefined for negative char values.
    for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (n != name) continue;
    if (e.is_regular_file(ec)) return e.path();
    if (!other && e.exists(ec)) other = e.path();
  }
  return other;
}

}  // namespace

std::optional<std::string> FindIssueFile(const std::string& dir, const std::string& name) {
  const auto found = FindNoCase(dir, name);
  if (!found) return std::nullopt;
  return found->string();
}

void ParseContentHeader(const std::vector<std::uint8_t>& content, ContentHeader& header, ArticleIndex& index) {
  // Both are cleared first, so content of any length will do: copy takes only the bytes that
  // exist, and whatever lies past the end keeps its cleared value.
  header = ContentHeader{};
  index.fill(0);
  auto copy = [&](std::size_t at, void* dst, std::size_t n) {
    if (at < content.size()) std::memcpy(dst, &content[at], std::min(n, content.size() - at));
  };
  copy(kMenuPageOffset, header.MenuPage.data(), header.MenuPage.size());
  copy(kMenuLastEntryOffset, header.MenuLastEntry.data(), header.MenuLastEntry.size());
  copy(kMenuTableOffset, header.MenuTable.data(), header.MenuTable.size());
  std::uint8_t raw[kArticleIndexBytes] = {};
  copy(kArticleIndexOffset, raw, sizeof raw);
  for (int k = 0; k < kArticleSlots; ++k) {
    const std::uint8_t* p = raw + k * 4;
    // Lowest byte first, whatever the host's own order: 10 27 00 00 (hex) gives 10000.
    index[std::size_t(k)] =
        std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
  }
}

std::optional<IssueFiles> ReadIssueFiles(const std::string& dir, std::string* error) {
  IssueFiles issue;
  const auto dat = FindNoCase(dir, "klv5.dat");
  if (!dat) {
    if (error) *error = dir + ": no klv5.dat";
    return std::nullopt;
  }
  std::vector<std::uint8_t> packed;
  if (!ReadRegularFile(dat->string(), packed, kPackedContentLimit).Report(error)) return std::nullopt;
  issue.packedSize = std::uint32_t(packed.size());
  const std::int64_t claimed = LzhufUnpackedLength(packed);
  // This stands before the decoding, so that a false length is refused before any unpacking. The
  // limit grows with the packed size, and 2^31 is refused outright. A negative length would fail
  // too, as it turns huge when unsigned.
  if (claimed >= (std::int64_t(1) << 31) || std::uint64_t(claimed) > packed.size() * kLzhufMaxExpansion) {
    if (error)
      *error = dat->string() + ": it claims to unpack to " + std::to_string(claimed) + " bytes, more than " +
               std::to_string(packed.size()) + " packed bytes can hold";
    return std::nullopt;
  }
  DecodeInput input;
  if (LzhufDecode(packed, issue.content, &input) != DecodeStatus::Ok) {
    if (error) *error = dat->string() + ": shorter than its 4-byte length";
    return std::nullopt;
  }
  // The decoder can return Ok although its input ran out, so the status alone does not show that
  // the file is whole.
  if (input.CutShort()) {
    // The reader refuses it: "Datafile damaged!".
    if (error) *error = dat->string() + ": damaged: " + CutShortFault(input, packed.size());
    return std::nullopt;
  }
  ParseContentHeader(issue.content, issue.header, issue.index);
  // Moved only now: the size and the messages above still needed the packed bytes.
  issue.packed = std::move(packed);
  // A missing module is no failure here; hasModule stays false for the caller to judge. One that
  // is there but cannot be read fails the whole issue.
  if (const auto s3m = FindNoCase(dir, "klv5.s3m")) {
    if (!ReadRegularFile(s3m->string(), issue.moduleImage, kModuleImageSourceLimit).Report(error)) return std::nullopt;
    issue.hasModule = true;
  }
  return issue;
}

}  // namespace klv5
