// SPDX-License-Identifier: GPL-2.0-or-later
// The sound kit: its option parser, klv5.cfg, the file operations' error codes, memory and
// instrument handles, and device detection.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/audio_outputs/mixer/sound_mixer.h"
#include "platform/sound_kit/sound_kit.h"
#include "tests/support/host_file_kinds.h"
#include "tests/support/process.h"
#include "tests/support/virtual_pc.h"

namespace klv5 {
namespace {

namespace fs = std::filesystem;

// A machine for the kit, its error stream caught, in a directory of its own.
class Kit : public ::testing::Test {
 protected:
  // Settings and kit state are global, so each test starts from the defaults. The old directory is
  // noted before the change because the tests use relative names. The error stream has to be open
  // before it is handed to the machine, which the member list has already built by then.
  Kit() : dir_(fs::temp_directory_path() / ("klv5-soundkit-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
    err_ = std::tmpfile();
    pc_.backend().SetHostStreams(stdout, err_);
    SoundSetDefaults();
  }
  // The order matters: the kit is closed and the forced output undone while the machine and its
  // error stream still exist, since members are destroyed after this body. The old directory is
  // restored before this one is deleted, so the process is not left standing in a removed
  // directory.
  ~Kit() override {
    SoundClose();
    SoundForceHostOutput(-1);
    std::fclose(err_);
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  std::string Stderr() { return test::ReadWritten(err_); }
  // Runs `f`, which must end the program; its exit code.
  template <typename F>
  int Ends(F f) {
    // The end of the program arrives as a ProgramExit exception. If `f` returns instead, the test
    // fails and gets -1, which differs from the exit code 1 the callers expect.
    try {
      f();
    } catch (const ProgramExit& e) { return e.code; }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }
  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary, so the file is complete and closed when this statement ends.
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  fs::path dir_, old_;
  test::VirtualPc pc_;
  std::FILE* err_;
};

TEST_F(Kit, DefaultsAreThoseOfTheTable) {
  // -1 stands for a value not set, as distinct from 0, which is a usable device, port or output
  // mode.
  const SoundSettings& s = TheSoundSettings();
  EXPECT_EQ(s.device, -1);
  EXPECT_EQ(s.cardType, -1);
  EXPECT_EQ(s.port, -1);
  EXPECT_EQ(s.irq, -1);
  EXPECT_EQ(s.dma, -1);
  EXPECT_EQ(s.mixRate, 44100);
  EXPECT_EQ(s.outputMode, 0);
  EXPECT_EQ(s.amplification, -1);
  EXPECT_EQ(s.proTrackerTempo, 1);
  EXPECT_EQ(s.surround, 0);
  EXPECT_EQ(s.virtualDma, 1);
  EXPECT_EQ(s.emsDisable, 0);
  EXPECT_EQ(s.modPlayerSetting, 0);
}

struct Accepted {
  const char* text;
  SoundSettings expect;
};

// Starts from a fresh SoundSettings and changes one field, so the expected value holds the
// defaults everywhere else. Lambdas without captures convert to the plain function pointer.
SoundSettings With(void (*f)(SoundSettings&)) {
  SoundSettings s;
  f(s);
  return s;
}

TEST_F(Kit, AcceptedOptionsSetTheirField) {
  // Device numbers count from 1 in the option and from 0 in the setting: s5 gives 4. Ports are
  // hexadecimal, and p or d without digits gives 0. Numbers are cut to 16 bits, so m65537 becomes
  // 1. In o81 the later character replaces the earlier width, leaving 16 bits alone.
  const Accepted cases[] = {
      {"s5", With([](SoundSettings& s) { s.device = 4; })},
      {"s1", With([](SoundSettings& s) { s.device = 0; })},
      {"p", With([](SoundSettings& s) { s.port = 0; })},
      {"p22a", With([](SoundSettings& s) { s.port = 0x22A; })},
      {"pF40", With([](SoundSettings& s) { s.port = 0xF40; })},
      {"i7", With([](SoundSettings& s) { s.irq = 7; })},
      {"d", With([](SoundSettings& s) { s.dma = 0; })},
      {"c3", With([](SoundSettings& s) { s.cardType = 3; })},
      {"m22050", With([](SoundSettings& s) { s.mixRate = 22050; })},
      {"m65535", With([](SoundSettings& s) { s.mixRate = 65535; })},
      {"m65537", With([](SoundSettings& s) { s.mixRate = 1; })},
      {"o8s", With([](SoundSettings& s) { s.outputMode = kMode8Bit | kModeStereo; })},
      {"o81", With([](SoundSettings& s) { s.outputMode = kMode16Bit; })},
      {"om", With([](SoundSettings& s) { s.outputMode = kModeMono; })},
      {"e", With([](SoundSettings& s) { s.emsDisable = 1; })},
      {"t", With([](SoundSettings& s) { s.proTrackerTempo = 0; })},
      {"u", With([](SoundSettings& s) { s.surround = 1; })},
      {"b", With([](SoundSettings& s) { s.virtualDma = 0; })},
      {"a80", With([](SoundSettings& s) { s.amplification = 80; })},
      {"x", With([](SoundSettings& s) { s.modPlayerSetting = 17; })},
      // Upper-case letters, the program's own switches and the question mark are not the kit's.
      {"S2", SoundSettings{}},
      {"M0", SoundSettings{}},
      {"noload", SoundSettings{}},
      {"?", SoundSettings{}},
      {"-audio-out=x.wav", SoundSettings{}},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.text);
    // Each option starts from the defaults; otherwise a field set by an earlier case would still
    // be there. All fields are compared, so an option that also changes a second one is noticed.
    SoundSetDefaults();
    SoundParseOption(c.text);
    const SoundSettings& s = TheSoundSettings();
    EXPECT_EQ(s.device, c.expect.device);
    EXPECT_EQ(s.cardType, c.expect.cardType);
    EXPECT_EQ(s.port, c.expect.port);
    EXPECT_EQ(s.irq, c.expect.irq);
    EXPECT_EQ(s.dma, c.expect.dma);
    EXPECT_EQ(s.mixRate, c.expect.mixRate);
    EXPECT_EQ(s.outputMode, c.expect.outputMode);
    EXPECT_EQ(s.amplification, c.expect.amplification);
    EXPECT_EQ(s.proTrackerTempo, c.expect.proTrackerTempo);
    EXPECT_EQ(s.surround, c.expect.surround);
    EXPECT_EQ(s.virtualDma, c.expect.virtualDma);
    EXPECT_EQ(s.emsDisable, c.expect.emsDisable);
    EXPECT_EQ(s.modPlayerSetting, c.expect.modPlayerSetting);
  }
}

TEST_F(Kit, RejectedOptionsEndWithTheParserError) {
  // Devices run from s1 to s5, so s0 and s6 fall just outside. Characters left over after the
  // number, as in s1x or d1., refuse the option as a whole.
  const std::pair<const char*, const char*> cases[] = {
      {"s0", "Illegal Sound Device number"},
      {"s6", "Illegal Sound Device number"},
      {"s", "Illegal Sound Device number"},
      {"s1x", "Illegal Sound Device number"},
      {"pxyz", "Illegal Sound Device port"},
      {"i-1", "Illegal Sound Device IRQ"},
      {"d1.", "Illegal Sound Device DMA"},
      {"cA", "Illegal sound card number"},
      {"m", "Invalid mixing rate"},
      {"m0", "Invalid mixing rate"},
      {"ox", "Invalid output mode character"},
      {"a0", "Invalid amplification level"},
      {"a", "Invalid amplification level"},
      // The kit counts in 16 bits: FFFF and 65535 are -1, 65536 is 0.
      {"pFFFF", "Illegal Sound Device port"},
      {"i65535", "Illegal Sound Device IRQ"},
      {"d65535", "Illegal Sound Device DMA"},
      {"c65535", "Illegal sound card number"},
      {"m65536", "Invalid mixing rate"},
      {"a65535", "Invalid amplification level"},
  };
  for (const auto& item : cases) {
    const auto& text = item.first;
    const auto& message = item.second;
    SCOPED_TRACE(text);
    // Empties the caught error stream between cases. The flush comes first, so that buffered text
    // does not reach the file after it is cut; the rewind moves the position back, or the next
    // message would follow a gap of zero bytes.
    std::fflush(err_);
    ASSERT_EQ(::ftruncate(::fileno(err_), 0), 0);
    std::rewind(err_);
    // Leaves 80 columns first, so that the width checked below shows the parser's exit set the
    // mode again.
    SelectTextMode(1);
    EXPECT_EQ(Ends([&] { SoundParseOption(text); }), 1);
    EXPECT_EQ(Stderr(), std::string("MIDAS parser error: ") + message + "\n");
    EXPECT_EQ(pc_.vga().columns, 80);  // video mode 3 set again
  }
}

TEST_F(Kit, ConfigRoundTripsAndIsWrittenWhole) {
  SoundSettings& s = TheSoundSettings();
  s.device = 3;
  s.cardType = 5;
  s.port = 0x240;
  s.irq = 7;
  s.dma = 3;
  s.mixRate = 44100;
  s.outputMode = kMode16Bit | kModeStereo;
  ASSERT_EQ(SoundSaveConfig("klv5.cfg"), 0);
  // Seven 16-bit words, low byte first: device, card type, port, IRQ, DMA, mixing rate and output
  // mode. Port 0x240 is stored as 0x40, 2, and 44100, which is 0xAC44, as 0x44, 0xAC.
  const std::vector<std::uint8_t> expect = {3, 0, 5, 0, 0x40, 2, 7, 0, 3, 0, 0x44, 0xAC, 10, 0};
  std::ifstream in("klv5.cfg", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, expect);
  EXPECT_FALSE(fs::exists("klv5.cfg.new"));
  // Without this the checks below would pass on the values still in memory.
  SoundSetDefaults();
  ASSERT_EQ(SoundLoadConfig("KLV5.CFG"), 0);  // names are looked up without regard to case
  EXPECT_EQ(s.device, 3);
  EXPECT_EQ(s.port, 0x240);
  EXPECT_EQ(s.mixRate, 44100);
  EXPECT_EQ(s.outputMode, 10);
  EXPECT_EQ(s.amplification, -1);  // not in the file

  // A full disk leaves the old configuration as it was.
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  // A file may now grow to 6 bytes only, so the 14-byte configuration cannot be written in full.
  // Only the soft limit is lowered, which lets the process raise it again without privileges.
  small.rlim_cur = 6;
  // Passing the limit raises SIGXFSZ, which by default ends the process. With the signal ignored
  // the write fails with EFBIG instead.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &small);
  // A different device from the saved one, so a file overwritten even in part would no longer
  // match `expect`.
  s.device = 0;
  // The result is only kept here and checked once the limit and the signal handler are back,
  // because the limit applies to every file this process writes.
  const std::uint16_t code = SoundSaveConfig("klv5.cfg");
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(code, kSoundDiskFull);
  std::ifstream again("klv5.cfg", std::ios::binary);
  const std::vector<std::uint8_t> after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, expect);
  EXPECT_FALSE(fs::exists("klv5.cfg.new"));
}

TEST_F(Kit, BadConfigsGiveTheirCodes) {
  // Four bytes of the fourteen: the device is valid, but the card type is followed by nothing.
  Write("short.cfg", {4, 0, 0xFF, 0xFF});
  EXPECT_EQ(SoundLoadConfig("short.cfg"), kSoundUnexpectedEof);
  // Only the first word is wrong: 5 is one past the last device, 4. The words of 0xFFFF read as
  // -1, not set, and the rate is 44100.
  Write("device.cfg", {5, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x44, 0xAC, 0, 0});
  EXPECT_EQ(SoundLoadConfig("device.cfg"), kSoundInvalidArguments);
  // The device is valid here and the mixing rate is 0, which the option parser refuses too.
  Write("rate.cfg", {4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
  EXPECT_EQ(SoundLoadConfig("rate.cfg"), kSoundInvalidArguments);
  EXPECT_EQ(TheSoundSettings().device, -1);  // nothing taken from a rejected file
  EXPECT_EQ(SoundLoadConfig("missing.cfg"), kSoundFileNotFound);
  // The kit's exit for such a code.
  EXPECT_EQ(Ends([] { SoundFail(kSoundUnexpectedEof); }), 1);
  EXPECT_EQ(Stderr(), "MIDAS Error: Unexpected end of file\n");
}

TEST_F(Kit, FileOperations) {
  int h = -1;
  // The second argument is the way of opening: 1 reads and 2 writes a new file in this test, and 4
  // is refused as an argument whether or not the file exists.
  EXPECT_EQ(SoundFileOpen("x", 4, &h), kSoundInvalidArguments);
  EXPECT_EQ(SoundFileOpen("nothere", 1, &h), kSoundFileNotFound);
  // A missing directory gives the same code as a missing file, even when opening for writing.
  EXPECT_EQ(SoundFileOpen("nodir/file", 2, &h), kSoundFileNotFound);
  // Longer than 16 bits can count, so a length cut to 16 bits would come back as 34464.
  std::vector<std::uint8_t> big(100000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t(i * 7);
  ASSERT_EQ(SoundFileOpen("big", 2, &h), 0);
  ASSERT_EQ(SoundFileWrite(h, big.data(), std::uint32_t(big.size())), 0);
  ASSERT_EQ(SoundFileClose(h), 0);
  // A closed handle is refused with a code of its own.
  EXPECT_EQ(SoundFileClose(h), kSoundInvalidFileHandle);
  // Upper case on purpose: the file was created as "big" and must be found all the same.
  ASSERT_EQ(SoundFileOpen("BIG", 1, &h), 0);
  std::uint32_t size = 0;
  ASSERT_EQ(SoundFileSize(h, &size), 0);
  EXPECT_EQ(size, 100000u);
  std::vector<std::uint8_t> back(big.size());
  ASSERT_EQ(SoundFileRead(h, back.data(), std::uint32_t(back.size())), 0);  // three pieces
  EXPECT_EQ(back, big);
  // The whole file has been read, so even one more byte is past its end.
  EXPECT_EQ(SoundFileRead(h, back.data(), 1), kSoundUnexpectedEof);
  EXPECT_EQ(SoundFileWrite(h, back.data(), 1), kSoundInvalidFileHandle);  // EBADF: opened for reading
  SoundFileClose(h);
  EXPECT_EQ(SoundFileRead(12345, back.data(), 1), kSoundInvalidFileHandle);
  // Permission bits do not stop root, so the refusal can be seen only as another user. The
  // unreadable file does not hinder the clean-up, because deleting needs rights on the directory
  // and not on the file.
  if (::geteuid() != 0) {
    fs::permissions("big", fs::perms::none);
    EXPECT_EQ(SoundFileOpen("big", 1, &h), kSoundAccessDenied);
  }
  // Host errors on the left, kit codes on the right. The codes are also places in the message
  // table, where 23 is "File does not exist". An error without a closer match, such as EIO, gives
  // 1.
  const std::pair<int, std::uint16_t> reads[] = {{ENOENT, 23}, {ENOTDIR, 23}, {EMFILE, 27}, {ENFILE, 27},
                                                 {EACCES, 25}, {EPERM, 25},   {EROFS, 25},  {ETXTBSY, 25},
                                                 {EBADF, 24},  {ENOMEM, 2},   {EEXIST, 26}, {EIO, 1}};
  for (auto [e, code] : reads) EXPECT_EQ(SoundErrnoCode(e, false), code) << e;
  // With the flag set for writing, no space, a used-up quota and a file too large all count as a
  // full disk. EFBIG is the error the size limit produces in the configuration test.
  EXPECT_EQ(SoundErrnoCode(ENOSPC, true), 28);
  EXPECT_EQ(SoundErrnoCode(EDQUOT, true), 28);
  EXPECT_EQ(SoundErrnoCode(EFBIG, true), 28);
}

// Reading opens only a regular file, and a failure keeps the file and the host's reason for
// the kit's exit, which writes them for the host alone.
TEST_F(Kit, FileProblemsNameTheFileAndReachOnlyTheHost) {
  using test::FileKind;
  // Opening a FIFO for reading normally waits until a writer comes, so a kit that opened it that
  // way would hang the test; the guard is there for that case.
  const test::BlockingGuard guard(10);
  // A directory counts as access denied, while a FIFO and the devices give the general open
  // failure. The looping link is the one case whose reason is the host's own error text, so it is
  // built with strerror.
  const struct {
    FileKind kind;
    std::uint16_t code;
    std::string problem;
  } cases[] = {
      {FileKind::Fifo, kSoundOpenFailed, "x.s3m: a FIFO, not a regular file"},
      {FileKind::Directory, kSoundAccessDenied, "x.s3m: a directory, not a regular file"},
      {FileKind::DevZero, kSoundOpenFailed, "x.s3m: a character device, not a regular file"},
      {FileKind::DevNull, kSoundOpenFailed, "x.s3m: a character device, not a regular file"},
      {FileKind::LinkLoop, kSoundUndefined, std::string("x.s3m: ") + std::strerror(ELOOP)},
  };
  int h = -1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    // The same name is used for each kind, so the previous one has to go first; remove_all also
    // handles a directory.
    fs::remove_all("x.s3m");
    ASSERT_TRUE(test::PlantKind("x.s3m", c.kind));
    EXPECT_EQ(SoundFileOpen("x.s3m", 1, &h), c.code);
    // The problem is handed out only when asked for with the code of the failure it belongs to.
    // That keeps a later, unrelated error from being reported with this file's name.
    EXPECT_EQ(SoundFileProblem(c.code), c.problem);
    EXPECT_EQ(SoundFileProblem(kSoundDiskFull), "");  // the problem of that failure only
  }
  EXPECT_EQ(SoundFileOpen("missing.cfg", 1, &h), kSoundFileNotFound);
  EXPECT_EQ(SoundFileProblem(kSoundFileNotFound), std::string("missing.cfg: ") + std::strerror(ENOENT));
  Write("short.cfg", {4, 0, 0xFF});
  ASSERT_EQ(SoundFileOpen("SHORT.CFG", 1, &h), 0);
  EXPECT_EQ(SoundFileProblem(kSoundFileNotFound), "");  // forgotten once a file opens
  std::uint8_t bytes[4];
  EXPECT_EQ(SoundFileRead(h, bytes, 4), kSoundUnexpectedEof);
  // The file was opened as SHORT.CFG, but the message uses the name it has on disk. It gives the
  // file's length, 3, and not the 4 bytes asked for.
  EXPECT_EQ(SoundFileProblem(kSoundUnexpectedEof), "short.cfg: the file ends after 3 bytes");
  SoundFileClose(h);
  // The exit: the kit's message on the PC's screen and the host's stream, the problem on the
  // host's stream only.
  EXPECT_EQ(Ends([] { SoundFail(kSoundUnexpectedEof); }), 1);
  EXPECT_EQ(Stderr(), "MIDAS Error: Unexpected end of file\nshort.cfg: the file ends after 3 bytes\n");
  // Columns and rows count from 1, and the message is 35 characters long.
  EXPECT_EQ(pc_.TextAt(1, 1, 35), "MIDAS Error: Unexpected end of file");
  // Nine columns are the length of "short.cfg", so the row below the message must not even begin
  // with the file's name.
  EXPECT_EQ(pc_.TextAt(1, 2, 9), std::string(9, ' '));
}

TEST_F(Kit, LargeFilesKeepTheirSizeAndConfigurationsTheirLimit) {
  constexpr std::uint64_t kFourGiB = std::uint64_t(1) << 32;
  // The file is a hole and takes hardly any disk space, but not every file system can make one;
  // the test is then skipped and does not fail.
  if (!test::PlantSparseFile("huge.s3m", kFourGiB + 20)) GTEST_SKIP() << "no sparse files here";
  int h = -1;
  ASSERT_EQ(SoundFileOpen("huge.s3m", 1, &h), 0);
  std::uint32_t size = 0;
  ASSERT_EQ(SoundFileSize(h, &size), 0);
  // The size is returned in 32 bits. A larger one stops at the highest value, because the low 32
  // bits of 4 GiB + 20 would make the file look 20 bytes long.
  EXPECT_EQ(size, 0xFFFFFFFFu);  // not 20
  SoundFileClose(h);
  // A configuration past the limit is refused, however little of it the kit would read; a
  // whole one just below 4 GiB and more would look like 14 bytes if its size wrapped.
  for (const std::uint64_t bytes : {std::uint64_t(kSoundConfigLimit) + 1, kFourGiB + 14}) {
    SCOPED_TRACE(bytes);
    // A valid configuration for device 4, so that its size is the only ground for refusing it.
    // Growing the file afterwards leaves these 14 bytes in front.
    Write("big.cfg", {4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x44, 0xAC, 0, 0});
    ASSERT_TRUE(test::ResizeSparse("big.cfg", bytes));
    EXPECT_EQ(SoundLoadConfig("big.cfg"), kSoundInvalidArguments);
    EXPECT_EQ(SoundFileProblem(kSoundInvalidArguments),
              "big.cfg: larger than 64 KiB, the limit for a sound configuration (of 14 bytes)");
    // A refused file must leave the settings as they were.
    EXPECT_EQ(TheSoundSettings().device, -1);
  }
  // Shrinks the file to exactly the limit, which is still allowed.
  ASSERT_TRUE(test::ResizeSparse("big.cfg", kSoundConfigLimit));
  EXPECT_EQ(SoundLoadConfig("big.cfg"), 0);  // at the limit: the first 14 bytes count
  EXPECT_EQ(TheSoundSettings().device, kDeviceNoSound);
}

TEST_F(Kit, MemoryAndInstrumentHandles) {
  void* block = nullptr;
  // A size of 0 is refused, so no block exists that would have to be freed.
  EXPECT_EQ(SoundAllocate(0, &block), kSoundInvalidBlock);
  ASSERT_EQ(SoundAllocate(16, &block), 0);
  EXPECT_EQ(SoundFree(block), 0);
  // The kit has to know which blocks are its own: the second call gets an error code and must not
  // reach the allocator with a freed pointer.
  EXPECT_EQ(SoundFree(block), kSoundInvalidBlock);
  const std::uint8_t sample[4] = {1, 2, 3, 4};
  std::uint16_t a = 0, b = 0;
  ASSERT_EQ(SoundAddInstrument(sample, 1, 4, 0, 4, 64, 1, 0, &a), 0);
  // The volume is the sixth argument. 70 goes in and 64 is stored, since volumes above 64 are
  // brought down to it.
  ASSERT_EQ(SoundAddInstrument(sample, 1, 4, 0, 0, 70, 0, 0, &b), 0);
  EXPECT_NE(a, 0);
  EXPECT_NE(b, 0);
  EXPECT_NE(a, b);
  ASSERT_NE(SoundInstrumentOf(b), nullptr);
  // The pointers themselves are compared: the kit makes no copy, so the caller's samples have to
  // stay in place for as long as the handle is used.
  EXPECT_EQ(SoundInstrumentOf(b)->sample, sample);  // kept where it is
  EXPECT_EQ(SoundInstrumentOf(b)->volume, 64);
  // The second argument may be 1 but not 2, and the refusal comes as an argument error.
  EXPECT_EQ(SoundAddInstrument(sample, 2, 4, 0, 0, 64, 0, 0, &b), kSoundInvalidArguments);
  EXPECT_EQ(SoundRemoveInstrument(a), 0);
  EXPECT_EQ(SoundRemoveInstrument(a), kSoundInvalidHandle);
  // Both handles given out above are non-zero, and 0 is refused like one that was already removed.
  EXPECT_EQ(SoundRemoveInstrument(0), kSoundInvalidHandle);
  EXPECT_EQ(SoundInstrumentOf(a), nullptr);
}

TEST_F(Kit, DetectionFindsTheSoundBlasterOnlyWithAHostOutput) {
  // 1 pretends there is a host output and 0 that there is none; -1 ends the pretence and lets the
  // kit look for itself.
  SoundForceHostOutput(1);
  ASSERT_EQ(SoundDetectDevice(), 0);
  EXPECT_EQ(TheSoundSettings().device, kDeviceSb);
  SoundForceHostOutput(0);
  ASSERT_EQ(SoundDetectDevice(), 0);
  EXPECT_EQ(TheSoundSettings().device, kDeviceNoSound);
  // A chosen card without a host output: hardware failure.
  SoundSetDefaults();
  // The output is still forced off here. A device chosen by hand is not quietly replaced by the
  // silent one; starting it fails.
  TheSoundSettings().device = kDeviceGus;
  EXPECT_EQ(SoundInit(), kSoundHardwareFailure);
  // Detection with every value unset lets the device fill its own in.
  SoundForceHostOutput(-1);  // the headless machine has an output
  // Takes back the device chosen above, so that SoundInit has to detect one and fill in port, IRQ,
  // DMA and card type, all of them -1 now.
  SoundSetDefaults();
  ASSERT_EQ(SoundInit(), 0);
  const SoundSettings& s = TheSoundSettings();
  EXPECT_EQ(s.device, kDeviceSb);
  EXPECT_EQ(s.port, 0x220);
  EXPECT_EQ(s.irq, 5);
  EXPECT_EQ(s.dma, 1);
  EXPECT_EQ(s.cardType, 5);
  EXPECT_EQ(SoundClose(), 0);
  // Closing twice is allowed and reports success, so the fixture's destructor can close whatever a
  // test did.
  EXPECT_EQ(SoundClose(), 0);
}

// A module for the no-sound device, which never asks for the file.
class SilentModule final : public SoundModule {
 public:
  int ChannelCount() const override { return 4; }
  // An empty file is enough because the device used with it does not ask for one.
  std::vector<std::uint8_t> TrackerFile(bool) const override { return {}; }
};

TEST_F(Kit, ResetLeavesNothingOfTheKitBehind) {
  TheSoundSettings().device = kDeviceNoSound;
  // Differs from the default of 44100, so the check after the reset can tell that the rate was
  // really put back.
  TheSoundSettings().mixRate = 22050;
  ASSERT_EQ(SoundInit(), 0);
  void* block = nullptr;
  ASSERT_EQ(SoundAllocate(64, &block), 0);
  std::uint16_t handle = 0;
  const std::uint8_t sample[4] = {1, 2, 3, 4};
  ASSERT_EQ(SoundAddInstrument(sample, 1, 4, 0, 0, 64, 0, 0, &handle), 0);
  // Passed to the kit by reference; it lives until the end of the test and so outlasts both the
  // playing and the reset.
  const SilentModule module;
  ASSERT_EQ(SoundPlayModule(module, 0), 0);

  // By now the kit holds a block, an instrument, a playing module and changed settings. One call
  // has to drop them all, and the checks below look at each in turn.
  SoundKitReset();
  EXPECT_FALSE(SoundModulePlaying());
  EXPECT_EQ(SoundInstrumentOf(handle), nullptr);
  EXPECT_EQ(SoundFree(block), kSoundInvalidBlock);  // freed with the kit's other blocks
  EXPECT_EQ(TheSoundSettings().device, -1);
  EXPECT_EQ(TheSoundSettings().mixRate, 44100);
  // The same call succeeded before the reset; now it is refused until SoundInit has run again.
  EXPECT_EQ(SoundPlayModule(module, 0), kSoundChannelsNotOpen);  // closed: it has to start again
}

TEST_F(Kit, AmplificationMapping) {
  // 64 is the neutral level, and -1, not set, is treated the same. The result is in hundredths of
  // a decibel: 2000 * log10(128 / 64) is about 602, and half the level gives the same with a minus
  // sign.
  EXPECT_EQ(AmplificationMillibel(-1), 0);
  EXPECT_EQ(AmplificationMillibel(64), 0);
  EXPECT_EQ(AmplificationMillibel(128), 602);
  EXPECT_EQ(AmplificationMillibel(32), -602);
}

TEST(SoundErrors, TheTableHasItsTexts) {
  // The table is reached by error code, so an entry added or lost in the middle would shift the
  // texts after it. These samples, spread over the table, would show that.
  EXPECT_STREQ(SoundErrorMessages[0], "OK");
  EXPECT_STREQ(SoundErrorMessages[21], "Sound Device hardware failure");
  EXPECT_STREQ(SoundErrorMessages[23], "File does not exist");
  EXPECT_STREQ(SoundErrorMessages[29], "Unexpected end of file");
  EXPECT_STREQ(SoundErrorMessages[37], "Out of system resources");
  // A code with no message of its own, such as 200, gets a fixed text through the function, which
  // callers should prefer to indexing the table.
  EXPECT_STREQ(SoundErrorText(200), "Undefined error");
}

}  // namespace
}  // namespace klv5
