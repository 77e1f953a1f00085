// The program's three BMP file variants: a plain BMP, a bzip2-compressed BMP and a JPEG
// wrapped in a BMP-style header ("pjpjpjpjpj" and the payload length). The readers show
// nothing; every failure is a null image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "image/image_info.h"
#include "image/packed_dib.h"

namespace lumavist::image {

// The image-file library's open of a file (Quessel_Open): the library's image block,
// which LoadWrappedJpeg turns into a packed image with CopyLibraryImage. Null when the
// file cannot be read, with the reason in options.errorText when there is one.
using ImageFileOpener = std::function<PackedDib(const std::filesystem::path& path, QuesselOptions& options)>;

// The 14-byte BITMAPFILEHEADER.
struct BitmapFileHeader {
  std::uint16_t bfType = 0;
  std::uint32_t bfSize = 0;
  std::uint16_t bfReserved1 = 0;
  std::uint16_t bfReserved2 = 0;
  std::uint32_t bfOffBits = 0;
};
inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::uint16_t kBmType = 0x4D42;          // "BM"
inline constexpr std::uint16_t kWrappedJpegWord = 0x6A70;  // "pj"
inline constexpr std::uint32_t kWrappedJpegSize = 0x6A706A70;
BitmapFileHeader ParseFileHeader(const std::uint8_t (&bytes)[kFileHeaderSize]);

// What the first 14 bytes of a file are.
enum class DibFileKind { TooShort, PlainBmp, WrappedJpeg, Other };
DibFileKind ClassifyFileHeader(const std::uint8_t* bytes, std::size_t size);

// Checks of a BMP info header for the plain and compressed readers: size 40, 1 plane,
// uncompressed, 1, 4, 8 or 24 bits, width and height above 0 (and a pixel area that fits).
bool IsReadableBmpInfo(const BitmapInfoHeader& header);
// Palette and rows of such a header, in bytes.
std::uint64_t BmpDataBytes(const BitmapInfoHeader& header);

PackedDib LoadDibFile(const std::filesystem::path& path, const ImageFileOpener& open);
// The whole file from its current position is one bzip2 stream holding a plain BMP.
PackedDib LoadBz2DibFile(std::FILE* file);
// The file is positioned at the payload; `length` bytes go through a private temporary
// ".jpg" file to the library. The file is removed on every path. On failure `error`, when
// given, says why (the library's own reason when the library refused the data).
PackedDib LoadWrappedJpeg(std::FILE* file, std::uint32_t length, bool preview, const ImageFileOpener& open,
                          std::string* error = nullptr);
inline constexpr std::size_t kJpegCopyChunk = 4096;

}  // namespace lumavist::image
