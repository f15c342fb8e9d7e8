// SPDX-License-Identifier: GPL-2.0-or-later
// Where the fields of an S3M tracker file lie: the song header, with the order list after it,
// then the instrument and pattern pointers (paragraph numbers), and the instrument headers.
#pragma once

#include <cstddef>

namespace klv5::s3m {

// Song header fields.
inline constexpr std::size_t kSongName = 0x00, kSongNameBytes = 28, kEndOfText = 0x1C, kFileType = 0x1D,
                             kOrderCount = 0x20, kInstrumentCount = 0x22, kPatternCount = 0x24, kFlags = 0x26,
                             kTrackerVersion = 0x28, kSampleFormat = 0x2A, kSignature = 0x2C, kGlobalVolume = 0x30,
                             kInitialSpeed = 0x31, kInitialTempo = 0x32, kMasterVolume = 0x33, kDefaultPan = 0x35,
                             kChannelSettings = 0x40;
// The order list starts where the header ends.
inline constexpr std::size_t kHeaderBytes = 0x60;
inline constexpr int kChannels = 32;
// kDefaultPan holds this when a pan table follows the pointers.
inline constexpr int kPanTableFollows = 252;
// Order list entries from this one on are markers, not patterns: 254 a position to skip,
// 255 the end of the song.
inline constexpr int kFirstOrderMarker = 254;

// Instrument header fields.
inline constexpr std::size_t kInsType = 0, kInsFileName = 1, kInsFileNameBytes = 12, kInsDataHigh = 13,
                             kInsDataLow = 14, kInsLength = 16, kInsLoopStart = 20, kInsLoopEnd = 24, kInsVolume = 28,
                             kInsPacking = 30, kInsFlags = 31, kInsC2Rate = 32, kInsName = 48, kInsNameBytes = 28,
                             kInsSignature = 76;
inline constexpr std::size_t kInstrumentBytes = 0x50;

}  // namespace klv5::s3m
