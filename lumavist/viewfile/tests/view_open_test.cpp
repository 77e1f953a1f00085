/*
 * Tests opening a picture for a view. ReadViewImage takes a path or a web address and
 * ReadViewImageBytes a block of memory; each gives an OpenedImage holding the picture with its
 * capture facts and measurements, or a failure text. The flag passed to them selects the
 * microscope edition, which reads measurement blobs, while the astronomy edition tries its own
 * FITS reader first. The test files are written by the image library, by the FITS writer or byte
 * by byte, then opened and compared with the scene they came from. Texts come back as their keys,
 * so failures can be recognised by key.
 */
#include "viewfile/view_open.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <quessel/quessel.h>

#include "loopback_http_server.h"
#include "saving/fits_file.h"
#include "test_images.h"
#include "update/url_fetch.h"

namespace lumavist::viewfile {
namespace {

using namespace viewfile_test;

// Downloads through libcurl as the window does, without its progress dialog.
class FetchingServices final : public OpenServices {
 public:
  std::optional<std::vector<std::uint8_t>> Download(const wxString& url) override {
    // Counted so that a test can show one fetch for an address and none for a local path.
    ++downloads;
    return FetchUrlBlocking(url, lastResult);
  }
  wxString Text(const char* key) const override { return key; }
  PackedDib ReadFits(const std::filesystem::path& path) override { return saving::ReadFitsImage(path, nullptr); }
  int downloads = 0;
  std::int32_t lastResult = -1;
};

std::vector<std::uint8_t> PngBytes(const TempFolder& folder) {
  const std::filesystem::path p = folder.path() / "served.png";
  PackedDib scene = ColourScene();
  QuesselOptions options{};
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one. Quessel_Save gives 1 on success.
  EXPECT_EQ(Quessel_Save(p.c_str(), scene.data(), &options), 1);
  return FileBytes(p);
}

// Follows an address from the fetch to the window title. The title loses the query and shows the
// escaped blank as a real one, while the request itself uses the full address.
TEST(OpenUrlTest, APictureServedOnLoopbackOpens) {
  TempFolder folder;
  const std::vector<std::uint8_t> png = PngBytes(folder);
  testing_http::LoopbackHttpServer server;
  server.set("/pics/a%20b.png?session=7", testing_http::Route{.body = std::string(png.begin(), png.end())});
  const wxString url = server.url("/pics/a%20b.png?session=7");
  FetchingServices services;
  OpenedImage opened = ReadViewImage(url, false, services);
  ASSERT_TRUE(opened.ok) << opened.failureText;
  EXPECT_EQ(services.downloads, 1);
  EXPECT_EQ(Rows(opened.image), Rows(ColourScene()));
  ViewFile file;
  TakeOpenedFile(file, url, opened);
  EXPECT_TRUE(file.isUrl);
  EXPECT_EQ(WindowTitle(file, false), "a b.png");
  file.imageModified = true;
  EXPECT_EQ(WindowTitle(file, false), "a b.png*");
}

// A 404 answer carries a body too, and its bytes must not be tried as a picture. The message ends
// with the address, so the user sees which one failed.
TEST(OpenUrlTest, AMissingPictureGivesTheGeneralMessageWithTheAddress) {
  testing_http::LoopbackHttpServer server;
  server.set("/gone.png", testing_http::Route{.status = 404, .body = "no"});
  const wxString url = server.url("/gone.png");
  FetchingServices services;
  OpenedImage opened = ReadViewImage(url, false, services);
  EXPECT_FALSE(opened.ok);
  EXPECT_NE(services.lastResult, update::kFetchOk);
  EXPECT_TRUE(opened.failureText.StartsWith("ids_erropenfile")) << opened.failureText;
  EXPECT_TRUE(opened.failureText.EndsWith("\r\n" + url)) << opened.failureText;
}

// A FITS file of the scene, written by the program's FITS writer.
void WriteFitsScene(const std::filesystem::path& p) {
  // This ASSERT leaves just the helper, not the calling test, which then goes on and fails when it
  // opens the file.
  ASSERT_EQ(saving::WriteFitsImage(p, ColourScene(), {}, {}, 0, 0, false), 0);
}

TEST(OpenFitsTest, TheAstronomyEditionReadsFitsFilesWhateverTheCaseOfTheExtension) {
  TempFolder folder;
  for (const char* name : {"x.fits", "X.FITS", "y.fit", "Y.Fit"}) {
    SCOPED_TRACE(name);
    WriteFitsScene(folder.path() / name);
    FetchingServices services;
    OpenedImage opened = ReadViewImage(folder / name, false, services);
    ASSERT_TRUE(opened.ok) << opened.failureText;
    EXPECT_TRUE(opened.openedFromFile);
    EXPECT_EQ(opened.image.Header().biBitCount, 24);
    EXPECT_EQ(Rows(opened.image), Rows(ColourScene()));
    // The format id is filled in when the library reads a file, as the next test shows, so zero
    // means the FITS reader did the work.
    EXPECT_EQ(opened.info.options.formatId, 0u) << "the library never saw it";
  }
}

// The extension decides which reader is tried first, not which one must succeed: a refusal by the
// FITS reader passes the file on.
TEST(OpenFitsTest, AFitsNameTheFitsReaderCannotReadGoesToTheLibrary) {
  TempFolder folder;
  // A PNG under a FITS name: the FITS reader refuses it, the library reads it.
  WriteBytes(folder.path() / "png.fits", PngBytes(folder));
  FetchingServices services;
  OpenedImage opened = ReadViewImage(folder / "png.fits", false, services);
  ASSERT_TRUE(opened.ok) << opened.failureText;
  EXPECT_EQ(Rows(opened.image), Rows(ColourScene()));
  EXPECT_NE(opened.info.options.formatId, 0u) << "the library read it";
  // Bytes neither can read: the general message names the file.
  WriteBytes(folder.path() / "junk.fit", {'S', 'I', 'M', 'P', 'L', 'E', 0, 1, 2});
  // Starts with the keyword that opens a FITS header but ends after nine bytes, so it looks right
  // and cannot be read.
  opened = ReadViewImage(folder / "junk.fit", false, services);
  EXPECT_FALSE(opened.ok);
  EXPECT_TRUE(opened.failureText.StartsWith("ids_erropenfile")) << opened.failureText;
  EXPECT_TRUE(opened.failureText.EndsWith("\r\n" + (folder / "junk.fit"))) << opened.failureText;
}

// The same kind of file that opens in the astronomy edition fails here, since this edition does
// not try the FITS reader.
TEST(OpenFitsTest, TheMicroscopeEditionLeavesFitsFilesToTheLibrary) {
  TempFolder folder;
  WriteFitsScene(folder.path() / "m.fits");
  FetchingServices services;
  OpenedImage opened = ReadViewImage(folder / "m.fits", true, services);
  // The image-file library has no FITS reader: the general message.
  EXPECT_FALSE(opened.ok);
  EXPECT_TRUE(opened.failureText.StartsWith("ids_erropenfile")) << opened.failureText;
}

TEST(OpenFileTest, AnUnreadableFileNamesItselfAndTheLibrarysReason) {
  TempFolder folder;
  // The start of the PNG signature followed by bytes that do not continue it.
  WriteBytes(folder.path() / "broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  FetchingServices services;
  const wxString path = folder / "broken.png";
  OpenedImage opened = ReadViewImage(path, true, services);
  EXPECT_FALSE(opened.ok);
  EXPECT_EQ(services.downloads, 0);
  EXPECT_TRUE(opened.failureText.StartsWith("ids_erropenfile\r\n")) << opened.failureText;
  EXPECT_TRUE(opened.failureText.EndsWith("\r\n" + path));
  // The message is the general text, the reason and the path on separate lines, which takes at
  // least two line breaks. With a single one the reason would be missing.
  EXPECT_GT(opened.failureText.Freq('\n'), 1) << "the library's reason is in the middle";
}

TEST(OpenFileTest, BlobsAreAskedForOnlyInTheMicroscopeEdition) {
  TempFolder folder;
  const std::filesystem::path p = folder.path() / "measured.png";
  PackedDib scene = ColourScene();
  std::vector<std::uint8_t> blob = SampleBlob();
  QuesselOptions options{};
  // The option record holds a bare pointer, so the vector must stay alive and unchanged until the
  // save returns.
  options.blob = blob.data();
  options.blobSize = static_cast<std::uint32_t>(blob.size());
  ASSERT_EQ(Quessel_Save(p.c_str(), scene.data(), &options), 1);
  FetchingServices services;
  // The same file is opened in both editions: the blob comes back whole in one and is left empty
  // in the other, though the file still carries it.
  EXPECT_EQ(ReadViewImage(folder / "measured.png", true, services).blob, blob);
  EXPECT_TRUE(ReadViewImage(folder / "measured.png", false, services).blob.empty());
  OpenedImage opened = ReadViewImage(folder / "measured.png", true, services);
  EXPECT_TRUE(opened.openedFromFile);
}

// The capture facts a file carries (EXIF of JPEG, tags of TIFF) reach the view's capture
// information, not only the option record.
TEST(OpenFileTest, CaptureFactsOfTheFileReachTheImagesInformation) {
  TempFolder folder;
  const PackedDib scene = ColourScene();
  for (const char* name : {"facts.jpg", "facts.tif"}) {
    SCOPED_TRACE(name);
    QuesselOptions options{};
    options.exposureNumerator = 1;
    options.exposureDenominator = 50;
    // The field is unsigned but carries a signed value. The negative number wraps to 4261111296
    // and is cast back below before it is compared.
    options.latitude = static_cast<std::uint32_t>(-33856000);
    std::strcpy(options.model, "Scope Cam");
    std::strcpy(options.observer, "Night Owl");
    std::strcpy(options.dateTimeOriginal, "2025-03-03T21:04:05");
    const std::filesystem::path p = folder.path() / name;
    ASSERT_EQ(Quessel_Save(p.c_str(), scene.data(), &options), 1);
    FetchingServices services;
    const OpenedImage opened = ReadViewImage(folder / name, false, services);
    ASSERT_TRUE(opened.ok);
    EXPECT_STREQ(opened.info.capture.model, "Scope Cam");
    EXPECT_STREQ(opened.info.capture.observer, "Night Owl");
    EXPECT_STREQ(opened.info.capture.dateTimeOriginal, "2025-03-03T21:04:05");
    EXPECT_EQ(static_cast<std::int32_t>(opened.info.capture.latitude), -33856000);
    // Compares the ratio and not the two numbers, because a file may hold the same exposure in
    // other terms: 10/500 passes as well as 1/50.
    EXPECT_EQ(opened.info.capture.exposureNumerator * 50, opened.info.capture.exposureDenominator);
  }
}

// Kind 0: the bitmap part, then the blob.
TEST(OpenFileTest, TftFilesCarryTheirBlobAndAreNotMarkedAsOpenedFromAFile) {
  TempFolder folder;
  PackedDib scene = ColourScene(8, 4);
  const std::size_t pixels = scene.Stride() * 4;
  std::vector<std::uint8_t> file(14, 0);
  file[0] = 'B';
  file[1] = 'M';
  // Fourteen bytes of file header and forty of picture header put the pixels at 54. The 8 x 4
  // scene has rows of 24 bytes, 96 in all, so the bitmap part is 150 bytes. That size leaves out
  // the blob, which begins right after it.
  const auto size = static_cast<std::uint32_t>(54 + pixels);
  const std::uint32_t offset = 54;
  std::memcpy(file.data() + 2, &size, 4);
  std::memcpy(file.data() + 10, &offset, 4);
  // A 24-bit picture has no palette, so its header and pixels lie together in memory and can be
  // copied in one piece.
  file.insert(file.end(), scene.data(), scene.data() + 40 + pixels);
  const std::vector<std::uint8_t> blob = SampleBlob();
  file.insert(file.end(), blob.begin(), blob.end());
  WriteBytes(folder.path() / "cells.tft", file);
  FetchingServices services;
  OpenedImage opened = ReadViewImage(folder / "cells.tft", true, services);
  ASSERT_TRUE(opened.ok) << opened.failureText;
  EXPECT_EQ(opened.blob, blob);
  EXPECT_EQ(opened.tftKind, image::TftKind::Bitmap);
  // This mark decides the title: without it, changed measurements count even when the view has no
  // layers.
  EXPECT_FALSE(opened.openedFromFile);
  EXPECT_EQ(Rows(opened.image), Rows(scene));
}

// Kind 2 files that are damaged: the window shows the reader's reason for each, never
// nothing.
TEST(OpenFileTest, DamagedJpegTftFilesShowTheReadersReason) {
  TempFolder folder;
  const std::filesystem::path jpegPath = folder.path() / "scene.jpg";
  PackedDib scene = ColourScene();
  QuesselOptions save{};
  save.formatId = kQuesselJpeg;
  ASSERT_EQ(Quessel_Save(jpegPath.c_str(), scene.data(), &save), 1);
  const std::vector<std::uint8_t> jpeg = FileBytes(jpegPath);
  // Builds a kind 2 file: ten tag bytes, the JPEG length and then the payload. The length is
  // passed separately so that it can disagree with the payload, as in the cut and empty cases.
  const auto wrapped = [](std::uint32_t length, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> file = {'p', 'j', 'p', 'j', 'p', 'j', 'p', 'j', 'p', 'j'};
    // Lowest byte first: a length of 300 is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
  };
  std::vector<std::uint8_t> scribbled = jpeg;
  // The first six bytes stay, so the data still begins like a JPEG and the damage is met further
  // in.
  for (std::size_t i = 6; i < 40 && i < scribbled.size(); ++i) scribbled[i] = 0x00;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    const char* reason;
  } cases[] = {
      {"cut.tft", wrapped(static_cast<std::uint32_t>(jpeg.size()), {jpeg.begin(), jpeg.begin() + 100}), "truncated"},
      {"empty.tft", wrapped(0, jpeg), "no JPEG data"},
      {"scribbled.tft", wrapped(static_cast<std::uint32_t>(scribbled.size()), scribbled), "JPEG"},
  };
  // The kind must be reported even though the open failed, and each reason must appear somewhere
  // in the text shown.
  for (const Case& c : cases) {
    WriteBytes(folder.path() / c.name, c.file);
    FetchingServices services;
    OpenedImage opened = ReadViewImage(folder / c.name, true, services);
    EXPECT_FALSE(opened.ok) << c.name;
    EXPECT_EQ(opened.tftKind, image::TftKind::Jpeg) << c.name;
    EXPECT_NE(opened.failureText.find(c.reason), wxString::npos) << c.name << ": " << opened.failureText;
  }
  // The undamaged file opens.
  WriteBytes(folder.path() / "whole.tft", wrapped(static_cast<std::uint32_t>(jpeg.size()), jpeg));
  FetchingServices services;
  OpenedImage whole = ReadViewImage(folder / "whole.tft", true, services);
  // Shows that the wrapper itself is well formed, so the failures above come from the damage
  // alone.
  EXPECT_TRUE(whole.ok) << whole.failureText;
}

// A JPEG whose header promises 16384 x 16384 over 64 x 48 pixels of data is refused with the
// word that it is truncated, not opened as a picture made up in grey.
TEST(OpenFileTest, AJpegPromisingMoreThanItHoldsIsTruncated) {
  TempFolder folder;
  const std::filesystem::path p = folder.path() / "small.jpg";
  PackedDib scene = ColourScene(64, 48);
  QuesselOptions save{};
  save.formatId = kQuesselJpeg;
  ASSERT_EQ(Quessel_Save(p.c_str(), scene.data(), &save), 1);
  std::vector<std::uint8_t> jpeg = FileBytes(p);
  // The search starts behind the two-byte start marker and looks for FF C0, the baseline frame
  // header. Stopping at sof + 9 keeps the writes below, which reach sof + 8, inside the file.
  std::size_t sof = 2;
  while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) ++sof;
  // Fails here if the search ran to the end without finding the frame header, before any byte is
  // changed.
  ASSERT_LT(sof + 9, jpeg.size());
  // In the frame header the marker, the length and the precision take five bytes; height follows
  // at offsets 5 and 6 and width at 7 and 8, high byte first. 40 00 is 16384 for each.
  jpeg[sof + 5] = jpeg[sof + 7] = 0x40;
  jpeg[sof + 6] = jpeg[sof + 8] = 0x00;
  WriteBytes(folder.path() / "huge.jpg", jpeg);
  FetchingServices services;
  OpenedImage opened = ReadViewImage(folder / "huge.jpg", false, services);
  EXPECT_FALSE(opened.ok);
  EXPECT_FALSE(opened.image);
  EXPECT_NE(opened.failureText.find("truncated"), wxString::npos) << opened.failureText;
}


// What the window keeps of a file is the library's picture byte for byte, whole (its size
// the block's), for each reader the library decodes into the window's block: from a file
// and from memory, as either edition opens it. The window asks for grey files kept grey.
TEST(OpenFileTest, TheWindowKeepsTheLibrarysPictureByteForByte) {
  TempFolder folder;
  struct Case {
    const char* name;
    std::uint32_t format;
    bool grey;
  };
  const Case cases[] = {{"c.bmp", kQuesselBmp, false}, {"g.bmp", kQuesselBmp, true}, {"c.tif", kQuesselTiff, false},
                        {"g.tif", kQuesselTiff, true}, {"c.jpg", kQuesselJpeg, false}, {"g.jpg", kQuesselJpeg, true},
                        {"c.png", kQuesselPng, false}, {"g.png", kQuesselPng, true}};
  for (const Case& c : cases) {
    // Both editions must give the same picture; what sets them apart is blobs and FITS files,
    // neither of which occurs here.
    for (const bool microscope : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (microscope ? " microscope" : " astronomy"));
      const std::filesystem::path p = folder.path() / c.name;
      PackedDib scene = c.grey ? GreyScene() : ColourScene();
      QuesselOptions save{};
      save.formatId = c.format;
      ASSERT_EQ(Quessel_Save(p.c_str(), scene.data(), &save), 1);
      QuesselOptions libraryOptions{};
      // Set as the window sets it. Otherwise the grey rows would not ask the library for the same
      // kind of picture.
      libraryOptions.keepMono = 1;
      void* block = Quessel_Open(p.c_str(), &libraryOptions);
      ASSERT_NE(block, nullptr);
      // Copied with the size the library reports for its block, before the block is given back, so
      // the comparison covers header, palette, pixels and padding.
      const std::vector<std::uint8_t> expected(static_cast<const std::uint8_t*>(block),
                                               static_cast<const std::uint8_t*>(block) + Quessel_BlockSize(block));
      Quessel_Free(block);
      FetchingServices services;
      OpenedImage opened = ReadViewImage(wxString(p.string()), microscope, services);
      ASSERT_TRUE(opened.ok) << opened.failureText;
      EXPECT_EQ(std::vector<std::uint8_t>(opened.image.data(), opened.image.data() + opened.image.size()), expected);
      const std::vector<std::uint8_t> bytes = FileBytes(p);
      // Opening from memory must lead to the same bytes as opening from the file, so both are held
      // against one expected block.
      OpenedImage fromMemory = ReadViewImageBytes(bytes, microscope, c.name, services);
      ASSERT_TRUE(fromMemory.ok) << fromMemory.failureText;
      EXPECT_EQ(std::vector<std::uint8_t>(fromMemory.image.data(), fromMemory.image.data() + fromMemory.image.size()),
                expected);
    }
  }
}

// A grey file stays one 8-bit channel with the grey ramp and the file's samples: a third
// of the memory of a colour picture, nothing widened. The option record the view keeps has
// the library's grey switch clear, as a later save reads it as a save setting.
TEST(OpenFileTest, AGreyFileOpensAsAnEightBitGreyPicture) {
  TempFolder folder;
  const PackedDib scene = GreyScene();
  for (const std::uint32_t format : {kQuesselBmp, kQuesselTiff, kQuesselPng, kQuesselJpeg}) {
    SCOPED_TRACE(format);
    // The extension is a number and names no picture format, so the format comes from the option
    // record when saving and from the content when opening.
    const std::filesystem::path p = folder.path() / ("grey." + std::to_string(format));
    QuesselOptions save{};
    save.formatId = format;
    ASSERT_EQ(Quessel_Save(p.c_str(), scene.data(), &save), 1);
    FetchingServices services;
    const std::vector<std::uint8_t> bytes = FileBytes(p);
    // The file is opened as the astronomy edition and the bytes as the microscope edition, so two
    // passes cover both sources and both editions.
    for (const bool fromFile : {true, false}) {
      const OpenedImage opened = fromFile ? ReadViewImage(wxString(p.string()), false, services)
                                          : ReadViewImageBytes(bytes, true, "grey", services);
      ASSERT_TRUE(opened.ok) << opened.failureText;
      ASSERT_EQ(opened.image.Header().biBitCount, 8);
      // 1024 bytes are the 256 palette entries of four bytes each.
      EXPECT_EQ(std::memcmp(opened.image.Palette(), scene.Palette(), 1024), 0) << "the grey ramp";
      int worst = 0;
      // 23 is the default height of the scene. Whole rows are compared, padding included: 40 bytes
      // for 37 pixels.
      for (std::size_t i = 0; i < scene.Stride() * 23; ++i)
        worst = std::max(worst, std::abs(int(opened.image.Pixels()[i]) - int(scene.Pixels()[i])));
      // JPEG is lossy, so its samples may be off by up to three levels; the other formats must
      // match exactly.
      EXPECT_LE(worst, format == kQuesselJpeg ? 3 : 0);
      // Checked in both records, since a switch left on in either could turn a later save of a
      // colour picture grey.
      EXPECT_EQ(opened.info.options.keepMono, 0);
      EXPECT_EQ(opened.info.capture.keepMono, 0);
    }
  }
}

// A file cut short opens no window and says why; nothing of it is kept.
TEST(OpenFileTest, ATruncatedFileGivesTheReasonAndNoPicture) {
  TempFolder folder;
  for (const std::uint32_t format : {kQuesselBmp, kQuesselTiff, kQuesselJpeg}) {
    SCOPED_TRACE(format);
    const std::filesystem::path p = folder.path() / ("cut." + std::to_string(format));
    PackedDib scene = ColourScene();
    QuesselOptions save{};
    save.formatId = format;
    ASSERT_EQ(Quessel_Save(p.c_str(), scene.data(), &save), 1);
    std::vector<std::uint8_t> bytes = FileBytes(p);
    // Two thirds of the file keep its beginning and lose its end, so the damage is a missing end
    // and not altered bytes.
    bytes.resize(bytes.size() * 2 / 3);
    FetchingServices services;
    OpenedImage opened = ReadViewImageBytes(bytes, false, "cut", services);
    EXPECT_FALSE(opened.ok);
    EXPECT_FALSE(opened.image);
    EXPECT_TRUE(opened.failureText.StartsWith("ids_erropenfile\r\n")) << opened.failureText;
    // The length compared is that of the message with an empty reason between its two line breaks.
    // Anything longer means that a reason was given.
    EXPECT_GT(opened.failureText.size(), wxString("ids_erropenfile\r\n\r\ncut").size()) << opened.failureText;
  }
}

}  // namespace
}  // namespace lumavist::viewfile
