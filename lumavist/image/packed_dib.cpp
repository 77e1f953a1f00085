/*
 * Makes, shares, checks, converts and draws into packed images, each a single block with header,
 * palette and pixel rows one after the other. PixelAreaBytes decides which dimensions and bit
 * counts are allowed, and both the validity check and the functions that make new images rest on
 * it. The converters first check their input, then get a new or recycled image, then fill it row
 * by row; a refused input or a failed block allocation gives an empty image. A block can have
 * several owners, counted by a counter they share, and the last one to leave frees it.
 */
#include "image/packed_dib.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/heap_tuning.h"

namespace lumavist::image {
namespace {

// Copying the two bytes avoids reading a byte buffer through a 16-bit pointer, which alignment and
// aliasing rules could forbid. The sample is in the machine's own byte order.
std::uint16_t Load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void Store16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

// A header for a new image of another bit count: the source's fields, new bit count and size.
BitmapInfoHeader Derived(BitmapInfoHeader h, std::uint16_t bitCount) {
  // Width, height and the other fields stay as they were; biSizeImage is still the source's until
  // the function making the new image sets it.
  h.biSize = 40;
  h.biBitCount = bitCount;
  return h;
}

// Checks validity before the bit count, so true also tells the caller that palette and rows lie
// inside the block.
bool HasBitCount(const PackedDib& image, std::initializer_list<std::uint32_t> counts) {
  if (!IsValidPackedDib(image)) return false;
  const std::uint32_t b = image.Header().biBitCount;
  return std::find(counts.begin(), counts.end(), b) != counts.end();
}

// Blue, green, red of palette pixel `column` of a 1-, 4- or 8-bit row.
const std::uint8_t* PaletteEntryAt(const PackedDib& image, const std::uint8_t* row, std::uint32_t bitCount,
                                   std::uint32_t column) {
  std::uint32_t index;
  if (bitCount == 8) {
    index = row[column];
  } else if (bitCount == 4) {
    // The left pixel of a pair sits in the high half: column 5 is the low half of byte 2.
    const std::uint8_t b = row[column / 2];
    index = (column % 2 == 0) ? b >> 4 : b & 0x0F;
  } else {
    // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted right by 5.
    index = (row[column / 8] >> (7 - column % 8)) & 1;
  }
  return image.Palette() + 4 * index;
}

// Lays the mask with its first pixel at column x and memory row y, both of which may be negative,
// and skips what falls outside. The mask is a 24-bit image without header, its rows in the same
// memory order as the target's.
void DrawMask(std::uint8_t* pixels, const std::uint8_t* mask, std::int32_t bitsPerChannel, std::int32_t maskWidth,
              std::int32_t maskHeight, std::int32_t width, std::int32_t height, std::int32_t x, std::int32_t y,
              ColorRef colour, bool xorMode) {
  if (!pixels || !mask || maskWidth <= 0 || maskHeight <= 0 || width <= 0 || height <= 0) return;
  const bool deep = bitsPerChannel > 8;
  // Deep pixels take 48 bits in memory however many of them are significant, so the stride does
  // not depend on the exact depth.
  const std::size_t stride = static_cast<std::size_t>(RowBytes(deep ? 48 : 24, static_cast<std::uint32_t>(width)));
  const std::size_t maskStride = static_cast<std::size_t>(RowBytes(24, static_cast<std::uint32_t>(maskWidth)));
  // Lifts the 8-bit colour to the top of the sample's significant bits: at 12 bits the shift is 4
  // and 255 becomes 4080.
  const unsigned scale = deep ? bitsPerChannel - 8 : 0;
  // Blue first in memory; COLORREF holds red in its low byte.
  const std::uint32_t bgr[3] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
  for (std::int32_t r = 0; r < maskHeight; ++r) {
    // Added in 64 bits, since a position near the 32-bit limit plus the mask row could overflow.
    const std::int64_t iy = static_cast<std::int64_t>(y) + r;
    if (iy < 0 || iy >= height) continue;
    const std::uint8_t* m = mask + r * maskStride;
    std::uint8_t* row = pixels + static_cast<std::size_t>(iy) * stride;
    for (std::int32_t c = 0; c < maskWidth; ++c) {
      const std::int64_t ix = static_cast<std::int64_t>(x) + c;
      if (ix < 0 || ix >= width) continue;
      const std::uint8_t* mp = m + 3 * c;
      // A mask pixel counts when at least one of its bytes is exactly 255. Grey edges, even 254,
      // draw nothing, so the mask has to be cut to hard edges beforehand.
      if (mp[0] != 255 && mp[1] != 255 && mp[2] != 255) continue;
      if (deep) {
        std::uint8_t* p = row + 6 * ix;
        for (int k = 0; k < 3; ++k) {
          const auto v = static_cast<std::uint16_t>(bgr[k] << scale);
          // Drawing the same mask in XOR mode twice restores the samples. At 12 bits with white,
          // 0x123 becomes 0xED3: the low 4 bits stay as they are because the shifted colour has
          // zeros there.
          Store16(p + 2 * k, xorMode ? static_cast<std::uint16_t>(Load16(p + 2 * k) ^ v) : v);
        }
      } else {
        std::uint8_t* p = row + 3 * ix;
        for (int k = 0; k < 3; ++k) {
          p[k] = xorMode ? static_cast<std::uint8_t>(p[k] ^ bgr[k]) : static_cast<std::uint8_t>(bgr[k]);
        }
      }
    }
  }
}

}  // namespace

// A negative height, the mark of a top-down bitmap, is refused like zero. Code that has passed
// this check can therefore cast width and height to unsigned types.
std::optional<std::uint64_t> PixelAreaBytes(const BitmapInfoHeader& h) {
  if (h.biWidth <= 0 || h.biHeight <= 0 || !IsKnownBitCount(h.biBitCount)) return std::nullopt;
  const std::uint64_t area =
      RowBytes(StorageBitsPerPixel(h.biBitCount), static_cast<std::uint64_t>(h.biWidth)) * static_cast<std::uint64_t>(h.biHeight);
  if (area > kMaxPixelBytes) return std::nullopt;
  return area;
}

// Zero bytes and a failed allocation both give an empty image, so a caller has one thing to test.
PackedDib PackedDib::Allocate(std::size_t bytes) {
  if (bytes == 0) return {};
  void* p = platform::MallocReusing(bytes, true);
  if (p) platform::AdviseHugePages(p, bytes);
  return p ? PackedDib(static_cast<std::uint8_t*>(p), bytes) : PackedDib();
}

// Promises nothing about the contents. CopyOf fills the whole block; NewPackedDibForOverwrite
// fills all but the pixels and leaves those to its caller.
PackedDib PackedDib::AllocateForOverwrite(std::size_t bytes) {
  if (bytes == 0) return {};
  void* p = platform::MallocReusing(bytes);
  if (!p) return {};
  platform::AdviseHugePages(p, bytes);
  // A picture made to be overwritten is mostly a step's result or its undo snapshot, and a
  // user's next step wants one more of the size: made while the user looks at this one.
  platform::PrepareSpareBlock(bytes);
  return PackedDib(static_cast<std::uint8_t*>(p), bytes);
}

// Copies the bytes without looking at them, so a copy of arbitrary data can still fail
// IsValidPackedDib.
PackedDib PackedDib::CopyOf(const void* bytes, std::size_t size) {
  if (!bytes) return {};
  PackedDib copy = AllocateForOverwrite(size);
  if (copy) std::memcpy(copy.data(), bytes, size);
  return copy;
}

// Gives a second owner of the same block without copying pixels. The counter is made at the first
// share, starting at 1 for this owner and going to 2 for the new one; an image never shared has
// none. If the counter cannot be made, the result is empty and this image stays as it was.
PackedDib PackedDib::Share() const {
  if (!block_) return {};
  if (!holders_) {
    holders_ = new (std::nothrow) std::atomic<std::uint32_t>(1);
    if (!holders_) return {};
  }
  // Relaxed order is enough: this owner still holds its own count, so the counter cannot reach
  // zero meanwhile.
  holders_->fetch_add(1, std::memory_order_relaxed);
  PackedDib other(block_, size_);
  other.holders_ = holders_;
  return other;
}

// Gives this image a block of its own before it is written, so the other owners don't see the
// change. On false it still holds the shared block and must not be written through.
bool PackedDib::MakeOwn() {
  if (!IsShared()) return true;
  PackedDib copy = CopyOf(block_, size_);
  if (!copy) return false;
  *this = std::move(copy);
  return true;
}

// Gives up one ownership. With two owners the first call takes the counter from 2 to 1 and
// returns, and the second frees both counter and block. The acquire-release order makes the other
// owners' earlier accesses complete before the block is freed. The block pointer is not reset
// here, so the caller must replace it or be done with the object.
void PackedDib::Drop() noexcept {
  if (holders_) {
    // The last owner frees; the others only leave.
    if (holders_->fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    delete holders_;
    holders_ = nullptr;
  }
  platform::FreeBlock(block_);
}

// The size test comes first because the header can't be read from a shorter block. A block larger
// than needed passes, but a longer header variant does not: biSize must match exactly, which
// CopyLibraryImage sees to for images from the library.
bool IsValidPackedDib(const PackedDib& image) {
  if (!image || image.size() < kInfoHeaderSize) return false;
  const BitmapInfoHeader h = image.Header();
  if (h.biSize != kInfoHeaderSize) return false;
  const auto area = PixelAreaBytes(h);
  return area && kInfoHeaderSize + PaletteBytes(h.biBitCount) + *area <= image.size();
}

bool CopyPixelsOver(PackedDib& target, const PackedDib& source) {
  if (!IsValidPackedDib(target) || !IsValidPackedDib(source)) return false;
  const BitmapInfoHeader a = target.Header(), b = source.Header();
  // Equal width, height and bit count mean equal byte counts, and the validity checks above have
  // shown that both blocks hold that many.
  if (a.biWidth != b.biWidth || a.biHeight != b.biHeight || a.biBitCount != b.biBitCount) return false;
  // The palette travels with the rows: an 8-bit picture keeps the colours it was made with.
  const std::uint64_t bytes = kInfoHeaderSize + PaletteBytes(b.biBitCount) + *PixelAreaBytes(b);
  std::memcpy(target.data(), source.data(), static_cast<std::size_t>(bytes));
  return true;
}

namespace {

// The header with its size fields set, and the bytes of the block it needs; nullopt when the
// header is not one of a packed image.
std::optional<std::size_t> CompleteHeader(BitmapInfoHeader& header) {
  header.biSize = kInfoHeaderSize;
  const auto area = PixelAreaBytes(header);
  if (!area) return std::nullopt;
  header.biSizeImage = static_cast<std::uint32_t>(*area);
  const std::uint64_t total = kInfoHeaderSize + PaletteBytes(header.biBitCount) + *area;
  // Matters where size_t is narrower than 64 bits: the cast below would otherwise cut the total
  // and give a block that is too small.
  if (total > SIZE_MAX) return std::nullopt;
  return static_cast<std::size_t>(total);
}

}  // namespace

PackedDib NewPackedDib(BitmapInfoHeader header) {
  const auto total = CompleteHeader(header);
  if (!total) return {};
  PackedDib image = PackedDib::Allocate(*total);
  if (!image) return {};
  image.SetHeader(header);
  // An 8-bit image starts with a grey ramp, entry 200 being (200, 200, 200), so samples written as
  // indices show as greys. DibToGray8 relies on this.
  if (header.biBitCount == 8) {
    std::uint8_t* pal = image.Palette();
    for (int i = 0; i < 256; ++i) pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = static_cast<std::uint8_t>(i);
  }
  return image;
}

// For callers that write every pixel. Palette and row padding are set here, since such callers
// don't touch them and the block may hold old bytes.
PackedDib NewPackedDibForOverwrite(BitmapInfoHeader header) {
  const auto total = CompleteHeader(header);
  if (!total) return {};
  PackedDib image = PackedDib::AllocateForOverwrite(*total);
  if (!image) return {};
  image.SetHeader(header);
  std::uint8_t* pal = image.Palette();
  for (std::uint32_t i = 0; i < PaletteBytes(header.biBitCount) / 4; ++i) {
    const auto g = header.biBitCount == 8 ? static_cast<std::uint8_t>(i) : std::uint8_t{0};
    pal[4 * i] = pal[4 * i + 1] = pal[4 * i + 2] = g;
    pal[4 * i + 3] = 0;
  }
  const std::size_t stride = image.Stride();
  // Bytes of a row that carry pixels, rounded up: 5 pixels at 24 bits use 15 bytes, 10 pixels at 1
  // bit use 2. The rest up to the stride is padding and is zeroed below.
  const std::size_t used = (std::size_t{StorageBitsPerPixel(header.biBitCount)} * static_cast<std::uint32_t>(header.biWidth) + 7) / 8;
  if (used < stride) {
    for (std::int32_t y = 0; y < header.biHeight; ++y) std::memset(image.Pixels() + stride * static_cast<std::size_t>(y) + used, 0, stride - used);
  }
  return image;
}

// Takes over the block of `recycle` when its size matches to the byte, and otherwise makes a new
// image and leaves `recycle` alone. A block taken over still holds its old pixels, so the caller
// must write all of them. An 8-bit image is always made new, because it needs the grey ramp rather
// than an old palette.
PackedDib NewPackedDibReusing(BitmapInfoHeader header, PackedDib* recycle) {
  header.biSize = kInfoHeaderSize;
  const auto area = PixelAreaBytes(header);
  if (!area) return {};
  const std::uint64_t total = kInfoHeaderSize + PaletteBytes(header.biBitCount) + *area;
  // A block another owner holds (an undo entry) is not taken: writing it would first copy
  // all of it, and throw when that copy finds no memory.
  if (recycle == nullptr || !*recycle || recycle->IsShared() || recycle->size() != total || header.biBitCount == 8) {
    return NewPackedDib(header);
  }
  PackedDib image = std::move(*recycle);
  header.biSizeImage = static_cast<std::uint32_t>(*area);
  image.SetHeader(header);
  return image;
}

// The bit counts are three channels of 10, 11, 12, 14 or 16 bits. Looks at the header alone, so
// code that goes on to read rows must also call IsValidPackedDib.
bool IsDeepColorDib(const PackedDib& image) {
  if (!image || image.size() < kInfoHeaderSize) return false;
  const std::uint32_t b = image.Header().biBitCount;
  return b == 30 || b == 33 || b == 36 || b == 42 || b == 48;
}

// Keeps the top 8 significant bits of each sample. At 36 bits the shift is 4: 4095 becomes 255,
// while 4096 becomes 256 and ends as 0 in the byte.
PackedDib Dib48To24(const PackedDib* image, PackedDib* recycle) {
  if (!image || !IsDeepColorDib(*image) || !IsValidPackedDib(*image)) return {};
  const BitmapInfoHeader src = image->Header();
  PackedDib out = NewPackedDibReusing(Derived(src, 24), recycle);
  if (!out) return {};
  // No clamp: a sample above its significant bits wraps, as the program always did.
  const unsigned shift = src.biBitCount / 3 - 8;
  const std::size_t inStride = image->Stride(), outStride = out.Stride();
  const auto w = static_cast<std::size_t>(src.biWidth);
  for (std::int32_t y = 0; y < src.biHeight; ++y) {
    const std::uint8_t* in = image->Pixels() + y * inStride;
    std::uint8_t* o = out.Pixels() + y * outStride;
    // Runs over the row as 3 * w separate samples, as the channel order is the same on both sides.
    for (std::size_t i = 0; i < 3 * w; ++i) o[i] = static_cast<std::uint8_t>(Load16(in + 2 * i) >> shift);
  }
  return out;
}

// Takes images of 9 to 16 bits with one 16-bit sample per pixel and keeps the top 8 significant
// bits: at 12 bits, 4095 >> 4 is 255. The samples become indices into the new image's grey ramp.
PackedDib DibToGray8(const PackedDib* image) {
  if (!image || !IsValidPackedDib(*image)) return {};
  const BitmapInfoHeader src = image->Header();
  if (src.biBitCount < 9 || src.biBitCount > 16) return {};
  PackedDib out = NewPackedDib(Derived(src, 8));
  if (!out) return {};
  const unsigned shift = src.biBitCount - 8;
  const std::size_t inStride = image->Stride(), outStride = out.Stride();
  for (std::int32_t y = 0; y < src.biHeight; ++y) {
    const std::uint8_t* in = image->Pixels() + y * inStride;
    std::uint8_t* o = out.Pixels() + y * outStride;
    for (std::int32_t x = 0; x < src.biWidth; ++x) o[x] = static_cast<std::uint8_t>(Load16(in + 2 * x) >> shift);
  }
  return out;
}

PackedDib DibTo32(const PackedDib& image, bool flip) {
  // Only palette images: any other input would leave the new pixels unfilled.
  if (!HasBitCount(image, {1, 4, 8})) return {};
  const BitmapInfoHeader src = image.Header();
  PackedDib out = NewPackedDib(Derived(src, 32));
  if (!out) return {};
  const std::size_t inStride = image.Stride(), outStride = out.Stride();
  const auto h = static_cast<std::size_t>(src.biHeight);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* in = image.Pixels() + y * inStride;
    // With flip, row 0 of a 3-row image lands in row 2.
    std::uint8_t* o = out.Pixels() + (flip ? h - 1 - y : y) * outStride;
    for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(src.biWidth); ++x) {
      const std::uint8_t* e = PaletteEntryAt(image, in, src.biBitCount, x);
      o[4 * x] = e[0];
      o[4 * x + 1] = e[1];
      o[4 * x + 2] = e[2];
      o[4 * x + 3] = 0;
    }
  }
  return out;
}

// The header does not record the flip, as its height stays positive; whoever uses the result has
// to know that its rows run the other way.
PackedDib Dib24To32Flipped(const PackedDib& image) {
  if (!HasBitCount(image, {24})) return {};
  const BitmapInfoHeader src = image.Header();
  PackedDib out = NewPackedDib(Derived(src, 32));
  if (!out) return {};
  const std::size_t inStride = image.Stride(), outStride = out.Stride();
  const auto h = static_cast<std::size_t>(src.biHeight);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* in = image.Pixels() + y * inStride;
    std::uint8_t* o = out.Pixels() + (h - 1 - y) * outStride;
    for (std::int32_t x = 0; x < src.biWidth; ++x, in += 3, o += 4) {
      o[0] = in[0];
      o[1] = in[1];
      o[2] = in[2];
      o[3] = 0;
    }
  }
  return out;
}

// Keeps the row order and drops the fourth byte. It does not undo Dib24To32Flipped: after both,
// the rows are still reversed.
PackedDib Dib32To24(const PackedDib& image) {
  if (!HasBitCount(image, {32})) return {};
  const BitmapInfoHeader src = image.Header();
  PackedDib out = NewPackedDib(Derived(src, 24));
  if (!out) return {};
  const std::size_t inStride = image.Stride(), outStride = out.Stride();
  for (std::int32_t y = 0; y < src.biHeight; ++y) {
    const std::uint8_t* in = image.Pixels() + y * inStride;
    std::uint8_t* o = out.Pixels() + y * outStride;
    for (std::int32_t x = 0; x < src.biWidth; ++x, in += 4, o += 3) {
      o[0] = in[0];
      o[1] = in[1];
      o[2] = in[2];
    }
  }
  return out;
}

PackedDib Dib32Flipped(const PackedDib& image) {
  if (!HasBitCount(image, {32})) return {};
  // Copying the whole block brings the header along; every row is then overwritten from the
  // untouched source, so no row buffer is needed.
  PackedDib out = PackedDib::CopyOf(image.data(), image.size());
  if (!out) return {};
  const std::size_t stride = image.Stride();
  const auto h = static_cast<std::size_t>(image.Header().biHeight);
  for (std::size_t y = 0; y < h; ++y) std::memcpy(out.Pixels() + (h - 1 - y) * stride, image.Pixels() + y * stride, stride);
  return out;
}

// Flips in place with a buffer of one row. Palette images are refused and left unchanged.
bool DibFlipRows(PackedDib& image) {
  if (!IsValidPackedDib(image) || PaletteBytes(image.Header().biBitCount) != 0) return false;
  const std::size_t stride = image.Stride();
  const auto h = static_cast<std::size_t>(image.Header().biHeight);
  std::uint8_t* p = image.Pixels();
  std::vector<std::uint8_t> tmp(stride);
  // Half the height is enough, as each step swaps a pair: with 5 rows, 0 swaps with 4 and 1 with
  // 3, and row 2 stays.
  for (std::size_t i = 0; i < h / 2; ++i) {
    std::memcpy(tmp.data(), p + i * stride, stride);
    std::memcpy(p + i * stride, p + (h - 1 - i) * stride, stride);
    std::memcpy(p + (h - 1 - i) * stride, tmp.data(), stride);
  }
  return true;
}

// The rectangle counts rows from the top of the picture, with right and bottom exclusive. The
// result has its rows top first, the reverse of the source's memory order.
PackedDib DibCropTo32(const PackedDib& image, const PixelRect& r) {
  if (!HasBitCount(image, {1, 4, 8, 24, 32})) return {};
  const BitmapInfoHeader src = image.Header();
  // An unchecked rectangle would read outside the image.
  if (r.left < 0 || r.top < 0 || r.right <= r.left || r.bottom <= r.top || r.right > src.biWidth ||
      r.bottom > src.biHeight) {
    return {};
  }
  PackedDib converted;
  const PackedDib* from = &image;
  // Converted without a flip, so the row arithmetic below fits both cases. The whole image is
  // converted, however small the rectangle.
  if (src.biBitCount <= 8) {
    converted = DibTo32(image, false);
    if (!converted) return {};
    from = &converted;
  }
  BitmapInfoHeader h;
  h.biWidth = r.right - r.left;
  h.biHeight = r.bottom - r.top;
  h.biBitCount = 32;
  PackedDib out = NewPackedDib(h);
  if (!out) return {};
  const std::uint32_t inBytes = from->Header().biBitCount / 8;
  const std::size_t inStride = from->Stride(), outStride = out.Stride();
  for (std::int32_t i = 0; i < h.biHeight; ++i) {
    // Turns a row counted from the top into a memory row: with height 10 and top 2, output row 0
    // comes from row 7 and output row 1 from row 6.
    const std::uint8_t* in = from->Pixels() + static_cast<std::size_t>(src.biHeight - r.top - i - 1) * inStride +
                             static_cast<std::size_t>(r.left) * inBytes;
    std::uint8_t* o = out.Pixels() + static_cast<std::size_t>(i) * outStride;
    if (inBytes == 4) {
      // 32-bit rows need no padding, so the output stride is exactly the rectangle's width in
      // bytes. The fourth byte comes along unchanged, while the 24-bit branch sets it to zero.
      std::memcpy(o, in, outStride);
    } else {
      for (std::int32_t x = 0; x < h.biWidth; ++x, in += 3, o += 4) {
        o[0] = in[0];
        o[1] = in[1];
        o[2] = in[2];
        o[3] = 0;
      }
    }
  }
  return out;
}

// The pixel layout follows bitsPerChannel, not the function's name: above 8 the rows are taken as
// 48-bit. The unnamed argument has no effect.
void DrawMaskIntoDib24(std::uint8_t* pixels, const std::uint8_t* mask, std::int32_t bitsPerChannel,
                       std::int32_t maskWidth, std::int32_t maskHeight, std::int32_t width, std::int32_t height,
                       std::int32_t x, std::int32_t y, ColorRef colour, std::int32_t, bool xorMode) {
  DrawMask(pixels, mask, bitsPerChannel, maskWidth, maskHeight, width, height, x, y, colour, xorMode);
}

// Needs bitsPerChannel above 8; with 8 or less the rows would be taken as 24-bit.
void DrawMaskIntoDeepDib(std::uint8_t* pixels, const std::uint8_t* mask, std::int32_t bitsPerChannel,
                         std::int32_t maskWidth, std::int32_t maskHeight, std::int32_t width, std::int32_t height,
                         std::int32_t x, std::int32_t y, ColorRef colour, std::int32_t, bool xorMode) {
  DrawMask(pixels, mask, bitsPerChannel, maskWidth, maskHeight, width, height, x, y, colour, xorMode);
}

// Brings a library image into the program's own form: a header of the fixed size, a full palette,
// then the rows. The header may come from arbitrary bytes, so each size is checked against the
// block before anything is copied by it.
PackedDib CopyLibraryImage(const std::uint8_t* block, std::size_t size) {
  if (!block || size < kInfoHeaderSize) return {};
  BitmapInfoHeader h;
  std::memcpy(&h, block, sizeof h);
  if (h.biSize < kInfoHeaderSize || h.biSize > size || h.biCompression != kBiRgb) return {};
  const auto area = PixelAreaBytes(h);
  if (!area) return {};
  const std::uint32_t fullEntries = PaletteBytes(h.biBitCount) / 4;
  // The library may store fewer entries than the bit count needs (biClrUsed).
  std::uint64_t storedEntries = fullEntries == 0 ? 0 : (h.biClrUsed != 0 ? h.biClrUsed : fullEntries);
  // Counts from the header's own size and the entries really stored: an 8-bit image with a
  // 124-byte header and 16 colours has its rows at 124 + 64 = 188. The 64-bit sum keeps a huge
  // biClrUsed from wrapping past the check below.
  const std::uint64_t rowsAt = std::uint64_t{h.biSize} + storedEntries * 4;
  if (rowsAt + *area > size) return {};
  h.biSize = kInfoHeaderSize;
  PackedDib out = NewPackedDib(h);
  if (!out) return {};
  BitmapInfoHeader outHeader = out.Header();
  outHeader.biSizeImage = static_cast<std::uint32_t>(*area);
  out.SetHeader(outHeader);
  // Replaces the grey ramp of a new 8-bit image, so indices beyond the stored colours show black,
  // not grey.
  std::memset(out.Palette(), 0, PaletteBytes(h.biBitCount));
  // More entries than the bit count can use, say 300 at 8 bits, still push the rows back, but just
  // the first 256 are copied, which is all the new palette holds.
  std::memcpy(out.Palette(), block + h.biSize, static_cast<std::size_t>(std::min<std::uint64_t>(storedEntries, fullEntries) * 4));
  std::memcpy(out.Pixels(), block + rowsAt, static_cast<std::size_t>(*area));
  return out;
}

}  // namespace lumavist::image
