// Every simulated camera streams in every pixel format it offers: a format the camera
// accepts must bring frames of the resolution asked for, never a silent stall.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "api/camera_open.h"
#include "camera/base_impl.h"
#include "device/tests/usb_test_support.h"
#include "testsupport/wait.h"
#include "vondra/options.h"

namespace vondra {
namespace persona_formats_test {
namespace {

struct FrameSink {
  std::mutex m;
  std::atomic<int> frames{0};
  std::pair<std::uint32_t, std::uint32_t> size{0, 0};

  static void DataV4(const void* image, const VondraFrameInfo* info, int still, void* ctx) {
    auto* s = static_cast<FrameSink*>(ctx);
    if (!image || !info || still) return;
    {
      std::lock_guard<std::mutex> lock(s->m);
      s->size = {info->v4.width, info->v4.height};
    }
    ++s->frames;
  }
  static void Event(unsigned, void*) {}
};

class PersonaFormats : public test::UsbSimTest {};

TEST_F(PersonaFormats, EverySimulatedCameraStreamsInEveryFormatItOffers) {
  int streamed = 0;
  for (const std::string& name : sim::UsbPersonaNames()) {
    const sim::Persona persona = Persona(name.c_str());
    if (persona.frameBytes == 0) continue;
    SCOPED_TRACE(name);
    auto dev = Attach(persona);
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    ASSERT_NE(cam, nullptr);
    // The smallest resolution keeps the generated frames small.
    const HRESULT resolutions = cam->get_ResolutionNumber();
    ASSERT_GT(resolutions, 0);
    const unsigned smallest = static_cast<unsigned>(resolutions) - 1;
    int width = 0, height = 0;
    ASSERT_EQ(cam->get_Resolution(smallest, &width, &height), S_OK);
    ASSERT_EQ(cam->put_eSize(smallest), S_OK);

    int count = 0;
    ASSERT_EQ(cam->get_PixelFormatSupport(-1, &count), S_OK);
    std::vector<int> formats;
    for (int i = 0; i < count; ++i) {
      int format = -1;
      ASSERT_EQ(cam->get_PixelFormatSupport(static_cast<signed char>(i), &format), S_OK);
      formats.push_back(format);
    }
    if (formats.empty()) formats.push_back(-1);  // the camera's one format, not chosen by the host
    for (const int format : formats) {
      SCOPED_TRACE("pixel format " + std::to_string(format));
      if (format >= 0) {
        cam->putAccessoryOption(VONDRA_OPTION_RAW, 1);
        // S_FALSE: the format already in force.
        ASSERT_GE(cam->putAccessoryOption(VONDRA_OPTION_PIXEL_FORMAT, format), 0);
      }
      FrameSink sink;
      const auto start = [&] {
        return cam->start(nullptr, nullptr, &FrameSink::DataV4, nullptr, nullptr, &sink, &FrameSink::Event, nullptr,
                          &sink, nullptr, 0);
      };
      std::pair<std::uint32_t, std::uint32_t> expected{width, height};
      HRESULT started = start();
      if (started == E_NOTIMPL) {
        // Some formats exist only at the full resolution (the HDR modes): refused plainly there.
        int fullWidth = 0, fullHeight = 0;
        ASSERT_EQ(cam->get_Resolution(0, &fullWidth, &fullHeight), S_OK);
        ASSERT_EQ(cam->put_eSize(0), S_OK);
        expected = {fullWidth, fullHeight};
        started = start();
      }
      ASSERT_EQ(started, S_OK);
      const bool framed = testsupport::WaitUntil([&] { return sink.frames.load() >= 2; });
      cam->stop();
      ASSERT_EQ(cam->put_eSize(smallest), S_OK);
      ASSERT_TRUE(framed) << "no frame in this format";
      std::lock_guard<std::mutex> lock(sink.m);
      EXPECT_EQ(sink.size, expected);
      ++streamed;
    }
    cam->close();
    dev.reset();
    bus_.DetachAll();
  }
  EXPECT_GT(streamed, 40) << "formats streamed over all simulated cameras";
}

}  // namespace
}  // namespace persona_formats_test
}  // namespace vondra
