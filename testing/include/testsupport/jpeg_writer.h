// JPEG files made by libjpeg-turbo itself, for tests and benchmarks that need a picture
// written by another writer than the program's: the layout set, the rows given one by one.
// The user links libjpeg.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace testsupport {

struct JpegLayout {
  int width = 0;
  int height = 0;
  int components = 3;  // samples per pixel, in `colourSpace`'s order
  J_COLOR_SPACE colourSpace = JCS_RGB;
  int quality = 75;          // the library's default
  bool progressive = false;  // the library's simple progression
  bool fullColour = false;   // colour at full resolution (no subsampling)
};

// The samples of row `y` (top row 0), `components` per pixel; valid until the next call.
using JpegRows = std::function<const std::uint8_t*(int y)>;

// The compression of `c`, its destination set, from the layout to the last row.
inline void CompressJpeg(jpeg_compress_struct& c, const JpegLayout& layout, const JpegRows& rows) {
  c.image_width = static_cast<JDIMENSION>(layout.width);
  c.image_height = static_cast<JDIMENSION>(layout.height);
  c.input_components = layout.components;
  c.in_color_space = layout.colourSpace;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, layout.quality, TRUE);
  if (layout.fullColour)
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  if (layout.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rows(static_cast<int>(c.next_scanline)));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
}

// The file's bytes.
inline std::vector<std::uint8_t> EncodeJpeg(const JpegLayout& layout, const JpegRows& rows) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  CompressJpeg(c, layout, rows);
  std::vector<std::uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

// Straight into an open file, as a program that writes a file does.
inline void WriteJpeg(std::FILE* file, const JpegLayout& layout, const JpegRows& rows) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, file);
  CompressJpeg(c, layout, rows);
  jpeg_destroy_compress(&c);
}

}  // namespace testsupport
