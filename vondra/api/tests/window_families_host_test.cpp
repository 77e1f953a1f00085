// Cameras of the CMOS families 12 and 16 as a host meets them through the built library: listed
// under their own product ids, opened by them, and streaming. Their records once opened on the
// simulator's stand-in class, whose register block real cameras do not understand: family 12's
// start failed and family 16 started, then ended its stream after a grab error.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library_copy.h"
#include "platform/utf16.h"
#include "vondra/vondra.h"

namespace vondra {
namespace {

using Library = test::LibraryCopy;

struct FamilyCase {
  const char* simulate;
  std::uint16_t productId;
};

constexpr std::uint16_t kVendorId = 0x0547;
constexpr unsigned kFramesWanted = 3;
constexpr unsigned kWaitMs = 20000;  // a busy machine; the simulated camera sends 15 frames a second

TEST(WindowFamiliesHost, FamiliesTwelveAndSixteenAreListedOpenByTheirProductIdAndStream) {
  for (const FamilyCase c : {FamilyCase{"usb-cmos12", 0x6130}, FamilyCase{"usb-cmos16", 0x6510}}) {
    SCOPED_TRACE(c.simulate);
    Library lib(c.simulate);
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    const VondraModel* model = lib.Bind<decltype(&Vondra_get_Model)>("Vondra_get_Model")(kVendorId, c.productId);
    ASSERT_NE(model, nullptr);

    std::vector<DeviceEntry> entries(VONDRA_MAX_DEVICES);
    ASSERT_EQ(lib.Bind<decltype(&Vondra_EnumV2)>("Vondra_EnumV2")(entries.data()), 1u);
    EXPECT_EQ(entries[0].model, model) << "listed under the family's own record";
    EXPECT_EQ(std::u16string(entries[0].displayname), std::u16string(model->name));

    HVondra h = lib.Open(entries[0].id);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(lib.Bind<decltype(&Vondra_StartPullModeWithCallback)>("Vondra_StartPullModeWithCallback")(h, nullptr,
                                                                                                     nullptr),
              VONDRA_S_OK);
    int width = 0, height = 0;
    ASSERT_EQ(lib.Bind<decltype(&Vondra_get_Size)>("Vondra_get_Size")(h, &width, &height), VONDRA_S_OK);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    std::vector<unsigned char> image(static_cast<std::size_t>(width) * height * 3);
    const auto wait = lib.Bind<decltype(&Vondra_WaitImageV3)>("Vondra_WaitImageV3");
    for (unsigned got = 0; got < kFramesWanted; ++got) {
      FrameInfoV3 info{};
      ASSERT_EQ(wait(h, kWaitMs, image.data(), 0, 24, 0, &info), VONDRA_S_OK)
          << "frame " << got << " did not come within " << kWaitMs << " ms";
      EXPECT_EQ(info.width, static_cast<std::uint32_t>(width));
      EXPECT_EQ(info.height, static_cast<std::uint32_t>(height));
    }
    // The simulated sensor's colour bars, not an empty buffer.
    unsigned lowest = 255, highest = 0;
    for (const unsigned char v : image) lowest = std::min<unsigned>(lowest, v), highest = std::max<unsigned>(highest, v);
    EXPECT_GT(highest, lowest + 32u);
    lib.Bind<decltype(&Vondra_Stop)>("Vondra_Stop")(h);
    lib.Close(h);
  }
}

// Events a pull-mode host counts; waits are bounded.
struct EventCounts {
  std::mutex lock;
  std::condition_variable changed;
  unsigned images = 0, stills = 0;

  static void OnEvent(unsigned event, void* ctx) {
    auto* self = static_cast<EventCounts*>(ctx);
    std::lock_guard<std::mutex> guard(self->lock);
    if (event == VONDRA_EVENT_IMAGE) ++self->images;
    if (event == VONDRA_EVENT_STILLIMAGE) ++self->stills;
    self->changed.notify_all();
  }
  template <class Done>
  bool WaitFor(Done done) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return done(*this); });
  }
};

// A host that has not pulled the live images it was told about still gets the still it
// snapped: the still is grabbed at its own resolution and needs none of the live back
// buffers. The still once never came (Snap answered S_OK) while every back buffer held an
// unpulled live image.
TEST(WindowFamiliesHost, SnapDeliversItsStillWhileLiveImagesWaitUnpulled) {
  Library lib("usb-cmos16");
  ASSERT_TRUE(lib.Loaded()) << dlerror();
  std::vector<DeviceEntry> entries(VONDRA_MAX_DEVICES);
  ASSERT_EQ(lib.Bind<decltype(&Vondra_EnumV2)>("Vondra_EnumV2")(entries.data()), 1u);
  HVondra h = lib.Open(entries[0].id);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(lib.Bind<decltype(&Vondra_put_eSize)>("Vondra_put_eSize")(h, 1), VONDRA_S_OK);
  EventCounts events;
  ASSERT_EQ(lib.Bind<decltype(&Vondra_StartPullModeWithCallback)>("Vondra_StartPullModeWithCallback")(
                h, &EventCounts::OnEvent, &events),
            VONDRA_S_OK);
  // The back buffers fill with live images nobody pulls; then the grab fills every front
  // buffer (four) while the pipeline holds the fourth frame waiting for a back buffer.
  ASSERT_TRUE(events.WaitFor([](const EventCounts& e) { return e.images >= 3; }))
      << "no three live images within " << kWaitMs << " ms";
  const auto frameRate = lib.Bind<decltype(&Vondra_get_FrameRate)>("Vondra_get_FrameRate");
  std::uint32_t grabbed = 0;
  for (unsigned waited = 0; waited < kWaitMs && grabbed < 7; waited += 10) {
    std::uint32_t frames = 0, ms = 0;
    ASSERT_EQ(frameRate(h, &frames, &ms, &grabbed), VONDRA_S_OK);
    if (grabbed < 7) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(grabbed, 7u) << "the grab did not fill the front buffers within " << kWaitMs << " ms";
  ASSERT_EQ(lib.Bind<decltype(&Vondra_Snap)>("Vondra_Snap")(h, 0), VONDRA_S_OK);
  EXPECT_TRUE(events.WaitFor([](const EventCounts& e) { return e.stills >= 1; }))
      << "the snapped still did not come within " << kWaitMs << " ms";
  int width = 0, height = 0;
  ASSERT_EQ(lib.Bind<decltype(&Vondra_get_StillResolution)>("Vondra_get_StillResolution")(h, 0, &width, &height),
            VONDRA_S_OK);
  std::vector<unsigned char> image(static_cast<std::size_t>(width) * height * 3);
  unsigned gotWidth = 0, gotHeight = 0;
  EXPECT_EQ(lib.Bind<decltype(&Vondra_PullStillImage)>("Vondra_PullStillImage")(h, image.data(), 24, &gotWidth,
                                                                                   &gotHeight),
            VONDRA_S_OK);
  EXPECT_EQ(gotWidth, static_cast<unsigned>(width));
  EXPECT_EQ(gotHeight, static_cast<unsigned>(height));
  lib.Bind<decltype(&Vondra_Stop)>("Vondra_Stop")(h);
  lib.Close(h);
}

}  // namespace
}  // namespace vondra
