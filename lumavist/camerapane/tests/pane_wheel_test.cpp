// The mouse wheel over the camera pane, turned through the X server as a user turns it: it
// scrolls the pane, and a slider under the pointer changes only while it has the focus.
#include <chrono>

#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/slider.h>

#include "camerapane/exposure_group.h"
#include "exposure_fixture.h"
#include "testsupport/x_pointer.h"

namespace lumavist::camerapane {
namespace {

using testing::ExposurePaneTest;
using testing::SimCamera;
using testing::SliderOf;
using E = CCameraExposureBaseDlg;

TEST_F(ExposurePaneTest, TheWheelScrollsThePaneAndMovesOnlyTheFocusedSlider) {
  testsupport::XPointer pointer;
  ASSERT_TRUE(pointer.Ok());
  OpenPane();
  vondra::ICam* cam = OpenAndAttach(SimCamera::Colour);
  ASSERT_NE(cam, nullptr);
  auto* g = dynamic_cast<E*>(pane_->Dialog(DialogClass::Exposure));
  ASSERT_NE(g, nullptr);
  g->SetAutoExposure(false);
  // The gain half-way, so the wheel can move it either way.
  wxSlider* gain = SliderOf(g, E::kIdGain);
  ASSERT_NE(gain, nullptr);
  testing::MoveSlider(g, E::kIdGain, (gain->GetMin() + gain->GetMax()) / 2);
  // Every group open: the pane is taller than its window and scrolls.
  for (int i = 1; i < pane_->Tasks()->GetGroupCount(); ++i) pane_->Tasks()->CollapseGroup(i, false);
  frame_->Raise();
  Pump();
  ASSERT_TRUE(gain->IsEnabled());
  ASSERT_TRUE(PumpUntil([&] { return gain->IsShownOnScreen(); }));
  int vx = 0, top = 0;
  pane_->Tasks()->GetViewStart(&vx, &top);
  ASSERT_EQ(top, 0);

  // The focus on another control of the group: the wheel over the slider scrolls the pane.
  g->FindWindow(E::kIdAuto)->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == g->FindWindow(E::kIdAuto); }));
  const int before = gain->GetValue();
  std::uint16_t cameraGain = 0;
  cam->get_ExpoAGain(&cameraGain);
  const wxRect r = gain->GetScreenRect();
  pointer.MoveTo(r.x + r.width / 2, r.y + r.height / 2);
  Pump();
  pointer.Wheel(-2);
  int now = 0;
  EXPECT_TRUE(PumpUntil([&] {
    pane_->Tasks()->GetViewStart(&vx, &now);
    return now > top;
  })) << "the pane did not scroll";
  EXPECT_EQ(gain->GetValue(), before);
  std::uint16_t after = 0;
  cam->get_ExpoAGain(&after);
  EXPECT_EQ(after, cameraGain);

  // With the focus on the slider the wheel moves it, and the camera follows.
  pane_->Tasks()->Scroll(0, 0);
  Pump();
  gain->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == gain; }));
  const wxRect s = gain->GetScreenRect();
  // The pane scrolled back under a still pointer: the toolkit learns what is under it only from
  // the pointer's motion, and a single synthetic move can reach it after the wheel. A hand moves
  // on and turns again when nothing happened, and so does the test (a few times at most).
  bool moved = false;
  for (int turn = 0; turn < 4 && !moved; ++turn) {
    pointer.MoveTo(s.x + s.width / 4 + turn, s.y + s.height / 2);
    Pump();
    pointer.MoveTo(s.x + s.width / 2, s.y + s.height / 2);
    Pump();
    pointer.Wheel(2);
    moved = testing::PumpWxUntil([&] { return gain->GetValue() != before; }, std::chrono::seconds(3));
  }
  EXPECT_TRUE(moved);
  cam->get_ExpoAGain(&after);
  EXPECT_EQ(after, gain->GetValue());
  pane_->Tasks()->GetViewStart(&vx, &now);
  EXPECT_EQ(now, 0);
}

}  // namespace
}  // namespace lumavist::camerapane
