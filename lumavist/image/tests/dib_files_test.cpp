#include "image/dib_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "image/private_temp.h"
#include "image_fixtures.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace lumavist::image {
namespace {

using imagetest::Bytes;

// The library's open as a test sees it: remembers the file it was given and what it held,
// and answers with a library block made from the payload's first bytes (a 1 x 1 24-bit
// image whose blue is the payload length modulo 256).
struct RecordingLibrary {
  int calls = 0;
  std::filesystem::path path;
  std::string content;
  bool preview = false;
  bool fail = false;
  ImageFileOpener opener() {
    return [this](const std::filesystem::path& p, const QuesselOptions& o) {
      ++calls;
      path = p;
      content = testsupport::ReadFile(p);
      preview = o.preview != 0;
      if (fail) return PackedDib();
      Bytes block = imagetest::InfoHeader(1, 1, 24);
      block.insert(block.end(), {static_cast<std::uint8_t>(content.size() & 0xFF), 2, 3, 0});
      return PackedDib::CopyOf(block.data(), block.size());
    };
  }
};

class DibFiles : public ::testing::Test {
 protected:
  testsupport::TempDir dir{"dibfiles"};
  testsupport::ScopedEnv tmp{"TMPDIR", dir.path().string()};
  RecordingLibrary library;
  PackedDib Load(const Bytes& bytes) {
    testsupport::WriteFile(dir / "in.bmp", imagetest::AsString(bytes));
    return LoadDibFile(dir / "in.bmp", library.opener());
  }
};

// One fixture per branch of the decision on the first 14 bytes.
TEST_F(DibFiles, DecisionTableOnTheFileHeader) {
  const Bytes plain = imagetest::PlainBmp(3, 2, 24);
  Bytes reservedSet = plain;
  imagetest::Put16(reservedSet, 6, 1);
  Bytes reserved2Set = plain;
  imagetest::Put16(reserved2Set, 8, 1);
  Bytes almostJpeg = imagetest::WrappedJpegHeader(4);
  almostJpeg[2] = 'x';  // bfSize not 0x6A706A70
  almostJpeg.insert(almostJpeg.end(), 4, 0xAB);
  Bytes jpeg = imagetest::WrappedJpegHeader(4);
  jpeg.insert(jpeg.end(), {1, 2, 3, 4});

  struct Case {
    const char* name;
    Bytes bytes;
    bool image;
    int libraryCalls;
  };
  const Case cases[] = {
      {"13 bytes", Bytes(plain.begin(), plain.begin() + 13), false, 0},
      {"plain BMP", plain, true, 0},
      {"BM with reserved word 1 set goes to bzip2 and fails", reservedSet, false, 0},
      {"BM with reserved word 2 set goes to bzip2 and fails", reserved2Set, false, 0},
      {"wrapped JPEG", jpeg, true, 1},
      {"pj words with a wrong size field go to bzip2", almostJpeg, false, 0},
      {"bzip2 BMP", imagetest::Bz2(plain), true, 0},
      {"garbage", Bytes(64, 0x33), false, 0},
  };
  for (const Case& c : cases) {
    library = {};
    const PackedDib d = Load(c.bytes);
    EXPECT_EQ(static_cast<bool>(d), c.image) << c.name;
    EXPECT_EQ(library.calls, c.libraryCalls) << c.name;
  }
}

TEST_F(DibFiles, PlainBmpOfEveryReadableBitCount) {
  for (const std::uint16_t bits : {1, 4, 8, 24}) {
    const Bytes file = imagetest::PlainBmp(5, 3, bits, /*offBits=*/9999);  // bfOffBits is not consulted
    const PackedDib d = Load(file);
    ASSERT_TRUE(d) << bits;
    EXPECT_TRUE(IsValidPackedDib(d));
    EXPECT_EQ(d.size(), file.size() - 14) << bits;
    EXPECT_EQ(std::memcmp(d.data() + 40, file.data() + 54, file.size() - 54), 0) << bits;
    EXPECT_EQ(d.Header().biSizeImage, RowBytes(bits, 5) * 3);
    // The bzip2 form gives the same image.
    const PackedDib z = Load(imagetest::Bz2(file));
    ASSERT_TRUE(z);
    EXPECT_EQ(z.size(), d.size());
    EXPECT_EQ(std::memcmp(z.data(), d.data(), d.size()), 0);
  }
}

TEST_F(DibFiles, PlainBmpsItCannotReadGiveNothing) {
  auto withInfo = [](Bytes file, std::size_t at, std::uint32_t value, int width) {
    if (width == 2) {
      imagetest::Put16(file, 14 + at, static_cast<std::uint16_t>(value));
    } else {
      imagetest::Put32(file, 14 + at, value);
    }
    return file;
  };
  const Bytes good = imagetest::PlainBmp(4, 4, 8);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const Case cases[] = {
      {"16-bit", imagetest::PlainBmp(4, 4, 16)},
      {"32-bit", imagetest::PlainBmp(4, 4, 32)},
      {"compressed", withInfo(good, 16, 1, 4)},
      {"two planes", withInfo(good, 12, 2, 2)},
      {"header size 108", withInfo(good, 0, 108, 4)},
      {"width 0", withInfo(good, 4, 0, 4)},
      {"negative height", withInfo(good, 8, 0xFFFFFFFC, 4)},
      {"one byte short", Bytes(good.begin(), good.end() - 1)},
      {"info header cut", Bytes(good.begin(), good.begin() + 30)},
      {"huge dimensions in a small file", withInfo(withInfo(good, 4, 60000, 4), 8, 60000, 4)},
      {"area beyond 32 bits", withInfo(withInfo(imagetest::PlainBmp(4, 4, 24), 4, 0x7FFFFFFF, 4), 8, 3, 4)},
  };
  for (const Case& c : cases) EXPECT_FALSE(Load(c.bytes)) << c.name;
  // Compressed data that ends early, or that is damaged.
  const Bytes z = imagetest::Bz2(good);
  EXPECT_FALSE(Load(Bytes(z.begin(), z.end() - 20)));
  Bytes damaged = z;
  damaged[z.size() / 2] ^= 0xFF;
  EXPECT_FALSE(Load(damaged));
  EXPECT_FALSE(LoadDibFile(dir / "missing.bmp", library.opener()));
}

TEST_F(DibFiles, BzipBmpIgnoresBytesAfterThePixels) {
  Bytes file = imagetest::PlainBmp(2, 2, 24);
  file.insert(file.end(), 100, 0x77);
  EXPECT_TRUE(Load(imagetest::Bz2(file)));
  // A stream that promises more than it holds gives nothing (and no huge allocation).
  Bytes big = imagetest::PlainBmp(2, 2, 24);
  imagetest::Put32(big, 18, 30000);
  imagetest::Put32(big, 22, 30000);
  EXPECT_FALSE(Load(imagetest::Bz2(big)));
}

TEST_F(DibFiles, WrappedJpegCopiesThePayloadThroughAPrivateTemporaryFile) {
  for (const std::uint32_t length : {1u, 4095u, 4096u, 4097u, 10000u}) {
    Bytes file = imagetest::WrappedJpegHeader(length);
    for (std::uint32_t i = 0; i < length; ++i) file.push_back(static_cast<std::uint8_t>(i * 13));
    file.insert(file.end(), 50, 0xEE);  // what follows the payload is not copied
    library = {};
    const PackedDib d = Load(file);
    ASSERT_TRUE(d) << length;
    EXPECT_EQ(d.Pixels()[0], length & 0xFF);
    EXPECT_TRUE(library.preview);
    EXPECT_EQ(library.content, imagetest::AsString(Bytes(file.begin() + 14, file.begin() + 14 + length)));
    // A name of the private folder with the prefix and extension, gone after the read.
    const auto folder = PrivateTempFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(library.path.parent_path(), *folder);
    EXPECT_EQ(library.path.filename().string().rfind("tmplv", 0), 0u);
    EXPECT_EQ(library.path.extension(), ".jpg");
    EXPECT_FALSE(std::filesystem::exists(library.path)) << length;
  }
}

TEST_F(DibFiles, WrappedJpegFailuresRemoveTheTemporaryFile) {
  // Length 0, a payload shorter than its length, and a library that cannot read it.
  Bytes empty = imagetest::WrappedJpegHeader(0);
  EXPECT_FALSE(Load(empty));
  Bytes shortPayload = imagetest::WrappedJpegHeader(5000);
  shortPayload.insert(shortPayload.end(), 4999, 1);
  EXPECT_FALSE(Load(shortPayload));
  library = {};
  library.fail = true;
  Bytes fine = imagetest::WrappedJpegHeader(3);
  fine.insert(fine.end(), {1, 2, 3});
  EXPECT_FALSE(Load(fine));
  EXPECT_EQ(library.calls, 1);
  const auto folder = PrivateTempFolder();
  ASSERT_TRUE(folder);
  EXPECT_TRUE(std::filesystem::is_empty(*folder));
}

TEST_F(DibFiles, PrivateTempFolderIsTheUsersOwnAndRefusedOtherwise) {
  const auto folder = PrivateTempFolder();
  ASSERT_TRUE(folder);
  struct stat st {};
  ASSERT_EQ(lstat(folder->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // This instance's own folder inside the user's.
  EXPECT_EQ(folder->parent_path(), dir.path() / ("lumavist-" + std::to_string(getuid())));
  EXPECT_EQ(InstanceFolderPid(folder->filename().string()), getpid());
  // Two temporary files never share a name.
  auto a = TempFile::Create("tmplv", ".jpg"), b = TempFile::Create("tmplv", ".jpg");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->path(), b->path());

  // A folder others can enter, or a symlink planted under the name, is not used.
  testsupport::TempDir other{"dibfiles-other"};
  testsupport::ScopedEnv otherTmp{"TMPDIR", other.path().string()};
  const auto name = other.path() / ("lumavist-" + std::to_string(getuid()));
  std::filesystem::create_directory(name);
  chmod(name.c_str(), 0777);
  EXPECT_FALSE(PrivateTempFolder());
  std::filesystem::remove(name);
  std::filesystem::create_directory_symlink(dir.path(), name);
  EXPECT_FALSE(PrivateTempFolder());
  EXPECT_FALSE(TempFile::Create("tmplv", ".jpg"));
}

}  // namespace
}  // namespace lumavist::image
