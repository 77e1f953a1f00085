// The capture facts of a grabbed image as one 1,640-byte record: handed to the FITS
// writer, the database and new image windows, so its layout is kept byte for byte.
// Texts are zero-terminated 8-bit strings.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumavist::capture {

struct CaptureMetadata {
  std::int32_t exposureNumerator = 0;
  std::int32_t exposureDenominator = 0;  // 1,000,000 when set by capture
  std::uint32_t gain = 0;
  std::int32_t binning = 0;
  std::uint32_t pixelWidth = 0;
  std::uint32_t pixelHeight = 0;
  std::uint8_t reserved1[4] = {};
  std::uint32_t latitude = 0;   // degrees x 1,000,000
  std::uint32_t longitude = 0;  // degrees x 1,000,000
  std::uint8_t reserved2[4] = {};
  std::uint64_t timeStamp = 0;
  std::uint32_t sequence = 0;
  std::uint8_t imageId = 0;  // the `imageid` switch
  char dateTimeOriginal[24] = {};   // "%Y-%m-%dT%H:%M:%S"
  char dateTimeDigitized[24] = {};  // "%Y-%m-%dT%H:%M:%S"
  char model[32] = {};
  char serialNumber[32] = {};
  char copyright[256] = {};
  char observer[256] = {};
  char comment[256] = {};
  char description[256] = {};
  char sensorTemperature[32] = {};  // "%.1f"
  char setTemperature[32] = {};
  char object[256] = {};
  char imageType[130] = {};
  std::uint8_t keepMono = 0;
};
static_assert(sizeof(CaptureMetadata) == 1640);
static_assert(offsetof(CaptureMetadata, gain) == 8 && offsetof(CaptureMetadata, pixelWidth) == 16);
static_assert(offsetof(CaptureMetadata, latitude) == 28 && offsetof(CaptureMetadata, longitude) == 32);
static_assert(offsetof(CaptureMetadata, timeStamp) == 40 && offsetof(CaptureMetadata, sequence) == 48);
static_assert(offsetof(CaptureMetadata, imageId) == 52 && offsetof(CaptureMetadata, dateTimeOriginal) == 53);
static_assert(offsetof(CaptureMetadata, dateTimeDigitized) == 77 && offsetof(CaptureMetadata, model) == 101);
static_assert(offsetof(CaptureMetadata, serialNumber) == 133 && offsetof(CaptureMetadata, copyright) == 165);
static_assert(offsetof(CaptureMetadata, observer) == 421 && offsetof(CaptureMetadata, comment) == 677);
static_assert(offsetof(CaptureMetadata, description) == 933 && offsetof(CaptureMetadata, sensorTemperature) == 1189);
static_assert(offsetof(CaptureMetadata, setTemperature) == 1221 && offsetof(CaptureMetadata, object) == 1253);
static_assert(offsetof(CaptureMetadata, imageType) == 1509 && offsetof(CaptureMetadata, keepMono) == 1639);

}  // namespace lumavist::capture
