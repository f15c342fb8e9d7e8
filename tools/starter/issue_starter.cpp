// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/starter/issue_starter.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "platform/host/host_files.h"
#include "platform/render/png_writer.h"
#include "tools/formats/ansi_art.h"
#include "tools/formats/coded_text.h"
#include "tools/starter/starter_font.h"
#include "tools/starter/starter_music.h"
#include "tools/starter/starter_pictures.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// Writes a complete small issue into a new or empty folder. Helpers build the pages and articles
// as text with |NN colour codes, counting newlines and spaces so that the artwork leaves free the
// cells the reader fills. WriteStarterIssue checks the folder, then writes the manifest, pages,
// articles, font, pictures and music in one chain that stops at the first failure. Two of the
// texts become ANSI art on the way. The paths in that chain, the names and positions in Manifest
// and the row counts in the page helpers depend on one another and must change together.
std::string Repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// A row of spaces to column `column` (from 1) after `text` of `length` visible characters.
std::string PadTo(int length, int column) { return std::string(std::size_t(std::max(0, column - 1 - length)), ' '); }

// The strip along the top of every page: the magazine's name and what the page is for.
std::string Masthead(std::string_view what) {
  // The title is 18 characters, so with "the main menu" (13) PadTo(31, 81) adds 49 spaces and the
  // strip ends at column 80. Sizes are in bytes, so `what` must be ASCII. The masthead fills rows
  // 1 to 3, and the page functions below count their rows from there.
  const std::string title = " MY MAG  issue 1  ";
  return "|01" + Repeat("▄", 80) + "\n|15|17" + title + "|14" + std::string(what) +
         PadTo(int(title.size() + what.size()), 81) + "\n|01|16" + Repeat("▀", 80) + "\n";
}

std::string Footer(std::string_view text) { return "|08" + Repeat("─", 80) + "\n|07 " + std::string(text) + "\n"; }

// The background of a menu: the masthead, a frame round the place of the entries (columns
// 24 to 56, rows 7 to 16; the reader writes the labels from column 28, rows 11 to 15), a
// line of help.
std::string MenuPage(std::string_view heading, std::string_view help, std::string_view note) {
  std::string page = Masthead(heading);
  page += "\n\n\n|09";
  page += std::string(23, ' ') + "┌" + Repeat("─", 31) + "┐\n";
  // `row` only counts: eight passes, landing on rows 8 to 15 between the borders on rows 7 and 16.
  for (int row = 10; row <= 17; ++row) page += std::string(23, ' ') + "│" + std::string(31, ' ') + "│\n";
  page += std::string(23, ' ') + "└" + Repeat("─", 31) + "┘\n";
  // Centred by bytes: the main menu's help is 43 long and gets (80 - 43) / 2 = 18 spaces. The
  // subtraction is unsigned, so `help` and `note` must not be longer than 80; the count would wrap
  // to a huge one and the string would throw.
  page += "\n|07" + std::string((80 - help.size()) / 2, ' ') + std::string(help) + "\n\n";
  // The note lands on row 20, and its four newlines put the footer on rows 24 and 25.
  page += "|08" + std::string((80 - note.size()) / 2, ' ') + std::string(note) + "\n\n\n\n";
  page += Footer("klvpack new wrote this page: change it, then klvpack build.");
  return page;
}

std::string MainMenuPage() {
  return MenuPage("the main menu", "Up and Down choose, Enter opens, Esc leaves",
                  "d switches the debug lines, a the pager style, F1 shows both");
}

std::string MoreMenuPage() {
  // The note holds only while WriteStarterIssue stores this page through `ansi`, as
  // pages/p2-more.ans.
  return MenuPage("a second menu", "Esc goes back to the main menu", "this page is ANSI art, made from text");
}

// `number` must be the page's place in the manifest's `pages` list, counted from 1, as that is
// what the text tells the user to write in a [[menu]].
std::string SparePage(int number) {
  std::string page = Masthead("a spare page");
  page += "\n\n\n\n|07     Page " + std::to_string(number) +
          " is not behind any menu yet. A third menu can use it: add a [[menu]]\n"
          "     with page = " +
          std::to_string(number) + " and an entry that opens it.\n";
  return page;
}

// The sound set-up: the reader fills rows 17 to 22 with its lists and puts an input box on
// rows 10 to 15, so the text keeps to rows 5 to 8 and 23 to 25.
std::string SoundPage() {
  std::string page = Masthead("the sound set-up");
  page +=
      "\n|07   Choose the sound card to play the music with: Up and Down, then Enter.\n"
      "   No Sound always works. The choice is kept in klv5.cfg; /noload asks again.\n";
  // Counted from row 7, after the two lines of text on rows 5 and 6: 7 + 16 = 23. A line added
  // above takes one newline away here.
  page += std::string(16, '\n');  // to row 23
  page += "|08" + Repeat("─", 80) + "\n";
  return page;
}

// F1: the reader writes "Ansi  " or "Ansi/2" at row 21, columns 26 to 31, and "on " or "off"
// at row 22, columns 20 to 22.
std::string StatusPage() {
  std::string page = Masthead("status, F1");
  page +=
      "\n|07   The two switches of the menus:\n\n"
      "|15     d |07the debug lines\n"
      "|15     a |07the pager style, Ansi or Ansi/2\n";
  // The text above ends on row 8, so twelve newlines from row 9 bring the style line to row 21.
  page += std::string(12, '\n');
  const std::string style = "   Pager style ....... ";
  const std::string debug = "   Debug lines ";
  // The style label is 23 characters and gets 2 spaces; the debug label is 15 and gets 4. The next
  // free columns are then 26 and 20, where the reader writes. PadTo gives nothing for a label that
  // is too long, and the reader's word would cover its end.
  page += "|07" + style + PadTo(int(style.size()), 26) + "\n";
  page += debug + PadTo(int(debug.size()), 20) + "\n\n";
  page += "|08   any key goes back\n";
  return page;
}

// A framed pager's page: the article's first line lands on row 9 from column 1, the rest on
// rows 10 to 24; the info lines on rows 8 and 9 from column 56; the position bar on row 25
// (columns `barFrom` to `barTo`) and the line number at `numberAt`.
std::string PagerPage(std::string_view style, int barFrom, int barTo, int numberAt) {
  std::string page = Masthead(style);
  page += "\n\n\n";
  page += "|09" + Repeat("─", 54) + "\n";  // row 7
  // From row 8, 2 + 15 newlines reach row 25, where the bar goes.
  page += "\n\n" + std::string(15, '\n');  // rows 8 to 24
  // Both runs are blank and together fill `barTo` columns: for 5 to 23, 4 + 19 = 23.
  std::string bar =
      "|07" + std::string(std::size_t(barFrom - 1), ' ') + std::string(std::size_t(barTo - barFrom + 1), ' ');
  const int used = barTo;
  // Puts "line" one space before the number: with barTo 23 and numberAt 35 it takes columns 30 to
  // 33. `numberAt - 5` must be greater than `barTo`, or PadTo adds nothing and the words shift
  // right.
  bar += PadTo(used, numberAt - 5) + "|08line|07";
  // "line" ended at column numberAt - 2, so this is 6 spaces in either style: one before the
  // number and five for the number itself. Esc starts at column 40 in the first style and 74 in
  // the second.
  bar += PadTo(numberAt - 2, numberAt + 5) + "|08Esc";
  page += bar + "\n";
  return page;
}

std::string ClosingPage() {
  std::string page = Masthead("goodbye");
  page +=
      "\n\n\n|15     Thank you for reading.\n\n"
      "|07     This was the starter issue. Write your own pages and articles, name\n"
      "     them in issue.toml, and build again.\n";
  return page;
}

// The framed articles: a heading within 38 columns on the first line, then text.
std::string WelcomeArticle() {
  // A colour code holds until the next one, so each highlight is followed by |07 to bring back the
  // text colour.
  return "|14Welcome to the starter issue\n"
         "\n"
         "|07This issue was written by |15klvpack new|07. Every file in its\n"
         "directory is yours to change: the pages, the articles, the\n"
         "font, the two intro pictures and the music were all made by\n"
         "the starter itself.\n"
         "\n"
         "|11issue.toml|07 names everything: the nine pages, the articles,\n"
         "the menus with their entries, the font, the pictures and the\n"
         "music. Build the issue with\n"
         "\n"
         "|15    klvpack build . out\n"
         "\n"
         "|07and read it with |15klv5 --dir=out|07. While you write,\n"
         "\n"
         "|15    klvpack preview .\n"
         "\n"
         "|07keeps the reader open on the issue and starts it again, at\n"
         "the menu you were in, each time you save a source.\n"
         "\n"
         "Text files like this one are UTF-8 with |15|NN|07 colour codes:\n"
         "00 to 15 set the letters' colour, 16 to 23 the background.\n";
}

std::string MakingArticle() {
  // Still coded text at this point; AnsiArtFrom turns it into articles/making.ans. The page
  // numbers it gives follow the order of `pages` in Manifest.
  return "|14How this issue is made\n"
         "\n"
         "|07This article is ANSI art: |11articles/making.ans|07. Any ANSI\n"
         "editor opens it; klvpack reads the colours and the code page\n"
         "437 characters as they stand.\n"
         "\n"
         "|15Pages|07 are one screen each, 80 by 25. Pages 1 and 2 are\n"
         "behind the two menus; 5 is the sound set-up, 6 the F1 status,\n"
         "7 and 9 the two styles of this pager, 8 the closing screen.\n"
         "\n"
         "|15Articles|07 are as long as they need to be. A framed one\n"
         "like this shows 15 lines at a time; a full-screen one, 25.\n"
         "\n"
         "|15The font|07 is used by the Ansi/2 style of this pager (press\n"
         "|15a|07 in a menu). Its glyphs 90h and 91h draw the position bar.\n"
         "\n"
         "|15The music|07 is a four-channel module, |11music/tune.mod|07.\n"
         "Any S3M, MOD or MTM the reader can play will do.\n";
}

std::string RolesArticle() {
  // "The one below this article's entry" is the inert entry that Manifest puts right after the one
  // opening "roles"; moving either makes the sentence untrue.
  return "|14Menus, entries and info lines\n"
         "\n"
         "|07Each |11[[menu]]|07 names the page drawn behind it and the column\n"
         "and row where its entries start. Each entry has two labels,\n"
         "one for when the bar is on it, and up to two info lines.\n"
         "\n"
         "An entry opens an article or another menu by name. An entry\n"
         "without |11open|07 can be chosen but does nothing, like the\n"
         "one below this article's entry.\n"
         "\n"
         "The line given as |11last|07 is drawn below the entries and is\n"
         "never chosen: a good place for \"Esc goes back\".\n"
         "\n"
         "Labels hold at most 39 bytes, info lines 29, counted in code\n"
         "page 437 with the colour codes. Give every label both a\n"
         "letter and a background colour: colours carry over.\n"
         "\n";
}

// Two screens of 25 lines.
std::string FullScreenArticle() {
  std::string text =
      "|01" + Repeat("▄", 80) + "\n|15|17 A full-screen article" + PadTo(23, 81) + "\n|01|16" + Repeat("▀", 80) + "\n";
  text +=
      "\n|07   A full-screen article covers the whole screen and moves 25 lines at a time.\n"
      "   Design it as screens of 25 lines: this is the first.\n\n";
  // Eight rows in colours 1 to 6, then 1 and 2 again. The "|0" completes a two-digit code, so the
  // colour must stay below 10. Three spaces and twelve times six blocks make 75 columns.
  for (int i = 0; i < 8; ++i) text += "|0" + std::to_string(1 + i % 6) + "   " + Repeat("░▒▓█▓▒", 12) + "\n";
  // The bands end on row 15, so nine newlines from row 16 reach row 25. The PgDn line closes the
  // first screen and the next strip opens the second; a line more or less would shift the second
  // screen.
  text += std::string(9, '\n');
  text += "|08   PgDn: the second screen\n";
  text += "|01" + Repeat("▄", 80) + "\n|15|17 The second screen" + PadTo(18, 81) + "\n|01|16" + Repeat("▀", 80) + "\n";
  text += "\n|07   Here the article ends. Esc goes back to the menu.\n";
  text += std::string(19, '\n');
  return text;
}

std::string Manifest() {
  // `column` and `row` place the entries inside the frame MenuPage draws. Labels are padded to 25
  // visible characters, columns 28 to 52, so the bar is equally wide on each entry. The main
  // menu's four entries and its `last` fill rows 11 to 15; one more entry would push `last` onto
  // the border. Each `open` must match the `name` of an article or menu. A closing bracket
  // followed by a double quote would end the raw string early.
  return R"(# The starter issue that klvpack new wrote. docs/making-an-issue.md explains every field.
pages = ["pages/p1-main.txt", "pages/p2-more.ans", "pages/p3-spare.txt", "pages/p4-spare.txt",
         "pages/p5-sound.txt", "pages/p6-status.txt", "pages/p7-frame.txt", "pages/p8-bye.txt",
         "pages/p9-frame2.txt"]
music = "music/tune.mod"

# The Ansi/2 style's font; any PSF console font will do.
[font]
file = "font/starter.psf"

[intro]
picture = "intro/picture.png"   # 320x200
logo = "intro/logo.png"         # 160x61

[[article]]
name = "welcome"
kind = "framed"
file = "articles/welcome.txt"

[[article]]
name = "making"
kind = "framed"
file = "articles/making.ans"

[[article]]
name = "roles"
kind = "framed"
file = "articles/roles.txt"

[[article]]
name = "screen"
kind = "full-screen"
file = "articles/screen.txt"

[[menu]]
name = "main"
page = 1
column = 28
row = 11
last = "|08|16    Esc leaves           "
  [[menu.entry]]
  label = "|07|16 · Welcome               "
  selected = "|15|17 ► Welcome               "
  info = ["|14the starter issue", "|07read me first"]
  open = "welcome"
  [[menu.entry]]
  label = "|07|16 · How this issue is made"
  selected = "|15|17 ► How this issue is made"
  info = ["|14pages, articles, font", "|07and music"]
  open = "making"
  [[menu.entry]]
  label = "|07|16 · A full-screen article "
  selected = "|15|17 ► A full-screen article "
  open = "screen"
  [[menu.entry]]
  label = "|07|16 · More                  "
  selected = "|15|17 ► More                  "
  open = "more"

[[menu]]
name = "more"
page = 2
column = 28
row = 11
last = "|08|16    Esc goes back        "
  [[menu.entry]]
  label = "|07|16 · Menus and entries     "
  selected = "|15|17 ► Menus and entries     "
  info = ["|14how a menu is made"]
  open = "roles"
  [[menu.entry]]
  label = "|08|16 · An inert entry        "
  selected = "|07|17 ► An inert entry        "
)";
}

// Text with colour codes as ANSI art, row for row.
bool AnsiArtFrom(const std::string& coded, const std::string& title, std::vector<std::uint8_t>* out,
                 std::string* error) {
  std::string why;
  auto canvas = ReadCodedText(coded, &why);
  // A failure here lies in a text of this file, not in the user's folder, so the message names the
  // starter and the title. `*out` is left alone.
  if (!canvas) {
    if (error) *error = "the starter's own text for " + title + ": " + why;
    return false;
  }
  *out = WriteAnsiArt(canvas->cells, canvas->Rows(), title, false);
  return true;
}

}  // namespace

bool WriteStarterIssue(const std::string& dir, std::vector<std::string>* written, std::string* error) {
  std::error_code ec;
  // fs::exists follows links, so a link to nothing counts as not existing and would pass the next
  // test. It has to be caught first.
  if (fs::is_symlink(fs::symlink_status(dir, ec)) && !fs::exists(dir, ec)) {
    if (error)
      *error = dir + ": a link to " + fs::read_symlink(dir, ec).string() +
               ", which does not exist; klvpack new makes a new folder, not one through a link";
    return false;
  }
  // An existing empty directory is accepted; a file, or a directory with something in it, is
  // refused, so nothing of the user's is overwritten. If is_empty fails it returns false, which
  // also refuses.
  if (fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec))) {
    if (error) *error = dir + ": already exists and is not an empty directory; klvpack new writes a new one";
    return false;
  }
  // Creates the parent folders first, and with them `dir` itself. An error from that step is not
  // read, as the write that follows then fails and reports. A path joins `written` only once its
  // file is in place.
  auto write = [&](const std::string& rel, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = fs::path(dir) / rel;
    std::error_code made;
    fs::create_directories(path.parent_path(), made);
    if (!WriteFileAtomically(path.string(), bytes).Report(error)) return false;
    if (written) written->push_back(path.string());
    return true;
  };
  auto text = [&](const std::string& rel, const std::string& s) {
    return write(rel, std::vector<std::uint8_t>(s.begin(), s.end()));
  };
  // The conversion runs before the write, so a text that cannot be converted leaves no file
  // behind.
  auto ansi = [&](const std::string& rel, const std::string& coded, const std::string& title) {
    std::vector<std::uint8_t> art;
    return AnsiArtFrom(coded, title, &art, error) && write(rel, art);
  };
  // WritePng takes a path rather than bytes, so this repeats the folder and `written` steps of
  // `write` and puts the path in front of the reason.
  auto png = [&](const std::string& rel, const FrameImage& image) {
    const fs::path path = fs::path(dir) / rel;
    std::error_code made;
    fs::create_directories(path.parent_path(), made);
    std::string why;
    if (!WritePng(path.string(), image, &why)) {
      if (error) *error = path.string() + ": " + why;
      return false;
    }
    if (written) written->push_back(path.string());
    return true;
  };
  // && stops at the first failure, leaving its reason in *error. Files already written stay, so a
  // second run on the same folder is refused until it is emptied. The paths must be those Manifest
  // names.
  return text("issue.toml", Manifest()) && text("pages/p1-main.txt", MainMenuPage()) &&
         ansi("pages/p2-more.ans", MoreMenuPage(), "a second menu") && text("pages/p3-spare.txt", SparePage(3)) &&
         text("pages/p4-spare.txt", SparePage(4)) && text("pages/p5-sound.txt", SoundPage()) &&
         text("pages/p6-status.txt", StatusPage()) &&
         text("pages/p7-frame.txt", PagerPage("the reading room", 5, 23, 35)) &&
         text("pages/p8-bye.txt", ClosingPage()) &&
         text("pages/p9-frame2.txt", PagerPage("the reading room, Ansi/2", 7, 54, 69)) &&
         text("articles/welcome.txt", WelcomeArticle()) &&
         ansi("articles/making.ans", MakingArticle(), "How this issue is made") &&
         text("articles/roles.txt", RolesArticle()) && text("articles/screen.txt", FullScreenArticle()) &&
         write("font/starter.psf", Psf1File(StarterFont())) && png("intro/picture.png", StarterIntroPicture()) &&
         png("intro/logo.png", StarterLogo()) && write("music/tune.mod", StarterModule());
}

}  // namespace klv5
