// The region group in a window: the size text from the live view's rectangle, Apply and
// Maximum to the live window, the Preset menu (Save only for a region smaller than the
// resolution, Load items with their texts, Defaults without a default returns to the full
// frame), Save and Management writing the profile, the typed region's checks and push-back,
// and the manager's one default, removal, import refusals and export.
#include <gtest/gtest.h>

#include <wx/frame.h>

#include "camerapane/camera_access.h"
#include "camerapane/roi_dialogs.h"
#include "lorvan/lorvan.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"

namespace lumavist::camerapane {
namespace {

class RoiGroup : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("roi_dialogs_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "roi", wxDefaultPosition, wxSize(300, 200));
    frame_->Show();
    model_.name = u"Roi Cam";
    model_.preview = 2;
    model_.res[0] = {1280, 960};
    model_.res[1] = {640, 480};
    facts_.model = model_;
    context_.kind = kKindLibrary;
    context_.camera = this;  // only tested for presence: the facts come from the test
    host_.view = [this]() -> std::optional<LiveRoiView> { return view_; };
    host_.setRect = [this](const RoiEdges& r) { view_->rect = r; };
    host_.setLiveRoi = [this](bool apply) { calls_.push_back(apply ? "apply" : "maximum"); };
    host_.applyPreset = [this](const std::array<std::int32_t, 4>& r) {
      calls_.push_back(wxString::Format("preset %d %d %d %d", r[0], r[1], r[2], r[3]).utf8_string());
    };
  }
  void TearDown() override {
    frame_->Destroy();
    wxTheApp->ProcessIdle();
  }
  CCameraRoiDlg* Make() {
    auto* d = new CCameraRoiDlg(context_, host_, &profile_);
    d->cameraFacts = [this] { return std::optional<RoiCameraFacts>(facts_); };
    EXPECT_TRUE(d->CreateInPane(frame_));
    return d;
  }
  static std::vector<wxString> LoadTexts(wxMenu& menu) {
    std::vector<wxString> texts;
    for (wxMenuItem* item : menu.GetMenuItems())
      if (item->IsSubMenu())
        for (wxMenuItem* sub : item->GetSubMenu()->GetMenuItems())
          texts.push_back(sub->GetItemLabelText() + (sub->IsEnabled() ? "" : " (grey)"));
    return texts;
  }

  testsupport::TempDir dir_{"roigroup"};
  testsupport::ScopedEnv hkcu_{"VONDRA_HKCU_DIR", (dir_.path() / "hkcu").string()};
  settings::Profile profile_{"Software\\Varnoth\\Lumavist\\Lumavist"};
  wxFrame* frame_ = nullptr;
  VondraModel model_{};
  RoiCameraFacts facts_;
  CameraPaneContext context_;
  LiveRoiHost host_;
  std::optional<LiveRoiView> view_ = LiveRoiView{RoiEdges{101, 40, 300, 163}, 2, 640, 480, 1280, 960, true};
  std::vector<std::string> calls_;
};

TEST_F(RoiGroup, SizeTextApplyAndMaximum) {
  CCameraRoiDlg* d = Make();
  EXPECT_TRUE(d->FindWindow(CCameraRoiDlg::kIdApply)->IsEnabled());
  EXPECT_TRUE(d->FindWindow(CCameraRoiDlg::kIdPreset)->IsEnabled());
  EXPECT_EQ(d->SizeText(), "");  // emptied on refresh
  d->ShowRoiSize();
  EXPECT_EQ(d->SizeText(), wxString::Format("100 %s 62", lorvan_string("ids_mul")));
  d->Apply();
  d->Maximum();
  EXPECT_EQ(calls_, (std::vector<std::string>{"apply", "maximum"}));
  // Without a live view nothing is sent and the commands are off after the next refresh.
  view_.reset();
  d->Apply();
  EXPECT_EQ(calls_.size(), 2u);
  d->RefreshFromCamera();
  EXPECT_FALSE(d->FindWindow(CCameraRoiDlg::kIdApply)->IsEnabled());
  EXPECT_FALSE(d->FindWindow(CCameraRoiDlg::kIdPreset)->IsEnabled());
  // While recording the state change turns Apply off.
  view_ = LiveRoiView{RoiEdges{0, 0, 64, 64}, 1, 640, 480, 640, 480, true};
  context_.stateMask = kStateRecording;
  d->OnStateMask(true, kStateRecording);
  EXPECT_FALSE(d->FindWindow(CCameraRoiDlg::kIdApply)->IsEnabled());
  context_.stateMask = 0;
  d->OnStateMask(false, kStateRecording);
  EXPECT_TRUE(d->FindWindow(CCameraRoiDlg::kIdApply)->IsEnabled());
}

// A live camera that takes no region (its region query failed when the capture started):
// the commands stay off and the size shows nothing, though the view has a rectangle.
TEST_F(RoiGroup, CameraWithoutRegionLeavesTheCommandsOff) {
  view_->supported = false;
  CCameraRoiDlg* d = Make();
  for (int id : {CCameraRoiDlg::kIdApply, CCameraRoiDlg::kIdMaximum, CCameraRoiDlg::kIdSize, CCameraRoiDlg::kIdPreset})
    EXPECT_FALSE(d->FindWindow(id)->IsEnabled()) << id;
  d->OnStateMask(false, kStateRecording);
  EXPECT_FALSE(d->FindWindow(CCameraRoiDlg::kIdApply)->IsEnabled());
  d->ShowRoiSize();
  EXPECT_EQ(d->SizeText(), "");
  // A nxp camera keeps Apply and Maximum whatever it reports, also while recording.
  context_.kind = kKindUvc;
  context_.familyFlags = access::kFamilyNxp;
  context_.stateMask = kStateRecording;
  d->OnStateMask(true, kStateRecording);
  EXPECT_TRUE(d->FindWindow(CCameraRoiDlg::kIdApply)->IsEnabled());
  EXPECT_TRUE(d->FindWindow(CCameraRoiDlg::kIdMaximum)->IsEnabled());
  EXPECT_FALSE(d->FindWindow(CCameraRoiDlg::kIdPreset)->IsEnabled());
}

// The manager's default box: 13 x 13 centred in a 60 x 18 cell at (100, 20) after an inset
// of 3 spans x 125..137 and y 22..34; the rest of the cell does not toggle.
TEST(RoiManagerBox, OnlyTheBoxToggles) {
  const wxRect cell(100, 20, 60, 18);
  const struct {
    wxPoint p;
    bool hit;
  } cases[] = {{{125, 22}, true}, {{137, 34}, true},  {{131, 28}, true},  {{124, 28}, false},
               {{138, 28}, false}, {{131, 21}, false}, {{131, 35}, false}, {{102, 28}, false}};
  for (const auto& c : cases) EXPECT_EQ(DefaultBoxHit(cell, {13, 13}, 3, c.p), c.hit) << c.p.x << "," << c.p.y;
  // A cell narrower than the box keeps the box at the inset.
  EXPECT_TRUE(DefaultBoxHit(wxRect(0, 0, 10, 10), {13, 13}, 3, {3, 0}));
  EXPECT_FALSE(DefaultBoxHit(wxRect(0, 0, 10, 10), {13, 13}, 3, {2, 0}));
}

// A trigger capture of a camera-library camera holds its region: Apply and Maximum are
// refused; a refresh disables them with the size button, a state change without it.
TEST_F(RoiGroup, TriggerCaptureHoldsTheRegion) {
  bool trigger = false;
  host_.triggerCapturing = [&] { return trigger; };
  CCameraRoiDlg* d = Make();
  wxWindow* apply = d->FindWindow(CCameraRoiDlg::kIdApply);
  wxWindow* maximum = d->FindWindow(CCameraRoiDlg::kIdMaximum);
  wxWindow* size = d->FindWindow(CCameraRoiDlg::kIdSize);
  ASSERT_TRUE(apply && maximum && size);
  trigger = true;
  d->Apply();
  d->Maximum();
  EXPECT_TRUE(calls_.empty());
  d->OnStateMask(true, kStateRecording);
  EXPECT_FALSE(apply->IsEnabled());
  EXPECT_FALSE(maximum->IsEnabled());
  EXPECT_TRUE(size->IsEnabled());
  d->RefreshFromCamera();
  EXPECT_FALSE(apply->IsEnabled());
  EXPECT_FALSE(size->IsEnabled());
  trigger = false;
  d->RefreshFromCamera();
  EXPECT_TRUE(apply->IsEnabled());
  EXPECT_TRUE(size->IsEnabled());
  d->Apply();
  EXPECT_EQ(calls_, std::vector<std::string>{"apply"});
}

TEST_F(RoiGroup, PresetMenuSaveLoadDefaultsAndManagement) {
  CCameraRoiDlg* d = Make();
  // Full frame: Save is off, Load shows the grey "none".
  facts_.index = 1;
  auto menu = d->BuildPresetMenu();
  EXPECT_FALSE(menu->IsEnabled(CCameraRoiDlg::kCmdSave));
  EXPECT_EQ(LoadTexts(*menu), (std::vector<wxString>{lorvan_string("ids_none") + " (grey)"}));
  // Defaults with no default preset returns the camera to its full frame.
  d->OnPresetCommand(CCameraRoiDlg::kCmdDefaults);
  EXPECT_EQ(calls_, (std::vector<std::string>{"maximum"}));
  // A region smaller than the resolution: Save asks a name and stores the region.
  facts_.roiX = 16;
  facts_.roiY = 8;
  facts_.roiWidth = 320;
  facts_.roiHeight = 200;
  d->askName = [](const wxString&, const std::vector<wxString>&) { return std::optional<wxString>("R&D"); };
  menu = d->BuildPresetMenu();
  EXPECT_TRUE(menu->IsEnabled(CCameraRoiDlg::kCmdSave));
  d->OnPresetCommand(CCameraRoiDlg::kCmdSave);
  ASSERT_EQ(d->Presets().size(), 1u);
  EXPECT_EQ(d->Presets()[0], (capture::RoiPreset{16, 8, 336, 208, 0, "R&D"}));
  EXPECT_EQ(capture::LoadRoiPresets(profile_, model_, 1, 1, 1), d->Presets());
  // The menu shows the ampersand literally, not as an accelerator.
  menu = d->BuildPresetMenu();
  ASSERT_EQ(LoadTexts(*menu).size(), 1u);
  EXPECT_EQ(LoadTexts(*menu)[0], wxString::Format("R&D [320 %s 200]", lorvan_string("ids_mul")));
  EXPECT_EQ(menu->FindItem(CCameraRoiDlg::kCmdLoadFirst)->GetItemLabel(),
            wxString::Format("R&&D [320 %s 200]", lorvan_string("ids_mul")));
  // Management marks it the default and adds one; the profile follows.
  d->manage = [](const RoiCameraFacts&, const capture::RoiPresetList& list) {
    capture::RoiPresetList edited = list;
    edited.push_back({0, 0, 64, 64, 0, "Small"});
    capture::SetDefaultPreset(edited, 1, true);
    return std::optional<capture::RoiPresetList>(edited);
  };
  d->OnPresetCommand(CCameraRoiDlg::kCmdManage);
  ASSERT_EQ(capture::LoadRoiPresets(profile_, model_, 1, 1, 1).size(), 2u);
  calls_.clear();
  d->OnPresetCommand(CCameraRoiDlg::kCmdDefaults);
  d->OnPresetCommand(CCameraRoiDlg::kCmdLoadFirst);
  d->OnPresetCommand(CCameraRoiDlg::kCmdLoadFirst + 5);  // no such preset
  EXPECT_EQ(calls_, (std::vector<std::string>{"preset 0 0 64 64", "preset 16 8 336 208"}));
  // A cancelled manager stores nothing.
  d->manage = [](const RoiCameraFacts&, const capture::RoiPresetList&) { return std::optional<capture::RoiPresetList>(); };
  d->OnPresetCommand(CCameraRoiDlg::kCmdManage);
  EXPECT_EQ(capture::LoadRoiPresets(profile_, model_, 1, 1, 1).size(), 2u);
  // Another binning has its own (empty) list.
  facts_.binX = facts_.binY = 2;
  d->OnStateMask(true, kStateSizeChanged);
  EXPECT_TRUE(d->Presets().empty());
}

TEST_F(RoiGroup, TypedRegionIsCheckedAndPushedBack) {
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  CRoiDlg dlg(frame_, InitialRoiEntry(view_->rect, 2), 640, 480);
  EXPECT_EQ(dlg.Field(RoiField::X)->GetValue(), "50");
  EXPECT_EQ(dlg.Field(RoiField::Width)->GetValue(), "100");
  dlg.Field(RoiField::X)->ChangeValue("600");
  dlg.Field(RoiField::Width)->ChangeValue("64");
  EXPECT_FALSE(dlg.TryAccept());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], wxString::Format("%s\r\n%s + %s = 664 > 640", lorvan_string("ids_outofrange"),
                                       lorvan_string("ids_xoff"), lorvan_string("ids_width")));
  dlg.Field(RoiField::Y)->ChangeValue("7");
  EXPECT_FALSE(dlg.TryAccept());
  EXPECT_EQ(boxes.back(), lorvan_string("ids_even"));
  dlg.Field(RoiField::X)->ChangeValue("600");
  dlg.Field(RoiField::Y)->ChangeValue("8");
  dlg.Field(RoiField::Width)->ChangeValue("40");
  dlg.Field(RoiField::Height)->ChangeValue("8");
  EXPECT_TRUE(dlg.TryAccept());
  EXPECT_EQ(dlg.Values(), (RoiEntry{600, 8, 40, 8}));
  const RoiEdges placed = PlaceTypedRoi(dlg.Values(), 2, 1280, 960);
  EXPECT_EQ(placed.left, 1200);
  EXPECT_EQ(placed.right, 1280);
}

TEST_F(RoiGroup, ManagerKeepsOneDefaultRemovesImportsAndExports) {
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  facts_.index = 1;
  CRoimanDlg dlg(frame_, facts_, {{0, 0, 64, 64, 1, "a"}, {8, 8, 72, 72, 0, "b"}, {0, 0, 32, 32, 0, "c"}});
  EXPECT_EQ(dlg.List()->GetItemCount(), 3);
  EXPECT_EQ(dlg.List()->GetItemText(1, 2), "64");
  EXPECT_EQ(dlg.List()->GetItemText(1, 4), "8");
  // Clicks on row 1 of the list as the window with the rows gets them: the cell's edge does
  // nothing, the box moves the default mark.
  dlg.Show();
  wxRect cell;
  ASSERT_TRUE(dlg.List()->GetSubItemRect(1, 1, cell));
  wxWindow* rows = dlg.List();
  for (wxWindow* child : dlg.List()->GetChildren())
    if (child->GetPosition().y > 0) rows = child;
  const auto click = [&](wxPoint inList) {
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetEventObject(rows);
    down.SetPosition(rows == dlg.List() ? inList : inList - rows->GetPosition());
    rows->GetEventHandler()->ProcessEvent(down);
  };
  click({cell.x + 1, cell.y + cell.height / 2});
  EXPECT_EQ(dlg.Presets()[1].isDefault, 0);
  click({cell.x + cell.width / 2 + 1, cell.y + cell.height / 2});
  EXPECT_EQ(dlg.Presets()[0].isDefault, 0);
  EXPECT_EQ(dlg.Presets()[1].isDefault, 1);
  // The click also selected the row: one selected row enables Remove, none disables it.
  EXPECT_TRUE(dlg.FindWindow(CRoimanDlg::kIdRemove)->IsEnabled());
  dlg.List()->SetItemState(1, 0, wxLIST_STATE_SELECTED);
  EXPECT_FALSE(dlg.FindWindow(CRoimanDlg::kIdRemove)->IsEnabled());
  dlg.List()->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  dlg.askName = [](const wxString& start, const std::vector<wxString>&) { return std::optional<wxString>(start + "2"); };
  dlg.RenameSelected();
  EXPECT_EQ(dlg.Presets()[2].name, "c2");
  dlg.RemoveSelected();
  ASSERT_EQ(dlg.Presets().size(), 2u);
  // Export, then imports: the file itself, one of another index, and a truncated one.
  const auto file = dir_ / "p.roi";
  ASSERT_TRUE(dlg.ExportTo(file));
  CRoimanDlg other(frame_, facts_, {});
  EXPECT_EQ(other.ImportFrom(file), capture::kRoiOk);
  EXPECT_EQ(other.Presets(), dlg.Presets());
  RoiCameraFacts index0 = facts_;
  index0.index = 0;
  CRoimanDlg wrongIndex(frame_, index0, {});
  EXPECT_EQ(wrongIndex.ImportFrom(file), capture::kRoiErrIndex);
  std::filesystem::resize_file(file, 30);
  EXPECT_EQ(other.ImportFrom(file), capture::kRoiErrFormat);
  EXPECT_EQ(other.Presets().size(), 2u);  // unchanged
  ShowPresetError(frame_, capture::kRoiErrIndex);
  EXPECT_EQ(boxes.back(), lorvan_string("ids_errmode"));
}

}  // namespace
}  // namespace lumavist::camerapane
