// The EXIF segment of JPEG files: its bytes pinned, the facts read back in either byte
// order, damaged segments passed over, and the option record's facts through a JPEG save
// and open.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "exif.h"
#include "quessel/quessel.h"
#include "quessel_fixtures.h"
#include "testsupport/temp_dir.h"

namespace quessel::test {
namespace {

// Puts the six-byte EXIF prefix before a TIFF structure. Offsets inside the structure count from
// its own first byte, so a byte at offset n there is at 6 + n in the segment. The explicit length
// 6 is needed because the prefix ends in two zero bytes.
Bytes Segment(const Bytes& tiff) {
  Bytes s(6 + tiff.size());
  std::memcpy(s.data(), "Exif\0\0", 6);
  std::memcpy(s.data() + 6, tiff.data(), tiff.size());
  return s;
}

TEST(ExifLayout, ModelAndExposureBytesArePinned) {
  ExifFields f;
  f.model = "Cam";
  f.exposureNumerator = 1;
  f.exposureDenominator = 100;
  // Each directory takes 2 bytes for its count, 12 per entry and 4 for the next pointer. Two
  // entries make 30, so the Exif directory starts at 8 + 30 = 38 and its first outside value at 38
  // + 30 = 68. "Cam" with its zero is 4 bytes and just fits inside its entry.
  const Bytes expected = Segment({
      'I', 'I', 42, 0, 8, 0, 0, 0,
      // IFD0 at 8: Model "Cam" inline, Exif IFD pointer 38, no next IFD.
      2, 0,
      0x10, 0x01, 2, 0, 4, 0, 0, 0, 'C', 'a', 'm', 0,
      0x69, 0x87, 4, 0, 1, 0, 0, 0, 38, 0, 0, 0,
      0, 0, 0, 0,
      // Exif IFD at 38: ExposureTime (rational at 68), ExifVersion "0232".
      2, 0,
      0x9A, 0x82, 5, 0, 1, 0, 0, 0, 68, 0, 0, 0,
      0x00, 0x90, 7, 0, 4, 0, 0, 0, '0', '2', '3', '2',
      0, 0, 0, 0,
      1, 0, 0, 0, 100, 0, 0, 0,
  });
  EXPECT_EQ(BuildExifSegment(f), expected);
}

TEST(ExifLayout, PositionBytesArePinned) {
  ExifFields f;
  f.hasPosition = true;
  f.latitude = 47208333;    // 47 deg 12 min 29.9988 s N
  f.longitude = -122500000;  // 122 deg 30 min W
  // One entry puts the GPS directory at 8 + 18 = 26, and its five entries end at 26 + 66 = 92.
  // Each coordinate is three rationals, 24 bytes, so longitude follows at 116. The latitude's
  // seconds are 29998800 / 1000000, and the sign is carried only by the letter.
  const Bytes expected = Segment({
      'I', 'I', 42, 0, 8, 0, 0, 0,
      // IFD0 at 8: GPS IFD pointer 26.
      1, 0,
      0x25, 0x88, 4, 0, 1, 0, 0, 0, 26, 0, 0, 0,
      0, 0, 0, 0,
      // GPS IFD at 26: version 2.3.0.0, "N", latitude at 92, "W", longitude at 116.
      5, 0,
      0, 0, 1, 0, 4, 0, 0, 0, 2, 3, 0, 0,
      1, 0, 2, 0, 2, 0, 0, 0, 'N', 0, 0, 0,
      2, 0, 5, 0, 3, 0, 0, 0, 92, 0, 0, 0,
      3, 0, 2, 0, 2, 0, 0, 0, 'W', 0, 0, 0,
      4, 0, 5, 0, 3, 0, 0, 0, 116, 0, 0, 0,
      0, 0, 0, 0,
      47, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0, 0xD0, 0xBE, 0xC9, 0x01, 0x40, 0x42, 0x0F, 0,
      122, 0, 0, 0, 1, 0, 0, 0, 30, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x42, 0x0F, 0,
  });
  EXPECT_EQ(BuildExifSegment(f), expected);
}

TEST(ExifLayout, NothingToWriteGivesNoSegmentAndBadDatesAreLeftOut) {
  EXPECT_TRUE(BuildExifSegment(ExifFields{}).empty());
  ExifFields f;
  f.dateTimeOriginal = "2026-12-13 21:00:00";  // not the capture form
  // The bad date was the only fact, so leaving it out leaves nothing to write and no segment at
  // all.
  EXPECT_TRUE(BuildExifSegment(f).empty());
  f.dateTimeOriginal = "2026-12-13T21:00:00";
  const Bytes s = BuildExifSegment(f);
  const std::string text(s.begin(), s.end());
  // The search includes the closing zero, so the date must end right after its seconds. Hyphens
  // become colons and the T becomes a space.
  EXPECT_NE(text.find(std::string("2026:12:13 21:00:00") + '\0'), std::string::npos);
}

TEST(ExifRoundTrip, EveryFieldComesBack) {
  ExifFields all;
  all.imageDescription = "slide 7; stained = yes";
  all.model = "Vondra 533MC";
  all.artist = "Ada";
  all.copyright = "(c) Lab";
  // The comparison is field by field, so the fraction must come back as 2500/1000000 and not
  // reduced to 1/400.
  all.exposureNumerator = 2500;
  all.exposureDenominator = 1000000;
  all.dateTimeOriginal = "2026-12-13T21:36:15";
  all.dateTimeDigitized = "2026-12-13T21:36:16";
  all.userComment = "plain comment";
  all.imageUniqueId = "0123456789abcdef0123456789abcdef";
  all.serialNumber = "SN-0042";
  all.hasPosition = true;
  // A millionth of a degree is 0.0036 s, a whole 3600 in millionths of a second, so degrees,
  // minutes and seconds lose nothing on the way back.
  all.latitude = -33856784;
  all.longitude = 151215297;

  ExifFields unicode;
  // The last character is U+1F52D, which lies beyond 16 bits and becomes the pair D83D DD2D.
  unicode.userComment = "Kühl, 5 °C, \xF0\x9F\x94\xAD";  // needs UTF-16 with a surrogate pair
  ExifFields extremes;
  extremes.hasPosition = true;
  // Both ends of the coordinate range are themselves valid.
  extremes.latitude = 90000000;
  extremes.longitude = -180000000;
  ExifFields odd;  // odd-length texts are padded inside the structure
  odd.model = "Abcde";
  // Seven bytes with its closing zero, the odd length of the three; "Abcde" takes six and "X" two.
  odd.artist = "Abcdef";
  odd.copyright = "X";

  for (const ExifFields& f : {all, unicode, extremes, odd}) {
    const Bytes s = BuildExifSegment(f);
    const auto back = ParseExifSegment(s.data(), s.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, f) << f.model << f.userComment;
  }
}

TEST(ExifRead, BigEndianSegment) {
  // The numbers are high byte first, but the text "Ab" still starts at the left of its four-byte
  // field. There is no GPS version entry and no Exif directory, and the reader must manage without
  // either.
  const Bytes s = Segment({
      'M', 'M', 0, 42, 0, 0, 0, 8,
      0, 2,
      0x01, 0x10, 0, 2, 0, 0, 0, 3, 'A', 'b', 0, 0,
      0x88, 0x25, 0, 4, 0, 0, 0, 1, 0, 0, 0, 38,
      0, 0, 0, 0,
      // GPS IFD at 38: "S", 10 deg 30 min 0 s; "E", 20 deg 0 min 36 s.
      0, 4,
      0, 1, 0, 2, 0, 0, 0, 2, 'S', 0, 0, 0,
      0, 2, 0, 5, 0, 0, 0, 3, 0, 0, 0, 92,
      0, 3, 0, 2, 0, 0, 0, 2, 'E', 0, 0, 0,
      0, 4, 0, 5, 0, 0, 0, 3, 0, 0, 0, 116,
      0, 0, 0, 0,
      0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0, 30, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1,
      0, 0, 0, 20, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 36, 0, 0, 0, 1,
  });
  const auto f = ParseExifSegment(s.data(), s.size());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->model, "Ab");
  EXPECT_TRUE(f->hasPosition);
  // South makes the value negative: 10 degrees 30 minutes is 10.5 degrees. For the longitude, 36
  // seconds are 0.01 degree, giving 20.01.
  EXPECT_EQ(f->latitude, -10500000);
  EXPECT_EQ(f->longitude, 20010000);
}

TEST(ExifRead, DamagedSegmentsArePassedOver) {
  ExifFields f;
  f.model = "Cam";
  f.exposureNumerator = 1;
  f.exposureDenominator = 100;
  const Bytes good = BuildExifSegment(f);
  // The smallest length that can hold the prefix and the TIFF header is 6 + 8 = 14.
  EXPECT_FALSE(ParseExifSegment(good.data(), 13));  // shorter than a header
  Bytes notExif = good;
  notExif[0] = 'X';
  EXPECT_FALSE(ParseExifSegment(notExif.data(), notExif.size()));
  Bytes badOrder = good;
  badOrder[6] = 'I';
  badOrder[7] = 'M';
  EXPECT_FALSE(ParseExifSegment(badOrder.data(), badOrder.size()));

  // Each case overwrites one byte of the "Cam" and 1/100 segment, whose structure is 76 bytes
  // long, and says which of the two facts must survive. The model's count, for example, is at 14:
  // the directory starts at 8, its first entry at 10, and the count follows 2 bytes of tag and 2
  // of type.
  struct Case {
    const char* what;
    std::size_t at;  // offset in the segment (6 + offset in the TIFF structure)
    std::uint8_t value;
    bool modelKept;
    bool exposureKept;
  } cases[] = {
      {"IFD0 offset past the end", 6 + 4, 200, false, false},
      {"IFD0 entry count too large", 6 + 8, 0xFF, false, false},
      {"model count beyond the end", 6 + 14, 0xFF, false, true},
      {"Exif IFD pointer past the end", 6 + 30, 0xF0, true, false},
      {"exposure value offset past the end", 6 + 48, 0xF0, true, false},
      {"exposure of an unknown type", 6 + 42, 99, true, false},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    b[c.at] = c.value;
    const auto back = ParseExifSegment(b.data(), b.size());
    // Damage behind a sound header still gives a result. Only the facts that can't be reached are
    // missing from it.
    ASSERT_TRUE(back) << c.what;
    // Comparing two truth values checks both directions: a fact that should be lost must not
    // appear either.
    EXPECT_EQ(back->model == "Cam", c.modelKept) << c.what;
    EXPECT_EQ(back->exposureDenominator == 100, c.exposureKept) << c.what;
  }
  for (std::size_t n = 14; n < good.size(); ++n) ParseExifSegment(good.data(), n);  // every truncation

  // A position with a zero denominator or beyond 90 degrees is dropped whole.
  ExifFields p;
  p.hasPosition = true;
  p.latitude = 1000000;
  p.longitude = 2000000;
  Bytes pos = BuildExifSegment(p);
  Bytes zero = pos;
  // The degrees' numerator is at 92 and its denominator, 1, at 96, so clearing the low byte makes
  // it zero.
  zero[6 + 92 + 4] = 0;  // latitude degrees' denominator
  EXPECT_FALSE(ParseExifSegment(zero.data(), zero.size())->hasPosition);
  Bytes far = pos;
  // The longitude is still valid here, yet the position as a whole must go.
  far[6 + 92] = 91;
  EXPECT_FALSE(ParseExifSegment(far.data(), far.size())->hasPosition);
}

TEST(ExifJpeg, CaptureFactsSavedAndOpened) {
  testsupport::TempDir dir("quessel-exif");
  const Bytes dib = MakeDib(24, 8, 8);
  QuesselOptions o{};
  o.formatId = kQuesselJpeg;
  std::strcpy(o.model, "Vondra 533");
  std::strcpy(o.serialNumber, "A1B2");
  std::strcpy(o.observer, "Ada");
  std::strcpy(o.copyright, "(c) Lab");
  std::strcpy(o.comment, "cold night");
  std::strcpy(o.description, "M42");
  std::strcpy(o.dateTimeOriginal, "2026-12-13T21:36:15");
  std::strcpy(o.dateTimeDigitized, "2026-12-13T21:36:15");
  o.exposureNumerator = 2500;
  o.exposureDenominator = 1000000;
  o.latitude = 47208333;
  // West is negative and wraps in the unsigned field. The value read back is compared in the same
  // wrapped form.
  o.longitude = static_cast<std::uint32_t>(-8500000);
  o.imageId = 1;
  const std::string path = (dir / "c.jpg").string();
  ASSERT_TRUE(Quessel_Save(path.c_str(), dib.data(), &o));
  EXPECT_TRUE(Quessel_SupportExif(kQuesselJpeg));

  // The segment is an APP1 right in the file, readable by others.
  std::ifstream in(path, std::ios::binary);
  // Read in binary and kept in a string, which can hold the zero bytes of the file.
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(file.find(std::string("\xFF\xE1", 2)), std::string::npos);
  // The given length keeps the zero bytes in the search text. "II" and the asterisk, which is 42,
  // are the little-endian TIFF header.
  EXPECT_NE(file.find(std::string("Exif\0\0II*\0", 10)), std::string::npos);

  // Starts zeroed, so whatever matches below came from the file.
  QuesselOptions back{};
  void* image = Quessel_Open(path.c_str(), &back);
  ASSERT_NE(image, nullptr);
  Quessel_Free(image);
  for (const auto& [got, want] : {std::pair{back.model, o.model}, {back.serialNumber, o.serialNumber},
                                  {back.observer, o.observer}, {back.copyright, o.copyright},
                                  {back.comment, o.comment}, {back.description, o.description},
                                  {back.dateTimeOriginal, o.dateTimeOriginal},
                                  {back.dateTimeDigitized, o.dateTimeDigitized}}) {
    EXPECT_STREQ(got, want);
  }
  EXPECT_EQ(back.exposureNumerator, 2500);
  EXPECT_EQ(back.exposureDenominator, 1000000);
  EXPECT_EQ(back.latitude, o.latitude);
  EXPECT_EQ(back.longitude, o.longitude);
  EXPECT_EQ(back.imageId, 1);

  // Two saves get different unique ids of 32 hex digits.
  const auto idOf = [](const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto at = bytes.find(std::string("Exif\0\0", 6));
    // Passes everything from the prefix to the end of the file, so the reader has to accept the
    // JPEG data that follows the structure.
    const auto parsed = ParseExifSegment(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at,
                                         bytes.size() - at);
    // A segment that can't be read gives an empty id, which the length check on the first file
    // turns into a failure.
    return parsed ? parsed->imageUniqueId : std::string();
  };
  const std::string path2 = (dir / "d.jpg").string();
  // Saves the same picture with the same options, so the id can't depend on the content alone.
  ASSERT_TRUE(Quessel_Save(path2.c_str(), dib.data(), &o));
  const std::string id1 = idOf(path), id2 = idOf(path2);
  EXPECT_EQ(id1.size(), 32u);
  // Hexadecimal digits must be lower case.
  EXPECT_EQ(id1.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(id1, id2);

  // Without facts the file has no EXIF segment.
  QuesselOptions plain{};
  plain.formatId = kQuesselJpeg;
  const std::string path3 = (dir / "e.jpg").string();
  ASSERT_TRUE(Quessel_Save(path3.c_str(), dib.data(), &plain));
  std::ifstream in3(path3, std::ios::binary);
  const std::string file3((std::istreambuf_iterator<char>(in3)), std::istreambuf_iterator<char>());
  // Zero exposure and a zero position thus count as not given, since a record of zeros leaves no
  // segment.
  EXPECT_EQ(file3.find(std::string("Exif\0\0", 6)), std::string::npos);
}

}  // namespace
}  // namespace quessel::test
