// Colours through a whole simulated camera: raw delivery names the sensor's Bayer order,
// and a flat scene written under that name comes back in its own colours in every
// output depth; a mono camera whose gamma was stored shows a picture from its first frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "device/tests/usb_test_support.h"
#include "platform/utf16.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace true_colour_camera_test {
namespace {

constexpr std::uint32_t kW = 1280, kH = 1024;          // "usb": colour RAW8
constexpr std::uint32_t kMonoW = 1360, kMonoH = 1024;  // "usb-mono": RAW14 in two bytes, 4-byte trailer

struct Events {
  std::mutex m;
  int images = 0;
  std::uint32_t layout = 0;
  static void Event(unsigned code, void* ctx) {
    auto* e = static_cast<Events*>(ctx);
    std::lock_guard<std::mutex> lock(e->m);
    if (code == VONDRA_EVENT_IMAGE) ++e->images;
  }
  static void Ext(const void*, const VondraImageHeader* header, int, const void*, const void*, const VondraFrameInfo*,
                  std::uint8_t, std::uint32_t layout, void*, void* ctx) {
    if (header == nullptr) return;
    auto* e = static_cast<Events*>(ctx);
    std::lock_guard<std::mutex> lock(e->m);
    e->layout = layout;
    ++e->images;
  }
  int Images() {
    std::lock_guard<std::mutex> lock(m);
    return images;
  }
};

class TrueColourCamera : public test::UsbSimTest {
 protected:
  TrueColourCamera() { TraceFlags.store(0); }
  ~TrueColourCamera() override { Close(); }
  void Close() {
    if (cam_) cam_->close();
    cam_ = nullptr;
  }
  BaseImpl* Open(const char* persona, bool raw, const std::u16string& params = {}) {
    if (!dev_) {
      dev_ = Attach(persona);
      dev_->SetFrameSource({});
    }
    cam_ = OpenInternal((dev_->Path() + params).c_str());
    if (cam_ == nullptr) return nullptr;
    cam_->Store()->rawOn = raw;
    cam_->Store()->raw2 = false;
    return cam_;
  }
  void Queue(std::vector<std::uint8_t> frame) {
    clock_.Advance(33);
    dev_->QueueFrame(std::move(frame));
  }
  bool WaitImages(int n) { return testsupport::WaitUntil([&] { return events_.Images() >= n; }); }

  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
  Events events_;
};

std::string Text(std::uint32_t code) {
  return {static_cast<char>(code), static_cast<char>(code >> 8), static_cast<char>(code >> 16),
          static_cast<char>(code >> 24)};
}

TEST_F(TrueColourCamera, RawDeliveryNamesTheOrderUnderWhichTheSceneComesBackInItsColours) {
  // Raw delivery of a frame tells the host the tile at the origin.
  ASSERT_NE(Open("usb", true), nullptr);
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, &Events::Ext, nullptr, &events_, &Events::Event, nullptr,
                        &events_, nullptr, 0),
            S_OK);
  Queue(std::vector<std::uint8_t>(std::size_t{kW} * kH, 0));
  ASSERT_TRUE(WaitImages(1));
  const std::string order = Text(events_.layout);
  ASSERT_EQ(order.size(), 4u);
  Close();

  // The same camera, processed: a scene (red 200, green 100, blue 30) sampled under
  // that name, as a host would write it.
  const int scene[3] = {200, 100, 30};
  std::vector<std::uint8_t> mosaic(std::size_t{kW} * kH);
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      const char letter = order[2 * (y & 1) + (x & 1)];
      mosaic[std::size_t{y} * kW + x] = static_cast<std::uint8_t>(scene[letter == 'R' ? 0 : letter == 'G' ? 1 : 2]);
    }
  }
  ASSERT_NE(Open("usb", false), nullptr);
  // The model's sensor matrix, initial gains and default tone curve are switched off:
  // this test is about where the colours land, not how the model corrects them.
  ASSERT_TRUE(SUCCEEDED(cam_->putAccessoryOption(13, 0)));
  ASSERT_TRUE(SUCCEEDED(cam_->putAccessoryOption(14, 0)));
  const HRESULT curve = cam_->putAccessoryOption(10, 0);
  ASSERT_TRUE(SUCCEEDED(curve) || curve == E_INVALIDARG);
  events_.images = 0;
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Events::Event, nullptr, &events_,
                        nullptr, 0),
            S_OK);
  int queued = 0;
  for (const int bits : {24, 32}) {
    SCOPED_TRACE(bits);
    Queue(mosaic);
    ASSERT_TRUE(WaitImages(++queued));
    const std::uint32_t channels = bits / 8;
    const std::size_t pitch = (std::size_t{kW} * channels + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> out(pitch * kH, 0);
    VondraFrameInfo info{};
    ASSERT_EQ(cam_->pull_image_wait(1000, out.data(), bits, 0, &info), S_OK);
    ASSERT_EQ(info.v4.width, kW);
    // Pulled images are B, G, R.
    for (const std::uint32_t y : {0u, 1u, kH / 2, kH - 1}) {
      for (const std::uint32_t x : {0u, 1u, kW / 2 + 1, kW - 1}) {
        const std::uint8_t* px = out.data() + pitch * y + std::size_t{x} * channels;
        EXPECT_EQ(px[2], scene[0]) << order << " red at " << x << "," << y;
        EXPECT_EQ(px[1], scene[1]) << order << " green at " << x << "," << y;
        EXPECT_EQ(px[0], scene[2]) << order << " blue at " << x << "," << y;
      }
    }
  }
}

TEST_F(TrueColourCamera, AMonoCameraWithAStoredGammaShowsItsFirstFrame) {
  testsupport::TempDir dir("mono-gamma");
  const std::u16string params = u";ini=" + platform::Utf8ToUtf16((dir / "cam.ini").string());
  // Settings reach the store when the stream stops.
  ASSERT_NE(Open("usb-mono", false, params), nullptr);
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Events::Event, nullptr, &events_,
                        nullptr, 0),
            S_OK);
  ASSERT_EQ(cam_->put_Gamma(50), S_OK);
  Close();

  ASSERT_NE(Open("usb-mono", false, params), nullptr);
  int gamma = 0;
  ASSERT_EQ(cam_->get_Gamma(&gamma), S_OK);
  ASSERT_EQ(gamma, 50);
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Events::Event, nullptr, &events_,
                        nullptr, 0),
            S_OK);
  // A ramp of 14-bit samples, then the trailer.
  std::vector<std::uint8_t> frame(std::size_t{kMonoW} * kMonoH * 2 + 4, 0);
  for (std::uint32_t y = 0; y < kMonoH; ++y) {
    for (std::uint32_t x = 0; x < kMonoW; ++x) {
      const auto v = static_cast<std::uint16_t>((x * 12) & 0x3FFF);
      std::memcpy(frame.data() + (std::size_t{y} * kMonoW + x) * 2, &v, 2);
    }
  }
  Queue(frame);
  ASSERT_TRUE(WaitImages(1));
  std::vector<std::uint8_t> out(std::size_t{kMonoW} * kMonoH, 0);
  VondraFrameInfo info{};
  ASSERT_EQ(cam_->pull_image_wait(1000, out.data(), 8, 0, &info), S_OK);
  // Gamma 0.5 lifts every 14-bit sample, entry v = trunc(sqrt(v / max) x max); 8-bit
  // output keeps the top 8 bits.
  const double max = 16383.0;
  int checked = 0;
  for (std::uint32_t x = 1; x < kMonoW; x += 97) {
    const double v = (x * 12) & 0x3FFF;
    const auto want = static_cast<std::uint16_t>(std::pow(v / max, 0.5) * max) >> 6;
    EXPECT_EQ(out[std::size_t{kMonoH / 2} * kMonoW + x], want) << x;
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

}  // namespace
}  // namespace true_colour_camera_test
}  // namespace vondra
