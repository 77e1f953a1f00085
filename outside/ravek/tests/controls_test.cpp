// Device properties on V4L2 controls: the conversions between the camera dialogs'
// values and the device's, ranges, automatic and manual modes, controls a device lacks,
// and the interfaces a UVC session hands out.
#include <gtest/gtest.h>

#include <vector>

#include <array>

#include <cstdint>
#include <linux/videodev2.h>

#include <cstring>

#include "controls/control_page.h"
#include "controls/family_properties.h"
#include "controls/interfaces.h"
#include "controls/sim_controls.h"
#include "controls/uvc_properties.h"
#include "engine_fixture.h"
#include "ravek/device_controls.h"
#include "sim/sim_uvc.h"

namespace ravek::testing {
namespace {

// Drives the camera property layers against simulated devices and checks what reaches the V4L2
// controls. Values go in through a property set, an interface from an open session or a family's
// numbered properties, and are read back through the same layer or raw from the device, so a wrong
// conversion shows on one side. Several refused calls are followed by checks that stored state and
// output variables stayed as they were. Session tests attach a camera, open it through enumeration
// and free the session before detaching. The closing tests cover the rows and texts of the
// property page.
TEST(ExposureConversion, LogarithmsOfSecondsAgainst100MicrosecondUnits) {
  struct Case {
    // In the second table the result is capped at 2^17 s, 1310720000 units, so an input of 30
    // answers the same as 17; 2^18 s would no longer fit a signed 32-bit integer. At the low end
    // 2^-15 s is about 0.3 units and rounds to 0.
    std::int32_t units;
    // Rounding happens on the logarithm: 7072 units are 0.7072 s, about -0.4998, which gives 0,
    // while 7070 lies just below the halfway point of 0.7071 s and gives -1. Zero and negative
    // units have no logarithm and answer -13, the same as one unit.
    std::int32_t log2;
  };
  // Units to logarithm: nearest whole power of two of the seconds.
  for (const Case c : {Case{10000, 0}, {5000, -1}, {20000, 1}, {313, -5}, {312, -5}, {1, -13}, {2047, -2},
                       {156, -6}, {0, -13}, {-5, -13}, {7072, 0}, {7070, -1}})
    EXPECT_EQ(c.log2, ExposureLog2FromUnits(c.units)) << c.units;
  // Logarithm to units: 2^n seconds rounded to the nearest 100 µs (1/32 s is 312.5 units).
  for (const Case c : {Case{10000, 0}, {5000, -1}, {80000, 3}, {313, -5}, {625, -4}, {1, -13}, {0, -15},
                       {1310720000, 17}, {1310720000, 30}})
    EXPECT_EQ(c.units, ExposureUnitsFromLog2(c.log2)) << c.log2;
}

// Both property sets sit on one simulated webcam, so a write through a set can be checked raw on
// the device. GoogleTest builds a new fixture for each test, so every test starts from the
// webcam's defaults.
class PropertiesTest : public ::testing::Test {
 protected:
  // Has to be declared before the two sets: members are initialised in declaration order, and both
  // sets take this pointer in their initialisers.
  std::shared_ptr<sim::SimControls> device_ = std::make_shared<sim::SimControls>(sim::SimControls::Webcam());
  UvcProperties procAmp_{device_, UvcProperties::Set::ProcAmp};
  UvcProperties camera_{device_, UvcProperties::Set::CameraControl};
  // Reads the raw control value, past the conversions under test. It uses EXPECT because ASSERT
  // cannot be used in a function that returns a value; -999 lies outside the ranges checked here,
  // so a failed read also breaks the caller's comparison.
  std::int32_t V4l2(std::uint32_t id) {
    std::int32_t v = -999;
    EXPECT_EQ(S_OK, device_->Get(id, &v));
    return v;
  }
};

// Compares the translated range, default and mode flags with hand-worked ones. Property numbers
// belong to a set: 4 is exposure in the camera set and sharpness in the other.
TEST_F(PropertiesTest, RangesOfEachControl) {
  struct Case {
    const char* what;
    UvcProperties* set;
    std::int32_t property;
    PropertyRange want;
  };
  // Exposure bounds round inwards, not to the nearest power. The minimum of 0.3 ms is about
  // 2^-11.7 s, and 2^-12 (0.244 ms) would be too short, so -11 is reported. The maximum of 204.7
  // ms is about 2^-2.3 s, and 2^-2 (250 ms) would be too long, so it is -3.
  const Case cases[] = {
      // 3..2047 units = 0.3 .. 204.7 ms: whole powers 2^-11 .. 2^-3 s; default 15.6 ms ~ 2^-6.
      {"exposure", &camera_, 4, {-11, -3, 1, -6, kPropAuto | kPropManual}},
      {"exposure priority", &camera_, 19, {0, 1, 1, 0, kPropManual}},
      {"gain (no auto gain)", &procAmp_, 9, {0, 255, 1, 32, kPropManual}},
      {"white balance", &procAmp_, 7, {2800, 6500, 10, 4600, kPropAuto | kPropManual}},
      {"power line", &procAmp_, 13, {0, 2, 1, 1, kPropManual}},
      {"sharpness", &procAmp_, 4, {0, 7, 1, 3, kPropManual}},
      {"brightness", &procAmp_, 0, {-64, 64, 1, 0, kPropManual}},
      {"backlight", &procAmp_, 8, {0, 2, 1, 1, kPropManual}},
  };
  for (const Case& c : cases) {
    PropertyRange r;
    ASSERT_EQ(S_OK, c.set->GetRange(c.property, &r)) << c.what;
    EXPECT_EQ(c.want.minimum, r.minimum) << c.what;
    EXPECT_EQ(c.want.maximum, r.maximum) << c.what;
    EXPECT_EQ(c.want.step, r.step) << c.what;
    EXPECT_EQ(c.want.defaultValue, r.defaultValue) << c.what;
    EXPECT_EQ(c.want.caps, r.caps) << c.what;
  }
}

// Follows one exposure through manual and back to automatic. A manual write has to change two
// controls, the mode and the time, and -5 stands for 1/32 s, 312.5 units, stored as 313.
TEST_F(PropertiesTest, ExposureManualWritesUnitsAndSwitchesAutoOff) {
  std::int32_t v, f;
  ASSERT_EQ(S_OK, camera_.Get(4, &v, &f));
  EXPECT_EQ(kPropAuto, f);  // the device starts in aperture priority
  ASSERT_EQ(S_OK, camera_.Put(4, -5, kPropManual));
  EXPECT_EQ(V4L2_EXPOSURE_MANUAL, V4l2(V4L2_CID_EXPOSURE_AUTO));
  EXPECT_EQ(313, V4l2(V4L2_CID_EXPOSURE_ABSOLUTE));  // 31.3 ms
  ASSERT_EQ(S_OK, camera_.Get(4, &v, &f));
  EXPECT_EQ(-5, v);
  EXPECT_EQ(kPropManual, f);
  // The value 0 would mean 1 s, beyond this camera's maximum, yet the call succeeds: with the
  // automatic flag the value is neither checked nor written.
  ASSERT_EQ(S_OK, camera_.Put(4, 0, kPropAuto));
  EXPECT_EQ(V4L2_EXPOSURE_APERTURE_PRIORITY, V4l2(V4L2_CID_EXPOSURE_AUTO));
  EXPECT_EQ(313, V4l2(V4L2_CID_EXPOSURE_ABSOLUTE));  // the value is left as it was
  ASSERT_EQ(S_OK, camera_.Get(4, &v, &f));
  EXPECT_EQ(kPropAuto, f);
}

TEST_F(PropertiesTest, PowerLineFrequencyTable) {
  // Property values and V4L2's: DC 0 / disabled 0, 50 Hz 1 / 1, 60 Hz 2 / 2.
  for (std::int32_t value : {1, 2, 0}) {
    // The device starts at 1, so the later writes of 2 and 0 are the ones that prove a change.
    ASSERT_EQ(S_OK, procAmp_.Put(13, value, kPropManual));
    EXPECT_EQ(value, V4l2(V4L2_CID_POWER_LINE_FREQUENCY));
    std::int32_t v, f;
    ASSERT_EQ(S_OK, procAmp_.Get(13, &v, &f));
    EXPECT_EQ(value, v);
    EXPECT_EQ(kPropManual, f);
  }
  // The menu ends at 2, so V4L2's automatic entry 3 does not exist. The answer is E_NOTIMPL, as
  // for a missing feature, and not E_INVALIDARG, which is for bad values.
  EXPECT_EQ(E_NOTIMPL, procAmp_.Put(13, 0, kPropAuto));  // this device has no automatic entry
}

// V4L2 keeps automatic as menu entry 3, while the property has values 0 to 2 plus a mode flag. The
// entry therefore has to vanish from the range and turn up in the flags instead.
TEST(PowerLineFrequency, AutomaticEntryOfV4l2IsTheAutoFlag) {
  auto device = std::make_shared<sim::SimControls>(
      std::vector<sim::SimControl>{{V4L2_CID_POWER_LINE_FREQUENCY, {0, 3, 1, 3}}});
  UvcProperties p(device, UvcProperties::Set::ProcAmp);
  PropertyRange r;
  ASSERT_EQ(S_OK, p.GetRange(13, &r));
  EXPECT_EQ(0, r.minimum);
  EXPECT_EQ(2, r.maximum);
  EXPECT_EQ(kPropAuto | kPropManual, r.caps);
  // The device's own default is 3, which cannot be expressed as a property value, so 1 is reported
  // in its place.
  EXPECT_EQ(1, r.defaultValue);
  std::int32_t v, f;
  ASSERT_EQ(S_OK, p.Get(13, &v, &f));
  EXPECT_EQ(kPropAuto, f);
  // In automatic mode the raw 3 must not leak out as a value; a caller may rely on staying within
  // the reported range.
  EXPECT_GE(v, 0);
  EXPECT_LE(v, 2);
  // Entry 3 can be reached through the automatic flag but not as a manual value.
  EXPECT_EQ(E_INVALIDARG, p.Put(13, 3, kPropManual));
  ASSERT_EQ(S_OK, p.Put(13, 2, kPropManual));
  // The value 0 is ignored here, otherwise the device would end up disabled instead of holding 3.
  ASSERT_EQ(S_OK, p.Put(13, 0, kPropAuto));
  std::int32_t raw;
  ASSERT_EQ(S_OK, device->Get(V4L2_CID_POWER_LINE_FREQUENCY, &raw));
  EXPECT_EQ(3, raw);
}

// White balance pairs a value with a separate automatic switch, so a manual write has to clear the
// switch as well as store the temperature. Gain has no such partner on this device.
TEST_F(PropertiesTest, WhiteBalanceAndGainManualAndAuto) {
  ASSERT_EQ(S_OK, procAmp_.Put(7, 5000, kPropManual));
  EXPECT_EQ(0, V4l2(V4L2_CID_AUTO_WHITE_BALANCE));
  EXPECT_EQ(5000, V4l2(V4L2_CID_WHITE_BALANCE_TEMPERATURE));
  ASSERT_EQ(S_OK, procAmp_.Put(7, 5000, kPropAuto));
  EXPECT_EQ(1, V4l2(V4L2_CID_AUTO_WHITE_BALANCE));
  // Steps count from the minimum: (3004 - 2800) / 10 is 20.4, which rounds to 20 steps and gives
  // 3000. An in-range value off the grid is adjusted, not refused.
  ASSERT_EQ(S_OK, procAmp_.Put(7, 3004, kPropManual));
  EXPECT_EQ(3000, V4l2(V4L2_CID_WHITE_BALANCE_TEMPERATURE));  // rounded to the 10 K step
  ASSERT_EQ(S_OK, procAmp_.Put(9, 200, kPropManual));
  EXPECT_EQ(200, V4l2(V4L2_CID_GAIN));
  EXPECT_EQ(E_NOTIMPL, procAmp_.Put(9, 0, kPropAuto));  // no automatic gain on this device
  ASSERT_EQ(S_OK, camera_.Put(19, 1, kPropManual));
  EXPECT_EQ(1, V4l2(V4L2_CID_EXPOSURE_AUTO_PRIORITY));
}

TEST_F(PropertiesTest, BadValuesChangeNothing) {
  // The write counter shows that a refused call never touched the device, which comparing values
  // alone could miss if something were written and then put back.
  const int writes = device_->Writes();
  EXPECT_EQ(E_INVALIDARG, procAmp_.Put(9, 256, kPropManual));
  EXPECT_EQ(E_INVALIDARG, procAmp_.Put(9, -1, kPropManual));
  // The flags have to name one mode. The value 10 is valid for gain, so 0 here and 3 in the next
  // call are refused for the flags alone.
  EXPECT_EQ(E_INVALIDARG, procAmp_.Put(9, 10, 0));
  EXPECT_EQ(E_INVALIDARG, procAmp_.Put(9, 10, 3));
  EXPECT_EQ(E_INVALIDARG, camera_.Put(4, 0, kPropManual));    // 1 s is beyond 204.7 ms
  EXPECT_EQ(E_INVALIDARG, camera_.Put(4, -12, kPropManual));  // 244 µs is below 300 µs
  EXPECT_EQ(E_NOTIMPL, procAmp_.Put(6, 1, kPropManual));      // not a property here
  EXPECT_EQ(E_NOTIMPL, camera_.Put(99, 1, kPropManual));
  EXPECT_EQ(writes, device_->Writes());
  // A refused manual exposure must not leave the camera switched to manual, so the value has to be
  // checked before the mode is written.
  EXPECT_EQ(V4L2_EXPOSURE_APERTURE_PRIORITY, V4l2(V4L2_CID_EXPOSURE_AUTO));
}

// The device has gain and nothing else, so every other property has to say it is missing.
TEST(MissingControls, AnswerNotImplemented) {
  auto device = std::make_shared<sim::SimControls>(std::vector<sim::SimControl>{{V4L2_CID_GAIN, {0, 10, 1, 5}}});
  UvcProperties procAmp(device, UvcProperties::Set::ProcAmp);
  UvcProperties camera(device, UvcProperties::Set::CameraControl);
  PropertyRange r;
  // The marker 77 makes it visible if a failing Get writes to its outputs.
  std::int32_t v = 77, f = 77;
  for (std::int32_t property : {4, 7, 13, 0}) {
    EXPECT_EQ(E_NOTIMPL, procAmp.GetRange(property, &r)) << property;
    EXPECT_EQ(E_NOTIMPL, procAmp.Get(property, &v, &f)) << property;
    EXPECT_EQ(E_NOTIMPL, procAmp.Put(property, 1, kPropManual)) << property;
  }
  for (std::int32_t property : {4, 19, 6}) {
    EXPECT_EQ(E_NOTIMPL, camera.GetRange(property, &r)) << property;
    EXPECT_EQ(E_NOTIMPL, camera.Get(property, &v, &f)) << property;
  }
  EXPECT_EQ(77, v);  // no fake value
  EXPECT_EQ(77, f);
  // Gain still answers, which shows that the failures above come from the missing controls and not
  // from a broken property set.
  ASSERT_EQ(S_OK, procAmp.Get(9, &v, &f));
  EXPECT_EQ(5, v);
  EXPECT_EQ(kPropManual, f);
  // A set without a device behaves like one whose controls are all missing.
  UvcProperties none(nullptr, UvcProperties::Set::ProcAmp);
  EXPECT_EQ(E_NOTIMPL, none.Get(9, &v, &f));
}

// The arrays hold the ids as they lie in memory, so the comparison catches a changed field order
// or width as well as a changed value. Callers ask for interfaces by these bytes.
TEST(InterfaceIds, KeepTheirBytes) {
  const std::uint8_t procAmp[16] = {0x0E, 0x56, 0x50, 0x40, 0xA7, 0x42, 0x3A, 0x41,
                                    0x85, 0xC2, 0x09, 0x26, 0x9A, 0x2D, 0x0F, 0x44};
  const std::uint8_t amProcAmp[16] = {0x60, 0x33, 0xE1, 0xC6, 0xAC, 0x30, 0xD0, 0x11,
                                      0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56};
  const std::uint8_t camera[16] = {0x5D, 0x78, 0xA1, 0x2B, 0x1B, 0x4D, 0xEF, 0x44,
                                   0x85, 0xE8, 0xC7, 0xF1, 0xD3, 0xF2, 0x01, 0x84};
  // Differs from the other IAM id in its first byte alone, so the two are easily mixed up.
  const std::uint8_t amCamera[16] = {0x70, 0x33, 0xE1, 0xC6, 0xAC, 0x30, 0xD0, 0x11,
                                     0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56};
  EXPECT_EQ(0, std::memcmp(procAmp, &RAVEK_IID_IVideoProcAmp, 16));
  EXPECT_EQ(0, std::memcmp(amProcAmp, &RAVEK_IID_IAMVideoProcAmp, 16));
  EXPECT_EQ(0, std::memcmp(camera, &RAVEK_IID_ICameraControl, 16));
  EXPECT_EQ(0, std::memcmp(amCamera, &RAVEK_IID_IAMCameraControl, 16));
}

// Opens sessions on simulated UVC cameras the way a client does, through enumeration.
class InterfaceSessionTest : public EngineTest {
 protected:
  // The session goes first, while its camera is still attached. The cameras are then detached so
  // that none is left over for the next test, and the base fixture is torn down last.
  void TearDown() override {
    if (capture_) ravek_free(capture_);
    sim::DetachAll();
    EngineTest::TearDown();
  }
  // Finds the entry with this id and opens it; the caller owns the result and gets null if no
  // entry matches. The list ends at an entry with a null id. Ids are compared after widening each
  // char to 16 bits, which is enough for ASCII.
  RavekCapture* Open(const std::string& id) {
    RavekDeviceEntry* list = ravek_enum_device();
    RavekCapture* capture = nullptr;
    for (RavekDeviceEntry* e = list; e->id; ++e)
      if (std::u16string(e->id) == std::u16string(id.begin(), id.end())) capture = ravek_device(frame_, view_, -1, e);
    // The list is freed once the session is open, so the session must not depend on the entry
    // afterwards.
    ravek_free_dsvi(list);
    return capture;
  }
  // The session that TearDown frees; a test that opens a second one has to free that itself.
  RavekCapture* capture_ = nullptr;
};

// Writes through one interface and reads through another, then looks at the device itself, which
// proves that the interfaces share one set of controls.
TEST_F(InterfaceSessionTest, UvcSessionHandsOutEachInterface) {
  const std::string id = sim::Attach({});
  capture_ = Open(id);
  ASSERT_NE(nullptr, capture_);
  auto device = sim::ControlsOf(id);

  // The result is an untyped pointer, so the cast has to name the interface that belongs to the
  // id; the compiler cannot catch a mismatch.
  auto* amp = static_cast<IVideoProcAmp*>(ravek_get_interface(capture_, &RAVEK_IID_IVideoProcAmp));
  ASSERT_NE(nullptr, amp);
  ASSERT_EQ(S_OK, amp->put_Gain(99, kPropManual));
  ASSERT_EQ(S_OK, amp->put_PowerlineFrequency(2, kPropManual));
  ASSERT_EQ(S_OK, amp->put_Sharpness(6, kPropManual));
  std::int32_t v, f, mn, mx, st, df, caps;
  ASSERT_EQ(S_OK, amp->getRange_WhiteBalance(&mn, &mx, &st, &df, &caps));
  EXPECT_EQ(kPropAuto | kPropManual, caps);
  // A count of 0 shows that the caller held the sole reference to this interface.
  EXPECT_EQ(0u, amp->Release());

  auto* am = static_cast<IAMVideoProcAmp*>(ravek_get_interface(capture_, &RAVEK_IID_IAMVideoProcAmp));
  ASSERT_NE(nullptr, am);
  // Properties 9 and 13 are the gain and power line frequency written through the other interface
  // above.
  ASSERT_EQ(S_OK, am->Get(9, &v, &f));
  EXPECT_EQ(99, v);
  ASSERT_EQ(S_OK, am->Get(13, &v, &f));
  EXPECT_EQ(2, v);
  am->Release();

  auto* cam = static_cast<ICameraControl*>(ravek_get_interface(capture_, &RAVEK_IID_ICameraControl));
  ASSERT_NE(nullptr, cam);
  ASSERT_EQ(S_OK, cam->put_Exposure(-4, kPropManual));
  cam->Release();
  auto* amCam = static_cast<IAMCameraControl*>(ravek_get_interface(capture_, &RAVEK_IID_IAMCameraControl));
  ASSERT_NE(nullptr, amCam);
  ASSERT_EQ(S_OK, amCam->Get(4, &v, &f));
  EXPECT_EQ(-4, v);
  EXPECT_EQ(kPropManual, f);
  EXPECT_EQ(E_NOTIMPL, amCam->Get(6, &v, &f));  // no focus control on this camera
  amCam->Release();

  std::int32_t raw;
  // The exposure of -4 is 1/16 s, 62.5 ms, and so 625 units.
  ASSERT_EQ(S_OK, device->Get(V4L2_CID_EXPOSURE_ABSOLUTE, &raw));
  EXPECT_EQ(625, raw);
  ASSERT_EQ(S_OK, device->Get(V4L2_CID_SHARPNESS, &raw));
  EXPECT_EQ(6, raw);

  // An id that is not known gets null, not some default interface.
  const RavekGuid other = {0x12345678, 0, 0, {}};
  EXPECT_EQ(nullptr, ravek_get_interface(capture_, &other));
}

// The device's own control values, in its own units, for the capture facts of a picture.
TEST_F(InterfaceSessionTest, ControlsReadInTheDevicesOwnUnits) {
  const std::string id = sim::Attach({});
  capture_ = Open(id);
  ASSERT_NE(nullptr, capture_);
  std::int32_t v = -1;
  ASSERT_EQ(S_OK, ravek_get_control(capture_, V4L2_CID_EXPOSURE_ABSOLUTE, &v));
  EXPECT_EQ(156, v);  // the simulated webcam's default: 15.6 ms
  auto device = sim::ControlsOf(id);
  // The change is made on the device behind the session's back, so the next reads would expose a
  // value cached at opening.
  ASSERT_EQ(S_OK, device->Set(V4L2_CID_EXPOSURE_ABSOLUTE, 625));
  ASSERT_EQ(S_OK, device->Set(V4L2_CID_GAIN, 33));
  ASSERT_EQ(S_OK, ravek_get_control(capture_, V4L2_CID_EXPOSURE_ABSOLUTE, &v));
  EXPECT_EQ(625, v);
  ASSERT_EQ(S_OK, ravek_get_control(capture_, V4L2_CID_GAIN, &v));
  EXPECT_EQ(33, v);
  // Reset so that the check after the failing call shows whether the output was touched.
  v = -1;
  EXPECT_EQ(E_NOTIMPL, ravek_get_control(capture_, V4L2_CID_FOCUS_ABSOLUTE, &v));  // not on this camera
  EXPECT_EQ(-1, v);
  EXPECT_EQ(E_POINTER, ravek_get_control(capture_, V4L2_CID_GAIN, nullptr));
  EXPECT_EQ(E_INVALIDARG, ravek_get_control(nullptr, V4L2_CID_GAIN, &v));

  sim::SimUvcConfig bare;
  bare.controls.clear();
  // A second session beside capture_. TearDown does not know it, so it is freed at the end of the
  // test.
  RavekCapture* none = Open(sim::Attach(bare));
  ASSERT_NE(nullptr, none);
  EXPECT_EQ(E_NOTIMPL, ravek_get_control(none, V4L2_CID_EXPOSURE_ABSOLUTE, &v));
  ravek_free(none);
}

TEST_F(InterfaceSessionTest, CameraWithoutControlsHasNoInterfaces) {
  sim::SimUvcConfig config;
  config.controls.clear();
  capture_ = Open(sim::Attach(config));
  ASSERT_NE(nullptr, capture_);
  auto* amp = static_cast<IAMVideoProcAmp*>(ravek_get_interface(capture_, &RAVEK_IID_IAMVideoProcAmp));
  ASSERT_NE(nullptr, amp);  // the node answers, every property is missing
  std::int32_t v, f;
  EXPECT_EQ(E_NOTIMPL, amp->Get(9, &v, &f));
  amp->Release();
  // A null session gives null instead of a crash.
  EXPECT_EQ(nullptr, ravek_get_interface(nullptr, &RAVEK_IID_IAMVideoProcAmp));
}


// Family properties are numbered per family: id 27, for instance, has a different range for each
// of the two families listed with it.
TEST(FamilyProperties, RangesDefaultsAndRefusals) {
  struct Case {
    std::int32_t family, id, minimum, maximum, defaultValue;
  };
  const Case cases[] = {
      {kFamilyVreld, 1, 0, 2, 0},       {kFamilyVreld, 4, 0, 1, 0},    {kFamilyVreld, 6, 0, 2, 0},
      {kFamilyVreld, 12, 1, 2000, 40},  {kFamilyVreld, 116, 0, 4095, 0},
      {kFamilyHis, 17, 1, 1000, 33},    {kFamilyHis, 27, 0, 2, 1},     {kFamilyHis, 14, 0, 0xFFFF, 0x8080},
      {kFamilyHis, 35, 0, 0x0608, 0},   {kFamilyHis, 20, 0, 20, 11},
      {kFamilyQuib, 6, 100, 10000000, 33333}, {kFamilyQuib, 23, INT32_MIN, INT32_MAX, 0}, {kFamilyQuib, 27, 0, 0xFFFFFF, 0xFFFFFF},
      {kFamilyQuib, 13, 0, 3, 1},       {kFamilyQuib, 18, 1, 255, 128}, {kFamilyQuib, 19, 1, 255, 64},
  };
  for (const Case& c : cases) {
    // A new object for each case, so Get has to return the default before anything was put.
    FamilyProperties f(c.family);
    std::int32_t mn = -1, mx = -1, df = -1, v = -1;
    ASSERT_EQ(S_OK, f.Range(c.id, &mn, &mx, &df)) << c.family << "/" << c.id;
    EXPECT_EQ(c.minimum, mn) << c.family << "/" << c.id;
    EXPECT_EQ(c.maximum, mx) << c.family << "/" << c.id;
    EXPECT_EQ(c.defaultValue, df) << c.family << "/" << c.id;
    ASSERT_EQ(S_OK, f.Get(c.id, &v));
    EXPECT_EQ(c.defaultValue, v);
  }
  FamilyProperties his(kFamilyHis);
  std::int32_t v = 0;
  // Range, access and unknown ids are told apart by their codes: an unknown id or bad value is
  // E_INVALIDARG, while a read-only property is E_ACCESSDENIED even for 5, which lies within its
  // range of 0 to 20.
  EXPECT_EQ(E_INVALIDARG, his.Get(1, &v));  // not a his property
  EXPECT_EQ(E_INVALIDARG, his.Put(17, 1001));
  EXPECT_EQ(E_INVALIDARG, his.Put(17, 0));
  EXPECT_EQ(E_ACCESSDENIED, his.Put(20, 5));  // the his level is the camera's
  // Range reports 0x0608 (1544) as the maximum of this property, so its figure is not the limit
  // for writes.
  EXPECT_EQ(E_INVALIDARG, his.Put(35, 48));   // 8 × 6 zones: 0..47
  ASSERT_EQ(S_OK, his.Put(35, 47));
  ASSERT_EQ(S_OK, his.Get(17, &v));
  EXPECT_EQ(33, v);  // unchanged by the refusals
  ASSERT_EQ(S_OK, his.Put(17, 500));
  ASSERT_EQ(S_OK, his.Get(17, &v));
  EXPECT_EQ(500, v);
  EXPECT_FALSE(FamilyProperties(7).Valid());
}

// In region mode the camera balances on its white-balance rectangle: red and blue are
// scaled to match green there (green 100, red 200, blue 50 here); in manual mode the gains
// stay as they are.
TEST(FamilyProperties, RegionModeBalancesOnTheRectangle) {
  // The ids of the mode, the rectangle and the gains differ by family, so each case lists its own.
  struct Case {
    const char* name;
    std::int32_t family, mode;
    std::vector<std::pair<std::int32_t, std::int32_t>> rectangle;  // id, value
    std::vector<std::pair<std::int32_t, std::int32_t>> expected;  // id, value afterwards
  };
  // Red needs 100/200 = 0.5 and blue 100/50 = 2. With 128 as unity that gives 64 and 256, capped
  // at 255; vreld works from 32, so 16 and 64, capped at 63. In the his row ids 7 and 10 hold
  // width and height, so 10 + 40 and 10 + 30 give the edges 50 and 40, and id 14 packs red into
  // the low byte and blue into the next.
  const Case cases[] = {
      {"vreld", kFamilyVreld, 8, {{113, 10}, {115, 10}, {114, 50}, {116, 40}}, {{69, 16}, {71, 63}}},
      {"his", kFamilyHis, 16, {{6, 10}, {7, 40}, {8, 10}, {10, 30}},
       {{28, 64}, {29, 128}, {30, 255}, {14, 64 | 255 << 8}}},
      {"quib", kFamilyQuib, 13, {{14, 10}, {15, 10}, {16, 50}, {17, 40}}, {{18, 64}, {19, 128}, {20, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FamilyProperties f(c.family);
    std::vector<std::array<std::int32_t, 4>> asked;
    // Stands in for the picture: it records which rectangle was asked for and answers fixed means
    // in the order blue, green, red. Returning true says that the means are valid.
    f.SetRegionMean([&](std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, double bgr[3]) {
      asked.push_back({l, t, r, b});
      bgr[0] = 50, bgr[1] = 100, bgr[2] = 200;
      return true;
    });
    std::vector<std::int32_t> before;
    for (const auto& [id, value] : c.expected) {
      std::int32_t v = -1;
      ASSERT_EQ(S_OK, f.Get(id, &v));
      before.push_back(v);
    }
    // Manual: the rectangle changes nothing else.
    ASSERT_EQ(S_OK, f.Put(c.mode, 0));
    for (const auto& [id, value] : c.rectangle) ASSERT_EQ(S_OK, f.Put(id, value));
    EXPECT_TRUE(asked.empty());
    // Region mode is number 3 for quib and 2 for the other two. Switching to it has to balance at
    // once on the rectangle stored earlier, with no further write to the rectangle.
    ASSERT_EQ(S_OK, f.Put(c.mode, c.family == kFamilyQuib ? 3 : 2));
    ASSERT_FALSE(asked.empty());
    // The last request is compared because the number of requests is left open.
    EXPECT_EQ(asked.back(), (std::array<std::int32_t, 4>{10, 10, 50, 40}));
    for (const auto& [id, value] : c.expected) {
      std::int32_t v = -1;
      ASSERT_EQ(S_OK, f.Get(id, &v)) << id;
      EXPECT_EQ(id == c.mode ? 2 : value, v) << id;
    }
  }
}

// Walks the state word through idle, counting, finished, on and off. Reading and writing use
// different layouts: a write of 0 or 1 switches a finished field, and one with the top byte 0xFF
// sets how many frames to take.
TEST(FamilyProperties, QuibFlatFieldStateWordFollowsTheCapture) {
  FamilyProperties quib(kFamilyQuib);
  // Converted to unsigned so that the words compare as bit patterns.
  const auto state = [&quib] {
    std::int32_t v = -1;
    EXPECT_EQ(S_OK, quib.Get(kQuibFlatState, &v));
    return static_cast<std::uint32_t>(v);
  };
  EXPECT_EQ(0u, state());
  EXPECT_EQ(E_UNEXPECTED, quib.Put(kQuibFlatState, 1));  // no field to switch on
  EXPECT_EQ(E_INVALIDARG, quib.Put(kQuibFlatState, 5));
  EXPECT_EQ(E_INVALIDARG, quib.Put(kQuibFlatState, static_cast<std::int32_t>(0xFF000000u)));  // no frames
  EXPECT_FALSE(quib.AdvanceFlatField());  // idle: frames change nothing
  // Asks for three frames in the low bits but does not begin, so the word still reads 0 until the
  // start is put.
  ASSERT_EQ(S_OK, quib.Put(kQuibFlatState, static_cast<std::int32_t>(0xFF000003u)));
  EXPECT_EQ(0u, state()) << "the count waits for the start";
  ASSERT_EQ(S_OK, quib.Put(kQuibFlatStart, 1));
  // Frames to take in bits 16-23, taken in 8-15; the finished field is there and off.
  const std::uint32_t words[] = {0x00030100u, 0x00030200u, 0x00000002u};
  EXPECT_EQ(0x00030000u, state());
  for (std::uint32_t w : words) {
    // The frame that completes the field also returns true; false comes back once there is nothing
    // left to count.
    EXPECT_TRUE(quib.AdvanceFlatField());
    EXPECT_EQ(w, state());
  }
  EXPECT_FALSE(quib.AdvanceFlatField());
  ASSERT_EQ(S_OK, quib.Put(kQuibFlatState, 1));
  EXPECT_EQ(1u, state());
  // Switching off goes back to 2, not 0: the field is kept and could be switched on again.
  ASSERT_EQ(S_OK, quib.Put(kQuibFlatState, 0));
  EXPECT_EQ(2u, state());
  // Another family's frames never touch its properties.
  FamilyProperties his(kFamilyHis);
  EXPECT_FALSE(his.AdvanceFlatField());
}

TEST_F(InterfaceSessionTest, FamilyCamerasAnswerTheirOwnFunctionsOnly) {
  sim::SimUvcConfig config;
  config.family = kFamilyHis;
  const std::string id = sim::Attach(config);
  RavekDeviceEntry* list = ravek_enum_device();
  // Walks the list itself instead of calling Open because the family in the entry is checked too.
  for (RavekDeviceEntry* e = list; e->id; ++e)
    if (std::u16string(e->id) == std::u16string(id.begin(), id.end())) {
      EXPECT_EQ(kFamilyHis, e->family);
      capture_ = ravek_device(frame_, view_, -1, e);
    }
  ravek_free_dsvi(list);
  ASSERT_NE(nullptr, capture_);
  std::int32_t v = -1, mn, mx, df;
  ASSERT_EQ(S_OK, ravek_put_his(capture_, 19, 0));
  ASSERT_EQ(S_OK, ravek_get_his(capture_, 19, &v));
  EXPECT_EQ(0, v);
  ASSERT_EQ(S_OK, ravek_range_his(capture_, 50, &mn, &mx, &df));
  EXPECT_LT(mn, mx);
  EXPECT_EQ(E_INVALIDARG, ravek_put_his(capture_, 19, 2));
  // The wrong family's functions answer E_NOTIMPL, whereas a bad value for the right family is
  // E_INVALIDARG, as is a null session.
  EXPECT_EQ(E_NOTIMPL, ravek_get_vreld(capture_, 7, &v));
  EXPECT_EQ(E_NOTIMPL, ravek_get_quib(capture_, 7, &v));
  EXPECT_EQ(E_NOTIMPL, ravek_range_quib(capture_, 39, &mn, &mx, &df));
  EXPECT_EQ(E_INVALIDARG, ravek_get_his(nullptr, 19, &v));
  // Freed before the variable is reused, so that TearDown is left with the second session alone.
  ravek_free(capture_);
  capture_ = Open(sim::Attach({}));  // a plain camera has no family properties
  ASSERT_NE(nullptr, capture_);
  EXPECT_EQ(E_NOTIMPL, ravek_get_his(capture_, 19, &v));
  EXPECT_EQ(E_NOTIMPL, ravek_put_vreld(capture_, 7, 1));
  EXPECT_EQ(0, ravek_enum_name());
  // Its controls and sizes have pages (the dialogs themselves are window tests).
  EXPECT_TRUE(ravek_fdialog(capture_));
  EXPECT_FALSE(ravek_fdialog(nullptr));
}

}  // namespace
}  // namespace ravek::testing

namespace ravek::testing {
namespace {

// The property page: the controls a device has, in page order, check boxes for on/off
// controls, and the defaults put back.
TEST(ControlPage, RowsAreTheDevicesControlsInPageOrder) {
  // The controls are listed in a different order from the page's. Page order is not the numeric
  // order of the ids either: gain comes before automatic white balance although its id is higher.
  sim::SimControls device({{V4L2_CID_GAIN, {0, 100, 1, 10}},
                           {V4L2_CID_AUTO_WHITE_BALANCE, {0, 1, 1, 1}},
                           {V4L2_CID_BRIGHTNESS, {-5, 5, 1, 0}}});
  const auto rows = ControlRows(device);
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ(static_cast<std::uint32_t>(V4L2_CID_BRIGHTNESS), rows[0].id);
  EXPECT_EQ(static_cast<std::uint32_t>(V4L2_CID_GAIN), rows[1].id);
  EXPECT_EQ(static_cast<std::uint32_t>(V4L2_CID_AUTO_WHITE_BALANCE), rows[2].id);
  EXPECT_FALSE(rows[0].onOff);
  // A range of 0 to 1 becomes a check box.
  EXPECT_TRUE(rows[2].onOff);
  EXPECT_EQ(-5, rows[0].info.minimum);
  ASSERT_EQ(S_OK, device.Set(V4L2_CID_GAIN, 77));
  ASSERT_EQ(S_OK, device.Set(V4L2_CID_AUTO_WHITE_BALANCE, 0));
  // Brightness was never changed, yet it counts: the result is the number of rows written, not of
  // values that differed.
  EXPECT_EQ(3, ResetToDefaults(device, rows));
  std::int32_t v = 0;
  device.Get(V4L2_CID_GAIN, &v);
  EXPECT_EQ(10, v);
  device.Get(V4L2_CID_AUTO_WHITE_BALANCE, &v);
  EXPECT_EQ(1, v);
  EXPECT_TRUE(ControlRows(*std::make_shared<sim::SimControls>(std::vector<sim::SimControl>{})).empty());
}

TEST(ControlPage, FormatLinesNameSizePixelFormatAndRate) {
  struct Case {
    std::uint32_t fourcc;
    // Frame interval in 100 ns units, so the rate is 10000000 / interval: 133466 gives 74.93,
    // shown as 74.9, and 333333 gives 30.00003, shown as 30 without a decimal. An interval of 0
    // leaves the rate out.
    std::int64_t interval;
    // A zero fourcc drops the format from the text, and one made of unprintable bytes shows as
    // question marks.
    const char* text;
  } cases[] = {{0x32595559u, 333333, "640 x 480, YUY2, 30 fps"},
               {0, 0, "640 x 480"},
               {0x47504A4Du, 666667, "640 x 480, MJPG, 15 fps"},
               {0x30303859u, 400000, "640 x 480, Y800, 25 fps"},
               {0x01020304u, 1000000 / 3 * 10, "640 x 480, ????, 3 fps"},
               {0x32595559u, 133466, "640 x 480, YUY2, 74.9 fps"}};
  for (const auto& c : cases) {
    RavekCapability cap{};
    cap.width = 640;
    cap.height = 480;
    cap.fourcc = c.fourcc;
    cap.minFrameInterval = c.interval;
    EXPECT_EQ(c.text, CapabilityText(cap));
  }
}

}  // namespace
}  // namespace ravek::testing
