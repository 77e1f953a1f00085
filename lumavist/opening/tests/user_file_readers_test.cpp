// Every reader of a file the user opens, in one table, given what is no such file: a pipe of
// the file's name (which must not hold the reader), a folder, a file cut short, and where a
// format can claim it, a header that claims a picture larger than the program opens. Each
// ends with a failure, in bounded time, and without an exception.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <quessel/quessel.h>

#include "camerapane/preset_files.h"
#include "capture/target_list.h"
#include "image/dib_files.h"
#include "image/packed_dib.h"
#include "image/quessel_files.h"
#include "image/ser_file.h"
#include "image/tft_file.h"
#include "saving/fits_file.h"
#include "testsupport/temp_dir.h"

namespace lumavist {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using image::PackedDib;

std::vector<std::uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void Put(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
}

PackedDib Picture(std::int32_t width, std::int32_t height) {
  image::BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = 24;
  PackedDib dib = image::NewPackedDib(h);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width * 3; ++x)
      dib.Pixels()[static_cast<std::size_t>(y) * dib.Stride() + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(x * 7 + y * 3);
  return dib;
}

bool SaveWithLibrary(const fs::path& p, std::uint32_t format) {
  const PackedDib picture = Picture(64, 48);
  QuesselOptions options{};
  options.formatId = format;
  return Quessel_Save(p.c_str(), picture.data(), &options) != 0;
}

// A progressive JPEG of a small picture whose frame header is then made to claim
// `width` x `height`: its scans cover a sliver of what it claims.
bool ProgressiveJpegClaiming(const fs::path& p, std::uint16_t width, std::uint16_t height) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = 64;
  c.image_height = 48;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(64 * 3, 90);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<std::uint8_t> bytes(out, out + size);
  std::free(out);
  for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC2) {  // SOF2: length, precision, height, width
      bytes[i + 5] = static_cast<std::uint8_t>(height >> 8);
      bytes[i + 6] = static_cast<std::uint8_t>(height);
      bytes[i + 7] = static_cast<std::uint8_t>(width >> 8);
      bytes[i + 8] = static_cast<std::uint8_t>(width);
      Put(p, bytes);
      return true;
    }
  }
  return false;
}

struct Reader {
  const char* kind;
  const char* name;
  // Writes a whole, readable file (so that a cut one can be made of it); null where the
  // program writes no such file.
  std::function<bool(const fs::path&)> make;
  // True when the file opened.
  std::function<bool(const fs::path&)> read;
  // Writes a file whose header claims more than the program opens, or far more picture than
  // the file holds; null when the format cannot claim it beyond the size checks of its file.
  std::function<bool(const fs::path&)> oversize;
};

void PrintTo(const Reader& r, std::ostream* out) { *out << r.kind; }

constexpr std::uint64_t kTestPixelLimit = 1'000'000;

std::vector<Reader> Readers() {
  const auto library = [](const fs::path& p) {
    QuesselOptions options{};
    void* block = Quessel_Open(p.c_str(), &options);
    Quessel_Free(block);
    return block != nullptr;
  };
  const auto tft = [](const fs::path& p) { return image::ReadTftFile(p, image::QuesselImageFileOpener()).ok; };
  const auto writeTft = [](image::TftKind kind, std::int32_t side) {
    return [kind, side](const fs::path& p) {
      std::string error;
      return image::WriteTftFile(p, Picture(side, side), kind, 90, {}, error);
    };
  };
  return {
      {"PNG", "picture.png", [](const fs::path& p) { return SaveWithLibrary(p, kQuesselPng); }, library, {}},
      {"baseline JPEG", "picture.jpg", [](const fs::path& p) { return SaveWithLibrary(p, kQuesselJpeg); }, library,
       [](const fs::path& p) { return ProgressiveJpegClaiming(p, 1200, 1000); }},
      {"progressive JPEG", "progressive.jpg", [](const fs::path& p) { return ProgressiveJpegClaiming(p, 64, 48); },
       library, [](const fs::path& p) { return ProgressiveJpegClaiming(p, 1000, 1000); }},
      {"TIFF", "picture.tif", [](const fs::path& p) { return SaveWithLibrary(p, kQuesselTiff); }, library, {}},
      {"BMP", "picture.bmp", [](const fs::path& p) { return SaveWithLibrary(p, kQuesselBmp); }, library, {}},
      {"TFT bitmap", "plain.tft", writeTft(image::TftKind::Bitmap, 40), tft, {}},
      {"TFT JPEG", "jpeg.tft", writeTft(image::TftKind::Jpeg, 40), tft, {}},
      {"TFT compressed", "packed.tft", writeTft(image::TftKind::Compressed, 40), tft,
       writeTft(image::TftKind::Compressed, 1100)},
      {"DIB file", "picture.dib", writeTft(image::TftKind::Bitmap, 40),
       [](const fs::path& p) { return static_cast<bool>(image::LoadDibFile(p, image::QuesselImageFileOpener())); },
       {}},
      {"FITS", "picture.fits",
       [](const fs::path& p) {
         return saving::WriteFitsImage(p, Picture(40, 30), {}, {}, 0, 0, false) == 0;
       },
       [](const fs::path& p) { return static_cast<bool>(saving::ReadFitsImage(p, nullptr)); }, {}},
      {"SER", "clip.ser", {},
       [](const fs::path& p) {
         image::SerFile ser;
         return image::SerOpen(p, ser) == 0;
       },
       {}},
      {"camera preset", "camera.pgt",
       [](const fs::path& p) {
         std::vector<vondra::PresetItem> items(3);
         for (auto& item : items) item.fill(7);
         return camerapane::WritePresetFile(p, u"Camera", items) == 0;
       },
       [](const fs::path& p) {
         std::vector<vondra::PresetItem> items;
         return camerapane::ReadPresetFile(p, u"Camera", items) == 0;
       },
       {}},
      {"camera property presets", "camera.hpst",
       [](const fs::path& p) {
         std::vector<camerapane::PropertyPreset> list(3);
         return camerapane::WritePropertyPresetFile(p, list) == 0;
       },
       [](const fs::path& p) {
         std::vector<camerapane::PropertyPreset> list;
         return camerapane::ReadPropertyPresetFile(p, list) == 0;
       },
       {}},
      {"target list", "targets.tgt",
       [](const fs::path& p) { return capture::WriteTargetListFile(p, {u"M 31", u"M 42", u"NGC 7000"}) == 0; },
       [](const fs::path& p) { return capture::ReadTargetListFile(p).status == capture::TargetListStatus::Read; },
       {}},
  };
}

class UserFileReaders : public testing::TestWithParam<Reader> {
 protected:
  void SetUp() override { Quessel_SetMaxPixels(kTestPixelLimit); }
  void TearDown() override { Quessel_SetMaxPixels(std::uint64_t{200} * 1'000'000); }

  // The reader's answer, or nothing when it did not answer within the bound. A reader that
  // waits on a pipe is then given writers (each open and closed at once) until it ends, as
  // one that opens the pipe again would wait again.
  std::optional<bool> ReadBounded(const Reader& r, const fs::path& p) {
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    std::thread([answer, read = r.read, p] {
      try {
        answer->set_value(read(p) ? 1 : 0);
      } catch (...) {
        answer->set_value(2);
      }
    }).detach();
    if (result.wait_for(10s) != std::future_status::ready) {
      for (int i = 0; i < 100 && result.wait_for(100ms) != std::future_status::ready; ++i) {
        const int writer = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
      }
      if (result.wait_for(0s) != std::future_status::ready) ADD_FAILURE() << r.kind << ": the reader never ended";
      return std::nullopt;
    }
    const int got = result.get();
    EXPECT_NE(got, 2) << r.kind << ": the reader threw";
    return got == 1;
  }

  testsupport::TempDir dir_{"user-file-readers"};
};

TEST_P(UserFileReaders, WhatIsNoWholeFileFailsInBoundedTime) {
  const Reader& r = GetParam();
  if (r.make) {
    const fs::path whole = dir_.path() / "whole" / r.name;
    fs::create_directories(whole.parent_path());
    ASSERT_TRUE(r.make(whole)) << r.kind;
    ASSERT_EQ(ReadBounded(r, whole), true) << r.kind << ": the whole file opens";

    std::vector<std::uint8_t> bytes = Bytes(whole);
    bytes.resize(bytes.size() / 2);
    const fs::path cut = dir_.path() / "cut" / r.name;
    fs::create_directories(cut.parent_path());
    Put(cut, bytes);
    EXPECT_EQ(ReadBounded(r, cut), false) << r.kind << ": a file cut short";
  }

  const fs::path pipe = dir_.path() / "pipe" / r.name;
  fs::create_directories(pipe.parent_path());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(ReadBounded(r, pipe), false) << r.kind << ": a pipe (nothing means it waited for a writer)";

  const fs::path folder = dir_.path() / "folder" / r.name;
  fs::create_directories(folder);
  EXPECT_EQ(ReadBounded(r, folder), false) << r.kind << ": a folder";

  if (r.oversize) {
    const fs::path large = dir_.path() / "large" / r.name;
    fs::create_directories(large.parent_path());
    ASSERT_TRUE(r.oversize(large)) << r.kind;
    EXPECT_EQ(ReadBounded(r, large), false) << r.kind << ": a header claiming more than the file holds or "
                                            << kTestPixelLimit << " pixels";
  }
}

INSTANTIATE_TEST_SUITE_P(Every, UserFileReaders, testing::ValuesIn(Readers()),
                         [](const testing::TestParamInfo<Reader>& info) {
                           std::string name;
                           for (const char c : std::string(info.param.kind))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace lumavist
