// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/export/source_export.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/host/host_files.h"
#include "platform/render/cp437.h"
#include "tools/assemble/content_patch.h"
#include "tools/assemble/issue_build.h"
#include "tools/export/issue_loading_screen.h"
#include "tools/export/staged_output.h"
#include "tools/formats/ansi_art.h"
#include "tools/formats/indexed_picture.h"
#include "tools/formats/intro_pictures.h"
#include "tools/formats/issue_names.h"
#include "tools/formats/issue_notes.h"
#include "tools/formats/module_import.h"
#include "tools/formats/module_source.h"
#include "tools/formats/psf_font.h"
#include "tools/formats/source_limits.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPatchFile = "content-patch.txt";

// A TOML basic string.
std::string Quote(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(static_cast<unsigned char>(c)));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A label or info line of the content file as the manifest's UTF-8, cut to what the field
// holds; text that would not come back byte for byte gives nothing (the patch carries it).
std::string FieldText(std::string_view cp437, std::size_t most) {
  const std::string cut(cp437.substr(0, std::min(cp437.size(), most)));
  const std::string utf8 = Cp437ToUtf8(cut);
  const auto back = Utf8ToCp437(utf8);
  return back && *back == cut ? utf8 : "";
}

std::string Numbered(const char* stem, int n, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%0*d", stem, width, n);
  return buf;
}

struct Article {
  std::vector<std::uint8_t> bytes;
  std::uint8_t kind = kKindFramedArticle;
  bool kindSet = false;
  std::string name, file;
};

struct Plan {
  int menus = 1;
  std::vector<Article> articles;
  IssueNames names;  // what the sources are called
};

std::uint32_t TailStart(const IssueFiles& issue) { return std::uint32_t(issue.content.size() - kTailBytes); }

bool MenuUsed(const ContentHeader& h, int m) {
  const int last = h.MenuLastEntry[std::size_t(m)];
  return last >= 1 && last <= kEntriesPerMenu - 1;
}

// How many articles and menus the sources need, and the articles' bytes.
Plan PlanIssue(const IssueFiles& issue) {
  Plan plan;
  const ContentHeader& h = issue.header;
  const ArticleIndex& index = issue.index;
  const std::uint32_t tail = TailStart(issue);
  int articles = 0;
  std::vector<std::vector<std::uint8_t>> bytes(kMaxArticles);
  for (int k = 0; k < kMaxArticles; ++k) {
    const std::uint32_t start = index[std::size_t(k)], end = index[std::size_t(k) + 1];
    if (start < kArticleRecordsOffset || end <= start || end > tail) continue;
    bytes[std::size_t(k)].assign(issue.content.begin() + start, issue.content.begin() + end);
    articles = k + 1;
  }
  int menus = 1;
  for (int m = 0; m < kMenuCount; ++m) {
    if (!MenuUsed(h, m)) continue;
    menus = std::max(menus, m + 1);
    for (int i = 0; i < h.MenuLastEntry[std::size_t(m)]; ++i) {
      const MenuEntry e = h.Entry(m, i);
      if (e.Kind() == kKindSubmenu && e.MenuTarget() < kMenuCount) menus = std::max(menus, e.MenuTarget() + 1);
      if ((e.Kind() == kKindFramedArticle || e.Kind() == kKindFullScreenArticle) && e.ArticleTarget() >= 0 &&
          e.ArticleTarget() < kMaxArticles)
        articles = std::max(articles, e.ArticleTarget() + 1);
    }
  }
  plan.menus = menus;
  for (int k = 0; k < articles; ++k) {
    Article a;
    a.bytes = std::move(bytes[std::size_t(k)]);
    plan.articles.push_back(std::move(a));
  }
  // The kind each article is opened with: that of the first entry, in menu order, to open it.
  for (int m = 0; m < menus; ++m) {
    if (!MenuUsed(h, m)) continue;
    for (int i = 0; i < h.MenuLastEntry[std::size_t(m)]; ++i) {
      const MenuEntry e = h.Entry(m, i);
      if ((e.Kind() != kKindFramedArticle && e.Kind() != kKindFullScreenArticle) || e.ArticleTarget() < 0 ||
          e.ArticleTarget() >= articles)
        continue;
      Article& a = plan.articles[std::size_t(e.ArticleTarget())];
      if (!a.kindSet) a.kind = e.Kind(), a.kindSet = true;
    }
  }
  // Names: those the content file keeps, when they are a whole set for this issue.
  std::optional<IssueNames> kept = ReadIssueNames(issue.content);
  if (kept) {
    std::set<std::string> seen;
    bool good = int(kept->menus.size()) == menus && kept->articles.size() == plan.articles.size() &&
                kept->pages.size() == std::size_t(kPageCount);
    for (const auto* list : {&kept->menus, &kept->articles})
      for (const std::string& n : *list) good = good && !n.empty() && seen.insert(n).second;
    if (!good) kept.reset();
  }
  std::set<std::string> used;
  for (int m = 0; m < menus; ++m)
    plan.names.menus.push_back(kept ? kept->menus[std::size_t(m)] : Numbered("menu", m, 1));
  for (std::size_t k = 0; k < plan.articles.size(); ++k) {
    Article& a = plan.articles[k];
    a.name = kept ? kept->articles[k] : Numbered("article", int(k), 2);
    plan.names.articles.push_back(a.name);
  }
  // File names: the names where they are safe and distinct, else numbers.
  auto fileStem = [&](const std::string& wanted, const std::string& fallback) {
    std::string stem = IsPlainFileName(wanted) ? wanted : fallback;
    for (int n = 2; !used.insert(stem).second; ++n) stem = fallback + "-" + std::to_string(n);
    return stem;
  };
  for (int p = 0; p < kPageCount; ++p)
    plan.names.pages.push_back(fileStem(kept ? kept->pages[std::size_t(p)] : "", Numbered("page", p + 1, 1)));
  used.clear();
  for (std::size_t k = 0; k < plan.articles.size(); ++k) {
    Article& a = plan.articles[k];
    // A record that is not whole lines: its whole lines here, the rest in the patch.
    const bool lines = a.bytes.size() >= kArticleLineBytes;
    a.file = "articles/" + fileStem(a.name, Numbered("article", int(k), 2)) + (lines ? ".ans" : ".bin");
  }
  const std::string music = kept ? kept->music : "";
  plan.names.music = IsPlainFileName(music) ? music : "music";
  return plan;
}

class TreeWriter {
 public:
  TreeWriter(std::string dir, std::vector<std::string>* written) : dir_(std::move(dir)), written_(written) {}
  bool Write(const std::string& name, const std::vector<std::uint8_t>& bytes, std::string* error) {
    const fs::path path = fs::path(dir_) / name;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (!WriteFileAtomically(path.string(), bytes).Report(error)) return false;
    Note(name);
    return true;
  }
  bool WriteText(const std::string& name, const std::string& text, std::string* error) {
    return Write(name, std::vector<std::uint8_t>(text.begin(), text.end()), error);
  }
  void Note(const std::string& name) {
    const std::string path = (fs::path(dir_) / name).string();
    if (written_ && std::find(written_->begin(), written_->end(), path) == written_->end()) written_->push_back(path);
  }
  // The path of `name`, its folder made.
  std::string Path(const std::string& name) const {
    const fs::path path = fs::path(dir_) / name;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return path.string();
  }

 private:
  std::string dir_;
  std::vector<std::string>* written_;
};

std::vector<std::uint8_t> Cells(const IssueFiles& issue, std::size_t at, std::size_t bytes) {
  return std::vector<std::uint8_t>(issue.content.begin() + long(at), issue.content.begin() + long(at + bytes));
}

std::vector<std::uint8_t> ExactArt(const std::vector<std::uint8_t>& cells, const std::string& title, bool ice,
                                   const std::string& author = {}) {
  // Cells the art cannot hold (NUL among them, which would make the file binary) come back
  // through the content patch.
  return WriteAnsiArt(cells, int(cells.size() / 160), title, ice, false, author);
}

// A note's text for a SAUCE field: code page 437 (what a note read from SAUCE came from).
std::string SauceText(const std::string& utf8) { return Utf8ToCp437(utf8).value_or(std::string()); }

// The menus as the manifest's [[menu]] tables.
std::string MenuTables(const IssueFiles& issue, const Plan& plan) {
  const ContentHeader& h = issue.header;
  std::string out;
  for (int m = 0; m < plan.menus; ++m) {
    const bool used = MenuUsed(h, m);
    const int selectable = used ? h.MenuLastEntry[std::size_t(m)] : 1;
    const MenuEntry first = h.Entry(m, 0), last = h.Entry(m, used ? selectable : 0);
    const int column = std::clamp<int>(last.Column(), 1, 80);
    out += "\n[[menu]]\nname = " + Quote(plan.names.menus[std::size_t(m)]) + "\n";
    out += "page = " + std::to_string(std::clamp<int>(h.MenuPage[std::size_t(m)], 1, kPageCount)) + "\n";
    out += "column = " + std::to_string(column) + "\n";
    out += "row = " + std::to_string(std::clamp<int>(first.Row(), 1, 25 - selectable)) + "\n";
    if (used) {
      const std::string text = FieldText(last.LabelNormal(), entry::kLabelBytes - 1);
      if (!text.empty()) out += "last = " + Quote(text) + "\n";
    }
    for (int i = 0; i < selectable; ++i) {
      const MenuEntry e = h.Entry(m, i);
      out += "  [[menu.entry]]\n";
      out += "  label = " + Quote(used ? FieldText(e.LabelNormal(), entry::kLabelBytes - 1) : "") + "\n";
      out += "  selected = " + Quote(used ? FieldText(e.LabelSelected(), entry::kLabelBytes - 1) : "") + "\n";
      if (!used) continue;
      // A column the manifest cannot say (0, or past 80) comes back through the content patch.
      if (const int at = std::clamp<int>(e.Column(), 1, 80); at != column)
        out += "  column = " + std::to_string(at) + "\n";
      const std::string info1 = FieldText(e.InfoLine1(), entry::kInfoLineBytes - 1);
      const std::string info2 = FieldText(e.InfoLine2(), entry::kInfoLineBytes - 1);
      if (!info2.empty()) out += "  info = [" + Quote(info1) + ", " + Quote(info2) + "]\n";
      else if (!info1.empty()) out += "  info = [" + Quote(info1) + "]\n";
      if (e.Kind() == kKindSubmenu && e.MenuTarget() < plan.menus) {
        out += "  open = " + Quote(plan.names.menus[e.MenuTarget()]) + "\n";
      } else if ((e.Kind() == kKindFramedArticle || e.Kind() == kKindFullScreenArticle) && e.ArticleTarget() >= 0 &&
                 e.ArticleTarget() < int(plan.articles.size())) {
        out += "  open = " + Quote(plan.articles[std::size_t(e.ArticleTarget())].name) + "\n";
      }
    }
  }
  return out;
}

// The music as the tracker module it rebuilds; the image itself when that module does not
// import to it byte for byte. The manifest's music line, or nothing when there is no music.
std::optional<std::string> ExportMusic(const IssueFiles& issue, const Plan& plan, TreeWriter& tree,
                                       std::vector<std::string>* notes, std::string* error) {
  if (!issue.hasModule) return "";
  std::vector<std::uint8_t> tracker, again;
  std::string why;
  if (!ExportModule(issue.moduleImage, &tracker, &why)) {
    if (notes) notes->push_back("klv5.s3m has no tracker form (" + why + "); the sources keep the module image");
    if (!tree.Write("music/" + plan.names.music + ".img", issue.moduleImage, error)) return std::nullopt;
    return "music = " + Quote("music/" + plan.names.music + ".img") + "\n";
  }
  const TrackerFormat format = DetectTrackerFormat(tracker);
  const char* ext = format == TrackerFormat::Mod ? ".mod" : format == TrackerFormat::Mtm ? ".mtm" : ".s3m";
  const std::string trackerName = "music/" + plan.names.music + ext;
  if (!tree.Write(trackerName, tracker, error)) return std::nullopt;
  bool same = false;
  switch (format) {
    case TrackerFormat::S3m: same = ImportS3m(tracker, &again, &why); break;
    case TrackerFormat::Mod: same = ImportMod(tracker, &again, &why); break;
    case TrackerFormat::Mtm: same = ImportMtm(tracker, &again, &why); break;
    case TrackerFormat::None: break;
  }
  if (same && again == issue.moduleImage) return "music = " + Quote(trackerName) + "\n";
  const std::string imageName = "music/" + plan.names.music + ".img";
  if (!tree.Write(imageName, issue.moduleImage, error)) return std::nullopt;
  if (notes)
    notes->push_back(trackerName + " does not import to klv5.s3m byte for byte; the manifest names the image " +
                     imageName + " instead");
  return "# " + trackerName +
         " is the module to edit; it does not import to the issue's image byte for byte.\n"
         "music = " +
         Quote(imageName) + "\n";
}

// The sources into the folder `outputDir`, which exists, built again from there.
bool WriteSourceTree(const IssueFiles& issue, const std::string& issueDir, const std::string& outputDir,
                     std::vector<std::string>* written, std::vector<std::string>* notes, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  const Plan plan = PlanIssue(issue);
  TreeWriter tree(outputDir, written);
  // A page's title and author go into its art's SAUCE record, its label beside its file; an
  // article's headings into its table. A page without them has an empty SAUCE title, so that
  // the build finds nothing to keep.
  const IssueNotes kept = ReadIssueNotes(issue.content).value_or(IssueNotes{});

  std::string manifest =
      "# Sources exported by klvpack export --format=source; klvpack build turns them back into\n"
      "# the issue they came from.\npages = [";
  for (int p = 0; p < kPageCount; ++p) {
    const std::string name = "pages/" + plan.names.pages[std::size_t(p)] + ".ans";
    // Page 9 is the Ansi/2 pager's, drawn with bright backgrounds.
    const PageNote& note = kept.pages[std::size_t(p)];
    if (!tree.Write(name,
                    ExactArt(Cells(issue, PageOffset(p + 1), kPageBytes), SauceText(note.title), p == 8,
                             SauceText(note.author)),
                    error))
      return false;
    manifest +=
        (p ? ", " : "") +
        (note.label.empty() ? Quote(name) : "{ file = " + Quote(name) + ", label = " + Quote(note.label) + " }");
  }
  manifest += "]\n";
  const auto music = ExportMusic(issue, plan, tree, notes, error);
  if (!music) return false;
  manifest += *music;
  if (const auto screen = IssueLoadingScreen(issueDir)) {
    if (!tree.Write("loading.ans", ExactArt(*screen, "loading screen", false), error)) return false;
    manifest += "loading_screen = \"loading.ans\"\n";
  }

  // Keys before the first table belong to the top: the tables follow in their own text.
  std::string tables;
  const std::uint32_t tail = TailStart(issue);
  Font8x16 font{};
  std::memcpy(font.data(), &issue.content[tail + kTailBytes - kAnsi2FontFromEnd], font.size());
  if (!tree.Write("font/ansi2.psf", WritePsfFont(font), error)) return false;
  tables += "\n[font]\nfile = \"font/ansi2.psf\"\n";
  const auto picture = [&](const IndexedPicture& pic, const std::string& name) {
    return WriteIndexedPng(tree.Path(name), pic, error) && (tree.Note(name), true);
  };
  if (!picture(IntroPictureOf(issue.content), "intro/picture.png") ||
      !picture(IntroLogoOf(issue.content), "intro/logo.png"))
    return false;
  tables += "\n[intro]\npicture = \"intro/picture.png\"\nlogo = \"intro/logo.png\"\n";

  for (const Article& a : plan.articles) {
    const bool ans = a.file.ends_with(".ans");
    // The build adds a blank last line to ANSI art, which the pagers never show.
    const std::size_t whole = a.bytes.size() - a.bytes.size() % kArticleLineBytes;
    const std::vector<std::uint8_t> lines(a.bytes.begin(), a.bytes.begin() + long(ans ? whole - kArticleLineBytes : 0));
    if (!tree.Write(a.file, ans ? ExactArt(lines, a.name, false) : lines, error)) return false;
    tables += "\n[[article]]\nname = " + Quote(a.name) + "\nkind = \"" +
              (a.kind == kKindFullScreenArticle ? "full-screen" : "framed") + "\"\nfile = " + Quote(a.file) + "\n";
    if (const std::size_t k = std::size_t(&a - plan.articles.data()); k < kept.headings.size() && kept.headings[k]) {
      std::string rows;
      for (int row : *kept.headings[k]) rows += (rows.empty() ? "" : ", ") + std::to_string(row);
      tables += "headings = [" + rows + "]\n";
    }
  }
  tables += MenuTables(issue, plan);

  // Built as they stand, the sources give the content but for what the patch must say.
  const fs::path patchPath = fs::path(outputDir) / kPatchFile;
  std::error_code ec;
  fs::remove(patchPath, ec);
  if (!tree.WriteText("issue.toml", manifest + tables, error)) return false;
  std::string why;
  auto built = BuildIssue(outputDir, &why);
  if (!built) return fail("the exported sources do not build: " + why);
  const ContentPatch patch = DiffContent(built->content, issue.content);
  if (!patch.Empty()) {
    if (!tree.WriteText(kPatchFile, FormatContentPatch(patch), error)) return false;
    manifest += "# The bytes the other sources cannot express.\ncontent_patch = " + Quote(kPatchFile) + "\n";
    if (!tree.WriteText("issue.toml", manifest + tables, error)) return false;
    built = BuildIssue(outputDir, &why);
    if (!built) return fail("the exported sources do not build: " + why);
  }
  if (built->content != issue.content) return fail("the exported sources build a different content file");
  if (built->moduleImage != issue.moduleImage) return fail("the exported sources build a different module image");
  return true;
}

}  // namespace

bool ExportSourceTree(const IssueFiles& issue, const std::string& issueDir, const std::string& outputDir,
                      std::vector<std::string>* written, std::vector<std::string>* notes, std::string* error) {
  if (issue.content.size() < kMinContentSize) {
    if (error)
      *error = issueDir + ": the content file is " + std::to_string(issue.content.size()) +
               " bytes, shorter than the reader takes (" + std::to_string(kMinContentSize) + ")";
    return false;
  }
  // The sources are made and built again beside OUT, then moved into it: a failure leaves
  // OUT as it was, and nothing is written through a link there.
  StagedOutput staged(outputDir);
  if (!staged.Open(error)) return false;
  std::vector<std::string> made, said;
  std::string why;
  if (!WriteSourceTree(issue, issueDir, staged.dir(), &made, &said, &why) || !staged.Commit(&why)) {
    if (error) *error = staged.ShownMessage(why);
    return false;
  }
  if (written) {
    for (const std::string& path : made) written->push_back(staged.Shown(path));
  }
  if (notes) {
    for (const std::string& note : said) notes->push_back(staged.ShownMessage(note));
  }
  return true;
}

}  // namespace klv5
