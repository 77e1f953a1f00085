// Construction and first open of the control layer: state taken from the model record,
// pixel formats from model flags and the device, and the settings read from the store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "control_test_support.h"

namespace vondra {
namespace {

using test::Rig;

// These values are set by the constructor alone: no first open has run, which is why the layer has
// no pipeline yet at the end of the first block.
TEST(ControlConstruction, ExposureAndAutoExposureDefaultsComeFromTheModel) {
  CameraModel m = test::ColourModel();
  m.expoMax = 300000;
  m.gainMax = 400;
  m.gainMin = 120;
  Rig rig(m);
  PlBase& l = *rig.layer;
  EXPECT_EQ(l.expoMin, 100u);
  EXPECT_EQ(l.expoMax, 300000u);
  EXPECT_EQ(l.expoDefault, 40000u);
  EXPECT_EQ(l.aeMaxTime, 300000u);  // min(350000, expoMax)
  EXPECT_EQ(l.aeMinTime, 100u);
  EXPECT_EQ(l.aeMaxGain, 400);      // min(500, model maximum)
  EXPECT_EQ(l.aeMinGain, 100);      // min(100, model minimum)
  EXPECT_EQ(l.videoModeTime, 40000u);
  // The trigger time starts at the longest exposure, capped at 5000000: here 300000, and for the
  // 60-second model below the cap itself.
  EXPECT_EQ(l.triggerModeTime, 300000u);
  EXPECT_FALSE(l.started);
  EXPECT_FALSE(l.HasPipeline());

  CameraModel big = test::ColourModel();
  big.expoMax = 60000000;
  Rig r2(big);
  // With a model maximum of 60000000 the fixed limits win: 350000 for auto exposure and 5000000
  // for the trigger time.
  EXPECT_EQ(r2.layer->aeMaxTime, 350000u);
  EXPECT_EQ(r2.layer->triggerModeTime, 5000000u);

  // A per-resolution table wins over the single triple.
  static const ExposureRange table[2] = {{50, 1000000, 20000}, {30, 500000, 10000}};
  CameraModel perRes = test::ColourModel();
  // The model keeps a pointer to the table, hence the static array. Entries are minimum, maximum
  // and default, indexed by resolution.
  perRes.exposureTable = table;
  // The second entry is used because the layer starts at the model's default resolution, giving 30
  // and 500000 instead of the model's 100 and 2000000.
  perRes.defaultResolution = 1;
  Rig r3(perRes);
  EXPECT_EQ(r3.layer->resolution, 1);
  EXPECT_EQ(r3.layer->expoMin, 30u);
  EXPECT_EQ(r3.layer->expoMax, 500000u);
}

// One row: the format flags of a model and its default format index, then the index and the number
// of formats the layer should end up with.
struct FormatCase {
  std::uint64_t flags;
  std::uint8_t modelDefault;
  std::uint8_t expectedFormat;
  std::uint8_t expectedCount;
};

class ControlFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ControlFormats, MarksFromModelFlagsAndTheDefaultOrLowestMarked) {
  const FormatCase c = GetParam();
  CameraModel m = test::ColourModel();
  // Replaces the base model's flags, so the RAW8 and RAW12 it carries do not add marks to a row.
  m.flags = model_flag::kCmos | c.flags;
  m.defaultPixelFormat = c.modelDefault;
  Rig rig(m);
  EXPECT_EQ(rig.layer->pixelFormat, c.expectedFormat);
  EXPECT_EQ(rig.layer->formatCount, c.expectedCount);
}

// The default is taken when it is marked, otherwise the lowest marked index. With no format flag
// the result is format 0 with a count of 0, even though the default says 3.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlFormats,
    ::testing::Values(FormatCase{model_flag::kRaw8 | model_flag::kRaw12, 2, 2, 2},
                      FormatCase{model_flag::kRaw8 | model_flag::kRaw12, 4, 0, 2},   // default not marked
                      FormatCase{model_flag::kRaw12 | model_flag::kRaw16, 0, 2, 2},  // lowest marked
                      FormatCase{model_flag::kRaw10Pack | model_flag::kRaw11, 25, 13, 2},
                      FormatCase{model_flag::kRgb888 | model_flag::kUyvy | model_flag::kGmcy12, 8, 8, 3},
                      FormatCase{0, 3, 0, 0}));

TEST(ControlConstruction, TheDeviceListAddsFormatsAndCanMakeTheDefaultCurrent) {
  CameraModel m = test::ColourModel();
  m.flags = model_flag::kCmos | model_flag::kRaw8;
  m.defaultPixelFormat = 4;  // RAW16: not among the model's marks
  Rig rig(m);
  EXPECT_EQ(rig.layer->pixelFormat, 0);
  rig.cam.pixelFormats = {4, 2, 42};  // 42 is no format: ignored
  // Indices 4 and 2 join the model's own 0, which makes three. The default of 4 is now marked and
  // so becomes the current format in place of 0.
  rig.layer->PlbFirstOpen1();
  EXPECT_EQ(rig.layer->pixelFormat, 4);
  EXPECT_EQ(rig.layer->formatCount, 3);
  EXPECT_TRUE(rig.layer->formatSupported[2]);
}

TEST(ControlConstruction, BlackLevelDefaultIsScaledToTheRawDepth) {
  struct Case {
    std::uint64_t flags;
    std::uint16_t expected;
  };
  // The level is for 8 bits and moves up by the extra depth: RAW12 gives 5 << 4 = 80 and RAW16 5
  // << 8 = 1280. In the last two rows the shifts add up: 2 + 3 gives 160 and 2 + 4 gives 320.
  for (const Case c : {Case{0, 5}, Case{model_flag::kRaw10, 20}, Case{model_flag::kRaw12, 80},
                       Case{model_flag::kRaw14, 320}, Case{model_flag::kRaw16, 1280},
                       Case{model_flag::kRaw10 | model_flag::kRaw11, 160},
                       Case{model_flag::kRaw10Pack | model_flag::kRaw12, 320}}) {
    CameraModel m = test::ColourModel();
    m.flags = model_flag::kCmos | model_flag::kRaw8 | model_flag::kBlackLevel | c.flags;
    m.blackLevel = 5;
    // Building the layer is enough; the level is scaled in the constructor.
    Rig rig(m);
    EXPECT_EQ(rig.layer->blackLevel, c.expected) << std::hex << c.flags;
  }
  CameraModel none = test::ColourModel();
  none.blackLevel = 5;  // without the black-level flag the level stays 0
  Rig rig(none);
  EXPECT_EQ(rig.layer->blackLevel, 0);
}

TEST(ControlConstruction, IspModelsWithANonZeroBiasListShiftTheirDefects) {
  CameraModel m = test::ColourModel();
  m.flags |= model_flag::kIsp;
  struct Case {
    std::vector<std::uint16_t> list;
    bool expected;
  };
  // The list needs at least two entries and one that is not zero: a lone 3 does not count, nor
  // does a pair of zeros.
  for (const Case& c : {Case{{}, false}, Case{{3}, false}, Case{{0, 0}, false}, Case{{0, 2}, true}}) {
    Rig rig(m);
    // The list has to be in place before the first open, which is where the layer asks the device
    // for it.
    rig.cam.biasList = c.list;
    rig.layer->PlbFirstOpen1();
    EXPECT_EQ(rig.layer->hasDefectOffsets, c.expected) << c.list.size();
  }
}

TEST(ControlFirstOpen, StoredSettingsAreReadWithTheirRanges) {
  CameraModel m = test::ColourModel();
  m.flags |= model_flag::kFan | model_flag::kBlackLevel | model_flag::kHeater | model_flag::kBinSkip;
  m.maxFanSpeed = 3;
  m.heaterMax = 10;
  struct Case {
    std::string binning;
    std::uint8_t expected;
  };
  // 133 is 128 + 5 and comes back as 128 + 1, while a plain 5 is kept. 9, 0 and text that is no
  // number all fall back to 1.
  for (const Case& c : {Case{"133", 129}, Case{"9", 1}, Case{"5", 5}, Case{"0", 1}, Case{"x", 1}}) {
    // A fresh store for each row, filled before the layer opens, because the settings are read
    // during the open.
    auto store = test::MemoryStore();
    store->PutText("Binning", c.binning);
    store->PutUInt("Fan", 9);            // above the model maximum: clamped
    store->PutUInt("BlackLevel", 4000);  // RAW12 model: at most 496
    store->PutUInt("Heat", 7);
    // The layer keeps this value as its speed; 2 is within the model's maximum of 3.
    store->PutUInt("FrameRate", 2);
    // Zero is below the smallest radius and is raised to 1.
    store->PutUInt("UsmRadius", 0);
    // Selects the second resolution, so the pipeline is created at 640 x 480 rather than at the
    // model's full size.
    store->PutUInt("PreviewSize", 1);
    Rig rig(m, std::move(store));
    rig.Open();
    EXPECT_EQ(rig.layer->binning, c.expected) << c.binning;
    EXPECT_EQ(rig.layer->fanSpeed, 3);
    EXPECT_EQ(rig.layer->blackLevel, 496);
    EXPECT_EQ(rig.layer->heaterLevel, 7);
    EXPECT_EQ(rig.layer->speed, 2);
    EXPECT_EQ(rig.layer->usmRadius, 1);
    EXPECT_EQ(rig.layer->resolution, 1);
    ASSERT_TRUE(rig.layer->HasPipeline());
    rig.OnPipeline([](auto& p) {
      EXPECT_EQ(p.width, 640);
      EXPECT_EQ(p.height, 480);
    });
  }
}

TEST(ControlFirstOpen, StoredPixelFormatIsTakenOnlyWhenSupportedAndAllowed) {
  struct Case {
    std::vector<std::uint32_t> excluded;
    std::string key;
    std::uint8_t stored;
    std::uint8_t expected;
  };
  // Format 2 is marked by the model and is taken; 4 is not, so the layer stays at 0. With an
  // exclusion list the value is read from PixelFormat0, and there 2 is refused once the device
  // excludes it.
  for (const Case& c : {Case{{}, "PixelFormat", 2, 2}, Case{{}, "PixelFormat", 4, 0},
                        Case{{9}, "PixelFormat0", 2, 2}, Case{{2}, "PixelFormat0", 2, 0}}) {
    auto store = test::MemoryStore();
    store->PutUChar(c.key.c_str(), c.stored);
    Rig rig(test::ColourModel(), std::move(store));
    rig.cam.excludedFormats = c.excluded;
    rig.Open();
    EXPECT_EQ(rig.layer->pixelFormat, c.expected) << c.key << " " << int{c.stored};
  }
}

TEST(ControlFirstOpen, ModeTimesAreTakenOnlyInsideTheExposureRange) {
  CameraModel m = test::ColourModel();
  m.flags |= model_flag::kTriggerSoftware;
  auto store = test::MemoryStore();
  store->PutUInt("VideoModeTime", 50);  // below expoMin: ignored
  // The two times are treated differently: a video time below the minimum is dropped and the
  // default of 40000 stays, while a trigger time above the maximum is cut down to it.
  store->PutUInt("TriggerModeTime", 9000000);
  Rig rig(m, std::move(store));
  rig.Open();
  EXPECT_EQ(rig.layer->videoModeTime, 40000u);
  EXPECT_EQ(rig.layer->triggerModeTime, 2000000u);  // clamped to expoMax
  rig.store->PutUInt("VideoModeTime", 70000);
  std::uint32_t v = 1;
  // Reads the store again after the open. False asks for the video time, and the result goes into
  // v without touching the layer's own field.
  EXPECT_TRUE(rig.layer->LoadModeTimes(false, v));
  EXPECT_EQ(v, 70000u);
  // ReapplyModeTime sets the mode's time.
  rig.layer->videoModeTime = v;
  EXPECT_EQ(rig.layer->ReapplyModeTime(), S_OK);
  EXPECT_EQ(rig.layer->GetExpoTime(), 70000u);
}

TEST(ControlFirstOpen, WithoutAStoreSourceNothingIsReadOrWritten) {
  Rig rig(test::ColourModel(), test::NoStore());
  rig.Open();
  EXPECT_TRUE(rig.layer->HasPipeline());
  EXPECT_EQ(rig.layer->binning, 1);
  // Flushing must also cope with a store that has no source: nothing is written and no tree comes
  // into being.
  rig.layer->FlushCfg();
  EXPECT_FALSE(rig.store->hasTree());
}

TEST(ControlFirstOpen, FlushCfgWritesTheLayerAndPipelineSettings) {
  CameraModel m = test::ColourModel();
  m.flags |= model_flag::kFan | model_flag::kBlackLevel;
  m.maxFanSpeed = 3;
  Rig rig(m);
  rig.Open();
  // The fields are set directly, without their setters, so the values can reach the store just
  // through FlushCfg.
  rig.layer->fanSpeed = 2;
  rig.layer->blackLevel = 40;
  rig.layer->SetExpoTime(23456);
  const std::uint16_t levels[3] = {11, 12, 13};
  // The levels belong to the current pixel format, index 0 here, which gives the keys ending in 0.
  rig.layer->PutBlackBalance(levels);
  rig.layer->FlushCfg();
  EXPECT_EQ(test::StoredText(*rig.store, "Fan"), "2");
  EXPECT_EQ(test::StoredText(*rig.store, "BlackLevel"), "40");
  EXPECT_EQ(test::StoredText(*rig.store, "ExposureTime"), "23456");
  EXPECT_EQ(test::StoredText(*rig.store, "BBR0"), "11");
  EXPECT_EQ(test::StoredText(*rig.store, "BBB0"), "13");
  // A new layer on the same store starts where this one stopped.
  PlBase again(&rig.model, rig.store.get(), &rig.cam, rig.config);
  // The same two steps in the same order as Rig::Open, since this layer is made by hand on the
  // rig's store and device.
  again.PlbFirstOpen1();
  again.PlbFirstOpen2();
  EXPECT_EQ(again.fanSpeed, 2);
  EXPECT_EQ(again.GetExpoTime(), 23456u);
  // The rig's helper reaches just its own layer, so the pipeline is entered directly and the
  // callback must return a result. Index 1 is green, the second of the three levels written.
  again.WithPipeline([](auto& p) {
    EXPECT_EQ(PL_Settings(p).blackLevel[1], 12);
    return S_OK;
  });
}

}  // namespace
}  // namespace vondra
