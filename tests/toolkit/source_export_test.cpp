// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack export --format=source and back: issues made three ways (the toolkit's content
// writer, klvpack build, and a content file laid out byte by byte here) become sources that
// build the same content file and module image, and the same music out of the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "music/module_import.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tools/ansi_art.h"
#include "tools/content_patch.h"
#include "tools/indexed_picture.h"
#include "tools/issue_files.h"
#include "tools/issue_names.h"
#include "tools/lzhuf_encoder.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunProcess;
using test::TempDir;

void Put(std::vector<std::uint8_t>& f, std::size_t at, const std::string& bytes) {
  std::memcpy(&f[at], bytes.data(), bytes.size());
}
void Put32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// A 31-sample MOD of one pattern: a looped square wave at C-2 on the first row.
std::vector<std::uint8_t> SquareWaveMod() {
  std::vector<std::uint8_t> mod(1084, 0);
  Put(mod, 0, "square wave");
  const std::size_t sample = 20;
  Put(mod, sample, "square");
  mod[sample + 23] = 16;  // 16 words long
  mod[sample + 25] = 64;  // full volume
  mod[sample + 29] = 16;  // the whole sample loops
  mod[950] = 1;           // one song position
  Put(mod, 1080, "M.K.");
  std::vector<std::uint8_t> pattern(1024, 0);
  pattern[0] = 0x01, pattern[1] = 0xAC, pattern[2] = 0x10;  // sample 1, period 428
  mod.insert(mod.end(), pattern.begin(), pattern.end());
  for (int i = 0; i < 32; ++i) mod.push_back(std::uint8_t(i < 16 ? 0x50 : 0xB0));
  return mod;
}

// A content file laid out here byte by byte, as another program might write one: a lead
// with a signature; every menu slot first filled with bytes, so that text stands after the
// fields' closing 0 bytes and in the unused entries; a label of 40 bytes with no 0 byte; an
// entry of an unknown kind, one with a column of its own; unreached menus with targets past
// the end, a last entry of -5 and one of 14; articles whose hidden last line is not blank,
// one that is not whole lines, an empty one and one no entry opens; bytes between the
// articles and the tail; palette components above 63; and cells of every character and
// attribute, controls too, with an escape before a '['. With `unordered` the records start
// with bytes no article holds and the index slots after the last article drop back to the
// first record: the articles do not follow each other as the build lays them out.
std::vector<std::uint8_t> HandMadeContent(bool unordered) {
  std::vector<std::vector<std::uint8_t>> articles(4);
  auto lines = [](int n, std::uint8_t attr, char tag) {
    std::vector<std::uint8_t> a;
    for (int i = 0; i < n * 80; ++i) a.push_back(std::uint8_t(i % 80 < 10 ? tag : ' ')), a.push_back(attr);
    return a;
  };
  articles[0] = lines(20, 0x1E, 'a');
  articles[1] = lines(17, 0x4F, 'b');
  articles[1].insert(articles[1].end(), 37, 0x55);
  articles[3] = lines(30, 0x07, 'd');
  const std::vector<std::uint8_t> gap(50, 0xEE), lead(unordered ? 64 : 0, 0xDD);
  std::size_t recordBytes = gap.size() + lead.size();
  for (const auto& a : articles) recordBytes += a.size();
  std::vector<std::uint8_t> f(kArticleRecordsOffset + recordBytes + kTailBytes, 0);
  Put(f, 0, "HANDMADE ISS\x1a");
  for (std::size_t i = kMenuTableOffset; i < kContentHeaderBytes; ++i) f[i] = std::uint8_t('A' + i % 26);
  const std::int8_t pages[kMenuCount] = {1, 2, 3, 7, 0, 9}, last[kMenuCount] = {3, 2, 1, 0, -5, 14};
  for (int m = 0; m < kMenuCount; ++m) f[kMenuPageOffset + std::size_t(m)] = std::uint8_t(pages[m]),
                                       f[kMenuLastEntryOffset + std::size_t(m)] = std::uint8_t(last[m]);
  auto entry = [&](int m, int i, std::uint8_t kind, std::uint8_t target, const std::string& label,
                   const std::string& info, int column, int row) {
    const std::size_t at = kMenuTableOffset + std::size_t(m) * kMenuBytes + std::size_t(i) * kMenuEntryBytes;
    f[at + entry::kKind] = kind;
    f[at + entry::kTarget] = target;
    Put(f, at + entry::kInfoLine1, info + std::string(1, '\0'));
    Put(f, at + entry::kInfoLine2, std::string(1, '\0'));
    Put(f, at + entry::kLabelNormal, label.size() < 40 ? label + std::string(1, '\0') : label);
    Put(f, at + entry::kLabelSelected, "|15|17" + label.substr(0, 30) + std::string(1, '\0'));
    f[at + entry::kColumn] = std::uint8_t(column);
    f[at + entry::kRow] = std::uint8_t(row);
  };
  entry(0, 0, kKindFramedArticle, 0, "|14|16 A framed article", "|11by hand", 10, 5);
  entry(0, 1, kKindSubmenu, 1, "|14|16 A submenu", "", 10, 6);
  entry(0, 2, kKindFullScreenArticle, 3, "|14|16 Full screen, forty bytes long. x ", "\x01\x02 card suits \x03\x04", 10, 7);
  entry(0, 3, kKindInert, 0, "|08|16 Esc leaves", "", 10, 8);
  entry(1, 0, kKindFramedArticle, 1, "|10|16 Not whole lines", "", 12, 3);
  entry(1, 1, 7, 3, "|10|16 A kind of its own", "", 20, 4);
  entry(1, 2, kKindInert, 0, "", "", 20, 5);
  entry(2, 0, kKindFramedArticle, 60, " Past the articles", "", 5, 24);
  entry(2, 1, kKindFullScreenArticle, 2, " The empty one", "", 5, 25);
  for (int i = 0; i <= 14; ++i) entry(5, i, kKindSubmenu, std::uint8_t(i % 2 ? 9 : 5), " Around", "", 1, 3 + i);
  for (int p = 1; p <= kPageCount; ++p) {
    for (std::size_t c = 0; c < 2000; ++c) {
      f[PageOffset(p) + 2 * c] = std::uint8_t(c * 7 + std::size_t(p));
      f[PageOffset(p) + 2 * c + 1] = std::uint8_t(c * 3 + std::size_t(p) * 11);
    }
    Put(f, PageOffset(p) + 100, std::string("\x1b\x70[\x70", 4));  // an escape, then a '[' in the same colours
  }
  std::size_t at = kArticleRecordsOffset;
  std::memcpy(&f[at], lead.data(), lead.size());
  at += lead.size();
  for (int k = 0; k < kArticleSlots; ++k) {
    Put32(f, kArticleIndexOffset + std::size_t(k) * 4, std::uint32_t(unordered && k > 4 ? kArticleRecordsOffset : at));
    if (k < 4) {
      std::memcpy(&f[at], articles[std::size_t(k)].data(), articles[std::size_t(k)].size());
      at += articles[std::size_t(k)].size();
    }
  }
  std::memcpy(&f[at], gap.data(), gap.size());
  const std::size_t tail = f.size() - kTailBytes;
  for (std::size_t i = tail; i < f.size(); ++i) f[i] = std::uint8_t(i * 13 + (i >> 9));
  return f;
}

// The data chunk of a WAV file, from its 44-byte header on.
std::string WavData(const fs::path& wav) {
  const std::string bytes = ReadFile(wav);
  return bytes.size() > 44 ? bytes.substr(44) : "";
}

int LoudSamples(const std::string& data) {
  int loud = 0;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const int s = std::int16_t(std::uint8_t(data[i]) | (std::uint8_t(data[i + 1]) << 8));
    if (s > 1000 || s < -1000) ++loud;
  }
  return loud;
}

struct RoundTripCase {
  const char* name;
  std::function<void(const fs::path&)> make;  // writes klv5.dat and klv5.s3m into the folder
  std::vector<std::string> files;             // some of the files the export must name so
  std::vector<std::string> patchKinds;        // the kinds of content patch line it must have
  std::vector<std::string> noPatchKinds;      // and must not
};

class SourceRoundTrip : public ::testing::TestWithParam<RoundTripCase> {
 protected:
  TempDir dir_{"roundtrip"};
};

// The music out of the reader in the issue folder: the Sound Blaster, 22,050 Hz, for six
// seconds of its clock.
std::string ReaderMusic(const fs::path& issue) {
  std::string error;
  EXPECT_TRUE(test::WriteFileBytes((issue / "klv5.cfg").string(), test::SoundConfigBytes(3, -1, -1, -1, -1, 22050, 10),
                                   &error))
      << error;
  std::ofstream(issue / "script.txt") << "wait 6\nkey Esc\n";
  const auto r = RunProcess(KLV5_READER, {"--display=headless", "--script=script.txt", "--audio-out=music.wav"}, issue);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return WavData(issue / "music.wav");
}

TEST_P(SourceRoundTrip, SourcesBuildTheSameContentAndMusic) {
  const RoundTripCase& c = GetParam();
  const fs::path issue = dir_ / "issue", src = dir_ / "src", out = dir_ / "out";
  fs::create_directories(issue);
  c.make(issue);
  const auto exported = RunProcess(KLVPACK, {"export", "--format=source", issue.string(), src.string()}, dir_.path());
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  for (const std::string& f : c.files) {
    EXPECT_TRUE(fs::exists(src / f)) << f;
    EXPECT_NE(exported.out.find((src / f).string() + "\n"), std::string::npos) << f << " not listed";
  }
  const auto built = RunProcess(KLVPACK, {"build", src.string(), out.string()}, dir_.path());
  ASSERT_EQ(built.exitCode, 0) << built.err;

  std::string error;
  const auto before = ReadIssueFiles(issue.string(), &error);
  ASSERT_TRUE(before) << error;
  const auto after = ReadIssueFiles(out.string(), &error);
  ASSERT_TRUE(after) << error;
  ASSERT_EQ(after->content.size(), before->content.size());
  EXPECT_TRUE(after->content == before->content) << "the rebuilt content file differs";
  EXPECT_TRUE(after->moduleImage == before->moduleImage) << "the rebuilt module image differs";

  const std::string patch = fs::exists(src / "content-patch.txt") ? ReadFile(src / "content-patch.txt") : "";
  for (const std::string& kind : c.patchKinds) EXPECT_NE(patch.find("\n" + kind + " "), std::string::npos) << kind;
  for (const std::string& kind : c.noPatchKinds) EXPECT_EQ(patch.find("\n" + kind + " "), std::string::npos) << kind;

  // The same music out of the reader, sample for sample.
  const std::string a = ReaderMusic(issue), b = ReaderMusic(out);
  EXPECT_GT(LoudSamples(a), 1000);
  EXPECT_TRUE(a == b) << "the music differs: " << a.size() << " and " << b.size() << " bytes";
}

void WriteHandMade(const fs::path& dir, bool unordered) {
  std::vector<std::uint8_t> image;
  std::string error;
  ASSERT_TRUE(ImportMod(SquareWaveMod(), &image, &error)) << error;
  ASSERT_TRUE(test::WriteFileBytes((dir / "klv5.dat").string(), LzhufEncode(HandMadeContent(unordered)), &error)) << error;
  ASSERT_TRUE(test::WriteFileBytes((dir / "klv5.s3m").string(), image, &error)) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Issues, SourceRoundTrip,
    ::testing::Values(
        // The toolkit's content writer, as the fixture issue is made: no names kept.
        RoundTripCase{"fixture",
                      [](const fs::path& dir) {
                        std::string error;
                        ASSERT_TRUE(test::WriteIssue(dir.string(), test::FixtureContent(), &error, {true, false})) << error;
                      },
                      {"issue.toml", "pages/page1.ans", "articles/article00.ans", "articles/article03.ans",
                       "font/ansi2.psf", "intro/picture.png", "intro/logo.png", "music/music.s3m"},
                      {"article"},
                      {"records", "gap"}},
        // klvpack build: the files take the manifest's names, and the sources say all of the
        // menus; the patch holds only cells no ANSI art can carry.
        RoundTripCase{"sample",
                      [](const fs::path& dir) {
                        for (const char* f : {"klv5.dat", "klv5.s3m"}) fs::copy_file(fs::path(SAMPLE_ISSUE) / f, dir / f);
                      },
                      {"issue.toml", "pages/p1-main.ans", "pages/p9-frame2.ans", "articles/welcome.ans",
                       "articles/charset.ans", "music/klv5.s3m"},
                      {"article"},
                      {"head", "tail", "records", "gap"}},
        RoundTripCase{"hand-made",
                      [](const fs::path& dir) { WriteHandMade(dir, false); },
                      {"issue.toml", "articles/article00.ans", "articles/article01.ans", "articles/article02.bin",
                       "articles/article03.ans", "music/music.mod"},
                      {"head", "article", "extra", "tail", "gap"},
                      {"records"}},
        RoundTripCase{"hand-made, articles not laid out in order",
                      [](const fs::path& dir) { WriteHandMade(dir, true); },
                      {"issue.toml", "articles/article00.ans", "articles/article01.ans", "articles/article03.ans"},
                      {"head", "tail", "records"},
                      {"article", "extra", "gap"}}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// The sources are there to be edited: a label changed in the manifest and an article grown by
// a line build into the content with those changes and nothing else; the patch's runs for the
// article's hidden last line follow that line to the article's new end.
TEST(SourceExport, EditedSourcesBuildWithTheEditsAlone) {
  TempDir dir("editsrc");
  fs::create_directories(dir / "issue");
  std::string error;
  ASSERT_TRUE(test::WriteIssue((dir / "issue").string(), test::FixtureContent(), &error, {true, false})) << error;
  ASSERT_EQ(RunProcess(KLVPACK, {"export", "--format=source", "issue", "src"}, dir.path()).exitCode, 0);
  const auto original = ReadIssueFiles((dir / "issue").string(), &error);
  ASSERT_TRUE(original) << error;

  std::string manifest = ReadFile(dir / "src" / "issue.toml");
  const std::string from = "label = \"|07 Framed article \"";
  ASSERT_NE(manifest.find(from), std::string::npos) << manifest;
  manifest.replace(manifest.find(from), from.size(), "label = \"|07 Framed artikel \"");
  std::ofstream(dir / "src" / "issue.toml") << manifest;
  // Article 0 as its shown lines and one more of 'X's on light grey.
  std::vector<std::uint8_t> cells;
  for (int i = 0; i < 80; ++i) cells.push_back('X'), cells.push_back(0x70);
  std::vector<std::uint8_t> article(original->content.begin() + original->index[0],
                                    original->content.begin() + original->index[1] - 160);
  article.insert(article.end(), cells.begin(), cells.end());
  const std::vector<std::uint8_t> art = WriteAnsiArt(article, int(article.size() / 160), "grown", false, true);
  std::ofstream(dir / "src" / "articles" / "article00.ans", std::ios::binary) << std::string(art.begin(), art.end());
  ASSERT_EQ(RunProcess(KLVPACK, {"build", "src", "out"}, dir.path()).exitCode, 0);
  const auto edited = ReadIssueFiles((dir / "out").string(), &error);
  ASSERT_TRUE(edited) << error;
  ASSERT_EQ(edited->content.size(), original->content.size() + 160);

  // The label's field, in menu 0 entry 0, and nothing else before the articles.
  const std::size_t labelAt = kMenuTableOffset + entry::kLabelNormal;
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < kArticleIndexOffset; ++i)
    if (edited->content[i] != original->content[i]) changed.push_back(i);
  ASSERT_FALSE(changed.empty());
  for (std::size_t i : changed) EXPECT_TRUE(i >= labelAt && i < labelAt + entry::kLabelBytes) << "byte " << i;
  // Article 0: its lines, then the new one, then its old hidden last line; the others moved.
  const std::uint32_t a0 = original->index[0], a1 = original->index[1];
  EXPECT_TRUE(std::equal(original->content.begin() + a0, original->content.begin() + a1 - 160,
                         edited->content.begin() + a0));
  EXPECT_TRUE(std::equal(cells.begin(), cells.end(), edited->content.begin() + a1 - 160));
  EXPECT_TRUE(std::equal(original->content.begin() + a1 - 160, original->content.begin() + a1,
                         edited->content.begin() + a1));
  EXPECT_TRUE(std::equal(original->content.begin() + a1, original->content.end(), edited->content.begin() + a1 + 160));
}

}  // namespace
}  // namespace klv5
