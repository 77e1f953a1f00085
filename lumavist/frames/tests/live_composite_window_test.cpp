// The live colour composite on the camera library's simulated monochrome camera, under
// Xvfb: the Color Composite command of the live window opens the composite over its
// capture, the live picture shows in the waiting channel's dye, captured channels mix by
// the rule, and closing the composite or the live window while frames arrive is safe.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/defs.h>
#include <wx/aui/aui.h>
#include <wx/aui/tabmdi.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "compose/colour_composite_dialog.h"
#include "context/app_context.h"
#include "engine_fixture.h"
#include "camerapane/exposure_logic.h"
#include "frames/video_frame.h"
#include "image/packed_dib.h"
#include "platform/utf16.h"
#include "shell/shell_message.h"
#include "shell/tests/engine_loop.h"
#include "testsupport/scoped_env.h"
#include "testsupport/wait.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"
#include "vondra/icam.h"
#include "vondra/vondra.h"

namespace lumavist::frames {
namespace {

using namespace std::chrono_literals;
using compose::CDialogColorComposite;

// A picture as the engine shows it: 24-bit rows, bottom-up, padded to 4 bytes.
struct Picture {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> dib;
  const std::uint8_t* Pixel(std::int32_t x, std::int32_t y) const {
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    return dib.data() + 40 + stride * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(x);
  }
};

int Scaled(int sample, std::uint32_t colour, int shift) { return sample * static_cast<int>((colour >> shift) & 0xFF) / 255; }

class LiveCompositeWindow : public ravek::testing::EngineTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("live_composite_window_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  void SetUp() override {
    const std::string path = RAVEK_TEST_CAMERA_LIBRARY;
    cameraLibrary_ = std::u16string(path.begin(), path.end());
    EngineTest::SetUp();
    parent_ = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "live", wxDefaultPosition, wxSize(800, 600));
    parent_->Show();
    // The composite's notices, handled as the main window handles them: a copy of the
    // output taken under the composite's lock.
    parent_->Bind(shell::EVT_SHELL_MESSAGE, [this](shell::ShellMessageEvent& e) {
      if (e.Message() != shell::kMsgCompositeResult) return e.Skip();
      auto notice = e.TakePayload<shell::ValuePayload<compose::CompositeNotice*>>();
      if (!notice || !notice->value) return;
      ++notices_[e.LParam()];
      compose::CompositeNotice& n = *notice->value;
      if (e.LParam() != CDialogColorComposite::kNoticeChanged || !n.image) return;
      EXPECT_NE(n.lock, nullptr);
      std::unique_lock<std::mutex> held;
      if (n.lock) held = std::unique_lock<std::mutex>(*n.lock);
      shown_ = image::PackedDib::CopyOf(n.image->data(), n.image->size());
    });
  }
  void TearDown() override {
    CloseFrame();
    parent_->Destroy();
    Pump();
    EngineTest::TearDown();
  }
  void CloseFrame() {
    if (!frame_) return;
    frame_->Destroy();
    frame_ = nullptr;
    Pump();
  }
  void Pump() { testsupport::Pump(shell::EngineLoop(queue_)); }
  ::testing::AssertionResult PumpFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return testsupport::PumpUntil(done, limit, shell::EngineLoop(queue_));
  }
  // The simulated monochrome camera in a live window, streaming.
  CVideoFrame* OpenMonoCamera() {
    RavekDeviceEntry* list = ravek_enum_device();
    std::optional<LiveDevice> device;
    for (const RavekDeviceEntry* e = list; e && e->id; ++e) {
      if (e->kind != RAVEK_KIND_CAMERA_LIBRARY || !e->model) continue;
      if ((static_cast<const VondraModel*>(e->model)->flags & VONDRA_FLAG_MONO) && !device)
        device = LiveDevice{wxString::FromUTF8(platform::Utf16ToUtf8(e->id)),
                            wxString::FromUTF8(platform::Utf16ToUtf8(e->name)), RAVEK_KIND_CAMERA_LIBRARY, 0, 0};
    }
    ravek_free_dsvi(list);
    EXPECT_TRUE(device);
    if (!device) return nullptr;
    frame_ = new CVideoFrame(parent_, context_, LiveFrameHost{});
    Pump();
    frame_->OpenDevice(*device);
    Pump();
    EXPECT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= 2; }, 60s));
    return frame_;
  }
  CDialogColorComposite* Dialog() const {
    return dynamic_cast<CDialogColorComposite*>(
        context_.compose.compositeDialogs.Window(compose::CompositeKind::ColourComposite));
  }
  // Opens the composite from the live view; its Add and Dye... forms answer `answer`.
  CDialogColorComposite* OpenComposite(view::ImageViewWindow* v) {
    EXPECT_TRUE(v->CompositeCommandEnabled());
    EXPECT_TRUE(v->RunCompositeCommand());
    CDialogColorComposite* d = Dialog();
    if (!d) return nullptr;
    d->askAdd = [this](const compose::CompositeChannel&, bool) { return answer_; };
    return d;
  }
  // Chooses the dye of the waiting channel (a new one when none waits).
  void Dye(CDialogColorComposite* d, std::uint32_t colour) {
    answer_ = CDialogColorComposite::AddAnswer{colour, wxString(), false};
    d->OnDye();
  }
  Picture Grab() {
    Picture p;
    const view::PixelSize size = frame_->LiveView()->ImageSize();
    p.width = size.width;
    p.height = size.height;
    const std::size_t bytes = ((static_cast<std::size_t>(p.width) * 3 + 3) & ~std::size_t{3}) * p.height;
    p.dib.resize(40 + bytes);
    RavekGrabInfo info{};
    EXPECT_NE(0, ravek_grab(frame_->Capture(), p.dib.data(), &info, static_cast<std::uint32_t>(bytes),
                            RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0));
    return p;
  }
  // Whether every pixel of the shown picture is a grey value tinted by `colour`.
  static bool TintedBy(const Picture& p, std::uint32_t colour) {
    for (std::int32_t y = 0; y < p.height; ++y)
      for (std::int32_t x = 0; x < p.width; ++x) {
        const std::uint8_t* px = p.Pixel(x, y);
        // A grey v shows as (v × red, v × green, v × blue) / 255; red is 255 in every dye here.
        if (px[1] != Scaled(px[2], colour, 8) || px[0] != Scaled(px[2], colour, 16)) return false;
      }
    return true;
  }
  void WaitForNewFrames(CDialogColorComposite* d, std::uint64_t count = 2) {
    const std::uint64_t seen = d->Live()->FramesTaken();
    ASSERT_TRUE(PumpFor([&] { return d->Live()->FramesTaken() >= seen + count; }));
  }

  testsupport::ScopedEnv simulate_{"VONDRA_SIMULATE", "usb-mono/fps=20"};
  AppContext context_;
  wxAuiMDIParentFrame* parent_ = nullptr;
  CVideoFrame* frame_ = nullptr;
  std::optional<CDialogColorComposite::AddAnswer> answer_;
  std::map<LPARAM, int> notices_;  // by code
  image::PackedDib shown_;         // the main window's copy of the composite
};

TEST_F(LiveCompositeWindow, CapturesChannelsFromAMonoCameraAndMixesThemByTheRule) {
  CVideoFrame* f = OpenMonoCamera();
  ASSERT_NE(f, nullptr);
  view::ImageViewWindow* v = f->LiveView();
  // A dye of the view ends when the composite starts: the composite tints the picture itself.
  ASSERT_TRUE(v->RunDyeCommand(0x00FF00));
  CDialogColorComposite* d = OpenComposite(v);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(d->IsLive());
  EXPECT_EQ(v->LiveDyeColour(), -1);
  EXPECT_FALSE(v->DyeCommandEnabled());
  EXPECT_FALSE(v->CompositeCommandEnabled());
  EXPECT_EQ(d->Composite().Width(), v->ImageSize().width);
  EXPECT_EQ(d->Composite().Height(), v->ImageSize().height);
  EXPECT_FALSE(d->FindWindow(CDialogColorComposite::kAddId)->IsEnabled());  // nothing waits yet

  // Orange waits: the live picture shows in orange, the composite follows it.
  constexpr std::uint32_t kOrange = 0x2080FF, kRose = 0xC040FF;
  Dye(d, kOrange);
  ASSERT_EQ(d->Composite().channels.size(), 1u);
  WaitForNewFrames(d);
  ASSERT_TRUE(PumpFor([&] { return d->FindWindow(CDialogColorComposite::kAddId)->IsEnabled(); }));
  ASSERT_TRUE(PumpFor([&] { return TintedBy(Grab(), kOrange); }));

  d->OnAdd();
  const compose::CompositeChannel first = d->Composite().channels[0];
  ASSERT_TRUE(first.captured);
  EXPECT_FALSE(first.pending);
  // Manual exposure of the camera, read at the capture.
  auto* camera = static_cast<vondra::ICam*>(ravek_get_interface(f->Capture(), nullptr));
  ASSERT_NE(camera, nullptr);
  std::uint32_t time = 0;
  ASSERT_EQ(camera->get_ExpoTime(&time), S_OK);
  int autoOn = 1;
  ASSERT_EQ(camera->get_AutoExpoEnable(&autoOn), S_OK);
  EXPECT_EQ(first.autoExposure, autoOn != 0);
  if (!autoOn) {
    EXPECT_EQ(first.exposureTime, time);
  }

  // Rose waits next; after its capture the composite is fixed: check it pixel by pixel.
  Dye(d, kRose);
  ASSERT_EQ(d->Composite().channels.size(), 2u);
  WaitForNewFrames(d);
  ASSERT_TRUE(PumpFor([&] { return TintedBy(Grab(), kRose); }));
  d->OnAdd();
  const compose::CompositeChannel second = d->Composite().channels[1];
  ASSERT_TRUE(second.captured);
  EXPECT_FALSE(d->FindWindow(CDialogColorComposite::kAddId)->IsEnabled());
  const image::PackedDib& a = *first.captured;
  const image::PackedDib& b = *second.captured;
  const compose::ColourComposite& c = d->Composite();
  const auto mixed = [&](std::int32_t x, std::int32_t y) {
    const std::uint8_t* pa = a.Pixels() + a.Stride() * static_cast<std::size_t>(y) + 3 * x;
    const std::uint8_t* pb = b.Pixels() + b.Stride() * static_cast<std::size_t>(y) + 3 * x;
    const std::uint8_t* o = c.output.Pixels() + c.output.Stride() * static_cast<std::size_t>(y) + 3 * x;
    // Captured frames of a mono camera are grey; each adds in its dye, saturating.
    return pa[0] == pa[1] && pa[1] == pa[2] && pb[0] == pb[1] && pb[1] == pb[2] &&
           o[2] == std::min(255, Scaled(pa[2], kOrange, 0) + Scaled(pb[2], kRose, 0)) &&
           o[1] == std::min(255, Scaled(pa[1], kOrange, 8) + Scaled(pb[1], kRose, 8)) &&
           o[0] == std::min(255, Scaled(pa[0], kOrange, 16) + Scaled(pb[0], kRose, 16));
  };
  const auto allMixed = [&] {
    std::lock_guard lock(d->Live()->Lock());
    for (std::int32_t y = 0; y < c.Height(); ++y)
      for (std::int32_t x = 0; x < c.Width(); ++x)
        if (!mixed(x, y)) return false;
    return true;
  };
  ASSERT_TRUE(PumpFor(allMixed));
  // The main window's copy follows through the notices.
  ASSERT_TRUE(PumpFor([&] {
    std::lock_guard lock(d->Live()->Lock());
    return shown_.size() == c.output.size() && std::equal(shown_.data(), shown_.data() + shown_.size(), c.output.data());
  }));
  EXPECT_GT(notices_[CDialogColorComposite::kNoticeChanged], 0);
  // The scene is not flat: the check saw more than one grey value.
  EXPECT_NE(a.Pixels()[0], a.Pixels()[a.Stride() * (c.Height() / 2) + 3 * (c.Width() / 2)]);
  // Nothing waits: the live picture is no longer tinted.
  ASSERT_TRUE(PumpFor([&] { return TintedBy(Grab(), 0xFFFFFF); }));

  // A captured row drags out as a bitmap file of its frame.
  const std::vector<std::uint8_t> bmp = d->DragData(1);
  ASSERT_EQ(bmp.size(), 14 + b.size());
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_TRUE(std::equal(b.data(), b.data() + b.size(), bmp.data() + 14));

  // Delete > Image of the first channel makes it wait again, and the tint comes back.
  d->SelectRow(0);
  d->OnItemCommand(CDialogColorComposite::kCmdDeleteImage);
  EXPECT_TRUE(d->Composite().channels[0].pending);
  EXPECT_TRUE(d->DragData(0).empty());  // a waiting row does not drag
  ASSERT_TRUE(PumpFor([&] { return TintedBy(Grab(), kOrange); }));
}

// Add stays unavailable after Dye... until a frame is there to capture (a click before it
// was lost), and becomes available with the first one.
TEST_F(LiveCompositeWindow, AddIsOfferedOnceAFrameCameForTheWaitingChannel) {
  CVideoFrame* f = OpenMonoCamera();
  ASSERT_NE(f, nullptr);
  CDialogColorComposite* d = OpenComposite(f->LiveView());
  ASSERT_NE(d, nullptr);
  f->ToggleFreeze();
  ASSERT_TRUE(PumpFor([&] { return ravek_get_state(f->Capture()) == RAVEK_STATE_FROZEN; })) << "the camera did not freeze";
  Dye(d, 0x2080FF);
  ASSERT_EQ(d->Composite().channels.size(), 1u);
  Pump();
  ASSERT_EQ(d->Live()->FramesTaken(), 0u) << "a frame came while frozen";
  wxWindow* add = d->FindWindow(CDialogColorComposite::kAddId);
  EXPECT_FALSE(add->IsEnabled()) << "Add is offered with no frame to capture";
  f->ToggleFreeze();
  ASSERT_TRUE(PumpFor([&] { return add->IsEnabled(); })) << "the first frame did not make Add available";
  d->OnAdd();
  ASSERT_TRUE(d->Composite().channels[0].captured);
  EXPECT_FALSE(add->IsEnabled());
}

TEST_F(LiveCompositeWindow, ClosingTheCompositeOrTheLiveWindowWhileFramesArriveIsSafe) {
  CVideoFrame* f = OpenMonoCamera();
  ASSERT_NE(f, nullptr);
  view::ImageViewWindow* v = f->LiveView();
  for (int round = 0; round < 3; ++round) {
    CDialogColorComposite* d = OpenComposite(v);
    ASSERT_NE(d, nullptr);
    Dye(d, 0x0000FF);
    WaitForNewFrames(d);
    ASSERT_TRUE(PumpFor([&] { return TintedBy(Grab(), 0x0000FF); }));
    // Closed with frames streaming: the hook goes, the picture is shown untinted again.
    d->Destroy();
    Pump();
    EXPECT_EQ(Dialog(), nullptr);
    ASSERT_TRUE(PumpFor([&] { return TintedBy(Grab(), 0xFFFFFF); }));
    EXPECT_TRUE(v->DyeCommandEnabled());
  }
  // Open again and close the live window itself: the composite goes with its capture.
  CDialogColorComposite* d = OpenComposite(v);
  ASSERT_NE(d, nullptr);
  Dye(d, 0x00FF00);
  WaitForNewFrames(d);
  d->OnAdd();
  Dye(d, 0xFF0000);
  WaitForNewFrames(d, 1);
  CloseFrame();
  EXPECT_EQ(Dialog(), nullptr);
  // Every closing told the main window.
  EXPECT_EQ(notices_[CDialogColorComposite::kNoticeClosed], 4);
}

// Each capture keeps the camera's exposure; with the Exposure & Gain option on, the next
// waiting channel's settings go back to the camera before its capture, so a series can be
// taken again with the settings of the first.
TEST_F(LiveCompositeWindow, CapturesRememberTheExposureAndReplayItForTheNextChannel) {
  CVideoFrame* f = OpenMonoCamera();
  ASSERT_NE(f, nullptr);
  auto* camera = static_cast<vondra::ICam*>(ravek_get_interface(f->Capture(), nullptr));
  ASSERT_NE(camera, nullptr);
  std::uint32_t tMin = 0, tMax = 0, tDef = 0;
  std::uint16_t gMin = 0, gMax = 0, gDef = 0;
  ASSERT_EQ(camera->get_ExpTimeRange(&tMin, &tMax, &tDef), S_OK);
  ASSERT_EQ(camera->get_ExpoAGainRange(&gMin, &gMax, &gDef), S_OK);
  ASSERT_LT(gMin, gMax);
  const std::uint32_t t1 = std::min(tMax, tMin + 20000), t2 = std::min(tMax, tMin + 5000);
  const std::uint16_t g1 = gMax, g2 = gMin;
  ASSERT_NE(t1, t2);
  const auto setCamera = [&](std::uint32_t t, std::uint16_t g) {
    ASSERT_EQ(camera->put_AutoExpoEnable(0), S_OK);
    ASSERT_EQ(camera->put_ExpoTime(t), S_OK);
    ASSERT_EQ(camera->put_ExpoAGain(g), S_OK);
  };
  const auto cameraIs = [&](std::uint32_t t, std::uint16_t g) {
    int on = 1;
    std::uint32_t time = 0;
    std::uint16_t gain = 0;
    return camera->get_AutoExpoEnable(&on) == S_OK && on == 0 && camera->get_ExpoTime(&time) == S_OK && time == t &&
           camera->get_ExpoAGain(&gain) == S_OK && gain == g;
  };

  CDialogColorComposite* d = OpenComposite(f->LiveView());
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->ExposureOption());  // on by default
  setCamera(t1, g1);
  Dye(d, 0x0000FF);
  WaitForNewFrames(d);
  d->OnAdd();
  setCamera(t2, g2);
  Dye(d, 0x00FF00);
  // Waiting with exposure settings: the preset menu offers the option, Save waits.
  std::unique_ptr<wxMenu> menu = d->PresetMenu();
  ASSERT_NE(menu->FindItem(CDialogColorComposite::kCmdPresetExposure), nullptr);
  EXPECT_TRUE(menu->IsChecked(CDialogColorComposite::kCmdPresetExposure));
  EXPECT_FALSE(menu->IsEnabled(CDialogColorComposite::kCmdPresetSave));
  WaitForNewFrames(d);
  d->OnAdd();
  const std::vector<compose::CompositeChannel> channels = d->Composite().channels;
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].exposureTime, t1);
  EXPECT_EQ(channels[0].gain, g1);
  EXPECT_FALSE(channels[0].autoExposure);
  EXPECT_EQ(channels[1].exposureTime, t2);
  EXPECT_EQ(channels[1].gain, g2);
  // The tip of a manual capture names its exposure and gain.
  EXPECT_EQ(d->GetItemTip(0), wxString::Format("%s: 255, 0, 0; %s: %s; %s: %u", ui::UiText("ids_color"),
                                               ui::UiText("ids_expti"), camerapane::FormatExposureTime(t1),
                                               ui::UiText("ids_gain"), unsigned{g1}));

  // Delete > All Images: both wait again, and the camera takes the first one's settings.
  d->OnItemCommand(CDialogColorComposite::kCmdDeleteAllImages);
  EXPECT_TRUE(cameraIs(t1, g1));
  WaitForNewFrames(d);
  d->OnAdd();
  EXPECT_TRUE(cameraIs(t2, g2));  // set for the next channel at once
  WaitForNewFrames(d);
  d->OnAdd();

  // A preset of the series: loading it makes every channel wait and sets the first one's
  // settings at once.
  d->askPresetName = [](const wxString&) { return std::optional<wxString>("series"); };
  d->SavePreset();
  ASSERT_EQ(d->Presets().size(), 1u);
  setCamera(t2, g1);
  d->LoadPreset(0);
  ASSERT_EQ(d->Composite().channels.size(), 2u);
  EXPECT_TRUE(d->Composite().channels[0].pending && d->Composite().channels[1].pending);
  EXPECT_EQ(d->Composite().channels[1].exposureTime, t2);
  EXPECT_TRUE(cameraIs(t1, g1));

  // With the option off nothing is replayed.
  d->OnPresetCommand(CDialogColorComposite::kCmdPresetExposure);
  EXPECT_FALSE(d->ExposureOption());
  setCamera(t1, g2);
  d->OnItemCommand(CDialogColorComposite::kCmdDeleteAllImages);
  EXPECT_TRUE(cameraIs(t1, g2));
  d->Destroy();
  Pump();
}

}  // namespace
}  // namespace lumavist::frames
