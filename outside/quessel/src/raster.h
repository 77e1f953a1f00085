// The codecs' common picture: top-down, interleaved grey or RGB samples of 8 or 16 bits
// (16-bit samples in native order), and its conversions to and from packed images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exif.h"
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

// A packed image of the raster: 8-bit grey with a grey palette, 24-bit, 16-bit grey or
// 48-bit colour. `keepMono` false turns 8-bit grey into 24-bit. Null when out of memory.
void* RasterToBlock(const Raster& r, bool keepMono);
// The raster of a packed image, nullopt with a reason when the block is not one the
// library can write. Palette images become grey when their palette is grey, else RGB.
std::optional<Raster> BlockToRaster(const void* block, Failure& failure);

// Blob and metadata the writers carry along.
struct Extras {
  const std::uint8_t* blob = nullptr;
  std::size_t blobSize = 0;
  const QuesselOptions* options = nullptr;  // metadata texts; may be null
};
// What an open gives back besides the picture.
struct Loaded {
  Raster raster;
  std::vector<std::uint8_t> blob;
  std::optional<ExifFields> exif;  // JPEG files with an EXIF segment
};

// The codecs. Readers take the whole file in memory.
bool ReadBmp(const std::uint8_t* bytes, std::size_t size, Loaded& out, Failure& failure);
bool WriteBmp(const Raster& r, std::vector<std::uint8_t>& out, Failure& failure);
bool ReadJpeg(const std::uint8_t* bytes, std::size_t size, bool preview, bool wantBlob, Loaded& out, Failure& failure);
bool WriteJpeg(const Raster& r, int quality, const Extras& extras, std::vector<std::uint8_t>& out, Failure& failure);
bool ReadPng(const std::uint8_t* bytes, std::size_t size, bool wantBlob, Loaded& out, Failure& failure);
bool WritePng(const Raster& r, int level, const Extras& extras, std::vector<std::uint8_t>& out, Failure& failure);
bool ReadTiff(const std::uint8_t* bytes, std::size_t size, bool wantBlob, Loaded& out, Failure& failure);
bool WriteTiff(const Raster& r, int compression, const Extras& extras, std::vector<std::uint8_t>& out,
               Failure& failure);
// DNG: a raw sensor block (header compression a Bayer or mono code) as CFA or linear raw
// data, any other picture as linear raw grey or RGB.
bool IsRawSensorBlock(const void* block);
bool WriteDng(const void* block, const Extras& extras, std::vector<std::uint8_t>& out, Failure& failure);
bool ReadWebp(const std::uint8_t* bytes, std::size_t size, Loaded& out, Failure& failure);
bool WriteWebp(const Raster& r, bool lossy, int quality, std::vector<std::uint8_t>& out, Failure& failure);

// Resolution conversions of the file formats (rounded to nearest; 0 stays 0, values
// that do not fit or are not positive give 0).
std::uint32_t DpiToPixelsPerMetre(std::int32_t dpi);
std::int32_t ResolutionToDpi(double perUnit, double unitsPerInch);
inline constexpr double kMetresPerInch = 0.0254;
inline constexpr double kCentimetresPerInch = 2.54;

// Bounded copy of a fixed-size text field of the options record.
std::string FieldText(const char* field, std::size_t size);

}  // namespace quessel
