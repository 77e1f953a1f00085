/*
 * Moves capture facts field by field between three records: the capture record, a view's capture
 * facts and the image-file library's option record. Two templates hold the field lists, one for
 * the basic group and one for the extended group, and the public functions pick source, target and
 * groups. A field added to a group belongs in its template, and then every record the template is
 * used with must have it.
 */
#include "image/image_info.h"

#include <cstring>

namespace lumavist::image {
namespace {

// Copies a zero-terminated text between fields; the target always ends with a zero.
template <std::size_t N, std::size_t M>
void CopyText(char (&to)[N], const char (&from)[M]) {
  // The bound M keeps the read inside a source field that is full and has no zero.
  const std::size_t n = strnlen(from, M);
  // One byte stays reserved for the zero: 30 characters going into a field of 24 are cut to 23.
  const std::size_t len = n < N - 1 ? n : N - 1;
  std::memcpy(to, from, len);
  // Clears the whole tail, so nothing of a longer earlier text stays behind the new one.
  std::memset(to + len, 0, N - len);
}

// One direction of the basic group over any pair of records with the same field names.
template <class To, class From>
void CopyBasic(To& to, const From& from) {
  to.exposureNumerator = from.exposureNumerator;
  to.exposureDenominator = from.exposureDenominator;
  to.latitude = from.latitude;
  to.longitude = from.longitude;
  to.timeStamp = from.timeStamp;
  to.sequence = from.sequence;
  to.imageId = from.imageId;
  CopyText(to.dateTimeOriginal, from.dateTimeOriginal);
  CopyText(to.dateTimeDigitized, from.dateTimeDigitized);
  CopyText(to.model, from.model);
  CopyText(to.serialNumber, from.serialNumber);
  CopyText(to.copyright, from.copyright);
  CopyText(to.observer, from.observer);
  CopyText(to.comment, from.comment);
  CopyText(to.description, from.description);
  to.keepMono = from.keepMono;
}

// Used between the capture record and a view's capture facts; the option record gets the basic
// group alone.
template <class To, class From>
void CopyExtended(To& to, const From& from) {
  to.gain = from.gain;
  to.binning = from.binning;
  to.pixelWidth = from.pixelWidth;
  to.pixelHeight = from.pixelHeight;
  CopyText(to.sensorTemperature, from.sensorTemperature);
  CopyText(to.object, from.object);
  CopyText(to.imageType, from.imageType);
}

}  // namespace

void CopyCaptureInfoBasic(ImageInfo& info, const capture::CaptureMetadata* metadata) {
  if (!metadata) return;
  CopyBasic(info.capture, *metadata);
  CopyBasic(info.options, *metadata);
}

void CopyCaptureInfoBasic(QuesselOptions& options, const capture::CaptureMetadata& metadata) {
  CopyBasic(options, metadata);
}

void CopyCaptureInfo(ImageInfo& info, const capture::CaptureMetadata* metadata) {
  if (!metadata) return;
  CopyBasic(info.capture, *metadata);
  CopyBasic(info.options, *metadata);
  CopyExtended(info.capture, *metadata);
}

// Overwrites the basic facts even where the option record holds zeros or empty texts; the extended
// facts keep their earlier values.
void TakeOpenedCaptureInfo(ImageInfo& info) { CopyBasic(info.capture, info.options); }

// Reads the view's capture facts, not its option record, so a change made to the options alone
// does not arrive here. With null info the metadata keeps its values.
void CopyInfoToSaveOptionsBasic(capture::CaptureMetadata& metadata, const ImageInfo* info) {
  if (info) CopyBasic(metadata, info->capture);
}

void CopyInfoToSaveOptions(capture::CaptureMetadata& metadata, const ImageInfo* info) {
  if (!info) return;
  CopyBasic(metadata, info->capture);
  CopyExtended(metadata, info->capture);
}

}  // namespace lumavist::image
