// SPDX-License-Identifier: GPL-2.0-or-later
// Where the fields of MOD and MTM tracker files lie, for their import and their rebuild.
#pragma once

#include <cstddef>

// A 31-sample MOD file: the song name, the sample headers, the order list, the tag that
// says how many channels it has, then the patterns (64 rows of 4-byte cells a channel) and
// the sample data. Its numbers are big-endian, sample lengths and loops in words.
namespace klv5::mod {

inline constexpr std::size_t kSongName = 0, kSongNameBytes = 20;
// The sample headers, one after the other from here.
inline constexpr std::size_t kSampleHeaders = 20, kSampleHeaderBytes = 30;
inline constexpr int kSampleCount = 31;
// Sample header fields.
inline constexpr std::size_t kSmpName = 0, kSmpNameBytes = 22, kSmpLengthWords = 22, kSmpFinetune = 24, kSmpVolume = 25,
                             kSmpLoopStartWords = 26, kSmpLoopLengthWords = 28;
// The song's length in orders, the byte after it, and the order list.
inline constexpr std::size_t kSongLength = 950, kRestart = 951, kOrders = 952;
inline constexpr int kOrderEntries = 128;
inline constexpr std::size_t kTag = 1080, kTagBytes = 4;
// The patterns start where the header ends.
inline constexpr std::size_t kHeaderBytes = 1084;
inline constexpr int kRows = 64;
inline constexpr std::size_t kCellBytes = 4;

}  // namespace klv5::mod

// An MTM file: the header, the sample headers, the order table (always 128 entries, of
// which the header's last order says how many are used), the tracks (64 rows of 3 bytes),
// the pattern sequence (32 track numbers a pattern), the comment, then the sample data.
// Its numbers are little-endian.
namespace klv5::mtm {

// Header fields: "MTM" and a version byte, the song name, the counts, and a pan a channel.
inline constexpr std::size_t kMagic = 0, kVersion = 3, kSongName = 4, kSongNameBytes = 20, kTrackCount = 24,
                             kLastPattern = 26, kLastOrder = 27, kCommentBytes = 28, kSampleCount = 30,
                             kRowsPerTrack = 32, kChannelCount = 33, kChannelPans = 34;
inline constexpr int kPanEntries = 32;
// The sample headers start where the header ends.
inline constexpr std::size_t kHeaderBytes = 66;
// Sample header fields.
inline constexpr std::size_t kSmpName = 0, kSmpNameBytes = 22, kSmpLength = 22, kSmpLoopStart = 26, kSmpLoopEnd = 30,
                             kSmpFinetune = 34, kSmpVolume = 35, kSmpAttributes = 36;
inline constexpr std::size_t kSampleHeaderBytes = 37;
inline constexpr std::size_t kOrderEntries = 128, kTrackBytes = 192, kSequenceBytes = 64;
inline constexpr int kRows = 64;

}  // namespace klv5::mtm
