// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/render/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/host_files.h"

namespace klv5 {
namespace {

// Larger pictures than this are refused rather than allocated (a frame is 720 x 400).
constexpr std::size_t kMaxPixels = std::size_t(1) << 26;

// A null `error` means that the caller wants no text; the return value still tells of the failure.
void SetError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

// Reads errno, so it has to be called straight after the call that failed, before another one can
// change it.
std::string SystemError(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

// Packs the whole picture into RGB bytes, encodes it in one libpng call and commits the file last.
// Every failure before Commit returns without it.
bool WritePng(const std::string& path, const FrameImage& image, std::string* error) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != std::size_t(image.width) * std::size_t(image.height)) {
    SetError(error, "cannot write " + path + ": the image is empty or its pixels do not match its size");
    return false;
  }

  std::vector<std::uint8_t> rgb(image.pixels.size() * 3);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    // The narrowing casts drop the higher bits: 0x00FF8040 becomes the bytes FFh, 80h, 40h.
    const std::uint32_t p = image.pixels[i];
    rgb[i * 3 + 0] = std::uint8_t(p >> 16);
    rgb[i * 3 + 1] = std::uint8_t(p >> 8);
    rgb[i * 3 + 2] = std::uint8_t(p);
  }

  // The picture goes to a fresh name beside the target and replaces it only when complete, so
  // a reader never sees half a file and a failed write keeps what was there.
  AtomicFile file(path, {.mode = 0644});
  if (const FileResult opened = file.Open(); !opened) {
    SetError(error, "cannot create " + path + ": " + std::strerror(opened.error));
    return false;
  }

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGB;
  png.flags = PNG_IMAGE_FLAG_FAST;
  // The zero stride tells libpng that rows follow each other without padding, as `rgb` is laid
  // out; the other zero says that the samples are 8-bit already.
  const bool encoded = png_image_write_to_stdio(&png, file.stream(), 0, rgb.data(), 0, nullptr) != 0;
  const std::string pngMessage = png.message;
  png_image_free(&png);
  if (!encoded) {
    SetError(error, "cannot write " + path + ": " + pngMessage);
    return false;
  }
  const FileResult written = file.Commit();
  if (!written) {
    const char* what = written.step == FileStep::Rename ? "cannot rename to " : "cannot write ";
    SetError(error, what + path + ": " + std::strerror(written.error));
    return false;
  }
  return true;
}

// libpng reports a fault by a long jump back into the call that met it; the calls below keep
// nothing with a destructor alive across one.
struct PngRowWriter::State {
  explicit State(const std::string& target) : path(target), file(target, {.mode = 0644}) {}
  // Runs before the members are destroyed, so libpng's structures go while the file they write to
  // still exists. `info` may still be null here, when Open could create only the first of the two.
  ~State() {
    if (png) png_destroy_write_struct(&png, &info);
  }
  std::string path;
  AtomicFile file;
  png_structp png = nullptr;
  png_infop info = nullptr;
  // `written` counts the rows handed to libpng; Rows keeps it at or below `height`, and Finish
  // wants the two equal.
  int width = 0, height = 0, written = 0;
  // One row as RGB bytes, sized once in Open. It lives here and not in Rows, where a jump would
  // skip its destructor.
  std::vector<std::uint8_t> row;
  // A fixed buffer, so that PngFault allocates nothing before it jumps; longer texts are cut to
  // 255 characters.
  char message[256] = {};
};

namespace {

// libpng does not allow an error handler to return. The text is saved in the State first, since
// the code after the jump reads it from there.
void PngFault(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngRowWriter::State*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

// Without a handler of its own libpng would print warnings to stderr.
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

PngRowWriter::PngRowWriter() = default;
// Defined here, where State is a complete type, as the owning pointer needs to delete it.
PngRowWriter::~PngRowWriter() = default;

// Starts a picture, dropping one still in progress. Calls go Open, then Rows until `height` rows
// are in, then Finish. Any failure resets state_, so that later Rows and Finish calls fail too
// until the next Open.
bool PngRowWriter::Open(const std::string& path, int width, int height, std::string* error) {
  state_ = std::make_unique<State>(path);
  State& s = *state_;
  if (width <= 0 || height <= 0 || width > 1 << 20 || height > 1 << 20) {
    SetError(error, "cannot write " + path + ": a picture of " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels cannot be made");
    state_.reset();
    return false;
  }
  if (const FileResult opened = s.file.Open(); !opened) {
    SetError(error, "cannot create " + path + ": " + std::strerror(opened.error));
    state_.reset();
    return false;
  }
  s.width = width;
  s.height = height;
  s.row.resize(std::size_t(width) * 3);
  // The State's address comes back to PngFault as the error pointer; the State is on the heap and
  // must stay there as long as `png` does.
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, PngFault, PngWarning);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (!s.png || !s.info) {
    SetError(error, "cannot write " + path + ": out of memory");
    state_.reset();
    return false;
  }
  // Returns 0 when set and 1 when PngFault jumps back. Rows and Finish each set it anew, because a
  // jump into a function that has already returned is undefined. The message is read before the
  // reset, which frees it.
  if (setjmp(png_jmpbuf(s.png))) {
    SetError(error, "cannot write " + path + ": " + s.message);
    state_.reset();
    return false;
  }
  png_init_io(s.png, s.file.stream());
  png_set_IHDR(s.png, s.info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The fastest zlib level that still compresses, at the price of a larger file.
  png_set_compression_level(s.png, 1);
  png_write_info(s.png, s.info);
  return true;
}

// Takes `count` rows of `width` pixels without gaps, in as many calls as the caller likes; 0 rows
// is accepted. With 390 of 400 rows written, 10 more pass and 11 drop the whole picture.
bool PngRowWriter::Rows(const std::uint32_t* pixels, int count, std::string* error) {
  if (!state_ || count < 0 || state_->written + count > state_->height) {
    SetError(error, "cannot write " + (state_ ? state_->path : std::string("a picture")) + ": more rows than it has");
    state_.reset();
    return false;
  }
  State& s = *state_;
  if (setjmp(png_jmpbuf(s.png))) {
    SetError(error, "cannot write " + s.path + ": " + s.message);
    state_.reset();
    return false;
  }
  for (int r = 0; r < count; ++r) {
    const std::uint32_t* in = pixels + std::size_t(r) * std::size_t(s.width);
    for (int x = 0; x < s.width; ++x) {
      s.row[std::size_t(x) * 3 + 0] = std::uint8_t(in[x] >> 16);
      s.row[std::size_t(x) * 3 + 1] = std::uint8_t(in[x] >> 8);
      s.row[std::size_t(x) * 3 + 2] = std::uint8_t(in[x]);
    }
    png_write_row(s.png, s.row.data());
  }
  // A jump out of the loop skips this, but the State is dropped then, so a partial count is never
  // used.
  s.written += count;
  return true;
}

bool PngRowWriter::Finish(std::string* error) {
  if (!state_ || state_->written != state_->height) {
    SetError(error, "cannot write " + (state_ ? state_->path : std::string("a picture")) + ": rows are missing");
    state_.reset();
    return false;
  }
  State& s = *state_;
  if (setjmp(png_jmpbuf(s.png))) {
    SetError(error, "cannot write " + s.path + ": " + s.message);
    state_.reset();
    return false;
  }
  png_write_end(s.png, s.info);
  // The structures still refer to the file's stream, so they go before Commit deals with the file.
  png_destroy_write_struct(&s.png, &s.info);
  // Null keeps State's destructor from destroying it a second time.
  s.png = nullptr;
  const FileResult written = s.file.Commit();
  // Copied because `s` and its path are gone after the reset, and the messages below still need
  // the path.
  const std::string path = s.path;
  state_.reset();
  if (!written) {
    const char* what = written.step == FileStep::Rename ? "cannot rename to " : "cannot write ";
    SetError(error, what + path + ": " + std::strerror(written.error));
    return false;
  }
  return true;
}

// Decodes into a buffer of its own and touches `image` only after libpng has succeeded, so a
// failed read leaves the caller's picture as it was.
bool ReadPng(const std::string& path, FrameImage& image, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    SetError(error, SystemError("cannot open", path));
    return false;
  }

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  bool ok = png_image_begin_read_from_stdio(&png, file) != 0;
  std::vector<std::uint8_t> rgba;
  if (ok) {
    // Only the header has been read by now, so the size is checked before the pixel buffer is
    // allocated. 8192 x 8192 is exactly the limit and passes, taking 256 MiB as RGBA.
    if (std::size_t(png.width) * std::size_t(png.height) > kMaxPixels) {
      png_image_free(&png);
      std::fclose(file);
      SetError(error, "cannot read " + path + ": the picture is too large");
      return false;
    }
    // Read as RGBA whatever the file holds (palette, grey, 16 bits are converted) and drop
    // the alpha: the colours stay as stored, not blended with a background.
    png.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE depends on the format, which therefore has to be set first.
    rgba.resize(PNG_IMAGE_SIZE(png));
    ok = png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr) != 0;
  }
  const std::string pngMessage = png.message;
  png_image_free(&png);
  std::fclose(file);
  if (!ok) {
    SetError(error, "cannot read " + path + ": " + pngMessage);
    return false;
  }

  image.width = int(png.width);
  image.height = int(png.height);
  image.pixels.resize(std::size_t(png.width) * std::size_t(png.height));
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const std::uint8_t* p = &rgba[i * 4];
    // The bytes 12h, 34h, 56h, 80h become 0x00123456, the layout that WritePng takes apart.
    image.pixels[i] = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
  }
  return true;
}

}  // namespace klv5
