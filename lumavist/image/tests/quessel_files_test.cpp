// The image core's open through the image-file library, and the library behind the
// shell's format interface.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "image/dib_files.h"
#include "image/quessel_files.h"
#include "image_fixtures.h"
#include "quessel/quessel.h"
#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace lumavist::image {
namespace {

using imagetest::Bytes;

// Copies the file byte for byte in binary mode. A file that can't be opened gives an empty result
// instead of an error.
Bytes ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Saves a 16 x 8 picture as JPEG, puts a wrapper header in front of those bytes, and reads the
// result twice: by path as a preview, then from an open handle at full size.
TEST(QuesselFiles, WrappedJpegOpensThroughTheLibrary) {
  testsupport::TempDir dir("qfiles");
  const PackedDib source = imagetest::MakeImage(16, 8, 24);
  QuesselOptions save;
  save.formatId = kQuesselJpeg;
  save.optionWord = 100;
  ASSERT_TRUE(Quessel_Save((dir / "p.jpg").c_str(), source.data(), &save));
  const Bytes jpeg = ReadAll(dir / "p.jpg");
  Bytes wrapped = imagetest::Concat(imagetest::WrappedJpegHeader(static_cast<std::uint32_t>(jpeg.size())), jpeg);
  {
    // The inner block closes the stream, so the bytes are flushed to disk before the file is
    // opened again below.
    std::ofstream out(dir / "w.bmp", std::ios::binary);
    out.write(reinterpret_cast<const char*>(wrapped.data()), static_cast<std::streamsize>(wrapped.size()));
  }
  // The wrapped variant is opened as a preview: the library decodes it at an eighth.
  const PackedDib preview = LoadDibFile(dir / "w.bmp", QuesselImageFileOpener());
  ASSERT_TRUE(preview);
  // An eighth of 16 x 8 is 2 x 1, so the full-size picture can't pass for the preview.
  EXPECT_EQ(preview.Header().biWidth, 2);
  EXPECT_EQ(preview.Header().biHeight, 1);
  EXPECT_EQ(preview.Header().biBitCount, 24);
  std::FILE* f = std::fopen((dir / "w.bmp").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The wrapper header takes the first 14 bytes. The handle must stand on the JPEG's first byte
  // before the wrapped load.
  std::fseek(f, 14, SEEK_SET);
  const PackedDib full = LoadWrappedJpeg(f, static_cast<std::uint32_t>(jpeg.size()), false, QuesselImageFileOpener());
  // Closed ahead of the assertion, which leaves the test at once on failure and would otherwise
  // leak the handle.
  std::fclose(f);
  ASSERT_TRUE(full);
  EXPECT_EQ(full.Header().biWidth, 16);
  EXPECT_EQ(full.Header().biHeight, 8);
}

TEST(QuesselFiles, OpenReportsTheLibrarysReason) {
  testsupport::TempDir dir("qfiles");
  {
    std::ofstream out(dir / "bad.png", std::ios::binary);
    out << "not a picture at all";
  }
  QuesselOptions o;
  // The options are also the way back for the error text, so the same object must be passed to
  // both calls.
  EXPECT_FALSE(OpenImageWithQuessel(dir / "bad.png", o));
  EXPECT_FALSE(QuesselErrorText(o).empty());
  // The opener hands the library's reason back too.
  QuesselOptions seam{};
  EXPECT_FALSE(QuesselImageFileOpener()(dir / "bad.png", seam));
  EXPECT_FALSE(QuesselErrorText(seam).empty());
}

// The largest picture opened is a setting ("Settings" "MaxPictureMegapixels", 200 by
// default): a file above it is refused with a reason before its picture is allocated.
TEST(QuesselFiles, PicturesAboveTheSizeSettingAreRefused) {
  testsupport::TempDir dir("qfiles-limit");
  // Set before the profile is used, so its values live under the temporary directory and the first
  // read finds nothing stored.
  testsupport::ScopedEnv env("VONDRA_HKCU_DIR", (dir / "registry").string());
  settings::Profile profile("Software\\Varnoth\\LimitTest\\LimitTest");
  EXPECT_EQ(MaxPictureMegapixels(profile), kMaxPictureMegapixelsDefault);
  // One value just below the accepted range and one just above it. Both read back as the default;
  // the upper one is not clamped to the limit.
  for (const std::uint32_t bad : {0u, kMaxPictureMegapixelsLimit + 1}) {
    profile.WriteInt("Settings", "MaxPictureMegapixels", bad);
    EXPECT_EQ(MaxPictureMegapixels(profile), kMaxPictureMegapixelsDefault) << bad;
  }
  profile.WriteInt("Settings", "MaxPictureMegapixels", 1);
  ASSERT_EQ(MaxPictureMegapixels(profile), 1u);
  // 1,500 x 1,000: one and a half megapixels.
  const PackedDib big = imagetest::MakeImage(1500, 1000, 24);
  QuesselOptions save{};
  save.formatId = kQuesselPng;
  ASSERT_TRUE(Quessel_Save((dir / "big.png").c_str(), big.data(), &save));
  // The open calls take no limit, so this value holds for later opens too. Only EXPECT checks
  // stand between here and the reset, so a failed check can't leave it at 1.
  ApplyPictureSizeLimit(MaxPictureMegapixels(profile));
  QuesselOptions refused{};
  EXPECT_FALSE(OpenImageWithQuessel(dir / "big.png", refused));
  // Looks for a word of the size message, so a refusal for another reason fails the test.
  EXPECT_NE(QuesselErrorText(refused).Find("larger"), wxNOT_FOUND) << QuesselErrorText(refused);
  ApplyPictureSizeLimit(kMaxPictureMegapixelsDefault);
  QuesselOptions opened{};
  // The same file opens once the default is back, which shows that size alone caused the refusal.
  EXPECT_TRUE(OpenImageWithQuessel(dir / "big.png", opened)) << QuesselErrorText(opened);
}

TEST(QuesselFiles, FormatInterfaceFollowsTheLibraryTables) {
  testsupport::TempDir dir("qfiles-reg");
  testsupport::ScopedEnv env("VONDRA_HKCU_DIR", dir.path().string());
  const QuesselFormats formats;
  // The extension is matched without regard to case, and the path need not exist. An extension
  // with no format gives 0, as the next check shows.
  EXPECT_EQ(formats.FormatForPath("/a/b/c.JPEG"), kQuesselJpeg);
  EXPECT_EQ(formats.FormatForPath("c.fit"), 0u);
  const auto table = formats.ExtensionTable();
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table.front().extension, "bmp");
  const auto png = formats.GetFormatInfo(kQuesselPng);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->extension, "png");
  EXPECT_TRUE(png->flags & kQuesselFlagLayerBlob);
  EXPECT_FALSE(formats.GetFormatInfo(65));

  QuesselOptionStore store;
  store.Open("Company", "Program");
  // Zeroed first, then two bytes set well apart, so the read back covers more than the start of
  // the block.
  IoptValue12 v{};
  v.bytes[0] = 75;
  v.bytes[9] = 3;
  ASSERT_TRUE(iopt_set_default(&v, kQuesselJpeg));
  // The formats object was made before the store was opened and still sees the new value, so
  // defaults are looked up at the call, not kept from construction.
  const settings::IoptValue back = formats.DefaultOptions(kQuesselJpeg);
  EXPECT_EQ(back.bytes[0], 75);
  EXPECT_EQ(back.bytes[9], 3);
  store.Close();
  EXPECT_EQ(formats.DefaultOptions(kQuesselJpeg).bytes[0], 0);  // closed store: nothing stored
}

}  // namespace
}  // namespace lumavist::image
