// The option record of the image-file library and a view's image information, which
// starts with that record and carries the capture facts of its image; and the copies
// between a view's information and the capture record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/capture_metadata.h"
#include "quessel/quessel.h"

namespace lumavist::image {

// The image-file library's option record (open, open from memory, save), as the
// library defines it. Zero-filled before an open.
using QuesselOptions = ::QuesselOptions;

// The capture facts a view keeps for its image.
struct ImageCaptureInfo {
  // Basic group.
  std::int32_t exposureNumerator = 0;
  std::int32_t exposureDenominator = 0;
  std::uint32_t latitude = 0;
  std::uint32_t longitude = 0;
  std::uint64_t timeStamp = 0;
  std::uint32_t sequence = 0;
  std::uint8_t imageId = 0;
  char dateTimeOriginal[24] = {};
  char dateTimeDigitized[24] = {};
  char model[32] = {};
  char serialNumber[32] = {};
  char copyright[256] = {};
  char observer[256] = {};
  char comment[256] = {};
  char description[256] = {};
  std::uint8_t keepMono = 0;
  // Extended group.
  std::uint32_t gain = 0;
  std::int32_t binning = 0;
  std::uint32_t pixelWidth = 0;
  std::uint32_t pixelHeight = 0;
  char sensorTemperature[32] = {};
  char object[256] = {};
  char imageType[130] = {};
};

// What the Save As dialog chose besides the format.
struct SaveExtras {
  std::uint32_t tftCompress = 1;       // 0 to 2
  std::uint32_t tftQuality = 100;      // 0 to 100
  std::uint32_t furtherOption = 1;
  std::uint32_t fitsStretch = 1;
  // The FITS values come from a Save As choice; else the writer takes the stored default.
  bool fitsChosen = false;
  std::uint8_t rawHeaderLayout[16] = {};
  std::uint32_t rawHeaderValue = 0;
};

// A view's image information: the option record first, then the save extras and the
// capture facts. Zeroing it is assigning ImageInfo{}.
struct ImageInfo {
  QuesselOptions options;
  SaveExtras save;
  ImageCaptureInfo capture;
};

// Capture record into the view's information (its capture facts, and the option record a
// save hands to the image-file library): the basic group, or both groups. A null source
// does nothing.
void CopyCaptureInfoBasic(ImageInfo& info, const capture::CaptureMetadata* metadata);
void CopyCaptureInfo(ImageInfo& info, const capture::CaptureMetadata* metadata);
// The facts an open read from the file (EXIF and the like, in the option record) into the
// view's capture facts: the basic group.
void TakeOpenedCaptureInfo(ImageInfo& info);
// Capture record into the image-file library's option record of a save: the basic group.
void CopyCaptureInfoBasic(QuesselOptions& options, const capture::CaptureMetadata& metadata);
// The view's information into a capture record: the basic group, or both groups.
void CopyInfoToSaveOptionsBasic(capture::CaptureMetadata& metadata, const ImageInfo* info);
void CopyInfoToSaveOptions(capture::CaptureMetadata& metadata, const ImageInfo* info);

}  // namespace lumavist::image
