/*
 * Supplies a callback that opens a picture file, brings it to a 24-bit packed DIB and copies its
 * header, dimensions and pixel rows into an EdfOpenedFile, or returns nothing when that fails.
 */
#include "compose/edf_files.h"

#include <cstring>

#include "image/clipboard_dib.h"
#include "image/packed_dib.h"
#include "image/quessel_files.h"

namespace lumavist::compose {

namespace {

image::PackedDib To24(image::PackedDib picture) {
  // An empty result stands for failure, so the opener needs just one test for both an unreadable
  // file and a failed conversion.
  if (!image::IsValidPackedDib(picture)) return {};
  if (picture.Header().biBitCount == 24) return picture;
  if (image::IsDeepColorDib(picture)) return image::Dib48To24(&picture);
  return image::ClipboardDibTo24(picture.data(), picture.size());
}

}  // namespace

EdfFileOpener LibraryEdfOpener() {
  return [](const std::filesystem::path& path) -> std::optional<EdfOpenedFile> {
    QuesselOptions options{};
    image::PackedDib picture = To24(image::OpenImageWithQuessel(path, options));
    if (!picture) return std::nullopt;
    EdfOpenedFile file;
    const image::BitmapInfoHeader h = picture.Header();
    std::memcpy(file.header.data(), picture.data(), file.header.size());
    file.width = h.biWidth;
    file.height = h.biHeight;
    file.bitsPerPixel = h.biBitCount;
    // Stride counts whole rows with their padding, so the rows are copied in the DIB's own layout.
    const std::size_t bytes = picture.Stride() * static_cast<std::size_t>(h.biHeight);
    file.pixels.assign(picture.Pixels(), picture.Pixels() + bytes);
    return file;
  };
}

}  // namespace lumavist::compose
