/*
 * Pins the settings record from three sides: its byte layout, the values a new pipeline gives it,
 * and the key texts a save writes back. Data enters as store keys, or as a ready record in the
 * parameters, and PL_New turns it into the pipeline's own record with defaults filled in and bad
 * values clamped or replaced. Tests read that record through SettingsCopy, and PL_SaveCfg turns it
 * back into store text. The model and the store's white balance mode decide which keys apply and
 * what the white balance fields mean. Every test builds its own services, so the tests can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include "pipeline/pipeline.h"
#include "pipeline/pipeline_config.h"
#include "test_support.h"

namespace vondra {
namespace {

using test::FakeServices;
using test::ParamsFixture;

// Writes the value at the given byte offset, lowest byte first, whatever the host's byte order.
// The cast to 64 bits extends the sign of negative values, so an int32 of -7 gives F9 FF FF FF.
// The caller picks V to match the field's width, since sizeof(V) sets how many bytes are
// overwritten.
template <class V>
void PutLe(std::uint8_t* bytes, std::size_t offset, V value) {
  for (std::size_t i = 0; i < sizeof(V); ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
  }
}

// The record must be the bytes 256..447 of the 520-byte camera preset. The expected
// image is built from the preset's own offsets, the record from its field names.
TEST(SettingsRecord, BytesAreThoseOfThePresetItem) {
  // Neighbouring fields mostly get different values, so two fields swapped in the struct show up
  // as differing bytes. A new field needs a line here and a matching one in the preset image
  // below.
  PipelineSettings r{};
  r.enableMask = 0xA1;
  r.aeTarget = 0xB2;
  r.expoGain = 0x1234;
  r.aeEnable = 2;
  r.expoTime = 0x01020304;
  r.hue = -7;
  r.saturation = 200;
  r.brightness = -255;
  r.contrast = 33;
  r.gamma = 150;
  r.monochrome = 1;
  r.aePercent = 99;
  r.videoDemosaic = 3;
  r.stillDemosaic = 4;
  r.mirrorDirection = 2;
  r.antiShutter = 1;
  r.defectT1 = 55;
  r.defectT2 = 66;
  r.wbTemp = 0x00A00070;  // RGB-gain mode: red 0x70, green 0xA0
  r.wbTint = 0x90;        // blue
  const std::uint8_t low[4] = {1, 2, 3, 4}, high[4] = {250, 251, 252, 253};
  std::memcpy(r.levelLow, low, 4);
  std::memcpy(r.levelHigh, high, 4);
  r.aeRectRel = {1, 2, 3, 4};
  r.awbRectRel = {5, 6, 7, 8};
  r.vignetEnable = 1;
  r.expoTimeDamp = 999;
  r.vignetAmount = -12.5;
  r.vignetMidpoint = 0.2;
  r.lightFrequency = 1;
  r.expoGainDamp = 777;
  r.flags = 0x4321;
  r.abbRectRel = {9, 10, 11, 12};
  r.blackLevel[0] = 100;
  r.blackLevel[1] = 200;
  r.blackLevel[2] = 300;
  r.aePolicy = 3;
  r.aeThreshold = 15;
  r.aeThldTrigger = 64;
  r.pseudoStart = 0x80112233;
  r.pseudoEnd = 0x80445566;
  r.pseudoEnable = -1;
  r.awbContinuous = -30;

  std::uint8_t preset[520] = {};
  PutLe<std::uint8_t>(preset, 256, 0xA1);
  PutLe<std::uint8_t>(preset, 257, 0xB2);
  PutLe<std::uint16_t>(preset, 258, 0x1234);
  PutLe<std::uint32_t>(preset, 260, 2);
  PutLe<std::uint32_t>(preset, 264, 0x01020304);
  PutLe<std::int32_t>(preset, 268, -7);
  PutLe<std::int32_t>(preset, 272, 200);
  PutLe<std::int32_t>(preset, 276, -255);
  PutLe<std::int32_t>(preset, 280, 33);
  PutLe<std::int32_t>(preset, 284, 150);
  // Eight one-byte fields at 288 to 295, in preset order: monochrome, aePercent, the video and
  // still demosaic methods, mirrorDirection, antiShutter and the two defect thresholds. The order
  // differs from that of the assignments above.
  const std::uint8_t bytes288[8] = {1, 99, 3, 4, 2, 1, 55, 66};
  std::memcpy(preset + 288, bytes288, 8);
  // The record packs red and green into one 32-bit wbTemp, red in the low half. Stored
  // little-endian, 0x00A00070 is 70 00 A0 00, which are the preset's two 16-bit gains at 296 and
  // 298.
  PutLe<std::uint16_t>(preset, 296, 0x70);  // red gain
  PutLe<std::uint16_t>(preset, 298, 0xA0);  // green gain
  PutLe<std::uint32_t>(preset, 300, 0x90);  // blue gain
  std::memcpy(preset + 304, low, 4);
  std::memcpy(preset + 308, high, 4);
  for (int i = 0; i < 4; ++i) PutLe<std::int32_t>(preset, 312 + 4 * i, 1 + i);
  for (int i = 0; i < 4; ++i) PutLe<std::int32_t>(preset, 328 + 4 * i, 5 + i);
  PutLe<std::uint8_t>(preset, 344, 1);  // one of the pipeline bytes copied unchanged
  PutLe<std::uint16_t>(preset, 346, 999);
  double amount = -12.5, midpoint = 0.2;
  std::memcpy(preset + 352, &amount, 8);
  std::memcpy(preset + 360, &midpoint, 8);
  PutLe<std::uint8_t>(preset, 368, 1);
  PutLe<std::uint16_t>(preset, 370, 777);
  PutLe<std::uint32_t>(preset, 372, 0x4321);
  for (int i = 0; i < 4; ++i) PutLe<std::int32_t>(preset, 376 + 4 * i, 9 + i);
  PutLe<std::uint16_t>(preset, 392, 100);
  PutLe<std::uint16_t>(preset, 394, 200);
  PutLe<std::uint16_t>(preset, 396, 300);
  PutLe<std::uint8_t>(preset, 400, 3);
  PutLe<std::uint32_t>(preset, 408, 15);
  PutLe<std::uint32_t>(preset, 412, 64);
  PutLe<std::uint32_t>(preset, 424, 0x80112233);
  PutLe<std::uint32_t>(preset, 428, 0x80445566);
  PutLe<std::uint8_t>(preset, 432, 0xFF);
  PutLe<std::int32_t>(preset, 436, -30);

  // Bytes 256 to 447 make 192. The comparison covers gaps between fields as well: offsets never
  // written above, such as 345 or 398, are zero in the image and must be zero in the record.
  std::uint8_t record[192];
  std::memcpy(record, &r, sizeof record);
  for (std::size_t i = 0; i < sizeof record; ++i) {
    EXPECT_EQ(record[i], preset[256 + i]) << "record byte " << i << " (preset byte " << 256 + i << ")";
  }
}

// One model variant and the flags word an empty store must give for it. The expected words share
// the base 0x1100. Conversion gain 1 adds 0x40, 2 adds 0x200 and 3 adds both, so 3 gives 0x1340;
// low noise adds 0x4000.
struct ModelCase {
  const char* name;
  std::uint64_t flags;
  std::uint8_t defaultConversionGain;
  std::uint8_t defaultLowNoise;
  std::uint32_t expectedFlags;
};

// What an empty store gives: the table's defaults, byte for byte, with the model's
// conversion-gain and low-noise bits.
TEST(SettingsRecord, EmptyStoreGivesTheDefaults) {
  const ModelCase cases[] = {
      {"plain", 0, 0, 0, 0x1100},
      {"cg 1", model_flags::kConversionGain, 1, 0, 0x1140},
      {"cg 2", model_flags::kConversionGain | model_flags::kConversionGainHdr, 2, 0, 0x1300},
      {"cg 3", model_flags::kConversionGain, 3, 0, 0x1340},
      // Loading also takes the conversion gain of models with only the HDR bit.
      {"hdr cg 1", model_flags::kConversionGainHdr, 1, 0, 0x1140},
      {"low noise on", model_flags::kLowNoise, 0, 1, 0x5100},
      {"low noise off", model_flags::kLowNoise, 0, 0, 0x1100},
  };
  for (const ModelCase& c : cases) {
    // Both white balance modes run for every model, because the same two fields hold temperature
    // and tint in one mode and packed gains in the other. The rest of the expected record does not
    // depend on the mode.
    for (bool tempTint : {true, false}) {
      FakeServices services;
      MemorySettingsStore store(MemorySettingsStore::Options{.tempTintMode = tempTint, .autoExposureDefault = false});
      PipelineModel model = test::ColourModel();
      model.flags = c.flags;
      model.defaultConversionGain = c.defaultConversionGain;
      model.defaultLowNoise = c.defaultLowNoise;
      model.defaultAntiShutter = 1;
      model.gainDefault = 250;
      ParamsFixture f(model, &services, &store);
      // Device support is switched on so that the model's antiShutter default of 1 reaches the
      // record; the expected value below relies on it.
      f.params.antiShutterSupported = 1;
      PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
      ASSERT_TRUE(p);

      // Fields not named below are expected to be zero, and the memcmp further down checks them
      // along with any padding. A new field with a nonzero default must therefore be added here.
      PipelineSettings e{};
      e.enableMask = 255;
      e.aeTarget = 120;
      e.expoGain = 250;
      e.aeEnable = 0;
      e.expoTime = 40000;
      e.saturation = 128;
      e.gamma = 100;
      e.antiShutter = 1;
      // Neutral gains are 128 per channel: 0x00800080 holds red and green, and wbTint holds blue.
      e.wbTemp = tempTint ? 6503 : 0x00800080;
      e.wbTint = tempTint ? 1000 : 128;
      for (int i = 0; i < 4; ++i) e.levelHigh[i] = 255;
      // Rectangle edges count in ten-millionths of the image side, so 4000000 to 6000000 is the
      // middle fifth in both directions.
      e.aeRectRel = e.awbRectRel = e.abbRectRel = Rect32{4000000, 4000000, 6000000, 6000000};
      e.vignetMidpoint = 0.125;
      e.lightFrequency = 2;
      e.flags = c.expectedFlags;
      e.aePolicy = 1;
      e.aeThreshold = 5;
      e.aeThldTrigger = 5;
      const PipelineSettings got = p->SettingsCopy();
      EXPECT_EQ(std::memcmp(&got, &e, sizeof e), 0) << c.name << (tempTint ? " temp/tint" : " rgb");
      EXPECT_EQ(p->SettingsCopy().flags, c.expectedFlags) << c.name;
      // These working values live outside the record and must be seeded from it at creation: the
      // current threshold from aeThreshold, the reported time and gain from expoTime and expoGain.
      EXPECT_EQ(p->aeCurThreshold, 5u);
      EXPECT_EQ(p->reportedTime, 40000u);
      EXPECT_EQ(p->reportedGain, 250);
      EXPECT_TRUE(store.Tree().empty()) << "loading writes nothing";
    }
  }
}

// Covers defaults that come from the model or the store's options instead of a fixed table. Here
// aePolicy is 0, where the colour model of the previous test got 1.
TEST(SettingsRecord, DefaultsFollowTheModel) {
  FakeServices services;
  MemorySettingsStore store;
  PipelineModel model = test::MonoModel();
  model.gainMin = model.gainMax = 100;  // no gain control
  ParamsFixture f(model, &services, &store);
  PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->SettingsCopy().monochrome, 1);
  EXPECT_EQ(p->SettingsCopy().aePolicy, 0);
  EXPECT_EQ(p->SettingsCopy().aeEnable, 1u) << "the store's auto-exposure default";
  EXPECT_EQ(p->SettingsCopy().antiShutter, 0) << "kept only when the device supports it";
}

using Keys = std::map<std::string, std::string>;

// One pipeline per store text, for the load rules.
struct Loaded {
  // Members are destroyed in reverse order, so the pipeline goes first while the store, services
  // and fixture it was built from still exist. Keep the pipeline declared last.
  FakeServices services;
  MemorySettingsStore store;
  std::unique_ptr<ParamsFixture> fixture;
  PipelinePtr<std::uint8_t> pipeline;

  // Mode and keys have to be in the store before PL_New runs, because loading happens during
  // creation. A key added to the tree afterwards would not affect this pipeline's record.
  explicit Loaded(const std::map<std::string, std::string>& keys, const PipelineModel& model = test::ColourModel(),
                  bool tempTint = true) {
    store.Settings().tempTintMode = tempTint;
    for (const auto& [key, value] : keys) store.Tree()[key] = value;
    fixture = std::make_unique<ParamsFixture>(model, &services, &store);
    pipeline.reset(PL_New<std::uint8_t>(fixture->params));
  }
  // Returns the record by value, so it stays valid when called on a temporary Loaded, as the
  // one-line checks below do.
  PipelineSettings s() const { return pipeline->SettingsCopy(); }
};

// Two rules apply to numbers out of range. Choices fall back to their default, so demosaic 5 gives
// 0 while 4 is kept, and aePercent 100 gives 0 while 99 is kept. Quantities move to the nearest
// limit, so gamma 500 gives 180 and a target of 5 gives 16. Text that does not convert also gives
// the default.
TEST(SettingsRecord, LoadClampsOutOfRangeValues) {
  EXPECT_EQ(Loaded(Keys{{"VideoDemosaic", "5"}}).s().videoDemosaic, 0);
  EXPECT_EQ(Loaded(Keys{{"VideoDemosaic", "4"}}).s().videoDemosaic, 4);
  EXPECT_EQ(Loaded(Keys{{"StillDemosaic", "200"}}).s().stillDemosaic, 0);
  EXPECT_EQ(Loaded(Keys{{"AePercent", "100"}}).s().aePercent, 0);
  EXPECT_EQ(Loaded(Keys{{"AePercent", "99"}}).s().aePercent, 99);
  EXPECT_EQ(Loaded(Keys{{"AERectLeft", "-5"}}).s().aeRectRel.left, 0);
  EXPECT_EQ(Loaded(Keys{{"ABBRectBottom", "20000000"}}).s().abbRectRel.bottom, 10000000);
  EXPECT_EQ(Loaded(Keys{{"AutoExposureTarget", "5"}}).s().aeTarget, 16);
  EXPECT_EQ(Loaded(Keys{{"Gamma", "500"}}).s().gamma, 180);
  EXPECT_EQ(Loaded(Keys{{"AeThreshold", "1"}}).s().aeThreshold, 2u);
  EXPECT_EQ(Loaded(Keys{{"ExposureTime", "5"}}).s().expoTime, 100u) << "the device's exposure range";
  // 99999 is more than the 65535 a 16-bit gain can hold, so it counts as unreadable and not as
  // large. The next line's 9999 fits and is clamped to 1600.
  EXPECT_EQ(Loaded(Keys{{"ExposureAGain", "99999"}}).s().expoGain, 100) << "does not convert: the default";
  EXPECT_EQ(Loaded(Keys{{"ExposureAGain", "9999"}}).s().expoGain, 1600);
  EXPECT_EQ(Loaded(Keys{{"PseudoStart", "2164260864"}}).s().pseudoStart, 0u) << "0x81000000 has a foreign bit";
  EXPECT_EQ(Loaded(Keys{{"PseudoStart", "2164195328"}}).s().pseudoStart, 0x80FF0000u);
  EXPECT_EQ(Loaded(Keys{{"Saturation", "abc"}}).s().saturation, 128);
}

// Rotation and tone mapping are single numbers in the store but bits in the flags word, so both
// directions are checked. An angle without a matching bit pattern, such as 45, loads as no
// rotation and is saved as "0".
TEST(SettingsRecord, RotationAndToneMappingFlags) {
  {
    Loaded l(Keys{{"Rotate", "45"}});
    EXPECT_EQ(l.s().flags & settings_flags::kRotateMask, 0u);
    PL_SaveCfg(*l.pipeline);
    EXPECT_EQ(l.store.Tree().at("Rotate"), "0");
  }
  {
    Loaded l(Keys{{"Rotate", "270"}});
    EXPECT_EQ(l.s().flags & settings_flags::kRotateMask, settings_flags::kRotate270);
  }
  // One tone mapping text, the bits it must leave under kToneMask, and the text saved from those
  // bits. A null text stands for an absent key, which gives mode 2, unlike an explicit "0", which
  // clears both bits.
  struct ToneCase {
    const char* text;
    std::uint32_t bits;
    const char* saved;
  };
  // Mode 1 on a fresh record replaces the computed curve instead of joining it.
  for (const ToneCase& c : {ToneCase{"1", 0x80, "1"}, ToneCase{"2", 0x100, "2"}, ToneCase{"0", 0, "0"},
                            ToneCase{nullptr, 0x100, "2"}}) {
    std::map<std::string, std::string> keys;
    // The null check keeps the key out of the map; building a std::string from a null pointer
    // would be undefined behaviour.
    if (c.text != nullptr) keys["ToneMapping"] = c.text;
    Loaded l(keys);
    EXPECT_EQ(l.s().flags & settings_flags::kToneMask, c.bits) << (c.text ? c.text : "absent");
    PL_SaveCfg(*l.pipeline);
    EXPECT_EQ(l.store.Tree().at("ToneMapping"), c.saved);
  }
}

// Every key the save writes, with values off their defaults.
std::map<std::string, std::string> FullStore(bool tempTint) {
  // Values must lie within the load limits and be written exactly as the save formats them,
  // because the round trip compares texts. The pseudo colours are the decimal forms of 0x800000FF
  // and 0x80FF0000. Rectangle keys are left out, since a save writes those only after a rectangle
  // was set explicitly.
  std::map<std::string, std::string> keys{
      {"VideoDemosaic", "2"},     {"StillDemosaic", "3"},   {"AutoExposureTarget", "150"},
      {"AutoExposureEnable", "0"}, {"AePercent", "10"},      {"AntiShutterEffect", "1"},
      {"ExposureTime", "12345"},  {"ExposureAGain", "800"}, {"Hue", "-30"},
      {"Saturation", "90"},       {"Brightness", "15"},     {"MonochromeEnable", "1"},
      {"AwbContinuous", "-5"},    {"Contrast", "40"},       {"Gamma", "120"},
      {"MirrorDirection", "3"},   {"AePolicy", "2"},        {"AeThreshold", "9"},
      {"AeThldTrigger", "30"},    {"ExpoTimeDamp", "100"},  {"ExpoGainDamp", "200"},
      {"HZ50", "1"},              {"Negative", "1"},        {"LowNoise", "1"},
      {"Rotate", "180"},          {"ToneMapping", "1"},     {"CG", "1"},
      {"DefectT1", "20"},         {"DefectT2", "30"},       {"PseudoStart", "2147483903"},
      {"PseudoEnd", "2164195328"}, {"PseudoEnable", "5"},
  };
  if (tempTint) {
    keys["WhiteBalanceTemp"] = "5000";
    keys["WhiteBalanceTint"] = "1200";
  } else {
    // In this mode the store keeps gains as offsets from the neutral 128, so "-10" loads as 118
    // and "27" as 155.
    keys["WBGainR"] = "-10";
    keys["WBGainG"] = "0";
    keys["WBGainB"] = "27";
  }
  return keys;
}

// Supplies the model bits for the CG and LowNoise keys of FullStore, which the round trip expects
// to find in the flags as 0x40 and 0x4000.
PipelineModel FullModel() {
  PipelineModel model = test::ColourModel();
  model.flags = model_flags::kConversionGain | model_flags::kLowNoise;
  return model;
}

// A pipeline made from a store writes back exactly the keys and texts it read, and a
// pipeline made from the written store has the same record.
TEST(SettingsRecord, RoundTripThroughTheStore) {
  for (bool tempTint : {true, false}) {
    const auto keys = FullStore(tempTint);
    FakeServices services;
    MemorySettingsStore first(MemorySettingsStore::Options{.tempTintMode = tempTint});
    for (const auto& [key, value] : keys) first.Tree()[key] = value;
    PipelineModel model = FullModel();
    ParamsFixture f1(model, &services, &first);
    f1.params.antiShutterSupported = 1;
    PipelinePtr<std::uint8_t> a(PL_New<std::uint8_t>(f1.params));
    ASSERT_TRUE(a);
    // ToneMapping "1" must give 0x80 without the default 0x100; a load that merely added bits to
    // the defaults would fail here.
    EXPECT_EQ(a->SettingsCopy().flags, 0x1000u | 0x4000 | 0x40 | 0x1 | 0x10 | 0x80);

    MemorySettingsStore second(MemorySettingsStore::Options{.tempTintMode = tempTint});
    // Saving goes to an empty second store, so a key the save forgets is missing there instead of
    // being hidden by the text that was loaded. Comparing the whole trees catches extra keys too.
    a->cfg = &second;
    PL_SaveCfg(*a);
    EXPECT_EQ(second.Tree(), first.Tree()) << (tempTint ? "temp/tint" : "rgb");

    ParamsFixture f2(model, &services, &second);
    f2.params.antiShutterSupported = 1;
    PipelinePtr<std::uint8_t> b(PL_New<std::uint8_t>(f2.params));
    ASSERT_TRUE(b);
    const PipelineSettings recordA = a->SettingsCopy(), recordB = b->SettingsCopy();
    EXPECT_EQ(std::memcmp(&recordA, &recordB, sizeof(PipelineSettings)), 0);
    // The gains in use are kept outside the record, so the memcmp above does not cover them.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(a->wbGain[c], b->wbGain[c]);
    if (!tempTint) {
      EXPECT_EQ(b->wbGain[0], 118);
      EXPECT_EQ(b->wbGain[2], 155);
    }
  }
}

// A value found in the registry but not in the tree is still loaded, under the same limits: 300
// becomes 180. The Loaded object serves here just to lend its services to a second pipeline.
TEST(SettingsRecord, RegistryOnlyValueIsSavedClamped) {
  Loaded l(Keys{});
  MemorySettingsStore store;
  store.Registry()["Gamma"] = 300;
  ParamsFixture f(test::ColourModel(), &l.services, &store);
  PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
  EXPECT_EQ(p->SettingsCopy().gamma, 180);
  // With the tree emptied, the text found afterwards can come only from the save.
  store.Tree().clear();
  PL_SaveCfg(*p);
  EXPECT_EQ(store.Tree().at("Gamma"), "180");
}

// A monochrome model spreads one stored black level over the channels and caps it at the largest
// sample value, so 300 becomes 255 for 8-bit data. Colour keys in the store are ignored on load
// and not written on save.
TEST(SettingsRecord, MonochromeModelsReadTheirBlackLevel) {
  {
    Loaded l(Keys{{"BBG0", "300"}, {"Hue", "50"}, {"WhiteBalanceTemp", "3000"}}, test::MonoModel());
    EXPECT_EQ(l.s().blackLevel[0], 255);
    EXPECT_EQ(l.s().blackLevel[2], 255);
    EXPECT_EQ(l.s().hue, 0) << "colour keys do not apply";
    EXPECT_EQ(l.s().wbTemp, 6503);
    EXPECT_EQ(l.s().monochrome, 1);
    l.store.Tree().clear();
    PL_SaveCfg(*l.pipeline);
    EXPECT_EQ(l.store.Tree().count("BBG0"), 0u) << "the control layer keeps the black level";
    EXPECT_EQ(l.store.Tree().count("Hue"), 0u);
  }
  // The limit follows the bit depth of the data and not the 16-bit sample type: 5000 is cut to
  // 4095, which is 2^12 - 1. The key's number matches the pixelFormat set below.
  FakeServices services;
  MemorySettingsStore store;
  store.Tree()["BBG2"] = "5000";
  ParamsFixture f(test::MonoModel(), &services, &store);
  f.params.pixelFormat = 2;  // RAW12
  f.params.outputKind = kOutputGrey16;
  PipelinePtr<std::uint16_t> p(PL_New<std::uint16_t>(f.params));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->bitDepth, 12);
  EXPECT_EQ(p->SettingsCopy().blackLevel[1], 4095);
}

// With expoTimePerResolution the resolution index is appended to the key, so index 3 reads
// "ExposureTime3" and gets 7000 although the plain key offers 9000. The save must write the
// numbered key and leave the plain one alone.
TEST(SettingsRecord, ExposureTimeKeyPerResolution) {
  PipelineModel model = test::ColourModel();
  model.expoTimePerResolution = true;
  FakeServices services;
  MemorySettingsStore store;
  store.Tree()["ExposureTime"] = "9000";
  store.Tree()["ExposureTime3"] = "7000";
  ParamsFixture f(model, &services, &store);
  f.params.resolutionIndex = 3;
  PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
  EXPECT_EQ(p->SettingsCopy().expoTime, 7000u);
  store.Tree().clear();
  PL_SaveCfg(*p);
  EXPECT_EQ(store.Tree().at("ExposureTime3"), "7000");
  EXPECT_EQ(store.Tree().count("ExposureTime"), 0u);
}

// A record carried in from a previous pipeline or a preset is clamped before use.
TEST(SettingsRecord, RecordFromOutsideIsClamped) {
  FakeServices services;
  MemorySettingsStore store;
  // Fields not set below are zero and stay so where zero is acceptable, as enableMask shows: the
  // table's default of 255 is not filled in for a record passed from outside.
  PipelineSettings r{};
  r.aeTarget = 250;
  r.expoTime = 33333;
  r.expoGain = 400;
  r.hue = 500;
  r.saturation = -3;
  r.brightness = -999;
  r.contrast = 999;
  r.gamma = 5;
  r.wbTemp = 100;
  r.wbTint = 9999;
  // NaN compares false with both limits, so an ordinary clamp would let it through. It needs its
  // own test on load and must come out as 0.
  r.vignetAmount = std::numeric_limits<double>::quiet_NaN();
  r.vignetMidpoint = 1.0;
  r.abbRectRel = {5000000, 0, 5000000, 10000000};  // empty
  r.aeRectRel = {1000000, 1000000, 2000000, 2000000};
  r.pseudoEnable = 100;
  r.videoDemosaic = 9;
  r.aeThreshold = 40;
  ParamsFixture f(test::ColourModel(), &services, &store);
  f.params.settings = &r;
  PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
  ASSERT_TRUE(p);
  const PipelineSettings s = p->SettingsCopy();
  EXPECT_EQ(s.aeTarget, 220);
  EXPECT_EQ(s.hue, 180);
  EXPECT_EQ(s.saturation, 0);
  EXPECT_EQ(s.brightness, -255);
  EXPECT_EQ(s.contrast, 255);
  EXPECT_EQ(s.gamma, 20);
  EXPECT_EQ(s.wbTemp, 2000);
  EXPECT_EQ(s.wbTint, 2500);
  EXPECT_EQ(s.vignetAmount, 0.0);
  EXPECT_EQ(s.vignetMidpoint, 0.25);
  EXPECT_EQ(s.abbRectRel, kDefaultRelativeRect);
  EXPECT_EQ(s.pseudoEnable, 0);
  EXPECT_EQ(s.videoDemosaic, 0);
  EXPECT_EQ(s.aeThreshold, 15u);
  EXPECT_EQ(s.enableMask, 0) << "the record replaces the whole block";
  EXPECT_EQ(p->reportedTime, 33333u);
  EXPECT_EQ(p->reportedGain, 400);
  EXPECT_EQ(p->aeCurThreshold, 15u);
  // One tenth of 1920 x 1080 is (192, 108) and two tenths is (384, 216), so the relative rectangle
  // has been converted to pixels by the time PL_New returns.
  EXPECT_EQ(p->aeRect, (Rect32{192, 108, 384, 216})) << "applied: rectangles in pixels";
  EXPECT_TRUE(store.Tree().empty()) << "a carried record does not read the store";
}

// Unpacks the gains from the two white balance fields and limits them to 1 through 255. Red 0x50
// is in range and kept, green 300 drops to 255, and blue 0 rises to 1 so that the channel is not
// wiped out.
TEST(SettingsRecord, RecordInRgbModeCarriesTheGains) {
  FakeServices services;
  MemorySettingsStore store(MemorySettingsStore::Options{.tempTintMode = false});
  PipelineSettings r{};
  r.wbTemp = 0x50 | (300 << 16);  // red 0x50, green 300
  r.wbTint = 0;                   // blue
  r.abbRectRel = kDefaultRelativeRect;
  ParamsFixture f(test::ColourModel(), &services, &store);
  f.params.settings = &r;
  PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
  EXPECT_EQ(p->wbGain[0], 0x50);
  EXPECT_EQ(p->wbGain[1], 255);
  EXPECT_EQ(p->wbGain[2], 1);
}

// A record saved by a colour camera may reach a monochrome one. Its colour fields must return to
// their neutral defaults, and the monochrome switch is forced on even though the record says 0.
TEST(SettingsRecord, MonochromeRecordIsMadeGrey) {
  FakeServices services;
  MemorySettingsStore store;
  PipelineSettings r{};
  r.hue = 40;
  r.saturation = 10;
  r.wbTemp = 3000;
  r.monochrome = 0;
  ParamsFixture f(test::MonoModel(), &services, &store);
  f.params.settings = &r;
  PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
  EXPECT_EQ(p->SettingsCopy().hue, 0);
  EXPECT_EQ(p->SettingsCopy().saturation, 128);
  EXPECT_EQ(p->SettingsCopy().wbTemp, 6503);
  EXPECT_EQ(p->SettingsCopy().wbTint, 1000);
  EXPECT_EQ(p->SettingsCopy().monochrome, 1);
}

// Conversion to pixels limits the edges to 0 through 10000000, puts swapped edges in order and
// keeps right and bottom on the last pixel. The full range therefore ends at 1919 and 1079 instead
// of 1920 and 1080.
TEST(SettingsRecord, RectanglesBetweenPixelsAndRelativeUnits) {
  Loaded l(Keys{});
  Pipeline<std::uint8_t>& p = *l.pipeline;
  Rect32 px;
  PL_RectToPixels(p, px, Rect32{0, 0, 10000000, 10000000});
  EXPECT_EQ(px, (Rect32{0, 0, 1919, 1079}));
  PL_RectToPixels(p, px, Rect32{6000000, 6000000, 4000000, 4000000});
  EXPECT_EQ(px, (Rect32{768, 432, 1152, 648}));
  // All three rules at once: left -5 becomes 0, top 20000000 is cut to the full height and then
  // trades places with the bottom. Half the height, 540, ends up on top and 1079 at the bottom.
  PL_RectToPixels(p, px, Rect32{-5, 20000000, 5000000, 5000000});
  EXPECT_EQ(px, (Rect32{0, 540, 960, 1079}));
  EXPECT_EQ(PL_RectToRelative(p, Rect32{768, 432, 1152, 648}), kDefaultRelativeRect);
  EXPECT_EQ(p.aeRect, (Rect32{768, 432, 1152, 648})) << "the default rectangle is the centre fifth";
}

// Only rectangles the user set explicitly are converted and stored.
TEST(SettingsRecord, SaveWritesExplicitRectanglesOnly) {
  Loaded l(Keys{});
  Pipeline<std::uint8_t>& p = *l.pipeline;
  PL_SaveCfg(p);
  EXPECT_EQ(l.store.Tree().count("AERectLeft"), 0u);
  // The pixel rectangle alone does not cause a write; the aeRectSet flag beside it does. On save,
  // 192 of 1920 pixels becomes 1000000. The white balance rectangle's flag stays clear, so its
  // keys must stay absent.
  p.aeRect = Rect32{192, 108, 384, 216};
  p.aeRectSet = 1;
  p.abbRect = Rect32{0, 0, 1920, 1080};
  p.abbRectSet = 1;
  PL_SaveCfg(p);
  EXPECT_EQ(l.store.Tree().at("AERectLeft"), "1000000");
  EXPECT_EQ(l.store.Tree().at("AERectTop"), "1000000");
  EXPECT_EQ(l.store.Tree().at("AERectRight"), "2000000");
  EXPECT_EQ(l.store.Tree().at("AERectBottom"), "2000000");
  EXPECT_EQ(l.store.Tree().at("ABBRectRight"), "10000000");
  EXPECT_EQ(l.store.Tree().count("AWBRectLeft"), 0u);
  // Saving also updates the record itself, so a later copy carries the same relative rectangle as
  // the store.
  EXPECT_EQ(p.SettingsCopy().aeRectRel, (Rect32{1000000, 1000000, 2000000, 2000000}));
}

// The measured gains are scaled so that the largest becomes 128: {200, 100, 50} gives 128, 64 and
// 32. The store gets each gain minus 128, hence "0", "-64" and "-96". The keys appear without a
// call to PL_SaveCfg, because PL_WhiteBalanceCfg writes them itself.
TEST(SettingsRecord, WhiteBalanceResultInRgbGainMode) {
  struct Case {
    std::int32_t in[3];
    std::int32_t gains[3];
    const char* keys[3];
  };
  const Case cases[] = {
      {{200, 100, 50}, {128, 64, 32}, {"0", "-64", "-96"}},
      {{300, 300, 300}, {128, 128, 128}, {"0", "0", "0"}},
      // A channel measured as 0 keeps the smallest gain instead of going black.
      {{200, 0, 100}, {128, 1, 64}, {"0", "-127", "-64"}},
  };
  for (const Case& c : cases) {
    Loaded l(Keys{}, test::ColourModel(), false);
    PL_WhiteBalanceCfg(*l.pipeline, c.in);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(l.pipeline->wbGain[i], c.gains[i]) << i;
    EXPECT_EQ(l.store.Tree().at("WBGainR"), c.keys[0]);
    EXPECT_EQ(l.store.Tree().at("WBGainG"), c.keys[1]);
    EXPECT_EQ(l.store.Tree().at("WBGainB"), c.keys[2]);
  }
}

// Equal gains mean no colour correction, which is temperature 6503 and tint 1000. The starting
// values differ from these, so the test fails if either the record or the store is left as it was.
TEST(SettingsRecord, WhiteBalanceResultInTempTintMode) {
  Loaded l(Keys{{"WhiteBalanceTemp", "4000"}, {"WhiteBalanceTint", "900"}});
  const std::int32_t gains[3] = {256, 256, 256};
  PL_WhiteBalanceCfg(*l.pipeline, gains);
  EXPECT_EQ(l.s().wbTemp, 6503);
  EXPECT_EQ(l.s().wbTint, 1000);
  EXPECT_EQ(l.store.Tree().at("WhiteBalanceTemp"), "6503");
  EXPECT_EQ(l.store.Tree().at("WhiteBalanceTint"), "1000");
}

// The store pointer may be null. Creation then uses the defaults, and a save has nowhere to write
// and must return quietly.
TEST(SettingsRecord, WithoutAStoreEverythingIsDefaultAndNothingBreaks) {
  FakeServices services;
  ParamsFixture f(test::ColourModel(), &services, nullptr);
  PipelinePtr<std::uint8_t> p(PL_New<std::uint8_t>(f.params));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->SettingsCopy().gamma, 100);
  EXPECT_EQ(p->SettingsCopy().wbTemp, 6503);
  EXPECT_NO_THROW(PL_SaveCfg(*p));
}

}  // namespace
}  // namespace vondra
