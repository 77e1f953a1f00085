// The codecs' common picture: top-down, interleaved grey or RGB samples of 8 or 16 bits
// (16-bit samples in native order), and its conversions to and from packed images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exif.h"
#include "option_values.h"
#include "platform/atomic_file.h"
#include "quessel/quessel.h"

namespace quessel {

struct Raster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;  // 1 or 3
  std::uint32_t bits = 0;      // 8 or 16
  // Print resolution in dots per inch, as the program keeps it in both resolution
  // fields of a packed image's header; 0 when unknown.
  std::int32_t dpiX = 0;
  std::int32_t dpiY = 0;
  std::vector<std::uint8_t> data;

  std::size_t RowBytes() const { return std::size_t{width} * channels * (bits / 8); }
  std::uint8_t* Row(std::uint32_t y) { return data.data() + RowBytes() * y; }
  const std::uint8_t* Row(std::uint32_t y) const { return data.data() + RowBytes() * y; }
};

// Things a reader or writer reports instead of a picture.
struct Failure {
  std::string text;
};

// Allocates the raster's samples when the size is within the pixel limit.
bool AllocateRaster(Raster& r, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                    std::uint32_t bits, Failure& failure);
std::uint64_t MaxPixels();

// A packed image read in place: its rows top-down, as stored or in the raster's sample
// order, without a copy of the picture. It borrows the block, which must outlive it.
class DibPicture {
 public:
  // How a stored row is laid out.
  enum class Layout {
    Grey8,    // 8-bit indices into a grey ramp (entry i is i): the raster's row itself
    Grey16,   // 16-bit grey samples: the raster's row itself
    Bgr24,    // blue, green, red
    Bgrx32,   // blue, green, red, spare
    Bgr48,    // blue, green, red 16-bit samples
    Indexed,  // 1-, 4- or 8-bit indices into any other palette
  };
  // Nullopt with a reason when the block is not one the library can write.
  static std::optional<DibPicture> Of(const void* block, Failure& failure);

  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }
  std::uint32_t Channels() const { return channels_; }  // of the raster: 1 or 3
  std::uint32_t Bits() const { return bits_; }          // of the raster: 8 or 16
  std::int32_t DpiX() const { return dpiX_; }
  std::int32_t DpiY() const { return dpiY_; }
  Layout RowLayout() const { return layout_; }
  // Bytes of a raster row (RowBytes of the Raster this picture becomes).
  std::size_t RowBytes() const { return std::size_t{width_} * channels_ * (bits_ / 8); }
  // Bytes of a stored row without its fill to four bytes, and with it.
  std::size_t StoredRowBytes() const { return storedRowBytes_; }
  std::size_t Stride() const { return stride_; }
  // Stored row `y` counted from the top (the block keeps the bottom row first).
  const std::uint8_t* StoredRow(std::uint32_t y) const { return pixels_ + stride_ * (height_ - 1 - y); }
  // The bottom row: the first in the block, the others follow at Stride().
  const std::uint8_t* Pixels() const { return pixels_; }
  // Row `y` in the raster's order (grey, or red, green, blue): the stored row itself
  // when it is already so, else converted into `scratch` (RowBytes() bytes).
  const std::uint8_t* RasterRow(std::uint32_t y, std::uint8_t* scratch) const;

 private:
  DibPicture() = default;
  std::uint32_t width_ = 0, height_ = 0, channels_ = 0, bits_ = 0, bitCount_ = 0, entries_ = 0;
  std::int32_t dpiX_ = 0, dpiY_ = 0;
  Layout layout_ = Layout::Bgr24;
  std::size_t stride_ = 0, storedRowBytes_ = 0;
  const std::uint8_t* palette_ = nullptr;
  const std::uint8_t* pixels_ = nullptr;
};

// Where an open's block comes from: the caller's allocator, or the library's own blocks
// (freed with Quessel_Free) when there is none.
struct BlockMaker {
  QuesselAllocate allocate = nullptr;
  void* context = nullptr;
  // `bytes` bytes of unspecified contents; null when memory runs out.
  void* Make(std::size_t bytes) const;
};

// A packed image block a reader fills row by row, its header and palette already written
// and the fill bytes at the end of every row zero; a reader writes every pixel byte.
struct PackedTarget {
  std::uint8_t* block = nullptr;
  std::uint8_t* pixels = nullptr;
  std::size_t stride = 0;
  std::uint32_t width = 0, height = 0, bitCount = 0;
  // Row `y` counted from the top (the block keeps the bottom row first).
  std::uint8_t* RowFromTop(std::uint32_t y) const { return pixels + stride * (height - 1 - y); }
  // The resolution fields of the header (dots per inch, as RasterToBlock keeps them).
  void SetDpi(std::int32_t x, std::int32_t y) const;
};
// The block of a picture of `channels` and `bits` laid out as RasterToBlock lays out such a
// raster: 8-bit grey with a grey ramp (24-bit when `keepMono` is false), 16-bit grey, 24- or
// 48-bit colour. False with a reason when the size is not within the pixel limit or memory runs out.
bool StartPackedTarget(const BlockMaker& maker, std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                       std::uint32_t bits, bool keepMono, PackedTarget& target, Failure& failure);
// Blue-first 24-bit pixels as red-first or the other way round, `dst` a separate row or
// `src` itself.
void SwapBlueRed24(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels);

// A packed image of the raster: 8-bit grey with a grey palette, 24-bit, 16-bit grey or
// 48-bit colour. `keepMono` false turns 8-bit grey into 24-bit. Null when out of memory.
void* RasterToBlock(const Raster& r, bool keepMono, const BlockMaker& maker = {});
// The raster of a packed image, nullopt with a reason when the block is not one the
// library can write. Palette images become grey when their palette is grey, else RGB.
std::optional<Raster> BlockToRaster(const void* block, Failure& failure);

// Blob and metadata the writers carry along.
struct Extras {
  const std::uint8_t* blob = nullptr;
  std::size_t blobSize = 0;
  const QuesselOptions* options = nullptr;  // metadata texts; may be null
};
// Where a reader puts the picture: readers that decode straight into the block take it
// from `maker` (as laid out for `keepMono`); the others fill the raster.
struct Destination {
  BlockMaker maker;
  bool keepMono = true;
};
// What an open gives back besides the picture.
struct Loaded {
  Raster raster;
  // The picture when the reader decoded it straight into a block; the raster is then empty.
  void* block = nullptr;
  // The file's own picture size where the raster is a reduced preview of it; 0 otherwise.
  std::uint32_t fileWidth = 0;
  std::uint32_t fileHeight = 0;
  std::vector<std::uint8_t> blob;
  std::optional<ExifFields> exif;  // JPEG files with an EXIF segment
};

// Where a reader takes a file's bytes from: the whole file in memory, or the open file read
// where the bytes are needed, so a picture's rows go straight into its block.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t Size() const = 0;
  // Exactly `n` bytes from `offset` into `into`; false when the source ends first or a read fails.
  virtual bool Read(std::uint64_t offset, std::size_t n, void* into) const = 0;
};
class MemorySource final : public ByteSource {
 public:
  MemorySource(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t offset, std::size_t n, void* into) const override;

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
};
// A regular file's descriptor (the caller's, left open) of `size` bytes when it was opened.
class FileSource final : public ByteSource {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t offset, std::size_t n, void* into) const override;

 private:
  int fd_;
  std::uint64_t size_;
};

// The codecs. Readers other than BMP's take the whole file in memory; writers stream the picture's rows
// into the file, which they leave uncommitted.
using OutputFile = platform::AtomicFileWriter;
bool ReadBmp(const ByteSource& source, const Destination& to, Loaded& out, Failure& failure);
bool WriteBmp(const DibPicture& picture, OutputFile& out, Failure& failure);
bool ReadJpeg(const std::uint8_t* bytes, std::size_t size, bool preview, bool wantBlob, const Destination& to,
              Loaded& out, Failure& failure);
bool WriteJpeg(const DibPicture& picture, int quality, const Extras& extras, OutputFile& out, Failure& failure);
bool ReadPng(const std::uint8_t* bytes, std::size_t size, bool wantBlob, Loaded& out, Failure& failure);
bool WritePng(const DibPicture& picture, int level, PngFilter filter, PngStrategy strategy, const Extras& extras,
              OutputFile& out, Failure& failure);
bool ReadTiff(const std::uint8_t* bytes, std::size_t size, bool wantBlob, const Destination& to, Loaded& out,
              Failure& failure);
bool WriteTiff(const DibPicture& picture, int compression, const Extras& extras, OutputFile& out, Failure& failure);
// DNG: a raw sensor block (header compression a Bayer or mono code) as CFA or linear raw
// data, any other picture as linear raw grey or RGB.
bool IsRawSensorBlock(const void* block);
bool WriteDng(const void* block, const Extras& extras, OutputFile& out, Failure& failure);
bool ReadWebp(const std::uint8_t* bytes, std::size_t size, Loaded& out, Failure& failure);
bool WriteWebp(const DibPicture& picture, bool lossy, int quality, OutputFile& out, Failure& failure);

// Resolution conversions of the file formats (rounded to nearest; 0 stays 0, values
// that do not fit or are not positive give 0).
std::uint32_t DpiToPixelsPerMetre(std::int32_t dpi);
std::int32_t ResolutionToDpi(double perUnit, double unitsPerInch);
inline constexpr double kMetresPerInch = 0.0254;
inline constexpr double kCentimetresPerInch = 2.54;

// Bounded copy of a fixed-size text field of the options record.
std::string FieldText(const char* field, std::size_t size);

}  // namespace quessel
