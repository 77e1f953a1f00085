// The Video Overlay sheet on a display (Xvfb): what each page stores from its controls, the
// shape rules of the marker page, the text page per edition, and the sheet writing the
// engine's marker store (kept across a reopen) and telling the live window what changed.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <ctime>
#include <vector>

#include "capture/capture_engine.h"
#include "capture/overlay_sheet.h"
#include "lorvan/lorvan.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/color_picker.h"
#include "ui/message_box.h"

namespace lumavist::capture {
namespace {

class OverlaySheetTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("capture_overlay_sheet_test", new testsupport::QuietToolkitApp));
    testsupport::FailOnWxAssert();
    ASSERT_TRUE(lorvan_init(LORVAN_FOLDER, "en"));
  }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "overlay", wxDefaultPosition, wxSize(700, 500));
    frame_->Show();
  }
  void TearDown() override {
    frame_->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
  static void Choose(wxChoice* choice, int index) {
    choice->SetSelection(index);
    wxCommandEvent e(wxEVT_CHOICE, choice->GetId());
    e.SetEventObject(choice);
    e.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(e);
  }
  static void Check(wxCheckBox* box, bool on) {
    box->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
    e.SetEventObject(box);
    e.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(e);
  }

  testsupport::TempDir dir_{"overlay-sheet"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", dir_.path().string()};
  wxFrame* frame_ = nullptr;
};

constexpr MarkerGeo kRecord{RAVEK_MARKER_CROSS, 0x123456, 0, 11, 12, 13, 14, -5, 6, 30000};

// Each shape shows its own sizes; what it does not show, and the offsets of "none", keep
// the record's values; typed text that is no number reads 0, typed values beyond the
// ranges come back into them; the hidden rotation field still counts.
TEST_F(OverlaySheetTest, MarkerPageStoresWhatTheShapeShows) {
  struct Case {
    const char* what;
    int shape;
    std::vector<wxString> sizes;  // typed into the shown fields
    wxString x, y, rotation;
    MarkerGeo expected;
  };
  const Case cases[] = {
      {"circle with the hidden rotation 45", 3, {"40"}, "2", "-3", "45",
       {3, 0x123456, 0, 40, 12, 13, 14, 2, -3, 45000}},
      {"none leaves sizes and offsets", 0, {}, "", "", "0", {0, 0x123456, 0, 11, 12, 13, 14, -5, 6, 0}},
      {"cross and rectangle reads four sizes", 4, {"1", "2", "3", "4"}, "0", "0", "90",
       {4, 0x123456, 0, 1, 2, 3, 4, 0, 0, 90000}},
      {"cross and circle: junk is 0, too far is the limit", 5, {"abc", "", "100"}, "-60", "77", "400",
       {5, 0x123456, 0, 0, 0, 100, 14, -50, 50, 360000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* page = new CMarkerGeoPage(frame_, kRecord);
    EXPECT_EQ(page->RotationEdit()->GetValue(), "30");
    Choose(page->Shape(), c.shape);
    const ShapeLayout layout = ShapeLayoutOf(c.shape);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(page->SizeEdit(i)->IsShown(), i < layout.sizeCount) << i;
      if (i < static_cast<int>(c.sizes.size())) page->SizeEdit(i)->SetValue(c.sizes[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(page->OffsetEdit(0)->IsShown(), c.shape != 0);
    EXPECT_EQ(page->RotationEdit()->IsShown(), layout.rotation);
    if (c.shape != 0) {
      page->OffsetEdit(0)->SetValue(c.x);
      page->OffsetEdit(1)->SetValue(c.y);
    }
    page->RotationEdit()->SetValue(c.rotation);
    EXPECT_TRUE(page->IsModified());
    const MarkerGeo got = page->Result();
    const MarkerGeo& want = c.expected;
    EXPECT_EQ(got.shape, want.shape);
    EXPECT_EQ(got.colour, want.colour);
    EXPECT_EQ((std::array{got.size1, got.size2, got.size3, got.size4}),
              (std::array{want.size1, want.size2, want.size3, want.size4}));
    EXPECT_EQ(got.offsetX, want.offsetX);
    EXPECT_EQ(got.offsetY, want.offsetY);
    EXPECT_EQ(got.rotation, want.rotation);
    page->Destroy();
  }
}

// The text page: a stored corner 0 shows none and stores the first; the date list in its
// order with its types; the automatic colours; the scale group only outside astronomy, and
// the astronomy page always stores the scale hidden.
TEST_F(OverlaySheetTest, TextPagePerEdition) {
  MarkerText record{};
  record.position = 0;
  record.fontSize = 3;
  record.scaleShown = 1;
  record.scaleColour = 0x112233;
  record.dateType = 3;
  record.dateColour = 0x00FF00;     // the automatic date colour
  record.clarityColour = 0x000080;  // a colour of its own
  {
    auto* page = new CMarkerTxtPage(frame_, record, false);
    EXPECT_EQ(page->Position()->GetSelection(), wxNOT_FOUND);
    ASSERT_EQ(page->DateType()->GetCount(), 6u);
    EXPECT_EQ(page->DateType()->GetSelection(), 5) << "type 3 is the last item";
    EXPECT_TRUE(page->DateType()->GetString(5).StartsWith("Numeric Date and Time (Sample: "));
    EXPECT_TRUE(page->DateColour()->IsAutomatic());
    EXPECT_FALSE(page->ScaleColour()->IsAutomatic());
    EXPECT_TRUE(page->ScaleColour()->IsEnabled());
    EXPECT_FALSE(page->ClarityColour()->IsEnabled());
    Check(page->ScaleBox(), false);
    EXPECT_FALSE(page->ScaleColour()->IsEnabled());
    Check(page->ClarityBox(), true);
    EXPECT_TRUE(page->ClarityColour()->IsEnabled());
    Choose(page->DateType(), 1);  // the short date alone
    MarkerText got = page->Result();
    EXPECT_EQ(got.position, 1);
    EXPECT_EQ(got.dateType, 4);
    EXPECT_EQ(got.dateColour, 0x00FF00u);
    EXPECT_EQ(got.scaleShown, 0);
    EXPECT_EQ(got.scaleColour, 0x112233u);
    EXPECT_EQ(got.clarityShown, 1);
    EXPECT_EQ(got.clarityColour, 0x000080u);
    page->Destroy();
  }
  {
    auto* page = new CMarkerTxtPage(frame_, record, true);
    EXPECT_EQ(page->ScaleBox(), nullptr);
    EXPECT_EQ(frame_->FindWindow(kIdTxtScaleColour), nullptr);
    const MarkerText got = page->Result();
    EXPECT_EQ(got.scaleShown, 0);
    EXPECT_EQ(got.scaleColour, 0x112233u) << "the hidden colour keeps its value";
    page->Destroy();
  }
}

// OK on the sheet writes both records into the engine's store, which keeps them for the
// next start, and tells the live window to take the text and the marker.
TEST_F(OverlaySheetTest, SheetWritesTheStoreAndNotifies) {
  std::vector<std::uint32_t> told;
  {
    MarkerStore store;
    ASSERT_EQ(S_OK, store.Open("Varnoth", "OverlayTest"));
    CVideoOverlaySheet sheet(frame_, store, false, [&told](std::uint32_t which) { told.push_back(which); });
    CMarkerGeoPage* geo = sheet.GeoPage();
    Choose(geo->Shape(), RAVEK_MARKER_CROSS);
    geo->SizeEdit(0)->SetValue("30");
    geo->SizeEdit(1)->SetValue("20");
    geo->ColourButton()->SetColor(wxColour(0, 0xFF, 0));
    Check(geo->GraduatedBox(), true);
    Choose(sheet.TextPage()->Position(), 3);
    ASSERT_TRUE(sheet.ApplyPages());
  }
  EXPECT_EQ(told, (std::vector<std::uint32_t>{kMarkerChangedText, kMarkerChangedGeo}));
  MarkerStore again;
  ASSERT_EQ(S_OK, again.Open("Varnoth", "OverlayTest"));
  MarkerGeo geo{};
  MarkerText text{};
  ASSERT_EQ(S_OK, again.GetGeo(&geo));
  ASSERT_EQ(S_OK, again.GetText(&text));
  EXPECT_EQ(geo.shape, RAVEK_MARKER_CROSS);
  EXPECT_EQ(geo.size1, 30);
  EXPECT_EQ(geo.size2, 20);
  EXPECT_EQ(geo.colour, 0x00FF00u);
  EXPECT_EQ(geo.flags, RAVEK_MARKER_GRADUATED);
  EXPECT_EQ(text.position, 4);
}

// Without an open store nothing is claimed stored: a message, and the sheet stays.
TEST_F(OverlaySheetTest, AClosedStoreIsReported) {
  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook{[&boxes](const ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return wxOK;
  }};
  MarkerStore closed;
  std::vector<std::uint32_t> told;
  CVideoOverlaySheet sheet(frame_, closed, false, [&told](std::uint32_t which) { told.push_back(which); });
  EXPECT_FALSE(sheet.ApplyPages());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.Contains("could not be stored"));
  EXPECT_TRUE(told.empty());
}

}  // namespace
}  // namespace lumavist::capture
