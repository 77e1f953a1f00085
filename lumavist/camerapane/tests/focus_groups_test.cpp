// The auto-focus group of a network camera with a calibrated focus motor: the positions the
// camera reports move its slider and texts without a write back, its held buttons repeat at
// the keyboard rate, and its steps stop at the ends of the travel.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/slider.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/focus_groups.h"
#include "lorvan/lorvan.h"
#include "pane_window_fixture.h"
#include "ui/message_box.h"
#include "testsupport/wx_session.h"

namespace lumavist::camerapane {
namespace {

using testing::SliderOf;
using testing::TextOf;

std::vector<std::string> g_writes;
std::int32_t g_para[64] = {};
HRESULT GetPara(void*, std::uint32_t id, std::int32_t* v) {
  if (id >= 64) return E_INVALIDARG;
  *v = g_para[id];
  return S_OK;
}
HRESULT PutPara(void*, std::uint32_t id, std::int32_t v) {
  g_writes.push_back(std::to_string(id) + "=" + std::to_string(v));
  if (id < 64) g_para[id] = v;
  return S_OK;
}

class FocusGroups : public testing::PaneWindowTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("focus_groups_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  FocusGroups() : PaneWindowTest("camerapane-focus") {}
  void TearDown() override {
    CRepeatButton::SetKeyboardSpeedSource(nullptr);
    PaneWindowTest::TearDown();
  }

  // A network camera with its focus from 0 to 1000 calibrated from 1 mm to 51 mm, in manual
  // mode at 200, attached to a pane whose network calls are the fakes above.
  CCameraAfDlg* AttachNetworkCamera(bool positionLocked = false) {
    g_writes.clear();
    std::fill(std::begin(g_para), std::end(g_para), 0);
    g_para[CCameraAfDlg::kParaPosition] = 200;
    info_ = {};
    info_.flags = TARNELM_FLAG_AUTO_FOCUS;
    info_.parameters[25] = {positionLocked ? 1 : 0, 0, 1000, 500};
    info_.parameters[29] = {0, 1000, 51000, 0};
    AttachNetwork();
    auto* d = dynamic_cast<CCameraAfDlg*>(pane_->Dialog(DialogClass::Af));
    EXPECT_NE(d, nullptr) << "the network camera's focus group";
    return d;
  }
  // A network camera with focus 0 to 1000 (at 200) and zoom 0.5X to 2.0X (at 1.5X), in
  // manual mode: its group with zoom.
  CCameraAfdmDlg* AttachZoomCamera() {
    g_writes.clear();
    std::fill(std::begin(g_para), std::end(g_para), 0);
    g_para[25] = 200;
    g_para[41] = 15;
    info_ = {};
    info_.flags = TARNELM_FLAG_DUAL_MODE_FOCUS;
    info_.parameters[25] = {0, 0, 1000, 500};
    info_.parameters[41] = {0, 5, 20, 10};
    AttachNetwork();
    auto* d = dynamic_cast<CCameraAfdmDlg*>(pane_->Dialog(DialogClass::Afdm));
    EXPECT_NE(d, nullptr) << "the network camera's group with zoom";
    return d;
  }
  // The camera of `info_` attached to a pane whose network calls are the fakes above.
  void AttachNetwork(std::uint32_t familyFlags = 0) {
    OpenPaneIn(700, [](CameraPaneEnvironment& env) {
      env.enumDevices = nullptr;
      env.network.getPara = &GetPara;
      env.network.putPara = &PutPara;
      env.getNetworkParam = &GetPara;
    });
    pane_->AttachCamera(SessionMark(), &handle_, kKindNetwork, familyFlags, nullptr, &info_);
    Pump();
  }
  static void Mouse(wxWindow* w, wxEventType type) {
    wxMouseEvent e(type);
    e.SetEventObject(w);
    w->ProcessWindowEvent(e);
  }

  int handle_ = 0;
  TarnelmDeviceInfo info_{};
};

TEST_F(FocusGroups, ReportedPositionsMoveTheGroupWithoutAWriteBack) {
  CCameraAfDlg* d = AttachNetworkCamera();
  ASSERT_NE(d, nullptr);
  // The refresh: the slider reflected about the highest position, the distance calibrated.
  EXPECT_EQ(SliderOf(d, CCameraAfDlg::kIdFocus)->GetValue(), 800);
  EXPECT_EQ(TextOf(d, CCameraAfDlg::kIdPosition), "200");
  EXPECT_EQ(TextOf(d, CCameraAfDlg::kIdDistance), "11.00mm");
  EXPECT_EQ(TextOf(d, CCameraAfDlg::kIdNearText), "1.00mm");
  EXPECT_EQ(TextOf(d, CCameraAfDlg::kIdFarText), "51.00mm");

  struct Report {
    std::int64_t id, value;
    int slider;
    const char* position;
    const char* distance;
  } reports[] = {
      {25, 300, 700, "300", "16.00mm"},
      {25, 300, 700, "300", "16.00mm"},    // the same again changes nothing
      {41, 900, 700, "300", "16.00mm"},    // zoom: not this group's
      {26, 1, 700, "300", "16.00mm"},      // a mode: not a position
      {25, 1000, 0, "1000", "51.00mm"},
      {25, 0, 1000, "0", "1.00mm"},
  };
  for (const Report& r : reports) {
    SCOPED_TRACE(r.value);
    pane_->OnCameraParamChanged(r.id, r.value);
    EXPECT_EQ(SliderOf(d, CCameraAfDlg::kIdFocus)->GetValue(), r.slider);
    EXPECT_EQ(TextOf(d, CCameraAfDlg::kIdPosition), r.position);
    EXPECT_EQ(TextOf(d, CCameraAfDlg::kIdDistance), r.distance);
  }
  EXPECT_TRUE(g_writes.empty()) << "a report is not sent back: " << g_writes.front();
}

TEST_F(FocusGroups, HeldButtonsRepeatAtTheKeyboardRateAndStopAtTheEnds) {
  CCameraAfDlg* d = AttachNetworkCamera();
  ASSERT_NE(d, nullptr);
  wxButton* plus = d->Up().Button();
  ASSERT_NE(plus, nullptr);
  Mouse(plus, wxEVT_LEFT_DOWN);
  EXPECT_TRUE(d->Up().Pushed());
  EXPECT_EQ(d->Up().IntervalMs(), 1000) << "the first repeat after the group's delay";
  d->Up().Repeat();
  EXPECT_EQ(d->Up().IntervalMs(), 250) << "no keyboard speed known: 250 ms";
  EXPECT_EQ(g_writes, (std::vector<std::string>{"25=201"}));
  CRepeatButton::SetKeyboardSpeedSource([] { return std::optional<int>(31); });
  d->Up().Repeat();
  EXPECT_EQ(d->Up().IntervalMs(), 29) << "the fastest keyboard speed";
  EXPECT_EQ(TextOf(d, CCameraAfDlg::kIdPosition), "202");
  // The timer itself repeats while the button is held.
  g_writes.clear();
  EXPECT_TRUE(PumpUntil([&] { return g_writes.size() >= 3; }));
  Mouse(plus, wxEVT_LEFT_UP);
  EXPECT_FALSE(d->Up().Pushed());
  EXPECT_EQ(d->Up().IntervalMs(), 0);
  const std::size_t written = g_writes.size();
  d->Up().Repeat();
  EXPECT_EQ(g_writes.size(), written) << "released: no more repeats";

  // At the highest position "+" does nothing, at the lowest "-" does nothing.
  pane_->OnCameraParamChanged(25, 1000);
  g_writes.clear();
  testing::PressButton(d, CCameraAfDlg::kIdUp);
  EXPECT_TRUE(g_writes.empty());
  pane_->OnCameraParamChanged(25, 0);
  testing::PressButton(d, CCameraAfDlg::kIdDown);
  EXPECT_TRUE(g_writes.empty());
  testing::PressButton(d, CCameraAfDlg::kIdUp);
  EXPECT_EQ(g_writes, (std::vector<std::string>{"25=1"}));
}

TEST_F(FocusGroups, APositionLockKeepsThePositionButNotTheMode) {
  CCameraAfDlg* d = AttachNetworkCamera(true);
  ASSERT_NE(d, nullptr);
  testing::PressButton(d, CCameraAfDlg::kIdUp);
  testing::MoveSlider(d, CCameraAfDlg::kIdFocus, 100);
  testing::ClickRadio(d, CCameraAfDlg::kIdAuto);
  testing::PressButton(d, CCameraAfDlg::kIdOnce);
  EXPECT_EQ(g_writes, (std::vector<std::string>{"26=1", "26=2"}));
  // Auto disables the position controls.
  EXPECT_FALSE(testing::EnabledOf(d, CCameraAfDlg::kIdFocus));
  EXPECT_FALSE(testing::EnabledOf(d, CCameraAfDlg::kIdUp));
}

// The group with zoom: reported focus and zoom positions move its reflected sliders, Reset
// holds every control until the focus reports its default position, and zooming in manual
// mode shows auto focus without writing a mode.
TEST_F(FocusGroups, TheZoomGroupFollowsReportsAndWaitsOutAReset) {
  CCameraAfdmDlg* d = AttachZoomCamera();
  ASSERT_NE(d, nullptr);
  using D = CCameraAfdmDlg;
  EXPECT_EQ(SliderOf(d, D::kIdFocus)->GetValue(), 800);
  EXPECT_EQ(TextOf(d, D::kIdPosition), "200");
  EXPECT_EQ(SliderOf(d, D::kIdZoom)->GetValue(), 10);
  EXPECT_EQ(TextOf(d, D::kIdZoomText), "1.5X");

  pane_->OnCameraParamChanged(41, 7);
  EXPECT_EQ(SliderOf(d, D::kIdZoom)->GetValue(), 18);
  EXPECT_EQ(TextOf(d, D::kIdZoomText), "0.7X");
  pane_->OnCameraParamChanged(41, 20);
  EXPECT_EQ(TextOf(d, D::kIdZoomText), "2.0X");
  pane_->OnCameraParamChanged(25, 300);
  EXPECT_EQ(SliderOf(d, D::kIdFocus)->GetValue(), 700);
  EXPECT_EQ(TextOf(d, D::kIdPosition), "300");
  EXPECT_TRUE(g_writes.empty());

  testing::PressButton(d, D::kIdReset);
  EXPECT_EQ(g_writes, (std::vector<std::string>{"26=3"}));
  EXPECT_EQ(TextOf(d, D::kIdZoomText), "1.0X");
  for (int id : {D::kIdFocus, D::kIdZoom, D::kIdReset, D::kIdAuto, D::kIdZoomUp}) EXPECT_FALSE(testing::EnabledOf(d, id)) << id;
  pane_->OnCameraParamChanged(25, 400);
  EXPECT_TRUE(d->ResetPending());
  EXPECT_FALSE(testing::EnabledOf(d, D::kIdFocus));
  pane_->OnCameraParamChanged(25, 500);  // the default: back
  EXPECT_FALSE(d->ResetPending());
  for (int id : {D::kIdFocus, D::kIdZoom, D::kIdReset, D::kIdAuto, D::kIdZoomUp}) EXPECT_TRUE(testing::EnabledOf(d, id)) << id;
  EXPECT_TRUE(testing::RadioOf(d, D::kIdManual)->GetValue());

  g_writes.clear();
  testing::PressButton(d, D::kIdZoomUp);
  EXPECT_EQ(g_writes, (std::vector<std::string>{"41=11"})) << "no focus mode is written";
  EXPECT_EQ(TextOf(d, D::kIdZoomText), "1.1X");
  EXPECT_TRUE(testing::RadioOf(d, D::kIdAuto)->GetValue());
  EXPECT_FALSE(testing::EnabledOf(d, D::kIdFocus));
}

// The distance and position labels open their entries: a typed distance becomes the position
// the calibration gives, a refused entry writes nothing.
TEST_F(FocusGroups, TypedDistancesAndPositionsMoveTheFocus) {
  CCameraAfDlg* d = AttachNetworkCamera();
  ASSERT_NE(d, nullptr);
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook box([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  std::vector<std::string> typed;
  std::vector<wxString> started;
  ScopedFocusEntryHook entries([&](CFocusEntryDlg& e) {
    started.push_back(e.Edit()->GetValue());
    e.Edit()->ChangeValue(wxString::FromUTF8(typed.front()));
    typed.erase(typed.begin());
    // A refused entry keeps the dialog open; the user then cancels.
    return e.Accept();
  });
  typed = {"16"};
  testing::PressButton(d, CCameraAfDlg::kIdDistance);
  EXPECT_EQ(started, (std::vector<wxString>{"11.00"})) << "the shown distance without its unit";
  EXPECT_EQ(g_writes, (std::vector<std::string>{"25=300"}));
  EXPECT_EQ(SliderOf(d, CCameraAfDlg::kIdFocus)->GetValue(), 700);
  EXPECT_EQ(TextOf(d, CCameraAfDlg::kIdPosition), "300");
  EXPECT_EQ(TextOf(d, CCameraAfDlg::kIdDistance), "16.00mm");

  struct Entry {
    const char* text;
    const char* refusal;
    const char* write;
    const char* distance;
  } cases[] = {
      {"abc", "ids_integerinvalid", nullptr, "16.00mm"},
      {"1001", "ids_outofrange", nullptr, "16.00mm"},
      {"250", nullptr, "25=250", "13.50mm"},
  };
  for (const Entry& c : cases) {
    SCOPED_TRACE(c.text);
    g_writes.clear();
    boxes.clear();
    typed = {c.text};
    testing::PressButton(d, CCameraAfDlg::kIdPosition);
    EXPECT_EQ(boxes, c.refusal ? std::vector<wxString>{lorvan_string(c.refusal)} : std::vector<wxString>{});
    EXPECT_EQ(g_writes, c.write ? std::vector<std::string>{c.write} : std::vector<std::string>{});
    EXPECT_EQ(TextOf(d, CCameraAfDlg::kIdDistance), c.distance);
  }
  EXPECT_EQ(TextOf(d, CCameraAfDlg::kIdPosition), "250");
}

// The zoom group's position and zoom labels open their entries: an accepted value moves the
// slider and is sent, a typed zoom shows auto focus as zooming does, a refused one sends nothing.
TEST_F(FocusGroups, TheZoomGroupTakesTypedPositionsAndZooms) {
  using D = CCameraAfdmDlg;
  D* d = AttachZoomCamera();
  ASSERT_NE(d, nullptr);
  std::vector<wxString> boxes, started;
  std::string typed;
  ScopedFocusEntryHook entries([&](CFocusEntryDlg& e) {
    started.push_back(e.Edit()->GetValue());
    e.Edit()->ChangeValue(wxString::FromUTF8(typed));
    return e.Accept();
  });
  ui::ScopedMessageBoxHook box([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  struct Entry {
    int label;
    const char* typed;
    const char* shown;  // the entry's first text
    const char* refusal;
    const char* write;
    int focusSlider, zoomSlider;
    const char* position;
    const char* zoom;
  } cases[] = {
      {D::kIdPosition, "300", "200", nullptr, "25=300", 700, 10, "300", "1.5X"},
      {D::kIdPosition, "1001", "300", "ids_outofrange", nullptr, 700, 10, "300", "1.5X"},
      {D::kIdPosition, "x1", "300", "ids_integerinvalid", nullptr, 700, 10, "300", "1.5X"},
      {D::kIdPosition, "300", "300", nullptr, nullptr, 700, 10, "300", "1.5X"},  // unchanged: not sent
      {D::kIdZoomText, "2.1", "1.5", "ids_outofrange", nullptr, 700, 10, "300", "1.5X"},
      {D::kIdZoomText, "0.7", "1.5", nullptr, "41=7", 700, 18, "300", "0.7X"},
      {D::kIdZoomText, "2", "0.7", nullptr, "41=20", 700, 5, "300", "2.0X"},
  };
  for (const Entry& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.label << " " << c.typed);
    g_writes.clear(), boxes.clear(), started.clear();
    typed = c.typed;
    testing::PressButton(d, c.label);
    EXPECT_EQ(started, std::vector<wxString>{c.shown});
    EXPECT_EQ(boxes, c.refusal ? std::vector<wxString>{lorvan_string(c.refusal)} : std::vector<wxString>{});
    EXPECT_EQ(g_writes, c.write ? std::vector<std::string>{c.write} : std::vector<std::string>{});
    EXPECT_EQ(SliderOf(d, D::kIdFocus)->GetValue(), c.focusSlider);
    EXPECT_EQ(SliderOf(d, D::kIdZoom)->GetValue(), c.zoomSlider);
    EXPECT_EQ(TextOf(d, D::kIdPosition), c.position);
    EXPECT_EQ(TextOf(d, D::kIdZoomText), c.zoom);
  }
  // The typed zoom refocuses: the group shows auto focus, no mode is written.
  EXPECT_TRUE(testing::RadioOf(d, D::kIdAuto)->GetValue());
  EXPECT_FALSE(testing::EnabledOf(d, D::kIdFocus));
}

// The lens group of a network camera with a working-distance lens: a mode that lets the lens
// focus by itself has the pane read the lens's focus reading again (parameter 28, which the
// live view shows); a mode that focuses by hand clears it.
TEST_F(FocusGroups, TheLensGroupRereadsTheFocusReadingAfterAModeWrite) {
  g_writes.clear();
  std::fill(std::begin(g_para), std::end(g_para), 0);
  info_ = {};
  info_.flags = TARNELM_FLAG_WORKING_DISTANCE;
  AttachNetwork(access::kFamilyWorkingDistance);
  auto* d = dynamic_cast<CCameraEflDlg*>(pane_->Dialog(DialogClass::Efl));
  ASSERT_NE(d, nullptr) << "the lens group of a network camera with a working-distance lens";
  struct Case {
    std::int32_t mode, reading;
    const char* write;
    std::int32_t shown;
  } cases[] = {
      {kLensAuto, 77, "42=3", 77},
      {kLensManual, 55, "42=1", 0},
      {kLensOnce, 55, "42=2", 55},
      {kLensCalibrate, 66, "42=0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    g_writes.clear();
    g_para[28] = c.reading;
    d->SetLensMode(c.mode);
    ASSERT_FALSE(g_writes.empty());
    EXPECT_EQ(g_writes.back(), c.write) << "the mode is written last";
    EXPECT_EQ(pane_->FocusCache(), c.shown);
  }
}

// The lens group shares the growth of its width within each row: the controls of a row widen
// alike, keep their gaps, and the row ends as far right again as the growth allows.
TEST_F(FocusGroups, TheLensGroupSharesItsGrowthWithinEachRow) {
  info_ = {};
  info_.flags = TARNELM_FLAG_WORKING_DISTANCE;
  AttachNetwork(access::kFamilyWorkingDistance);
  auto* d = dynamic_cast<CCameraEflDlg*>(pane_->Dialog(DialogClass::Efl));
  ASSERT_NE(d, nullptr);
  // A closed group is laid out when it opens.
  const int lens = pane_->SlotIndex(GroupSlot::Efl);
  ASSERT_GE(lens, 1);
  pane_->Tasks()->CollapseGroup(lens, false);
  Pump();
  const wxSize paneSize = pane_->GetSize();
  for (int wider : {120, 0, 61}) {
    SCOPED_TRACE(wider);
    pane_->SetSize(paneSize.x + wider, paneSize.y);
    Pump();
    const int growth = d->CurrentWidth() - d->InitialRect().Width();
    if (wider > 0) {
      ASSERT_GT(growth, 0);
    }
    for (const auto& row : CCameraEflDlg::kSharedRows) {
      const int n = static_cast<int>(std::count_if(std::begin(row), std::end(row), [](int id) { return id != 0; }));
      SCOPED_TRACE(row[0]);
      for (int i = 0; i < n; ++i) {
        const std::optional<AnchorRect> was = d->AnchorRectOf(row[i]);
        ASSERT_TRUE(was);
        const wxRect now = d->FindWindow(row[i])->GetRect();
        EXPECT_EQ(now.width - was->Width(), growth / n) << row[i] << " widens by its share";
        if (i == 0) {
          EXPECT_EQ(now.x, was->left) << "the first of a row stays";
          continue;
        }
        const std::optional<AnchorRect> before = d->AnchorRectOf(row[i - 1]);
        const wxRect left = d->FindWindow(row[i - 1])->GetRect();
        EXPECT_EQ(now.x - (left.x + left.width), was->left - before->right) << row[i] << " keeps its gap";
      }
      const wxRect last = d->FindWindow(row[n - 1])->GetRect();
      EXPECT_EQ(last.x + last.width, d->AnchorRectOf(row[n - 1])->right + growth - growth % n);
    }
  }
  pane_->SetSize(paneSize);
  Pump();
}

}  // namespace
}  // namespace lumavist::camerapane
