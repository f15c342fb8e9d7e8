// SPDX-License-Identifier: GPL-2.0-or-later
// Headless runs of the reader on the fixture issue recorded with --record, read back with
// ffprobe and ffmpeg: the frames, their times, the sound, and what happens when the file
// cannot be written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/pc/retrace_clock.h"
#include "platform/record/sharp_scaler.h"
#include "platform/render/png_writer.h"
#include "tests/support/fixture_issue.h"
#include "tests/support/host_file_kinds.h"
#include "tests/support/process.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::ReadFile;
using test::TempDir;

// The menu at 5 s, an article at 5.7 s, back to the menu and out.
constexpr const char* kScript = "wait 5\nsnap menu\nkey Enter\nwait 0.7\nsnap article\nkey Esc\nwait 0.7\nkey Esc\n";
constexpr double kScriptSeconds = 6.4;

ProcessResult Tool(const std::string& name, const std::vector<std::string>& args, const fs::path& dir) {
  return test::RunProcess("/usr/bin/" + name, args, dir);
}

// ffprobe's values of one stream, KEY=VALUE a line; nb_read_frames (which decodes the
// stream) among them when `count` is set.
std::string Probe(const fs::path& file, const std::string& stream, const std::string& entries, bool count = true) {
  std::vector<std::string> args = {"-v",
                                   "error",
                                   "-select_streams",
                                   stream,
                                   "-show_entries",
                                   "stream=" + entries,
                                   "-of",
                                   "default=noprint_wrappers=1",
                                   file.string()};
  if (count) args.insert(args.begin(), "-count_frames");
  const ProcessResult r = Tool("ffprobe", args, file.parent_path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

std::string Value(const std::string& probe, const std::string& key) {
  std::istringstream in(probe);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

// The frame a video shows at a snapshot's time, decoded losslessly: the snapshot as the window
// scales it.
::testing::AssertionResult FrameIsSnapshot(const fs::path& video, const fs::path& png, Nanos at, int height) {
  FrameImage shot;
  std::string error;
  if (!ReadPng(png.string(), shot, &error)) return ::testing::AssertionFailure() << error;
  const int width = height * 4 / 3;
  std::vector<std::uint8_t> expected(std::size_t(width) * std::size_t(height) * 4);
  SharpScaler(width, height).Scale(shot, expected.data(), width * 4);
  // Every frame stands alone, so a seek to the frame's time decodes that frame only.
  const long long frameMs = ((at / kFrameNs) * kFrameNs + kNsPerMs / 2) / kNsPerMs;
  char seek[32];
  std::snprintf(seek, sizeof seek, "%lld.%03lld", frameMs / 1000, frameMs % 1000);
  const fs::path raw = png.parent_path() / (png.stem().string() + ".raw");
  const ProcessResult x = Tool("ffmpeg",
                               {"-v", "error", "-ss", seek, "-i", video.string(), "-frames:v", "1", "-f", "rawvideo",
                                "-pix_fmt", "bgr0", raw.string()},
                               video.parent_path());
  if (x.exitCode != 0) return ::testing::AssertionFailure() << x.err;
  const std::string decoded = ReadFile(raw);
  if (decoded.size() != expected.size())
    return ::testing::AssertionFailure() << "decoded " << decoded.size() << " bytes";
  if (std::memcmp(decoded.data(), expected.data(), expected.size()) != 0)
    return ::testing::AssertionFailure() << "the frame differs from the scaled snapshot";
  return ::testing::AssertionSuccess();
}

class RecordingRun : public ::testing::Test {
 protected:
  RecordingRun() : dir_("recording"), runtime_("recording-runtime") {}

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(test::WriteIssue(dir_.path().string(), test::FixtureContent(), &error)) << error;
    // The Sound Blaster, so that the music plays.
    ASSERT_TRUE(test::WriteFileBytes((dir_ / "klv5.cfg").string(), test::SoundConfigBytes(3, -1, -1, -1, -1, 44100, 0),
                                     &error));
  }

  ProcessResult Run(std::vector<std::string> args, const std::string& dump = "dump", long fileSizeLimit = -1,
                    const std::string& script = kScript, bool intro = false) {
    std::ofstream(dir_ / "script.txt") << script;
    if (!intro) args.insert(args.begin(), "/novga");
    args.push_back("--display=headless");
    args.push_back("--script=" + (dir_ / "script.txt").string());
    args.push_back("--dump-dir=" + (dir_ / dump).string());
    test::ProcessOptions options;
    options.fileSizeLimit = fileSizeLimit;
    options.environment.push_back("XDG_RUNTIME_DIR=" + runtime_.path().string());
    options.timeLimitSeconds = 300;  // a run that hangs fails instead
    return test::RunProcess(KLV5_READER, args, dir_.path(), options);
  }

  // Every packet of a recording, its stream, time and a hash of its bytes: for lossless
  // intra-only streams, equal packets decode to equal frames and samples.
  std::string PacketHashes(const fs::path& file) {
    const ProcessResult r = Tool("ffprobe",
                                 {"-v", "error", "-show_data_hash", "MD5", "-show_entries",
                                  "packet=stream_index,pts,data_hash", "-of", "csv=p=0", file.string()},
                                 dir_.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }

  TempDir dir_;
  TempDir runtime_;
};

// The lossless recording has a frame for each retrace of the run at its own time, the frames
// at the snapshots' times are the snapshots as the window scales them, the sound is the
// --audio-out recording sample for sample, and a second run gives the same streams.
TEST_F(RecordingRun, MatroskaHoldsEveryRetraceExactly) {
  const fs::path video = dir_ / "run.mkv";
  const fs::path wav = dir_ / "run.wav";
  const ProcessResult r = Run({"--record=" + video.string(), "--audio-out=" + wav.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("recorded "), std::string::npos) << r.err;

  const std::string v = Probe(video, "v:0", "codec_name,width,height,pix_fmt", false);
  EXPECT_EQ(Value(v, "codec_name"), "ffv1");
  EXPECT_EQ(Value(v, "width"), "1440");
  EXPECT_EQ(Value(v, "height"), "1080");
  EXPECT_EQ(Value(v, "pix_fmt"), "bgr0");

  // Every frame's time, in the container's milliseconds.
  const ProcessResult times =
      Tool("ffprobe",
           {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts", "-of", "csv=p=0", video.string()},
           dir_.path());
  ASSERT_EQ(times.exitCode, 0) << times.err;
  std::istringstream in(times.out);
  std::vector<long long> pts;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) pts.push_back(std::stoll(line));
  const auto atLeast = std::size_t(kScriptSeconds * 1e9 / double(kFrameNs));
  ASSERT_GE(pts.size(), atLeast);
  EXPECT_LE(pts.size(), atLeast + 35);  // the reader ends within half a second of the last key
  for (std::size_t i = 0; i < pts.size(); ++i) {
    ASSERT_EQ(pts[i], (static_cast<long long>(i) * kFrameNs + kNsPerMs / 2) / kNsPerMs) << "frame " << i;
  }

  // The frames on screen at the snapshots: the last retrace at or before each snap.
  for (const auto& [name, at] :
       std::vector<std::pair<std::string, Nanos>>{{"menu", 5 * kNsPerSecond}, {"article", 5700 * kNsPerMs}}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(FrameIsSnapshot(video, dir_ / "dump" / (name + ".png"), at, 1080));
  }
  // The two snapshots differ, so the frames compared are told apart.
  EXPECT_NE(ReadFile(dir_ / "dump" / "menu.raw"), ReadFile(dir_ / "dump" / "article.raw"));

  // The sound: silence until the sound card starts, then what --audio-out holds, then
  // silence to the end of the last frame.
  const fs::path pcm = dir_ / "run.pcm";
  const ProcessResult a =
      Tool("ffmpeg", {"-v", "error", "-i", video.string(), "-map", "0:a", "-f", "s16le", pcm.string()}, dir_.path());
  ASSERT_EQ(a.exitCode, 0) << a.err;
  const std::string flac = ReadFile(pcm);
  const std::string wavFile = ReadFile(wav);
  const std::size_t data = wavFile.find("data");
  ASSERT_NE(data, std::string::npos);
  const std::string samples = wavFile.substr(data + 8);
  ASSERT_GT(samples.size(), 44100u * 4);
  ASSERT_NE(samples.find_first_not_of('\0'), std::string::npos) << "the music is silent";
  const std::size_t lead = flac.find(samples.substr(0, 4096));
  ASSERT_NE(lead, std::string::npos);
  EXPECT_EQ(flac.find_first_not_of('\0'), samples.find_first_not_of('\0') + lead);
  EXPECT_EQ(flac.compare(lead, samples.size(), samples), 0);
  EXPECT_EQ(flac.find_first_not_of('\0', lead + samples.size()), std::string::npos);
  // The sound lasts as long as the pictures.
  EXPECT_NEAR(double(flac.size()) / (44100 * 4), double(pts.size()) * double(kFrameNs) / 1e9, 0.1);

  const std::string first = PacketHashes(video);
  ASSERT_GT(first.size(), pts.size() * 34);
  const fs::path again = dir_ / "again.mkv";
  const ProcessResult r2 = Run({"--record=" + again.string()}, "dump2");
  ASSERT_EQ(r2.exitCode, 0) << r2.err;
  EXPECT_EQ(PacketHashes(again), first);
}

// The intro's mode 13h picture (enlarged twice to 640x400, then smoothly to 640x480) comes
// out as its snapshot scaled so.
TEST_F(RecordingRun, TheIntroPictureIsItsSnapshotScaled) {
  const fs::path video = dir_ / "intro.mkv";
  // The intro's picture stands still from retrace 717 to 816: the snapshot in the middle of
  // retrace 760's frame.
  char wait[32];
  std::snprintf(wait, sizeof wait, "%.6f", double(760 * kFrameNs + kFrameNs / 2) / 1e9);
  const Nanos at = Nanos(std::llround(std::stod(wait) * 1e9));
  const ProcessResult r = Run({"--record=" + video.string(), "--record-height=480"}, "dump", -1,
                              std::string("wait ") + wait + "\nsnap intro\nwait 0.2\n", true);
  ASSERT_EQ(r.exitCode, 3) << r.err;  // the script ran out
  ASSERT_EQ(at / kFrameNs, 760);
  FrameImage shot;
  std::string error;
  ASSERT_TRUE(ReadPng((dir_ / "dump" / "intro.png").string(), shot, &error)) << error;
  ASSERT_EQ(shot.width, 320);
  EXPECT_TRUE(FrameIsSnapshot(video, dir_ / "dump" / "intro.png", at, 480));
}

// The files for sharing decode at 60 frames a second, as long as the run, with sound.
TEST_F(RecordingRun, Mp4AndWebmPlayAtSixtyFramesWithSound) {
  struct Case {
    std::string extension, video, audio;
  };
  for (const Case& c : {Case{".mp4", "h264", "aac"}, Case{".webm", "vp9", "opus"}}) {
    SCOPED_TRACE(c.extension);
    const fs::path file = dir_ / ("run" + c.extension);
    const ProcessResult r = Run({"--record=" + file.string(), "--record-height=360"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string v = Probe(file, "v:0", "codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames");
    EXPECT_EQ(Value(v, "codec_name"), c.video);
    EXPECT_EQ(Value(v, "width"), "480");
    EXPECT_EQ(Value(v, "height"), "360");
    EXPECT_EQ(Value(v, "pix_fmt"), "yuv420p");
    EXPECT_EQ(Value(v, "r_frame_rate"), "60/1");
    const double frames = std::stod("0" + Value(v, "nb_read_frames"));
    EXPECT_GE(frames, kScriptSeconds * 60);
    EXPECT_LE(frames, (kScriptSeconds + 0.5) * 60);
    const std::string a = Probe(file, "a:0", "codec_name,channels,nb_read_frames");
    EXPECT_EQ(Value(a, "codec_name"), c.audio);
    EXPECT_EQ(Value(a, "channels"), "2");
    const ProcessResult d = Tool(
        "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()}, dir_.path());
    ASSERT_EQ(d.exitCode, 0) << d.err;
    EXPECT_NEAR(std::stod("0" + d.out), frames / 60, 0.1);
    // The decoded sound covers the pictures.
    const fs::path pcm = dir_ / ("run" + c.extension + ".pcm");
    const ProcessResult s =
        Tool("ffmpeg", {"-v", "error", "-i", file.string(), "-map", "0:a", "-ar", "44100", "-f", "s16le", pcm.string()},
             dir_.path());
    ASSERT_EQ(s.exitCode, 0) << s.err;
    EXPECT_NEAR(double(fs::file_size(pcm)) / (44100 * 4), frames / 60, 0.1);
  }
}

// A recording that cannot be made or written says so and ends; the reader goes on to the end
// of the script (its later snapshot is written), and what was recorded before a write
// failed still plays.
TEST_F(RecordingRun, AFailedRecordingEndsAloneAndTheReaderGoesOn) {
  struct Case {
    std::string name, target;
    long fileSizeLimit;
    std::string message;
    std::optional<test::FileKind> planted = std::nullopt;  // what stands at the target first
  };
  const std::vector<Case> cases = {
      {"unknown extension", "run.avi", -1, "must end in .mkv, .mp4 or .webm"},
      {"unwritable directory", "missing/run.mkv", -1, "cannot write the recording"},
      {"full disk", "run.mkv", 400000, "the recording ended after"},
      // Refused at once: an open would wait for a reader of the FIFO.
      {"a FIFO", "fifo.mkv", -1, "fifo.mkv: a FIFO, not a regular file", test::FileKind::Fifo},
      {"a folder", "folder.mkv", -1, "folder.mkv: a folder, not a regular file", test::FileKind::Directory},
      // Not a failure: a file's name that FFmpeg would otherwise take for its pipe protocol.
      {"a name with a protocol's form", "pipe:1.mkv", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / c.target;
    if (c.planted) { ASSERT_TRUE(test::PlantKind(file, *c.planted)); }
    // The protocol-like name as given, relative to the reader's directory.
    const std::string name = c.message.empty() ? c.target : file.string();
    const ProcessResult r = Run({"--record=" + name}, "dump-" + std::to_string(&c - cases.data()), c.fileSizeLimit);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / ("dump-" + std::to_string(&c - cases.data())) / "article.png"));
    if (c.message.empty()) {
      // A file of that very name, and nothing on stdout.
      EXPECT_GT(std::stoi("0" + Value(Probe(file, "v:0", "nb_read_frames"), "nb_read_frames")), 0);
      EXPECT_EQ(r.out.find("\x1a\x45\xdf\xa3"), std::string::npos);
    }
    if (c.fileSizeLimit > 0) {
      const std::string v = Probe(file, "v:0", "codec_name,nb_read_frames");
      EXPECT_EQ(Value(v, "codec_name"), "ffv1");
      EXPECT_GT(std::stoi("0" + Value(v, "nb_read_frames")), 0);
    }
  }
}

}  // namespace
}  // namespace klv5
