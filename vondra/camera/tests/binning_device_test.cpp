// Hardware binning on a simulated camera whose device offers binning lists: the lists as
// texts, choosing a value and a method while started and while stopped, refusals that
// change nothing, and frames streamed at the binned size afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "camera/impl_usb.h"
#include "camera/model_factories.h"
#include "control/pl_base.h"
#include "device/standin/standin_family.h"
#include "device/tests/usb_test_support.h"
#include "models/model_table.h"
#include "platform/utf16.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace binning_device_test {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kWidth = 1280, kHeight = 1024;  // the "usb" persona's first resolution

constexpr std::uint32_t Code(char a, char b, char c) {
  return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 | static_cast<std::uint32_t>(c) << 16;
}
constexpr std::uint32_t kAvg = Code('A', 'v', 'g');
constexpr std::uint32_t kSum = Code('S', 'u', 'm');

// A stand-in CMOS camera that bins 1x1, 2x2 and 3x3 by averaging or summing, and
// records what it was told.
class BinningStandIn : public standin::StandInCam<CCmos> {
 public:
  using StandInCam::StandInCam;
  std::vector<std::uint32_t> GetBinValues() override { return {0x0101, 0x0202, 0x0303}; }
  std::vector<std::uint32_t> GetBinMethods() override { return {kAvg, kSum}; }
  HRESULT SetBinning(std::uint32_t value, std::uint32_t method) override {
    std::lock_guard<std::mutex> lock(lock_);
    told_.emplace_back(value, method);
    return S_OK;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Told() {
    std::lock_guard<std::mutex> lock(lock_);
    return told_;
  }
  void ForgetTold() {
    std::lock_guard<std::mutex> lock(lock_);
    told_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> told_;
};

// A device that only bins coarsely: 2x2 and 4x4, one method.
class CoarseBinningStandIn : public BinningStandIn {
 public:
  using BinningStandIn::BinningStandIn;
  std::vector<std::uint32_t> GetBinValues() override { return {0x0202, 0x0404}; }
  std::vector<std::uint32_t> GetBinMethods() override { return {kSum}; }
};

// Binds a factory to one record for the life of the guard.
class ScopedRecordFactory {
 public:
  ScopedRecordFactory(const CameraModel* model, ModelFactory factory) : model_(model) {
    EnsureModelFactories();
    previous_ = ModelTable().FactoryOf(model);
    ModelTable().BindRecordFactory(model, factory);
  }
  ~ScopedRecordFactory() { ModelTable().BindRecordFactory(model_, previous_); }
  ScopedRecordFactory(const ScopedRecordFactory&) = delete;
  ScopedRecordFactory& operator=(const ScopedRecordFactory&) = delete;

 private:
  const CameraModel* model_;
  ModelFactory previous_ = nullptr;
};

struct Frames {
  std::mutex m;
  std::vector<VondraFrameInfo> infos;
  static void DataV4(const void* image, const VondraFrameInfo* info, int still, void* ctx) {
    auto* self = static_cast<Frames*>(ctx);
    if (!image || !info || still) return;
    std::lock_guard<std::mutex> lock(self->m);
    self->infos.push_back(*info);
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(m);
    return infos.size();
  }
  VondraFrameInfo Last() {
    std::lock_guard<std::mutex> lock(m);
    return infos.back();
  }
};

class BinningDeviceTest : public test::UsbSimTest {
 protected:
  BinningDeviceTest() { TraceFlags.store(0); }
  ~BinningDeviceTest() override {
    if (cam_) cam_->close();
  }
  BaseImpl* Open(bool binning = true, const std::u16string& params = {},
                 ModelFactory factory = &MakeUsbCamera<BinningStandIn>) {
    if (binning) bind_.emplace(ModelFor(sim::kStandInColourProductId), factory);
    dev_ = Attach("usb");
    dev_->SetFrameSource({});  // frames only when the test queues them
    cam_ = OpenInternal((dev_->Path() + params).c_str());
    EXPECT_NE(cam_, nullptr);
    return cam_;
  }
  BinningStandIn& Device() { return *dynamic_cast<BinningStandIn*>(cam_->Device()); }
  HRESULT StartPush() {
    return cam_->start(nullptr, nullptr, &Frames::DataV4, nullptr, nullptr, &frames_, nullptr, nullptr, nullptr,
                       nullptr, 0);
  }
  void Queue(std::uint32_t number, std::uint32_t bytes) {
    clock_.Advance(33);
    dev_->QueueFrame(sim::CounterFrame(number, bytes));
  }
  static bool Until(const std::function<bool()>& done) { return testsupport::WaitUntil(done); }
  // The value last written to a register of the stand-in's block (masked writes, 0x0B).
  std::uint32_t LastWrite(std::uint16_t reg) const {
    std::uint32_t value = 0xFFFFFFFFu;
    for (const sim::RequestRecord& r : dev_->Log(0x0B))
      if (r.plainIndex == reg) value = r.plainValue;
    return value;
  }
  std::pair<std::string, std::string> Current() {
    const char* value = nullptr;
    const char* method = nullptr;
    EXPECT_EQ(cam_->get_Binning(&value, &method), S_OK);
    return {value ? value : "(null)", method ? method : "(null)"};
  }

  std::optional<ScopedRecordFactory> bind_;
  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
  Frames frames_;
};

TEST_F(BinningDeviceTest, ACameraWhoseDeviceDoesNotBinAnswersNotImplemented) {
  Open(false);
  ASSERT_EQ(dynamic_cast<BinningStandIn*>(cam_->Device()), nullptr);
  const char* text = nullptr;
  const char* other = nullptr;
  EXPECT_EQ(cam_->get_BinningNumber(), 0);
  EXPECT_EQ(cam_->get_BinningValue(0, &text), E_NOTIMPL);
  EXPECT_EQ(cam_->get_BinningMethod(0, &text), E_NOTIMPL);
  EXPECT_EQ(cam_->get_Binning(&text, &other), E_NOTIMPL);
  EXPECT_EQ(cam_->put_Binning("1x1", nullptr), E_NOTIMPL);
  EXPECT_EQ(cam_->put_Binning(nullptr, nullptr), E_NOTIMPL);
}

TEST_F(BinningDeviceTest, TheDevicesListsAreOfferedAsTexts) {
  Open();
  EXPECT_EQ(cam_->get_BinningNumber(), 3);
  const char* expected[] = {"1x1", "2x2", "3x3"};
  for (unsigned i = 0; i < 3; ++i) {
    const char* text = nullptr;
    ASSERT_EQ(cam_->get_BinningValue(i, &text), S_OK) << i;
    EXPECT_STREQ(text, expected[i]);
  }
  const char* text = nullptr;
  EXPECT_EQ(cam_->get_BinningValue(3, &text), E_INVALIDARG);
  ASSERT_EQ(cam_->get_BinningMethod(0, &text), S_OK);
  EXPECT_STREQ(text, "Avg");
  ASSERT_EQ(cam_->get_BinningMethod(1, &text), S_OK);
  EXPECT_STREQ(text, "Sum");
  EXPECT_EQ(cam_->get_BinningMethod(2, &text), E_INVALIDARG);
  EXPECT_EQ(cam_->get_Binning(nullptr, nullptr), S_OK);
  EXPECT_EQ(Current(), (std::pair<std::string, std::string>{"1x1", "Avg"}));
}

TEST_F(BinningDeviceTest, WhileStartedANewMethodIsTakenButANewValueIsRefused) {
  Open();
  ASSERT_EQ(StartPush(), S_OK);
  Device().ForgetTold();

  // The current value with another method: taken at once, and the device is told.
  ASSERT_EQ(cam_->put_Binning("1x1", "Sum"), S_OK);
  EXPECT_EQ(Current(), (std::pair<std::string, std::string>{"1x1", "Sum"}));
  EXPECT_EQ(Device().Told(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x0101, kSum}}));
  EXPECT_EQ(cam_->put_Binning(nullptr, "Sum"), S_FALSE);

  // A new value would change the frame size under the stream: refused, but the method
  // given with it is stored all the same. The device hears nothing more.
  EXPECT_EQ(cam_->put_Binning("2x2", "Avg"), E_UNEXPECTED);
  EXPECT_EQ(Current(), (std::pair<std::string, std::string>{"1x1", "Avg"}));
  EXPECT_EQ(cam_->BinnedWidth(), kWidth);
  EXPECT_EQ(Device().Told().size(), 1u);
  EXPECT_EQ(cam_->put_Binning("2x2", nullptr), E_UNEXPECTED);
  EXPECT_TRUE(cam_->Started());

  // The stream goes on at the full size.
  Queue(0, kWidth * kHeight);
  ASSERT_TRUE(Until([&] { return frames_.Count() >= 1; }));
  EXPECT_EQ(frames_.Last().v4.width, kWidth);
  EXPECT_EQ(frames_.Last().v4.height, kHeight);
  cam_->stop();
}

TEST_F(BinningDeviceTest, RefusedTextsChangeNothing) {
  Open();
  ASSERT_EQ(cam_->put_Binning("2x2", "Sum"), S_OK);
  Device().ForgetTold();
  struct Case {
    const char* value;
    const char* method;
    HRESULT hr;
  };
  const Case cases[] = {
      {"4x4", nullptr, E_INVALIDARG},  {"2X2", nullptr, E_INVALIDARG}, {"1x1 ", nullptr, E_INVALIDARG},
      {nullptr, "Median", E_INVALIDARG}, {nullptr, "sum", E_INVALIDARG}, {"3x3", "Median", E_INVALIDARG},
      {"4x4", "Avg", E_INVALIDARG},    {nullptr, nullptr, S_FALSE},     {"2x2", "Sum", S_FALSE},
      {"2x2", nullptr, S_FALSE},       {nullptr, "Sum", S_FALSE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cam_->put_Binning(c.value, c.method), c.hr)
        << (c.value ? c.value : "(null)") << ", " << (c.method ? c.method : "(null)");
    EXPECT_EQ(Current(), (std::pair<std::string, std::string>{"2x2", "Sum"}));
    EXPECT_EQ(cam_->BinnedWidth(), kWidth / 2);
  }
  EXPECT_TRUE(Device().Told().empty());
}

TEST_F(BinningDeviceTest, AnEmptyTextSelectsTheFirstEntry) {
  Open();
  ASSERT_EQ(cam_->put_Binning("3x3", "Sum"), S_OK);
  ASSERT_EQ(cam_->put_Binning("", nullptr), S_OK);
  EXPECT_EQ(Current(), (std::pair<std::string, std::string>{"1x1", "Sum"}));
  EXPECT_EQ(cam_->BinnedWidth(), kWidth);
  ASSERT_EQ(cam_->put_Binning(nullptr, ""), S_OK);
  EXPECT_EQ(Current(), (std::pair<std::string, std::string>{"1x1", "Avg"}));
  EXPECT_EQ(cam_->put_Binning("", ""), S_FALSE);
}

TEST_F(BinningDeviceTest, AfterANewValueFramesComeAtTheBinnedSize) {
  Open();
  // A region chosen at 1x1 does not survive a change of factors.
  ASSERT_EQ(cam_->put_Roi(64, 32, 640, 480), S_OK);
  Device().ForgetTold();
  ASSERT_EQ(cam_->put_Binning("3x3", nullptr), S_OK);
  EXPECT_EQ(Device().Told(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x0303, kAvg}}));
  // 1280 / 3 = 426; 1024 / 3 = 341, rounded down to even.
  constexpr std::uint32_t bw = 426, bh = 340;
  EXPECT_EQ(cam_->BinnedWidth(), bw);
  EXPECT_EQ(cam_->BinnedHeight(), bh);
  std::uint32_t x = 1, y = 1, w = 0, h = 0;
  ASSERT_EQ(cam_->get_Roi(&x, &y, &w, &h), S_OK);
  EXPECT_EQ((std::vector<std::uint32_t>{x, y, w, h}), (std::vector<std::uint32_t>{0, 0, bw, bh}));

  ASSERT_EQ(StartPush(), S_OK);
  for (std::uint32_t i = 0; i < 2; ++i) {
    Queue(i, bw * bh);
    ASSERT_TRUE(Until([&] { return frames_.Count() >= i + 1; })) << i;
    EXPECT_EQ(frames_.Last().v4.width, bw);
    EXPECT_EQ(frames_.Last().v4.height, bh);
  }
  cam_->stop();

  // Back to 2x2 after the stream: the next start streams that size.
  ASSERT_EQ(cam_->put_Binning("2x2", "Sum"), S_OK);
  EXPECT_EQ(Device().Told().back(), (std::pair<std::uint32_t, std::uint32_t>{0x0202, kSum}));
  dev_->ClearLog();
  ASSERT_EQ(StartPush(), S_OK);
  // The sensor reads the binned window.
  EXPECT_EQ(LastWrite(standin::kRegWindowWidth), kWidth / 2);
  EXPECT_EQ(LastWrite(standin::kRegWindowHeight), kHeight / 2);
  const std::size_t before = frames_.Count();
  Queue(2, (kWidth / 2) * (kHeight / 2));
  ASSERT_TRUE(Until([&] { return frames_.Count() > before; }));
  EXPECT_EQ(frames_.Last().v4.width, kWidth / 2);
  EXPECT_EQ(frames_.Last().v4.height, kHeight / 2);
  cam_->stop();
}

TEST_F(BinningDeviceTest, TheRegionStoredForTheNewFactorsComesBack) {
  testsupport::TempDir dir("binning");
  Open(true, u";ini=" + platform::Utf8ToUtf16((dir / "cam.ini").string()));
  ASSERT_TRUE(cam_->Store()->hasTree());
  ASSERT_EQ(cam_->put_Binning("2x2", nullptr), S_OK);
  ASSERT_EQ(cam_->put_Roi(64, 32, 320, 256), S_OK);
  auto roi = [&] {
    std::uint32_t x = 1, y = 1, w = 0, h = 0;
    EXPECT_EQ(cam_->get_Roi(&x, &y, &w, &h), S_OK);
    return std::vector<std::uint32_t>{x, y, w, h};
  };
  // No region was kept for 1x1: the whole frame.
  ASSERT_EQ(cam_->put_Binning("1x1", nullptr), S_OK);
  EXPECT_EQ(roi(), (std::vector<std::uint32_t>{0, 0, kWidth, kHeight}));
  // Back at 2x2 the region chosen there is in force again, and frames come cut to it.
  ASSERT_EQ(cam_->put_Binning("2x2", nullptr), S_OK);
  EXPECT_EQ(roi(), (std::vector<std::uint32_t>{64, 32, 320, 256}));
  ASSERT_EQ(StartPush(), S_OK);
  Queue(0, (kWidth / 2) * (kHeight / 2));
  ASSERT_TRUE(Until([&] { return frames_.Count() >= 1; }));
  EXPECT_EQ(frames_.Last().v4.width, 320u);
  EXPECT_EQ(frames_.Last().v4.height, 256u);
  cam_->stop();
  cam_->close();  // its settings are written while the folder is still there
  cam_ = nullptr;
}

TEST_F(BinningDeviceTest, TheValueAndMethodChosenAreRestoredAtTheNextOpen) {
  testsupport::TempDir dir("binning");
  const std::u16string params = u";ini=" + platform::Utf8ToUtf16((dir / "cam.ini").string());
  Open(true, params);
  ASSERT_EQ(cam_->put_Binning("3x3", "Sum"), S_OK);
  ASSERT_EQ(StartPush(), S_OK);
  cam_->stop();
  cam_->close();
  cam_ = OpenInternal((dev_->Path() + params).c_str());
  ASSERT_NE(cam_, nullptr);
  EXPECT_EQ(Current(), (std::pair<std::string, std::string>{"3x3", "Sum"}));
  EXPECT_EQ(cam_->BinnedWidth(), 426u);
  ASSERT_FALSE(Device().Told().empty());
  EXPECT_EQ(Device().Told().back().first, 0x0303u) << "the device is told at open";
  EXPECT_EQ(Device().Told().back().second, kSum);
  cam_->close();
  cam_ = nullptr;
}

TEST_F(BinningDeviceTest, FactorsNoEntryHasAreReportedAndAnyEntryCanBeChosen) {
  // Nothing stored: the camera opens unbinned, which this device's list does not offer.
  Open(true, {}, &MakeUsbCamera<CoarseBinningStandIn>);
  EXPECT_EQ(cam_->BinnedWidth(), kWidth);
  EXPECT_EQ(Current(), (std::pair<std::string, std::string>{"1x1", "Sum"}));
  Device().ForgetTold();
  // The first entry is not in force, so choosing it is a change.
  ASSERT_EQ(cam_->put_Binning("2x2", nullptr), S_OK);
  EXPECT_EQ(cam_->BinnedWidth(), kWidth / 2);
  EXPECT_EQ(Current(), (std::pair<std::string, std::string>{"2x2", "Sum"}));
  EXPECT_EQ(Device().Told(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x0202, kSum}}));
  EXPECT_EQ(cam_->put_Binning("2x2", nullptr), S_FALSE);
}

TEST_F(BinningDeviceTest, WithFactorsNoEntryHasAMethodAloneKeepsThem) {
  Open(true, {}, &MakeUsbCamera<CoarseBinningStandIn>);
  Device().ForgetTold();
  EXPECT_EQ(cam_->put_Binning(nullptr, "Sum"), S_FALSE);
  EXPECT_EQ(cam_->put_Binning(nullptr, "Avg"), E_INVALIDARG);
  EXPECT_EQ(cam_->put_Binning("", nullptr), S_OK);  // the first entry
  EXPECT_EQ(cam_->BinnedWidth(), kWidth / 2);
}

}  // namespace
}  // namespace binning_device_test
}  // namespace vondra
