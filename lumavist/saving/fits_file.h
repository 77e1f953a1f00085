// FITS files through CFITSIO: a writer for raw sensor images (mono or Bayer mosaic), a
// writer for finished grey and colour images, the keyword list both write, and the reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "capture/capture_metadata.h"
#include "capture/metadata_model.h"
#include "image/packed_dib.h"
#include "image/demosaic.h"
#include "saving/raw_image.h"

namespace lumavist::saving {

inline constexpr int kFitsNotImplemented = static_cast<int>(0x80004001u);  // E_NOTIMPL
// A write failed because the disk (or the file size limit) is full.
inline constexpr int kFitsDiskFull = static_cast<int>(0x80070070u);  // the disk-full HRESULT
// CFITSIO's module cannot be loaded (FitsStatusText says why).
inline constexpr int kFitsModuleMissing = static_cast<int>(0x8007007Eu);  // the module-not-found HRESULT

// CFITSIO comes from a module loaded with the first FITS file (saving/fits_module_loader.h).
class FitsModule;
const FitsModule& TheFitsModule();

// Header values taken from a capture's metadata.
struct FitsHeaderValues {
  bool metadata = false;  // off: no keyword of the list at all
  double exposure = 0;    // seconds
  std::uint32_t gain = 0;
  std::string model;
  float pixelWidth = 0, pixelHeight = 0;  // micrometres
  std::uint32_t binning = 0;
  std::string dateObs, dateDigitized;  // "%Y-%m-%dT%H:%M:%S"
  std::string object;
  std::string sensorTemperature, setTemperature;  // "%.1f"
  std::string imageType;
  std::uint64_t timeStamp = 0;  // microseconds
  std::uint32_t sequence = 0;
};

// What decides which keywords are written besides the values: the metadata fields and
// user keywords (none when null: then every fixed keyword counts as enabled), and the
// program text of CREATOR, PROGRAM and SWCREATE.
struct FitsKeywordSource {
  const capture::MetadataModel* model = nullptr;
  std::string programText;
};

// Exposure in seconds: numerator over denominator when both are at least 1, else 0.
double ExposureSeconds(std::int32_t numerator, std::int32_t denominator);
// The header values of a capture (its pixel sizes are the bits of floats).
FitsHeaderValues FitsValuesOf(const capture::CaptureMetadata& metadata);
// "<application> V<version>", or "<application> V<edition version>.<build>" when the
// edition names a version.
std::string FitsProgramText(const std::string& application, const std::string& version,
                            const std::string& editionVersion, const std::string& build);

// A header text as FITS allows it: printable ASCII only. Each other character (a whole
// UTF-8 sequence, a stray byte or a control character) becomes one '?'.
std::string FitsHeaderText(std::string_view utf8);

// The FITS Bayer name ("RGGB", "GRBG", "GBRG", "BGGR") of the tile at the top-left of a
// FITS image made from `image` (its rows written top row first); empty for any other code.
std::string FitsBayerPattern(std::uint32_t code, std::int32_t height);

// Both return the CFITSIO status, 0 on success; the target is replaced only then.
int WriteFitsRaw(const std::filesystem::path& path, const RawImageView& image, const FitsHeaderValues& values,
                 const FitsKeywordSource& source, int compression, int stretch,
                 const FitsModule& module = TheFitsModule());
// Grey 8-bit (identity palette), 24-bit, or 30, 33, 36, 42, 48-bit images; others give
// kFitsNotImplemented.
int WriteFitsImage(const std::filesystem::path& path, const image::PackedDib& image, const FitsHeaderValues& values,
                   const FitsKeywordSource& source, int compression, int stretch, bool keepSingleChannel,
                   const FitsModule& module = TheFitsModule());

// A write's status in words for the user.
std::string FitsStatusText(int status, const FitsModule& module = TheFitsModule());

// A new 24- or 48-bit (or deep-colour) bottom-up image, or null on any failure. Bayer
// files are demosaiced by `deBayer` (null refuses them). Without the module, `why` (when
// given) receives the sentence that names it.
image::PackedDib ReadFitsImage(const std::filesystem::path& path, image::DeBayerV2Fn deBayer,
                               std::string* why = nullptr, const FitsModule& module = TheFitsModule());

}  // namespace lumavist::saving
