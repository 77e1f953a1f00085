// The readers the folder browser's thumbnail workers run: File > Open's readers, with the
// image library's reduced decode where a format has one.
#pragma once

#include <cstdint>
#include <filesystem>

#include "browse/thumb_scale.h"
#include "image/ser_file.h"

namespace lumavist::app {

struct BrowseDecodeOptions {
  bool astronomy = false;  // SER and FITS are the astronomy edition's, TFT the microscope edition's
  image::DeBayerV2Fn deBayer = nullptr;
  std::int32_t largeBox = 96;
  std::int32_t smallBox = 32;
};

// The thumbnails of the file at `path` and the size of its picture (the file's own size, also
// when the thumbnails come from a reduced decode). A damaged set when it cannot be read.
browse::ThumbSet DecodeForBrowsing(const std::filesystem::path& path, const BrowseDecodeOptions& options);

}  // namespace lumavist::app
