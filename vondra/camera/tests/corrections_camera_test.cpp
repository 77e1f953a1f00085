// Flat-field calibration through a whole simulated camera whose sensor shows a vignetted,
// evenly lit field: the calibration runs its frames, raises its events, the corrected
// picture is flat, auto exposure resumes afterwards, and the exported file is accepted by
// another camera. Closing during a calibration is safe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <list>
#include <thread>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "device/tests/usb_test_support.h"
#include "platform/utf16.h"
#include "sim/sensor_scene.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace corrections_camera_test {
namespace {

constexpr std::uint32_t kW = 1280, kH = 1024;  // "usb": colour RAW8

struct Events {
  std::mutex m;
  int images = 0, ffc = 0, exposure = 0;
  int exposureAtFfc = -1;  // exposure events when the last flat-field event came
  static void Event(unsigned code, void* ctx) {
    auto* e = static_cast<Events*>(ctx);
    std::lock_guard<std::mutex> lock(e->m);
    if (code == VONDRA_EVENT_IMAGE) ++e->images;
    if (code == VONDRA_EVENT_EXPOSURE) ++e->exposure;
    if (code == VONDRA_EVENT_FFC) {
      ++e->ffc;
      e->exposureAtFfc = e->exposure;
    }
  }
  template <class F>
  auto Read(F f) {
    std::lock_guard<std::mutex> lock(m);
    return f(*this);
  }
};

class CorrectionsCamera : public test::UsbSimTest {
 protected:
  CorrectionsCamera() { TraceFlags.store(0); }
  ~CorrectionsCamera() override {
    for (BaseImpl* cam : cams_) cam->close();
  }
  BaseImpl* Open(const sim::SensorScene& scene) {
    sim::Persona persona = Persona("usb");
    persona.sensorScene = scene;
    auto dev = Attach(persona);
    devs_.push_back(dev);
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    if (cam != nullptr) {
      cam->Store()->rawOn = false;
      cams_.push_back(cam);
    }
    return cam;
  }
  HRESULT Start(BaseImpl* cam, Events& events) {
    return cam->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Events::Event, nullptr, &events,
                      nullptr, 0);
  }
  void Close(BaseImpl* cam) {
    cam->close();
    cams_.erase(std::remove(cams_.begin(), cams_.end(), cam), cams_.end());
  }
  // The output's green at (x, y) of a pulled 24-bit image.
  static int Green(const std::vector<std::uint8_t>& img, std::uint32_t x, std::uint32_t y) {
    const std::size_t pitch = (std::size_t{kW} * 3 + 3) & ~std::size_t{3};
    return img[pitch * y + std::size_t{x} * 3 + 1];
  }
  // Waits for `done` while the camera's clock runs (auto exposure paces itself by it) and
  // the host takes the images the cameras offer, as a viewer would.
  bool Until(const std::function<bool()>& done) {
    std::vector<std::uint8_t> sink(((std::size_t{kW} * 3 + 3) & ~std::size_t{3}) * kH);
    return testsupport::WaitUntil([&] {
      clock_.Advance(33);
      for (BaseImpl* cam : cams_) cam->pull_image_wait(0, sink.data(), 24, 0, nullptr);
      return done();
    });
  }
  // A fresh image: the ones already waiting are passed over.
  std::vector<std::uint8_t> Pull(BaseImpl* cam) {
    std::vector<std::uint8_t> out(((std::size_t{kW} * 3 + 3) & ~std::size_t{3}) * kH, 0);
    int pulled = 0;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      clock_.Advance(33);
      if (cam->pull_image_wait(0, out.data(), 24, 0, nullptr) == S_OK) ++pulled;
      return pulled >= 3;
    }));
    return out;
  }

  // Event sinks outlive the cameras: the destructor closes every camera before members go,
  // so a frame's callback never reaches a sink that a finished (or failed) test body dropped.
  Events& NewEvents() { return events_.emplace_back(); }

  std::list<Events> events_;
  std::vector<std::shared_ptr<sim::SimUsbDevice>> devs_;
  std::vector<BaseImpl*> cams_;
};

TEST_F(CorrectionsCamera, OnceRaisesItsEventsFlattensTheFieldResumesAutoExposureAndExports) {
  sim::SensorScene scene;
  scene.light = 200;  // bright: auto exposure shortens any long exposure
  scene.vignetting = 0.5;
  BaseImpl* cam = Open(scene);
  ASSERT_NE(cam, nullptr);
  Events& events = NewEvents();
  ASSERT_EQ(Start(cam, events), S_OK);
  ASSERT_EQ(cam->put_AutoExpoEnable(1), S_OK);
  const std::vector<std::uint8_t> before = Pull(cam);
  const int centre = Green(before, kW / 2, kH / 2), corner = Green(before, 2, 2);
  EXPECT_GT(centre - corner, 10) << "the field is vignetted";
  // Auto exposure settles on the bright field first (five frames without an exposure event),
  // so none of its own events is still on its way when the count is taken below.
  for (int settled = 0, frames = 0; settled < 5 && frames < 300; ++frames) {
    const int seen = events.Read([](Events& e) { return e.exposure; });
    Pull(cam);
    settled = events.Read([](Events& e) { return e.exposure; }) == seen ? settled + 1 : 0;
  }

  // While the calibration collects its frames auto exposure waits: an exposure set by the
  // caller (one event, raised by the call) stays as it is.
  ASSERT_EQ(cam->put_FfcStatus(static_cast<int>(0xFF000000u | 40)), S_OK);
  ASSERT_EQ(cam->FfcOnce(), S_OK);
  ASSERT_EQ(cam->put_ExpoTime(100000), S_OK);
  const int setByCaller = events.Read([](Events& e) { return e.exposure; });
  ASSERT_TRUE(Until([&] { return events.Read([](Events& e) { return e.ffc; }) >= 15; }));
  int word = -1;
  ASSERT_EQ(cam->get_Option(27, &word), S_OK);
  EXPECT_EQ(static_cast<std::uint32_t>(word) >> 16, 40u) << "still calibrating";
  EXPECT_EQ(events.Read([](Events& e) { return e.exposure; }), setByCaller) << "auto exposure waits";
  unsigned time = 0;
  ASSERT_EQ(cam->get_ExpoTime(&time), S_OK);
  EXPECT_EQ(time, 100000u);

  ASSERT_TRUE(Until([&] { return events.Read([](Events& e) { return e.ffc; }) >= 40; }));
  ASSERT_EQ(cam->get_Option(27, &word), S_OK);
  EXPECT_EQ(word, 2) << "data present, correction off, calibration over";
  EXPECT_EQ(events.Read([](Events& e) { return e.ffc; }), 40) << "one event per calibration frame";
  // Auto exposure runs again: the bright field shortens the exposure.
  EXPECT_TRUE(Until([&] { return events.Read([](Events& e) { return e.exposure; }) > setByCaller; }))
      << "auto exposure resumes";
  ASSERT_EQ(cam->get_ExpoTime(&time), S_OK);
  EXPECT_LT(time, 100000u);

  ASSERT_EQ(cam->put_FfcStatus(1), S_OK);
  ASSERT_EQ(cam->get_Option(27, &word), S_OK);
  EXPECT_EQ(word, 1);
  const std::vector<std::uint8_t> after = Pull(cam);
  for (const auto& [x, y] : {std::pair{2u, 2u}, std::pair{kW - 3, 5u}, std::pair{9u, kH - 3}, std::pair{kW / 3, kH / 4}}) {
    EXPECT_NEAR(Green(after, x, y), Green(after, kW / 2, kH / 2), 2) << x << "," << y;
  }

  // The file goes to another camera of the same kind, which accepts it and says so.
  testsupport::TempDir dir("ffc-camera");
  const std::u16string path = platform::Utf8ToUtf16((dir / "flat.ffc").string());
  ASSERT_EQ(cam->FfcExport(path.c_str()), S_OK);
  EXPECT_EQ(std::filesystem::file_size(dir / "flat.ffc"), 25u + 4u * kW * kH);
  BaseImpl* other = Open(scene);
  ASSERT_NE(other, nullptr);
  Events& otherEvents = NewEvents();
  ASSERT_EQ(Start(other, otherEvents), S_OK);
  ASSERT_EQ(other->FfcImport(path.c_str()), S_OK);
  EXPECT_TRUE(Until([&] { return otherEvents.Read([](Events& e) { return e.ffc; }) == 1; }));
  ASSERT_EQ(other->get_Option(27, &word), S_OK);
  EXPECT_EQ(word, 2);
  EXPECT_EQ(other->FfcImport(path.c_str()), S_FALSE);
  EXPECT_EQ(other->DfcImport(path.c_str()), E_INVALIDARG) << "a flat-field file is no dark-field file";
}

TEST_F(CorrectionsCamera, CloseDuringACalibration) {
  sim::SensorScene scene;
  BaseImpl* cam = Open(scene);
  ASSERT_NE(cam, nullptr);
  Events& events = NewEvents();
  ASSERT_EQ(Start(cam, events), S_OK);
  ASSERT_EQ(cam->put_DfcStatus(static_cast<int>(0xFF0000FFu)), S_OK);
  ASSERT_EQ(cam->DfcOnce(), S_OK);
  ASSERT_EQ(cam->put_FpncStatus(static_cast<int>(0xFF0000FFu)), S_OK);
  ASSERT_EQ(cam->FpncOnce(), S_OK);
  ASSERT_TRUE(Until([&] { return events.Read([](Events& e) { return e.images; }) >= 3; }));
  int word = 0;
  ASSERT_EQ(cam->get_Option(29, &word), S_OK);
  EXPECT_EQ(static_cast<std::uint32_t>(word) >> 16, 255u) << "still calibrating";
  Close(cam);
  // Without a started camera a calibration cannot start.
  BaseImpl* again = Open(scene);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->FfcOnce(), E_UNEXPECTED);
}

}  // namespace
}  // namespace corrections_camera_test
}  // namespace vondra
