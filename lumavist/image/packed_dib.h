// The program's one in-memory image: a block on the C heap holding a 40-byte
// BITMAPINFOHEADER, a full palette for 1-, 4- and 8-bit images (2, 16 or 256 entries),
// then bottom-up pixel rows padded to 4 bytes. The block stays a malloc'd block because
// ownership crosses into the image-file and processing libraries; `PackedDib` only owns
// it (a freed picture-sized block is kept for the next picture: platform::FreeBlock). Bit counts 9 to 16 are one grey sample of that many bits in 16 bits; 24 and 32 are
// blue, green, red (and a zero byte); 30, 33, 36, 42 and 48 are three 16-bit samples of
// 10, 11, 12, 14 or 16 significant bits.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

#include "platform/heap_tuning.h"

namespace lumavist::image {

static_assert(std::endian::native == std::endian::little, "the block layouts are little-endian");

// BITMAPINFOHEADER as Windows lays it out.
struct BitmapInfoHeader {
  std::uint32_t biSize = 40;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(offsetof(BitmapInfoHeader, biBitCount) == 14 && offsetof(BitmapInfoHeader, biSizeImage) == 20);

inline constexpr std::size_t kInfoHeaderSize = 40;
inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiBitfields = 3;
// The largest pixel area a block may have: biSizeImage is a 32-bit field.
inline constexpr std::uint64_t kMaxPixelBytes = 0xFFFFFFFFull;

// Bits per pixel used for the row size of a bit count: 16 for grey 9..16, 48 for deep colour.
constexpr std::uint32_t StorageBitsPerPixel(std::uint32_t bitCount) {
  if (bitCount >= 9 && bitCount <= 16) return 16;
  if (bitCount == 30 || bitCount == 33 || bitCount == 36 || bitCount == 42 || bitCount == 48) return 48;
  return bitCount;
}
// ((B x W + 31) / 32) x 4, in 64 bits so no width overflows it.
constexpr std::uint64_t RowBytes(std::uint64_t bitsPerPixel, std::uint64_t width) {
  return (bitsPerPixel * width + 31) / 32 * 4;
}
// Palette bytes the functions assume for a bit count: 8, 64 or 1,024; none otherwise.
constexpr std::uint32_t PaletteBytes(std::uint32_t bitCount) {
  return bitCount == 1 ? 8 : bitCount == 4 ? 64 : bitCount == 8 ? 1024 : 0;
}
// Bit counts the program knows.
constexpr bool IsKnownBitCount(std::uint32_t bitCount) {
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || (bitCount >= 9 && bitCount <= 16) ||
         bitCount == 24 || bitCount == 32 || StorageBitsPerPixel(bitCount) == 48;
}

// Pixel-area size of a header, or nullopt when the dimensions are not above 0, the bit
// count is unknown or the area would not fit biSizeImage.
std::optional<std::uint64_t> PixelAreaBytes(const BitmapInfoHeader& header);

// Owns one packed image block (malloc/free). Null when empty. Several PackedDibs may share
// one block (Share: an undo entry and the view showing its state hold one picture, not two);
// a shared block is never written: the non-const accessors of a sharing owner first give it
// a copy of its own (std::bad_alloc when there is no memory for it; a writer that must not
// throw calls MakeOwn first). Sharing is done on one thread; the owners may be dropped on any.
class PackedDib {
 public:
  PackedDib() = default;
  ~PackedDib() { Drop(); }
  PackedDib(PackedDib&& other) noexcept : block_(other.block_), size_(other.size_), holders_(other.holders_) {
    other.block_ = nullptr;
    other.size_ = 0;
    other.holders_ = nullptr;
  }
  PackedDib& operator=(PackedDib&& other) noexcept {
    if (this != &other) {
      Drop();
      block_ = other.block_;
      size_ = other.size_;
      holders_ = other.holders_;
      other.block_ = nullptr;
      other.size_ = 0;
      other.holders_ = nullptr;
    }
    return *this;
  }
  PackedDib(const PackedDib&) = delete;
  PackedDib& operator=(const PackedDib&) = delete;

  // A zero-filled block of `bytes`; null when the allocation fails or bytes is 0.
  static PackedDib Allocate(std::size_t bytes);
  // A block of `bytes` whose contents are left as they come, for a caller that writes every
  // byte (no pass of zeroes over a picture that is overwritten at once); null on failure.
  static PackedDib AllocateForOverwrite(std::size_t bytes);
  // A new block with a copy of `size` bytes; null on failure.
  static PackedDib CopyOf(const void* bytes, std::size_t size);
  // Takes a malloc'd block of `size` bytes.
  static PackedDib Adopt(void* block, std::size_t size) { return PackedDib(static_cast<std::uint8_t*>(block), size); }
  // Gives up the block (the caller frees it with free); a shared block is copied first.
  void* Release() {
    Own();
    delete holders_;  // no other owner is left
    holders_ = nullptr;
    void* b = block_;
    block_ = nullptr;
    size_ = 0;
    return b;
  }

  // Another owner of this very block, no copy; null when this is null (or no memory is left
  // for the count of owners).
  PackedDib Share() const;
  // True while another PackedDib holds this block too.
  bool IsShared() const { return holders_ && holders_->load(std::memory_order_acquire) > 1; }
  bool SharesWith(const PackedDib& other) const { return block_ && block_ == other.block_; }
  // Gives a shared block's owner a copy of its own (the others keep the block); false, and
  // nothing changed, when memory runs out.
  bool MakeOwn();

  explicit operator bool() const { return block_ != nullptr; }
  std::uint8_t* data() {
    Own();
    return block_;
  }
  const std::uint8_t* data() const { return block_; }
  // The allocated size of the block.
  std::size_t size() const { return size_; }

  BitmapInfoHeader Header() const {
    BitmapInfoHeader h;
    std::memcpy(&h, block_, sizeof h);
    return h;
  }
  void SetHeader(const BitmapInfoHeader& h) { std::memcpy(data(), &h, sizeof h); }
  std::uint8_t* Palette() { return data() + kInfoHeaderSize; }
  const std::uint8_t* Palette() const { return block_ + kInfoHeaderSize; }
  // Pixel rows: right after the header and the palette of the bit count.
  std::uint8_t* Pixels() { return data() + kInfoHeaderSize + PaletteBytes(Header().biBitCount); }
  const std::uint8_t* Pixels() const { return block_ + kInfoHeaderSize + PaletteBytes(Header().biBitCount); }
  // Row size of the bit count and width.
  std::size_t Stride() const {
    const BitmapInfoHeader h = Header();
    return static_cast<std::size_t>(RowBytes(StorageBitsPerPixel(h.biBitCount), static_cast<std::uint32_t>(h.biWidth)));
  }

 private:
  PackedDib(std::uint8_t* block, std::size_t size) : block_(block), size_(size) {}
  void Own() {
    if (IsShared() && !MakeOwn()) throw std::bad_alloc();
  }
  // Lets go of the block: freed unless another owner still holds it.
  void Drop() noexcept;

  std::uint8_t* block_ = nullptr;
  std::size_t size_ = 0;
  // The number of owners of a block once it was shared; null before.
  mutable std::atomic<std::uint32_t>* holders_ = nullptr;
};

// True when the block is at least large enough for what its header says: header size
// 40, width and height above 0, a known bit count, palette and rows inside the block.
// Every function below refuses (null, nothing done) a block that is not.
bool IsValidPackedDib(const PackedDib& image);

// A new block for a header (biSizeImage set from the rows; biSize 40), zero-filled, with
// the identity grey palette for 8 bits; null when the header is not valid or memory runs out.
PackedDib NewPackedDib(BitmapInfoHeader header);
// The same without the zero fill of the pixels, for a caller that writes every pixel byte:
// header, palette and the fill bytes at the end of each row are written, the pixels are not.
PackedDib NewPackedDibForOverwrite(BitmapInfoHeader header);
// The same, but takes over `recycle`'s block when it has exactly the size the header needs and
// no other owner shares it (its pixels are the old ones, to be overwritten); else a new block,
// `recycle` left as it was. A caller stepping through frames of one size touches no fresh memory.
PackedDib NewPackedDibReusing(BitmapInfoHeader header, PackedDib* recycle);

// Conversions and geometry.
bool IsDeepColorDib(const PackedDib& image);
PackedDib Dib48To24(const PackedDib* image, PackedDib* recycle = nullptr);
PackedDib DibToGray8(const PackedDib* image);
PackedDib DibTo32(const PackedDib& image, bool flip);
PackedDib Dib24To32Flipped(const PackedDib& image);
PackedDib Dib32To24(const PackedDib& image);
PackedDib Dib32Flipped(const PackedDib& image);
// In place; for images without a palette. False when refused.
bool DibFlipRows(PackedDib& image);
// Copies `source`'s header, palette and rows over `target` when both are valid and have
// the same width, height and bit count (so the same palette and row sizes); false, with
// `target` untouched, otherwise.
bool CopyPixelsOver(PackedDib& target, const PackedDib& source);

// Rectangle in pixels with y counted from the top row; right and bottom exclusive.
struct PixelRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// A 32-bit copy of the rectangle with top-down rows (positive biHeight). Null when the
// rectangle is empty or leaves the image, or the image is not 1, 4, 8, 24 or 32 bits.
PackedDib DibCropTo32(const PackedDib& image, const PixelRect& rect);

// COLORREF: red in the low byte, then green, then blue.
using ColorRef = std::uint32_t;
constexpr ColorRef Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<ColorRef>(r) | static_cast<ColorRef>(g) << 8 | static_cast<ColorRef>(b) << 16;
}

// Every mask pixel (24-bit, bottom-up, rows padded) with any byte equal to 255 sets the
// image pixel at (x + c, y + r) to `colour`, or XORs it with the colour; mask parts
// outside the image are skipped. The image rows are 24-bit for bitsPerChannel up to 8,
// else 48-bit with the colour scaled by 2^(bitsPerChannel - 8). `reserved` is unused.
void DrawMaskIntoDib24(std::uint8_t* pixels, const std::uint8_t* mask, std::int32_t bitsPerChannel,
                       std::int32_t maskWidth, std::int32_t maskHeight, std::int32_t width, std::int32_t height,
                       std::int32_t x, std::int32_t y, ColorRef colour, std::int32_t reserved, bool xorMode);
void DrawMaskIntoDeepDib(std::uint8_t* pixels, const std::uint8_t* mask, std::int32_t bitsPerChannel,
                         std::int32_t maskWidth, std::int32_t maskHeight, std::int32_t width, std::int32_t height,
                         std::int32_t x, std::int32_t y, ColorRef colour, std::int32_t reserved, bool xorMode);

// A packed image from an image-file library block of `size` bytes (header, palette of
// biClrUsed or the full count, rows). The copy always holds the full palette (entries
// the block lacks are zero), since every function here assumes it. Null when the block
// is shorter than its header says or the header is not one of a packed image.
PackedDib CopyLibraryImage(const std::uint8_t* block, std::size_t size);

}  // namespace lumavist::image
