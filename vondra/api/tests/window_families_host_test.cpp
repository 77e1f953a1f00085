// Cameras of the CMOS families 12 and 16 as a host meets them through the built library: listed
// under their own product ids, opened by them, and streaming. Their records once opened on the
// simulator's stand-in class, whose register block real cameras do not understand: family 12's
// start failed and family 16 started, then ended its stream after a grab error.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The family's one simulated camera, listed under the family's own record and opened by its id.
void OpenListed(const Library& lib, const FamilyCase& c, const VondraModel*& model, HVondra& h) {
  ASSERT_TRUE(lib.Loaded()) << dlerror();
  model = lib.Bind<decltype(&Vondra_get_Model)>("Vondra_get_Model")(kVendorId, c.productId);
  ASSERT_NE(model, nullptr);
  std::vector<DeviceEntry> entries(VONDRA_MAX_DEVICES);
  ASSERT_EQ(lib.Bind<decltype(&Vondra_EnumV2)>("Vondra_EnumV2")(entries.data()), 1u);
  EXPECT_EQ(entries[0].model, model) << "listed under the family's own record";
  EXPECT_EQ(std::u16string(entries[0].displayname), std::u16string(model->name));
  h = lib.Open(entries[0].id);
  ASSERT_NE(h, nullptr);
}

TEST(WindowFamiliesHost, FamiliesTwelveAndSixteenAreListedOpenByTheirProductIdAndStream) {
  for (const FamilyCase c : {FamilyCase{"usb-cmos12", 0x6130}, FamilyCase{"usb-cmos16", 0x6510}}) {
    SCOPED_TRACE(c.simulate);
    Library lib(c.simulate);
    const VondraModel* model = nullptr;
    HVondra h = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenListed(lib, c, model, h));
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

// The mean of each channel (blue, green, red as the 24-bit image stores them) of one image
// a push-mode host was handed, in the order it was handed them.
struct ImageMeans {
  bool still = false;
  std::uint32_t width = 0, height = 0;
  double mean[3] = {0, 0, 0};
};

struct PushedImages {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<ImageMeans> images;
  bool ended = false;

  static void OnImage(const void* image, const VondraFrameInfo* info, int still, void* ctx) {
    auto* self = static_cast<PushedImages*>(ctx);
    ImageMeans m;
    if (image && info) {
      m.still = still != 0;
      m.width = info->v4.width;
      m.height = info->v4.height;
      const std::size_t pitch = (std::size_t{m.width} * 3 + 3) / 4 * 4;
      const auto* rows = static_cast<const unsigned char*>(image);
      std::uint64_t sums[3] = {0, 0, 0};
      for (std::uint32_t y = 0; y < m.height; ++y)
        for (std::uint32_t x = 0; x < m.width; ++x)
          for (int c = 0; c < 3; ++c) sums[c] += rows[y * pitch + std::size_t{x} * 3 + c];
      const double pixels = static_cast<double>(m.width) * m.height;
      for (int c = 0; c < 3; ++c) m.mean[c] = pixels > 0 ? static_cast<double>(sums[c]) / pixels : 0;
    }
    std::lock_guard<std::mutex> guard(self->lock);
    if (!image) self->ended = true;
    else self->images.push_back(m);
    self->changed.notify_all();
  }
  // Waits until `done` holds for the images so far; false after kWaitMs or an ended stream.
  template <class Done>
  bool WaitFor(Done done) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return ended || done(images); }) &&
           !ended;
  }
  std::vector<ImageMeans> Copy() {
    std::lock_guard<std::mutex> guard(lock);
    return images;
  }
};

std::size_t CountLive(const std::vector<ImageMeans>& images, std::size_t from = 0) {
  std::size_t n = 0;
  for (std::size_t i = from; i < images.size(); ++i) n += images[i].still ? 0 : 1;
  return n;
}

// Within 10 % (and two levels, for the darkest channel) of the reference, channel by channel;
// false when a channel is not.
bool ExpectSameExposure(const ImageMeans& got, const ImageMeans& reference, const std::string& what) {
  static const char* const kChannel[3] = {"blue", "green", "red"};
  bool same = true;
  for (int c = 0; c < 3; ++c) {
    const bool near = std::abs(got.mean[c] - reference.mean[c]) <= 2.0 + reference.mean[c] * 0.10;
    EXPECT_TRUE(near) << what << ", " << kChannel[c] << " mean " << got.mean[c] << " (" << got.width << " x "
                      << got.height << ") against the live image's " << reference.mean[c] << " ("
                      << reference.width << " x " << reference.height << ")";
    same = same && near;
  }
  return same;
}

// A still at another resolution than the live picture's is exposed as the live picture is,
// and so are the live images that follow it: the simulated scene is the same at each size,
// so each channel's mean must match the live image's at the same exposure time and gain.
// The still once came from a frame the sensor made between the switch to the still's window
// and clock and the write of its exposure lines (several times too bright), and the first
// live image after it from one with the still's lines under the live clock (too dark).
// Whether the simulated sensor makes a frame in that gap depends on where its frame clock
// stands, so each family takes several stills.
TEST(WindowFamiliesHost, StillAtAnotherResolutionAndTheLiveImagesAfterItKeepTheExposure) {
  constexpr unsigned kStills = 4;
  constexpr std::size_t kAfter = 3;    // live images checked after each still
  constexpr std::size_t kSettled = 4;  // the reference: a live image well after the start
  for (const FamilyCase c :
       {FamilyCase{"usb-cmos15", 0x6310}, FamilyCase{"usb-cmos16", 0x6510}, FamilyCase{"usb-cmos18", 0x6801}}) {
    SCOPED_TRACE(c.simulate);
    Library lib(c.simulate);
    const VondraModel* model = nullptr;
    HVondra h = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenListed(lib, c, model, h));
    ASSERT_EQ(lib.Bind<decltype(&Vondra_put_eSize)>("Vondra_put_eSize")(h, 1), VONDRA_S_OK);
    ASSERT_EQ(lib.Bind<decltype(&Vondra_put_AutoExpoEnable)>("Vondra_put_AutoExpoEnable")(h, 0), VONDRA_S_OK);
    ASSERT_EQ(lib.Bind<decltype(&Vondra_put_ExpoTime)>("Vondra_put_ExpoTime")(h, 20000), VONDRA_S_OK);
    ASSERT_EQ(lib.Bind<decltype(&Vondra_put_ExpoAGain)>("Vondra_put_ExpoAGain")(h, 100), VONDRA_S_OK);
    PushedImages pushed;
    ASSERT_EQ(lib.Bind<decltype(&Vondra_StartPushModeV4)>("Vondra_StartPushModeV4")(h, &PushedImages::OnImage,
                                                                                   &pushed, nullptr, nullptr),
              VONDRA_S_OK);
    const auto snap = lib.Bind<decltype(&Vondra_Snap)>("Vondra_Snap");
    ASSERT_TRUE(pushed.WaitFor([](const std::vector<ImageMeans>& v) { return CountLive(v) >= kSettled; }))
        << "no " << kSettled << " live images within " << kWaitMs << " ms";
    const ImageMeans live = pushed.Copy().back();
    ASSERT_FALSE(live.still);
    bool same = true;
    for (unsigned n = 1; n <= kStills && same; ++n) {
      SCOPED_TRACE("still " + std::to_string(n));
      const std::size_t from = pushed.Copy().size();
      ASSERT_EQ(snap(h, 0), VONDRA_S_OK);
      std::size_t stillAt = 0;
      ASSERT_TRUE(pushed.WaitFor([&](const std::vector<ImageMeans>& v) {
        for (std::size_t i = from; i < v.size(); ++i)
          if (v[i].still) return stillAt = i, CountLive(v, i + 1) >= kAfter;
        return false;
      })) << "no still and " << kAfter << " live images after it within " << kWaitMs << " ms";
      const std::vector<ImageMeans> images = pushed.Copy();
      const ImageMeans& still = images[stillAt];
      EXPECT_EQ(still.width, model->res[0].width);
      EXPECT_EQ(still.height, model->res[0].height);
      same = ExpectSameExposure(still, live, "the still");
      std::size_t checked = 0;
      for (std::size_t i = stillAt + 1; i < images.size() && checked < kAfter; ++i) {
        if (images[i].still) continue;
        ++checked;
        EXPECT_EQ(images[i].width, live.width);
        same = ExpectSameExposure(images[i], live, "live image " + std::to_string(checked) + " after it") && same;
      }
    }
    lib.Bind<decltype(&Vondra_Stop)>("Vondra_Stop")(h);
    lib.Close(h);
  }
}

}  // namespace
}  // namespace vondra
