// The option record of the image-file library and a view's image information, which
// starts with that record and carries the capture facts of its image; and the copies
// between a view's information and the capture record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "capture/capture_metadata.h"

namespace lumavist::image {

// The image-file library's option record (open, open from memory, save). Zero-filled
// before an open. It crosses the library boundary, so its used offsets are kept.
#pragma pack(push, 4)
struct QuesselOptions {
  std::uint32_t formatId = 0;
  std::uint8_t optionBytes[6] = {};  // the format's option value (bytes 4..9)
  std::uint8_t preview = 0;          // open a reduced preview where the format allows
  std::uint8_t optionBytesHigh[37] = {};
  void* blob = nullptr;           // measurement blob: the library's block on reading, the caller's on writing
  std::uint32_t blobSize = 0;     // 1 before reading asks for a stored blob; its size before writing
  std::uint8_t reserved[1150] = {};
  char16_t errorText[257] = {};   // written by the library when reading or writing fails
};
#pragma pack(pop)
static_assert(offsetof(QuesselOptions, preview) == 10 && offsetof(QuesselOptions, blob) == 48);
static_assert(offsetof(QuesselOptions, blobSize) == 56 && offsetof(QuesselOptions, errorText) == 1210);
static_assert(sizeof(QuesselOptions) == 1724);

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

// Capture record into the view's information: the basic group, or both groups. A null
// source does nothing.
void CopyCaptureInfoBasic(ImageInfo& info, const capture::CaptureMetadata* metadata);
void CopyCaptureInfo(ImageInfo& info, const capture::CaptureMetadata* metadata);
// The view's information into a capture record: the basic group, or both groups.
void CopyInfoToSaveOptionsBasic(capture::CaptureMetadata& metadata, const ImageInfo* info);
void CopyInfoToSaveOptions(capture::CaptureMetadata& metadata, const ImageInfo* info);

}  // namespace lumavist::image
