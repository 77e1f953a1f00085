// Presets on a whole simulated camera: the current settings saved as a preset come back
// when the preset is applied while the camera streams; the list survives the camera
// object, keeps one list per white-balance mode, and refuses empty and duplicate names.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/tests/usb_test_support.h"
#include "platform/utf16.h"
#include "preset/preset_blob.h"
#include "sim/sim_models.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace camera_presets_test {
namespace {

constexpr std::uint32_t kW = 1280, kH = 1024;  // "usb": colour RAW8

struct Frames {
  std::mutex m;
  int images = 0;
  static void Event(unsigned code, void* ctx) {
    auto* f = static_cast<Frames*>(ctx);
    std::lock_guard<std::mutex> lock(f->m);
    if (code == VONDRA_EVENT_IMAGE) ++f->images;
  }
  int Images() {
    std::lock_guard<std::mutex> lock(m);
    return images;
  }
};

// Every setting a preset carries that this camera has, read through the camera object.
struct Settings {
  int hue = 0, saturation = 0, brightness = 0, contrast = 0, gamma = 0, temp = 0, tint = 0;
  int aeEnable = 0, hflip = 0, vflip = 0, negative = 0, hz = 0, mono = 0;
  std::uint16_t aeTarget = 0, gain = 0;
  std::uint32_t expo = 0;
  std::uint16_t low[4] = {}, high[4] = {};
  double vignetAmount = 0, vignetMid = 0;
  int vignetEnable = 0;
  int hdrKb = 0, hdrThreshold = 0, defect = 0;  // the HDR camera's
  friend bool operator==(const Settings& a, const Settings& b) {
    return a.hue == b.hue && a.saturation == b.saturation && a.brightness == b.brightness && a.contrast == b.contrast &&
           a.gamma == b.gamma && a.temp == b.temp && a.tint == b.tint && a.aeEnable == b.aeEnable &&
           a.hflip == b.hflip && a.vflip == b.vflip && a.negative == b.negative && a.hz == b.hz && a.mono == b.mono &&
           a.aeTarget == b.aeTarget && a.gain == b.gain && a.expo == b.expo &&
           std::memcmp(a.low, b.low, sizeof a.low) == 0 && std::memcmp(a.high, b.high, sizeof a.high) == 0 &&
           a.vignetAmount == b.vignetAmount && a.vignetMid == b.vignetMid && a.vignetEnable == b.vignetEnable &&
           a.hdrKb == b.hdrKb && a.hdrThreshold == b.hdrThreshold && a.defect == b.defect;
  }
};

std::ostream& operator<<(std::ostream& os, const Settings& s) {
  return os << "hue " << s.hue << " sat " << s.saturation << " bri " << s.brightness << " con " << s.contrast
            << " gam " << s.gamma << " temp " << s.temp << " tint " << s.tint << " ae " << s.aeEnable << " target "
            << s.aeTarget << " gain " << s.gain << " expo " << s.expo << " hflip " << s.hflip << " vflip " << s.vflip
            << " neg " << s.negative << " hz " << s.hz << " mono " << s.mono << " low " << s.low[0] << " high "
            << s.high[0] << " vig " << s.vignetEnable << "/" << s.vignetAmount << "/" << s.vignetMid << " hdr "
            << std::hex << s.hdrKb << std::dec << "/" << s.hdrThreshold << " defect " << s.defect;
}

Settings Read(BaseImpl& c) {
  Settings s;
  EXPECT_EQ(c.get_Hue(&s.hue), S_OK);
  EXPECT_EQ(c.get_Saturation(&s.saturation), S_OK);
  EXPECT_EQ(c.get_Brightness(&s.brightness), S_OK);
  EXPECT_EQ(c.get_Contrast(&s.contrast), S_OK);
  EXPECT_EQ(c.get_Gamma(&s.gamma), S_OK);
  EXPECT_EQ(c.get_TempTint(&s.temp, &s.tint), S_OK);
  EXPECT_EQ(c.get_AutoExpoEnable(&s.aeEnable), S_OK);
  EXPECT_EQ(c.get_AutoExpoTarget(&s.aeTarget), S_OK);
  EXPECT_EQ(c.get_ExpoAGain(&s.gain), S_OK);
  EXPECT_EQ(c.get_ExpoTime(&s.expo), S_OK);
  EXPECT_EQ(c.get_HFlip(&s.hflip), S_OK);
  EXPECT_EQ(c.get_VFlip(&s.vflip), S_OK);
  EXPECT_EQ(c.get_Negative(&s.negative), S_OK);
  EXPECT_EQ(c.get_HZ(&s.hz), S_OK);
  EXPECT_EQ(c.get_Chrome(&s.mono), S_OK);
  EXPECT_EQ(c.get_LevelRange(s.low, s.high), S_OK);
  EXPECT_EQ(c.get_VignetEnable(&s.vignetEnable), S_OK);
  EXPECT_EQ(c.get_VignetAmount(&s.vignetAmount), S_OK);
  EXPECT_EQ(c.get_VignetMidPoint(&s.vignetMid), S_OK);
  EXPECT_EQ(c.get_Option(VONDRA_OPTION_HDR_KB, &s.hdrKb), S_OK);
  EXPECT_EQ(c.get_Option(VONDRA_OPTION_HDR_THRESHOLD, &s.hdrThreshold), S_OK);
  EXPECT_EQ(c.get_Option(VONDRA_OPTION_DEFECT_PIXEL, &s.defect), S_OK);
  return s;
}

void Write(BaseImpl& c, const Settings& s) {
  EXPECT_TRUE(SUCCEEDED(c.put_AutoExpoEnable(s.aeEnable)));
  EXPECT_TRUE(SUCCEEDED(c.put_Hue(s.hue)));
  EXPECT_TRUE(SUCCEEDED(c.put_Saturation(s.saturation)));
  EXPECT_TRUE(SUCCEEDED(c.put_Brightness(s.brightness)));
  EXPECT_TRUE(SUCCEEDED(c.put_Contrast(s.contrast)));
  EXPECT_TRUE(SUCCEEDED(c.put_Gamma(s.gamma)));
  EXPECT_TRUE(SUCCEEDED(c.put_TempTint(s.temp, s.tint)));
  EXPECT_TRUE(SUCCEEDED(c.put_AutoExpoTarget(s.aeTarget)));
  EXPECT_TRUE(SUCCEEDED(c.put_ExpoAGain(s.gain)));
  EXPECT_TRUE(SUCCEEDED(c.put_ExpoTime(s.expo)));
  EXPECT_TRUE(SUCCEEDED(c.put_HFlip(s.hflip)));
  EXPECT_TRUE(SUCCEEDED(c.put_VFlip(s.vflip)));
  EXPECT_TRUE(SUCCEEDED(c.put_Negative(s.negative)));
  EXPECT_TRUE(SUCCEEDED(c.put_HZ(s.hz)));
  EXPECT_TRUE(SUCCEEDED(c.put_Chrome(s.mono)));
  EXPECT_TRUE(SUCCEEDED(c.put_LevelRange(s.low, s.high)));
  EXPECT_TRUE(SUCCEEDED(c.put_VignetEnable(s.vignetEnable)));
  EXPECT_TRUE(SUCCEEDED(c.put_VignetAmount(s.vignetAmount)));
  EXPECT_TRUE(SUCCEEDED(c.put_VignetMidPoint(s.vignetMid)));
  EXPECT_TRUE(SUCCEEDED(c.putAccessoryOption(VONDRA_OPTION_HDR_KB, s.hdrKb)));
  EXPECT_TRUE(SUCCEEDED(c.putAccessoryOption(VONDRA_OPTION_HDR_THRESHOLD, s.hdrThreshold)));
  EXPECT_TRUE(SUCCEEDED(c.putAccessoryOption(VONDRA_OPTION_DEFECT_PIXEL, s.defect)));
}

class CameraPresets : public test::UsbSimTest {
 protected:
  CameraPresets() {
    TraceFlags.store(0);
    ini_ = (dir_.path() / "cam.ini").string();
  }
  ~CameraPresets() override { Close(); }
  BaseImpl* Open() {
    if (!dev_) {
      dev_ = Attach(persona_.c_str());
      dev_->SetFrameSource({});
    }
    cam_ = OpenInternal((dev_->Path() + u";ini=" + platform::Utf8ToUtf16(ini_)).c_str());
    return cam_;
  }
  void Close() {
    if (cam_) cam_->close();
    cam_ = nullptr;
  }
  // The store reaches its file at a stop, or when asked.
  void SaveAndClose() {
    ASSERT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_DUMP_CFG, -1), S_OK);
    Close();
  }
  HRESULT Start() {
    return cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Frames::Event, nullptr, &frames_,
                       nullptr, 0);
  }
  // Feeds frames as a sensor does, one more whenever the last was taken, and pulls what
  // the camera delivers as a pull-mode application does: a stream left unpulled holds
  // every back buffer and stops by design. Frames taken while the stream settles after a
  // restart may be dropped, and the test must not depend on which.
  bool FramesFlow() {
    std::vector<std::uint8_t> image(std::size_t{kW} * kH * 3 + 64);
    int pulled = 0;
    std::uint64_t queued = dev_->FramesSent();
    return testsupport::WaitUntil([&] {
      VondraFrameInfo info{};
      while (cam_->pull_image_wait(0, image.data(), 24, 0, &info) == S_OK) ++pulled;
      if (dev_->FramesSent() >= queued) {
        clock_.Advance(33);
        dev_->QueueFrame(std::vector<std::uint8_t>(std::size_t{kW} * kH, 80));
        ++queued;
      }
      return pulled >= 2;
    });
  }

  testsupport::TempDir dir_;
  std::string persona_ = "usb";
  std::string ini_;
  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
  Frames frames_;
};

// On the camera with the HDR parameters and defect correction in the device, the device
// also takes the HDR k, b and threshold and the defect switch back.
TEST_F(CameraPresets, SavedPresetRestoresEverySettingOnAStreamingCamera) {
  persona_ = "usb-hdr";
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(Start(), S_OK);
  ASSERT_TRUE(FramesFlow());

  Settings first;
  first.hue = 40, first.saturation = 200, first.brightness = -30, first.contrast = 25, first.gamma = 140;
  first.temp = 4500, first.tint = 1200, first.aeEnable = 0, first.aeTarget = 150, first.gain = 200;
  first.expo = 20000, first.hflip = 1, first.vflip = 0, first.negative = 1, first.hz = 1, first.mono = 0;
  for (int c = 0; c < 4; ++c) first.low[c] = 10, first.high[c] = 240;
  first.vignetEnable = 1, first.vignetAmount = 40, first.vignetMid = 0.1;
  first.hdrKb = 100 << 16 | 5, first.hdrThreshold = 2000, first.defect = 1;
  Write(*cam_, first);
  const Settings saved = Read(*cam_);

  ASSERT_EQ(cam_->preset_Save(u"bright", 0, 0), 0);
  EXPECT_EQ(cam_->preset_Count(), 1);

  Settings second;
  second.hue = -90, second.saturation = 60, second.brightness = 50, second.contrast = -40, second.gamma = 60;
  second.temp = 9000, second.tint = 800, second.aeEnable = 0, second.aeTarget = 60, second.gain = 300;
  second.expo = 5000, second.hflip = 0, second.vflip = 1, second.negative = 0, second.hz = 0, second.mono = 1;
  for (int c = 0; c < 4; ++c) second.low[c] = 0, second.high[c] = 255;
  second.vignetEnable = 0, second.vignetAmount = -20, second.vignetMid = 0.2;
  second.hdrKb = 2500 << 16 | 300, second.hdrThreshold = 900, second.defect = 0;
  Write(*cam_, second);
  const Settings changed = Read(*cam_);
  ASSERT_FALSE(changed == saved) << changed;

  // This preset keeps the frame geometry: it is applied without rebuilding the stream
  // (a rebuild would launch a new grab thread, and that launch is set to fail).
  cam_->Stream().FailThreadCreationForTest(static_cast<int>(Worker::kGrab));
  ASSERT_EQ(cam_->preset_Load(0), S_OK);
  cam_->Stream().FailThreadCreationForTest(0);
  EXPECT_EQ(Read(*cam_), saved);
  EXPECT_EQ(dev_->Register16(0x1F0C), 128);  // k x 1.28
  EXPECT_EQ(dev_->Register16(0x1F0D), 5);
  EXPECT_EQ(dev_->Register16(0x1F0E), 2000);
  EXPECT_EQ(dev_->Register16(sim::kHwDefectRegister) & 1, 1);
  EXPECT_TRUE(cam_->Started());
  EXPECT_TRUE(FramesFlow());
}

TEST_F(CameraPresets, ListIsKeptInTheStoreAndReadBackByTheNextCameraObject) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(cam_->preset_Count(), 0);
  ASSERT_EQ(cam_->preset_Save(u"one", 0, 0), 0);
  ASSERT_EQ(cam_->preset_Save(u"two", 0, 0), 0);
  EXPECT_EQ(cam_->preset_Save(u"", 0, 0), -2);
  EXPECT_EQ(cam_->preset_Save(u"one", 0, 0), -3);
  EXPECT_EQ(cam_->preset_Count(), 2);
  EXPECT_EQ(cam_->preset_Modify(2, 0, 0), -1);
  EXPECT_EQ(cam_->preset_Modify(1, 0, 0), 0);

  std::uint8_t record[kPresetItemSize];
  ASSERT_EQ(cam_->preset_Get(1, record), S_OK);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(record)), u"two");
  ASSERT_EQ(cam_->preset_Get(2, record), S_OK);
  for (std::uint8_t b : record) ASSERT_EQ(b, 0);

  char16_t name[kPresetOwnerChars] = {};
  ASSERT_EQ(cam_->preset_Name(name), S_OK);
  const std::u16string setName(name);
  EXPECT_EQ(setName, cam_->Store()->cameraName());
  SaveAndClose();

  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(cam_->preset_Count(), 2);
  ASSERT_EQ(cam_->preset_Get(0, record), S_OK);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(record)), u"one");

  // The other white-balance mode has its own list under its own name.
  cam_->Store()->tempTint = false;
  EXPECT_EQ(cam_->preset_Count(), 0);
  ASSERT_EQ(cam_->preset_Name(name), S_OK);
  EXPECT_EQ(std::u16string(name), setName + u"@WBRGB");
  ASSERT_EQ(cam_->preset_Save(u"rgb", 0, 0), 0);
  cam_->Store()->tempTint = true;
  EXPECT_EQ(cam_->preset_Count(), 2);

  // Setting an empty list removes every preset; the next camera object finds none.
  EXPECT_EQ(cam_->preset_SetAll(nullptr, 0), 0);
  EXPECT_EQ(cam_->preset_Count(), 0);
  SaveAndClose();
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(cam_->preset_Count(), 0);
  cam_->Store()->tempTint = false;
  EXPECT_EQ(cam_->preset_Count(), 1);
}

TEST_F(CameraPresets, SetAllTakesTheCallersRecordsAndApplyChecksThem) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(cam_->preset_Save(u"base", 0, 0), 0);
  std::vector<std::uint8_t> records(2 * kPresetItemSize);
  ASSERT_EQ(cam_->preset_Get(0, records.data()), S_OK);
  std::memcpy(records.data() + kPresetItemSize, records.data(), kPresetItemSize);
  PresetItem wild{};
  std::memcpy(wild.data(), records.data() + kPresetItemSize, kPresetItemSize);
  PresetSetItemName(wild, u"wild");
  // Values beyond every range the camera accepts.
  PresetPut<std::int32_t>(wild, preset_off::kHue, 999);
  PresetPut<std::int32_t>(wild, preset_off::kGamma, 5);
  PresetPut<std::int32_t>(wild, preset_off::kWbTemp, 100);
  wild[preset_off::kAeTarget] = 250;
  std::memcpy(records.data() + kPresetItemSize, wild.data(), kPresetItemSize);
  ASSERT_EQ(cam_->preset_SetAll(records.data(), 2), 0);
  ASSERT_EQ(cam_->preset_Count(), 2);

  ASSERT_EQ(cam_->preset_Load(1), S_OK);
  int hue = 0, gamma = 0, temp = 0, tint = 0;
  std::uint16_t target = 0;
  EXPECT_EQ(cam_->get_Hue(&hue), S_OK);
  EXPECT_EQ(cam_->get_Gamma(&gamma), S_OK);
  EXPECT_EQ(cam_->get_TempTint(&temp, &tint), S_OK);
  EXPECT_EQ(cam_->get_AutoExpoTarget(&target), S_OK);
  EXPECT_EQ(hue, 180);
  EXPECT_EQ(gamma, 20);
  EXPECT_EQ(temp, 2000);
  EXPECT_EQ(target, 220);
  // An index beyond the list names no preset.
  EXPECT_EQ(cam_->preset_Load(5), static_cast<HRESULT>(0xFFFFFFFF));
}

TEST_F(CameraPresets, FactorySettingsComeBackWhileStreaming) {
  ASSERT_NE(Open(), nullptr);
  int hue0 = 0, gamma0 = 0;
  ASSERT_EQ(cam_->get_Hue(&hue0), S_OK);
  ASSERT_EQ(cam_->get_Gamma(&gamma0), S_OK);
  ASSERT_EQ(Start(), S_OK);
  ASSERT_TRUE(FramesFlow());
  ASSERT_EQ(cam_->put_Hue(77), S_OK);
  ASSERT_EQ(cam_->put_Gamma(170), S_OK);
  ASSERT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_FACTORY, 0), S_OK);
  int hue = 0, gamma = 0;
  EXPECT_EQ(cam_->get_Hue(&hue), S_OK);
  EXPECT_EQ(cam_->get_Gamma(&gamma), S_OK);
  EXPECT_EQ(hue, 0);
  EXPECT_EQ(gamma, 100);
  EXPECT_TRUE(FramesFlow());
}

// The factory settings also drop the frame-memory depth, on a model that has one.
TEST_F(CameraPresets, FactorySettingsResetTheFrameMemoryDepth) {
  dev_ = Attach("usb-mono");
  dev_->SetFrameSource({});
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(SUCCEEDED(cam_->putAccessoryOption(VONDRA_OPTION_DDR_DEPTH, 1)));
  int depth = -5;
  ASSERT_EQ(cam_->get_Option(VONDRA_OPTION_DDR_DEPTH, &depth), S_OK);
  ASSERT_EQ(depth, 1);
  ASSERT_EQ(cam_->preset_Load(-1), S_OK);
  ASSERT_EQ(cam_->get_Option(VONDRA_OPTION_DDR_DEPTH, &depth), S_OK);
  EXPECT_EQ(depth, 0);
}

// Loading a preset on a running camera interrupts only as much as the change needs:
// nothing when the frame geometry and format stay, a rebuild of the stream when the
// preset turns the picture by a quarter, a device stop and start when the factory
// settings bring back the default resolution.
TEST_F(CameraPresets, LoadingInterruptsTheStreamOnlyAsFarAsNeeded) {
  constexpr std::uint8_t kDeviceStop = 0x8B;
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(cam_->preset_Save(u"plain", 0, 0), 0);
  ASSERT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_ROTATE, 90), S_OK);
  ASSERT_EQ(cam_->preset_Save(u"turned", 0, 0), 0);
  ASSERT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_ROTATE, 0), S_OK);
  ASSERT_EQ(Start(), S_OK);
  ASSERT_TRUE(FramesFlow());

  // Nothing changes shape: the preset is applied while frames flow (no new thread is
  // made, and the armed failure is not met).
  dev_->ClearLog();
  cam_->Stream().FailThreadCreationForTest(static_cast<int>(Worker::kGrab));
  EXPECT_EQ(cam_->preset_Load(0), S_OK);
  cam_->Stream().FailThreadCreationForTest(0);
  EXPECT_TRUE(cam_->Started());
  EXPECT_TRUE(dev_->Log(kDeviceStop).empty());
  EXPECT_TRUE(FramesFlow());


  // The turned preset rebuilds the stream (the armed thread failure is met), without
  // stopping the device first.
  cam_->Stream().FailThreadCreationForTest(2);
  EXPECT_TRUE(FAILED(cam_->preset_Load(1)));
  EXPECT_FALSE(cam_->Started());
  int turn = -1;
  ASSERT_EQ(cam_->get_Option(VONDRA_OPTION_ROTATE, &turn), S_OK);
  EXPECT_EQ(turn, 90);  // the preset itself was applied

  // The factory settings at another resolution: the device stops and starts again at
  // the default resolution.
  ASSERT_EQ(cam_->put_eSize(1), S_OK);
  ASSERT_EQ(Start(), S_OK);
  dev_->ClearLog();
  EXPECT_EQ(cam_->preset_Load(-1), S_OK);
  EXPECT_TRUE(cam_->Started());
  EXPECT_EQ(dev_->Log(kDeviceStop).size(), 1u);
  unsigned res = 9;
  ASSERT_EQ(cam_->get_eSize(&res), S_OK);
  EXPECT_EQ(res, 0u);
  ASSERT_EQ(cam_->get_Option(VONDRA_OPTION_ROTATE, &turn), S_OK);
  EXPECT_EQ(turn, 0);
  EXPECT_TRUE(FramesFlow());

  // The factory settings again, now already at the default size and format: no stop.
  dev_->ClearLog();
  EXPECT_EQ(cam_->preset_Load(-1), S_OK);
  EXPECT_TRUE(dev_->Log(kDeviceStop).empty());
  EXPECT_TRUE(FramesFlow());
}

}  // namespace
}  // namespace camera_presets_test
}  // namespace vondra
