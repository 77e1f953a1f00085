// The camera pane under Xvfb with the camera library's simulated cameras: attaching gives
// the groups of the camera's device type and stores its capabilities, the same camera twice
// changes nothing, detaching keeps the groups, collapse and hidden states survive a restart,
// a camera that goes away while attached leaves nothing behind, the overlay switches follow
// the groups, and the capture-resolution dialog follows the pane's width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/group_lists.h"
#include "lorvan/lorvan.h"
#include "settings/profile.h"
#include "ui/panes.h"
#include "ui/svg_picture.h"
#include "pane_window_fixture.h"
#include "sim_cameras.h"
#include "testsupport/wx_session.h"

namespace lumavist::camerapane {
namespace {

using testing::SimCamera;
using testing::SimCameraLibrary;

class CameraPaneWindowTest : public testing::PaneWindowTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("camera_pane_window_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  CameraPaneWindowTest() : PaneWindowTest("camerapane-window") {}

  CameraPaneWindow* OpenPane(std::vector<int> editionHidden = {},
                             const std::function<void(CameraPaneEnvironment&)>& adjust = {}) {
    return OpenPaneIn(700, [&](CameraPaneEnvironment& env) {
      env.editionHiddenGroups = std::move(editionHidden);
      if (adjust) adjust(env);
    });
  }
};

TEST_F(CameraPaneWindowTest, AttachAndDetachSimulatedCameras) {
  struct Case {
    SimCamera camera;
    const char* name;
    std::int32_t deviceType;
    std::int32_t formatType;
    std::vector<int> groups;
    std::int32_t colour, cool;
  } cases[] = {
      {SimCamera::Colour, "colour", 0, kFormatNone,
       {0, 1, 3, 23, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 25, 37, 32, 26, 36, 18, 19}, 1, 0},
      {SimCamera::Mono, "mono", 8, kFormatBitDepth,
       {0, 23, 4, 2, 5, 6, 8, 9, 11, 12, 13, 14, 25, 37, 32, 17, 26, 36, 18, 19}, 0, 1},
      {SimCamera::Isp, "isp", 0, kFormatBitDepth,
       {0, 1, 3, 23, 4, 2, 5, 6, 7, 8, 9, 11, 12, 13, 14, 25, 37, 32, 26, 36, 18, 19}, 1, 0},
  };
  OpenPane();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vondra::ICam* cam = OpenAndAttach(c.camera);
    ASSERT_NE(cam, nullptr);
    Pump();
    EXPECT_EQ(pane_->DeviceType(), c.deviceType);
    EXPECT_EQ(ShownGroups(), c.groups);
    EXPECT_EQ(pane_->Context().kind, kKindLibrary);
    EXPECT_EQ(pane_->Context().model.flags, cam->query_Model()->flags);
    // Stored under "CameraPane".
    EXPECT_EQ(profile_->GetInt("CameraPane", "DeviceType", -1), c.deviceType);
    EXPECT_EQ(profile_->GetInt("CameraPane", "FormatType", -1), c.formatType);
    EXPECT_EQ(profile_->GetInt("CameraPane", "ColorMode", -1), c.colour);
    EXPECT_EQ(profile_->GetInt("CameraPane", "IsCool", -1), c.cool);
    EXPECT_EQ(profile_->GetInt("CameraPane", "IsBlackLevel", -1), 0);
    // The mono camera's black balance is the mono dialog, the colour ones the RGB one.
    EXPECT_EQ(pane_->SlotIndex(GroupSlot::AbbMono) >= 0, c.colour == 0);
    EXPECT_EQ(pane_->SlotIndex(GroupSlot::AbbRgb) >= 0, c.colour == 1);
    // Every dialog of the list has its window, created from its template.
    for (std::size_t i = 1; i < pane_->GroupIds().size(); ++i) {
      CCameraBaseDlg* d = pane_->GroupDialog(static_cast<int>(i));
      ASSERT_NE(d, nullptr);
      EXPECT_TRUE(d->IsCreated());
      EXPECT_TRUE(d->GetHandle() != nullptr);
    }
    // Detach: the groups and capabilities stay, the copies of the camera go.
    pane_->AppendTemperature(1000, -150);
    const std::int32_t rebuilds = pane_->Rebuilds();
    pane_->AttachCamera(nullptr, nullptr, kKindNone, 0, nullptr);
    EXPECT_EQ(pane_->Context().kind, kKindNone);
    EXPECT_EQ(pane_->Context().camera, nullptr);
    EXPECT_EQ(pane_->Context().model.flags, 0u);
    EXPECT_TRUE(pane_->TemperatureLog().empty());
    EXPECT_EQ(pane_->Rebuilds(), rebuilds);
    EXPECT_EQ(ShownGroups(), c.groups);
    EXPECT_EQ(pane_->DeviceType(), c.deviceType);
  }
}

// Each group's caption keeps its own icon when another camera's list replaces the groups and
// when the first list comes back (the icons are rendered once and kept by the pane).
TEST_F(CameraPaneWindowTest, GroupIconsFollowTheirGroupsThroughRebuilds) {
  // A plain square per icon resource, its red channel the resource id's low byte.
  static std::deque<std::string> texts;
  const auto red = [](int icon) { return static_cast<unsigned char>(icon & 0xff); };
  for (const GroupInfo& g : kGroupTable) {
    char svg[200];
    std::snprintf(svg, sizeof svg,
                  "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
                  "<rect width='16' height='16' fill='#%02x8040'/></svg>", red(g.icon));
    ui::RegisterSvgResource(g.icon, texts.emplace_back(svg));
  }
  OpenPane();
  const auto checkIcons = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_GT(pane_->GroupIds().size(), 1u);
    for (std::size_t i = 1; i < pane_->GroupIds().size(); ++i) {
      const int id = pane_->GroupIds()[i];
      const wxBitmapBundle icon = pane_->Tasks()->GetGroupIcon(static_cast<int>(i));
      ASSERT_TRUE(icon.IsOk()) << "group " << id;
      const wxImage image = icon.GetBitmap(icon.GetDefaultSize()).ConvertToImage();
      ASSERT_TRUE(image.IsOk());
      EXPECT_EQ(image.GetRed(image.GetWidth() / 2, image.GetHeight() / 2), red(kGroupTable[id].icon)) << "group " << id;
      EXPECT_EQ(image.GetGreen(image.GetWidth() / 2, image.GetHeight() / 2), 0x80) << "group " << id;
    }
  };
  vondra::ICam* colour = OpenAndAttach(SimCamera::Colour);
  ASSERT_NE(colour, nullptr);
  Pump();
  checkIcons("colour");
  ASSERT_NE(OpenAndAttach(SimCamera::Mono), nullptr);
  Pump();
  checkIcons("mono");
  Attach(colour);
  Pump();
  checkIcons("colour again");
}

TEST_F(CameraPaneWindowTest, SameCameraTwiceWritesNothingUntilTheSidebarChanged) {
  OpenPane();
  vondra::ICam* cam = OpenAndAttach(SimCamera::Colour);
  ASSERT_NE(cam, nullptr);
  const std::int32_t rebuilds = pane_->Rebuilds();
  // A value the attachment would write again shows whether anything was written.
  ASSERT_TRUE(profile_->WriteInt("CameraPane", "Fw", 7));
  Attach(cam);
  EXPECT_EQ(pane_->Rebuilds(), rebuilds);
  EXPECT_EQ(profile_->GetInt("CameraPane", "Fw", -1), 7);
  pane_->OnSidebarChanged();
  Attach(cam);
  EXPECT_EQ(pane_->Rebuilds(), rebuilds + 1);
  EXPECT_EQ(profile_->GetInt("CameraPane", "Fw", -1), 0);
}

TEST_F(CameraPaneWindowTest, GroupsOfTheLastCameraShowAtStartAndHiddenGroupsStayHidden) {
  OpenPane();
  vondra::ICam* cam = OpenAndAttach(SimCamera::Mono);
  ASSERT_NE(cam, nullptr);
  const std::vector<int> monoGroups = ShownGroups();
  ClosePane();
  // A restart shows the last camera's groups before any camera is attached.
  OpenPane();
  EXPECT_EQ(pane_->DeviceType(), 8);
  EXPECT_EQ(ShownGroups(), monoGroups);
  ClosePane();
  // The user hides the flip group (8); the edition hides the region of interest (11) and
  // names the exposure group, which is never hidden.
  ASSERT_TRUE(profile_->WriteInt("CameraSidebar", "8", 0));
  OpenPane({11, 1});
  std::vector<int> expected;
  for (int id : monoGroups)
    if (id != 8 && id != 11) expected.push_back(id);
  EXPECT_EQ(ShownGroups(), expected);
  ClosePane();
  ASSERT_TRUE(profile_->WriteInt("CameraSidebar", "11", 1));
  OpenPane({11});
  EXPECT_NE(IndexOfGroup(11), -1);
}

TEST_F(CameraPaneWindowTest, CollapseStatesSurviveARestart) {
  OpenPane();
  vondra::ICam* cam = OpenAndAttach(SimCamera::Colour);
  ASSERT_NE(cam, nullptr);
  // After a rebuild every group after the capture-resolution group is collapsed.
  ASSERT_GE(IndexOfGroup(11), 2);
  EXPECT_FALSE(pane_->Tasks()->IsGroupCollapsed(1));
  for (int i = 2; i < pane_->Tasks()->GetGroupCount(); ++i) EXPECT_TRUE(pane_->Tasks()->IsGroupCollapsed(i)) << i;
  pane_->Tasks()->CollapseGroup(IndexOfGroup(11), false);
  pane_->Tasks()->CollapseGroup(IndexOfGroup(13), false);
  pane_->SaveState();
  EXPECT_EQ(profile_->GetInt("CameraPane", "Collapse11", -1), 0);
  EXPECT_EQ(profile_->GetInt("CameraPane", "Collapse13", -1), 0);
  EXPECT_EQ(profile_->GetInt("CameraPane", "Collapse1", -1), 1);
  // The capture-resolution group (index 1) takes no part.
  EXPECT_EQ(profile_->GetInt("CameraPane", "Collapse0", -1), -1);
  ClosePane();
  OpenPane();
  EXPECT_FALSE(pane_->Tasks()->IsGroupCollapsed(IndexOfGroup(11)));
  EXPECT_FALSE(pane_->Tasks()->IsGroupCollapsed(IndexOfGroup(13)));
  EXPECT_TRUE(pane_->Tasks()->IsGroupCollapsed(IndexOfGroup(1)));
  EXPECT_TRUE(pane_->Tasks()->IsGroupCollapsed(IndexOfGroup(3)));
}

// What is cut of a label of `dialog`: its text wider (or, wrapped, taller) than its place;
// check boxes and radio buttons with their marks. One line per label cut.
std::vector<std::string> CutLabels(wxWindow* dialog) {
  std::vector<std::string> cut;
  for (wxWindow* c : dialog->GetChildren()) {
    if (!c->IsShown() || c->GetLabel().empty()) continue;
    const wxSize place = c->GetSize();
    wxSize needed;
    if (dynamic_cast<wxCheckBox*>(c) || dynamic_cast<wxRadioButton*>(c)) needed = {c->GetBestSize().x, 0};
    else if (auto* text = dynamic_cast<wxStaticText*>(c)) needed = c->GetTextExtent(wxControl::RemoveMnemonics(text->GetLabel()));
    else continue;
    // A text of one line is measured across; one of several lines as its words fill lines
    // of its width.
    if (place.y < 2 * c->GetCharHeight()) {
      needed.y = 0;
    } else {
      int lines = 1, used = 0;
      for (const wxString& word : wxSplit(wxControl::RemoveMnemonics(c->GetLabel()), ' ', '\0')) {
        const int w = c->GetTextExtent(used ? " " + word : word).x;
        if (used && used + w > place.x) {
          ++lines;
          used = c->GetTextExtent(word).x;
        } else {
          used += w;
        }
      }
      needed = {0, lines * c->GetTextExtent("Wg").y};
    }
    if (needed.x > place.x || needed.y > place.y)
      cut.push_back(wxString::Format("%d \"%s\": needs %d x %d, has %d x %d", c->GetId(), c->GetLabel(), needed.x,
                                     needed.y, place.x, place.y)
                        .utf8_string());
  }
  return cut;
}

// Shown controls of one row of `dialog` that run into one another (a frame around others
// aside). Rows are told by the controls' middles: the toolkit's controls are taller than
// the rows of the templates, so rows above and below may touch.
std::vector<std::string> OverlappingControls(wxWindow* dialog) {
  std::vector<wxWindow*> shown;
  for (wxWindow* c : dialog->GetChildren())
    if (c->IsShown() && !dynamic_cast<wxStaticBox*>(c) && c->GetSize().x > 0 && c->GetSize().y > 0)
      shown.push_back(c);
  std::vector<std::string> over;
  for (std::size_t i = 0; i < shown.size(); ++i)
    for (std::size_t j = i + 1; j < shown.size(); ++j)
      if (const wxRect a = shown[i]->GetRect(), b = shown[j]->GetRect();
          a.Intersects(b) && std::abs((a.y + a.height / 2) - (b.y + b.height / 2)) < std::min(a.height, b.height) / 2)
        over.push_back(wxString::Format("%d (%d+%d) over %d (%d+%d)", shown[i]->GetId(), a.x, a.width, shown[j]->GetId(),
                                        b.x, b.width)
                           .utf8_string());
  return over;
}

// Every label of every group of the simulated cameras shows its whole text, and no
// control lies over another, at the pane's width and in a pane widened by half.
TEST_F(CameraPaneWindowTest, EveryGroupLabelShowsItsWholeText) {
  OpenPane();
  for (SimCamera which : {SimCamera::Colour, SimCamera::Mono, SimCamera::Isp}) {
    vondra::ICam* cam = OpenAndAttach(which);
    ASSERT_NE(cam, nullptr);
    for (int i = 1; i < pane_->Tasks()->GetGroupCount(); ++i) pane_->Tasks()->CollapseGroup(i, false);
    Pump();
    const wxSize paneSize = pane_->GetSize();
    for (const int wider : {0, paneSize.x / 2}) {
      SCOPED_TRACE(wider);
      pane_->SetSize(paneSize.x + wider, paneSize.y);
      Pump();
      for (int i = 1; i < pane_->Tasks()->GetGroupCount(); ++i) {
        if (wxWindow* group = pane_->Tasks()->GetGroupWindow(i)) {
          EXPECT_EQ(CutLabels(group), std::vector<std::string>{}) << pane_->Tasks()->GetGroupCaption(i);
          EXPECT_EQ(OverlappingControls(group), std::vector<std::string>{}) << pane_->Tasks()->GetGroupCaption(i);
        }
      }
    }
    pane_->SetSize(paneSize);
    Pump();
    Detach();
  }
}

TEST_F(CameraPaneWindowTest, CameraGoneWhileAttachedDetachesCleanly) {
  OpenPane();
  vondra::ICam* cam = SimCameraLibrary::Get().Open(SimCamera::Colour);
  ASSERT_NE(cam, nullptr);
  Attach(cam);
  pane_->Tasks()->CollapseGroup(IndexOfGroup(1), false);
  // The live window lets the camera go: the pane drops it before the camera closes.
  pane_->AttachCamera(nullptr, nullptr, kKindNone, 0, nullptr);
  SimCameraLibrary::Get().Close(cam);
  // Nothing the pane does afterwards reaches the closed camera.
  pane_->ExpandAll(true);
  pane_->PollFocusPosition();
  EXPECT_EQ(pane_->GetLiveFocusValue(), 0);
  pane_->OnCameraParamChanged(132, 5);
  pane_->BroadcastStateMask(true, kStateRecording);
  EXPECT_EQ(pane_->Context().stateMask, kStateRecording);
  pane_->BroadcastStateMask(false, kStateRecording);
  EXPECT_EQ(pane_->GetCaptureFormat(), 0);
  EXPECT_FALSE(pane_->IsStillGrabNeeded());
  for (int i = 0; i < 3; ++i) Pump();
  // The next camera attaches as usual.
  vondra::ICam* mono = OpenAndAttach(SimCamera::Mono);
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(pane_->DeviceType(), 8);
}

TEST_F(CameraPaneWindowTest, OverlaySwitchesFollowTheGroups) {
  OpenPane();
  vondra::ICam* cam = OpenAndAttach(SimCamera::Colour);
  ASSERT_NE(cam, nullptr);
  overlays_.clear();
  pane_->Tasks()->CollapseGroup(IndexOfGroup(11), false);
  pane_->Tasks()->CollapseGroup(IndexOfGroup(3), false);
  pane_->Tasks()->CollapseGroup(IndexOfGroup(23), false);
  pane_->Tasks()->CollapseGroup(IndexOfGroup(11), true);
  const std::vector<std::pair<bool, std::int32_t>> expected = {
      {true, kOverlayRoi}, {true, kOverlayWhiteBalance}, {true, kOverlayBlackBalance}, {false, kOverlayRoi}};
  EXPECT_EQ(overlays_, expected);
  // Re-attaching reports the expanded groups' overlays; the exposure group, reading the
  // camera's auto exposure, first reports its own overlay (off: the group is collapsed).
  overlays_.clear();
  Attach(cam);
  const std::vector<std::pair<bool, std::int32_t>> again = {
      {false, kOverlayExposure}, {true, kOverlayWhiteBalance}, {true, kOverlayBlackBalance}};
  EXPECT_EQ(overlays_, again);
  // No focus group, or all collapsed: no live focus value.
  EXPECT_EQ(pane_->GetLiveFocusValue(), 0);
  EXPECT_EQ(pane_->IsAfGroupCollapsed(), 0);
}

// The capture group's buttons: Snap asks the live window for Capture Image (or its Quick
// Save when Snap acts as Quick Save), Record sends the record command once until the
// recording state changes, and a still outstanding disables the lists and buttons.
TEST_F(CameraPaneWindowTest, CaptureGroupButtonsAndActivity) {
  struct Case {
    const char* name;
    std::int32_t quickSaveMode;
    int snapCommand;    // what Snap runs on the live window
    int recordCommand;  // what Record runs on the live window (0: none)
  } cases[] = {
      {"no quick-save button", 0, 30835, 0},
      {"Record acts as Quick Save", 1, 30835, 30248},
      {"Snap acts as Quick Save", 2, 30248, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> sent, onLive;
    // A stored RGB48 the 8-bit camera cannot give falls back to RGB24.
    ASSERT_TRUE(profile_->WriteInt("CameraPreview", "eCapture", 2));
    OpenPane({}, [&](CameraPaneEnvironment& env) {
      env.quickSaveMode = c.quickSaveMode;
      env.liveWindowExists = [] { return true; };
      env.command = [&](int id) { sent.push_back(id); };
      env.liveCommand = [&](int id) {
        onLive.push_back(id);
        return true;
      };
    });
    vondra::ICam* cam = OpenAndAttach(SimCamera::Isp);
    ASSERT_NE(cam, nullptr);
    auto* preview = dynamic_cast<CCameraPreviewDlg*>(pane_->Dialog(DialogClass::Preview));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->CaptureFormat(), 0);
    wxWindow* snap = preview->FindWindow(CCameraPreviewDlg::kIdSnap);
    wxWindow* record = preview->FindWindow(CCameraPreviewDlg::kIdRecord);
    ASSERT_TRUE(snap && record);
    const wxString quickSave = lorvan_string("ids_quicksave");
    EXPECT_EQ(snap->GetLabel() == quickSave, c.quickSaveMode == 2);
    EXPECT_EQ(record->GetLabel() == quickSave, c.quickSaveMode == 1);

    preview->PressSnap();
    EXPECT_EQ(onLive, std::vector<int>{c.snapCommand});
    onLive.clear();
    preview->PressRecord();
    preview->PressRecord();
    if (c.recordCommand) {
      EXPECT_EQ(onLive, (std::vector<int>{c.recordCommand, c.recordCommand}));
      EXPECT_TRUE(sent.empty());
    } else {
      // Twice before the recording state changed: one command.
      EXPECT_EQ(sent, std::vector<int>{CCameraPreviewDlg::kCmdRecord});
      EXPECT_TRUE(preview->RecordPending());
      pane_->BroadcastStateMask(true, kStateRecording);
      EXPECT_FALSE(preview->RecordPending());
      EXPECT_EQ(record->GetLabel(), lorvan_string("ids_stoprecord"));
      preview->PressRecord();  // stops the recording
      EXPECT_EQ(sent, (std::vector<int>{CCameraPreviewDlg::kCmdRecord, CCameraPreviewDlg::kCmdRecord}));
      pane_->BroadcastStateMask(false, kStateRecording);
      EXPECT_EQ(record->GetLabel(), lorvan_string("ids_record"));
    }

    // A still outstanding: nothing to choose or press until it arrives.
    pane_->BroadcastStateMask(true, kStateStillCapture);
    EXPECT_FALSE(snap->IsEnabled());
    EXPECT_FALSE(record->IsEnabled());
    EXPECT_FALSE(preview->FormatList()->IsEnabled());
    EXPECT_FALSE(preview->ResolutionList()->IsEnabled());
    pane_->BroadcastStateMask(false, kStateStillCapture);
    EXPECT_TRUE(snap->IsEnabled());
    EXPECT_TRUE(record->IsEnabled());
    EXPECT_TRUE(preview->FormatList()->IsEnabled());
    EXPECT_EQ(preview->ResolutionList()->IsEnabled(), preview->ResolutionList()->GetCount() > 0);
    ClosePane();
  }
}

TEST_F(CameraPaneWindowTest, CaptureResolutionDialogFollowsTheWidth) {
  // The live window's trigger capture is told of every format put to the engine, and reads
  // the new one when told.
  auto told = std::make_shared<std::vector<std::int32_t>>();
  OpenPane({}, [&](CameraPaneEnvironment& env) {
    env.captureFormatChanged = [this, told] {
      if (pane_) told->push_back(pane_->GetCaptureFormat());
    };
  });
  vondra::ICam* cam = OpenAndAttach(SimCamera::Isp);
  ASSERT_NE(cam, nullptr);
  auto* preview = dynamic_cast<CCameraPreviewDlg*>(pane_->GroupDialog(1));
  ASSERT_NE(preview, nullptr);
  // RGB24 always; RAW for a Bayer or monochrome raw format, RGB48 from 9 bits on (the
  // simulated ISP camera's raw frames are 8-bit RGGB).
  std::uint32_t fourcc = 0, bits = 0;
  ASSERT_GE(cam->get_RawFormat(&fourcc, &bits), 0);
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(&fourcc), 4), "RGGB");
  ASSERT_EQ(bits, 8u);
  const std::vector<std::int32_t> formats = {0, 1};
  auto* format = dynamic_cast<wxChoice*>(preview->FindWindow(CCameraPreviewDlg::kIdFormat));
  ASSERT_NE(format, nullptr);
  ASSERT_EQ(format->GetCount(), formats.size());
  EXPECT_EQ(format->GetString(0), "RGB24");
  EXPECT_EQ(format->GetString(1), "RAW");
  EXPECT_EQ(preview->CaptureFormat(), 0);
  EXPECT_EQ(format->GetSelection(), 0);
  // A choice is the capture format and is kept in the profile.
  format->SetSelection(1);
  wxCommandEvent chosen(wxEVT_CHOICE, format->GetId());
  chosen.SetEventObject(format);
  format->GetEventHandler()->ProcessEvent(chosen);
  EXPECT_EQ(pane_->GetCaptureFormat(), formats[1]);
  EXPECT_EQ(profile_->GetInt("CameraPreview", "eCapture", -1), 1);
  ASSERT_FALSE(told->empty());
  EXPECT_EQ(told->back(), formats[1]);

  const wxRect before = format->GetRect();
  const wxRect record = preview->FindWindow(CCameraPreviewDlg::kIdRecord)->GetRect();
  const int width = preview->GetClientSize().x;
  const int relayouts = preview->Relayouts();
  // A height-only change lays nothing out.
  preview->SetSize(-1, -1, preview->GetSize().x, preview->GetSize().y + 10);
  Pump();
  EXPECT_EQ(preview->Relayouts(), relayouts);
  preview->SetSize(-1, -1, preview->GetSize().x + 40, preview->GetSize().y);
  Pump();
  ASSERT_EQ(preview->GetClientSize().x, width + 40);
  EXPECT_EQ(format->GetRect().width, before.width + 40);
  EXPECT_EQ(format->GetRect().x, before.x);
  const wxRect moved = preview->FindWindow(CCameraPreviewDlg::kIdRecord)->GetRect();
  EXPECT_EQ(moved.GetRight(), record.GetRight() + 40);
  EXPECT_EQ(moved.x, record.x + 20);
  EXPECT_GT(preview->Relayouts(), relayouts);

  // Collapsing the group whose control has the focus leaves no focus in the hidden dialog.
  format->SetFocus();
  Pump();
  if (wxWindow::FindFocus() == format) {
    pane_->Tasks()->CollapseGroup(1, true);
    Pump();
    for (wxWindow* f = wxWindow::FindFocus(); f; f = f->GetParent()) EXPECT_NE(f, preview);
    pane_->Tasks()->CollapseGroup(1, false);
  }

  // Escape and Enter in an embedded dialog leave it open and unchanged; so do its OK and
  // Cancel commands.
  const int selected = format->GetSelection();
  for (const int key : {WXK_ESCAPE, WXK_RETURN}) {
    wxKeyEvent press(wxEVT_CHAR_HOOK);
    press.m_keyCode = key;
    preview->GetEventHandler()->ProcessEvent(press);
    Pump();
    EXPECT_TRUE(preview->IsShown()) << key;
    EXPECT_EQ(format->GetSelection(), selected) << key;
  }
  for (const int id : {wxID_OK, wxID_CANCEL}) {
    wxCommandEvent command(wxEVT_BUTTON, id);
    preview->GetEventHandler()->ProcessEvent(command);
    Pump();
    EXPECT_TRUE(preview->IsShown()) << id;
    EXPECT_EQ(format->GetSelection(), selected) << id;
  }
  EXPECT_EQ(pane_->GetCaptureFormat(), formats[1]);
}

}  // namespace
}  // namespace lumavist::camerapane
