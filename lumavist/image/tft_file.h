// Reading TFT files: an image with the measurement blob of its view behind it, in one of
// three kinds recognised from the first 14 bytes: 0 a plain BMP followed by the blob,
// 1 one bzip2 stream holding the BMP, a 32-bit blob length and the blob, 2 "pjpjpjpjpj",
// a 32-bit JPEG length, the JPEG and the blob. Failures carry the plain English message
// the view shows (it may be empty); the blob bytes go to the measurement set unparsed.
#pragma once

#include <cstdint>
#include <filesystem>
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

}  // namespace lumavist::image
