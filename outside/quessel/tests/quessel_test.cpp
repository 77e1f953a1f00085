/*
 * Drives the library through its public C functions and checks what comes out, both in the
 * returned memory blocks and in the bytes of the files. Most cases follow one path: a patterned
 * picture from the fixtures is saved under an option record, opened again with a fresh record, and
 * compared. The record carries requests in and results out, such as the format found, a blob or an
 * error text, so it starts zeroed. Blocks the library hands out go back through Quessel_Free.
 * Later cases damage files or limit the disk to check that refusals leave a reason and no harm to
 * older files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "quessel/quessel.h"
#include "quessel_fixtures.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace quessel::test {
namespace {

// Copying is deleted because two owners would free the same block twice. The destructor also runs
// when an open has failed, so Quessel_Free has to accept null.
struct Image {  // a library block, freed on scope exit
  void* block = nullptr;
  explicit Image(void* b) : block(b) {}
  ~Image() { Quessel_Free(block); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
};

// Copies the bytes out instead of casting the pointer, so the offset needs no alignment. The tests
// use 4 and 8 for width and height, 24 and 28 for the resolution.
std::int32_t Field32(const void* block, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(block) + at, 4);
  return v;
}
std::uint16_t BitCount(const void* block) {
  std::uint16_t v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(block) + 14, 2);
  return v;
}

// Keeps the low byte of each UTF-16 unit, which is enough for comparing ASCII texts. It reads up
// to the terminating zero, so the library must have ended the text.
std::string ErrorText(const QuesselOptions& o) {
  std::string s;
  for (const char16_t* c = o.errorText; *c; ++c) s.push_back(static_cast<char>(*c));
  return s;
}

// Each field gets a marker value and is then looked for at a fixed byte offset, so inserting,
// resizing or reordering a field fails here. The 8-byte time stamp sits at 60, which is not a
// multiple of 8, so the record must stay packed. The expected bytes are little-endian: 0x11223344
// begins with 0x44.
TEST(QuesselLayout, OptionRecordOffsetsArePinned) {
  QuesselOptions o{};
  o.formatId = 0x04030201;
  o.optionWord = 0x08070605;
  o.optionBytes[0] = 9;
  o.preview = 0xAA;
  o.optionBytesHigh[0] = 0xBB;
  o.blobSize = 0x11223344;
  o.timeStamp = 0x0102030405060708ull;
  o.keepMono = 0xCC;
  o.errorText[0] = u'E';
  const auto* b = reinterpret_cast<const std::uint8_t*>(&o);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[4], 5);
  EXPECT_EQ(b[8], 9);
  EXPECT_EQ(b[10], 0xAA);
  EXPECT_EQ(b[11], 0xBB);
  EXPECT_EQ(b[56], 0x44);
  EXPECT_EQ(b[60], 0x08);
  EXPECT_EQ(b[67], 0x01);
  EXPECT_EQ(b[1210], 'E');
  EXPECT_EQ(b[1722], 0xCC);
  EXPECT_EQ(sizeof o, 1724u);
  EXPECT_EQ(sizeof(QuesselFmtInfo), 36u);
  EXPECT_EQ(sizeof(QuesselExtFmt), 12u);
  EXPECT_EQ(sizeof(IoptValue12), 12u);
}

// The extension is looked for in the last path component, so "dir.png/file" has none. Unknown,
// missing and empty names all give 0, the same id that ends the format table.
TEST(QuesselTables, ExtensionsMatchIgnoringCase) {
  const struct {
    const char* path;
    std::uint32_t id;
  } cases[] = {
      {"a.bmp", kQuesselBmp},   {"/x/y/A.JPG", kQuesselJpeg}, {"b.jpeg", kQuesselJpeg}, {"c.Png", kQuesselPng},
      {"d.tif", kQuesselTiff},  {"e.TIFF", kQuesselTiff},    {"f.webp", kQuesselWebp}, {"g.fits", 0},
      {"h.DNG", kQuesselDng},   {"noext", 0},             {"dir.png/file", 0},          {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Quessel_GetExtFmt(c.path), c.id) << c.path;
  int entries = 0;
  // The table has no count; an entry with a null extension ends it. Adding an extension means
  // changing the number below.
  for (const QuesselExtFmt* e = Quessel_ExtFmt(); e->extension; ++e) ++entries;
  EXPECT_EQ(entries, 11);
}

TEST(QuesselTables, FormatRecordsEndWithIdZeroAndCarryTheirFlags) {
  const QuesselFmtInfo* all = Quessel_FmtInfo();
  int n = 0;
  while (all[n].id != 0) ++n;
  EXPECT_EQ(n, 6);
  EXPECT_EQ(Quessel_GetFmtInfo(0), nullptr);
  EXPECT_EQ(Quessel_GetFmtInfo(65), nullptr);  // the program's own FITS
  EXPECT_EQ(Quessel_GetFmtInfo(66), nullptr);  // and RAW
  ASSERT_NE(Quessel_GetFmtInfo(kQuesselJpeg), nullptr);
  EXPECT_EQ(std::u16string(Quessel_GetFmtInfo(kQuesselJpeg)->extension), u"jpg");
  EXPECT_TRUE(Quessel_GetFmtInfo(kQuesselJpeg)->flags & kQuesselFlagLayerBlob);
  EXPECT_TRUE(Quessel_GetFmtInfo(kQuesselPng)->flags & kQuesselFlagLayerBlob);
  EXPECT_TRUE(Quessel_GetFmtInfo(kQuesselTiff)->flags & kQuesselFlagLayerBlob);
  EXPECT_FALSE(Quessel_GetFmtInfo(kQuesselBmp)->flags & kQuesselFlagLayerBlob);
  // Every format but DNG (a raw capture's own form) is offered for captured images.
  for (int i = 0; i < n; ++i) {
    // Whether a format is offered for captures is held twice, as bit 0x80 of one field and as a
    // flag. The two must agree for each record.
    EXPECT_EQ((all[i].capture & 0x80) != 0, all[i].id != kQuesselDng) << all[i].id;
    EXPECT_EQ((all[i].flags & kQuesselFlagCapture) != 0, all[i].id != kQuesselDng) << all[i].id;
  }
  EXPECT_TRUE(Quessel_GetFmtInfo(kQuesselDng)->flags & kQuesselFlagDeep);
  EXPECT_FALSE(Quessel_GetFmtInfo(kQuesselDng)->flags & kQuesselFlagLayerBlob);
  EXPECT_TRUE(Quessel_SupportExif(kQuesselDng));
  EXPECT_TRUE(Quessel_SupportExif(kQuesselTiff));
  EXPECT_FALSE(Quessel_SupportExif(kQuesselBmp));
}

// Every format, every pixel kind it keeps: written, read back, pixels equal (JPEG within
// its loss, and only at quality 100).
struct RoundTrip {
  const char* label;
  std::uint32_t id;
  // Bits per pixel of the source picture; the same count must come back.
  std::uint16_t bits;
  // Largest difference allowed in any single byte after the header.
  int tolerance;
};

class QuesselRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(QuesselRoundTrip, PixelsComeBack) {
  const RoundTrip& c = GetParam();
  testsupport::TempDir dir("quessel");
  const auto path = dir / "picture.out";
  // An odd width makes the rows need padding: 13 grey pixels take 13 bytes in a row of 16.
  const Bytes dib = MakeDib(c.bits, 13, 7);
  QuesselOptions save{};
  save.formatId = c.id;
  // JPEG needs its highest quality to stay within the tolerance. The other formats take word 0,
  // their default, and with the switch byte also 0 WebP is written lossless.
  save.optionWord = c.id == kQuesselJpeg ? 100 : 0;
  ASSERT_TRUE(Quessel_CanSave(dib.data(), &save));
  ASSERT_TRUE(Quessel_Save(path.c_str(), dib.data(), &save)) << ErrorText(save);
  QuesselOptions open{};
  // Grey pictures would otherwise be widened to 24 bits and fail the bit count check.
  open.keepMono = 1;
  Image back(Quessel_Open(path.c_str(), &open));
  ASSERT_NE(back.block, nullptr) << ErrorText(open);
  EXPECT_EQ(open.formatId, c.id);
  EXPECT_EQ(Field32(back.block, 4), 13);
  EXPECT_EQ(Field32(back.block, 8), 7);
  ASSERT_EQ(BitCount(back.block), c.bits);
  ASSERT_EQ(Quessel_BlockSize(back.block), dib.size());
  const auto* got = static_cast<const std::uint8_t*>(back.block);
  int worst = 0;
  // Compares everything behind the 40-byte header, so the palette and the row padding have to
  // match too. A 16-bit sample is compared as two separate bytes, which is exact where the
  // tolerance is 0.
  for (std::size_t i = 40; i < dib.size(); ++i) worst = std::max(worst, std::abs(int{got[i]} - int{dib[i]}));
  EXPECT_LE(worst, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormat, QuesselRoundTrip,
    ::testing::Values(RoundTrip{"bmp_grey", kQuesselBmp, 8, 0}, RoundTrip{"bmp_colour", kQuesselBmp, 24, 0},
                      RoundTrip{"png_grey", kQuesselPng, 8, 0}, RoundTrip{"png_colour", kQuesselPng, 24, 0},
                      RoundTrip{"png_grey16", kQuesselPng, 16, 0}, RoundTrip{"png_colour48", kQuesselPng, 48, 0},
                      RoundTrip{"tiff_grey", kQuesselTiff, 8, 0}, RoundTrip{"tiff_colour", kQuesselTiff, 24, 0},
                      RoundTrip{"tiff_grey16", kQuesselTiff, 16, 0}, RoundTrip{"tiff_colour48", kQuesselTiff, 48, 0},
                      RoundTrip{"webp_grey", kQuesselWebp, 8, 0}, RoundTrip{"webp_colour", kQuesselWebp, 24, 0},
                      RoundTrip{"jpeg_grey", kQuesselJpeg, 8, 2}, RoundTrip{"jpeg_colour", kQuesselJpeg, 24, 6}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(QuesselSave, FormatChosenByExtensionAndFailedSaveKeepsTheOldFile) {
  testsupport::TempDir dir("quessel");
  const Bytes dib = MakeDib(24, 4, 4);
  // A format id of 0 leaves the choice to the extension, here in upper case.
  QuesselOptions o{};
  ASSERT_TRUE(Quessel_Save((dir / "x.PNG").c_str(), dib.data(), &o));
  EXPECT_EQ(Quessel_GetExtFmt((dir / "x.PNG").c_str()), kQuesselPng);
  QuesselOptions r{};
  Image png(Quessel_Open((dir / "x.PNG").c_str(), &r));
  EXPECT_EQ(r.formatId, kQuesselPng);

  // 16-bit into BMP is refused before anything is written.
  const Bytes deep = MakeDib(16, 4, 4);
  QuesselOptions bad{};
  // An id that is set wins over the extension, so this asks for BMP under a .PNG name.
  bad.formatId = kQuesselBmp;
  EXPECT_FALSE(Quessel_Save((dir / "x.PNG").c_str(), deep.data(), &bad));
  EXPECT_FALSE(ErrorText(bad).empty());
  QuesselOptions again{};
  // Opening the first picture again shows that the refused save did not touch it.
  Image still(Quessel_Open((dir / "x.PNG").c_str(), &again));
  EXPECT_NE(still.block, nullptr);
  QuesselOptions unknown{};
  // With neither an id nor a known extension there is no format to write, and no empty file may be
  // left behind.
  EXPECT_FALSE(Quessel_Save((dir / "x.xyz").c_str(), dib.data(), &unknown));
  EXPECT_FALSE(std::filesystem::exists(dir / "x.xyz"));
}

// Two limits decide the answer. 16-bit pictures fit PNG and TIFF but not JPEG, BMP or WebP. A blob
// must fit the format: JPEG takes 65000 bytes but not 65001, TIFF takes 100000, and BMP refuses
// even 10. An unknown id is refused as well. The blob pointer stays null here, so the size alone
// is judged.
TEST(QuesselSave, CanSaveFollowsDepthAndBlob) {
  const Bytes deep = MakeDib(16, 3, 3);
  const Bytes colour = MakeDib(24, 3, 3);
  const struct {
    std::uint32_t id;
    const Bytes* dib;
    std::uint32_t blob;
    bool ok;
  } cases[] = {
      {kQuesselPng, &deep, 0, true},     {kQuesselTiff, &deep, 0, true},       {kQuesselJpeg, &deep, 0, false},
      {kQuesselBmp, &deep, 0, false},    {kQuesselWebp, &deep, 0, false},      {kQuesselJpeg, &colour, 65000, true},
      {kQuesselJpeg, &colour, 65001, false}, {kQuesselBmp, &colour, 10, false}, {kQuesselTiff, &colour, 100000, true},
      {99, &colour, 0, false},
  };
  for (const auto& c : cases) {
    QuesselOptions o{};
    o.formatId = c.id;
    o.blobSize = c.blob;
    EXPECT_EQ(Quessel_CanSave(c.dib->data(), &o) != 0, c.ok) << c.id << " " << c.blob;
  }
}

TEST(QuesselBlob, StoredAndAskedForInEveryFormatThatCarriesIt) {
  testsupport::TempDir dir("quessel");
  Bytes blob(3000);
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes dib = MakeDib(24, 5, 5);
  for (const std::uint32_t id : {kQuesselJpeg, kQuesselPng, kQuesselTiff}) {
    // The name has no extension, so the open below must recognise the format from the contents.
    const auto path = dir / ("b" + std::to_string(id));
    QuesselOptions save{};
    save.formatId = id;
    save.blob = blob.data();
    save.blobSize = static_cast<std::uint32_t>(blob.size());
    ASSERT_TRUE(Quessel_Save(path.c_str(), dib.data(), &save)) << id;
    QuesselOptions ask{};
    // On the way in, any blob size other than 0 would be a request; here 1 asks, and the call
    // replaces it with the real size of 3000.
    ask.blobSize = 1;
    Image image(Quessel_Open(path.c_str(), &ask));
    ASSERT_NE(image.block, nullptr);
    ASSERT_EQ(ask.blobSize, blob.size()) << id;
    EXPECT_EQ(std::memcmp(ask.blob, blob.data(), blob.size()), 0);
    // The blob is a separate block that the caller owns, so freeing the picture does not release
    // it.
    Quessel_Free(ask.blob);
    QuesselOptions plain{};
    Image noBlob(Quessel_Open(path.c_str(), &plain));
    EXPECT_EQ(plain.blob, nullptr);  // not asked for, not handed out
  }
}

TEST(QuesselOpen, JpegFromMemoryPreviewAndGreyOnRequest) {
  const Bytes jpeg = EncodedFile(kQuesselJpeg, 24, 64, 32);
  ASSERT_FALSE(jpeg.empty());
  QuesselOptions o{};
  o.formatId = kQuesselJpeg;
  // A JPEG preview is an eighth of the size in each direction: 64 x 32 comes back as 8 x 4.
  o.preview = 1;
  Image small(Quessel_OpenMemory(jpeg.data(), jpeg.size(), &o));
  ASSERT_NE(small.block, nullptr);
  EXPECT_EQ(Field32(small.block, 4), 8);
  EXPECT_EQ(Field32(small.block, 8), 4);

  const Bytes grey = EncodedFile(kQuesselPng, 8, 4, 4);
  // Grey is widened to 24 bits unless the record asks to keep it, so callers that handle colour
  // alone need no second path.
  QuesselOptions asColour{};
  Image c(Quessel_OpenMemory(grey.data(), grey.size(), &asColour));
  EXPECT_EQ(BitCount(c.block), 24);
  QuesselOptions keep{};
  keep.keepMono = 1;
  Image g(Quessel_OpenMemory(grey.data(), grey.size(), &keep));
  EXPECT_EQ(BitCount(g.block), 8);
}

TEST(QuesselOpen, DamagedFilesAreRefusedWithATextNeverACrash) {
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}}, {"garbage", Bytes(100, 0x5A)}, {"png signature only", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}},
      {"tiff header only", Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}}, {"riff not webp", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
  };
  for (const std::uint32_t id : {kQuesselBmp, kQuesselJpeg, kQuesselPng, kQuesselTiff, kQuesselWebp}) {
    const Bytes good = EncodedFile(id, 24, 40, 30);
    ASSERT_FALSE(good.empty());
    cases.push_back({"half of " + std::to_string(id), Bytes(good.begin(), good.begin() + good.size() / 2)});
    cases.push_back({"head of " + std::to_string(id), Bytes(good.begin(), good.begin() + 20)});
    Bytes scribbled = good;
    // Starts at byte 30 so that the signature survives and the damage reaches the format's own
    // reader.
    for (std::size_t i = 30; i < scribbled.size(); i += 5) scribbled[i] = 0xFF;
    cases.push_back({"scribbled " + std::to_string(id), scribbled});
  }
  for (const auto& [label, bytes] : cases) {
    QuesselOptions o{};
    o.blobSize = 1;
    void* image = Quessel_OpenMemory(bytes.data(), bytes.size(), &o);
    // Either outcome is accepted at this point, but not a silent one: a picture must be larger
    // than its bare header, and a refusal must carry a text.
    if (image) {  // a scribbled body may still decode; it must be a whole picture then
      EXPECT_GT(Quessel_BlockSize(image), 40u) << label;
      Quessel_Free(image);
    } else {
      EXPECT_FALSE(ErrorText(o).empty()) << label;
    }
    if (label.rfind("half", 0) == 0 || label.rfind("head", 0) == 0 || label == "empty" || label == "garbage") {
      // Cut JPEG files are exempt from the strict check here; TruncatedJpegFilesSaySo covers them
      // with its own cases. Scribbled files are not listed at all, since some may still decode.
      if (label.find(std::to_string(kQuesselJpeg)) == std::string::npos) {
        EXPECT_EQ(image, nullptr) << label;
      }
    }
  }
  QuesselOptions missing{};
  EXPECT_EQ(Quessel_Open("/nonexistent/none.png", &missing), nullptr);
  EXPECT_FALSE(ErrorText(missing).empty());
}

TEST(QuesselOpen, HugeDeclaredSizeIsRefusedBeforeAllocating) {
  Bytes bmp = EncodedFile(kQuesselBmp, 24, 4, 4);
  const std::int32_t wide = 0x7FFFFFF0;
  // The width is at byte 18 of a BMP file: 14 bytes of file header, then 4 into the info header.
  // At three bytes a pixel one row would need over 6 GB, and the product does not fit in 32 bits.
  std::memcpy(bmp.data() + 18, &wide, 4);
  QuesselOptions o{};
  EXPECT_EQ(Quessel_OpenMemory(bmp.data(), bmp.size(), &o), nullptr);
  EXPECT_FALSE(ErrorText(o).empty());
}

// A JPEG whose header promises far more picture than its data holds, or whose data stops
// part way, is refused as truncated (before any memory is taken for a picture the data
// cannot fill), not opened as a picture made up in grey.
TEST(QuesselOpen, TruncatedJpegFilesSaySo) {
  const Bytes good = EncodedFile(kQuesselJpeg, 24, 64, 48);
  ASSERT_FALSE(good.empty());
  Bytes huge = good;
  // The search begins behind the two-byte start marker. After the 0xFF 0xC0 marker come two length
  // bytes and one precision byte, which puts the height at +5 and the width at +7. The bound of
  // sof + 9 keeps both writes inside the file.
  std::size_t sof = 2;
  while (sof + 9 < huge.size() && !(huge[sof] == 0xFF && huge[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 9, huge.size()) << "no baseline frame header";
  for (const std::size_t at : {sof + 5, sof + 7}) {  // height, width: 16384
    huge[at] = 0x40;
    huge[at + 1] = 0x00;
  }
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"16384 x 16384 over 64 x 48 of data", huge},
      {"the last third cut off", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() * 2 / 3))},
  };
  for (const Case& c : cases) {
    // A preview decodes at reduced size, so it must notice the missing data as well as a full open
    // does.
    for (const bool preview : {false, true}) {
      QuesselOptions o{};
      o.preview = preview;
      void* image = Quessel_OpenMemory(c.bytes.data(), c.bytes.size(), &o);
      EXPECT_EQ(image, nullptr) << c.name;
      // Releases the picture if the expectation above failed, so a failing case does not leak as
      // well.
      Quessel_Free(image);
      EXPECT_NE(ErrorText(o).find("truncated"), std::string::npos) << c.name << ": " << ErrorText(o);
    }
  }
  QuesselOptions whole{};
  // The undamaged file must still open, or a reader that refuses everything would pass this test.
  Image image(Quessel_OpenMemory(good.data(), good.size(), &whole));
  EXPECT_NE(image.block, nullptr) << ErrorText(whole);
}

// A file that is there but may not be read says why; it is not called missing.
TEST(QuesselOpen, AnUnreadableFileGivesTheSystemsReason) {
  // Permission bits do not stop root, so the open would succeed and the test would fail for no
  // fault of the library.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  testsupport::TempDir dir("quessel");
  const Bytes png = EncodedFile(kQuesselPng, 24, 4, 4);
  testsupport::WriteFile(dir / "locked.png", std::string(png.begin(), png.end()));
  std::filesystem::permissions(dir / "locked.png", std::filesystem::perms::none);
  QuesselOptions o{};
  EXPECT_EQ(Quessel_Open((dir / "locked.png").c_str(), &o), nullptr);
  EXPECT_NE(ErrorText(o).find("Permission denied"), std::string::npos) << ErrorText(o);
}

// A save over an older file on a disk that fills up fails with a reason and leaves the
// older file as it was, with no part-written file beside it.
// Every writer, also the WebP encoder writing the file while it encodes.
TEST(QuesselSave, ASaveThatCannotFinishLeavesTheOlderFileWhole) {
  const struct {
    const char* name;
    std::uint32_t id;
    std::uint8_t switchByte;
  } cases[] = {{"older.png", kQuesselPng, 0},  {"older.jpg", kQuesselJpeg, 0}, {"older.tif", kQuesselTiff, 0},
               {"older.bmp", kQuesselBmp, 0},  {"lossless.webp", kQuesselWebp, 0},
               {"lossy.webp", kQuesselWebp, 1}};
  for (const auto& c : cases) {
    testsupport::TempDir dir("quessel");
    // The old content is written before the limit applies, and is short enough to compare as a
    // whole.
    testsupport::WriteFile(dir / c.name, "older");
    const Bytes dib = MakeDib(24, 64, 64);
    QuesselOptions o{};
    o.formatId = c.id;
    // For WebP this picks the lossless or the lossy encoder, which is why that format appears
    // twice; the other formats get 0.
    o.optionBytes[0] = c.switchByte;
    {
      // The limit lives for this block alone, so the checks that follow run without it.
      testsupport::ScopedFileSizeLimit full(10);
      EXPECT_FALSE(Quessel_Save((dir / c.name).c_str(), dib.data(), &o)) << c.name;
    }
    EXPECT_NE(ErrorText(o).find("disk is full"), std::string::npos) << c.name << ": " << ErrorText(o);
    EXPECT_EQ("older", testsupport::ReadFile(dir / c.name)) << c.name;
    // One directory entry means that just the older file is there and any temporary file has been
    // removed.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()))
        << c.name;
  }
}

TEST(QuesselGrey, CheckAndConvert) {
  Bytes colour = MakeDib(24, 4, 2);
  EXPECT_FALSE(quessel_checkgreyscale(colour.data()));
  // Copies blue over green and red, which keeps the pattern but takes away the colour.
  for (std::size_t i = 40; i + 2 < colour.size(); i += 3) colour[i + 1] = colour[i + 2] = colour[i];
  // Row padding is 0 on both sides, so equal channels make a grey picture.
  EXPECT_TRUE(quessel_checkgreyscale(colour.data()));
  Image grey(quessel_convertgreyscale(colour.data(), 0));
  ASSERT_NE(grey.block, nullptr);
  EXPECT_EQ(BitCount(grey.block), 8);
  // An 8-bit block has 256 four-byte palette entries between the header and the pixels.
  const auto* g = static_cast<const std::uint8_t*>(grey.block) + 40 + 1024;
  // When the three channels are equal the grey value must be exactly that value, with no rounding
  // loss. Bytes 40 and 43 are the first two pixels of the source.
  EXPECT_EQ(g[0], colour[40]);
  EXPECT_EQ(g[1], colour[43]);
  const Bytes grey8 = MakeDib(8, 4, 2);
  EXPECT_FALSE(quessel_checkgreyscale(grey8.data()));  // already single-channel
  // Luma of pure red, green and blue.
  Bytes rgb = MakeDib(24, 3, 1);
  // Stored as blue, green, red, so the pixels are red, green, blue in that order. The weights
  // 0.299, 0.587 and 0.114 times 255 give 76.2, 149.7 and 29.1, which round to the values below.
  const std::uint8_t px[] = {0, 0, 255, 0, 255, 0, 255, 0, 0};
  std::memcpy(rgb.data() + 40, px, sizeof px);
  Image luma(quessel_convertgreyscale(rgb.data(), 0));
  const auto* l = static_cast<const std::uint8_t*>(luma.block) + 40 + 1024;
  EXPECT_EQ(l[0], 76);
  EXPECT_EQ(l[1], 150);
  EXPECT_EQ(l[2], 29);
}

TEST(QuesselOptionStore, DefaultsAreKeptPerFormat) {
  testsupport::TempDir dir("quessel-reg");
  // Points the settings store at the temporary directory, so a run neither reads nor changes the
  // user's own defaults. It has to be set before iopt_init.
  testsupport::ScopedEnv env("VONDRA_HKCU_DIR", dir.path().c_str());
  IoptValue12 v{};
  iopt_get_default(&v, kQuesselJpeg);  // before init: zeros
  EXPECT_EQ(v.bytes[0], 0);
  iopt_init(nullptr, "Company", "Program");
  IoptValue12 set{};
  for (int i = 0; i < 12; ++i) set.bytes[i] = static_cast<std::uint8_t>(i + 1);
  ASSERT_TRUE(iopt_set_default(&set, kQuesselJpeg));
  iopt_get_default(&v, kQuesselJpeg);
  EXPECT_EQ(std::memcmp(v.bytes, set.bytes, 12), 0);
  // A default stored for JPEG must not show up under another format's id.
  iopt_get_default(&v, kQuesselPng);
  EXPECT_EQ(v.bytes[0], 0);
  EXPECT_TRUE(iopt_bDlg(kQuesselJpeg));  // its quality has a dialog
  iopt_fini();
  // Once the store is closed, a write is refused and reports so.
  EXPECT_FALSE(iopt_set_default(&set, kQuesselJpeg));
}

}  // namespace
}  // namespace quessel::test

#include <tiffio.h>

namespace quessel::test {
namespace {

// The metadata texts of the option record reach the files' own text fields.
TEST(QuesselMetadata, TiffTagsAndPngTextChunks) {
  // The same record is saved twice, as TIFF and then as PNG. The observer ends up under a
  // different name in each: Artist in TIFF, Author in PNG.
  testsupport::TempDir dir("quessel");
  const Bytes dib = MakeDib(24, 4, 4);
  QuesselOptions o{};
  std::strcpy(o.model, "Vondra 533");
  std::strcpy(o.observer, "Ada");
  std::strcpy(o.copyright, "(c) Lab");
  std::strcpy(o.description, "slide 7");
  o.formatId = kQuesselTiff;
  ASSERT_TRUE(Quessel_Save((dir / "m.tif").c_str(), dib.data(), &o));
  TIFF* tif = TIFFOpen((dir / "m.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  const struct {
    ttag_t tag;
    const char* text;
  } tags[] = {{TIFFTAG_MODEL, "Vondra 533"}, {TIFFTAG_ARTIST, "Ada"}, {TIFFTAG_COPYRIGHT, "(c) Lab"},
              {TIFFTAG_IMAGEDESCRIPTION, "slide 7"}};
  for (const auto& t : tags) {
    // libtiff hands out a pointer into its own memory, so the text must be compared before
    // TIFFClose.
    char* value = nullptr;
    ASSERT_TRUE(TIFFGetField(tif, t.tag, &value)) << t.tag;
    EXPECT_STREQ(value, t.text);
  }
  TIFFClose(tif);

  o.formatId = kQuesselPng;
  ASSERT_TRUE(Quessel_Save((dir / "m.png").c_str(), dib.data(), &o));
  std::ifstream in(dir / "m.png", std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A tEXt chunk: length (keyword, zero, text), type, data.
  const std::string body = std::string("Model") + '\0' + "Vondra 533";
  // The body is 5 + 1 + 10 = 16 bytes, so the big-endian length is three zero bytes and 16. The
  // explicit count of 3 is needed because a string built from the literal alone would stop at its
  // first zero.
  const std::string chunk = std::string("\0\0\0", 3) + static_cast<char>(body.size()) + "tEXt" + body;
  EXPECT_NE(png.find(chunk), std::string::npos);
  EXPECT_NE(png.find(std::string("Author") + '\0' + "Ada"), std::string::npos);
}

// The print resolution a packed image keeps in both header fields (as dots per inch)
// is written in each format's own unit and read back: checked in the file's bytes by
// an independent reader, then through the library's open.
std::uint32_t Byte(const std::string& s, std::size_t at) { return static_cast<std::uint8_t>(s[at]); }
// PNG and JPEG store numbers high byte first, BMP low byte first, hence the two readers. They work
// on single bytes and so do not depend on the machine's byte order.
std::uint32_t Be32(const std::string& s, std::size_t at) {
  return Byte(s, at) << 24 | Byte(s, at + 1) << 16 | Byte(s, at + 2) << 8 | Byte(s, at + 3);
}
std::uint32_t Le32(const std::string& s, std::size_t at) {
  return Byte(s, at + 3) << 24 | Byte(s, at + 2) << 16 | Byte(s, at + 1) << 8 | Byte(s, at);
}
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct DpiCase {
  const char* label;
  std::uint32_t id;
  const char* extension;
  std::uint16_t bits;
  // The uneven cases give the two axes different values, so swapping them or writing one twice is
  // caught.
  std::int32_t dpiX;
  std::int32_t dpiY;
};

class QuesselResolution : public ::testing::TestWithParam<DpiCase> {};

TEST_P(QuesselResolution, WrittenInTheFormatsUnitAndReadBack) {
  const DpiCase& c = GetParam();
  testsupport::TempDir dir("quessel");
  const auto path = dir / (std::string("picture.") + c.extension);
  Bytes dib = MakeDib(c.bits, 9, 5);
  // In a packed block these fields hold dots per inch, not the pixels per metre that a BMP file
  // has in the same fields.
  std::memcpy(dib.data() + 24, &c.dpiX, 4);
  std::memcpy(dib.data() + 28, &c.dpiY, 4);
  QuesselOptions save{};
  save.formatId = c.id;
  save.optionWord = c.id == kQuesselJpeg ? 90 : 0;
  ASSERT_TRUE(Quessel_Save(path.c_str(), dib.data(), &save)) << ErrorText(save);

  const std::string file = ReadAll(path);
  // Pixels per metre as the PNG and BMP fields hold them: dpi / 0.0254, rounded.
  const auto perMetre = [](std::int32_t dpi) { return static_cast<std::uint32_t>(std::llround(dpi / 0.0254)); };
  if (c.id == kQuesselPng) {
    const std::size_t at = file.find("pHYs");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(Be32(file, at - 4), 9u);  // chunk length
    // 300 dpi is 11811.02 per metre and is stored as 11811; 72 dpi is 2834.6 and is stored as
    // 2835.
    EXPECT_EQ(Be32(file, at + 4), perMetre(c.dpiX));
    EXPECT_EQ(Be32(file, at + 8), perMetre(c.dpiY));
    EXPECT_EQ(file[at + 12], 1);  // unit: metre
  } else if (c.id == kQuesselBmp) {
    // The fields follow 14 bytes of file header, so 24 and 28 of the info header become 38 and 42.
    EXPECT_EQ(Le32(file, 38), perMetre(c.dpiX));
    EXPECT_EQ(Le32(file, 42), perMetre(c.dpiY));
  } else if (c.id == kQuesselJpeg) {
    // APP0 "JFIF\0", version 2 bytes, unit, X and Y density (big-endian 16-bit).
    const std::size_t at = file.find(std::string("JFIF") + '\0');
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(file[at + 7], 1);  // dots per inch
    // Four bytes are read and the upper half kept, which leaves the 16-bit density at that
    // position.
    EXPECT_EQ(Be32(file, at + 8) >> 16, static_cast<std::uint32_t>(c.dpiX));
    EXPECT_EQ(Be32(file, at + 10) >> 16, static_cast<std::uint32_t>(c.dpiY));
  } else if (c.id == kQuesselTiff) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    float x = 0, y = 0;
    std::uint16_t unit = 0;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit));
    TIFFClose(tif);
    EXPECT_EQ(x, static_cast<float>(c.dpiX));
    EXPECT_EQ(y, static_cast<float>(c.dpiY));
    EXPECT_EQ(unit, RESUNIT_INCH);
  }

  QuesselOptions open{};
  open.keepMono = 1;
  Image back(Quessel_Open(path.c_str(), &open));
  ASSERT_NE(back.block, nullptr) << ErrorText(open);
  // The stored unit is rounded, so the reader has to round as well: 11811 per metre is 299.9994
  // dpi and must come back as 300, not 299.
  EXPECT_EQ(Field32(back.block, 24), c.dpiX);
  EXPECT_EQ(Field32(back.block, 28), c.dpiY);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormatThatHoldsIt, QuesselResolution,
    ::testing::Values(DpiCase{"png_colour", kQuesselPng, "png", 24, 300, 300},
                      DpiCase{"png_grey16_uneven", kQuesselPng, "png", 16, 72, 150},
                      DpiCase{"tiff_colour", kQuesselTiff, "tif", 24, 300, 300},
                      DpiCase{"tiff_grey_uneven", kQuesselTiff, "tif", 8, 96, 600},
                      DpiCase{"jpeg_colour", kQuesselJpeg, "jpg", 24, 300, 300},
                      DpiCase{"jpeg_grey_uneven", kQuesselJpeg, "jpg", 8, 1200, 2400},
                      DpiCase{"bmp_colour", kQuesselBmp, "bmp", 24, 254, 254},
                      DpiCase{"bmp_grey_uneven", kQuesselBmp, "bmp", 8, 300, 72}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(QuesselResolution, UnsetStaysUnsetAndAFileWithoutOneOpensWithZero) {
  testsupport::TempDir dir("quessel");
  const Bytes dib = MakeDib(24, 4, 4);  // both fields 0
  for (const auto& [id, ext] : {std::pair{kQuesselPng, "png"}, std::pair{kQuesselTiff, "tif"},
                                std::pair{kQuesselBmp, "bmp"}}) {
    const auto path = dir / (std::string("none.") + ext);
    QuesselOptions save{};
    save.formatId = id;
    ASSERT_TRUE(Quessel_Save(path.c_str(), dib.data(), &save)) << ext;
    if (id == kQuesselPng) {
      // A resolution of 0 means not known, so PNG leaves the chunk out instead of writing a
      // density of zero.
      EXPECT_EQ(ReadAll(path).find("pHYs"), std::string::npos);
    }
    QuesselOptions open{};
    Image back(Quessel_Open(path.c_str(), &open));
    ASSERT_NE(back.block, nullptr) << ext;
    EXPECT_EQ(Field32(back.block, 24), 0) << ext;
    EXPECT_EQ(Field32(back.block, 28), 0) << ext;
  }
}

// A JFIF density in dots per centimetre comes back as dots per inch.
TEST(QuesselResolution, JpegDensityPerCentimetreBecomesDotsPerInch) {
  testsupport::TempDir dir("quessel");
  Bytes dib = MakeDib(24, 8, 8);
  const std::int32_t dpi = 300;
  std::memcpy(dib.data() + 24, &dpi, 4);
  std::memcpy(dib.data() + 28, &dpi, 4);
  QuesselOptions save{};
  save.formatId = kQuesselJpeg;
  // The file is first written in dots per inch and then changed in place; the edits keep its
  // length, so the rest of the JPEG stays valid.
  save.optionWord = 90;
  const auto path = dir / "cm.jpg";
  ASSERT_TRUE(Quessel_Save(path.c_str(), dib.data(), &save));
  std::string file = ReadAll(path);
  const std::size_t at = file.find(std::string("JFIF") + '\0');
  ASSERT_NE(at, std::string::npos);
  file[at + 7] = 2;  // dots per centimetre: 118 -> 299.72 -> 300 dpi
  // Each density is two bytes, high byte first: these are the high bytes and the next line sets
  // the low ones to 118.
  file[at + 8] = file[at + 10] = 0;
  file[at + 9] = file[at + 11] = 118;
  QuesselOptions open{};
  Image back(Quessel_OpenMemory(file.data(), file.size(), &open));
  ASSERT_NE(back.block, nullptr) << ErrorText(open);
  EXPECT_EQ(Field32(back.block, 24), 300);
  EXPECT_EQ(Field32(back.block, 28), 300);
}

}  // namespace
}  // namespace quessel::test
