// libtiff over bytes in memory, shared by the TIFF and DNG codecs: the stream, the open
// handle, the private blob tag, and the capture facts as IFD0 texts with an Exif and a
// GPS directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <tiffio.h>

#include "exif.h"
#include "platform/atomic_file.h"

namespace quessel {

inline constexpr ttag_t kBlobTag = 65011;  // private tag range
// Photometric interpretations of DNG's raw data (libtiff names only the CFA one).
inline constexpr std::uint16_t kPhotometricCfa = 32803;
inline constexpr std::uint16_t kPhotometricLinearRaw = 34892;

// Reads `in` (size bytes), or writes the file `out`.
struct TiffStream {
  const std::uint8_t* in = nullptr;
  platform::AtomicFileWriter* out = nullptr;
  std::size_t size = 0;
  toff_t at = 0;
};

struct TiffHandle {
  TIFF* tif = nullptr;
  TiffHandle() = default;
  TiffHandle(const TiffHandle&) = delete;
  TiffHandle& operator=(const TiffHandle&) = delete;
  ~TiffHandle() {
    if (tif) TIFFClose(tif);
  }
};

// Null when libtiff refuses; libtiff's messages are silenced once for the process. Files
// are written little-endian ("wl").
TIFF* OpenTiffStream(TiffStream& stream, const char* mode);

// Where the facts' directories were written (0: none).
struct FactsDirectories {
  std::uint64_t exif = 0;
  std::uint64_t gps = 0;
};
// Writes the Exif and GPS directories of `facts`. Call before the image directory is
// begun; afterwards the caller starts it with TIFFCreateDirectory. False on a write error.
bool WriteFactsDirectories(TIFF* tif, const ExifFields& facts, FactsDirectories& where);
// libtiff keeps the Exif directory's rationals as floats: puts the exposure fraction of
// `facts` back exactly into a finished little-endian file.
void PutExactExposure(platform::AtomicFileWriter& file, const FactsDirectories& where, const ExifFields& facts);
// Row `y` of the image, top first: a pointer to its bytes, which may be `scratch` (room
// for one row) filled with them.
using RowSource = std::function<const std::uint8_t*(std::uint32_t y, std::uint8_t* scratch)>;
// Writes `height` rows of `rowBytes` each, ends the image directory, closes the file and
// puts the exposure back exactly. False on a write error.
bool WriteRowsAndFinish(TiffHandle& h, std::size_t rowBytes, std::uint32_t height, const RowSource& row,
                        platform::AtomicFileWriter& out, const FactsDirectories& where, const ExifFields& facts);
// The IFD0 texts of the facts and the pointers to their directories.
void SetImageFacts(TIFF* tif, const ExifFields& facts, const FactsDirectories& where);
// The facts of the current image directory; it leaves libtiff in another directory.
std::optional<ExifFields> ReadImageFacts(TIFF* tif);

}  // namespace quessel
