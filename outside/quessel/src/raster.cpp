/*
 * Converts decoded pictures between two shapes: a Raster, with rows from the top and red first,
 * and a packed block, which is a 40-byte bitmap header, a palette for low depths, and padded rows
 * with blue first. StartPackedTarget lays out a block in memory from a BlockMaker, and
 * RasterToBlock fills it. In the other direction DibPicture::Of checks a block and RasterRow
 * yields its rows in raster order, which BlockToRaster gathers. One process-wide pixel limit
 * governs making and reading both shapes. Bounded byte sources and resolution helpers serve the
 * file readers and writers.
 */
#include "raster.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quessel {
namespace {

// The default of 2^28 pixels is exactly a 16384 by 16384 picture. It is atomic because one thread
// may change it while others open pictures.
std::atomic<std::uint64_t> g_maxPixels{std::uint64_t{1} << 28};

struct Header {  // BITMAPINFOHEADER
  std::uint32_t size;
  std::int32_t width;
  std::int32_t height;
  std::uint16_t planes;
  std::uint16_t bitCount;
  std::uint32_t compression;
  std::uint32_t sizeImage;
  std::int32_t xPels;
  std::int32_t yPels;
  std::uint32_t clrUsed;
  std::uint32_t clrImportant;
};
// Headers are copied to and from blocks as raw bytes, so padding between the fields would shift
// the palette and the pixels.
static_assert(sizeof(Header) == 40);

// Maps a nominal depth to the bits a pixel really takes: 10 or 12 bits sit in a 16-bit sample, and
// 30 or 36 in three of them. Other values pass unchanged, so DibPicture::Of has to reject the ones
// it does not know.
std::uint32_t StorageBits(std::uint32_t bitCount) {
  if (bitCount >= 9 && bitCount <= 16) return 16;
  if (bitCount == 30 || bitCount == 33 || bitCount == 36 || bitCount == 42 || bitCount == 48) return 48;
  return bitCount;
}
std::uint32_t PaletteEntries(std::uint32_t bitCount) {
  return bitCount == 1 ? 2 : bitCount == 4 ? 16 : bitCount == 8 ? 256 : 0;
}
// Rounds a row up to a multiple of four bytes. Five 24-bit pixels are 120 bits, (120 + 31) / 32 =
// 4 words, so 16 bytes. The 64-bit types keep wide rows from overflowing.
std::uint64_t DibRowBytes(std::uint64_t bits, std::uint64_t width) { return (bits * width + 31) / 32 * 4; }

// Starts at pixel `from`, so it can finish a row whose beginning the vector version has done.
void SwapBlueRed24Plain(const std::uint8_t* src, std::uint8_t* dst, std::size_t from, std::size_t pixels) {
  for (std::size_t x = from; x < pixels; ++x) {
    const std::uint8_t a = src[x * 3], b = src[x * 3 + 1], c = src[x * 3 + 2];  // dst may be src
    dst[x * 3] = c;
    dst[x * 3 + 1] = b;
    dst[x * 3 + 2] = a;
  }
}

#if defined(__x86_64__)
// Four pixels a step: sixteen bytes in, the first twelve reordered, sixteen out (the last
// four rewritten by the next step), never reading or writing past the row. The last four go
// out as they came, so `dst` may be `src`.
__attribute__((target("ssse3"))) void SwapBlueRed24Ssse3(const std::uint8_t* src, std::uint8_t* dst,
                                                          std::size_t pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
  std::size_t x = 0;
  // The left side is the end of a 16-byte load at pixel x. With 10 pixels, 30 bytes, the steps at
  // 0 and 4 end at 16 and 28; one at 8 would end at 40, so the plain loop does the last two
  // pixels.
  for (; (x + 4) * 3 + 4 <= pixels * 3; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 3), _mm_shuffle_epi8(v, order));
  }
  SwapBlueRed24Plain(src, dst, x, pixels);
}
#endif

}  // namespace

// False with the reason when a picture of this size is not one an open makes.
bool PixelCountAllowed(std::uint32_t width, std::uint32_t height, Failure& failure) {
  if (width == 0 || height == 0) {
    failure.text = "The picture has no pixels.";
    return false;
  }
  // The product is taken in 64 bits; in 32 bits, 65536 by 65536 would wrap to 0 and pass. A
  // picture exactly at the limit is allowed.
  if (std::uint64_t{width} * height > MaxPixels()) {
    failure.text = "The picture is larger than this program opens.";
    return false;
  }
  return true;
}

void SwapBlueRed24(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
#if defined(__x86_64__)
  // The processor is asked once, on the first call, and the answer kept.
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) return SwapBlueRed24Ssse3(src, dst, pixels);
#endif
  SwapBlueRed24Plain(src, dst, 0, pixels);
}

bool MemorySource::Read(std::uint64_t offset, std::size_t n, void* into) const {
  // Testing offset first keeps size_ - offset from wrapping, and comparing n with what is left
  // avoids a sum that could overflow. With 100 bytes, 20 at offset 90 fails because 20 > 10.
  if (offset > size_ || n > size_ - offset) return false;
  std::memcpy(into, bytes_ + offset, n);
  return true;
}

bool FileSource::Read(std::uint64_t offset, std::size_t n, void* into) const {
  if (offset > size_ || n > size_ - offset) return false;
  auto* at = static_cast<std::uint8_t*>(into);
  while (n > 0) {
    // pread takes the offset itself and leaves the descriptor's position alone. It may return
    // fewer bytes than asked, hence the loop; after a failure `into` may be partly filled.
    const ssize_t got = ::pread(fd_, at, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // an error, or the file was cut short since it was opened
    at += got;
    offset += static_cast<std::uint64_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

void* BlockMaker::Make(std::size_t bytes) const {
  // The caller's allocator is asked for exactly `bytes` and its result returned as it is, with no
  // size in front.
  if (allocate) return allocate(bytes, context);
  // The library's blocks carry their size in front, for Quessel_BlockSize and Quessel_Free.
  auto* p = static_cast<std::uint8_t*>(std::malloc(bytes + sizeof(std::size_t)));
  if (!p) return nullptr;
  std::memcpy(p, &bytes, sizeof bytes);
  return p + sizeof(std::size_t);
}

// The block keeps dots per inch in the two header fields without converting them, and
// DibPicture::Of reads them back the same way, so the two must change together.
void PackedTarget::SetDpi(std::int32_t x, std::int32_t y) const {
  std::memcpy(block + offsetof(Header, xPels), &x, 4);
  std::memcpy(block + offsetof(Header, yPels), &y, 4);
}

// Prepares header, palette and row padding but leaves the pixels unset, so the caller must write
// every row. On failure the target is not touched and no block is left to free.
bool StartPackedTarget(const BlockMaker& maker, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                       std::uint32_t bits, bool keepMono, PackedTarget& target, Failure& failure) {
  if (!PixelCountAllowed(width, height, failure)) return false;
  std::uint32_t bitCount = 0;
  // keepMono matters only at 8 bits: off, a grey picture is spread to 24 bits. Sixteen-bit grey
  // stays at one channel either way.
  if (channels == 1) bitCount = bits == 16 ? 16 : (keepMono ? 8 : 24);
  else bitCount = bits == 16 ? 48 : 24;
  const std::uint32_t entries = PaletteEntries(bitCount);
  const std::uint64_t stride = DibRowBytes(StorageBits(bitCount), width);
  const std::uint64_t area = stride * height;
  // The header holds the image size in 32 bits, so a larger area could not be recorded.
  if (area > 0xFFFFFFFFull) {
    failure.text = "Not enough memory for the picture.";
    return false;
  }
  const std::size_t total = 40 + entries * 4 + static_cast<std::size_t>(area);
  auto* dib = static_cast<std::uint8_t*>(maker.Make(total));
  if (!dib) {
    failure.text = "Not enough memory for the picture.";
    return false;
  }
  const Header h{40, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 1,
                 static_cast<std::uint16_t>(bitCount), 0, static_cast<std::uint32_t>(area), 0, 0, 0, 0};
  std::memcpy(dib, &h, sizeof h);
  std::uint8_t* palette = dib + 40;
  // Entry i is the grey i, the ramp by which DibPicture::Of recognises plain grey rows it can hand
  // out without a palette lookup.
  for (std::uint32_t i = 0; i < entries; ++i) {
    palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = static_cast<std::uint8_t>(i);
    palette[i * 4 + 3] = 0;
  }
  target.block = dib;
  target.pixels = palette + entries * 4;
  target.stride = static_cast<std::size_t>(stride);
  target.width = width;
  target.height = height;
  target.bitCount = bitCount;
  // Five 24-bit pixels use 15 bytes of a 16-byte row. The one left over is cleared, since nothing
  // that fills the pixels writes it and it would otherwise carry whatever the memory held.
  const std::size_t used = static_cast<std::size_t>((std::uint64_t{StorageBits(bitCount)} * width + 7) / 8);
  if (used < target.stride) {
    for (std::uint32_t y = 0; y < height; ++y) std::memset(target.pixels + target.stride * y + used, 0, target.stride - used);
  }
  return true;
}

void SetMaxPixelsImpl(std::uint64_t pixels) { g_maxPixels = pixels; }
std::uint64_t MaxPixels() { return g_maxPixels; }

bool AllocateRaster(Raster& r, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                    std::uint32_t bits, Failure& failure) {
  if (!PixelCountAllowed(width, height, failure)) return false;
  r.width = width;
  r.height = height;
  r.channels = channels;
  r.bits = bits;
  try {
    // Samples start at zero. If this fails, r already has the new dimensions without the data to
    // match, so it must not be used.
    r.data.assign(r.RowBytes() * height, 0);
  } catch (const std::bad_alloc&) {
    failure.text = "Not enough memory for the picture.";
    return false;
  }
  return true;
}

// Null covers both a refused size and a lack of memory, as the reason stays in the local Failure.
void* RasterToBlock(const Raster& r, bool keepMono, const BlockMaker& maker) {
  PackedTarget t;
  Failure failure;
  if (!StartPackedTarget(maker, r.width, r.height, r.channels, r.bits, keepMono, t, failure)) return nullptr;
  t.SetDpi(r.dpiX, r.dpiY);
  for (std::uint32_t y = 0; y < r.height; ++y) {
    const std::uint8_t* src = r.Row(y);
    std::uint8_t* dst = t.RowFromTop(y);
    if (t.bitCount == 8 || t.bitCount == 16) {
      std::memcpy(dst, src, r.RowBytes());
    } else if (t.bitCount == 24 && r.channels == 1) {
      for (std::uint32_t x = 0; x < r.width; ++x) dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = src[x];
    } else if (t.bitCount == 24) {
      SwapBlueRed24(src, dst, r.width);
    } else {  // 48: blue, green, red 16-bit samples
      for (std::uint32_t x = 0; x < r.width; ++x) {
        std::memcpy(dst + x * 6, src + x * 6 + 4, 2);
        std::memcpy(dst + x * 6 + 2, src + x * 6 + 2, 2);
        std::memcpy(dst + x * 6 + 4, src + x * 6, 2);
      }
    }
  }
  return t.block;
}

// Checks a block and describes it without copying: the palette and pixel pointers lead into the
// caller's memory, which must outlive the result. A negative height, which marks top-down rows in
// a bitmap header, is refused.
std::optional<DibPicture> DibPicture::Of(const void* block, Failure& failure) {
  if (!block) {
    failure.text = "There is no picture.";
    return std::nullopt;
  }
  Header h;
  std::memcpy(&h, block, sizeof h);
  const std::uint32_t bc = h.bitCount;
  const std::uint32_t storage = StorageBits(bc);
  const bool known = bc == 1 || bc == 4 || bc == 8 || storage == 16 || bc == 24 || bc == 32 || storage == 48;
  if (h.size != 40 || h.width <= 0 || h.height <= 0 || !known || (h.compression != 0 && h.compression != 3)) {
    failure.text = "The picture's format cannot be written.";
    return std::nullopt;
  }
  DibPicture p;
  p.width_ = static_cast<std::uint32_t>(h.width);
  p.height_ = static_cast<std::uint32_t>(h.height);
  if (std::uint64_t{p.width_} * p.height_ > MaxPixels()) {
    failure.text = "The picture is larger than this program opens.";
    return std::nullopt;
  }
  p.bitCount_ = bc;
  p.entries_ = PaletteEntries(bc);
  p.palette_ = static_cast<const std::uint8_t*>(block) + 40;
  // Two separate questions: greyPalette asks whether the entries have equal parts, ramp whether
  // entry i holds i. A black-and-white 1-bit palette, or a reversed 8-bit one, is grey but no
  // ramp, so it gives one channel yet still needs the lookup.
  bool greyPalette = true, ramp = bc == 8;
  for (std::uint32_t i = 0; i < p.entries_; ++i) {
    const std::uint8_t* e = p.palette_ + i * 4;
    if (e[0] != e[1] || e[1] != e[2]) greyPalette = false;
    if (e[0] != i) ramp = false;
  }
  p.channels_ = (storage == 16 || (p.entries_ && greyPalette)) ? 1 : 3;
  p.bits_ = (storage == 16 || storage == 48) ? 16 : 8;
  p.dpiX_ = h.xPels > 0 ? h.xPels : 0;
  p.dpiY_ = h.yPels > 0 ? h.yPels : 0;
  p.stride_ = static_cast<std::size_t>(DibRowBytes(storage, p.width_));
  p.storedRowBytes_ = static_cast<std::size_t>((std::uint64_t{storage} * p.width_ + 7) / 8);
  // Pixels begin after a full palette, 1024 bytes for 8-bit, which is the layout StartPackedTarget
  // writes.
  p.pixels_ = p.palette_ + p.entries_ * 4;
  if (p.entries_) p.layout_ = ramp && greyPalette ? Layout::Grey8 : Layout::Indexed;
  else if (storage == 16) p.layout_ = Layout::Grey16;
  else if (storage == 48) p.layout_ = Layout::Bgr48;
  else p.layout_ = bc == 32 ? Layout::Bgrx32 : Layout::Bgr24;
  return p;
}

// Returns grey rows straight from the block and builds the others in scratch, which must hold
// RowBytes() bytes. Callers have to read through the returned pointer, as scratch may be
// untouched.
const std::uint8_t* DibPicture::RasterRow(std::uint32_t y, std::uint8_t* scratch) const {
  const std::uint8_t* src = StoredRow(y);
  switch (layout_) {
    case Layout::Grey8:
    case Layout::Grey16: return src;
    case Layout::Bgr24:
      SwapBlueRed24(src, scratch, width_);
      return scratch;
    case Layout::Bgrx32: {
      const std::uint32_t step = bitCount_ / 8;
      for (std::uint32_t x = 0; x < width_; ++x, src += step, scratch += 3) {
        scratch[0] = src[2];
        scratch[1] = src[1];
        scratch[2] = src[0];
      }
      // The loop moved scratch on by three bytes a pixel, so this goes back to the row's start.
      return scratch - std::size_t{width_} * 3;
    }
    case Layout::Bgr48:
      for (std::uint32_t x = 0; x < width_; ++x) {
        std::memcpy(scratch + x * 6, src + x * 6 + 4, 2);
        std::memcpy(scratch + x * 6 + 2, src + x * 6 + 2, 2);
        std::memcpy(scratch + x * 6 + 4, src + x * 6, 2);
      }
      return scratch;
    case Layout::Indexed:
      for (std::uint32_t x = 0; x < width_; ++x) {
        const std::uint32_t bc = bitCount_;
        // The leftmost pixel sits in the high bits. At 4 bits, pixel 0 shifts by 4 and pixel 1 by
        // 0; at 1 bit, pixel 10 is in byte 1 with a shift of 7 - 2 = 5.
        const std::uint32_t shift = bc == 8 ? 0 : bc == 4 ? (1 - x % 2) * 4 : 7 - x % 8;
        const std::uint32_t byte = bc == 8 ? src[x] : bc == 4 ? src[x / 2] : src[x / 8];
        const std::uint8_t* e = palette_ + ((byte >> shift) & ((1u << bc) - 1)) * 4;
        if (channels_ == 1) {
          scratch[x] = e[0];
        } else {
          scratch[x * 3] = e[2];
          scratch[x * 3 + 1] = e[1];
          scratch[x * 3 + 2] = e[0];
        }
      }
      return scratch;
  }
  return src;
}

std::optional<Raster> BlockToRaster(const void* block, Failure& failure) {
  const std::optional<DibPicture> picture = DibPicture::Of(block, failure);
  if (!picture) return std::nullopt;
  Raster r;
  if (!AllocateRaster(r, picture->Width(), picture->Height(), picture->Channels(), picture->Bits(), failure)) {
    return std::nullopt;
  }
  r.dpiX = picture->DpiX();
  r.dpiY = picture->DpiY();
  for (std::uint32_t y = 0; y < r.height; ++y) {
    std::uint8_t* dst = r.Row(y);
    // The raster's own row serves as scratch, so converted rows land in place and only those
    // pointing into the block need the copy below.
    const std::uint8_t* row = picture->RasterRow(y, dst);
    if (row != dst) std::memcpy(dst, row, r.RowBytes());
  }
  return r;
}

std::uint32_t DpiToPixelsPerMetre(std::int32_t dpi) {
  if (dpi <= 0) return 0;
  // An inch is 0.0254 metres, so 300 dpi becomes 11811. Zero stands for an unknown resolution and
  // stays zero.
  return static_cast<std::uint32_t>(std::llround(dpi / kMetresPerInch));
}

std::int32_t ResolutionToDpi(double perUnit, double unitsPerInch) {
  const double dpi = perUnit * unitsPerInch;
  // Written as a negated test so that NaN is caught too. Anything accepted rounds to at least 1
  // and fits 32 bits, so 0 can only mean unknown. For example 118.11 per centimetre times 2.54 is
  // 299.9994, giving 300.
  if (!(dpi >= 0.5) || dpi >= 2147483647.0) return 0;
  return static_cast<std::int32_t>(std::llround(dpi));
}

std::string FieldText(const char* field, std::size_t size) {
  // A fixed-size field filled to its end has no terminator, so the search stops at `size`.
  return std::string(field, strnlen(field, size));
}

}  // namespace quessel
