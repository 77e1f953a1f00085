/*
 * Checks CompleteModel, which fills in the derived fields of a model in place: the largest frame,
 * the buffer and USB block sizes, the bit depth, implied flags, the resolution count and the
 * legacy v1 descriptor. Each test starts from UsbModel, changes the fields it is about, completes
 * the model and compares the result with values worked out by hand. Completing twice, accessories
 * and input that must be refused are covered as well.
 */
#include "models/model_completion.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vondra {
namespace {

namespace mf = model_flag;

const ResolutionEntry kFullHd[] = {{1920, 1080, 30, 1, 1}, {960, 540, 60, 2, 1}};

// The buffer and block sizes stay zero, which leaves CompleteModel free to derive them; a size
// that is already set would be kept.
CameraModel UsbModel(std::uint64_t flags) {
  CameraModel m{};
  m.name = u"Test";
  m.flags = flags;
  m.maxSpeed = 2;
  m.previewCount = 2;
  m.stillCount = 1;
  m.resolutionTable = kFullHd;
  return m;
}

TEST(CompleteModel, WorkedExamples) {
  struct Case {
    const char* what;
    std::uint64_t flags;
    bool highBitDepth;
    std::uint32_t frameBufferBytes;
    std::uint32_t usbBlockSize;
    std::uint8_t maxBitDepth;
  };
  // The frame takes 1920 x 1080 + 8192 = 2081792 bytes at one byte a pixel and 4163584 at two. The
  // highBitDepth argument raises the depth to 16 but leaves the buffer at one byte a pixel. When
  // RAW14 and RAW16 are both flagged, the higher depth counts.
  const Case cases[] = {
      {"USB 3, 8 bits", mf::kUsb30, false, 2081792, 0x80000, 8},
      {"USB 3, RAW12", mf::kUsb30 | mf::kRaw12, false, 4163584, 0x80000, 12},
      {"USB 2", mf::kUsb30Over20, false, 2081792, 0x40000, 8},
      {"RGB888", mf::kUsb30 | mf::kRgb888, false, (1920 * 1080 + 8192) * 3, 0x80000, 8},
      {"RAW10PACK", mf::kRaw10Pack, false, 4163584, 0x40000, 10},
      {"RAW11", mf::kRaw11, false, 2081792, 0x40000, 11},
      {"GMCY12", mf::kGmcy12, false, 4163584, 0x40000, 12},
      {"RAW14 and RAW16", mf::kRaw14 | mf::kRaw16, false, 4163584, 0x40000, 16},
      {"high bit depth flag", mf::kUsb30, true, 2081792, 0x80000, 16},
      {"GigE: no USB block", 0x200000000000, false, 2081792, 0, 8},
      {"PCIe: no USB block", 0x10000000000000, false, 2081792, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraModel m = UsbModel(c.flags);
    EXPECT_TRUE(CompleteModel(m, c.highBitDepth));
    EXPECT_EQ(m.maxWidth, 1920u);
    EXPECT_EQ(m.maxHeight, 1080u);
    EXPECT_EQ(m.frameBufferBytes, c.frameBufferBytes);
    EXPECT_EQ(m.usbBlockSize, c.usbBlockSize);
    EXPECT_EQ(m.maxBitDepth, c.maxBitDepth);
    EXPECT_EQ(m.resolutions[1].width, 960u);
    EXPECT_EQ(m.resolutions[1].height, 540u);
    EXPECT_EQ(m.resolutions[2].width, 0u);
  }
}

TEST(CompleteModel, SmallUsb3FrameGetsTheSmallBlock) {
  // 640 x 480 + 8192 is 315392 bytes, against 2081792 for the full HD frame that gets 0x80000 with
  // the same flag.
  static const ResolutionEntry vga[] = {{640, 480, 0, 1, 1}};
  CameraModel m = UsbModel(mf::kUsb30);
  m.previewCount = 1;
  m.resolutionTable = vga;
  ASSERT_TRUE(CompleteModel(m, false));
  EXPECT_EQ(m.usbBlockSize, 0x40000u);
}

TEST(CompleteModel, KeepsSizesAlreadySet) {
  CameraModel m = UsbModel(mf::kUsb30);
  m.frameBufferBytes = 123456;
  m.usbBlockSize = 4096;
  ASSERT_TRUE(CompleteModel(m, false));
  EXPECT_EQ(m.frameBufferBytes, 123456u);
  EXPECT_EQ(m.usbBlockSize, 4096u);
}

TEST(CompleteModel, ImpliedFlags) {
  struct Case {
    std::uint64_t flags;
    bool highBitDepth;
    std::uint64_t added;
  };
  // Conversion gain is implied by its HDR flag only while highBitDepth is false, hence the same
  // flag appears twice with different results.
  const Case cases[] = {
      {mf::kDdr, false, mf::kNoUsageMonitor},
      {mf::kConversionGainHdr, false, mf::kConversionGain},
      {mf::kConversionGainHdr, true, 0},
      {mf::kCcdProgressive, false, mf::kGlobalShutter},
      {mf::kCcdInterlaced, false, mf::kGlobalShutter},
      {mf::kCmos, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    CameraModel m = UsbModel(c.flags);
    ASSERT_TRUE(CompleteModel(m, c.highBitDepth));
    EXPECT_EQ(m.flags, c.flags | c.added);
    EXPECT_EQ(m.v1.flags, static_cast<std::uint32_t>(c.flags | c.added));
  }
}

TEST(CompleteModel, DerivedResolutionCount) {
  // With two preview sizes kBinSkip raises the count from 2 to 3; with none, the count stays 0 in
  // spite of the flag.
  CameraModel binSkip = UsbModel(mf::kBinSkip);
  ASSERT_TRUE(CompleteModel(binSkip, false));
  EXPECT_EQ(binSkip.resolutionCount, 3u);
  CameraModel plain = UsbModel(0);
  ASSERT_TRUE(CompleteModel(plain, false));
  EXPECT_EQ(plain.resolutionCount, 2u);
  CameraModel none = UsbModel(mf::kBinSkip);
  none.previewCount = 0;
  ASSERT_TRUE(CompleteModel(none, false));
  EXPECT_EQ(none.resolutionCount, 0u);
}

TEST(CompleteModel, LegacyDescriptor) {
  // Bit 32 is set as well as bit 0, to show that v1.flags keeps just the low half.
  CameraModel m = UsbModel(0x0000000100000001);
  ASSERT_TRUE(CompleteModel(m, false));
  EXPECT_EQ(m.v1.name, m.name);
  EXPECT_EQ(m.v1.flags, 0x00000001u);
  EXPECT_EQ(m.v1.maxSpeed, 2u);
  EXPECT_EQ(m.v1.previewCount, 2u);
  EXPECT_EQ(m.v1.stillCount, 1u);
  EXPECT_EQ(std::memcmp(m.v1.resolutions, m.resolutions, sizeof m.resolutions), 0);
  // Pinned layout of the legacy record.
  EXPECT_EQ(offsetof(CameraModelV1, flags), 8u);
  EXPECT_EQ(offsetof(CameraModelV1, maxSpeed), 12u);
  EXPECT_EQ(offsetof(CameraModelV1, previewCount), 16u);
  EXPECT_EQ(offsetof(CameraModelV1, stillCount), 20u);
  EXPECT_EQ(offsetof(CameraModelV1, resolutions), 24u);
}

TEST(CompleteModel, AccessoryKeepsItsSizes) {
  // previewCount is 2 here, so the zero sizes come from the accessory flag and not from an empty
  // resolution list.
  CameraModel m = UsbModel(mf::kFilterWheel | mf::kDdr | mf::kBinSkip);
  ASSERT_TRUE(CompleteModel(m, false));
  EXPECT_EQ(m.maxWidth, 0u);
  EXPECT_EQ(m.frameBufferBytes, 0u);
  EXPECT_EQ(m.usbBlockSize, 0u);
  EXPECT_EQ(m.maxBitDepth, 0);
  EXPECT_EQ(m.resolutions[0].width, 0u);
  // Only the flag fix-ups, the derived count and the legacy descriptor change.
  EXPECT_TRUE(m.flags & mf::kNoUsageMonitor);
  EXPECT_EQ(m.resolutionCount, 3u);
  EXPECT_EQ(m.v1.name, m.name);
}

TEST(CompleteModel, SecondCompletionChangesNothing) {
  for (std::uint64_t flags : {mf::kUsb30 | mf::kRaw12 | mf::kBinSkip, mf::kConversionGainHdr | mf::kCcdInterlaced,
                              mf::kNoImage}) {
    CameraModel once = UsbModel(flags);
    ASSERT_TRUE(CompleteModel(once, false));
    // The copy already has its sizes, flags and count filled in, so the second call must neither
    // add to them nor derive different ones.
    CameraModel twice = once;
    ASSERT_TRUE(CompleteModel(twice, false));
    EXPECT_EQ(std::memcmp(&once, &twice, sizeof once), 0) << flags;
  }
}

TEST(CompleteModel, RefusesWhatDoesNotFit) {
  // More preview resolutions than the record has room for: nothing is touched.
  CameraModel many = UsbModel(mf::kUsb30);
  // The count has to be refused before the table is read, as kFullHd holds only two entries.
  many.previewCount = 17;
  const CameraModel before = many;
  EXPECT_FALSE(CompleteModel(many, false));
  EXPECT_EQ(std::memcmp(&many, &before, sizeof many), 0);

  CameraModel noTable = UsbModel(mf::kUsb30);
  noTable.resolutionTable = nullptr;
  EXPECT_FALSE(CompleteModel(noTable, false));

  // A frame buffer beyond 32 bits is not wrapped round into a small one.
  static const ResolutionEntry huge[] = {{40000, 40000, 0, 1, 1}};
  // (40000 x 40000 + 8192) x 3 = 4800024576, above the 32-bit limit of 4294967295.
  CameraModel big = UsbModel(mf::kRgb888);
  big.previewCount = 1;
  big.resolutionTable = huge;
  EXPECT_FALSE(CompleteModel(big, false));
  EXPECT_EQ(big.frameBufferBytes, 0u);
  // 40000 x 40000 + 8192 still fits when stored one byte a pixel.
  CameraModel fits = big;
  // The copy relies on the refused call having left frameBufferBytes at 0, as a size already set
  // would be kept and not derived.
  fits.flags = 0;
  EXPECT_TRUE(CompleteModel(fits, false));
  EXPECT_EQ(fits.frameBufferBytes, 1600008192u);
}

}  // namespace
}  // namespace vondra
