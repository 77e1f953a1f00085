// Network-camera stills: the callback's copy needs the length; an uncompressed still is
// taken only when its data holds every declared row; a JPEG still is decoded by the
// image-file library; other compressions are dropped; and the camera's still settings are
// applied in their order (grey, negative, left-right flip, upside-down flip).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "frames/network_still.h"
#include "quessel/quessel.h"
#include "testsupport/temp_dir.h"

namespace lumavist::frames {
namespace {

// A 24-bit bottom-up picture whose pixel (x, y) is (b, g, r) = (x * 40, y * 60, 200 - x * 10).
std::vector<std::uint8_t> Rows(std::int32_t w, std::int32_t h) {
  const std::size_t stride = image::RowBytes(24, w);
  std::vector<std::uint8_t> rows(stride * h);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint8_t* p = rows.data() + static_cast<std::size_t>(h - 1 - y) * stride + x * 3;
      p[0] = static_cast<std::uint8_t>(x * 40);
      p[1] = static_cast<std::uint8_t>(y * 60);
      p[2] = static_cast<std::uint8_t>(200 - x * 10);
    }
  return rows;
}
image::BitmapInfoHeader Header(std::int32_t w, std::int32_t h, std::uint32_t compression = 0) {
  image::BitmapInfoHeader hd;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biBitCount = 24;
  hd.biCompression = compression;
  return hd;
}
std::array<std::uint8_t, 3> At(const image::PackedDib& p, std::int32_t x, std::int32_t y) {
  const std::uint8_t* px = p.Pixels() + static_cast<std::size_t>(p.Header().biHeight - 1 - y) * p.Stride() + x * 3;
  return {px[0], px[1], px[2]};
}

TEST(NetworkStill, CopyNeedsTheLengthAndUncompressedDataMustHoldEveryRow) {
  const std::vector<std::uint8_t> rows = Rows(5, 3);
  const image::BitmapInfoHeader h = Header(5, 3);
  EXPECT_FALSE(CopyNetworkStill(rows.data(), 0, &h));
  EXPECT_FALSE(CopyNetworkStill(nullptr, rows.size(), &h));
  const std::optional<NetworkStill> still = CopyNetworkStill(rows.data(), rows.size(), &h);
  ASSERT_TRUE(still);
  ASSERT_TRUE(still->header);
  const image::PackedDib p = DecodeNetworkStill(*still, {});
  ASSERT_TRUE(p);
  EXPECT_EQ(p.Header().biWidth, 5);
  EXPECT_EQ(At(p, 4, 2), (std::array<std::uint8_t, 3>{160, 120, 160}));
  // One byte short of the declared rows: dropped. No header: dropped.
  const std::optional<NetworkStill> shortStill = CopyNetworkStill(rows.data(), rows.size() - 1, &h);
  EXPECT_FALSE(DecodeNetworkStill(*shortStill, {}));
  EXPECT_FALSE(DecodeNetworkStill(*CopyNetworkStill(rows.data(), rows.size(), nullptr), {}));
  // A header claiming a huge picture over a small buffer: dropped, nothing read.
  const image::BitmapInfoHeader huge = Header(60000, 60000);
  EXPECT_FALSE(DecodeNetworkStill(*CopyNetworkStill(rows.data(), rows.size(), &huge), {}));
  // Another compression is dropped without asking the JPEG decoder.
  bool asked = false;
  const image::BitmapInfoHeader other = Header(5, 3, 0x31435650);
  EXPECT_FALSE(DecodeNetworkStill(*CopyNetworkStill(rows.data(), rows.size(), &other), [&](const std::uint8_t*, std::size_t) {
    asked = true;
    return image::PackedDib{};
  }));
  EXPECT_FALSE(asked);
  EXPECT_EQ(kNetworkStillJpeg, static_cast<std::uint32_t>('J') | 'P' << 8 | 'E' << 16 | static_cast<std::uint32_t>('G') << 24);
}

TEST(NetworkStill, JpegStillsGoThroughTheImageFileLibrary) {
  testsupport::TempDir dir{"netstill"};
  const std::int32_t w = 16, h = 8;
  const std::vector<std::uint8_t> rows = Rows(w, h);
  image::PackedDib source = image::PackedDib::Allocate(40 + rows.size());
  source.SetHeader(Header(w, h));
  std::memcpy(source.Pixels(), rows.data(), rows.size());
  QuesselOptions save{};
  save.formatId = kQuesselJpeg;
  const auto file = dir / "s.jpg";
  ASSERT_NE(Quessel_Save(file.c_str(), source.data(), &save), 0);
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(in)), {});
  const image::BitmapInfoHeader jh = Header(w, h, kNetworkStillJpeg);
  const std::optional<NetworkStill> still = CopyNetworkStill(jpeg.data(), jpeg.size(), &jh);
  const image::PackedDib p = DecodeNetworkStill(*still, DecodeJpegWithLibrary);
  ASSERT_TRUE(p);
  EXPECT_EQ(p.Header().biWidth, w);
  EXPECT_EQ(p.Header().biHeight, h);
  // Lossy, but each channel near the source.
  for (const auto& [x, y] : {std::pair{1, 1}, std::pair{12, 6}}) {
    const auto got = At(p, x, y);
    const std::uint8_t* want = rows.data() + static_cast<std::size_t>(h - 1 - y) * image::RowBytes(24, w) + x * 3;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 24) << x << "," << y << " channel " << c;
  }
  // Corrupt JPEG bytes give nothing.
  std::vector<std::uint8_t> broken(jpeg.begin(), jpeg.begin() + 40);
  EXPECT_FALSE(DecodeNetworkStill(*CopyNetworkStill(broken.data(), broken.size(), &jh), DecodeJpegWithLibrary));
}

TEST(NetworkStill, SettingsAppliedInOrder) {
  const std::vector<std::uint8_t> rows = Rows(4, 3);
  const image::BitmapInfoHeader h = Header(4, 3);
  const auto make = [&] { return DecodeNetworkStill(*CopyNetworkStill(rows.data(), rows.size(), &h), {}); };
  // Grey and upside down: pixel (0, 0) is the grey of source (0, 2).
  image::PackedDib p = make();
  ASSERT_TRUE(ApplyNetworkStillSettings(p, {true, false, false, true}));
  const std::uint8_t grey02 = static_cast<std::uint8_t>((200 * 299 + 120 * 587 + 0 * 114 + 500) / 1000);
  EXPECT_EQ(At(p, 0, 0), (std::array<std::uint8_t, 3>{grey02, grey02, grey02}));
  // Negative and left-right: pixel (0, 1) is the negative of source (3, 1).
  p = make();
  ASSERT_TRUE(ApplyNetworkStillSettings(p, {false, true, true, false}));
  EXPECT_EQ(At(p, 0, 1), (std::array<std::uint8_t, 3>{255 - 120, 255 - 60, 255 - 170}));
  // Nothing on: unchanged.
  p = make();
  ASSERT_TRUE(ApplyNetworkStillSettings(p, {}));
  EXPECT_EQ(At(p, 3, 1), (std::array<std::uint8_t, 3>{120, 60, 170}));
}

}  // namespace
}  // namespace lumavist::frames
