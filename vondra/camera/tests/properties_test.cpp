// The property operations of the camera object: range edges and model gates (colour
// only, gain range, speed, bin/skip, curve), the values they leave in the pipeline and
// the per-camera store, and, on the simulated camera, what reaches the device and the
// one-shot white and black balances measured on its frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "camera/tests/camera_test_support.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/tests/usb_test_support.h"
#include "models/model_table.h"
#include "device/standin/standin_family.h"
#include "platform/utf16.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace properties_test {
namespace {

using namespace std::chrono_literals;
namespace mf = model_flag;

// The ranges noted beside these three ids are what the expected results below rest on. If a
// model's record changes in the table, the tables of cases must change with it: gain 300 is
// accepted and 301 refused only because kColour8 ends at 300.
constexpr std::uint16_t kColour8 = 0x6130;   // colour, RAW8 only, gain 100-300, maximum speed 1
constexpr std::uint16_t kColour12 = 0x116A;  // colour, RAW8 and RAW12
constexpr std::uint16_t kMono14 = 0x101A;    // monochrome RAW8 and RAW14 (default), cooled

// Gives a reference into the model table. Tests that need a variant copy the record first and
// change the copy, so the table stays the same for the tests that follow.
const CameraModel& Record(std::uint16_t pid) {
  const CameraModel* m = ModelTable().FindByProductId(pid);
  EXPECT_NE(m, nullptr) << pid;
  return *m;
}

// A camera object over a scripted device with a real control layer, never started,
// with a store that keeps its keys in a temporary ini file.
class PropertyCamera {
 public:
  // The settings reach the store as one parameter string of key=value parts joined by semicolons.
  // The defaults choose the temperature and tint form of white balance, and wb=rgb switches to the
  // gain form, so rgbGains decides which half of the white-balance calls answers E_NOTIMPL.
  explicit PropertyCamera(const CameraModel& model, bool rgbGains = false, int pixelFormat = -1)
      : dir_("properties") {
    std::u16string params = u"ini=" + platform::Utf8ToUtf16((dir_ / "cam.ini").string());
    if (rgbGains) params += u";wb=rgb";
    ImplcfgDefaults d;
    d.tempTint = true;
    camera_ = std::make_unique<test::ScriptedCamera>(&model, std::make_unique<Implcfg>(u"test", params.c_str(), d));
    // The format is set here, before WithPipeline creates the pipeline, because the pipeline is
    // made for the format in force at that time. Any negative value leaves the model's own
    // default.
    if (pixelFormat >= 0) camera_->Layer().pixelFormat = static_cast<std::uint8_t>(pixelFormat);
  }
  test::ScriptedCamera& operator*() { return *camera_; }
  test::ScriptedCamera* operator->() { return camera_.get(); }
  // Most operations work on the pipeline, made at the first open.
  PropertyCamera& WithPipeline() {
    // Chained or called on its own line, this must run before any test that expects values to be
    // kept. The check is an EXPECT because the fatal ASSERT macros cannot be used in a function
    // that returns a value.
    camera_->Layer().PlbNew(nullptr);
    EXPECT_TRUE(camera_->Layer().HasPipeline());
    return *this;
  }
  Implcfg& Store() { return *camera_->Store(); }

 private:
  // Declared before camera_ on purpose: members are destroyed in reverse order, so the camera and
  // its store are gone before the directory holding their ini file is removed.
  testsupport::TempDir dir_;
  std::unique_ptr<test::ScriptedCamera> camera_;
};

// ---- range edges and gates ----------------------------------------------------------------------

struct Case {
  const char* what;
  // The call takes the camera as a parameter and captures nothing, so one table can be written
  // inline and any arguments that need an address live inside the lambda for the length of the
  // call.
  std::function<HRESULT(BaseImpl&)> call;
  HRESULT expect;
};

// Every case runs on the same camera in table order, so state builds up: a later accepted value
// replaces an earlier one, and tests read back what the last accepted case left. A mismatch is
// reported with its label and the remaining cases still run.
void RunCases(BaseImpl& camera, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(camera), c.expect) << c.what;
  }
}

// Each refused value sits one step outside an accepted edge where the range has been tested on
// that side, so a comparison that is off by one shows up. The results are exact codes: an
// out-of-range argument is E_INVALIDARG, a feature the model lacks is E_NOTIMPL, a null rectangle
// is E_POINTER.
TEST(PropertyRanges, ColourValuesAcceptTheirEdgesAndRefuseOneBeyond) {
  PropertyCamera camera(Record(kColour8));
  camera.WithPipeline();
  RunCases(*camera, {
                        {"hue 181", [](BaseImpl& c) { return c.put_Hue(181); }, E_INVALIDARG},
                        {"hue -181", [](BaseImpl& c) { return c.put_Hue(-181); }, E_INVALIDARG},
                        {"hue 180", [](BaseImpl& c) { return c.put_Hue(180); }, S_OK},
                        {"hue -180", [](BaseImpl& c) { return c.put_Hue(-180); }, S_OK},
                        {"saturation -1", [](BaseImpl& c) { return c.put_Saturation(-1); }, E_INVALIDARG},
                        {"saturation 256", [](BaseImpl& c) { return c.put_Saturation(256); }, E_INVALIDARG},
                        {"saturation 255", [](BaseImpl& c) { return c.put_Saturation(255); }, S_OK},
                        {"brightness 256", [](BaseImpl& c) { return c.put_Brightness(256); }, E_INVALIDARG},
                        {"brightness -255", [](BaseImpl& c) { return c.put_Brightness(-255); }, S_OK},
                        {"contrast -256", [](BaseImpl& c) { return c.put_Contrast(-256); }, E_INVALIDARG},
                        {"contrast 255", [](BaseImpl& c) { return c.put_Contrast(255); }, S_OK},
                        {"gamma 19", [](BaseImpl& c) { return c.put_Gamma(19); }, E_INVALIDARG},
                        {"gamma 181", [](BaseImpl& c) { return c.put_Gamma(181); }, E_INVALIDARG},
                        {"gamma 20", [](BaseImpl& c) { return c.put_Gamma(20); }, S_OK},
                        {"anti-flicker 3", [](BaseImpl& c) { return c.put_HZ(3); }, E_INVALIDARG},
                        {"anti-flicker -1", [](BaseImpl& c) { return c.put_HZ(-1); }, E_INVALIDARG},
                        {"anti-flicker 50 Hz", [](BaseImpl& c) { return c.put_HZ(1); }, S_OK},
                        {"anti-flicker off", [](BaseImpl& c) { return c.put_HZ(2); }, S_OK},
                        // A target beyond a byte must not wrap round into the range (300 & 0xFF = 44).
                        {"auto-exposure target 300", [](BaseImpl& c) { return c.put_AutoExpoTarget(300); },
                         E_INVALIDARG},
                        {"auto-exposure target 220", [](BaseImpl& c) { return c.put_AutoExpoTarget(220); }, S_OK},
                        {"gain above the range", [](BaseImpl& c) { return c.put_ExpoAGain(301); }, E_INVALIDARG},
                        {"gain 300", [](BaseImpl& c) { return c.put_ExpoAGain(300); }, S_OK},
                        {"skip without bin/skip", [](BaseImpl& c) { return c.put_Mode(1); }, E_NOTIMPL},
                        {"curve without a curve", [](BaseImpl& c) { return c.put_Curve(nullptr, nullptr); },
                         E_NOTIMPL},
                        {"null rectangle", [](BaseImpl& c) { return c.put_AEAuxRect(nullptr); }, E_POINTER},
                        {"rectangle outside the frame",
                         [](BaseImpl& c) {
                           const VondraRect r{0, 0, 1281, 10};
                           return c.put_AEAuxRect(&r);
                         },
                         E_INVALIDARG},
                    });
  // The values read back are the last accepted ones in the table. Hue took 180 and then -180, so
  // -180 is expected; anti-flicker took 1 and then 2, so 2 is expected. Swapping two S_OK rows of
  // one property would change these results.
  int v = 0;
  ASSERT_EQ(camera->get_Hue(&v), S_OK);
  EXPECT_EQ(v, -180);
  ASSERT_EQ(camera->get_Saturation(&v), S_OK);
  EXPECT_EQ(v, 255);
  ASSERT_EQ(camera->get_Brightness(&v), S_OK);
  EXPECT_EQ(v, -255);
  ASSERT_EQ(camera->get_Contrast(&v), S_OK);
  EXPECT_EQ(v, 255);
  ASSERT_EQ(camera->get_HZ(&v), S_OK);
  EXPECT_EQ(v, 2);
  std::uint16_t target = 0, gain = 0;
  ASSERT_EQ(camera->get_AutoExpoTarget(&target), S_OK);
  EXPECT_EQ(target, 220);
  ASSERT_EQ(camera->get_ExpoAGain(&gain), S_OK);
  EXPECT_EQ(gain, 300);
}

// All three values are written before any is read, and they differ from each other. A setter that
// put its neighbours back to defaults, or stored into the wrong one, would therefore be caught.
TEST(PropertyRanges, HueSaturationAndBrightnessKeepEachOther) {
  PropertyCamera camera(Record(kColour8));
  camera.WithPipeline();
  ASSERT_EQ(camera->put_Hue(45), S_OK);
  ASSERT_EQ(camera->put_Saturation(80), S_OK);
  ASSERT_EQ(camera->put_Brightness(-30), S_OK);
  int hue = 0, saturation = 0, brightness = 0;
  camera->get_Hue(&hue);
  camera->get_Saturation(&saturation);
  camera->get_Brightness(&brightness);
  EXPECT_EQ(hue, 45);
  EXPECT_EQ(saturation, 80);
  EXPECT_EQ(brightness, -30);
}

TEST(PropertyRanges, GammaAndContrastUnchangedAnswerSFalse) {
  PropertyCamera camera(Record(kColour8));
  camera.WithPipeline();
  // The starting values are read from the camera instead of assumed, so the S_FALSE checks hold
  // whatever defaults the model has.
  int gamma = 0, contrast = 0;
  ASSERT_EQ(camera->get_Gamma(&gamma), S_OK);
  ASSERT_EQ(camera->get_Contrast(&contrast), S_OK);
  EXPECT_EQ(camera->put_Gamma(gamma), S_FALSE);
  EXPECT_EQ(camera->put_Contrast(contrast), S_FALSE);
  // Picks a value sure to differ from the current one and well inside 20 to 180. If gamma is
  // already 120, writing 120 would answer S_FALSE and the S_OK check would fail for the wrong
  // reason, so 121 is used.
  const int other = gamma == 120 ? 121 : 120;
  EXPECT_EQ(camera->put_Gamma(other), S_OK);
  EXPECT_EQ(camera->put_Gamma(other), S_FALSE);
  ASSERT_EQ(camera->get_Gamma(&gamma), S_OK);
  EXPECT_EQ(gamma, other);
  ASSERT_EQ(camera->get_Contrast(&contrast), S_OK);
  EXPECT_EQ(camera->put_Contrast(contrast), S_FALSE);  // the gamma change kept the contrast
}

// The null pointers are the point of these cases. A method that checked its arguments first would
// answer E_POINTER, so E_NOTIMPL proves that the model gate comes before the argument check.
TEST(PropertyGates, MonochromeModelsRefuseColourBeforeLookingAtArguments) {
  PropertyCamera camera(Record(kMono14));
  camera.WithPipeline();
  RunCases(*camera, {
                        {"put hue", [](BaseImpl& c) { return c.put_Hue(0); }, E_NOTIMPL},
                        {"get hue, null", [](BaseImpl& c) { return c.get_Hue(nullptr); }, E_NOTIMPL},
                        {"get saturation, null", [](BaseImpl& c) { return c.get_Saturation(nullptr); }, E_NOTIMPL},
                        {"put gains, null", [](BaseImpl& c) { return c.put_WhiteBalanceGain(nullptr); }, E_NOTIMPL},
                        {"get gains, null", [](BaseImpl& c) { return c.get_WhiteBalanceGain(nullptr); }, E_NOTIMPL},
                        {"put temp/tint", [](BaseImpl& c) { return c.put_TempTint(6503, 1000); }, E_NOTIMPL},
                        {"get temp/tint, null", [](BaseImpl& c) { return c.get_TempTint(nullptr, nullptr); },
                         E_NOTIMPL},
                        {"one-shot white balance", [](BaseImpl& c) { return c.AwbOnce(nullptr, nullptr); }, E_NOTIMPL},
                        {"white-balance rectangle, null", [](BaseImpl& c) { return c.put_AWBAuxRect(nullptr); },
                         E_NOTIMPL},
                        {"chrome", [](BaseImpl& c) { return c.put_Chrome(1); }, E_NOTIMPL},
                        {"colour matrix", [](BaseImpl& c) { return c.put_ColorMatrix(nullptr); }, E_NOTIMPL},
                        {"initial gains, null", [](BaseImpl& c) { return c.put_InitWBGain(nullptr); }, E_NOTIMPL},
                        // Contrast and gamma are not colour settings.
                        {"contrast", [](BaseImpl& c) { return c.put_Contrast(10); }, S_OK},
                    });
  // Starts at 0 so that the 1 read afterwards must have been written by the call. A monochrome
  // camera reports itself as monochrome and answers S_FALSE, although setting the same property is
  // refused.
  int chrome = 0;
  EXPECT_EQ(camera->get_Chrome(&chrome), S_FALSE);
  EXPECT_EQ(chrome, 1);
  // The all-regions rectangle reads the white-balance one on every model.
  VondraRect rect{};
  EXPECT_EQ(camera->get_AuxRectAll(&rect), S_OK);
}

// WithPipeline is deliberately not called. Most readers and setters then answer E_UNEXPECTED, but
// the auto-exposure target answers E_FAIL, and callers that compare codes must allow for that
// difference.
TEST(PropertyGates, WithoutAPipelineTheValuesAreUnexpected) {
  PropertyCamera camera(Record(kColour8));
  RunCases(*camera, {
                        {"get hue", [](BaseImpl& c) { int v; return c.get_Hue(&v); }, E_UNEXPECTED},
                        {"put gamma", [](BaseImpl& c) { return c.put_Gamma(100); }, E_UNEXPECTED},
                        {"get black balance",
                         [](BaseImpl& c) { std::uint16_t v[3]; return c.get_BlackBalance(v); }, E_UNEXPECTED},
                        {"get rectangle", [](BaseImpl& c) { VondraRect r; return c.get_AEAuxRect(&r); },
                         E_UNEXPECTED},
                        {"get exposure", [](BaseImpl& c) { std::uint32_t t; return c.get_ExpoTime(&t); },
                         E_UNEXPECTED},
                        {"get target", [](BaseImpl& c) { std::uint16_t t; return c.get_AutoExpoTarget(&t); }, E_FAIL},
                        {"histogram while stopped", [](BaseImpl& c) { return c.GetHistogram(nullptr, nullptr); },
                         E_UNEXPECTED},
                        {"one-shot black balance while stopped",
                         [](BaseImpl& c) { return c.AbbOnce(nullptr, nullptr); }, E_UNEXPECTED},
                        {"one-shot white balance while stopped",
                         [](BaseImpl& c) { return c.AwbOnce(nullptr, nullptr); }, E_UNEXPECTED},
                    });
  // These two getters succeed with no pipeline and report 0. The variable is set to -1 before each
  // call so that a getter that returned S_OK without writing anything would be noticed.
  int v = -1;
  EXPECT_EQ(camera->get_HZ(&v), S_OK);
  EXPECT_EQ(v, 0);
  v = -1;
  EXPECT_EQ(camera->get_ToneMode(&v), S_OK);
  EXPECT_EQ(v, 0);
}

// ---- white balance ------------------------------------------------------------------------------

TEST(PropertyWhiteBalance, GainsAreClampedKeptPlus128AndStored) {
  PropertyCamera camera(Record(kColour8), /*rgbGains=*/true);
  camera.WithPipeline();
  // One value above the range, one below and one in the middle. They are clamped to 127, -127 and
  // 0, and the pipeline keeps each plus 128, giving 255, 1 and 128. The store keeps the signed
  // form, not the shifted one.
  const int gains[3] = {200, -300, 0};
  ASSERT_EQ(camera->put_WhiteBalanceGain(gains), S_OK);
  int back[3] = {};
  ASSERT_EQ(camera->get_WhiteBalanceGain(back), S_OK);
  EXPECT_EQ(back[0], 127);
  EXPECT_EQ(back[1], -127);
  EXPECT_EQ(back[2], 0);
  EXPECT_EQ(camera->Layer().pipe8->wbGain[0], 255);
  EXPECT_EQ(camera->Layer().pipe8->wbGain[1], 1);
  EXPECT_EQ(camera->Layer().pipe8->wbGain[2], 128);
  EXPECT_EQ(camera.Store().GetInt("WBGainR", 0), 127);
  EXPECT_EQ(camera.Store().GetInt("WBGainG", 0), -127);
  // The fallback is 99 because the expected value is 0. With a fallback of 0, a key that was never
  // written would look the same as one stored correctly.
  EXPECT_EQ(camera.Store().GetInt("WBGainB", 99), 0);
  // Temperature and tint belong to the other form.
  int temp = 0;
  EXPECT_EQ(camera->get_TempTint(&temp, nullptr), E_NOTIMPL);
  // In the gain form a null pointer gets as far as the argument check and answers E_POINTER. In
  // the temperature form the same method answers E_NOTIMPL.
  EXPECT_EQ(camera->put_WhiteBalanceGain(nullptr), E_POINTER);
}

// The mirror of the test above: here the default temperature form is active, so both gain methods
// are refused even with valid arrays.
TEST(PropertyWhiteBalance, TemperatureFormRefusesGainsAndReadsWithOnePointer) {
  PropertyCamera camera(Record(kColour8));
  camera.WithPipeline();
  const int gains[3] = {1, 2, 3};
  EXPECT_EQ(camera->put_WhiteBalanceGain(gains), E_NOTIMPL);
  int back[3];
  EXPECT_EQ(camera->get_WhiteBalanceGain(back), E_NOTIMPL);
  ASSERT_EQ(camera->put_TempTint(5000, 1200), S_OK);
  // Writing the same pair again changes nothing and answers S_FALSE. This works only straight
  // after the accepted write, before any other pair is set.
  EXPECT_EQ(camera->put_TempTint(5000, 1200), S_FALSE);
  EXPECT_EQ(camera->put_TempTint(1999, 1000), E_INVALIDARG);
  int tint = 0;
  // Either output may be null when only the other is wanted. Both null leaves nothing to report,
  // which is E_POINTER.
  ASSERT_EQ(camera->get_TempTint(nullptr, &tint), S_OK);
  EXPECT_EQ(tint, 1200);
  EXPECT_EQ(camera->get_TempTint(nullptr, nullptr), E_POINTER);
}

// ---- black balance ----------------------------------------------------------------------------------

struct BlackCase {
  const char* what;
  std::uint16_t model;
  int pixelFormat;  // -1: the model's default
  std::uint16_t levels[3];
  HRESULT expect;
};

// The highest level allowed is two to the power of the bit depth, with that value included: 256
// for 8 bits, 4096 for 12 and 16384 for 14. The depth is that of the format in use, not the
// deepest the model offers, so 300 is refused on the 12-bit model while it runs in RAW8.
TEST(PropertyBlackBalance, LevelsAreLimitedByTheBitDepthAndMonochromeNeedsEqualValues) {
  const BlackCase cases[] = {
      {"mono, unequal", kMono14, -1, {10, 10, 11}, E_INVALIDARG},
      {"mono, equal", kMono14, -1, {10, 10, 10}, S_OK},
      {"mono RAW14 at its maximum", kMono14, -1, {16384, 16384, 16384}, S_OK},
      {"mono RAW14 beyond", kMono14, -1, {16385, 16385, 16385}, E_INVALIDARG},
      {"mono in RAW8", kMono14, 0, {257, 257, 257}, E_INVALIDARG},
      {"8-bit model at 256", kColour8, -1, {256, 0, 0}, S_OK},
      {"8-bit model at 257", kColour8, -1, {0, 0, 257}, E_INVALIDARG},
      {"12-bit format at 4096", kColour12, 2, {4096, 4096, 0}, S_OK},
      {"12-bit format at 4097", kColour12, 2, {0, 4097, 0}, E_INVALIDARG},
      {"12-bit model in RAW8", kColour12, 0, {300, 0, 0}, E_INVALIDARG},
  };
  for (const BlackCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new camera is built for each case because the pixel format has to be chosen before the
    // pipeline exists, and because a level left by one case must not pass for the result of the
    // next.
    PropertyCamera camera(Record(c.model), false, c.pixelFormat);
    camera.WithPipeline();
    EXPECT_EQ(camera->put_BlackBalance(c.levels), c.expect);
    // Only accepted levels are read back. For refused ones the return code is the whole check.
    if (c.expect == S_OK) {
      std::uint16_t back[3] = {};
      ASSERT_EQ(camera->get_BlackBalance(back), S_OK);
      EXPECT_TRUE(std::equal(back, back + 3, c.levels));
    }
  }
  // This camera has no pipeline, yet the answer is E_POINTER and not E_UNEXPECTED, so the null
  // check comes before the pipeline check.
  PropertyCamera camera(Record(kColour8));
  EXPECT_EQ(camera->put_BlackBalance(nullptr), E_POINTER);
}

// ---- tone and levels ------------------------------------------------------------------------------

TEST(PropertyLevels, APairNotInOrderBecomesTheFullRange) {
  PropertyCamera camera(Record(kColour8));
  camera.WithPipeline();
  // Four pairs, one per rule: 200 over 100 is reversed and becomes 0 to 255; 10 to 250 is kept;
  // 0x120 to 0x1F0 is cut to 0x20 to 0xF0; and 5 to 5 is equal, which counts as out of order and
  // also becomes 0 to 255.
  const std::uint16_t low[4] = {200, 10, 0x120, 5};
  const std::uint16_t high[4] = {100, 250, 0x1F0, 5};
  ASSERT_EQ(camera->put_LevelRange(low, high), S_OK);
  std::uint16_t lo[4] = {}, hi[4] = {};
  ASSERT_EQ(camera->get_LevelRange(lo, hi), S_OK);
  // Only the low bytes count: 0x20 < 0xF0 is kept.
  const std::uint16_t wantLow[4] = {0, 10, 0x20, 0};
  const std::uint16_t wantHigh[4] = {255, 250, 0xF0, 255};
  EXPECT_TRUE(std::equal(lo, lo + 4, wantLow));
  EXPECT_TRUE(std::equal(hi, hi + 4, wantHigh));
  EXPECT_EQ(camera->put_LevelRange(low, nullptr), E_POINTER);
  EXPECT_EQ(camera->get_LevelRange(nullptr, hi), E_POINTER);
}

TEST(PropertyLevels, TheSecondFormNeedsAWindowOnTheDevicesAlignment) {
  // Works on a copy of the monochrome record with the hardware level-range flag added. The copy is
  // declared before the camera that is given its address, so it outlives it; the other changed
  // models in these tests follow the same order.
  CameraModel hardware = Record(kMono14);
  hardware.flags |= mf::kLevelRangeHardware;
  PropertyCamera camera(hardware);
  camera.WithPipeline();
  const std::uint16_t low[4] = {16, 16, 16, 16};
  const std::uint16_t high[4] = {200, 200, 200, 200};
  // The device aligns its level-range window to 4 pixels.
  const VondraRect oddLeft{2, 0, 66, 64}, oddWidth{0, 0, 66, 64}, aligned{4, 8, 68, 70};
  // The first window is 64 wide but starts at 2, the second starts at 0 but is 66 wide, so each
  // breaks the multiple-of-4 rule in one way only. The accepted window starts at 4 and is 64 wide;
  // its height of 62 is no multiple of 4, so the rule does not cover the height.
  EXPECT_EQ(camera->put_LevelRangeV2(0, &oddLeft, low, high), E_INVALIDARG);
  EXPECT_EQ(camera->put_LevelRangeV2(0, &oddWidth, low, high), E_INVALIDARG);
  EXPECT_EQ(camera->put_LevelRangeV2(0, &aligned, low, high), S_FALSE);  // kept; sent at start
  // The mode starts at 9 so that the 0 read back must have been written by the call.
  std::uint16_t mode = 9, lo[4] = {}, hi[4] = {};
  VondraRect window{};
  ASSERT_EQ(camera->get_LevelRangeV2(&mode, &window, lo, hi), S_OK);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(window.left, 4);
  EXPECT_EQ(window.bottom, 70);
  EXPECT_EQ(lo[0], 16);
  EXPECT_EQ(hi[3], 200);
  // A mode of -1 travels as 0xFFFF.
  EXPECT_EQ(camera->put_LevelRangeV2(0xFFFF, nullptr, nullptr, nullptr), S_FALSE);
}

TEST(PropertyTone, DeepModelsTakeBothTablesOrNeither) {
  // Static because the pipeline keeps the caller's pointer, as the checks below confirm: the
  // tables must stay alive as long as a pipeline may read them. It also keeps the larger one, 128
  // KiB, off the stack.
  static const std::uint8_t table8[256] = {};
  static const std::uint16_t table16[65536] = {};
  {
    // Format 2 gives this model the 16-bit pipeline, where one table without the other is refused.
    // The later block uses an 8-bit model, which takes its 8-bit table with a null second one.
    PropertyCamera camera(Record(kColour12), false, 2);
    camera.WithPipeline();
    ASSERT_NE(camera->Layer().pipe16, nullptr);
    EXPECT_EQ(camera->put_Linear(table8, nullptr), E_POINTER);
    EXPECT_EQ(camera->put_Linear(nullptr, table16), E_POINTER);
    // Taken after the two refused calls and just before the accepted one, so the expected step of
    // exactly 1 belongs to the accepted call alone.
    const std::uint32_t before = camera->Layer().pipe16->rawLutGeneration;
    ASSERT_EQ(camera->put_Linear(table8, table16), S_OK);
    // The caller's table itself, not a copy, with a new change count.
    EXPECT_EQ(camera->Layer().pipe16->hostLut, table16);
    EXPECT_EQ(camera->Layer().pipe16->rawLutGeneration, before + 1);
    // Two null pointers are the valid way to remove the tables, unlike a single null, which is an
    // error on this pipeline.
    EXPECT_EQ(camera->put_Linear(nullptr, nullptr), S_OK);
    EXPECT_EQ(camera->Layer().pipe16->hostLut, nullptr);
  }
  {
    PropertyCamera camera(Record(kColour8));
    camera.WithPipeline();
    ASSERT_EQ(camera->put_Linear(table8, nullptr), S_OK);
    EXPECT_EQ(camera->Layer().pipe8->hostLut, table8);
  }
}

TEST(PropertyTone, NegativeFlipsAndToneModeAreBitsOfThePipeline) {
  PropertyCamera camera(Record(kColour8));
  camera.WithPipeline();
  Pipeline<std::uint8_t>& pipe = *camera->Layer().pipe8;
  // The setting is checked twice, as a flag in the pipeline's settings and through the getter, so
  // that a getter and setter agreeing on the wrong bit would still fail.
  ASSERT_EQ(camera->put_Negative(1), S_OK);
  EXPECT_EQ(PL_Settings(pipe).flags & settings_flags::kNegative, settings_flags::kNegative);
  int v = 0;
  ASSERT_EQ(camera->get_Negative(&v), S_OK);
  EXPECT_EQ(v, 1);

  PL_SetMirror(pipe, 3, false);  // neither direction
  // The stored direction has its bits set for directions that are not flipped. From 3, turning the
  // vertical flip on gives 2; turning the horizontal one on clears the other bit; turning the
  // vertical one off sets bit 0 again and gives 1. Any nonzero argument means on, so 5 after 1
  // changes nothing and answers S_FALSE, as does switching off a flip that is already off.
  EXPECT_EQ(camera->put_VFlip(1), S_OK);
  EXPECT_EQ(camera->put_VFlip(5), S_FALSE);
  EXPECT_EQ(camera->put_HFlip(0), S_FALSE);
  EXPECT_EQ(PL_Settings(pipe).mirrorDirection, 2);
  EXPECT_EQ(camera->put_HFlip(1), S_OK);
  EXPECT_EQ(camera->put_VFlip(0), S_OK);
  EXPECT_EQ(PL_Settings(pipe).mirrorDirection, 1);
  ASSERT_EQ(camera->get_HFlip(&v), S_OK);
  EXPECT_EQ(v, 1);

  ASSERT_EQ(camera->put_ToneMode(4), S_OK);
  ASSERT_EQ(camera->get_ToneMode(&v), S_OK);
  EXPECT_EQ(v, 4);
  // Bit 2 is the linear mode the option switch reads.
  ASSERT_EQ(camera->get_Option(9, &v), S_OK);
  EXPECT_EQ(v, 1);

  // Any nonzero value is kept as a plain on state, so 7 reads back as 1.
  EXPECT_EQ(camera->put_PipelineFlag(7), S_OK);
  ASSERT_EQ(camera->get_PipelineFlag(&v), S_OK);
  EXPECT_EQ(v, 1);
}

// ---- auto-exposure limits, speed, cooling ---------------------------------------------------------

TEST(PropertyExposure, RangeReadersTolerateNullPointersAndSkipGainsWithoutAGainRange) {
  PropertyCamera camera(Record(kColour8));
  camera.WithPipeline();
  // The arguments run longest time, shortest time, highest gain, lowest gain. The four values all
  // differ, so a getter that mixed up two of them would be caught.
  ASSERT_EQ(camera->put_AutoExpoRange(200000, 1000, 250, 120), S_OK);
  std::uint32_t maxTime = 0, minTime = 0;
  std::uint16_t maxGain = 0;
  ASSERT_EQ(camera->get_AutoExpoRange(&maxTime, &minTime, &maxGain, nullptr), S_OK);
  EXPECT_EQ(maxTime, 200000u);
  EXPECT_EQ(minTime, 1000u);
  EXPECT_EQ(maxGain, 250);
  // A reader that is given no outputs at all still succeeds here, unlike get_TempTint, which
  // answers E_POINTER for the same use.
  EXPECT_EQ(camera->get_AutoExpoRange(nullptr, nullptr, nullptr, nullptr), S_OK);
  std::uint16_t minGain = 0;
  ASSERT_EQ(camera->get_MinAutoExpoTimeAGain(nullptr, &minGain), S_OK);
  EXPECT_EQ(minGain, 120);

  CameraModel fixedGain = Record(kColour8);
  // Equal limits mean the model has no gain range to adjust, which is how the gain methods decide
  // that they are not supported.
  fixedGain.gainMax = fixedGain.gainMin;
  PropertyCamera fixed(fixedGain);
  fixed.WithPipeline();
  // The markers 7 and 8 show that the gain outputs are left untouched and not zeroed. A caller on
  // such a model must set them itself before the call; the exposure times are still filled in.
  std::uint16_t g1 = 7, g2 = 8;
  maxTime = minTime = 0;
  ASSERT_EQ(fixed->get_AutoExpoRange(&maxTime, &minTime, &g1, &g2), S_OK);
  EXPECT_NE(maxTime, 0u);
  EXPECT_EQ(g1, 7);
  EXPECT_EQ(g2, 8);
  // The null pointer shows that the gain gate comes before the pointer check, as on the colour
  // gates.
  EXPECT_EQ(fixed->get_ExpoAGain(nullptr), E_NOTIMPL);
  EXPECT_EQ(fixed->put_ExpoAGain(100), E_NOTIMPL);
}

TEST(PropertySpeed, ASpeedAboveTheMaximumIsStoredAsTheMaximum) {
  PropertyCamera camera(Record(kColour8));
  camera.WithPipeline();
  // Checked first so that a store without a tree fails here with a clear cause and not later as a
  // wrong number.
  ASSERT_TRUE(camera.Store().hasTree());
  ASSERT_EQ(camera->put_Speed(5), S_OK);
  // 5 was asked for and the model's maximum is 1, so 1 is stored. The fallback of 99 can be told
  // apart from that, and the wide limits keep the reader from forcing the stored value into a
  // range.
  EXPECT_EQ(camera.Store().GetUShort("FrameRate", 99, 0, 0xFFFF), 1);
  std::uint16_t speed = 0;
  ASSERT_EQ(camera->get_Speed(&speed), S_OK);
  EXPECT_EQ(speed, 1);

  CameraModel noSpeed = Record(kColour8);
  // A maximum of 0 means the model has no speed setting. This camera is also given no pipeline,
  // and the getter and the setter answer with different codes.
  noSpeed.maxSpeed = 0;
  PropertyCamera without(noSpeed);
  EXPECT_EQ(without->put_Speed(0), E_NOTIMPL);
  EXPECT_EQ(without->get_Speed(&speed), E_UNEXPECTED);
}

// ---- the simulated camera -------------------------------------------------------------------------

// What the camera reported, in order: events as "E<code>", callbacks by name.
struct Journal {
  // Guards the entries and the reported values, because callbacks may arrive while the test is
  // reading. The frame count is atomic and needs no lock. None of the reporting functions may call
  // Add while holding this mutex, since it is not recursive and Add takes it too.
  std::mutex m;
  std::vector<std::string> entries;
  std::atomic<int> frames{0};
  int temp = 0, tint = 0;
  int gains[3] = {};
  std::uint16_t levels[3] = {};

  void Add(std::string entry) {
    std::lock_guard<std::mutex> lock(m);
    entries.push_back(std::move(entry));
  }
  // Returns a copy, so a test can search it and compare positions at leisure while new entries are
  // still being added. Iterators are only comparable when they come from one such copy.
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> lock(m);
    return entries;
  }
  bool Has(const std::string& entry) {
    const auto e = Entries();
    return std::find(e.begin(), e.end(), entry) != e.end();
  }
  // Image events are dropped because one may come with each frame and would only clutter the order
  // of events that the tests compare.
  static void Event(unsigned code, void* ctx) {
    if (code == VONDRA_EVENT_IMAGE) return;
    static_cast<Journal*>(ctx)->Add("E" + std::to_string(code));
  }
  static void Data(const void*, const VondraFrameInfo*, int, void* ctx) { ++static_cast<Journal*>(ctx)->frames; }
  // The values are stored first and the name is added after. A test that has seen the name in the
  // journal can therefore read the values, since taking the mutex in Has makes the earlier writes
  // visible. The inner scope releases the lock before Add takes it again.
  static void TempTint(int temp, int tint, void* ctx) {
    auto* j = static_cast<Journal*>(ctx);
    {
      std::lock_guard<std::mutex> lock(j->m);
      j->temp = temp;
      j->tint = tint;
    }
    j->Add("temptint");
  }
  // Same order as TempTint: values first, then the name. The numbers are copied, so the journal
  // keeps no pointer to the camera's array.
  static void Gains(const int gains[3], void* ctx) {
    auto* j = static_cast<Journal*>(ctx);
    {
      std::lock_guard<std::mutex> lock(j->m);
      std::copy(gains, gains + 3, j->gains);
    }
    j->Add("gains");
  }
  static void Levels(const unsigned short levels[3], void* ctx) {
    auto* j = static_cast<Journal*>(ctx);
    {
      std::lock_guard<std::mutex> lock(j->m);
      std::copy(levels, levels + 3, j->levels);
    }
    j->Add("levels");
  }
};

class PropertyStreamTest : public test::UsbSimTest {
 protected:
  PropertyStreamTest() { TraceFlags.store(0); }
  // Closes the camera while the journal still exists. The journal is the context of the running
  // callbacks and is destroyed after this body, so leaving the close to later would let a callback
  // write into a dead object.
  ~PropertyStreamTest() override {
    if (cam_) cam_->close();
  }
  // Attaches the simulated device, removes its own frame source, then opens it by path with the
  // parameters appended, which is why they begin with a semicolon. The camera is open but not
  // started, so tests can check the stopped state before calling Start.
  BaseImpl* Open(const char* persona, const std::u16string& params = {}) {
    dev_ = Attach(persona);
    dev_->SetFrameSource({});  // frames only when the test queues them
    cam_ = OpenInternal((dev_->Path() + params).c_str());
    EXPECT_NE(cam_, nullptr);
    return cam_;
  }
  HRESULT Start() {
    // The same journal is the context for both the frame callback and the event callback, so one
    // object records everything the camera reports.
    return cam_->start(nullptr, nullptr, &Journal::Data, nullptr, nullptr, &journal_, &Journal::Event, nullptr,
                       &journal_, nullptr, 0);
  }
  static bool Until(const std::function<bool()>& done) { return testsupport::WaitUntil(done); }
  // Queues one frame and waits until it was delivered.
  bool Deliver(std::vector<std::uint8_t> frame) {
    // The count is read before the frame is queued. Read afterwards, it might already include the
    // new frame, and the wait would then run until it gave up.
    const int before = journal_.frames;
    clock_.Advance(33);
    dev_->QueueFrame(std::move(frame));
    // This proves only that the frame callback has run. Balance callbacks and events for the same
    // frame may still be on their way, so tests wait for those separately.
    return Until([&] { return journal_.frames > before; });
  }
  // An 8-bit Bayer frame whose red, green and blue sites hold the given values, laid
  // out as the camera's pipeline reads its tile.
  std::vector<std::uint8_t> BayerFrame(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Needs an open camera with an 8-bit pipeline, because size, tile phase and channel order are
    // taken from it and not assumed.
    const auto& p = *cam_->Control()->pipe8;
    const std::uint8_t values[3] = {red, green, blue};
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(p.width) * p.height);
    for (std::int32_t y = 0; y < p.height; ++y) {
      for (std::int32_t x = 0; x < p.width; ++x) {
        // The map holds four entries for each phase; the column's parity chooses the pair and the
        // row's parity the entry within it. For phase 1, column 3 and row 2 the index is 1 * 4 + 2
        // * 1 + 0 = 6.
        const std::uint8_t index = p.channelMap[(p.bayerPhase & 3) * 4 + 2 * (x & 1) + (y & 1)];
        // With bgr set the channel numbers run the other way, so channel 0 takes values[2], the
        // blue value. Without this turn, red and blue would be swapped and the measured balances
        // would come out reversed.
        frame[static_cast<std::size_t>(y) * p.width + x] = values[p.bgr ? 2 - index : index];
      }
    }
    return frame;
  }

  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
  Journal journal_;
};

TEST_F(PropertyStreamTest, ExposureTimeReachesTheDeviceAndIsAnnounced) {
  Open("usb");
  // SUCCEEDED is used and not a comparison with S_OK, so S_FALSE for a setting that was already in
  // force is accepted too.
  ASSERT_TRUE(SUCCEEDED(cam_->put_HZ(2)));  // no rounding to mains periods
  ASSERT_EQ(Start(), S_OK);
  ASSERT_TRUE(Deliver(std::vector<std::uint8_t>(1280 * 1024, 0x40)));
  ASSERT_EQ(cam_->put_ExpoTime(123456), S_OK);
  // The time is split over two 16-bit registers. 123456 is 0x1E240, so the high register holds
  // 0x0001 and the low one 0xE240.
  const std::uint32_t written = (std::uint32_t{dev_->Register16(standin::kRegExpoHigh)} << 16) |
                                dev_->Register16(standin::kRegExpoLow);
  EXPECT_EQ(written, 123456u);
  std::uint32_t time = 0, real = 0;
  ASSERT_EQ(cam_->get_ExpoTime(&time), S_OK);
  ASSERT_EQ(cam_->get_RealExpoTime(&real), S_OK);
  EXPECT_EQ(time, 123456u);
  EXPECT_EQ(real, 123456u);
  // Checked without waiting, so the event must have been raised before put_ExpoTime returned.
  EXPECT_TRUE(journal_.Has("E1"));
  EXPECT_EQ(cam_->put_ExpoTime(1), E_INVALIDARG);  // below the model's minimum

  ASSERT_EQ(cam_->put_ExpoAGain(250), S_OK);
  EXPECT_EQ(dev_->Register16(standin::kRegGain), 250);
  // One more frame after the register writes shows that the stream still delivers with the new
  // exposure and gain.
  ASSERT_TRUE(Deliver(std::vector<std::uint8_t>(1280 * 1024, 0x40)));
}

TEST_F(PropertyStreamTest, ACoolerTargetAtOrBelowAbsoluteZeroMeansTheModelsDefault) {
  Open("usb-mono");
  const CameraModel& m = *cam_->Model();
  // First moves the target ten away from the default, so that finding the default after the next
  // call proves that call restored it.
  ASSERT_TRUE(SUCCEEDED(cam_->put_TECTarget(m.tecTargetDefault + 10)));
  EXPECT_EQ(cam_->Control()->tecTarget, m.tecTargetDefault + 10);
  ASSERT_TRUE(SUCCEEDED(cam_->put_TECTarget(-3000)));
  EXPECT_EQ(cam_->Control()->tecTarget, m.tecTargetDefault);
}

TEST_F(PropertyStreamTest, HistogramAndChromeNeedAStartedCamera) {
  Open("usb");
  EXPECT_EQ(cam_->GetHistogram(nullptr, nullptr), E_UNEXPECTED);
  ASSERT_EQ(cam_->put_Chrome(1), S_OK);  // taken, but nobody to tell yet
  ASSERT_EQ(Start(), S_OK);
  // The setting made before the start is kept but is not announced later when the camera starts.
  EXPECT_FALSE(journal_.Has("E3"));
  int context = 0;
  ASSERT_EQ(cam_->GetHistogram(nullptr, &context), S_OK);
  // No frame is queued in this test, so nothing can serve the request and the fields can be read
  // without a race. With the continuous option on, the same call leaves 3 where it left 1 here.
  EXPECT_EQ(cam_->Control()->pipe8->histogramRequest, 1);
  EXPECT_EQ(cam_->Control()->pipe8->histogramContext, &context);
  // The continuous-histogram option asks for one after every frame.
  ASSERT_EQ(cam_->putAccessoryOption(5, 1), S_OK);
  ASSERT_EQ(cam_->GetHistogram(nullptr, &context), S_OK);
  EXPECT_EQ(cam_->Control()->pipe8->histogramRequest, 3);

  ASSERT_EQ(cam_->put_Chrome(0), S_OK);
  // Now that the camera is started, the change is announced, and before the call returns, since
  // nothing waits for it here.
  EXPECT_TRUE(journal_.Has("E3"));
  int mono = 1;
  ASSERT_EQ(cam_->get_Chrome(&mono), S_OK);
  EXPECT_EQ(mono, 0);
}

TEST_F(PropertyStreamTest, OneShotWhiteBalanceInTemperatureFormReportsTemperatureAndTint) {
  Open("usb");
  ASSERT_EQ(Start(), S_OK);
  // A grey frame is delivered before the request, so the stream is known to run and the balance
  // can only be measured on the reddish frame that follows.
  ASSERT_TRUE(Deliver(BayerFrame(120, 120, 120)));
  EXPECT_EQ(cam_->AwbInit(&Journal::Gains, &journal_), E_NOTIMPL);  // the RGB-gain form
  ASSERT_EQ(cam_->AwbOnce(&Journal::TempTint, &journal_), S_OK);
  ASSERT_TRUE(Deliver(BayerFrame(200, 100, 50)));
  ASSERT_TRUE(Until([&] { return journal_.Has("temptint"); }));
  int temp = 0, tint = 0;
  ASSERT_EQ(cam_->get_TempTint(&temp, &tint), S_OK);
  // The callback and the getter must agree, so the measured pair was also applied and not merely
  // reported.
  EXPECT_EQ(journal_.temp, temp);
  EXPECT_EQ(journal_.tint, tint);
  EXPECT_NE(temp, 6503);  // a reddish scene is balanced away from neutral
  EXPECT_GE(temp, 2000);
  EXPECT_LE(temp, 15000);
  // The callback comes first; the camera raises no balance event of its own (the
  // control layer announces the temperature form with event 2).
  ASSERT_TRUE(Until([&] { return journal_.Has("E2"); }));
  // Taken only after both names have been seen. In an earlier copy a missing entry would give the
  // end position and the comparison of order would mean nothing.
  const auto e = journal_.Entries();
  EXPECT_LT(std::find(e.begin(), e.end(), "temptint"), std::find(e.begin(), e.end(), "E2"));
  EXPECT_FALSE(journal_.Has("E6"));
  // Served once: the next frame reports nothing more.
  ASSERT_TRUE(Deliver(BayerFrame(200, 100, 50)));
  const auto after = journal_.Entries();
  EXPECT_EQ(std::count(after.begin(), after.end(), "temptint"), 1);
}

TEST_F(PropertyStreamTest, OneShotWhiteBalanceInGainFormRaisesEventSixThenCallsBack) {
  Open("usb", u";wb=rgb");
  // The form is right here, so the refusal comes from the stopped camera. In the other form the
  // same method answers E_NOTIMPL.
  EXPECT_EQ(cam_->AwbInit(&Journal::Gains, &journal_), E_UNEXPECTED);  // not started
  ASSERT_EQ(Start(), S_OK);
  ASSERT_TRUE(Deliver(BayerFrame(120, 120, 120)));
  EXPECT_EQ(cam_->AwbOnce(&Journal::TempTint, &journal_), E_NOTIMPL);  // the temperature form
  ASSERT_EQ(cam_->AwbInit(&Journal::Gains, &journal_), S_OK);
  ASSERT_TRUE(Deliver(BayerFrame(200, 100, 50)));
  ASSERT_TRUE(Until([&] { return journal_.Has("gains"); }));
  const auto e = journal_.Entries();
  const auto six = std::find(e.begin(), e.end(), "E6");
  // Must be fatal: if E6 were missing, its position would be the end and the order check after it
  // would give a misleading message.
  ASSERT_NE(six, e.end());
  EXPECT_LT(six, std::find(e.begin(), e.end(), "gains"));
  // Means 200, 100, 50 call for gains 128, 256, 512 (1/256): scaled so the largest is
  // unity (128) and reported less 128.
  EXPECT_EQ(journal_.gains[0], -96);
  // Worked through: red is 128 * 128 / 512 = 32, less 128 gives -96; green is 256 * 128 / 512 =
  // 64, giving -64; blue is the largest at 512, becomes 128 and reports 0.
  EXPECT_EQ(journal_.gains[1], -64);
  EXPECT_EQ(journal_.gains[2], 0);
  int gains[3] = {};
  ASSERT_EQ(cam_->get_WhiteBalanceGain(gains), S_OK);
  EXPECT_EQ(gains[0], -96);
  EXPECT_EQ(gains[1], -64);
  EXPECT_EQ(gains[2], 0);
}

TEST_F(PropertyStreamTest, OneShotBlackBalanceRaisesEventEightThenCallsBack) {
  Open("usb");
  ASSERT_EQ(Start(), S_OK);
  ASSERT_TRUE(Deliver(BayerFrame(120, 120, 120)));
  ASSERT_EQ(cam_->AbbOnce(&Journal::Levels, &journal_), S_OK);
  // Each colour's sites hold one value throughout, so the measured levels are exactly 10, 20 and
  // 30 with no rounding. The 120 frame came before the request and does not enter the result.
  ASSERT_TRUE(Deliver(BayerFrame(10, 20, 30)));
  ASSERT_TRUE(Until([&] { return journal_.Has("levels"); }));
  const auto e = journal_.Entries();
  const auto eight = std::find(e.begin(), e.end(), "E8");
  ASSERT_NE(eight, e.end());
  EXPECT_LT(eight, std::find(e.begin(), e.end(), "levels"));
  EXPECT_EQ(journal_.levels[0], 10);
  EXPECT_EQ(journal_.levels[1], 20);
  EXPECT_EQ(journal_.levels[2], 30);
  std::uint16_t levels[3] = {};
  ASSERT_EQ(cam_->get_BlackBalance(levels), S_OK);
  // The measured levels are also kept by the camera and can be read back through the ordinary
  // getter.
  EXPECT_EQ(levels[2], 30);
}

TEST_F(PropertyStreamTest, OneShotBlackBalanceOnADeepMonochromeFrame) {
  constexpr std::uint32_t kSamples = 1360 * 1024;  // "usb-mono": RAW14 with a 4-byte trailer
  Open("usb-mono");
  ASSERT_EQ(Start(), S_OK);
  ASSERT_NE(cam_->Control()->pipe16, nullptr);
  // Two bytes for each sample plus the 4-byte trailer, which stays zero. The loop fills only the
  // samples.
  std::vector<std::uint8_t> frame(kSamples * 2 + 4);
  for (std::size_t i = 0; i < kSamples; ++i) {
    // Low byte first: 0x23 followed by 0x01 is the sample 0x0123, or 291. The two bytes differ, so
    // reading them in the wrong order would give 0x2301 and fail.
    frame[2 * i] = 0x23;
    frame[2 * i + 1] = 0x01;
  }
  ASSERT_TRUE(Deliver(frame));
  ASSERT_EQ(cam_->AbbOnce(&Journal::Levels, &journal_), S_OK);
  ASSERT_TRUE(Deliver(frame));
  ASSERT_TRUE(Until([&] { return journal_.Has("levels"); }));
  // A monochrome frame has a single level, reported in all three places. That matches
  // put_BlackBalance, which takes only equal values on such a model.
  EXPECT_EQ(journal_.levels[0], 0x123);
  EXPECT_EQ(journal_.levels[1], 0x123);
  EXPECT_EQ(journal_.levels[2], 0x123);
  EXPECT_TRUE(journal_.Has("E8"));
}

}  // namespace
}  // namespace properties_test
}  // namespace vondra
