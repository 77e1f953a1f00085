// Reading TFT files: an image with the measurement blob of its view behind it, in one of
// three kinds recognised from the first 14 bytes: 0 a plain BMP followed by the blob,
// 1 one bzip2 stream holding the BMP, a 32-bit blob length and the blob, 2 "pjpjpjpjpj",
// a 32-bit JPEG length, the JPEG and the blob. Failures carry the plain English message
// the view shows (it may be empty); the blob bytes go to the measurement set unparsed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "image/dib_files.h"
#include "image/packed_dib.h"

namespace lumavist::image {

enum class TftKind : std::int32_t { Bitmap = 0, Compressed = 1, Jpeg = 2 };

struct TftReadResult {
  bool ok = false;
  TftKind kind = TftKind::Bitmap;  // set as soon as it is known, also on failure
  PackedDib image;
  std::vector<std::uint8_t> blob;  // empty: none stored (or, kind 1, not readable)
  std::string message;             // on failure: the text to show, possibly empty
};

// Blobs longer than this are not read (kind 1: taken as no blob; kinds 0 and 2: the rest
// of the file is not read as a blob).
inline constexpr std::uint32_t kMaxTftBlobBytes = 256u << 20;

TftReadResult ReadTftFile(const std::filesystem::path& path, const ImageFileOpener& open);
TftReadResult ReadTftBz2File(const std::filesystem::path& path);

// The image as the bitmap kinds store it: 1, 4, 8 and 24 bits as they are; 32 bits and
// deep colour as 24 bits; grey of 9 to 16 bits as 8-bit grey. Null for anything else.
PackedDib TftBitmapImage(const PackedDib& image);

// The bitmap part of kinds 0 and 1: the 14-byte file header (size = 54 + palette + rows,
// pixel offset 54 + palette), the 40-byte info header and the full palette and rows of an
// image of 1, 4, 8 or 24 bits. Empty for any other image.
std::vector<std::uint8_t> TftBitmapPart(const PackedDib& image);

// Writes `image` to `path` as a TFT file of `kind` with `blob` (possibly empty) behind it.
// Kind 2 encodes the JPEG at `jpegQuality` (clamped to 1..100) through the image-file
// library. False with a reason in `error` when nothing usable was written; the caller
// writes to a fresh file and keeps the old one on failure.
bool WriteTftFile(const std::filesystem::path& path, const PackedDib& image, TftKind kind, std::uint32_t jpegQuality,
                  std::span<const std::uint8_t> blob, std::string& error);

}  // namespace lumavist::image
