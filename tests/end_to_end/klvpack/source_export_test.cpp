// SPDX-License-Identifier: GPL-2.0-or-later
// klvpack export --format=source and back: issues made three ways (the toolkit's content
// writer, klvpack build, and a content file laid out byte by byte here) become sources that
// build the same content file and module image, and the same music out of the reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "platform/render/png_writer.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/process.h"
#include "tools/assemble/content_builder.h"
#include "tools/assemble/content_patch.h"
#include "tools/formats/ansi_art.h"
#include "tools/formats/indexed_picture.h"
#include "tools/formats/issue_names.h"
#include "tools/formats/issue_notes.h"
#include "tools/formats/issue_sources.h"
#include "tools/formats/lzhuf_encoder.h"
#include "tools/formats/module_import.h"
#include "tools/inspect/issue_files.h"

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
  for (int m = 0; m < kMenuCount; ++m)
    f[kMenuPageOffset + std::size_t(m)] = std::uint8_t(pages[m]),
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
  entry(0, 2, kKindFullScreenArticle, 3, "|14|16 Full screen, forty bytes long. x ", "\x01\x02 card suits \x03\x04", 10,
        7);
  entry(0, 3, kKindInert, 0, "|08|16 Esc leaves", "", 10, 8);
  entry(1, 0, kKindFramedArticle, 1, "|10|16 Not whole lines", "", 12, 3);
  entry(1, 1, 7, 3, "|10|16 A kind of its own", "", 20, 4);
  entry(1, 2, kKindInert, 0, "", "", 20, 5);
  entry(2, 0, kKindFramedArticle, 60, " Past the articles", "", 0, 24);  // at column 0, which no manifest says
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
  std::copy(lead.begin(), lead.end(), f.begin() + long(at));
  at += lead.size();
  for (int k = 0; k < kArticleSlots; ++k) {
    Put32(f, kArticleIndexOffset + std::size_t(k) * 4, std::uint32_t(unordered && k > 4 ? kArticleRecordsOffset : at));
    if (k < 4) {
      std::copy(articles[std::size_t(k)].begin(), articles[std::size_t(k)].end(), f.begin() + long(at));
      at += articles[std::size_t(k)].size();
    }
  }
  std::copy(gap.begin(), gap.end(), f.begin() + long(at));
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

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class SourceRoundTrip : public ::testing::TestWithParam<RoundTripCase> {
 protected:
  TempDir dir_{"roundtrip"};
};

// The music out of the reader in the issue folder: the Sound Blaster, 22,050 Hz, for six
// seconds of its clock.
std::string ReaderMusic(const fs::path& issue) {
  std::string error;
  EXPECT_TRUE(
      test::WriteFileBytes((issue / "klv5.cfg").string(), test::SoundConfigBytes(3, -1, -1, -1, -1, 22050, 10), &error))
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
  ASSERT_TRUE(test::WriteFileBytes((dir / "klv5.dat").string(), LzhufEncode(HandMadeContent(unordered)), &error))
      << error;
  ASSERT_TRUE(test::WriteFileBytes((dir / "klv5.s3m").string(), image, &error)) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Issues, SourceRoundTrip,
    ::testing::Values(
        // The toolkit's content writer, as the fixture issue is made: no names kept.
        RoundTripCase{
            "fixture",
            [](const fs::path& dir) {
              std::string error;
              ASSERT_TRUE(test::WriteIssue(dir.string(), test::FixtureContent(), &error, {true, false})) << error;
            },
            {"issue.toml", "pages/page1.ans", "articles/article00.ans", "articles/article03.ans", "font/ansi2.psf",
             "intro/picture.png", "intro/logo.png", "music/music.s3m"},
            {"article"},
            {"records", "gap"}},
        // klvpack build: the files take the manifest's names, and the sources say all of the
        // menus; the patch holds only cells no ANSI art can carry.
        RoundTripCase{"sample",
                      [](const fs::path& dir) {
                        for (const char* f : {"klv5.dat", "klv5.s3m"})
                          fs::copy_file(fs::path(SAMPLE_ISSUE) / f, dir / f);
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
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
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
  EXPECT_TRUE(
      std::equal(original->content.begin() + a0, original->content.begin() + a1 - 160, edited->content.begin() + a0));
  EXPECT_TRUE(std::equal(cells.begin(), cells.end(), edited->content.begin() + a1 - 160));
  EXPECT_TRUE(
      std::equal(original->content.begin() + a1 - 160, original->content.begin() + a1, edited->content.begin() + a1));
  EXPECT_TRUE(std::equal(original->content.begin() + a1, original->content.end(), edited->content.begin() + a1 + 160));
}

// What the text site says of the pages and articles beside their cells (a page's label, its
// art's SAUCE title and author, an article's headings) is kept through the build and comes
// back in the sources, which build the same content file without a patch.
TEST(SourceExport, PageLabelsArtTitlesAndHeadingsComeBackInTheSources) {
  TempDir dir("notes");
  ASSERT_EQ(RunProcess(KLVPACK, {"new", "start"}, dir.path()).exitCode, 0);
  std::vector<std::uint8_t> cells;
  for (int i = 0; i < 2000; ++i) cells.push_back(0xDB), cells.push_back(0x19);
  const std::vector<std::uint8_t> art = WriteAnsiArt(cells, 25, "Harbour at night", false, false, "kelvarro");
  std::ofstream(dir / "start" / "pages" / "p3-art.ans", std::ios::binary) << std::string(art.begin(), art.end());
  std::string manifest = ReadFile(dir / "start" / "issue.toml");
  const auto replace = [&](const std::string& from, const std::string& to) {
    ASSERT_NE(manifest.find(from), std::string::npos) << from;
    manifest.replace(manifest.find(from), from.size(), to);
  };
  replace("\"pages/p3-spare.txt\"", "{ file = \"pages/p3-art.ans\", label = \"A harbour at night, in blocks\" }");
  replace("file = \"articles/welcome.txt\"\n", "file = \"articles/welcome.txt\"\nheadings = [3]\n");
  std::ofstream(dir / "start" / "issue.toml") << manifest;
  const auto built = RunProcess(KLVPACK, {"build", "start", "issue"}, dir.path());
  ASSERT_EQ(built.exitCode, 0) << built.err;

  std::string error;
  const auto issue = ReadIssueFiles((dir / "issue").string(), &error);
  ASSERT_TRUE(issue) << error;
  const auto notes = ReadIssueNotes(issue->content);
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->pages[2], (PageNote{"A harbour at night, in blocks", "Harbour at night", "kelvarro"}));
  ASSERT_FALSE(notes->headings.empty());
  EXPECT_EQ(notes->headings[0], std::vector<int>{3});

  ASSERT_EQ(RunProcess(KLVPACK, {"export", "--format=source", "issue", "src"}, dir.path()).exitCode, 0);
  const std::string exported = ReadFile(dir / "src" / "issue.toml");
  EXPECT_NE(exported.find("label = \"A harbour at night, in blocks\" }"), std::string::npos) << exported;
  EXPECT_NE(exported.find("headings = [3]\n"), std::string::npos) << exported;
  EXPECT_FALSE(fs::exists(dir / "src" / "content-patch.txt")) << ReadFile(dir / "src" / "content-patch.txt");
  ASSERT_EQ(RunProcess(KLVPACK, {"build", "src", "out"}, dir.path()).exitCode, 0);
  const auto rebuilt = ReadIssueFiles((dir / "out").string(), &error);
  ASSERT_TRUE(rebuilt) << error;
  EXPECT_TRUE(rebuilt->content == issue->content) << "the rebuilt content file differs";

  // A heading row the pagers never show, or the title's row, is named at its place.
  for (const char* row : {"1", "999"}) {
    std::string wrong = manifest;
    wrong.replace(wrong.find("headings = [3]"), 14, std::string("headings = [") + row + "]");
    std::ofstream(dir / "start" / "issue.toml") << wrong;
    const auto refused = RunProcess(KLVPACK, {"build", "start", "refused"}, dir.path());
    EXPECT_EQ(refused.exitCode, 1) << row;
    EXPECT_NE(refused.err.find(std::string("article 'welcome': headings: row ") + row +
                               " is not one of the article's rows 2 to"),
              std::string::npos)
        << refused.err;
  }
}

// The reader's loading screen of the issue (its klv5.exe's last 3,520 bytes, else a branded
// reader's) becomes loading.ans, which gives the same cells back; without either there is none.
TEST(SourceExport, TheLoadingScreenComesFromTheIssuesReader) {
  TempDir dir("loadsrc");
  std::string error;
  ASSERT_TRUE(test::WriteIssue((dir / "issue").string(), test::FixtureContent(), &error)) << error;
  ASSERT_EQ(RunProcess(KLVPACK, {"export", "--format=source", "issue", "none"}, dir.path()).exitCode, 0);
  EXPECT_FALSE(fs::exists(dir / "none" / "loading.ans"));
  EXPECT_EQ(ReadFile(dir / "none" / "issue.toml").find("loading_screen"), std::string::npos);

  std::vector<std::uint8_t> screen;
  for (std::size_t i = 0; i < kLoadingScreenBytes / 2; ++i)
    screen.push_back(std::uint8_t(0x20 + i % 90)), screen.push_back(std::uint8_t(i % 128));
  ASSERT_TRUE(test::WriteFileBytes((dir / "screen.bin").string(), screen, &error)) << error;
  ASSERT_EQ(RunProcess(KLVPACK, {"brand", KLV5_READER, "screen.bin", "issue/klv5"}, dir.path()).exitCode, 0);
  ASSERT_EQ(RunProcess(KLVPACK, {"export", "--format=source", "issue", "branded"}, dir.path()).exitCode, 0);
  EXPECT_NE(ReadFile(dir / "branded" / "issue.toml").find("loading_screen = \"loading.ans\""), std::string::npos);
  auto cells = ReadLoadingScreenSource((dir / "branded" / "loading.ans").string(), &error);
  ASSERT_TRUE(cells) << error;
  EXPECT_TRUE(*cells == screen);

  // A klv5.exe of the issue's own is what the reader shows, marker or not.
  std::vector<std::uint8_t> exe(6000, 0x90);
  for (std::size_t i = exe.size() - kLoadingScreenBytes; i < exe.size(); i += 2) exe[i] = 'E', exe[i + 1] = 0x4F;
  ASSERT_TRUE(test::WriteFileBytes((dir / "issue" / "KLV5.EXE").string(), exe, &error)) << error;
  ASSERT_EQ(RunProcess(KLVPACK, {"export", "--format=source", "issue", "own"}, dir.path()).exitCode, 0);
  cells = ReadLoadingScreenSource((dir / "own" / "loading.ans").string(), &error);
  ASSERT_TRUE(cells) << error;
  EXPECT_TRUE(std::equal(cells->begin(), cells->end(), exe.end() - long(kLoadingScreenBytes)));
}

// Pages and articles as PNG with cells 8 or 9 dots wide, and the intro's pictures, colour for
// colour and index for index; --cells is for PNG alone and takes 8 or 9.
TEST(SourceExport, PngExportsTheIntroPicturesAndEitherCellWidth) {
  TempDir dir("pngcells");
  std::string error;
  const auto issue = ReadIssueFiles(SAMPLE_ISSUE, &error);
  ASSERT_TRUE(issue) << error;
  for (const auto& [cells, width] : {std::pair{"8", 640}, std::pair{"9", 720}}) {
    const fs::path out = dir / (std::string("png") + cells);
    const auto r = RunProcess(
        KLVPACK, {"export", SAMPLE_ISSUE, out.string(), "--format=png", std::string("--cells=") + cells}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    FrameImage page;
    ASSERT_TRUE(ReadPng((out / "p1-main.png").string(), page, &error)) << error;
    EXPECT_EQ(page.width, width);
    EXPECT_EQ(page.height, 400);
    EXPECT_TRUE(fs::exists(out / "welcome.png"));
    EXPECT_FALSE(fs::exists(out / "article00.png"));
  }
  const std::size_t size = issue->content.size();
  for (const auto& [name, fromEnd, pixels] :
       {std::tuple{"intro-picture.png", kIntroPictureFromEnd, kIntroPicturePixels},
        std::tuple{"intro-logo.png", kIntroLogoFromEnd, kIntroLogoPixels}}) {
    const auto pic = ReadIndexedPng((dir / "png8" / name).string(), &error);
    ASSERT_TRUE(pic) << error;
    const auto at = issue->content.begin() + long(size - fromEnd);
    EXPECT_TRUE(std::equal(pic->palette.begin(), pic->palette.end(), at)) << name;
    ASSERT_EQ(pic->pixels.size(), pixels);
    EXPECT_TRUE(std::equal(pic->pixels.begin(), pic->pixels.end(), at + kPaletteBytes)) << name;
  }
  auto r = RunProcess(KLVPACK, {"export", SAMPLE_ISSUE, "x", "--format=png", "--cells=7"}, dir.path());
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.err, "klvpack: --cells takes 8 or 9, not 7\n");
  r = RunProcess(KLVPACK, {"export", SAMPLE_ISSUE, "x", "--format=ans", "--cells=8"}, dir.path());
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.err, "klvpack: --cells is for --format=png alone\n");
  EXPECT_FALSE(fs::exists(dir / "x"));
}

// The patch file's faults name their line; runs that fall outside what they belong to are
// refused with their place.
TEST(ContentPatch, FaultsNameTheirLineAndPlace) {
  const struct {
    const char* text;
    const char* error;
  } parseFaults[] = {
      {"head 12 zz\n", "1: the bytes must be pairs of hexadecimal digits"},
      {"# a comment\nbogus 1 00\n", "2: 'bogus' is not head, article, tail, extra, gap or records"},
      {"article 49 0 00\n", "1: the article number must be 0 to 48"},
      {"extra 60 00\n", "1: the article number must be 0 to 48"},
      {"head 0 00\nhead x 00\n", "2: the offset must be a whole number"},
      {"tail 00\n", "1: tail takes 2 fields"},
      {"gap 0 00\n", "1: gap takes 1 fields"},
      // A run from an article's end that would reach past it, found by the fuzzer: written
      // out again it gave a negative offset that no longer read back.
      {"article 0 -4 0011223344\n", "1: a run 4 bytes before the end holds at most 4 bytes"},
      {"head 4294967295 0102\n", "1: the run goes past the end of the largest content file"},
  };
  for (const auto& c : parseFaults) {
    std::string error;
    EXPECT_FALSE(ParseContentPatch(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  const std::vector<std::uint8_t> content = BuildContentFile(test::FixtureContent());
  const struct {
    const char* text;
    const char* error;
  } applyFaults[] = {
      {"head 49180 00112233445566\n", "head 49180: runs past the article index"},
      {"tail 79420 001122334455\n", "tail 79420: runs past the end of the file"},
      {"article 5 0 00\n", "article 5 0: runs outside the article's 0 bytes"},
      {"records 00\narticle 0 0 00\n", "article runs cannot go with records, which replace the articles"},
  };
  for (const auto& c : applyFaults) {
    std::string error;
    const auto patch = ParseContentPatch(c.text, &error);
    ASSERT_TRUE(patch) << error;
    std::vector<std::uint8_t> patched = content;
    EXPECT_FALSE(ApplyContentPatch(patched, *patch, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // What the format writes, it reads back to the same patch.
  std::vector<std::uint8_t> changed = content;
  changed[5] = 0x41;
  changed[changed.size() - 1] = 0x42;
  changed[kArticleRecordsOffset + 7] ^= 0xFF;
  const ContentPatch diff = DiffContent(content, changed);
  std::string error;
  const auto again = ParseContentPatch(FormatContentPatch(diff), &error);
  ASSERT_TRUE(again) << error;
  std::vector<std::uint8_t> patched = content;
  ASSERT_TRUE(ApplyContentPatch(patched, *again, &error)) << error;
  EXPECT_TRUE(patched == changed);
}

// The names go into the unread menu slots and come back; a set that does not fit is left out
// and the file stays as it was; a damaged set is not taken.
TEST(IssueNames, KeptInTheUnreadSlotsWhereTheyFit) {
  std::vector<std::uint8_t> content = BuildContentFile(test::FixtureContent());
  const IssueNames names{
      {"top", "more"}, {"a", "b", "c", "d"}, {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}, "tune"};
  ASSERT_TRUE(StoreIssueNames(content, names));
  const auto back = ReadIssueNames(content);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->menus, names.menus);
  EXPECT_EQ(back->articles, names.articles);
  EXPECT_EQ(back->pages, names.pages);
  EXPECT_EQ(back->music, names.music);
  // The reader reads no byte of them: what it reads of the menus is as it was.
  const std::vector<std::uint8_t> plain = BuildContentFile(test::FixtureContent());
  ContentHeader a, b;
  ArticleIndex ia{}, ib{};
  ParseContentHeader(plain, a, ia);
  ParseContentHeader(content, b, ib);
  for (int m = 0; m < kMenuCount; ++m) {
    for (int i = 0; i <= std::max<int>(a.MenuLastEntry[std::size_t(m)], 0); ++i) {
      const std::size_t at = kMenuTableOffset + std::size_t(m) * kMenuBytes + std::size_t(i) * kMenuEntryBytes;
      EXPECT_TRUE(
          std::equal(plain.begin() + long(at), plain.begin() + long(at + kMenuEntryBytes), content.begin() + long(at)))
          << "menu " << m << " entry " << i;
    }
  }
  // Every menu full: no room.
  std::vector<std::uint8_t> full = plain;
  for (int m = 0; m < kMenuCount; ++m) full[kMenuLastEntryOffset + std::size_t(m)] = 14;
  const std::vector<std::uint8_t> before = full;
  EXPECT_FALSE(StoreIssueNames(full, names));
  EXPECT_TRUE(full == before);
  EXPECT_FALSE(ReadIssueNames(full));
  // A set whose length runs past its room is not taken.
  std::vector<std::uint8_t> damaged = content;
  const std::size_t setAt = kMenuTableOffset + std::size_t(a.MenuLastEntry[0] + 1) * kMenuEntryBytes;
  ASSERT_EQ(damaged[setAt], 'K');
  damaged[setAt + 9] = 0xFF;
  EXPECT_FALSE(ReadIssueNames(damaged));
}

}  // namespace
}  // namespace klv5
