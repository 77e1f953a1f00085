// EXIF data of JPEG files: the capture facts of the option record as the payload of an
// APP1 segment ("Exif\0\0" and a little-endian TIFF structure with IFD0, the Exif IFD
// and the GPS IFD), and the same facts read back from a segment of either byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quessel/quessel.h"

namespace quessel {

struct ExifFields {
  std::string imageDescription;   // IFD0 0x010E
  std::string model;              // IFD0 0x0110
  std::string artist;             // IFD0 0x013B, the observer
  std::string copyright;          // IFD0 0x8298
  std::uint32_t exposureNumerator = 0;    // Exif 0x829A, written when both parts are positive
  std::uint32_t exposureDenominator = 0;
  std::string dateTimeOriginal;   // Exif 0x9003; "%Y-%m-%dT%H:%M:%S" here, "YYYY:MM:DD HH:MM:SS" in the file
  std::string dateTimeDigitized;  // Exif 0x9004
  std::string userComment;        // Exif 0x9286, the comment (UTF-8 here)
  std::string imageUniqueId;      // Exif 0xA420, 32 hex digits
  std::string serialNumber;       // Exif 0xA431
  bool hasPosition = false;       // GPS 0x0001 to 0x0004
  std::int32_t latitude = 0;      // degrees x 1,000,000, north positive
  std::int32_t longitude = 0;     // degrees x 1,000,000, east positive

  bool operator==(const ExifFields&) const = default;
};

// The segment payload (without the marker and length), empty when no field is set.
std::vector<std::uint8_t> BuildExifSegment(const ExifFields& fields);
// Nullopt when the bytes are not an EXIF payload; entries that are damaged or out of
// range are passed over.
std::optional<ExifFields> ParseExifSegment(const std::uint8_t* bytes, std::size_t size);

// The option record's capture facts; `imageUniqueId` is used when the record's image-id
// switch is set.
ExifFields ExifFieldsFromOptions(const QuesselOptions& options, const std::string& imageUniqueId);
// Writes the facts into the record's metadata members (texts cut to their size).
void ExifFieldsToOptions(const ExifFields& fields, QuesselOptions& options);
// 32 random hex digits.
std::string NewImageUniqueId();

}  // namespace quessel
