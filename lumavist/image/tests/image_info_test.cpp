/*
 * Pins the byte layout of the capture record and of the options block, and checks the copies
 * between the capture record and the image info. One filled record feeds the layout and copy
 * tests, with different values in neighbouring fields so that a shifted or swapped field is
 * noticed. The copy test sends it through the basic and the full routes, then back again, and
 * compares the full result byte for byte.
 */
#include "image/image_info.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lumavist::image {
namespace {

// Fields not set here keep their defaults, and the layout test expects zeros at bytes 24 and 36
// because of that.
capture::CaptureMetadata Sample() {
  capture::CaptureMetadata m;
  m.exposureNumerator = 1500;
  m.exposureDenominator = 1000000;
  m.gain = 300;
  m.binning = 2;
  m.pixelWidth = 2400;
  m.pixelHeight = 2500;
  m.latitude = 48123456;
  m.longitude = 11654321;
  // Eight different bytes make the order visible: on a little-endian host 0x08 comes first, at
  // byte 40, and 0x01 last, at byte 47.
  m.timeStamp = 0x0102030405060708ull;
  m.sequence = 77;
  m.imageId = 1;
  // The copy is unbounded, so each text must fit its field with the terminator: this one needs 20
  // bytes of the 24 between offsets 53 and 77.
  std::strcpy(m.dateTimeOriginal, "2024-05-06T07:08:09");
  std::strcpy(m.dateTimeDigitized, "2024-05-06T07:08:10");
  std::strcpy(m.model, "Model X");
  std::strcpy(m.serialNumber, "SN42");
  std::strcpy(m.copyright, "(c) lab");
  std::strcpy(m.observer, "observer");
  std::strcpy(m.comment, "comment");
  std::strcpy(m.description, "description");
  std::strcpy(m.sensorTemperature, "-10.5");
  std::strcpy(m.setTemperature, "-10.0");
  std::strcpy(m.object, "M42");
  std::strcpy(m.imageType, "Light");
  m.keepMono = 1;
  return m;
}

TEST(CaptureMetadataLayout, FieldsSitAtTheirBytes) {
  const capture::CaptureMetadata m = Sample();
  std::uint8_t bytes[1640];
  std::memcpy(bytes, &m, sizeof bytes);
  // Reading through memcpy avoids alignment and aliasing trouble when a number is taken from the
  // raw bytes.
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  };
  EXPECT_EQ(u32(0), 1500u);
  EXPECT_EQ(u32(4), 1000000u);
  EXPECT_EQ(u32(8), 300u);
  EXPECT_EQ(u32(12), 2u);
  EXPECT_EQ(u32(16), 2400u);
  EXPECT_EQ(u32(20), 2500u);
  EXPECT_EQ(u32(24), 0u);
  EXPECT_EQ(u32(28), 48123456u);
  EXPECT_EQ(u32(32), 11654321u);
  EXPECT_EQ(u32(36), 0u);
  EXPECT_EQ(bytes[40], 0x08);
  EXPECT_EQ(bytes[47], 0x01);
  EXPECT_EQ(u32(48), 77u);
  EXPECT_EQ(bytes[52], 1);
  // The single byte at 52 puts the texts on odd offsets, so padding inserted after it would move
  // all of them. The gaps give the field sizes, for example 256 bytes from 165 to 421.
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 53), "2024-05-06T07:08:09");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 77), "2024-05-06T07:08:10");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 101), "Model X");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 133), "SN42");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 165), "(c) lab");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 421), "observer");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 677), "comment");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 933), "description");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 1189), "-10.5");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 1221), "-10.0");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 1253), "M42");
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 1509), "Light");
  EXPECT_EQ(bytes[1639], 1);
}

TEST(CaptureInfoCopies, BasicAndExtendedGroupsBothWays) {
  const capture::CaptureMetadata m = Sample();
  ImageInfo basic, full;
  CopyCaptureInfoBasic(basic, &m);
  CopyCaptureInfo(full, &m);
  for (const ImageInfo* info : {&basic, &full}) {
    EXPECT_EQ(info->capture.exposureNumerator, 1500);
    EXPECT_EQ(info->capture.exposureDenominator, 1000000);
    EXPECT_EQ(info->capture.latitude, 48123456u);
    EXPECT_EQ(info->capture.timeStamp, m.timeStamp);
    EXPECT_EQ(info->capture.sequence, 77u);
    EXPECT_EQ(info->capture.imageId, 1);
    EXPECT_STREQ(info->capture.serialNumber, "SN42");
    EXPECT_STREQ(info->capture.description, "description");
    EXPECT_EQ(info->capture.keepMono, 1);
  }
  // The basic copy leaves the extended group at its defaults, so gain stays 0 although the source
  // has 300.
  EXPECT_EQ(basic.capture.gain, 0u);
  EXPECT_STREQ(basic.capture.object, "");
  EXPECT_EQ(full.capture.gain, 300u);
  EXPECT_EQ(full.capture.binning, 2);
  EXPECT_EQ(full.capture.pixelHeight, 2500u);
  EXPECT_STREQ(full.capture.sensorTemperature, "-10.5");
  EXPECT_STREQ(full.capture.object, "M42");
  EXPECT_STREQ(full.capture.imageType, "Light");

  // Both targets start from their default values, which matters for the comparison of whole
  // records: a field that no copy writes must already match.
  capture::CaptureMetadata back, backBasic;
  CopyInfoToSaveOptions(back, &full);
  CopyInfoToSaveOptionsBasic(backBasic, &full);
  capture::CaptureMetadata expected = Sample();
  std::memset(expected.setTemperature, 0, sizeof expected.setTemperature);  // not a field of the view
  // This also compares the bytes behind each terminator, so a copy that left stale text there
  // would fail.
  EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
  EXPECT_EQ(backBasic.gain, 0u);
  EXPECT_STREQ(backBasic.model, "Model X");
  EXPECT_STREQ(backBasic.imageType, "");

  // Null sources change nothing; an unterminated text is cut, not overrun.
  ImageInfo untouched;
  CopyCaptureInfo(untouched, nullptr);
  CopyCaptureInfoBasic(untouched, nullptr);
  EXPECT_EQ(untouched.capture.sequence, 0u);
  capture::CaptureMetadata unterminated = Sample();
  // The field spans bytes 101 to 132, so 32 letters leave no room for a terminator. The copy must
  // keep 31 and end the text itself.
  std::memset(unterminated.model, 'M', sizeof unterminated.model);
  CopyCaptureInfo(untouched, &unterminated);
  EXPECT_EQ(std::strlen(untouched.capture.model), 31u);
}

// Each value fits in one byte, so on a little-endian host the first byte of its field shows it
// whole. The total size also guards the part of the block that has no named check here.
TEST(QuesselOptionsLayout, UsedOffsetsAreKept) {
  QuesselOptions o;
  o.formatId = 7;
  o.preview = 1;
  o.blobSize = 1;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&o);
  EXPECT_EQ(bytes[0], 7);
  EXPECT_EQ(bytes[10], 1);
  EXPECT_EQ(bytes[56], 1);
  EXPECT_EQ(sizeof o, 1724u);
}

}  // namespace
}  // namespace lumavist::image
