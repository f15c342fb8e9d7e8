// SPDX-License-Identifier: GPL-2.0-or-later
// Small issues for the tests, written with the toolkit's own content writer and encoder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/assemble/content_builder.h"

namespace klv5::test {

// A 4000-byte page: a double frame in `frame` colours, the title centred on row 2 and the
// page number at the bottom right.
std::vector<std::uint8_t> FramedPage(std::string_view title, std::uint8_t frame, int number);

// An article of `lines` 160-byte lines; line n reads "<tag> line n" in cycling colours.
std::vector<std::uint8_t> ArticleLines(int lines, std::string_view tag);

// The standard fixture: menu 0 on page 1 with a framed article (100 lines), a full-screen
// article (60 lines), a submenu (menu 1 on page 2, with a 1000-line framed article and a
// 20-line one), an inert entry and a last, unselectable entry; pages 1 to 9 framed and titled.
ContentSource FixtureContent();

// Which of the sound files a fixture issue gets besides klv5.dat.
struct FixtureSound {
  bool module = true;  // klv5.s3m: TinyModuleImage()
  bool config = true;  // klv5.cfg: the no-sound device, so the set-up screens do not run
};

// Packs the content into DIR/klv5.dat with our encoder (DIR is created if missing), and
// writes the sound files `sound` asks for.
bool WriteIssue(const std::string& dir, const ContentSource& content, std::string* error, FixtureSound sound = {});
bool WriteIssueBytes(const std::string& dir, const std::vector<std::uint8_t>& contentFile, std::string* error,
                     FixtureSound sound = {});

// A small module image: one channel, one song position, one pattern that plays a looped
// 32-byte square wave sample at C-4 on its first row.
std::vector<std::uint8_t> TinyModuleImage();
// klv5.cfg's 14 bytes for these seven words.
std::vector<std::uint8_t> SoundConfigBytes(std::int16_t device, std::int16_t card, std::int16_t port, std::int16_t irq,
                                           std::int16_t dma, std::uint16_t rate, std::int16_t mode);
bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error);

}  // namespace klv5::test
