// The camera pane's closed groups get their controls when first opened: the groups that stay
// open are built with the list, the exposure group once a camera is attached (without one the
// start builds only the open group), a closed one when it is opened or
// asked for, with the attached camera's values and without putting defaults to it; loaded
// settings build every group; saving the open states walks the groups not built; a rebuild
// lays the pane out once.
#include <gtest/gtest.h>

#include <functional>

#include <wx/slider.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/colour_balance_groups.h"
#include "pane_window_fixture.h"
#include "sim_cameras.h"
#include "testsupport/wx_session.h"

namespace lumavist::camerapane {
namespace {

using testing::SimCamera;

constexpr int kGroupHsb = 4;

class LazyGroupsTest : public testing::PaneWindowTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("lazy_groups_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  LazyGroupsTest() : PaneWindowTest("camerapane-lazy") {}

  void OpenGroup(int index) {
    pane_->Tasks()->CollapseGroup(index, false);
    Pump();
  }
  int SliderValue(wxWindow* dialog, int id) {
    wxSlider* s = testing::SliderOf(dialog, id);
    return s ? s->GetValue() : -1;
  }
};

TEST_F(LazyGroupsTest, OpenGroupsAndTheExposureGroupAreBuiltWithTheListOthersWhenOpened) {
  OpenPaneIn(700, {});
  // No camera yet: the open group alone has its controls.
  ASSERT_GE(pane_->SlotIndex(GroupSlot::Exposure), 2);
  EXPECT_TRUE(pane_->IsGroupBuilt(1));
  for (int i = 2; i < pane_->Tasks()->GetGroupCount(); ++i) EXPECT_FALSE(pane_->IsGroupBuilt(i)) << i;
  ASSERT_NE(OpenAndAttach(SimCamera::Colour), nullptr);
  const int exposure = pane_->SlotIndex(GroupSlot::Exposure);
  const int hsb = IndexOfGroup(kGroupHsb);
  ASSERT_GE(exposure, 2);
  ASSERT_GE(hsb, 2);
  EXPECT_TRUE(pane_->IsGroupBuilt(1));
  EXPECT_TRUE(pane_->IsGroupBuilt(exposure));
  EXPECT_FALSE(pane_->IsGroupBuilt(hsb));
  EXPECT_FALSE(pane_->Tasks()->IsGroupBuilt(hsb));
  EXPECT_EQ(pane_->BuiltDialog(DialogClass::Hsb), nullptr);
  OpenGroup(hsb);
  ASSERT_TRUE(pane_->IsGroupBuilt(hsb));
  CCameraBaseDlg* dialog = pane_->BuiltGroupDialog(hsb);
  EXPECT_EQ(pane_->Tasks()->GetGroupWindow(hsb), dialog);
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_GT(dialog->GetSize().y, 0);
  EXPECT_NE(testing::SliderOf(dialog, CCameraHSBDlg::kRows[CCameraHSBDlg::kHue].slider), nullptr);
}

// A group asked for by its class or index is built then; the Built forms never build.
TEST_F(LazyGroupsTest, AskingForAGroupsDialogBuildsIt) {
  OpenPaneIn(700, {});
  ASSERT_NE(OpenAndAttach(SimCamera::Colour), nullptr);
  const int hsb = IndexOfGroup(kGroupHsb);
  const int wb = pane_->SlotIndex(GroupSlot::WhiteBalance);
  ASSERT_GE(hsb, 2);
  ASSERT_GE(wb, 2);
  EXPECT_EQ(pane_->BuiltGroupDialog(hsb), nullptr);
  CCameraBaseDlg* byClass = pane_->Dialog(DialogClass::Hsb);
  ASSERT_NE(byClass, nullptr);
  EXPECT_TRUE(byClass->IsCreated());
  EXPECT_EQ(pane_->BuiltGroupDialog(hsb), byClass);
  EXPECT_EQ(pane_->Tasks()->GetGroupWindow(hsb), byClass);
  // Still closed: built, not opened.
  EXPECT_TRUE(pane_->Tasks()->IsGroupCollapsed(hsb));
  EXPECT_FALSE(pane_->IsGroupBuilt(wb));
  CCameraBaseDlg* byIndex = pane_->GroupDialog(wb);
  ASSERT_NE(byIndex, nullptr);
  EXPECT_TRUE(pane_->IsGroupBuilt(wb));
  // A class no list has shown has no dialog to build.
  EXPECT_EQ(pane_->Dialog(DialogClass::Nose), nullptr);
}

// White balance and colour built after the camera was attached show the camera's values and
// leave them: their first setup would put the defaults to a camera it sees.
TEST_F(LazyGroupsTest, LateGroupsReadTheCameraAndPutNothingToIt) {
  OpenPaneIn(700, {});
  vondra::ICam* cam = OpenAndAttach(SimCamera::Colour);
  ASSERT_NE(cam, nullptr);
  const int wb = pane_->SlotIndex(GroupSlot::WhiteBalance);
  const int hsb = IndexOfGroup(kGroupHsb);
  ASSERT_FALSE(pane_->IsGroupBuilt(wb));
  ASSERT_FALSE(pane_->IsGroupBuilt(hsb));
  using H = CCameraHSBDlg;
  struct Value {
    H::Property property;
    std::function<HRESULT(int)> put;
    std::function<HRESULT(int*)> get;
    int value;
  };
  const Value values[] = {
      {H::kHue, [cam](int v) { return cam->put_Hue(v); }, [cam](int* v) { return cam->get_Hue(v); }, 45},
      {H::kSaturation, [cam](int v) { return cam->put_Saturation(v); },
       [cam](int* v) { return cam->get_Saturation(v); }, 200},
      {H::kBrightness, [cam](int v) { return cam->put_Brightness(v); },
       [cam](int* v) { return cam->get_Brightness(v); }, -20},
      {H::kGamma, [cam](int v) { return cam->put_Gamma(v); }, [cam](int* v) { return cam->get_Gamma(v); }, 150},
  };
  for (const Value& v : values) {
    ASSERT_NE(v.value, H::kRows[v.property].position) << v.property;
    ASSERT_GE(v.put(v.value), 0) << v.property;
  }
  constexpr int kTemp = 4200, kTint = 1300;
  ASSERT_NE(kTemp, kTempDefault);
  ASSERT_GE(cam->put_TempTint(kTemp, kTint), 0);

  OpenGroup(wb);
  OpenGroup(hsb);
  CCameraBaseDlg* wbDialog = pane_->BuiltGroupDialog(wb);
  CCameraBaseDlg* hsbDialog = pane_->BuiltGroupDialog(hsb);
  ASSERT_NE(wbDialog, nullptr);
  ASSERT_NE(hsbDialog, nullptr);
  int temp = 0, tint = 0;
  ASSERT_GE(cam->get_TempTint(&temp, &tint), 0);
  EXPECT_EQ(temp, kTemp);
  EXPECT_EQ(tint, kTint);
  EXPECT_EQ(SliderValue(wbDialog, BalanceIds::kTemp), kTemp);
  EXPECT_EQ(SliderValue(wbDialog, BalanceIds::kTint), kTint);
  EXPECT_TRUE(testing::EnabledOf(wbDialog, BalanceIds::kTemp));
  for (const Value& v : values) {
    int now = 0;
    ASSERT_GE(v.get(&now), 0) << v.property;
    EXPECT_EQ(now, v.value) << v.property;
    EXPECT_EQ(SliderValue(hsbDialog, H::kRows[v.property].slider), v.value) << v.property;
  }
}

// Loaded settings reach every group, so every group is built for them.
TEST_F(LazyGroupsTest, LoadedSettingsBuildEveryGroup) {
  OpenPaneIn(700, {});
  ASSERT_NE(OpenAndAttach(SimCamera::Colour), nullptr);
  int unbuilt = 0;
  for (int i = 1; i < pane_->Tasks()->GetGroupCount(); ++i) unbuilt += pane_->IsGroupBuilt(i) ? 0 : 1;
  EXPECT_GT(unbuilt, 5);
  pane_->BroadcastSettingsReloaded(0);
  for (int i = 1; i < pane_->Tasks()->GetGroupCount(); ++i) EXPECT_TRUE(pane_->IsGroupBuilt(i)) << i;
}

// The open states of groups never built are saved and restored like the others'.
TEST_F(LazyGroupsTest, OpenStatesOfUnbuiltGroupsAreSavedAndRestored) {
  OpenPaneIn(700, {});
  ASSERT_NE(OpenAndAttach(SimCamera::Colour), nullptr);
  const int hsb = IndexOfGroup(kGroupHsb);
  ASSERT_FALSE(pane_->IsGroupBuilt(hsb));
  profile_->WriteInt("CameraPane", "Collapse4", 0);
  pane_->SaveState();
  EXPECT_EQ(profile_->GetInt("CameraPane", "Collapse4", -1), 1);
  EXPECT_FALSE(pane_->IsGroupBuilt(hsb));
  profile_->WriteInt("CameraPane", "Collapse4", 0);
  pane_->RestoreGroupStates();
  EXPECT_FALSE(pane_->Tasks()->IsGroupCollapsed(hsb));
  EXPECT_TRUE(pane_->IsGroupBuilt(hsb));
}

TEST_F(LazyGroupsTest, ARebuildLaysThePaneOutOnce) {
  OpenPaneIn(700, {});
  ASSERT_NE(OpenAndAttach(SimCamera::Colour), nullptr);
  const int before = pane_->Tasks()->Layouts();
  pane_->RebuildGroups();
  EXPECT_EQ(pane_->Tasks()->Layouts() - before, 1);
  EXPECT_GT(pane_->Tasks()->GetGroupCount(), 10);
}

}  // namespace
}  // namespace lumavist::camerapane
