// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/inspect/issue_check.h"

#include "music/module_image.h"
#include "tools/formats/issue_names.h"

namespace klv5 {
namespace {

// Gathers what is wrong with a built issue into one list, in the order found: content faults, then
// the module image, then the reader warnings. A finding holds its text twice, in full behind its
// place and as the bare message, so a caller can put a place of its own before the message.
// MusicWarning gets the bare message by cutting as many characters as "music: " has, so the text
// given to it must begin with that. ModuleImageFindings works from the image alone; CheckIssue
// takes its findings over and adds the rest.
IssueFinding MusicWarning(const std::string& text) {
  return {false, text, IssuePlace::Of(IssuePlace::Kind::Music), text.substr(std::string("music: ").size())};
}

// "menu 0, entry 2, label", "article 3 'name'", "font": a place as check names it.
std::string CheckPlace(const IssuePlace& p, const std::optional<IssueNames>& names) {
  auto named = [](const std::vector<std::string>& list, int k) {
    // A number outside the list gives no name rather than an error, since the names may be fewer
    // than the slots.
    return k >= 0 && std::size_t(k) < list.size() ? " '" + list[std::size_t(k)] + "'" : std::string();
  };
  switch (p.kind) {
    case IssuePlace::Kind::Menu: return "menu " + std::to_string(p.menu) + (names ? named(names->menus, p.menu) : "");
    case IssuePlace::Kind::Entry:
      // Entries are counted from 0 inside and from 1 in the text, so entry 1 of menu 0 reads "menu
      // 0, entry 2"; menus keep their number from 0.
      return "menu " + std::to_string(p.menu) + (names ? named(names->menus, p.menu) : "") +
             (p.field == "last" ? ", last line"
                                : ", entry " + std::to_string(p.entry + 1) + (p.field.empty() ? "" : ", " + p.field));
    case IssuePlace::Kind::Article:
      return "article " + std::to_string(p.article) + (names ? named(names->articles, p.article) : "");
    case IssuePlace::Kind::Font: return "font";
    case IssuePlace::Kind::Music: return "music";
    case IssuePlace::Kind::Issue: break;
  }
  return "issue";
}

}  // namespace

std::vector<IssueFinding> ModuleImageFindings(const std::vector<std::uint8_t>& image) {
  std::vector<IssueFinding> out;
  std::string why;
  // The same check the reader makes before it prepares the image.
  if (!CheckModuleImage(image.data(), image.size(), &why)) {
    // A refused image ends here, so ChangedLoops runs only on one that passed the check.
    out.push_back({true, "music: " + why, IssuePlace::Of(IssuePlace::Kind::Music), why});
    return out;
  }
  // Loops that do not fit their samples, as original issues may have them: the reader plays
  // them clamped.
  for (const ChangedLoop& c : ChangedLoops(image.data(), image.size())) {
    const std::string head = "music: instrument " + std::to_string(c.instrument) + ": the loop (" +
                             std::to_string(c.start) + " to " + std::to_string(c.end) + ") ";
    const std::string sample = " the sample's end (" + std::to_string(c.length) + ")";
    // With a sample of 1000: a loop cut at its end takes the first case; 500 to 300 takes the
    // second; 1200 to 1500 falls to the last.
    if (c.played.change == PlayedLoop::Change::EndCut)
      out.push_back(
          MusicWarning(head + "ends past" + sample + "; clamped: it is played to " + std::to_string(c.played.end)));
    else if (c.start > c.end && c.end <= c.length)
      out.push_back(MusicWarning(head + "starts after its end; it is played without a loop"));
    else
      out.push_back(
          MusicWarning(head + "ends past" + sample + " and starts at or after it; it is played without a loop"));
  }
  return out;
}

std::vector<IssueFinding> CheckIssue(const IssueFiles& issue) {
  std::vector<IssueFinding> out;
  for (const ContentFault& f : FindContentFaults(issue.header, issue.index, std::uint32_t(issue.content.size()))) {
    IssuePlace place;
    // A fault with no menu keeps the default place, and a negative entry means the menu as a
    // whole.
    if (f.menu >= 0) place = f.entry < 0 ? IssuePlace::OfMenu(f.menu) : IssuePlace::OfEntry(f.menu, f.entry, "");
    out.push_back({f.refused, f.text, place, f.what});
  }
  // The flag decides, not the size: an empty klv5.s3m still goes through the image check.
  if (!issue.hasModule) {
    out.push_back({true, "music: no klv5.s3m; the reader needs one", IssuePlace::Of(IssuePlace::Kind::Music),
                   "no klv5.s3m; the reader needs one"});
  } else {
    for (IssueFinding& f : ModuleImageFindings(issue.moduleImage)) out.push_back(std::move(f));
  }
  const auto names = ReadIssueNames(issue.content);
  // The parts in braces are evaluated from left to right, so the full text is built from w.what
  // before the last part moves it away.
  for (ReaderWarning& w : FindReaderWarnings(issue))
    out.push_back({false, CheckPlace(w.place, names) + ": " + w.what, w.place, std::move(w.what)});
  return out;
}

}  // namespace klv5
