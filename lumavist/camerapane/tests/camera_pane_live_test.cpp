// The camera pane following real live windows on the capture engine: the camera library's
// simulated camera and the engine's simulated UVC cameras of each family attach through the
// live window's hook and give their device type and groups; closing the window or
// unplugging the camera detaches it, and the pane keeps nothing of the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>
#include <thread>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/live_messages.h"
#include "camerapane/binning_dialogs.h"
#include "camerapane/preset_dialogs.h"
#include "camerapane/preset_files.h"
#include "camerapane/rate_quality_dialogs.h"
#include "camerapane/uvc_controls.h"
#include "context/app_context.h"
#include "dialog_controls.h"
#include "live_pane_fixture.h"
#include "frames/live_scale.h"
#include "frames/video_frame.h"
#include "view/image_view_window.h"
#include "platform/utf16.h"
#include "sim/sim_uvc.h"
#include "testsupport/private_display.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

using namespace std::chrono_literals;

class CameraPaneLive : public testing::LivePaneTest {
 protected:
  static void SetUpTestSuite() {
    // Selections are dragged through the X server: a display of this program's own.
    display_ = new testsupport::PrivateDisplay;
    display_->Start();
    ASSERT_TRUE(testsupport::StartWx("camera_pane_live_test"));
  }
  static inline testsupport::PrivateDisplay* display_ = nullptr;
  static void TearDownTestSuite() {
    testsupport::StopWx();
    delete display_;
    display_ = nullptr;
  }

  CameraPaneLive() : LivePaneTest("camerapane-live") {}
  void ConfigurePane(CameraPaneEnvironment& env) override {
    env.startStopRecording = [this] { ++recordings_; };
    env.command = [this](int command) { commands_.push_back(command); };
    PostToTheLiveWindow(env);
    env.liveFlipChanged = [this](int what) { flipNotices_.push_back(what); };
    env.setLiveBinning = [this](std::int32_t value, bool forced) -> HRESULT {
      return frame_ ? frame_->SetLiveBinning(value, forced) : E_UNEXPECTED;
    };
    env.propertyPresetFile = [this] { return dir_.path() / "Sim Camera.hpst"; };
    // As the main frame does: the live window resets its view after the factory settings.
    env.resetLiveView = [this] {
      if (frame_) frame_->ResetLiveView();
    };
  }
  // Grey levels of the live picture's middle rows (eight rows averaged), a few frames after now.
  std::vector<double> MiddleRow() {
    const std::uint64_t seen = frame_->FramesAnnounced();
    EXPECT_TRUE(PumpFor([&] { return frame_->FramesAnnounced() >= seen + kFramesToSettle; }));
    const image::PackedDib dib = frame_->GrabImage(false, RAVEK_CAPTURE_RGB24, nullptr, false);
    std::vector<double> row;
    if (!dib) {
      ADD_FAILURE() << "no picture";
      return row;
    }
    const int w = dib.Header().biWidth, h = std::abs(dib.Header().biHeight);
    row.assign(static_cast<std::size_t>(w), 0.0);
    for (int y = h / 2 - 4; y < h / 2 + 4; ++y) {
      const std::uint8_t* p = dib.Pixels() + dib.Stride() * static_cast<std::size_t>(y);
      for (int x = 0; x < w; ++x) row[static_cast<std::size_t>(x)] += (p[3 * x] + p[3 * x + 1] + p[3 * x + 2]) / 24.0;
    }
    return row;
  }
  void ExtendHost(frames::LiveFrameHost& host) override { ForwardDeviceStatus(host); }
  std::uint32_t AttachFlags(RavekCapture* capture, std::int32_t family) override {
    return FamilyFlagsOfSession(capture, family);
  }

  int recordings_ = 0;
  std::vector<int> commands_;
  std::vector<int> flipNotices_;
};

TEST_F(CameraPaneLive, AResolutionChosenInTheCaptureGroupChangesTheLivePicture) {
  frames::LiveDevice device;
  ASSERT_TRUE(LastLibraryCamera(device));
  frames::CVideoFrame* f = Open(device);
  auto* preview = dynamic_cast<CCameraPreviewDlg*>(pane_->Dialog(DialogClass::Preview));
  ASSERT_NE(preview, nullptr);
  wxChoice* sizes = preview->ResolutionList();
  ASSERT_NE(sizes, nullptr);
  // The camera's preview resolutions, the current one selected.
  const VondraModel* model = static_cast<vondra::ICam*>(pane_->Context().camera)->query_Model();
  ASSERT_NE(model, nullptr);
  ASSERT_GE(model->preview, 2u);
  ASSERT_EQ(sizes->GetCount(), model->preview);
  for (unsigned i = 0; i < model->preview; ++i)
    EXPECT_EQ(sizes->GetString(i), wxString::Format(L"%u \u00d7 %u", model->res[i].width, model->res[i].height));
  EXPECT_EQ(sizes->GetSelection(), 0);
  EXPECT_TRUE(sizes->IsEnabled());
  // The user picks the second one: the live picture follows at its size.
  sizes->SetSelection(1);
  wxCommandEvent chosen(wxEVT_CHOICE, sizes->GetId());
  chosen.SetInt(1);
  chosen.SetEventObject(sizes);
  sizes->GetEventHandler()->ProcessEvent(chosen);
  const frames::LiveSize wanted{static_cast<std::int32_t>(model->res[1].width),
                                static_cast<std::int32_t>(model->res[1].height)};
  ASSERT_TRUE(PumpFor([&] { return f->Geometry().video == wanted; })) << f->Geometry().video.width << "x" << f->Geometry().video.height << " wanted " << wanted.width << "x" << wanted.height;
  const std::uint64_t before = f->FramesAnnounced();
  EXPECT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= before + 2; }, 60s));
  EXPECT_EQ(preview->ShownResolution(), 1);
}

TEST_F(CameraPaneLive, LibraryCameraAttachesThroughTheLiveWindow) {
  frames::LiveDevice device;
  ASSERT_TRUE(LastLibraryCamera(device));
  frames::CVideoFrame* f = Open(device);
  ASSERT_NE(f->Capture(), nullptr);
  EXPECT_EQ(pane_->Context().kind, kKindLibrary);
  EXPECT_EQ(pane_->Context().captureHandle, f->Capture());
  EXPECT_EQ(pane_->Context().camera, ravek_get_interface(f->Capture(), nullptr));
  // The simulated colour camera: RAW8 only, no trigger.
  EXPECT_EQ(pane_->DeviceType(), kDeviceLibrary);
  EXPECT_EQ(Groups(), (std::vector<int>{0, 1, 3, 23, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 25, 37, 32, 26, 36, 18, 19}));
  EXPECT_EQ(profile_->GetInt("CameraPane", "ColorMode", -1), 1);
  // Closing the window lets the camera go before the session ends.
  CloseFrame();
  EXPECT_EQ(pane_->Context().kind, kKindNone);
  EXPECT_EQ(pane_->Context().camera, nullptr);
  EXPECT_EQ(pane_->Context().captureHandle, nullptr);
  EXPECT_EQ(pane_->DeviceType(), kDeviceLibrary);
}

TEST_F(CameraPaneLive, UvcFamiliesGiveTheirDeviceTypes) {
  struct Case {
    std::int32_t family;
    std::int32_t deviceType;
    std::vector<int> groups;
  } cases[] = {
      {1, kDeviceVreld, {0, 1, 3, 4, 5, 7, 8, 14, 18}},
      {2, kDeviceHis, {}},
      {3, kDeviceQuib, {}},
      {0, -1, {0, 1, 3, 4, 5, 7, 8, 14, 18, 21}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    ravek::sim::SimUvcConfig config;
    config.sizes = {{64, 48}};
    config.name = "Sim Camera";
    config.family = c.family;
    const std::string id = ravek::sim::Attach(config);
    frames::CVideoFrame* f = Open({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, c.family, 0});
    ASSERT_NE(f->Capture(), nullptr);
    EXPECT_EQ(pane_->Context().kind, kKindUvc);
    // The simulated his camera is of level 11: a newer his camera without focus.
    EXPECT_EQ(pane_->Context().familyFlags & 0xFFu, FamilyFlagsFromEngine(c.family, 11));
    if (c.family == 2) {
      EXPECT_EQ(pane_->Context().familyFlags & 0xFFu, 0x32u);
    }
    if (c.deviceType >= 0)
      EXPECT_EQ(pane_->DeviceType(), c.deviceType);
    else  // a plain UVC camera: by its white-balance range
      EXPECT_TRUE(pane_->DeviceType() == kDeviceUvc || pane_->DeviceType() == kDeviceUvcWithoutWb);
    if (!c.groups.empty()) {
      EXPECT_EQ(Groups(), c.groups);
    }
    // his: the bit-rate group by the engine's range of property 50; quib: the light source
    // by property 39.
    std::int32_t lo = 0, hi = 0, def = 0;
    if (c.family == 2) {
      EXPECT_EQ(pane_->Context().capabilities[kSupportBps],
                ravek_range_his(f->Capture(), access::his::kBitRate, &lo, &hi, &def) >= 0 && lo < hi ? 1 : 0);
    }
    if (c.family == 3) {
      EXPECT_EQ(pane_->Context().capabilities[kSupportLightSource],
                ravek_range_quib(f->Capture(), access::quib::kLightSource, &lo, &hi, &def) >= 0 ? 1 : 0);
    }
    CloseFrame();
    EXPECT_EQ(pane_->Context().kind, kKindNone);
    ravek::sim::Detach(id);
  }
}

// A plain UVC camera flips through the engine: the vertical box sets the engine's bit 1
// (value 2 under mask 2), the horizontal one bit 0, and the live window is told nothing,
// since the engine mirrors the picture itself.
TEST_F(CameraPaneLive, PlainUvcCameraFlipsThroughTheEngineWithoutTellingTheLiveWindow) {
  ravek::sim::SimUvcConfig config;
  config.sizes = {{64, 48}};
  config.name = "Sim Camera";
  const std::string id = ravek::sim::Attach(config);
  frames::CVideoFrame* f = Open({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, 0, 0});
  ASSERT_NE(f->Capture(), nullptr);
  CCameraBaseDlg* flip = pane_->Dialog(DialogClass::Flip);
  ASSERT_NE(flip, nullptr);
  ASSERT_EQ(ravek_get_flip(f->Capture()), 0);
  const auto tick = [&](int id, bool on) {
    auto* box = dynamic_cast<wxCheckBox*>(flip->FindWindow(id));
    ASSERT_TRUE(box && box->IsEnabled()) << id;
    box->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, id);
    e.SetEventObject(box);
    e.SetInt(on ? 1 : 0);
    box->ProcessWindowEvent(e);
  };
  tick(1398, true);
  EXPECT_EQ(ravek_get_flip(f->Capture()), 2);
  tick(1396, true);
  EXPECT_EQ(ravek_get_flip(f->Capture()), 3);
  tick(1398, false);
  EXPECT_EQ(ravek_get_flip(f->Capture()), 1);
  Pump();
  EXPECT_TRUE(flipNotices_.empty());
  // Read back from the engine when the picture changes.
  flip->RefreshFromCamera();
  EXPECT_TRUE(dynamic_cast<wxCheckBox*>(flip->FindWindow(1396))->GetValue());
  EXPECT_FALSE(dynamic_cast<wxCheckBox*>(flip->FindWindow(1398))->GetValue());
  CloseFrame();
  ravek::sim::Detach(id);
}

TEST_F(CameraPaneLive, UnpluggedCameraDetachesCleanly) {
  ravek::sim::SimUvcConfig config;
  config.sizes = {{64, 48}};
  config.name = "Sim Camera";
  config.family = 2;
  const std::string id = ravek::sim::Attach(config);
  frames::CVideoFrame* f = Open({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, 2, 0});
  ASSERT_NE(f->Capture(), nullptr);
  const std::vector<int> groups = Groups();
  // Expanding the groups makes the pane read the camera's focus through the session.
  pane_->ExpandAll(true);
  ASSERT_TRUE(ravek::sim::Detach(id));
  ASSERT_TRUE(PumpFor([&] { return gone_ > 0; }));
  // The stopped session closed the camera: the pane let it go first and keeps the groups;
  // what it does afterwards reaches no camera.
  EXPECT_EQ(pane_->Context().kind, kKindNone);
  EXPECT_EQ(pane_->Context().captureHandle, nullptr);
  EXPECT_NE(f->Capture(), nullptr);  // the window keeps its stopped session until it closes
  EXPECT_EQ(Groups(), groups);
  pane_->PollFocusPosition();
  EXPECT_EQ(pane_->GetLiveFocusValue(), 0);
  pane_->UpdateGroupStates();
  Pump();
  // Closing the window changes nothing more; the groups stay.
  CloseFrame();
  EXPECT_EQ(pane_->Context().kind, kKindNone);
  EXPECT_EQ(pane_->Context().captureHandle, nullptr);
  EXPECT_EQ(pane_->GetLiveFocusValue(), 0);
  EXPECT_EQ(Groups(), groups);
}

TEST_F(CameraPaneLive, TheCamerasOwnNoticesReachThePaneThroughTheLiveWindow) {
  ravek::sim::SimUvcConfig config;
  config.sizes = {{64, 48}};
  config.name = "Sim Camera";
  config.family = 3;
  const std::string id = ravek::sim::Attach(config);
  frames::CVideoFrame* f = Open({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, 3, 0});
  ASSERT_NE(f->Capture(), nullptr);
  ASSERT_EQ(pane_->DeviceType(), kDeviceQuib);
  // The camera's button starts a recording; its capture notice asks for a still.
  ASSERT_TRUE(ravek::sim::AnnounceDeviceNotice(id, 0x400 | 0x10));
  ASSERT_TRUE(PumpFor([&] { return recordings_ > 0 && !commands_.empty(); }));
  EXPECT_EQ(recordings_, 1);
  EXPECT_EQ(commands_, (std::vector<int>{30835}));
  // The engine's own session bits are not the camera's: the window still streams.
  EXPECT_EQ(gone_, 0);
  CloseFrame();
  ravek::sim::Detach(id);
}

// Digital binning 2 x 2 chosen in its group: the camera bins, the shown picture halves and each
// shown pixel covers twice the length.
TEST_F(CameraPaneLive, DigitalBinningTwoByTwoHalvesTheLivePictureAndDoublesEachPixelsLength) {
  frames::LiveDevice device;
  ASSERT_TRUE(LastLibraryCamera(device));
  frames::CVideoFrame* f = Open(device);
  ASSERT_NE(f, nullptr);
  auto* bin = dynamic_cast<CCameraBinDlg*>(pane_->Dialog(DialogClass::DigitalBin));
  ASSERT_NE(bin, nullptr);
  const std::int32_t width = frames::LiveImageWidth(f->Geometry()), height = frames::LiveImageHeight(f->Geometry());
  ASSERT_GT(width, 0);
  frames::LiveScale scale;
  scale.resolution = 1e6;  // a calibrated objective: a million pixels per metre
  scale.unitRatio = 1e6;
  const double before = frames::LiveShownResolution(f->Geometry(), scale);
  ASSERT_GT(before, 0);

  auto* number = dynamic_cast<wxChoice*>(bin->FindWindow(CCameraBinDlg::kIdNumber));
  ASSERT_NE(number, nullptr);
  number->SetSelection(1);
  wxCommandEvent e(wxEVT_CHOICE, CCameraBinDlg::kIdNumber);
  e.SetEventObject(number);
  e.SetInt(1);
  number->GetEventHandler()->ProcessEvent(e);
  ASSERT_TRUE(PumpFor([&] { return frames::LiveImageWidth(f->Geometry()) != width; }));

  auto* cam = static_cast<vondra::ICam*>(pane_->Context().camera);
  int held = 0;
  ASSERT_GE(cam->get_Option(VONDRA_OPTION_BINNING, &held), 0);
  EXPECT_EQ(held, 2);
  EXPECT_NEAR(frames::LiveImageWidth(f->Geometry()), width / 2, 1);
  EXPECT_NEAR(frames::LiveImageHeight(f->Geometry()), height / 2, 1);
  // Pixels per metre halve: each shown pixel is twice as long.
  EXPECT_DOUBLE_EQ(frames::LiveShownResolution(f->Geometry(), scale), before / 2);
  // Frames still flow at the new size.
  const std::size_t seen = f->FramesAnnounced();
  EXPECT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= seen + 2; }, std::chrono::seconds(60)));
}

// A selection drawn on the live picture frames a part of the scene. Binning and rotation
// change the picture's pixels under it: the selection must not stay at its old pixel
// numbers and frame another part of the scene (the live overlays are reset).
TEST_F(CameraPaneLive, BinningAndRotationLeaveNoSelectionOnAnotherPartOfTheScene) {
  frames::LiveDevice device;
  ASSERT_TRUE(LastLibraryCamera(device));
  frames::CVideoFrame* f = Open(device);
  ASSERT_NE(f, nullptr);
  view::ImageViewWindow* v = f->LiveView();
  ASSERT_NE(v, nullptr);
  // The mean colour of the live picture inside a rectangle of its pixels, a few frames on.
  const auto sceneIn = [&](const view::FloatRect& r) {
    const std::uint64_t seen = f->FramesAnnounced();
    EXPECT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= seen + kFramesToSettle; }));
    const image::PackedDib dib = f->GrabImage(false, RAVEK_CAPTURE_RGB24, nullptr, false);
    std::array<double, 3> mean{};
    if (!dib) return mean;
    const int w = dib.Header().biWidth, h = std::abs(dib.Header().biHeight);
    const int x0 = std::clamp(static_cast<int>(r.left), 0, w), x1 = std::clamp(static_cast<int>(r.right), 0, w);
    const int y0 = std::clamp(static_cast<int>(r.top), 0, h), y1 = std::clamp(static_cast<int>(r.bottom), 0, h);
    double n = 0;
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* p = dib.Pixels() + dib.Stride() * static_cast<std::size_t>(h - 1 - y);  // bottom-up rows
      for (int x = x0; x < x1; ++x, ++n)
        for (int c = 0; c < 3; ++c) mean[static_cast<std::size_t>(c)] += p[3 * x + c];
    }
    for (double& m : mean) m = n > 0 ? m / n : -1;
    return mean;
  };
  // The user drags a selection over the picture's middle with the mouse.
  const auto drawSelection = [&] {
    v->SetMouseMode(view::MouseMode::ImageSelect);
    wxMilliSleep(600);  // the last release is not taken for half of a double click
    Pump();
    const view::IntRect picture = v->PictureClientRect();
    const wxPoint origin = v->ClientToScreen(wxPoint(0, 0));
    const int pw = picture.right - picture.left, ph = picture.bottom - picture.top;
    wxUIActionSimulator input;
    input.MouseMove(origin + wxPoint(picture.left + pw * 20 / 100, picture.top + ph * 20 / 100));
    Pump();
    input.MouseDown();
    Pump();
    for (int step = 1; step <= 4; ++step) {
      input.MouseMove(origin + wxPoint(picture.left + pw * (20 + 10 * step) / 100, picture.top + ph * (20 + 10 * step) / 100));
      Pump();
    }
    input.MouseUp();
    Pump();
    return v->Roi();
  };
  struct Change {
    const char* name;
    std::function<void()> make;
    std::function<bool()> done;
  };
  auto* bin = dynamic_cast<CCameraBinDlg*>(pane_->Dialog(DialogClass::DigitalBin));
  ASSERT_NE(bin, nullptr);
  auto* number = dynamic_cast<wxChoice*>(bin->FindWindow(CCameraBinDlg::kIdNumber));
  ASSERT_NE(number, nullptr);
  const auto chooseFactor = [number](int index) {
    number->SetSelection(index);
    wxCommandEvent e(wxEVT_CHOICE, CCameraBinDlg::kIdNumber);
    e.SetEventObject(number);
    e.SetInt(index);
    number->GetEventHandler()->ProcessEvent(e);
  };
  const std::int32_t width = frames::LiveImageWidth(f->Geometry());
  const Change changes[] = {
      {"digital binning 2 x 2", [&] { chooseFactor(1); },
       [&] { return frames::LiveImageWidth(f->Geometry()) != width; }},
      {"back to 1 x 1", [&] { chooseFactor(0); }, [&] { return frames::LiveImageWidth(f->Geometry()) == width; }},
      {"rotation 90", [&] { f->SetCameraRotation(90); }, [&] { return f->Geometry().rotation == 90; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const std::optional<view::FloatRect> drawn = drawSelection();
    ASSERT_TRUE(drawn) << "no selection drawn; mode " << static_cast<int>(v->GetMouseMode()) << " picture "
                       << v->PictureClientRect().left << "," << v->PictureClientRect().top << " "
                       << v->PictureClientRect().right << "," << v->PictureClientRect().bottom;
    const std::array<double, 3> before = sceneIn(*drawn);
    change.make();
    ASSERT_TRUE(PumpFor(change.done));
    Pump();
    const std::optional<view::FloatRect> after = v->Roi();
    if (!after) continue;  // reset: nothing frames another part of the scene
    const std::array<double, 3> now = sceneIn(*after);
    for (std::size_t c = 0; c < 3; ++c)
      EXPECT_NEAR(now[c], before[c], 12) << "the selection frames another part of the scene (channel " << c << ")";
  }
}

// Sharpening chosen in its group sharpens the live picture: next to each edge of the colour
// bars the picture overshoots, so the contrast across every edge rises.
TEST_F(CameraPaneLive, SharpeningRaisesTheEdgeContrastOfTheLivePicture) {
  frames::LiveDevice device;
  ASSERT_TRUE(LastLibraryCamera(device));
  Open(device);
  auto* cam = static_cast<vondra::ICam*>(pane_->Context().camera);
  ASSERT_NE(cam, nullptr);
  // Half the standard exposure: the bars stay clear of white, so an overshoot is not clipped.
  cam->put_AutoExpoEnable(0);
  std::uint32_t tMin = 0, tMax = 0, tStd = 0;
  ASSERT_EQ(cam->get_ExpTimeRange(&tMin, &tMax, &tStd), S_OK);
  ASSERT_EQ(cam->put_ExpoTime(std::max(tStd / 2, tMin)), S_OK);
  auto* usm = dynamic_cast<CCameraUsmDlg*>(pane_->Dialog(DialogClass::Usm));
  ASSERT_NE(usm, nullptr);
  testing::PressButton(usm, CCameraUsmDlg::kIdDefaults);
  const std::vector<double> flat = MiddleRow();
  ASSERT_GT(flat.size(), 16u);
  // The edges: where neighbouring columns differ by more than 12 grey levels.
  std::vector<std::size_t> edges;
  for (std::size_t x = 4; x + 5 < flat.size(); ++x)
    if (std::abs(flat[x + 1] - flat[x]) > 12 && (edges.empty() || x > edges.back() + 6)) edges.push_back(x);
  ASSERT_GE(edges.size(), 3u);
  // Contrast across an edge: the span of the grey levels within four columns of it.
  const auto contrast = [&](const std::vector<double>& row) {
    double sum = 0;
    for (std::size_t x : edges) {
      const auto [lo, hi] = std::minmax_element(row.begin() + static_cast<long>(x) - 3, row.begin() + static_cast<long>(x) + 5);
      sum += *hi - *lo;
    }
    return sum / static_cast<double>(edges.size());
  };
  testing::MoveSlider(usm, kIdRateSlider, 300);
  testing::MoveSlider(usm, kIdRateSlider2, 2);
  int packed = 0;
  ASSERT_GE(cam->get_Option(VONDRA_OPTION_SHARPENING, &packed), 0);
  ASSERT_EQ(packed, 2 << 16 | 300);
  const std::vector<double> sharp = MiddleRow();
  ASSERT_EQ(sharp.size(), flat.size());
  EXPECT_GT(contrast(sharp), contrast(flat) * 1.15) << "flat " << contrast(flat) << ", sharpened " << contrast(sharp);
  // Defaults take it back.
  testing::PressButton(usm, CCameraUsmDlg::kIdDefaults);
  EXPECT_NEAR(contrast(MiddleRow()), contrast(flat), contrast(flat) * 0.05);
}

// A his camera's presets: the group saves the camera's properties, its analog gain among them,
// into the device's file; loading a preset puts them back (the gain manual while auto exposure
// is off), and the factory entry puts every default back.
TEST_F(CameraPaneLive, HisCameraPresetsKeepThePropertiesAndTheAnalogGainInTheDevicesFile) {
  ravek::sim::SimUvcConfig config;
  config.sizes = {{64, 48}};
  config.name = "Sim Camera";
  config.family = 2;
  const std::string id = ravek::sim::Attach(config);
  frames::CVideoFrame* f = Open({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, 2, 0});
  RavekCapture* capture = f->Capture();
  ASSERT_NE(capture, nullptr);
  ASSERT_EQ(pane_->DeviceType(), kDeviceHis);
  const auto gainRange = uvc::GetRange(capture, uvc::Property::Gain);
  ASSERT_TRUE(gainRange.has_value());
  ASSERT_LT(gainRange->minimum, gainRange->maximum);
  const auto his = [&](std::int32_t property) {
    std::int32_t v = -1;
    EXPECT_GE(ravek_get_his(capture, property, &v), 0) << property;
    return v;
  };
  auto* presets = dynamic_cast<CCameraPresetDlg*>(pane_->Dialog(DialogClass::Preset));
  ASSERT_NE(presets, nullptr);
  // The values to keep: auto exposure off, a bandwidth, a sharpness and a gain of their own.
  ASSERT_GE(ravek_put_his(capture, 19, 0), 0);
  ASSERT_GE(ravek_put_his(capture, 50, 21), 0);
  ASSERT_GE(ravek_put_his(capture, 22, 70), 0);
  const std::int32_t kept = gainRange->minimum + (gainRange->maximum - gainRange->minimum) / 3;
  ASSERT_GE(uvc::Put(capture, uvc::Property::Gain, kept, access::kRangeManual), 0);
  ScopedPresetNameHook names([](wxWindow*, const wxString&, const PresetNameAccept& accept) -> std::optional<wxString> {
    return accept("Day") ? std::optional<wxString>("Day") : std::nullopt;
  });
  testing::PressButton(presets, CCameraPresetDlg::kIdSave);
  std::vector<PropertyPreset> stored;
  ASSERT_EQ(ReadPropertyPresetFile(dir_.path() / "Sim Camera.hpst", stored), 0);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "Day");
  EXPECT_EQ(stored[0].Value("again"), kept);
  EXPECT_EQ(stored[0].Value("aexpo"), 0);
  EXPECT_EQ(stored[0].Value("bps"), 21);
  EXPECT_EQ(stored[0].Value("sharpness"), 70);
  EXPECT_EQ(stored[0].Value("codec"), kPresetValueAbsent);

  // Other values, then the preset back.
  ASSERT_GE(ravek_put_his(capture, 50, 33), 0);
  ASSERT_GE(ravek_put_his(capture, 22, 10), 0);
  ASSERT_GE(uvc::Put(capture, uvc::Property::Gain, gainRange->maximum, access::kRangeManual), 0);
  testing::ChooseEntry(presets, CCameraPresetDlg::kIdList, 1);
  testing::PressButton(presets, CCameraPresetDlg::kIdLoad);
  EXPECT_EQ(his(50), 21);
  EXPECT_EQ(his(22), 70);
  const auto gain = uvc::Get(capture, uvc::Property::Gain);
  ASSERT_TRUE(gain.has_value());
  EXPECT_EQ(gain->value, kept);
  EXPECT_EQ(gain->flags, access::kRangeManual);

  // The factory entry: every default, the gain's too.
  testing::ChooseEntry(presets, CCameraPresetDlg::kIdList, 0);
  testing::PressButton(presets, CCameraPresetDlg::kIdLoad);
  std::int32_t lo = 0, hi = 0, def = 0;
  ASSERT_GE(ravek_range_his(capture, 50, &lo, &hi, &def), 0);
  EXPECT_EQ(his(50), def);
  ASSERT_GE(ravek_range_his(capture, 22, &lo, &hi, &def), 0);
  EXPECT_EQ(his(22), def);
  // Auto exposure back to its default (on): the default gain goes to the camera as automatic,
  // which this camera's driver does not offer, so the gain's value is not checked here.
  ASSERT_GE(ravek_range_his(capture, 19, &lo, &hi, &def), 0);
  EXPECT_EQ(his(19), def);

  // A new pane reads the presets back from the device's file.
  CloseFrame();
  f = Open({wxString::FromUTF8(id), "Sim Camera", RAVEK_KIND_UVC, 2, 0});
  presets = dynamic_cast<CCameraPresetDlg*>(pane_->Dialog(DialogClass::Preset));
  ASSERT_NE(presets, nullptr);
  ASSERT_EQ(presets->Records().size(), 1u);
  EXPECT_EQ(presets->Records()[0], stored[0]);
  CloseFrame();
  ravek::sim::Detach(id);
}

// The factory settings loaded in the presets group take the live view back to the camera's
// whole picture: a binning the engine applied for the live window (message 1184) ends.
TEST_F(CameraPaneLive, FactorySettingsTakeTheLiveViewBackToTheUnbinnedPicture) {
  frames::LiveDevice device;
  ASSERT_TRUE(LastLibraryCamera(device));
  frames::CVideoFrame* f = Open(device);
  // The width of the live picture a few frames after now.
  const auto pictureWidth = [&] {
    const std::uint64_t seen = f->FramesAnnounced();
    EXPECT_TRUE(PumpFor([&] { return f->FramesAnnounced() >= seen + kFramesToSettle; }));
    const image::PackedDib dib = f->GrabImage(false, RAVEK_CAPTURE_RGB24, nullptr, false);
    return dib ? dib.Header().biWidth : 0;
  };
  const std::int32_t width = pictureWidth();
  ASSERT_GT(width, 0);
  ASSERT_TRUE(pane_->PostToLiveWindow(frames::kMsgLiveBinChosen, 2, 2));
  ASSERT_TRUE(PumpFor([&] { return f->Session().EngineBinning() == 2; }));
  EXPECT_NEAR(pictureWidth(), width / 2, 1);

  auto* presets = dynamic_cast<CCameraPresetDlg*>(pane_->Dialog(DialogClass::Preset));
  ASSERT_NE(presets, nullptr);
  testing::ChooseEntry(presets, CCameraPresetDlg::kIdList, 0);
  ASSERT_TRUE(testing::EnabledOf(presets, CCameraPresetDlg::kIdLoad));
  testing::PressButton(presets, CCameraPresetDlg::kIdLoad);
  EXPECT_EQ(f->Session().EngineBinning(), 1);
  EXPECT_EQ(pictureWidth(), width);
}

}  // namespace
}  // namespace lumavist::camerapane
