/*
 * Tests the model table from registration to lookup, in two groups and one check of the
 * process-wide table. The BuiltinTable tests fill a new table with the built-in records, compare
 * it with the expectations written here and try lookups, block-size scaling and factory binding on
 * it. The ModelTableRuntime tests start from an empty table and add records as a back end would,
 * covering ownership of the copied data, refusals, a full table and several threads adding at
 * once. The built-in records are addressed by index, so the expectations depend on the order in
 * which RegisterBuiltinModels adds them.
 */
#include "models/model_table.h"
#include "api/library.h"
#include "models/model_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vondra {
namespace {

namespace mf = model_flag;

// Comparing two char16_t pointers would compare addresses, so names are turned into strings first.
// A null pointer becomes an empty string and therefore equals an empty name.
std::u16string Text(const char16_t* s) { return s == nullptr ? std::u16string() : std::u16string(s); }

// The built-in camera records as they must come out of registration: derived sizes
// worked out by hand from the resolutions and flags.
struct ExpectedRecord {
  // Position in the table; the rows start at 4 because the accessories take 0 to 3.
  std::size_t index;
  const char16_t* name;
  std::uint16_t productId0;
  std::uint16_t productId1;
  std::uint64_t flags;  // after the implied flags
  std::uint32_t maxWidth;
  std::uint32_t maxHeight;
  // Record 4, at 14 bits, takes two bytes a pixel: (1360 x 1024 + 8192) x 2 = 2801664. Record 10,
  // at 8 bits, takes one: 3664 x 2748 + 8192 = 10076864.
  std::uint32_t frameBufferBytes;
  // 0x80000 for the records with the USB 3.0 flag and 0x40000 for the rest.
  std::uint32_t usbBlockSize;
  std::uint8_t maxBitDepth;
  std::uint32_t resolutionCount;
};

// A USB 3.0 record and its USB 2.0 twin are neighbours and differ in name, product id, flags and
// block size. In the flags 0x40 gives way to 0x100, as in 0x81000061 and 0x81000121 for records 8
// and 9. Records 26 to 33 have no twin.
constexpr ExpectedRecord kExpected[] = {
    {4, u"VD1400CCDM", 0x101A, 0x0000, 0x10811B44D2ull, 1360, 1024, 2801664u, 0x80000, 14, 1},
    {5, u"VD1400CCDM(USB2.0)", 0x102E, 0x0000, 0x10811B4592ull, 1360, 1024, 2801664u, 0x40000, 14, 1},
    {6, u"VD24000C", 0x13AD, 0x0000, 0x83442049ull, 4928, 4928, 48586752u, 0x80000, 12, 3},
    {7, u"VD24000C(USB2.0)", 0x13AE, 0x0000, 0x83442109ull, 4928, 4928, 48586752u, 0x40000, 12, 3},
    {8, u"VD10000C", 0x3010, 0x0000, 0x81000061ull, 3584, 2746, 9849856u, 0x80000, 8, 5},
    {9, u"VD10000C(USB2.0)", 0x4010, 0x0000, 0x81000121ull, 3584, 2746, 9849856u, 0x40000, 8, 5},
    {10, u"VD10000CA", 0x139B, 0x0000, 0x81000049ull, 3664, 2748, 10076864u, 0x80000, 8, 3},
    {11, u"VD10000CA(USB2.0)", 0x139C, 0x0000, 0x81000109ull, 3664, 2748, 10076864u, 0x40000, 8, 3},
    {12, u"VD8500C", 0x3850, 0x0000, 0x81000061ull, 3328, 2548, 8491264u, 0x80000, 8, 3},
    {13, u"VD8500C(USB2.0)", 0x4850, 0x0000, 0x81000121ull, 3328, 2548, 8491264u, 0x40000, 8, 3},
    {14, u"VD8500CA", 0x13A1, 0x0000, 0x81000049ull, 3328, 2548, 8487936u, 0x80000, 8, 2},
    {15, u"VD8500CA(USB2.0)", 0x13A2, 0x0000, 0x81000109ull, 3328, 2548, 8487936u, 0x40000, 8, 2},
    {16, u"VD12300C", 0x132B, 0x0000, 0x81042449ull, 4048, 3040, 24628224u, 0x80000, 12, 3},
    {17, u"VD12300C(USB2.0)", 0x132C, 0x0000, 0x81042509ull, 4048, 3040, 24628224u, 0x40000, 12, 3},
    {18, u"VD11600CA", 0x1390, 0x0000, 0x81000049ull, 3840, 3040, 11681792u, 0x80000, 8, 3},
    {19, u"VD11600CA(USB2.0)", 0x1391, 0x0000, 0x81000109ull, 3840, 3040, 11681792u, 0x40000, 8, 3},
    {20, u"VD16300C", 0x107C, 0x0000, 0x81001041ull, 4648, 3506, 32608160u, 0x80000, 10, 3},
    {21, u"VD16300C(USB2.0)", 0x107E, 0x0000, 0x81001101ull, 4648, 3506, 32608160u, 0x40000, 10, 3},
    {22, u"VD16300CS", 0x11C8, 0x0000, 0x81002049ull, 4640, 3506, 32552064u, 0x80000, 12, 5},
    {23, u"VD16300CS(USB2.0)", 0x11C9, 0x0000, 0x81002109ull, 4640, 3506, 32552064u, 0x40000, 12, 5},
    {24, u"VD18000C", 0x3018, 0x0000, 0x81000461ull, 4912, 3684, 18104000u, 0x80000, 8, 5},
    {25, u"VD18000C(USB2.0)", 0x4018, 0x0000, 0x81000521ull, 4912, 3684, 18104000u, 0x40000, 8, 5},
    {26, u"VD1300C", 0x6130, 0x0000, 0x80000001ull, 1280, 1024, 1318912u, 0x40000, 8, 3},
    {27, u"VD1200C", 0x11FC, 0x0000, 0x80000001ull, 1280, 960, 1236992u, 0x40000, 8, 2},
    {28, u"VD2100CA", 0x151B, 0x0000, 0x81000001ull, 1920, 1080, 2081792u, 0x40000, 8, 3},
    {29, u"VD3100C", 0x6310, 0x0000, 0x80000009ull, 2048, 1536, 3153920u, 0x40000, 8, 3},
    {30, u"VD5000C", 0x6510, 0x6512, 0x80000029ull, 2592, 1944, 5047040u, 0x40000, 8, 5},
    {31, u"VD5000CA", 0x137B, 0x0000, 0x81000029ull, 2592, 1944, 5047040u, 0x40000, 8, 5},
    {32, u"VD8000C", 0x6801, 0x7808, 0x80000029ull, 3264, 2448, 7998464u, 0x40000, 8, 5},
    {33, u"VD8000CA", 0x13A5, 0x0000, 0x81000009ull, 3264, 2448, 7998464u, 0x40000, 8, 3},
    {34, u"VD2800CCDM", 0x1016, 0x0000, 0x10811B44D2ull, 1938, 1460, 5675344u, 0x80000, 14, 3},
    {35, u"VD2800CCDM(USB2.0)", 0x102A, 0x0000, 0x10811B4592ull, 1938, 1460, 5675344u, 0x40000, 14, 3},
    {36, u"VD6000CCDM", 0x1012, 0x0000, 0x10811B44D2ull, 2748, 2200, 12107584u, 0x80000, 14, 2},
    {37, u"VD6000CCDM(USB2.0)", 0x1026, 0x0000, 0x10811B4592ull, 2748, 2200, 12107584u, 0x40000, 14, 2},
    {38, u"VD26000M", 0x12C1, 0x0000, 0x180872B84D9ull, 6224, 4168, 51899648u, 0x80000, 16, 3},
    {39, u"VD26000M(USB2.0)", 0x12C2, 0x0000, 0x180872B8599ull, 6224, 4168, 51899648u, 0x40000, 16, 3},
    {40, u"VD26000MP", 0x13DE, 0x0000, 0x580874B84D9ull, 6224, 4168, 51899648u, 0x80000, 16, 3},
    {41, u"VD26000MP(USB2.0)", 0x13DF, 0x0000, 0x580874B8599ull, 6224, 4168, 51899648u, 0x40000, 16, 3},
    {42, u"VD8300C", 0x12CB, 0x0000, 0x85042449ull, 3840, 2160, 16605184u, 0x80000, 12, 2},
    {43, u"VD8300C(USB2.0)", 0x12CC, 0x0000, 0x85042509ull, 3840, 2160, 16605184u, 0x40000, 12, 2},
    {44, u"VD8900C", 0x116A, 0x0000, 0x1081442449ull, 4096, 2160, 17711104u, 0x80000, 12, 2},
    {45, u"VD8900C(USB2.0)", 0x116B, 0x0000, 0x1081442509ull, 4096, 2160, 17711104u, 0x40000, 12, 2},
};

// Builds a separate table for every test, since scaling, binding and registering change a table
// for good and a record cannot be taken out again.
class BuiltinTable : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = std::make_unique<CameraModelTable>();
    RegisterBuiltinModels(*table_);
  }
  std::unique_ptr<CameraModelTable> table_;
};

TEST_F(BuiltinTable, HoldsAccessoriesThenCamerasThenNull) {
  EXPECT_EQ(table_->Count(), 46u);
  const CameraModel* const* all = table_->All();
  for (std::size_t i = 0; i < 46; ++i) {
    ASSERT_NE(all[i], nullptr) << i;
    EXPECT_EQ(all[i], table_->At(i));
  }
  // The null entry after the last record is what ends a walk through All(), and what stops Count()
  // and the lookups.
  EXPECT_EQ(all[46], nullptr);
  EXPECT_EQ(table_->At(46), nullptr);
}

TEST_F(BuiltinTable, AccessoryRecords) {
  struct Row {
    const char16_t* name;
    // Unused id slots hold 0 and are compared too, so an id that turns up in a slot meant to be
    // empty fails the test.
    std::uint16_t ids[3];
    std::uint64_t flags;
    const char* classCode;
  };
  const Row rows[] = {
      {u"LEDLightSource", {0x14D4, 0, 0}, 0x4000000000000, "LEDLIGHTSOURCE"},
      {u"FwUpdater", {0x158E, 0x00E1, 0}, 0x4000000000000, "FwUpdater"},
      {u"AAF", {0x14AD, 0, 0}, 0x2000000000000, "AAF"},
      {u"FILTERWHEEL", {0xBF10, 0, 0}, 0x100000000000, "FILTERWHEEL"},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CameraModel& m = *table_->At(i);
    EXPECT_EQ(Text(m.name), rows[i].name);
    EXPECT_EQ(m.flags, rows[i].flags);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.productIds[k], rows[i].ids[k]);
    EXPECT_STREQ(m.classCode, rows[i].classCode);
    // Accessories skip the size derivation.
    EXPECT_EQ(m.maxWidth, 0u);
    EXPECT_EQ(m.maxHeight, 0u);
    EXPECT_EQ(m.frameBufferBytes, 0u);
    EXPECT_EQ(m.usbBlockSize, 0u);
    EXPECT_EQ(m.maxBitDepth, 0u);
    EXPECT_EQ(m.previewCount, 0u);
    EXPECT_EQ(m.maxSpeed, 0u);
    EXPECT_EQ(m.pixelWidth, 0.0f);
  }
}

TEST_F(BuiltinTable, CameraRecordsMatchTheTable) {
  for (const ExpectedRecord& e : kExpected) {
    SCOPED_TRACE(e.index);
    const CameraModel* m = table_->At(e.index);
    // Stops the test here when the record is missing, as the checks below dereference the pointer.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Text(m->name), e.name);
    EXPECT_EQ(m->productIds[0], e.productId0);
    EXPECT_EQ(m->productIds[1], e.productId1);
    EXPECT_EQ(m->productIds[2], 0);
    EXPECT_EQ(m->flags, e.flags) << std::hex << m->flags;
    EXPECT_EQ(m->maxWidth, e.maxWidth);
    EXPECT_EQ(m->maxHeight, e.maxHeight);
    EXPECT_EQ(m->frameBufferBytes, e.frameBufferBytes);
    EXPECT_EQ(m->usbBlockSize, e.usbBlockSize);
    EXPECT_EQ(m->maxBitDepth, e.maxBitDepth);
    EXPECT_EQ(m->resolutionCount, e.resolutionCount);
    ASSERT_NE(m->classCode, nullptr);
    EXPECT_NE(m->classCode[0], '\0');

    // The public resolution list mirrors the table; the rest stays zero.
    for (std::uint32_t i = 0; i < kMaxResolutions; ++i) {
      if (i < m->previewCount) {
        EXPECT_EQ(m->resolutions[i].width, m->resolutionTable[i].width);
        EXPECT_EQ(m->resolutions[i].height, m->resolutionTable[i].height);
      } else {
        EXPECT_EQ(m->resolutions[i].width, 0u);
        EXPECT_EQ(m->resolutions[i].height, 0u);
      }
    }
    // Holds as long as each resolution table lists its widest entry first.
    EXPECT_EQ(m->resolutions[0].width, e.maxWidth);

    // The legacy descriptor carries the low 32 flag bits of the completed flags.
    EXPECT_EQ(m->v1.name, m->name);
    // For record 4, 0x10811B44D2 is cut to 0x811B44D2.
    EXPECT_EQ(m->v1.flags, static_cast<std::uint32_t>(e.flags));
    EXPECT_EQ(m->v1.maxSpeed, m->maxSpeed);
    EXPECT_EQ(m->v1.previewCount, m->previewCount);
    EXPECT_EQ(m->v1.stillCount, m->stillCount);
    EXPECT_EQ(m->v1.resolutions[0].width, e.maxWidth);
  }
}

TEST_F(BuiltinTable, UsbTwinsFollowTheirUsb3Record) {
  // Each index is a USB 3.0 record whose twin sits at the next index, so a record inserted into
  // the built-in list shifts the entries after it.
  const std::size_t usb3Records[] = {4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 34, 36, 38, 40, 42, 44};
  for (std::size_t i : usb3Records) {
    SCOPED_TRACE(i);
    const CameraModel& a = *table_->At(i);
    const CameraModel& b = *table_->At(i + 1);
    EXPECT_TRUE(a.flags & mf::kUsb30);
    EXPECT_FALSE(a.flags & mf::kUsb30Over20);
    EXPECT_FALSE(b.flags & mf::kUsb30);
    EXPECT_TRUE(b.flags & mf::kUsb30Over20);
    // With both link bits masked out the flags must agree, so a model keeps the same feature flags
    // over either connection.
    EXPECT_EQ(a.flags & ~(mf::kUsb30 | mf::kUsb30Over20), b.flags & ~(mf::kUsb30 | mf::kUsb30Over20));
    EXPECT_EQ(Text(b.name), Text(a.name) + u"(USB2.0)");
    EXPECT_NE(a.productIds[0], b.productIds[0]);
    // The twins share a class code, so FindByClassCode gives the USB 3.0 record, which comes first
    // in the table; the product id is what tells the two apart.
    EXPECT_STREQ(a.classCode, b.classCode);
    EXPECT_EQ(a.frameBufferBytes, b.frameBufferBytes);
    EXPECT_EQ(a.expoMax, b.expoMax);
    EXPECT_EQ(a.gainMax, b.gainMax);
  }
}

TEST_F(BuiltinTable, OnlyCcdRecordsGainGlobalShutter) {
  for (std::size_t i = 4; i < 46; ++i) {
    const CameraModel& m = *table_->At(i);
    // Records 4, 5 and 34 to 37 are the CCD models. Global shutter is asserted for these alone;
    // nothing is claimed about that flag on the other cameras.
    const bool ccd = i == 4 || i == 5 || (i >= 34 && i <= 37);
    EXPECT_EQ((m.flags & mf::kCcdProgressive) != 0, ccd) << i;
    if (ccd) {
      EXPECT_TRUE(m.flags & mf::kGlobalShutter) << i;
    }
    // Every record with frame memory already carries bit 24.
    if (m.flags & mf::kDdr) {
      EXPECT_TRUE(m.flags & mf::kNoUsageMonitor) << i;
    }
  }
}

TEST_F(BuiltinTable, DisplayNamesAreDistinct) {
  for (std::size_t i = 0; i < 46; ++i) {
    // Starting at i + 1 compares each pair once, 46 x 45 / 2 = 1035 pairs. Class codes could not
    // be held to this rule, as twins share them.
    for (std::size_t k = i + 1; k < 46; ++k) EXPECT_NE(Text(table_->At(i)->name), Text(table_->At(k)->name)) << i << " " << k;
  }
}

TEST_F(BuiltinTable, CommonAndPerRecordValues) {
  for (std::size_t i = 4; i < 46; ++i) {
    SCOPED_TRACE(i);
    const CameraModel& m = *table_->At(i);
    EXPECT_EQ(m.one, 1);
    EXPECT_EQ(m.constant8000, 8000);
    EXPECT_EQ(m.fieldCount, 1);
    EXPECT_EQ(m.aeStep, 3u);
    EXPECT_EQ(m.lowPowerExposure, 0u);
    EXPECT_EQ(m.fanOffAtClose, 1);
    EXPECT_EQ(m.denoiseDefault, 0);
    EXPECT_EQ(m.denoiseMax, 100);
    // A camera starts at its highest speed level, so a change of maxSpeed in a record has to
    // change the default with it.
    EXPECT_EQ(m.speedDefault, m.maxSpeed);
    EXPECT_EQ(m.sharpenDefault, 0);
    EXPECT_EQ(m.sharpenMax, 500);
    EXPECT_EQ(m.hdrK, 1);
    EXPECT_EQ(m.tecTargetDefault, 100);
    EXPECT_EQ(m.tecTargetMin, -500);
    EXPECT_EQ(m.tecTargetMax, 400);
    EXPECT_EQ(m.triggerWaitK, 102);
    EXPECT_EQ(m.triggerWaitC, 4000);
    EXPECT_EQ(m.exposureTable, nullptr);
    EXPECT_EQ(m.gainMin, 100);
    EXPECT_EQ(m.pixelWidth, m.pixelHeight);

    const bool ccd = i == 4 || i == 5 || (i >= 34 && i <= 37);
    EXPECT_EQ(m.defaultPixelFormat, ccd ? 3 : 0);
    EXPECT_EQ(m.conversionGainDefault, (i >= 38 && i <= 43) ? 1 : 0);
    EXPECT_EQ(m.blackLevel, (i == 40 || i == 41) ? 1 : 0);

    // Colour records carry a matrix whose rows sum to 1; monochrome ones none.
    const bool mono = (m.flags & mf::kMono) != 0;
    EXPECT_EQ(m.colour, mono ? 0 : 1);
    EXPECT_EQ(m.bayer == BayerOrder::None, mono);
    // The matrix is stored row by row, so row r starts at element 3 x r. The tolerance leaves room
    // for coefficients that are written with a limited number of decimals.
    for (int r = 0; r < 3; ++r) {
      const double sum = m.colourMatrix[3 * r] + m.colourMatrix[3 * r + 1] + m.colourMatrix[3 * r + 2];
      EXPECT_NEAR(sum, mono ? 0.0 : 1.0, 1e-5) << "row " << r;
    }
  }
  const CameraModel& ccd = *table_->At(34);
  // Both 16-bit halves hold 106, the same value as the default checked next.
  EXPECT_EQ(ccd.tecVoltageRange, 106u | (106u << 16));
  EXPECT_EQ(ccd.tecVoltageDefault, 106);
  EXPECT_EQ(ccd.fanSpeedDefault, 4);
  EXPECT_EQ(ccd.tecOnDefault, 1);
  // 3600000000 is above the signed 32-bit maximum of 2147483647, so the field has to stay
  // unsigned.
  EXPECT_EQ(ccd.expoMax, 3600000000u);
  EXPECT_EQ(table_->At(38)->heaterDefault, 4);
  EXPECT_EQ(table_->At(41)->heaterDefault, 2);
  EXPECT_EQ(table_->At(41)->heaterMax, 4);
  EXPECT_EQ(table_->At(41)->tecVoltageRange, 61u | (61u << 16));
  EXPECT_EQ(table_->At(29)->defaultResolution, 1);
  EXPECT_EQ(table_->At(30)->defaultResolution, 1);
  EXPECT_EQ(table_->At(32)->defaultResolution, 2);
  EXPECT_EQ(table_->At(8)->binSkipDefault, 1);
  EXPECT_EQ(table_->At(10)->binSkipDefault, 0);
  EXPECT_EQ(table_->At(6)->wbGain[0], 507);
  EXPECT_DOUBLE_EQ(table_->At(6)->colourMatrix[0], 1.522808);
  EXPECT_DOUBLE_EQ(table_->At(44)->colourMatrix[8], 1.466437);
  EXPECT_FLOAT_EQ(table_->At(4)->pixelWidth, 6.45f);
  EXPECT_EQ(table_->At(22)->resolutionTable[3].rate, 22u);
  EXPECT_EQ(table_->At(20)->resolutionTable[2].ratioNumerator, 3u);
}

TEST_F(BuiltinTable, LookupByProductIdIsFirstMatchInTableOrder) {
  struct Case {
    std::uint16_t id;
    std::ptrdiff_t index;  // -1: none
  };
  // Records 1, 30 and 32 answer to two ids each. Id 0 must find nothing although record 0 has
  // empty slots that hold 0, and 0x9999 belongs to no record.
  const Case cases[] = {
      {0x14D4, 0}, {0x00E1, 1}, {0x158E, 1}, {0xBF10, 3}, {0x101A, 4}, {0x102E, 5},
      {0x6512, 30}, {0x6510, 30}, {0x7808, 32}, {0x116B, 45}, {0x0000, -1}, {0x9999, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const CameraModel* m = table_->FindByProductId(c.id);
    if (c.index < 0) {
      EXPECT_EQ(m, nullptr);
    } else {
      EXPECT_EQ(m, table_->At(static_cast<std::size_t>(c.index)));
    }
  }

  // A later record with the same product id never wins.
  CameraModel dup{};
  dup.name = u"Duplicate";
  dup.classCode = "DUP";
  dup.flags = mf::kNoImage;
  dup.productIds[0] = 0x101A;
  // The duplicate lands at index 46 and shares id 0x101A with record 4; the scan from the front
  // meets record 4 first.
  ASSERT_NE(table_->Register(dup, ModelFamily::None), nullptr);
  EXPECT_EQ(table_->FindByProductId(0x101A), table_->At(4));

  EXPECT_EQ(table_->FindByClassCode("FILTERWHEEL"), table_->At(3));
  // Class codes are compared exactly, case included.
  EXPECT_EQ(table_->FindByClassCode("filterwheel"), nullptr);
}

TEST_F(BuiltinTable, UsbBlockSizeScaling) {
  // Reads the sizes anew on each call, so a snapshot taken earlier can be compared with the
  // present state.
  auto blocks = [&] {
    std::vector<std::uint32_t> v;
    for (std::size_t i = 0; i < table_->Count(); ++i) v.push_back(table_->At(i)->usbBlockSize);
    return v;
  };
  const std::vector<std::uint32_t> before = blocks();
  // 9 and 1001 lie just outside the accepted range of 10 to 1000; 100 lies inside it but means no
  // change.
  for (std::uint32_t ignored : {100u, 0u, 5u, 9u, 1001u, 5000u}) {
    EXPECT_EQ(table_->ScaleUsbBlockSizes(ignored), 0u) << ignored;
    EXPECT_EQ(blocks(), before);
  }

  // 50 halves a USB 2 record's block size (a multiple of 512) and a USB 3 one's.
  EXPECT_EQ(table_->ScaleUsbBlockSizes(50), 42u);
  EXPECT_EQ(table_->At(5)->usbBlockSize, 0x20000u);
  EXPECT_EQ(table_->At(26)->usbBlockSize, 0x20000u);
  EXPECT_EQ(table_->At(4)->usbBlockSize, 0x40000u);
  // Block size 0 stays 0 at any percentage, which is why the call above counted 42 records, the
  // cameras alone.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(table_->At(i)->usbBlockSize, 0u) << i;

  // Applied again, to the sizes as they now stand; rounded up to whole units.
  table_->ScaleUsbBlockSizes(33);
  EXPECT_EQ(table_->At(5)->usbBlockSize, 43520u);  // 0x20000 x 33 / 100 = 43253 -> 85 x 512
  EXPECT_EQ(table_->At(4)->usbBlockSize, 87040u);  // 0x40000 x 33 / 100 = 86507 -> 85 x 1024
}

TEST_F(BuiltinTable, UsbBlockSizeScalingSkipsBackEndAndUnnamedRecords) {
  static const ResolutionEntry res[] = {{2048, 1536, 0, 1, 1}};
  CameraModel gige{};
  gige.name = u"GigE camera";
  gige.classCode = "GIGE1";
  gige.flags = 0x200000000000;  // bit 45
  gige.previewCount = 1;
  gige.resolutionTable = res;
  // Set by hand, as no block size is derived for a GigE model. With a size of 0 the scaling would
  // have nothing to change, and the check below would prove nothing.
  gige.usbBlockSize = 0x10000;
  const CameraModel* g = table_->AddRuntimeModel(gige, false);
  ASSERT_NE(g, nullptr);

  CameraModel unnamed{};
  unnamed.name = u"No class code";
  unnamed.flags = mf::kUsb30;
  unnamed.previewCount = 1;
  unnamed.resolutionTable = res;
  const CameraModel* u = table_->Register(unnamed, ModelFamily::None);
  ASSERT_NE(u, nullptr);
  // Confirms that the record has a size that would double if its missing class code did not
  // exclude it.
  ASSERT_EQ(u->usbBlockSize, 0x80000u);

  table_->ScaleUsbBlockSizes(200);
  EXPECT_EQ(g->usbBlockSize, 0x10000u);
  EXPECT_EQ(u->usbBlockSize, 0x80000u);
  // Record 5 doubles from 0x40000, which shows that the call did scale the records it applies to.
  EXPECT_EQ(table_->At(5)->usbBlockSize, 0x80000u);
}

TEST_F(BuiltinTable, FactoriesBindPerFamily) {
  // Registering the built-in records binds nothing; factories arrive only through the Bind calls.
  for (std::size_t i = 0; i < 46; ++i) EXPECT_EQ(table_->FactoryOf(table_->At(i)), nullptr) << i;

  static int calls = 0;
  // A lambda without captures converts to a plain function pointer. The test compares the stored
  // pointer and never opens a camera through it.
  const ModelFactory factory = [](UsbHost&, const char16_t*, std::unique_ptr<Implcfg>, const CameraModel*) -> BaseImpl* {
    ++calls;
    return nullptr;
  };
  // Records 4 and 5, a USB 3.0 model and its twin, form this family; CCmosCam16 below has record
  // 30 alone. ModelFamily::None is refused, so records without a family cannot be given a factory
  // as a group.
  EXPECT_EQ(table_->BindFactory(ModelFamily::CSonyCcdCam01, factory), 2u);
  EXPECT_EQ(table_->BindFactory(ModelFamily::CCmosCam16, factory), 1u);
  EXPECT_EQ(table_->BindFactory(ModelFamily::None, factory), 0u);
  EXPECT_EQ(table_->FactoryOf(table_->At(4)), factory);
  EXPECT_EQ(table_->FactoryOf(table_->At(5)), factory);
  EXPECT_EQ(table_->FactoryOf(table_->At(30)), factory);
  EXPECT_EQ(table_->FactoryOf(table_->At(6)), nullptr);
  EXPECT_EQ(table_->RecordOf(table_->At(30))->family, ModelFamily::CCmosCam16);
  EXPECT_STREQ(ModelFamilyName(table_->RecordOf(table_->At(44))->family), "CSonyCmosCam25");

  // A model that is not one of the table's records has no record and no factory.
  CameraModel outside = *table_->At(4);
  // An exact copy is still not a record, because RecordOf goes by address and not by content.
  EXPECT_EQ(table_->RecordOf(&outside), nullptr);
  EXPECT_EQ(table_->FactoryOf(&outside), nullptr);
  EXPECT_EQ(table_->FactoryOf(nullptr), nullptr);
}

TEST_F(BuiltinTable, ARecordRegisteredAfterItsFamilyBoundOpensThroughTheFamilysFactory) {
  const ModelFactory first = [](UsbHost&, const char16_t*, std::unique_ptr<Implcfg>, const CameraModel*) -> BaseImpl* {
    return nullptr;
  };
  const ModelFactory second = [](UsbHost&, const char16_t*, std::unique_ptr<Implcfg>, const CameraModel*) -> BaseImpl* {
    return nullptr;
  };
  ASSERT_EQ(table_->BindFactory(ModelFamily::CSonyCcdCam01, first), 2u);

  // A variant of a bound family's record (as a lens or simulated model is made), and one
  // of a family that has bound nothing yet.
  CameraModel variant = *table_->At(4);
  variant.name = u"VD Variant";
  variant.classCode = "VDVARIANT";
  // The variant still points at the name-independent tables of record 4; Register makes its own
  // copies of them, and the sizes already derived are kept.
  const CameraModel* late = table_->Register(variant, ModelFamily::CSonyCcdCam01);
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(table_->FactoryOf(late), first);
  variant.name = u"VD Unbound";
  variant.classCode = "VDUNBOUND";
  const CameraModel* unbound = table_->Register(variant, ModelFamily::CCmosCam16);
  ASSERT_NE(unbound, nullptr);
  EXPECT_EQ(table_->FactoryOf(unbound), nullptr);

  // Binding the family again reaches the late record too, and the other family's binding
  // reaches its own.
  EXPECT_EQ(table_->BindFactory(ModelFamily::CSonyCcdCam01, second), 3u);
  EXPECT_EQ(table_->FactoryOf(late), second);
  // The count takes in record 30 and the record registered before this binding, just as the three
  // above were records 4 and 5 and the late one.
  EXPECT_EQ(table_->BindFactory(ModelFamily::CCmosCam16, first), 2u);
  EXPECT_EQ(table_->FactoryOf(unbound), first);

  // Run-time records of the back ends stay without a factory.
  variant.name = u"VD Back End";
  variant.classCode = "VDBACKEND";
  // The variant was copied from a record with a factory, but the factory belongs to the record and
  // not to the model, and AddRuntimeModel registers under ModelFamily::None.
  const CameraModel* runtime = table_->AddRuntimeModel(variant, false);
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(table_->FactoryOf(runtime), nullptr);
}

// The result borrows classCode and res, so both must live until the model has been registered. The
// shared display name is no obstacle, as the class code alone identifies a run-time record.
CameraModel BackEndModel(const char* classCode, const ResolutionEntry* res, std::uint32_t count) {
  CameraModel m{};
  m.name = u"Back-end camera";
  m.classCode = classCode;
  m.flags = 0x8000000000000 | mf::kCmos;  // GenTL Camera Link camera
  m.previewCount = count;
  m.resolutionTable = res;
  return m;
}

TEST(ModelTableRuntime, RecordsOwnTheirTextAndTables) {
  CameraModelTable table;
  const CameraModel* added = nullptr;
  {
    // The back end's description goes away with its camera; the record must not.
    std::u16string name = u"Scope camera 7";
    std::string classCode = "SC7";
    std::vector<ResolutionEntry> res = {{5000, 4000, 10, 1, 1}};
    std::vector<ExposureRange> expo = {{10, 1000, 100}};
    CameraModel m = BackEndModel(classCode.c_str(), res.data(), 1);
    m.name = name.c_str();
    // Read with as many entries as there are preview resolutions, here one.
    m.exposureTable = expo.data();
    added = table.AddRuntimeModel(m, true);
    ASSERT_NE(added, nullptr);
    // Overwrites the sources in place with text of the same length. A record that still pointed at
    // them would show X characters or zero sizes below.
    name.assign(name.size(), u'X');
    classCode.assign(classCode.size(), 'X');
    res[0] = {};
    expo[0] = {};
  }
  EXPECT_EQ(Text(added->name), u"Scope camera 7");
  EXPECT_STREQ(added->classCode, "SC7");
  EXPECT_EQ(added->resolutionTable[0].width, 5000u);
  ASSERT_NE(added->exposureTable, nullptr);
  EXPECT_EQ(added->exposureTable[0].maximum, 1000u);
  // Completed there: HDR formats give 16 bits, and no USB block for a back-end camera.
  EXPECT_EQ(added->maxBitDepth, 16);
  // One byte a pixel in spite of highBitDepth, 20008192 bytes in all.
  EXPECT_EQ(added->frameBufferBytes, 5000u * 4000u + 8192u);
  EXPECT_EQ(added->usbBlockSize, 0u);
  EXPECT_EQ(table.FactoryOf(added), nullptr);
  EXPECT_EQ(table.RecordOf(added)->family, ModelFamily::None);

  // The same model name finds the same record; records are never duplicated.
  static const ResolutionEntry other[] = {{640, 480, 0, 1, 1}};
  // The new resolution and the other highBitDepth value are dropped; the caller gets the earlier
  // record unchanged.
  EXPECT_EQ(table.AddRuntimeModel(BackEndModel("SC7", other, 1), false), added);
  EXPECT_EQ(table.Count(), 1u);
}

TEST(ModelTableRuntime, RefusesUnsoundModels) {
  CameraModelTable table;
  static const ResolutionEntry res[] = {{640, 480, 0, 1, 1}};
  EXPECT_EQ(table.AddRuntimeModel(BackEndModel(nullptr, res, 1), false), nullptr);
  EXPECT_EQ(table.AddRuntimeModel(BackEndModel("", res, 1), false), nullptr);
  CameraModel noName = BackEndModel("N", res, 1);
  noName.name = nullptr;
  EXPECT_EQ(table.AddRuntimeModel(noName, false), nullptr);
  noName.name = u"";
  EXPECT_EQ(table.AddRuntimeModel(noName, false), nullptr);
  // res holds one entry while 17 are claimed, so the count has to be refused before the table is
  // copied.
  EXPECT_EQ(table.AddRuntimeModel(BackEndModel("TOO-MANY", res, 17), false), nullptr);
  EXPECT_EQ(table.AddRuntimeModel(BackEndModel("NO-TABLE", nullptr, 1), false), nullptr);
  // A frame whose buffer size does not fit 32 bits.
  static const ResolutionEntry huge[] = {{70000, 70000, 0, 1, 1}};
  // 70000 x 70000 = 4900000000 is above 4294967295. The checks in Insert let this model through
  // and CompleteModel refuses it when the record is already partly filled; Insert then clears the
  // record, so the index stays free.
  EXPECT_EQ(table.AddRuntimeModel(BackEndModel("HUGE", huge, 1), false), nullptr);
  // Nothing refused took a record.
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.All()[0], nullptr);
}

TEST(ModelTableRuntime, FullTableRefusesCleanly) {
  auto table = std::make_unique<CameraModelTable>();
  std::vector<std::string> codes;
  codes.reserve(kModelTableSize + 1);
  static const ResolutionEntry res[] = {{640, 480, 0, 1, 1}};
  for (std::size_t i = 0; i < kModelTableSize; ++i) {
    // Each model needs its own class code, or AddRuntimeModel would return an earlier record
    // instead of taking a new one.
    codes.push_back("M" + std::to_string(i));
    ASSERT_NE(table->AddRuntimeModel(BackEndModel(codes.back().c_str(), res, 1), false), nullptr) << i;
  }
  EXPECT_EQ(table->Count(), kModelTableSize);
  EXPECT_EQ(table->All()[kModelTableSize - 1], table->At(kModelTableSize - 1));
  EXPECT_EQ(table->All()[kModelTableSize], nullptr);  // still terminated

  // Only new models are refused, because the search by class code comes before the capacity check.
  // That is why M7 is still found below; as the eighth model added it sits at index 7.
  EXPECT_EQ(table->AddRuntimeModel(BackEndModel("ONE-MORE", res, 1), false), nullptr);
  CameraModel accessory{};
  accessory.name = u"Late accessory";
  accessory.flags = mf::kNoImage;
  // An accessory needs no resolutions but does take a record, so Register refuses it as well.
  EXPECT_EQ(table->Register(accessory, ModelFamily::None), nullptr);
  // Known models are still found.
  EXPECT_EQ(table->AddRuntimeModel(BackEndModel("M7", res, 1), false), table->At(7));
}

TEST(ModelTableRuntime, ConcurrentBackEndsShareOneRecordPerModel) {
  CameraModelTable table;
  static const ResolutionEntry res[] = {{1024, 768, 0, 1, 1}};
  constexpr int kThreads = 4;
  constexpr int kModels = 50;
  // Sized before the threads start. Each thread appends only to its own inner vector, so the
  // results need no lock.
  std::vector<std::vector<const CameraModel*>> seen(kThreads);
  std::vector<std::string> codes;
  for (int i = 0; i < kModels; ++i) codes.push_back("C" + std::to_string(i));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      // The threads add the models in the same order, which makes them meet on the same codes. The
      // factor 7 mixes lookups of codes still to come with codes already added: i = 1 asks for C7,
      // i = 8 for C6.
      for (int i = 0; i < kModels; ++i) {
        seen[t].push_back(table.AddRuntimeModel(BackEndModel(codes[i].c_str(), res, 1), false));
        // Readers walk the table while it grows.
        table.FindByClassCode(codes[(i * 7) % kModels]);
      }
    });
  }
  for (auto& th : threads) th.join();
  // 4 x 50 = 200 calls must leave 50 records.
  EXPECT_EQ(table.Count(), static_cast<std::size_t>(kModels));
  for (int i = 0; i < kModels; ++i) {
    ASSERT_NE(seen[0][i], nullptr);
    // Whichever thread came first with a model, the others must have received its record.
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][i], seen[0][i]) << i;
    EXPECT_STREQ(seen[0][i]->classCode, codes[i].c_str());
  }
}

TEST(ModelTableProcess, FilledAtLoad) {
  // This table belongs to the whole process, so the test only reads it and scales by 100; another
  // accepted percentage would change the block sizes for everything that runs afterwards.
  CameraModelTable& table = ModelTable();
  // At least 46 and not exactly, because run-time models may have been added to the shared table.
  EXPECT_GE(table.Count(), 46u);
  EXPECT_EQ(Text(table.At(0)->name), u"LEDLightSource");
  EXPECT_EQ(table.FindByProductId(0x13DF), table.At(41));
  // 100 is the configuration's "unchanged".
  EXPECT_EQ(ScaleModelUsbBlockSizes(100), 0u);
}

}  // namespace
}  // namespace vondra
