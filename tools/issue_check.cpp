// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/issue_check.h"

#include "music/module_image.h"

namespace klv5 {

// Turns what is wrong with a built issue into a flat list of findings, errors and warnings alike.
// CheckIssue puts the content file's faults first and the music's after them; without a module
// image, one error takes the place of the music findings. ModuleImageFindings ends at a failed
// structural check, so the loops are looked at just in an image that passed it.
std::vector<IssueFinding> ModuleImageFindings(const std::vector<std::uint8_t>& image) {
  std::vector<IssueFinding> out;
  std::string why;
  // The same check the reader makes before it prepares the image.
  if (!CheckModuleImage(image.data(), image.size(), &why)) {
    out.push_back({true, "music: " + why});
    return out;
  }
  // Loops that do not fit their samples, as original issues may have them: the reader plays
  // them clamped.
  for (const ChangedLoop& c : ChangedLoops(image.data(), image.size())) {
    const std::string head = "music: instrument " + std::to_string(c.instrument) + ": the loop (" +
                             std::to_string(c.start) + " to " + std::to_string(c.end) + ") ";
    const std::string sample = " the sample's end (" + std::to_string(c.length) + ")";
    // Once EndCut is ruled out, the two other branches both mean no loop: for a sample of 1000, a
    // loop from 600 to 400 starts after its end, while one from 1000 to 1200 has nothing left
    // inside the sample.
    if (c.played.change == PlayedLoop::Change::EndCut)
      out.push_back({false, head + "ends past" + sample + "; clamped: it is played to " + std::to_string(c.played.end)});
    else if (c.start > c.end && c.end <= c.length)
      out.push_back({false, head + "starts after its end; it is played without a loop"});
    else
      out.push_back({false, head + "ends past" + sample + " and starts at or after it; it is played without a loop"});
  }
  return out;
}

std::vector<IssueFinding> CheckIssue(const IssueFiles& issue) {
  std::vector<IssueFinding> out;
  for (const ContentFault& f : FindContentFaults(issue.header, issue.index, std::uint32_t(issue.content.size())))
    out.push_back({f.refused, f.text});
  if (!issue.hasModule) {
    out.push_back({true, "music: no klv5.s3m; the reader needs one"});
  } else {
    for (IssueFinding& f : ModuleImageFindings(issue.moduleImage)) out.push_back(std::move(f));
  }
  return out;
}

}  // namespace klv5
