// Cameras of the CMOS families 12 and 16 as a user meets them in the program: listed in the
// Camera pane by their model names, opened with a click on the name, streaming, the pane's
// controls working on that camera, and a picture snapped from the pane's Snap button in the
// camera's size and depth. The main frame with its panes on the capture engine and the
// camera library's simulated cameras of both families; clicks through the X server of the
// program's own. Run under Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>

#include "camerapane/camera_dialogs.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/exposure_group.h"
#include "camera_pane_user.h"
#include "frames/child_frame.h"
#include "testsupport/scoped_env.h"
#include "toolkit_messages.h"
#include "ui/message_box.h"
#include "vondra/icam.h"

namespace lumavist::mainframe {
namespace {

using namespace std::chrono_literals;

// The frame facts of the live picture now: its size, sequence number and time stamp.
struct FrameFacts {
  bool ok = false;
  RavekGrabInfo info{};
};

class CameraFamiliesLive : public CameraPaneUserTest {
 protected:
  CameraFamiliesLive() : CameraPaneUserTest("camera_families_live_test") {}

  void SetUp() override {
    UseTestCameraLibrary();
    SetUpEngine("Software\\Varnoth\\Lumavist\\Settings");
    MakeProgramFrame(wxSize(1240, 960));
    ShowCameraList();
  }

  std::size_t Pages() const { return frame_->GetClientWindow()->GetPageCount(); }

  // The live picture's facts, as a grab of it gives them.
  static FrameFacts Grab(frames::CVideoFrame* live) {
    FrameFacts facts;
    const frames::LiveSize size = live->Geometry().video;
    std::vector<std::uint8_t> buffer(40 + static_cast<std::size_t>(size.width * 3 + 3) * size.height);
    facts.ok = ravek_grab(live->Capture(), buffer.data(), &facts.info, static_cast<std::uint32_t>(buffer.size() - 40),
                          RAVEK_CAPTURE_RGB24, 0, 0, 0, 0, 0) != 0;
    return facts;
  }

  // The camera named `name` clicked in the list, watched streaming, its gain set in the pane
  // and its picture snapped; both windows closed again.
  void OpenStreamSetGainAndSnap(const wxString& name) {
    using Exposure = camerapane::CCameraExposureBaseDlg;
    using Preview = camerapane::CCameraPreviewDlg;
    // A box (the camera did not start) ends the wait at once.
    frames::CVideoFrame* live = ClickCamera(name, [this] { return !boxes_.empty(); });
    ASSERT_NE(live, nullptr) << (boxes_.empty() ? wxString() : "the program said: " + boxes_.front());
    auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(live->Capture(), nullptr));
    ASSERT_NE(cam, nullptr);
    camerapane::CameraPaneWindow* pane = Pane();
    EXPECT_EQ(pane->Context().camera, static_cast<void*>(cam)) << "the pane holds another camera";
    int width = 0, height = 0;
    ASSERT_EQ(cam->get_Size(&width, &height), S_OK);
    EXPECT_EQ(live->Geometry().video, (frames::LiveSize{width, height}));
    std::uint32_t fourcc = 0, bits = 0;
    ASSERT_EQ(cam->get_RawFormat(&fourcc, &bits), S_OK);
    EXPECT_EQ(bits, 8u);

    // Frames keep coming: ten more, each with a later sequence number and time stamp.
    const FrameFacts first = Grab(live);
    ASSERT_TRUE(first.ok) << "no picture to grab";
    EXPECT_EQ(first.info.width, static_cast<std::uint32_t>(width));
    EXPECT_EQ(first.info.height, static_cast<std::uint32_t>(height));
    // The window's count of frames can trail the camera's on a busy machine (frames announced
    // before the first picture was taken are counted after it), so the newest picture's own
    // sequence number says whether the stream went on.
    const std::uint64_t announced = live->FramesAnnounced();
    FrameFacts later;
    ASSERT_TRUE(PumpFor(
        [&] {
          if (live->FramesAnnounced() < announced + 10) return false;
          later = Grab(live);
          return later.ok && later.info.seq >= first.info.seq + 5;
        },
        90s))
        << "the stream stopped after " << live->FramesAnnounced() << " frames; sequence numbers "
        << first.info.seq << " -> " << later.info.seq;
    EXPECT_GT(later.info.timestamp, first.info.timestamp);

    // The gain, as the user sets it: automatic exposure off, a click on the gain slider.
    wxCheckBox* automatic = GroupControl<wxCheckBox>("Exposure & Gain", Exposure::kIdAuto);
    ASSERT_NE(automatic, nullptr);
    if (automatic->GetValue()) {
      Click(automatic);
      ASSERT_TRUE(PumpFor([&] { return !automatic->GetValue(); }, 20s)) << "automatic exposure stayed on";
    }
    wxSlider* gain = GroupControl<wxSlider>("Exposure & Gain", Exposure::kIdGain);
    ASSERT_NE(gain, nullptr);
    std::uint16_t gainMin = 0, gainMax = 0, gainDefault = 0;
    ASSERT_EQ(cam->get_ExpoAGainRange(&gainMin, &gainMax, &gainDefault), S_OK);
    EXPECT_EQ(gain->GetMin(), gainMin);
    EXPECT_EQ(gain->GetMax(), gainMax);
    const int before = gain->GetValue();
    ClickSlider(gain, 0.7);
    ASSERT_TRUE(PumpFor([&] { return gain->GetValue() > before; }, 20s)) << "the click did not move the gain";
    std::uint16_t cameraGain = 0;
    EXPECT_TRUE(PumpFor([&] { return cam->get_ExpoAGain(&cameraGain) == S_OK && cameraGain == gain->GetValue(); }, 20s))
        << "the camera's gain is " << cameraGain << ", the pane shows " << gain->GetValue();

    // The capture formats the pane offers follow the camera's depth: no 48-bit colour.
    wxChoice* formats = GroupControl<wxChoice>("Capture & Resolution", Preview::kIdFormat);
    ASSERT_NE(formats, nullptr);
    for (unsigned i = 0; i < formats->GetCount(); ++i) EXPECT_EQ(formats->GetString(i).Find("48"), wxNOT_FOUND);
    EXPECT_EQ(formats->GetSelection(), 0);

    // Snap: the picture in a new image window, at the camera's size (its still size when
    // the camera takes stills apart) and in 24-bit colour.
    wxButton* snap = GroupControl<wxButton>("Capture & Resolution", Preview::kIdSnap);
    ASSERT_NE(snap, nullptr);
    const bool still = live->StillGrabNeeded();
    int wantWidth = width, wantHeight = height;
    if (still) {
      void* object = nullptr;
      ASSERT_EQ(cam->QueryInterface(vondra::IID_IStillImage, &object), S_OK);
      auto* stillImage = static_cast<vondra::IStillImage*>(object);
      const HRESULT hr = stillImage->get_StillSize(&wantWidth, &wantHeight);
      stillImage->Release();
      ASSERT_EQ(hr, S_OK);
    }
    const std::size_t pages = Pages();
    Click(snap);
    ASSERT_TRUE(PumpFor([&] { return Pages() == pages + 1 && !live->StillBusy(); }, 90s)) << "Snap opened no picture";
    auto* picture = dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild());
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->ImageView(), nullptr);
    const image::BitmapInfoHeader h = picture->ImageView()->Image().Header();
    EXPECT_EQ(h.biWidth, wantWidth) << (still ? "still" : "live");
    EXPECT_EQ(std::abs(h.biHeight), wantHeight) << (still ? "still" : "live");
    EXPECT_EQ(h.biBitCount, 24);

    EXPECT_TRUE(boxes_.empty()) << "the program said: " << boxes_.front();

    // Both windows closed, as the user leaves the camera for the next (the snapped picture
    // let go unsaved when the program asks).
    picture->Close(true);
    ASSERT_TRUE(PumpFor([&] { return Pages() == pages; }, 30s));
    live->Close(true);
    ASSERT_TRUE(PumpFor([&] { return Live() == nullptr && Pages() == 0; }, 30s)) << "the live window did not close";
  }

  // The program's message boxes, each answered as at once (No to a question: the snapped
  // picture is let go unsaved) so that a test fails instead of waiting for a user.
  std::vector<wxString> boxes_;
  ui::ScopedMessageBoxHook boxHook_{[this](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return (r.style & wxYES_NO) ? wxNO : wxOK;
  }};
  // Reads VONDRA_SIMULATE once, when the engine loads the library.
  testsupport::ScopedEnv simulate_{"VONDRA_SIMULATE", "usb-cmos12/fps=20,usb-cmos16/fps=20"};
};

// Each family's camera clicked in the list streams (frames counted by their sequence
// numbers and time stamps, at the size the camera reports), the gain set with a click in the
// pane is the camera's, and Snap gives an image window with the camera's picture at its size
// and depth (both families deliver 8-bit mosaics: 24-bit colour pictures, no 48-bit format
// offered). Opened on the library's stand-in class, as they were before the families had
// classes of their own, neither camera started: the program said the camera was in use.
TEST_F(CameraFamiliesLive, EachFamilyOpensFromTheListStreamsTakesThePanesGainAndSnapsItsPicture) {
  for (const char* name : {"VD1300C", "VD5000C"}) {
    SCOPED_TRACE(name);
    boxes_.clear();
    OpenStreamSetGainAndSnap(name);
    // Whatever a failure left open goes before the next camera.
    if (frames::CVideoFrame* live = Live()) {
      live->Close(true);
      ASSERT_TRUE(PumpFor([&] { return Live() == nullptr; }, 30s)) << "the live window did not close";
    }
  }
}

// The live window a click in the list opens and the image window Snap opens come up without
// a word from the toolkit: a tabbed document window once ran a top-level window's steps on
// its plain container when it was shown (an invalid cast and a GTK critical each time). Both
// are still the active window when shown, the picture's view with the keyboard focus.
TEST_F(CameraFamiliesLive, LiveAndSnappedWindowsComeUpWithoutToolkitWarnings) {
  ToolkitMessages messages;
  ASSERT_TRUE(messages.Watching()) << "GLib's log cannot be watched";
  frames::CVideoFrame* live = ClickCamera("VD1300C", [this] { return !boxes_.empty(); });
  ASSERT_NE(live, nullptr) << (boxes_.empty() ? wxString() : "the program said: " + boxes_.front());
  EXPECT_TRUE(PumpFor([&] { return frame_->GetActiveChild() == live && live->IsShownOnScreen(); }, 30s))
      << "the live window is not the active one on screen";
  wxButton* snap = GroupControl<wxButton>("Capture & Resolution", camerapane::CCameraPreviewDlg::kIdSnap);
  ASSERT_NE(snap, nullptr);
  const std::size_t pages = Pages();
  Click(snap);
  ASSERT_TRUE(PumpFor([&] { return Pages() == pages + 1 && !live->StillBusy(); }, 90s)) << "Snap opened no picture";
  auto* picture = dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild());
  ASSERT_NE(picture, nullptr) << "the snapped picture's window is not the active one";
  ASSERT_NE(picture->ImageView(), nullptr);
  EXPECT_TRUE(PumpFor([&] { return picture->IsShownOnScreen() && wxWindow::FindFocus() == picture->ImageView(); }, 30s))
      << "the snapped picture is not on screen with the focus";
  Pump();
  std::string said;
  for (const std::string& m : messages.Seen()) said += "\n  " + m;
  EXPECT_TRUE(said.empty()) << "the toolkit said:" << said;
  EXPECT_TRUE(boxes_.empty()) << "the program said: " << boxes_.front();
}

}  // namespace
}  // namespace lumavist::mainframe
