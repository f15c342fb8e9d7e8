// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/formats/indexed_picture.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/host/host_files.h"
#include "tools/formats/source_limits.h"

namespace klv5 {
namespace {

// Rounds 0..255 to the nearest of 0..63; the 127 is half the divisor. 128 gives (8064 + 127) / 255
// = 32, and 255 gives 63.
std::uint8_t SixBits(std::uint32_t v) { return std::uint8_t((v * 63 + 127) / 255); }

// A group of distinct colours that will share one palette entry. The counts are pixels per colour,
// so that the cut and the average weigh a colour by how much of the picture it fills.
struct Box {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> colours;  // colour, count
};

// Channel 0 is red, 1 green, 2 blue: the shift is 16, 8 or 0.
int Channel(std::uint32_t c, int ch) { return int((c >> (16 - 8 * ch)) & 0xFF); }

// libpng's reason for giving up, kept for the message instead of printed on stderr.
struct PngReason {
  // Stays empty when libpng gives no message; ReadIndexedPng then reports the fault without a
  // reason.
  char text[160] = "";
};

// libpng requires that an error handler does not return. This one stores the message, cut to 159
// characters, and jumps to the setjmp in ReadIndexedPng, which frees everything.
[[noreturn]] void KeepPngError(png_structp png, png_const_charp message) {
  auto* reason = static_cast<PngReason*>(png_get_error_ptr(png));
  std::snprintf(reason->text, sizeof reason->text, "%s", message ? message : "");
  png_longjmp(png, 1);
}

// Warnings (a damaged ancillary chunk, say) do not stop the read, and are not printed.
void IgnorePngWarning(png_structp, png_const_charp) {}

}  // namespace

// Counts the distinct colours first: if they fit, they become the palette as they are, otherwise
// median cut makes one. Each pixel then gets the index of the nearest entry. `colours` must not
// exceed 256, as an index is one byte and the palette has 256 entries.
IndexedPicture QuantiseRgb(int width, int height, const std::vector<std::uint32_t>& rgb, int colours) {
  IndexedPicture pic;
  pic.width = width;
  pic.height = height;
  pic.pixels.resize(rgb.size());
  std::unordered_map<std::uint32_t, std::uint32_t> counts;
  // The top byte is masked off here and again in the pixel loop, so both see the same colour
  // value.
  for (std::uint32_t c : rgb) ++counts[c & 0xFFFFFF];
  std::vector<std::uint32_t> paletteRgb;
  if (int(counts.size()) <= colours) {
    for (const auto& [c, n] : counts) paletteRgb.push_back(c);
    // The map has no defined order; sorting makes the palette independent of it.
    std::sort(paletteRgb.begin(), paletteRgb.end());
  } else {
    // Median cut: split the box with the widest channel range at its weighted median.
    std::vector<Box> boxes(1);
    for (const auto& kv : counts) boxes[0].colours.push_back(kv);
    while (int(boxes.size()) < colours) {
      int best = -1, bestRange = -1, bestChannel = 0;
      for (int b = 0; b < int(boxes.size()); ++b) {
        // A box of one colour cannot be split.
        if (boxes[std::size_t(b)].colours.size() < 2) continue;
        for (int ch = 0; ch < 3; ++ch) {
          int lo = 255, hi = 0;
          for (const auto& [c, n] : boxes[std::size_t(b)].colours) {
            lo = std::min(lo, Channel(c, ch));
            hi = std::max(hi, Channel(c, ch));
          }
          // Only a wider range replaces the best so far, so on a tie the earlier box, then the
          // earlier channel, wins.
          if (hi - lo > bestRange) best = b, bestRange = hi - lo, bestChannel = ch;
        }
      }
      // There are more distinct colours than boxes here, so some box still has two to split; the
      // test keeps -1 from being used as an index.
      if (best < 0) break;
      auto& v = boxes[std::size_t(best)].colours;
      std::sort(v.begin(), v.end(), [&](const auto& a, const auto& b) {
        return Channel(a.first, bestChannel) < Channel(b.first, bestChannel);
      });
      // The cut falls after the colour at which the running count reaches half the pixels. Counts
      // 5, 1, 1, 1 (total 8) stop at the first colour, giving one colour and three. With 1, 1, 1,
      // 5 the loop runs to the last colour.
      std::uint64_t total = 0, half = 0;
      for (const auto& kv : v) total += kv.second;
      std::size_t cut = 0;
      while (cut + 1 < v.size() && (half += v[cut].second) < total / 2) ++cut;
      // Keeps at least one colour on either side: for counts 1, 1, 1, 5 the cut would be 4 and is
      // held to 3. An empty box would divide by zero in the averaging below.
      cut = std::clamp<std::size_t>(cut + 1, 1, v.size() - 1);
      Box other;
      other.colours.assign(v.begin() + long(cut), v.end());
      v.resize(cut);
      // push_back may move the boxes, which leaves `v` dangling; it is not used after this.
      boxes.push_back(std::move(other));
    }
    // An entry is the average of its box weighted by pixels, rounded down. Red 10 in three pixels
    // and red 20 in one give 50 / 4 = 12.
    for (const Box& b : boxes) {
      std::uint64_t sum[3] = {0, 0, 0}, n = 0;
      for (const auto& [c, count] : b.colours) {
        for (int ch = 0; ch < 3; ++ch) sum[ch] += std::uint64_t(Channel(c, ch)) * count;
        n += count;
      }
      paletteRgb.push_back(std::uint32_t((sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n)));
    }
  }
  // Entries past the last colour stay 0, which is black.
  for (std::size_t i = 0; i < paletteRgb.size() && i < 256; ++i) {
    for (int ch = 0; ch < 3; ++ch)
      pic.palette[i * 3 + std::size_t(ch)] = SixBits(std::uint32_t(Channel(paletteRgb[i], ch)));
  }
  // Remembers the answer for each distinct colour, so the search through the palette runs once per
  // colour and not once per pixel.
  std::unordered_map<std::uint32_t, std::uint8_t> nearest;
  for (std::size_t p = 0; p < rgb.size(); ++p) {
    const std::uint32_t c = rgb[p] & 0xFFFFFF;
    auto it = nearest.find(c);
    if (it == nearest.end()) {
      int best = 0;
      long bestDist = -1;
      // Squared distance in the 8-bit colours, before they are rounded to six bits. A colour that
      // is itself in the palette has distance 0 and finds its own entry. On a tie the lower index
      // stays.
      for (std::size_t i = 0; i < paletteRgb.size(); ++i) {
        long d = 0;
        for (int ch = 0; ch < 3; ++ch) {
          const long diff = Channel(c, ch) - Channel(paletteRgb[i], ch);
          d += diff * diff;
        }
        if (bestDist < 0 || d < bestDist) best = int(i), bestDist = d;
      }
      it = nearest.emplace(c, std::uint8_t(best)).first;
    }
    pic.pixels[p] = it->second;
  }
  return pic;
}

// Opens and checks the file, lets libpng decode it to one byte (palette) or three bytes (other
// types) per pixel, then copies the indices or hands the RGB values to QuantiseRgb. Each way out
// after the open must close the file, and after libpng's structures are made must free those too.
std::optional<IndexedPicture> ReadIndexedPng(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& what) -> std::optional<IndexedPicture> {
    if (error) *error = path + ": " + what;
    return std::nullopt;
  };
  int fd;
  std::uint64_t size;
  if (!OpenRegularFile(path, kPictureLimit, &fd, &size).Report(error)) return std::nullopt;
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    // Saved first, because close may change errno.
    const int why = errno;
    ::close(fd);
    return fail(std::strerror(why));
  }
  // Checked before libpng is set up, so that a file of another kind gets a plain message. A file
  // shorter than eight bytes fails here too.
  png_byte signature[8] = {};
  if (std::fread(signature, 1, sizeof signature, f) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature)) {
    std::fclose(f);
    return fail("not a PNG file (it does not begin with the PNG signature)");
  }
  PngReason reason;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reason, KeepPngError, IgnorePngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // True when either structure could not be made; png_destroy_read_struct accepts a null png.
  if (!info) {
    std::fclose(f);
    png_destroy_read_struct(&png, nullptr, nullptr);
    return fail("out of memory");
  }
  // Everything that lives across the error jump is made before it.
  IndexedPicture pic;
  std::vector<std::uint32_t> rgb;
  std::vector<std::uint8_t> data;
  std::vector<png_bytep> rows;
  bool paletted = false;
  // Returns 0 when first called. A later libpng error comes back here with 1, so this one block
  // cleans up for all the libpng calls below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return fail(reason.text[0] ? std::string("not a readable PNG (") + reason.text + ")" : "not a readable PNG");
  }
  png_init_io(png, f);
  // The eight signature bytes are already read from the stream; without this libpng would look for
  // them again and fail.
  png_set_sig_bytes(png, sizeof signature);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  // Tested before the buffers are sized, so the header alone cannot ask for a huge allocation.
  // Exactly 4096 is accepted.
  if (width > 4096 || height > 4096) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return fail("larger than 4096 x 4096");
  }
  pic.width = int(width);
  pic.height = int(height);
  const int type = png_get_color_type(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE) {
    paletted = true;
    // Unpacks indices of 1, 2 or 4 bits to a byte each, which the row copy below relies on.
    png_set_packing(png);
    png_set_strip_16(png);
  } else {
    // Together these bring grey, 16-bit and transparent pictures to three bytes per pixel, red,
    // green, blue. Alpha is dropped, not blended with a background.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
  }
  // Must follow the transformations and come before the row size is asked for, or the size would
  // be that of the stored format. A row 320 wide now takes 320 bytes with a palette, 960 without.
  png_read_update_info(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  data.resize(rowBytes * height);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = data.data() + y * rowBytes;
  // Reads the whole picture at once, which also covers interlaced files.
  png_read_image(png, rows.data());
  if (paletted) {
    // The palette belongs to libpng's structures, so it is copied before they are destroyed.
    png_colorp plte = nullptr;
    int n = 0;
    png_get_PLTE(png, info, &plte, &n);
    for (int i = 0; i < n && i < 256; ++i) {
      pic.palette[std::size_t(i) * 3] = SixBits(plte[i].red);
      pic.palette[std::size_t(i) * 3 + 1] = SixBits(plte[i].green);
      pic.palette[std::size_t(i) * 3 + 2] = SixBits(plte[i].blue);
    }
    pic.pixels.resize(std::size_t(width) * height);
    for (png_uint_32 y = 0; y < height; ++y) std::memcpy(&pic.pixels[y * width], rows[y], width);
  } else {
    rgb.resize(std::size_t(width) * height);
    for (png_uint_32 y = 0; y < height; ++y) {
      for (png_uint_32 x = 0; x < width; ++x) {
        const std::uint8_t* p = rows[y] + x * 3;
        rgb[y * width + x] = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  if (!paletted) return QuantiseRgb(pic.width, pic.height, rgb);
  return pic;
}

// Checks the picture, widens its palette to eight bits and encodes through libpng's simplified
// API. Nothing is committed unless the encoding succeeded.
bool WriteIndexedPng(const std::string& path, const IndexedPicture& picture, std::string* error) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height)) {
    if (error) *error = path + ": the picture is empty or its pixels do not match its size";
    return false;
  }
  // Six bits widened to eight, rounded so that the read's rounding gives them back.
  std::array<std::uint8_t, 768> colours{};
  // 32 is written as (8160 + 31) / 63 = 130, which SixBits turns back into 32.
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = std::uint8_t((std::min<unsigned>(picture.palette[i], 63) * 255 + 31) / 63);
  AtomicFile file(path, {.mode = 0644});
  if (const FileResult opened = file.Open(); !opened) {
    if (error) *error = "cannot create " + path + ": " + std::strerror(opened.error);
    return false;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(picture.width);
  png.height = png_uint_32(picture.height);
  // The pixels are one-byte indices into a table of three-byte colours. All 256 entries are
  // passed, used or not, so that indices keep their meaning.
  png.format = PNG_FORMAT_RGB_COLORMAP;
  png.colormap_entries = 256;
  // The first 0 says the data is already 8-bit; the second, a row stride of 0, says the rows
  // follow each other without padding.
  const bool encoded = png_image_write_to_stdio(&png, file.stream(), 0, picture.pixels.data(), 0, colours.data()) != 0;
  const std::string message = png.message;
  png_image_free(&png);
  if (!encoded) {
    if (error) *error = "cannot write " + path + ": " + message;
    return false;
  }
  return file.Commit().Report(error);
}

}  // namespace klv5
