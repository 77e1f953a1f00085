// The automatic count window on an image window with the real segmentation engine: adding
// a class counts the hand-counted objects and draws them into the picture, every change
// of the class list counts once more, the list's clicks switch, rename and recolour
// classes, deleting a class keeps the other's objects, presets keep whole class lists per
// bit count, a split line drawn on the picture parts touching objects and undo takes it
// back.
#include <gtest/gtest.h>

#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/choice.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/modalhook.h>
#include <wx/settings.h>
#include <wx/spinbutt.h>
#include <wx/tglbtn.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include <pugixml.hpp>

#include "context/app_context.h"
#include "count/auto_count_window.h"
#include "count/count_method_dialogs.h"
#include "count/count_result_pane.h"
#include "count/segmentation_engine.h"
#include "image/packed_dib.h"
#include "office/package.h"
#include "office/workbook.h"
#include "processing/level_dialogs.h"
#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_pump.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_frame.h"

namespace lumavist::count {
namespace {

using view::ImageViewWindow;
using view::IntPoint;

// 60 x 40, white, with dark (20) objects: a 5 x 5 square at (5..9, 5..9), a 10 x 3 bar at
// (20..29, 10..12) and two 6 x 6 squares side by side at (40..45, 20..25) and (46..51, 20..25)
// that touch. `bits` 24 or 48.
image::PackedDib Fixture(int bits = 24) {
  image::BitmapInfoHeader h;
  h.biWidth = 60;
  h.biHeight = 40;
  h.biBitCount = static_cast<std::uint16_t>(bits);
  image::PackedDib dib = image::NewPackedDib(h);
  const auto dark = [](int x, int y) {
    const auto in = [&](int l, int t, int r, int b) { return x >= l && x <= r && y >= t && y <= b; };
    return in(5, 5, 9, 9) || in(20, 10, 29, 12) || in(40, 20, 51, 25);
  };
  for (int y = 0; y < 40; ++y) {
    std::uint8_t* row = dib.Pixels() + static_cast<std::size_t>(39 - y) * dib.Stride();
    for (int x = 0; x < 60; ++x) {
      const int v = dark(x, y) ? 20 : 255;
      if (bits == 24) {
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<std::uint8_t>(v);
      } else {
        auto* p = reinterpret_cast<std::uint16_t*>(row) + 3 * x;
        p[0] = p[1] = p[2] = static_cast<std::uint16_t>(v * 256);
      }
    }
  }
  return dib;
}

// A pixel of the view's image as (r, g, b), rows from the top.
std::array<int, 3> PixelOf(const ImageViewWindow& view, int x, int y) {
  const image::PackedDib& dib = view.Image();
  const int h = std::abs(dib.Header().biHeight);
  const std::uint8_t* row = dib.Pixels() + static_cast<std::size_t>(h - 1 - y) * dib.Stride();
  return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
}

class AutoCountWindowTest : public testsupport::WxSuite {
 protected:
  void SetUp() override {
    context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\AutoCountTest\\AutoCountTest");
    context_.count.start = StartSegmentationEngine;
    context_.count.defaults.os = 1;     // filled objects
    context_.count.defaults.label = 2;  // no labels over the checked pixels
    context_.count.resultsChanged = [this](wxWindow*) { ++resultsChanged_; };
    parent_ = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "count", wxDefaultPosition, wxSize(800, 600));
    parent_->Show();
  }
  void TearDown() override {
    for (ImageViewWindow* v : views_) v->GetParent()->GetParent()->Destroy();
    Pump();
    parent_->Destroy();
    Pump();
  }
  ImageViewWindow* Open(image::PackedDib image, const char* name = "count.bmp") {
    ImageViewWindow* v = view::OpenImageWindow(parent_, context_, std::move(image), name);
    if (v) views_.push_back(v);
    Pump();
    if (v) v->SetZoom({1, 1});  // picture pixels are client pixels for the mouse
    Pump();
    return v;
  }
  // The count window of a new view of `picture` (the view in *view); null when either did
  // not open, with the test failed.
  AutoCountWindow* CountWindowOn(image::PackedDib picture, ImageViewWindow** view) {
    *view = Open(std::move(picture));
    AutoCountWindow* w = *view ? AutoCountWindow::Open(**view) : nullptr;
    EXPECT_NE(w, nullptr);
    return w;
  }
  // A method dialog of `w` for a new class, shown.
  template <class Dialog>
  static Dialog* NewClassDialog(AutoCountWindow* w, std::int32_t method) {
    auto* dialog = dynamic_cast<Dialog*>(w->OpenMethodDialog(method, -1));
    EXPECT_NE(dialog, nullptr);
    Pump();
    return dialog;
  }
  static void Pump() { testsupport::Pump({.rounds = 20, .idle = true}); }
  static SegmentationEngine* Engine(ImageViewWindow* v) { return dynamic_cast<SegmentationEngine*>(v->Segmentation()); }
  static std::vector<double> Areas(ImageViewWindow* v) {
    std::vector<double> a;
    if (SegmentationEngine* e = Engine(v))
      for (const CountObjectRecord& o : e->Objects()) a.push_back(o.area);
    return a;
  }
  static void MouseOnPicture(ImageViewWindow* view, wxEventType type, IntPoint at) {
    const view::IntRect r = view->GetImageRect();
    const IntPoint s = view->ScrollPosition();
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(r.left - s.x + at.x, r.top - s.y + at.y));
    e.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(e);
  }

  testsupport::TempDir folder_;
  testsupport::ScopedEnv hkcu_{"VONDRA_HKCU_DIR", (folder_.path() / "hkcu").string()};
  AppContext context_;
  wxAuiMDIParentFrame* parent_ = nullptr;
  std::vector<ImageViewWindow*> views_;
  int resultsChanged_ = 0;
};

TEST_F(AutoCountWindowTest, AddingAClassCountsAndDrawsTheObjects) {
  ImageViewWindow* v = Open(Fixture());
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(CanStartAutoCount(*v));
  AutoCountWindow* w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(v->Counting().dialogOpen);
  EXPECT_EQ(AutoCountWindow::Open(*v), nullptr) << "one automatic count window per view";
  EXPECT_FALSE(v->CanEditImage()) << "no editing while the count window is open";

  // A fresh class has the profile's defaults: area limit on with minimum 10, red objects.
  w->AddClass(kMethodOtsuDark);
  Pump();
  ASSERT_EQ(w->Classes().size(), 1u);
  EXPECT_EQ(w->Classes()[0].options.minArea, 10);
  EXPECT_EQ(w->RecountRuns(), 1);
  ASSERT_NE(Engine(v), nullptr);
  // Square 25, bar 30, the touching pair one object of 72.
  EXPECT_EQ(Areas(v), (std::vector<double>{25, 30, 72}));
  EXPECT_GT(resultsChanged_, 0);
  // The objects are filled red in the image; the background stays white.
  EXPECT_EQ(PixelOf(*v, 7, 7), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(PixelOf(*v, 45, 22), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(PixelOf(*v, 15, 30), (std::array<int, 3>{255, 255, 255}));
  // The count has its own undo entry after the opening one.
  const undo::UndoHistory* history = context_.undo.FindUndoList(v);
  ASSERT_NE(history, nullptr);
  ASSERT_GE(history->entries().size(), 2u);
  EXPECT_EQ(history->entries().back().name, ui::UiText("ids_objcount"));

  // An area minimum of 28 keeps the bar and the pair.
  CountOptions options = w->Classes()[0].options;
  options.minArea = 28;
  options.minAreaText = u"28";
  w->SetOptions(0, 0x00FF00, options);
  Pump();
  EXPECT_EQ(Areas(v), (std::vector<double>{30, 72}));
  EXPECT_EQ(PixelOf(*v, 25, 11), (std::array<int, 3>{0, 255, 0})) << "the new object colour";
  EXPECT_EQ(PixelOf(*v, 7, 7), (std::array<int, 3>{20, 20, 20})) << "the dropped square shows the image again";

  // Closing and reopening keeps the classes with the view.
  w->Close();
  Pump();
  EXPECT_FALSE(v->Counting().dialogOpen);
  w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Classes().size(), 1u);
  EXPECT_EQ(w->List()->GetItemCount(), 1);
}

TEST_F(AutoCountWindowTest, EachChangeCountsOnceAndTheListClicksEditClasses) {
  ImageViewWindow* v = Open(Fixture());
  ASSERT_NE(v, nullptr);
  AutoCountWindow* w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);
  w->AddClass(kMethodOtsuDark);
  w->AddClass(kMethodOtsuBright);
  Pump();
  EXPECT_EQ(w->RecountRuns(), 2) << "two changes, two runs";

  // The check box of row 1 switches class 1 and counts once; elsewhere in column 0 only
  // selects.
  const int runs = w->RecountRuns();
  w->ClickCell(1, 0, 4);
  Pump();
  EXPECT_EQ(w->Classes()[1].param.enable, 0);
  EXPECT_EQ(w->RecountRuns(), runs + 1);
  for (const auto& o : Engine(v)->Objects()) EXPECT_EQ(o.classIndex, 0) << "a disabled class finds nothing";
  w->ClickCell(1, 0, 60);
  Pump();
  EXPECT_EQ(w->Classes()[1].param.enable, 0);
  EXPECT_EQ(w->RecountRuns(), runs + 1);
  EXPECT_EQ(w->Selected(), 1);
  EXPECT_TRUE(w->DeleteButton()->IsEnabled());
  EXPECT_TRUE(w->OptionsButton()->IsEnabled());

  // The first click on a category makes the row current, the second opens the editor.
  w->ClickCell(0, 1, 5);
  EXPECT_EQ(w->NameEditor(), nullptr);
  w->ClickCell(0, 1, 5);
  ASSERT_NE(w->NameEditor(), nullptr);
  w->NameEditor()->SetValue("  cells  ");
  w->EndNameEdit(true);
  Pump();
  EXPECT_EQ(w->Classes()[0].category, u"cells");
  EXPECT_EQ(w->RecountRuns(), runs + 2);
  // Escape (no commit), an empty name and the same name change nothing and do not count.
  w->ClickCell(0, 1, 5);
  ASSERT_NE(w->NameEditor(), nullptr);
  w->NameEditor()->SetValue("other");
  w->EndNameEdit(false);
  w->RenameClass(0, "   ");
  w->RenameClass(0, "cells");
  Pump();
  EXPECT_EQ(w->Classes()[0].category, u"cells");
  EXPECT_EQ(w->RecountRuns(), runs + 2);

  // The colour pop-up's default button gives red objects and green labels; the colour the
  // class has already does not count again.
  w->SetObjectColour(0, 0x123456);
  w->SetLabelColour(0, 0x654321);
  Pump();
  EXPECT_EQ(w->RecountRuns(), runs + 4);
  w->SetObjectColour(0, -1);
  w->SetLabelColour(0, -1);
  Pump();
  EXPECT_EQ(w->Classes()[0].colour, 255u);
  EXPECT_EQ(w->Classes()[0].options.labelColour, 65280u);
  EXPECT_EQ(w->RecountRuns(), runs + 6);
  w->SetObjectColour(0, 255);
  Pump();
  EXPECT_EQ(w->RecountRuns(), runs + 6);
}

TEST_F(AutoCountWindowTest, DeletingAClassKeepsTheOthersObjectsWithoutACount) {
  ImageViewWindow* v = Open(Fixture());
  ASSERT_NE(v, nullptr);
  AutoCountWindow* w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);
  w->AddClass(kMethodOtsuBright);
  w->AddClass(kMethodOtsuDark);
  Pump();
  ASSERT_EQ(Engine(v)->Objects().size(), 4u);
  const int runs = w->RecountRuns();
  w->DeleteClass(0);
  Pump();
  EXPECT_EQ(w->RecountRuns(), runs);
  EXPECT_EQ(w->Classes().size(), 1u);
  EXPECT_EQ(w->List()->GetItemCount(), 1);
  ASSERT_EQ(Areas(v), (std::vector<double>{25, 30, 72}));
  for (const auto& o : Engine(v)->Objects()) EXPECT_EQ(o.classIndex, 0);
  EXPECT_EQ(PixelOf(*v, 15, 30), (std::array<int, 3>{255, 255, 255})) << "the deleted class's fill is gone";
}

TEST_F(AutoCountWindowTest, RoiRecountAndSplitWithUndo) {
  ImageViewWindow* v = Open(Fixture());
  ASSERT_NE(v, nullptr);
  AutoCountWindow* w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);
  w->AddClass(kMethodOtsuDark);
  Pump();
  ASSERT_EQ(Areas(v).size(), 3u);

  // Only inside the ROI (with the result pane's ROI switch on): the square.
  v->Counting().roiSwitch = true;
  v->SetRoi(view::FloatRect{0, 0, 15, 15});
  Pump();
  EXPECT_EQ(Areas(v), (std::vector<double>{25}));
  v->SetRoi(std::nullopt);
  Pump();
  ASSERT_EQ(Areas(v), (std::vector<double>{25, 30, 72}));

  // A split line down x = 46 parts the touching pair, the count window closed (the count
  // stays with the view).
  w->Close();
  Pump();
  v->SetSplitMode(true);
  MouseOnPicture(v, wxEVT_LEFT_DOWN, {46, 15});
  MouseOnPicture(v, wxEVT_MOTION, {46, 30});
  MouseOnPicture(v, wxEVT_LEFT_UP, {46, 30});
  Pump();
  EXPECT_EQ(Areas(v), (std::vector<double>{25, 30, 36, 30})) << "the cut column's 6 pixels are lost";
  const undo::UndoHistory* history = context_.undo.FindUndoList(v);
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->entries().back().name, ui::UiText("ids_objsplit"));

  context_.undo.ShowUndoHistory(v);
  context_.undo.UndoStep();
  Pump();
  EXPECT_EQ(Areas(v), (std::vector<double>{25, 30, 72})) << "undo of the split joins the pair again";
  context_.undo.RedoStep();
  Pump();
  EXPECT_EQ(Areas(v).size(), 4u);
}

TEST_F(AutoCountWindowTest, PresetsKeepClassListsPerBitCount) {
  ImageViewWindow* v = Open(Fixture());
  ASSERT_NE(v, nullptr);
  AutoCountWindow* w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);
  w->AddClass(kMethodOtsuDark);
  w->RenameClass(0, "dark & round");
  Pump();
  std::vector<wxString> told;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    told.push_back(r.text);
    return wxOK;
  });
  ASSERT_TRUE(w->SavePreset("  mine  "));
  EXPECT_FALSE(w->SavePreset("mine")) << "names are unique";
  EXPECT_EQ(told, std::vector<wxString>{ui::UiText("ids_errsamename")});
  EXPECT_TRUE(w->SavePreset(wxString('x', 70)));
  ASSERT_EQ(w->Presets().size(), 2u);
  EXPECT_EQ(w->Presets()[1].name.size(), 63u);
  EXPECT_EQ(w->Presets()[0].name, u"mine");
  EXPECT_EQ(w->Presets()[0].bits, 24);
  w->Close();
  Pump();

  // A 48-bit view does not offer the 24-bit presets; a 24-bit one loads them.
  ImageViewWindow* deep = Open(Fixture(48), "deep.tif");
  ASSERT_NE(deep, nullptr);
  AutoCountWindow* d = AutoCountWindow::Open(*deep);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Presets().size(), 2u) << "read back from the profile";
  EXPECT_TRUE(d->OfferedPresets().empty());
  d->AddClass(kMethodOtsuDark);
  Pump();
  EXPECT_EQ(Areas(deep), (std::vector<double>{25, 30, 72})) << "16-bit samples count alike";
  d->Close();
  Pump();

  v->ClearSegmentation();
  EXPECT_TRUE(v->Counting().classes.empty()) << "the count ended with its classes";
  w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->OfferedPresets(), (std::vector<std::size_t>{0, 1}));
  w->LoadPreset(0);
  Pump();
  ASSERT_EQ(w->Classes().size(), 1u);
  EXPECT_EQ(w->Classes()[0].category, u"dark & round");
  EXPECT_EQ(Areas(v), (std::vector<double>{25, 30, 72}));
}

TEST_F(AutoCountWindowTest, RefusedWhereItCannotCount) {
  image::BitmapInfoHeader grey;
  grey.biWidth = 20;
  grey.biHeight = 20;
  grey.biBitCount = 8;
  ImageViewWindow* g = Open(image::NewPackedDib(grey), "grey.bmp");
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(CanStartAutoCount(*g));
  EXPECT_EQ(AutoCountWindow::Open(*g), nullptr);

  // Closing the image window closes its count window.
  ImageViewWindow* v = Open(Fixture());
  ASSERT_NE(v, nullptr);
  AutoCountWindow* w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);
  wxWindowID id = w->GetId();
  views_.erase(std::find(views_.begin(), views_.end(), v));
  v->GetParent()->GetParent()->Destroy();
  Pump();
  EXPECT_EQ(wxWindow::FindWindowById(id), nullptr);
}


// The result pane follows the active view's count: one row per object with total and
// average rows, one row per class, area shares in scenario 2; sorting, the selection that
// goes to the view, and the CSV file.
TEST_F(AutoCountWindowTest, ResultPaneListsSortsAndExports) {
  auto* holder = new wxFrame(nullptr, wxID_ANY, "pane", wxDefaultPosition, wxSize(700, 300));
  auto* pane = new CountResultPane(holder, context_);
  holder->Show();
  ImageViewWindow* v = Open(Fixture());
  ASSERT_NE(v, nullptr);
  v->OnActivateView();
  EXPECT_EQ(pane->BoundView(), v);
  EXPECT_EQ(pane->List()->GetItemCount(), 0) << "no count yet";

  AutoCountWindow* w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);
  w->AddClass(kMethodOtsuDark);
  w->RenameClass(0, "dark, round");
  Pump();
  const auto cell = [&](long row, int column) { return pane->List()->GetItemText(row, column).utf8_string(); };
  ASSERT_EQ(pane->List()->GetItemCount(), 5) << "three objects, a total and an average row";
  EXPECT_EQ(cell(0, 0), "1");
  EXPECT_EQ(cell(0, 1), "dark, round");
  EXPECT_EQ(cell(0, 2), "(7.00, 7.00)");
  EXPECT_EQ(cell(0, 4), "25.00");
  EXPECT_EQ(cell(0, 5), std::string("1.04")) << "25 of 2400 pixels";
  EXPECT_EQ(cell(3, 4), "127.00");
  EXPECT_EQ(cell(4, 4), "42.33");
  EXPECT_EQ(pane->List()->GetItemData(3), static_cast<wxUIntPtr>(-1));

  // Area column descending: the pair first.
  pane->Sort(4, true);
  pane->Sort(4, false);
  EXPECT_EQ(cell(0, 4), "72.00");
  EXPECT_EQ(cell(2, 4), "25.00");
  // Selecting a row hands its object to the view.
  pane->List()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  Pump();
  EXPECT_EQ(v->SelectedCountObjects(), std::vector<std::int32_t>{3});

  // By category: one row with the statistics.
  pane->SetByObject(false);
  ASSERT_EQ(pane->List()->GetItemCount(), 1);
  EXPECT_EQ(cell(0, 1), "3");
  EXPECT_EQ(cell(0, 5), "42.33");
  EXPECT_EQ(pane->SortColumn(), -1) << "each mode keeps its own sort";
  pane->SetByObject(true);
  EXPECT_EQ(pane->SortColumn(), 4);

  // The CSV file: no id, no totals, CR LF between lines, the mark with "CSVUTF8".
  context_.profile->WriteInt("Settings", "CSVUTF8", 1);
  const auto file = folder_.path() / "count.csv";
  ASSERT_TRUE(pane->ExportCsv(wxString::FromUTF8(file.string())));
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes,
            "\xEF\xBB\xBF"
            "\"dark, round\",\"(45.50, 22.50)\",32.00,72.00,3.00,20.00\r\n"
            "\"dark, round\",\"(24.50, 11.00)\",22.00,30.00,1.25,20.00\r\n"
            "\"dark, round\",\"(7.00, 7.00)\",16.00,25.00,1.04,20.00");

  // Scenario 2 through the settings dialog: one area row per class and the remainder.
  {
    CountSettingsDialog settings(holder, context_.count.defaults, context_.profile.get());
    settings.Scenario()->SetSelection(2);
    settings.ApplyScenarioRule();
    EXPECT_FALSE(settings.CleanBorders()->IsEnabled());
    settings.Accept();
  }
  EXPECT_EQ(context_.profile->GetInt("CountGlobal", "scene", -1), 2);
  EXPECT_EQ(context_.profile->GetInt("CountGlobal", "label", -1), -1) << "kept while in scenario 2";
  pane->SettingsChanged(0);
  ASSERT_EQ(pane->List()->GetItemCount(), 2);
  EXPECT_EQ(cell(0, 1), "127.00");
  EXPECT_EQ(cell(0, 2), "5.29");
  EXPECT_EQ(cell(1, 2), "94.71");

  // The view goes: the pane shows nothing.
  views_.clear();
  v->GetParent()->GetParent()->Destroy();
  Pump();
  EXPECT_EQ(pane->BoundView(), nullptr);
  EXPECT_EQ(pane->List()->GetItemCount(), 0);
  holder->Destroy();
  Pump();
}

// The method dialogs: Add opens one for a new class and previews it on the view, OK adds
// the class and counts, Edit replaces a class (enabling it again), Cancel leaves the list
// and takes the preview away without a count run; one dialog at a time.
TEST_F(AutoCountWindowTest, MethodDialogsAddEditAndCancel) {
  ImageViewWindow* v = Open(Fixture());
  ASSERT_NE(v, nullptr);
  AutoCountWindow* w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);

  auto* otsu = dynamic_cast<CountOtsuDialog*>(w->OpenMethodDialog(kMethodWatershed, -1));
  ASSERT_NE(otsu, nullptr);
  EXPECT_EQ(otsu->GetTitle(), ui::UiText("ids_ocws"));
  EXPECT_EQ(w->OpenMethodDialog(kMethodOtsuDark, -1), nullptr) << "one method dialog at a time";
  Pump();
  EXPECT_TRUE(w->Classes().empty());
  EXPECT_EQ(PixelOf(*v, 7, 7), (std::array<int, 3>{255, 0, 0})) << "the preview fills the objects";
  otsu->CategoryEdit()->SetValue("  nuclei ");
  const int runs = w->RecountRuns();
  otsu->Accept();
  Pump();
  ASSERT_EQ(w->Classes().size(), 1u);
  EXPECT_EQ(w->Classes()[0].category, u"nuclei");
  EXPECT_EQ(w->Classes()[0].param.method, kMethodWatershed);
  EXPECT_EQ(w->RecountRuns(), runs + 1);
  EXPECT_EQ(w->MethodDialog(), nullptr);
  EXPECT_EQ(w->List()->GetItemText(0, 1), "nuclei");

  // Edit a switched-off class: OK switches it on again.
  w->SetEnabled(0, false);
  Pump();
  EXPECT_TRUE(Areas(v).empty());
  w->List()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  w->EditSelected();
  auto* edit = dynamic_cast<CountOtsuDialog*>(w->MethodDialog());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Index(), 0);
  EXPECT_EQ(edit->CategoryEdit()->GetValue(), "nuclei");
  edit->Accept();
  Pump();
  ASSERT_EQ(w->Classes().size(), 1u);
  EXPECT_EQ(w->Classes()[0].param.enable, 1);
  EXPECT_FALSE(Areas(v).empty());
  const std::vector<double> counted = Areas(v);

  // An RGB range previews what it takes; Cancel restores the class list's count.
  auto* range = dynamic_cast<CountRangeDialog*>(w->OpenMethodDialog(kMethodRgbHistogram, -1));
  ASSERT_NE(range, nullptr);
  for (int c = 0; c < 3; ++c) range->SetRange(c, 250, 255);
  Pump();
  EXPECT_EQ(Areas(v).size(), 1u) << "the white background is one object";
  const int before = w->RecountRuns();
  range->Cancel();
  Pump();
  EXPECT_EQ(w->Classes().size(), 1u);
  EXPECT_EQ(w->RecountRuns(), before) << "no count run for a cancel";
  EXPECT_EQ(Areas(v), counted);

  // The colour cube: clicks on the picture add boxes around the colour under them.
  auto* cube = dynamic_cast<CountColourCubeDialog*>(w->OpenMethodDialog(kMethodColourCube, -1));
  ASSERT_NE(cube, nullptr);
  EXPECT_TRUE(v->Counting().colourPick);
  EXPECT_FALSE(cube->FindWindow(wxID_OK)->IsEnabled()) << "no box yet";
  EXPECT_EQ(cube->Tolerances(), (std::array<std::int32_t, 3>{10, 10, 10}));
  MouseOnPicture(v, wxEVT_LEFT_DOWN, {7, 7});
  MouseOnPicture(v, wxEVT_LEFT_UP, {7, 7});
  Pump();
  ASSERT_EQ(cube->Cubes().size(), 1u);
  EXPECT_EQ(cube->Cubes()[0], (CountCube{{10, 30, 10, 30, 10, 30}, 0}));
  EXPECT_TRUE(cube->FindWindow(wxID_OK)->IsEnabled());
  EXPECT_EQ(Areas(v), (std::vector<double>{25, 30, 72})) << "the preview counts the dark boxes' colours";
  v->Counting().pixelColour({250, 3, 128});
  EXPECT_EQ(cube->Readout()->GetLabel(), "RGB: 250, 3, 128");
  v->Counting().pixelColour({-1, -1, -1});
  EXPECT_EQ(cube->Readout()->GetLabel(), "RGB:");
  // A later tolerance leaves earlier boxes alone; remove mode adds an inverted box.
  cube->ToleranceEdit(0)->SetValue("0");
  cube->SetRemoveMode(true);
  v->Counting().pickedColour({20, 20, 20});
  ASSERT_EQ(cube->Cubes().size(), 2u);
  EXPECT_EQ(cube->Cubes()[0].range.rmin, 10);
  EXPECT_EQ(cube->Cubes()[1], (CountCube{{20, 20, 10, 30, 10, 30}, 1}));
  std::vector<wxString> told;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    told.push_back(r.text);
    return wxOK;
  });
  cube->ToleranceEdit(1)->SetValue("");
  EXPECT_EQ(told, std::vector<wxString>{ui::UiText("ids_inputv")});
  EXPECT_EQ(cube->Tolerances()[1], 10) << "keeps its value";
  cube->ToleranceEdit(1)->SetValue("12");
  cube->Accept();
  Pump();
  EXPECT_FALSE(v->Counting().colourPick);
  ASSERT_EQ(w->Classes().size(), 2u);
  EXPECT_EQ(w->Classes()[1].param.method, kMethodColourCube);
  EXPECT_EQ(w->Classes()[1].param.cubes.size(), 2u);
  EXPECT_EQ(context_.profile->GetInt("CountColorCubeDlg", "tr24", -1), 0);
  EXPECT_EQ(context_.profile->GetInt("CountColorCubeDlg", "tg24", -1), 12);

  // Closing the count window with a method dialog open takes the dialog along.
  range = dynamic_cast<CountRangeDialog*>(w->OpenMethodDialog(kMethodHsvHistogram, -1));
  ASSERT_NE(range, nullptr);
  const wxWindowID rangeId = range->GetId();
  w->Close();
  Pump();
  EXPECT_EQ(wxWindow::FindWindowById(rangeId), nullptr);
  EXPECT_EQ(v->Counting().classes.size(), 2u) << "the classes stay with the view";
}

TEST_F(AutoCountWindowTest, MethodDialogTolerancesAndRanges) {
  // Tolerances per bit count: 10 levels of 8 bits, clamped to the level range.
  EXPECT_EQ(CubeTolerances(context_.profile.get(), 48), (std::array<std::int32_t, 3>{2560, 2560, 2560}));
  context_.profile->WriteInt("CountColorCubeDlg", "tr24", 300);
  context_.profile->WriteInt("CountColorCubeDlg", "tg24", static_cast<std::uint32_t>(-5));
  EXPECT_EQ(CubeTolerances(context_.profile.get(), 24), (std::array<std::int32_t, 3>{255, 0, 10}));
  EXPECT_EQ(CubeTolerances(context_.profile.get(), 48)[0], 2560) << "each bit count has its own keys";
  context_.profile->WriteInt("CountColorCubeDlg", "tr48", 70000);
  EXPECT_EQ(CubeTolerances(context_.profile.get(), 48)[0], 65535);

  // The range record: channel 2 is red (value), channel 0 blue (hue); pairs ordered.
  const CountAutoParam rgb = MakeRangeParam(true, {10, 20, 30}, {200, 210, 220});
  EXPECT_EQ(rgb.method, kMethodRgbHistogram);
  EXPECT_EQ(rgb.range, (CountRange{30, 220, 20, 210, 10, 200}));
  const CountAutoParam hsv = MakeRangeParam(false, {250, 0, 0}, {100, 255, 255});
  EXPECT_EQ(hsv.method, kMethodHsvHistogram);
  EXPECT_EQ(hsv.range, (CountRange{0, 255, 0, 255, 100, 250}));

  ImageViewWindow* v = Open(Fixture());
  ASSERT_NE(v, nullptr);
  AutoCountWindow* w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);
  auto* range = dynamic_cast<CountRangeDialog*>(w->OpenMethodDialog(kMethodRgbHistogram, -1));
  ASSERT_NE(range, nullptr);
  range->SetRange(2, 999, 100);
  EXPECT_EQ(range->Low(2), 100);
  EXPECT_EQ(range->High(2), 255) << "cut to the level range";
  range->SetChannel(2);
  EXPECT_EQ(range->LevelEdit(true)->GetValue(), "255");
  EXPECT_EQ(range->LevelSpin(true)->GetValue(), 255);
  range->Cancel();
  Pump();
}

// Dialogs answered by the test: each one shown goes to `answer`.
struct DialogAnswers final : wxModalDialogHook {
  std::function<int(wxDialog*)> answer;
  DialogAnswers() { Register(); }
  ~DialogAnswers() override { Unregister(); }
  int Enter(wxDialog* dialog) override { return answer ? answer(dialog) : wxID_CANCEL; }
  void Exit(wxDialog*) override {}
};

// Pixels of exactly `colour` in the editor as drawn.
int PixelsOf(const processing::LevelEditorPanel& editor, const wxColour& colour) {
  const wxImage shot = editor.Snapshot().ConvertToImage();
  int n = 0;
  for (int y = 0; y < shot.GetHeight(); ++y)
    for (int x = 0; x < shot.GetWidth(); ++x)
      n += shot.GetRed(x, y) == colour.Red() && shot.GetGreen(x, y) == colour.Green() && shot.GetBlue(x, y) == colour.Blue();
  return n;
}

// The range dialog's histogram editor: the picture's histogram per channel, the shown
// channel's levels as markers that drag the range (and preview it), the values under the
// pointer, and presets per mode through their file.
TEST_F(AutoCountWindowTest, RangeDialogHistogramEditorReadoutAndPresets) {
  context_.profile->WriteInt("CountHistogramDlg", "RgbChannel", 5);
  ImageViewWindow* v = Open(Fixture());
  ASSERT_NE(v, nullptr);
  AutoCountWindow* w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);
  auto* range = dynamic_cast<CountRangeDialog*>(w->OpenMethodDialog(kMethodRgbHistogram, -1));
  ASSERT_NE(range, nullptr);
  Pump();
  EXPECT_EQ(range->Channel(), 2) << "a stored 5 is the last channel";
  // 127 dark pixels (20) of 2400; the rest white.
  for (int c = 0; c < 3; ++c) {
    ASSERT_EQ(range->Bins(c).size(), 256u);
    EXPECT_EQ(range->Bins(c)[20], 127u);
    EXPECT_EQ(range->Bins(c)[255], 2273u);
    EXPECT_EQ(range->High(c), 255) << "a new class reaches the brightest level";
  }
  processing::LevelEditorPanel& editor = range->Editor();
  EXPECT_EQ(editor.Markers().Low(), 0);
  EXPECT_EQ(editor.Markers().High(), 255);
  // All three histograms at first (on a grey picture the blue one covers the others), then
  // only the shown channel's, in red.
  const int blueOfAll = PixelsOf(editor, *wxBLUE);
  EXPECT_EQ(PixelsOf(editor, *wxRED), 0);
  range->SetShowAll(false);
  EXPECT_GT(PixelsOf(editor, *wxRED), 0);
  EXPECT_LT(PixelsOf(editor, *wxBLUE), blueOfAll) << "only the markers' blue lines";
  // Logarithmic at first: the 127 dark pixels rise above the middle, on a linear scale not.
  EXPECT_TRUE(editor.Logarithmic());
  const auto redInTopHalf = [&] {
    const wxImage shot = editor.Snapshot().ConvertToImage();
    const processing::PlotRect p = editor.Plot();
    int n = 0;
    for (int x = processing::LevelToX(p, 10); x < processing::LevelToX(p, 30); ++x)
      for (int yy = p.top; yy < (p.top + p.bottom) / 2; ++yy) n += shot.GetRed(x, yy) == 255 && shot.GetGreen(x, yy) == 0;
    return n;
  };
  EXPECT_GT(redInTopHalf(), 0);
  range->SetLogScale(false);
  EXPECT_EQ(redInTopHalf(), 0);

  // Dragging the high marker down to about 100 keeps only the dark objects' red.
  const processing::PlotRect plot = editor.Plot();
  const int y = (plot.top + plot.bottom) / 2;
  ASSERT_TRUE(editor.PressAt(processing::LevelToX(plot, 255), y));
  editor.DragTo(processing::LevelToX(plot, 100) + 1, y);
  editor.ReleaseAt();
  Pump();
  EXPECT_EQ(range->High(2), editor.Markers().High());
  EXPECT_NEAR(range->High(2), 100, 2);
  EXPECT_EQ(range->LevelEdit(true)->GetValue(), wxString::Format("%d", range->High(2))) << "the box follows the marker";
  EXPECT_EQ(range->LevelSpin(true)->GetValue(), range->High(2));
  EXPECT_EQ(Areas(v), (std::vector<double>{25, 30, 72})) << "the preview follows the drag";
  // Typed levels move the markers; another channel shows its own.
  range->SetRange(2, 10, 200);
  EXPECT_EQ(editor.Markers().Low(), 10);
  EXPECT_EQ(editor.Markers().High(), 200);
  range->SetChannel(1);
  EXPECT_EQ(editor.Markers().High(), 255);
  EXPECT_EQ(context_.profile->GetInt("CountHistogramDlg", "RgbChannel", -1), 1);

  // The values under the pointer, averaged over 3 x 3: at the dark square's corner four of
  // nine pixels are dark, (4 x 20 + 5 x 255) / 9 = 151.
  EXPECT_TRUE(v->Counting().histogramOpen);
  MouseOnPicture(v, wxEVT_MOTION, {7, 7});
  EXPECT_EQ(range->Readout()->GetLabel(), "RGB: 20, 20, 20");
  MouseOnPicture(v, wxEVT_MOTION, {5, 5});
  EXPECT_EQ(range->Readout()->GetLabel(), "RGB: 151, 151, 151");
  MouseOnPicture(v, wxEVT_MOTION, {300, 300});
  EXPECT_EQ(range->Readout()->GetLabel(), "RGB: ");

  // A preset of this mode, exported through the manager into a file of its own kind.
  range->CategoryEdit()->SetValue("reddish");
  ASSERT_TRUE(range->SavePreset(u"p1"));
  const std::filesystem::path file = folder_.path() / "ranges.chpst";
  DialogAnswers answers;
  std::vector<wxString> told;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    told.push_back(r.text);
    return wxOK;
  });
  answers.answer = [&](wxDialog* d) {
    auto* manager = dynamic_cast<CountPresetManager*>(d);
    if (!manager) return wxID_CANCEL;
    EXPECT_TRUE(manager->ExportTo(wxString::FromUTF8(file.string())));
    return wxID_CANCEL;
  };
  EXPECT_FALSE(range->ManagePresets());
  range->Accept();
  Pump();
  ASSERT_EQ(w->Classes().size(), 1u);
  EXPECT_EQ(w->Classes()[0].param.range, (CountRange{10, 200, 0, 255, 0, 255}));
  EXPECT_EQ(context_.profile->GetInt("CountHistogramDlg", "Log", -1), 0);
  EXPECT_EQ(context_.profile->GetInt("CountHistogramDlg", "ShowAll", -1), 0);
  EXPECT_FALSE(v->Counting().histogramOpen);
  std::vector<std::uint8_t> bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 12u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), std::string(".\0c\0h\0p\0s\0t\0", 12));
  const std::vector<CountHistogramSave> inFile = CountHistogramPresetsFromBlob(std::span(bytes).subspan(12));
  ASSERT_EQ(inFile.size(), 1u);
  EXPECT_EQ(inFile[0].name, u"p1");
  EXPECT_EQ(inFile[0].category, u"reddish");
  EXPECT_EQ(inFile[0].low, (std::array<std::uint16_t, 3>{0, 0, 10}));
  EXPECT_EQ(inFile[0].high, (std::array<std::uint16_t, 3>{255, 255, 200}));

  // The HSV dialog keeps its own list: a damaged file is refused with a message, the good
  // one imports; a loaded preset sets the category (not the name) and the levels.
  range = dynamic_cast<CountRangeDialog*>(w->OpenMethodDialog(kMethodHsvHistogram, -1));
  ASSERT_NE(range, nullptr);
  EXPECT_TRUE(range->Presets().empty());
  EXPECT_TRUE(v->Counting().hsvValues);
  MouseOnPicture(v, wxEVT_MOTION, {30, 30});
  EXPECT_EQ(range->Readout()->GetLabel(), "HSV: 0, 0, 255");
  const std::filesystem::path damaged = folder_.path() / "damaged.chpst";
  {
    std::vector<std::uint8_t> bad = bytes;
    bad[60] ^= 0x20;
    std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
  }
  answers.answer = [&](wxDialog* d) {
    auto* manager = dynamic_cast<CountPresetManager*>(d);
    if (!manager) return wxID_CANCEL;
    EXPECT_FALSE(manager->ImportFrom(wxString::FromUTF8(damaged.string())));
    EXPECT_TRUE(manager->ImportFrom(wxString::FromUTF8(file.string())));
    manager->Accept();
    return wxID_OK;
  };
  EXPECT_TRUE(range->ManagePresets());
  EXPECT_EQ(told, std::vector<wxString>{ui::UiText("ids_errfileformat")});
  ASSERT_EQ(range->Presets().size(), 1u);
  EXPECT_EQ(range->OfferedPresets(), std::vector<std::size_t>{0});
  std::vector<CountHistogramSave> rgbList;
  LoadCountHistogramPresets(context_.profile.get(), true, rgbList);
  EXPECT_EQ(rgbList.size(), 1u) << "the RGB list as it was";
  range->LoadPreset(0);
  EXPECT_EQ(range->CategoryEdit()->GetValue(), "reddish");
  EXPECT_EQ(range->Low(2), 10);
  EXPECT_EQ(range->High(2), 200);
  range->Cancel();
  Pump();
  EXPECT_FALSE(v->Counting().hsvValues);
}

// The loop as a person's typing meets it: a round every 10 ms, without an idle pass more.
const testsupport::PumpOptions kTyping{.rounds = 1, .nap = std::chrono::milliseconds(10)};

::testing::AssertionResult PumpUntil(const std::function<bool()>& done) {
  return testsupport::PumpUntil(done, std::chrono::seconds(10), kTyping);
}

// Keys typed into a box as a person types them: its text selected, the pointer over it
// (without a window manager the keys go to the window under the pointer), then the keys.
void TypeInto(wxTextCtrl* edit, const char* keys, bool enter) {
  edit->GetParent()->Raise();
  ASSERT_TRUE(PumpUntil([&] { return edit->IsShownOnScreen(); }));
  edit->SetFocus();
  edit->SelectAll();
  wxUIActionSimulator sim;
  sim.MouseMove(edit->GetScreenRect().GetBottomRight() - wxPoint(3, 3));
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == edit; }));
  sim.Text(keys);
  if (enter) sim.Char(WXK_RETURN);
  testsupport::PumpFor(std::chrono::seconds(2), kTyping);  // the keys arrive
}

// The arrows of an up-down button as the toolkit reports a click: the new position.
void Arrow(wxSpinButton* spin, int position) {
  spin->SetValue(position);
  wxSpinEvent e(wxEVT_SPIN, spin->GetId());
  e.SetEventObject(spin);
  e.SetPosition(position);
  spin->GetEventHandler()->ProcessEvent(e);
}

void PressReturn(wxTextCtrl* edit) {
  wxCommandEvent e(wxEVT_TEXT_ENTER, edit->GetId());
  e.SetEventObject(edit);
  e.SetString(edit->GetValue());
  edit->GetEventHandler()->ProcessEvent(e);
}

// With the count window open the user draws the ROI and a split line on the picture with
// the mouse (real input through the X server): the count keeps to the rectangle, and the
// line parts the touching pair. The window is moved off the picture, as a user would.
TEST_F(AutoCountWindowTest, RoiAndSplitLineAreDrawnWithTheCountWindowOpen) {
  ImageViewWindow* v = Open(Fixture());
  ASSERT_NE(v, nullptr);
  v->SetZoom({4, 1});
  auto* holder = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(0, 700), wxSize(700, 250));
  auto* pane = new CountResultPane(holder, context_);
  holder->Show();
  ASSERT_EQ(pane->BoundView(), v);
  AutoCountWindow* w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);
  w->AddClass(kMethodOtsuDark);
  Pump();
  ASSERT_EQ(Areas(v), (std::vector<double>{25, 30, 72}));
  w->Move(900, 40);
  Pump();
  // A picture pixel on the screen (4 screen pixels a picture pixel), kept clear of the
  // count window and the pane.
  const auto screen = [&](IntPoint at) {
    const view::IntRect r = v->GetImageRect();
    const IntPoint s = v->ScrollPosition();
    const wxPoint p = v->ClientToScreen(wxPoint(r.left - s.x + 4 * at.x + 1, r.top - s.y + 4 * at.y + 1));
    EXPECT_FALSE(w->GetScreenRect().Contains(p));
    EXPECT_FALSE(holder->GetScreenRect().Contains(p));
    return p;
  };
  wxUIActionSimulator mouse;
  const auto drag = [&](IntPoint from, IntPoint to) {
    mouse.MouseMove(screen(from));
    Pump();
    mouse.MouseDown();
    Pump();
    for (int step = 1; step <= 4; ++step) {
      mouse.MouseMove(screen({from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4}));
      Pump();
    }
    mouse.MouseUp();
  };

  // The pane's ROI switch puts the view in Image Select; a rectangle dragged round the square.
  pane->SetRoiSwitch(true);
  Pump();
  ASSERT_EQ(v->GetMouseMode(), view::MouseMode::ImageSelect);
  drag({1, 1}, {15, 15});
  EXPECT_TRUE(PumpUntil([&] { return Areas(v).size() == 1; }));
  EXPECT_EQ(Areas(v), (std::vector<double>{25})) << "only the square lies in the rectangle";
  ASSERT_TRUE(v->Roi());
  EXPECT_EQ(*v->Roi(), (view::FloatRect{1, 1, 15, 15}));
  EXPECT_TRUE(v->Counting().dialogOpen) << "the count window stays open";
  // A right click drops the rectangle: everything counts again.
  mouse.MouseClick(wxMOUSE_BTN_RIGHT);
  EXPECT_TRUE(PumpUntil([&] { return Areas(v).size() == 3; }));
  EXPECT_FALSE(v->Roi());
  pane->SetRoiSwitch(false);
  Pump();

  // A split line down x = 46 parts the touching pair.
  v->SetSplitMode(true);
  drag({46, 15}, {46, 30});
  EXPECT_TRUE(PumpUntil([&] { return Areas(v).size() == 4; }));
  EXPECT_EQ(Areas(v), (std::vector<double>{25, 30, 36, 30})) << "the cut column's 6 pixels are lost";
  EXPECT_TRUE(v->Counting().dialogOpen);
  w->Close();
  Pump();
  holder->Destroy();
  Pump();
}

// The range dialog's low and high boxes with their arrows show the shown channel's levels;
// a level typed and entered (or stepped by an arrow) moves the editor's markers and the
// preview, a marker dragged moves the numbers.
TEST_F(AutoCountWindowTest, RangeDialogLevelBoxesAndMarkersFollowEachOther) {
  ImageViewWindow* v = nullptr;
  AutoCountWindow* w = CountWindowOn(Fixture(), &v);
  ASSERT_NE(w, nullptr);
  auto* range = NewClassDialog<CountRangeDialog>(w, kMethodRgbHistogram);
  ASSERT_NE(range, nullptr);
  ASSERT_EQ(range->Channel(), 0);
  wxTextCtrl* low = range->LevelEdit(false);
  wxTextCtrl* high = range->LevelEdit(true);
  EXPECT_EQ(range->FindWindow(1226), low);
  EXPECT_EQ(range->FindWindow(1214), high);
  EXPECT_EQ(range->FindWindow(1229), range->LevelSpin(false));
  EXPECT_EQ(range->FindWindow(1220), range->LevelSpin(true));
  EXPECT_EQ(range->LevelSpin(true)->GetMax(), 255);
  EXPECT_EQ(low->GetValue(), "0");
  EXPECT_EQ(high->GetValue(), "255");
  processing::LevelEditorPanel& editor = range->Editor();

  // Typed and entered, as a person does: at most three digits on a 24-bit picture.
  TypeInto(high, "1000", true);
  EXPECT_EQ(high->GetValue(), "100") << "the fourth digit is refused";
  EXPECT_EQ(range->High(0), 100);
  EXPECT_EQ(editor.Markers().High(), 100);
  EXPECT_NE(wxWindow::FindWindowById(range->GetId()), nullptr) << "Return does not close the dialog";

  // A low typed past the high trades places with it (250 over 100 gives 100 to 250).
  struct Typed {
    bool high;
    const char* text;
    int low, high_;
    const char* shownLow;
    const char* shownHigh;
  };
  const Typed cases[] = {
      {false, "250", 100, 250, "100", "250"},
      {true, "40", 40, 100, "40", "100"},   // a high below the low, likewise
      {true, "999", 40, 255, "40", "255"},  // cut to the level range
      {false, "", 40, 255, "", "255"},      // an empty box changes nothing
      {false, "x", 40, 255, "x", "255"},    // nor one that does not read
  };
  for (const Typed& c : cases) {
    (c.high ? high : low)->ChangeValue(c.text);
    PressReturn(c.high ? high : low);
    EXPECT_EQ(range->Low(0), c.low) << c.text;
    EXPECT_EQ(range->High(0), c.high_) << c.text;
    EXPECT_EQ(low->GetValue(), c.shownLow) << c.text;
    EXPECT_EQ(high->GetValue(), c.shownHigh) << c.text;
    EXPECT_EQ(editor.Markers().Low(), c.low) << c.text;
    EXPECT_EQ(editor.Markers().High(), c.high_) << c.text;
  }

  // The arrows step from the number shown, also one typed and not yet entered.
  low->SetValue("20");
  EXPECT_EQ(range->Low(0), 40) << "typing alone takes nothing";
  EXPECT_EQ(range->LevelSpin(false)->GetValue(), 20);
  Arrow(range->LevelSpin(false), 21);
  EXPECT_EQ(range->Low(0), 21);
  EXPECT_EQ(low->GetValue(), "21");
  EXPECT_EQ(editor.Markers().Low(), 21);
  Arrow(range->LevelSpin(true), 254);
  EXPECT_EQ(range->High(0), 254);
  Pump();
  EXPECT_TRUE(Areas(v).empty()) << "blue 21..254 leaves out the dark 20 and the white 255";

  // A dragged marker moves the number and the preview; another channel shows its own levels.
  const processing::PlotRect plot = editor.Plot();
  const int y = (plot.top + plot.bottom) / 2;
  ASSERT_TRUE(editor.PressAt(processing::LevelToX(plot, 21), y));
  editor.DragTo(processing::LevelToX(plot, 10) + 1, y);
  editor.ReleaseAt();
  EXPECT_EQ(low->GetValue(), wxString::Format("%d", range->Low(0)));
  EXPECT_NEAR(range->Low(0), 10, 2);
  Pump();
  EXPECT_EQ(Areas(v), (std::vector<double>{25, 30, 72}));
  range->SetChannel(1);
  EXPECT_EQ(low->GetValue(), "0");
  EXPECT_EQ(high->GetValue(), "255");
  range->SetChannel(0);
  EXPECT_EQ(high->GetValue(), "254");

  // A level typed without Return still counts at OK.
  high->ChangeValue("200");
  const int lowLevel = range->Low(0);
  range->Accept();
  Pump();
  ASSERT_EQ(w->Classes().size(), 1u);
  EXPECT_EQ(w->Classes()[0].param.range, (CountRange{0, 255, 0, 255, lowLevel, 200}));
}

// On a 48-bit picture the boxes take five digits and the levels reach 65535.
TEST_F(AutoCountWindowTest, RangeDialogLevelBoxesOnDeepPictures) {
  ImageViewWindow* v = nullptr;
  AutoCountWindow* w = CountWindowOn(Fixture(48), &v);
  ASSERT_NE(w, nullptr);
  auto* range = NewClassDialog<CountRangeDialog>(w, kMethodRgbHistogram);
  ASSERT_NE(range, nullptr);
  ASSERT_EQ(range->Channel(), 0);
  EXPECT_EQ(range->LevelSpin(true)->GetMax(), 65535);
  EXPECT_EQ(range->LevelEdit(true)->GetValue(), "65280") << "the brightest blue, 255 x 256";
  TypeInto(range->LevelEdit(true), "700000", true);
  EXPECT_EQ(range->High(0), 65535) << "70000 of five digits, cut to the range";
  EXPECT_EQ(range->LevelEdit(true)->GetValue(), "65535");
  range->Cancel();
  Pump();
}

// Every text the method dialogs show comes from the catalog: no raw "ids_" key in a
// caption, label or list, in either mode of the range dialog.
TEST_F(AutoCountWindowTest, MethodDialogsShowNoRawTextKeys) {
  ImageViewWindow* v = nullptr;
  AutoCountWindow* w = CountWindowOn(Fixture(), &v);
  ASSERT_NE(w, nullptr);
  std::vector<wxString> texts;
  const std::function<void(wxWindow*)> collect = [&](wxWindow* window) {
    texts.push_back(window->GetLabel());
    if (auto* items = dynamic_cast<wxItemContainerImmutable*>(window))
      for (unsigned i = 0; i < items->GetCount(); ++i) texts.push_back(items->GetString(i));
    for (wxWindow* child : window->GetChildren()) collect(child);
  };
  for (const std::int32_t method : {kMethodWatershed, kMethodOtsuDark, kMethodOtsuBright, kMethodColourCube,
                                    kMethodRgbHistogram, kMethodHsvHistogram}) {
    auto* dialog = NewClassDialog<CountMethodDialog>(w, method);
    ASSERT_NE(dialog, nullptr) << method;
    texts.clear();
    texts.push_back(dialog->GetTitle());
    collect(dialog);
    for (const wxString& text : texts) EXPECT_FALSE(text.StartsWith("ids_")) << method << ": " << text;
    if (method == kMethodHsvHistogram) {
      auto* channels = dynamic_cast<wxChoice*>(dialog->FindWindow(1106));
      ASSERT_NE(channels, nullptr);
      EXPECT_EQ(channels->GetStrings(), (wxArrayString(3, std::array<wxString, 3>{"Hue", "Saturation", "Value"}.data())));
    }
    dialog->Cancel();
    Pump();
  }
}

// The colour cube's pick buttons show pipettes (plus and minus) at the small-icon size; the
// tolerance boxes take three typed digits and have arrows from 0 to 255, while a deep
// picture's larger tolerance shows whole.
TEST_F(AutoCountWindowTest, ColourCubePipettesAndToleranceArrows) {
  ImageViewWindow* v = nullptr;
  AutoCountWindow* w = CountWindowOn(Fixture(), &v);
  ASSERT_NE(w, nullptr);
  auto* cube = NewClassDialog<CountColourCubeDialog>(w, kMethodColourCube);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->FindWindow(1092), cube->PickButton(false));
  EXPECT_EQ(cube->FindWindow(1101), cube->PickButton(true));
  const wxBitmap plus = cube->PickButton(false)->GetBitmap();
  const wxBitmap minus = cube->PickButton(true)->GetBitmap();
  ASSERT_TRUE(plus.IsOk());
  ASSERT_TRUE(minus.IsOk());
  const int icon = wxSystemSettings::GetMetric(wxSYS_SMALLICON_X, cube);
  EXPECT_EQ(plus.GetWidth(), icon > 0 ? icon : cube->FromDIP(16));
  // The plus sign's upright stroke: green in the plus icon, nothing in the minus one.
  const wxImage p = plus.ConvertToImage(), m = minus.ConvertToImage();
  const int x = p.GetWidth() * 35 / 160, y = p.GetHeight() * 25 / 160;
  EXPECT_GT(p.GetGreen(x, y), p.GetRed(x, y) + 60);
  EXPECT_TRUE(!m.HasAlpha() || m.GetAlpha(x, y) < 40);

  for (int c = 0; c < 3; ++c) {
    wxSpinButton* spin = cube->ToleranceSpin(c);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->GetId(), (std::array<int, 3>{1149, 1167, 1448})[static_cast<std::size_t>(c)]);
    EXPECT_EQ(spin->GetMax(), 255);
    EXPECT_EQ(spin->GetValue(), 10);
  }
  std::vector<wxString> told;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    told.push_back(r.text);
    return wxOK;
  });
  Arrow(cube->ToleranceSpin(1), 11);
  EXPECT_EQ(cube->ToleranceEdit(1)->GetValue(), "11");
  EXPECT_EQ(cube->Tolerances(), (std::array<std::int32_t, 3>{10, 11, 10}));
  TypeInto(cube->ToleranceEdit(2), "1234", false);
  EXPECT_EQ(cube->ToleranceEdit(2)->GetValue(), "123");
  EXPECT_EQ(cube->Tolerances()[2], 123);
  EXPECT_EQ(cube->ToleranceSpin(2)->GetValue(), 123) << "the arrows step from the typed number";
  EXPECT_TRUE(told.empty()) << "typing over the number is no emptied box: " << (told.empty() ? wxString() : told[0]);
  v->Counting().pickedColour({250, 3, 128});
  ASSERT_EQ(cube->Cubes().size(), 1u);
  EXPECT_EQ(cube->Cubes()[0], (CountCube{{240, 255, 0, 14, 5, 251}, 0}));
  cube->Cancel();
  Pump();

  ImageViewWindow* deep = nullptr;
  AutoCountWindow* dw = CountWindowOn(Fixture(48), &deep);
  ASSERT_NE(dw, nullptr);
  cube = NewClassDialog<CountColourCubeDialog>(dw, kMethodColourCube);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->ToleranceEdit(0)->GetValue(), "2560") << "not cut to three digits";
  EXPECT_EQ(cube->Tolerances(), (std::array<std::int32_t, 3>{2560, 2560, 2560}));
  EXPECT_EQ(cube->ToleranceSpin(0)->GetValue(), 255);
  cube->Cancel();
  Pump();
}

// The count window of another view closes this view's count window with its method dialog:
// the view lets go of their hooks at once (a click no longer reaches a dialog that is
// gone), and its count opens again later; closing the views afterwards is safe.
TEST_F(AutoCountWindowTest, AnotherViewsCountReleasesThisViewsHooks) {
  ImageViewWindow* first = nullptr;
  AutoCountWindow* w = CountWindowOn(Fixture(), &first);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(NewClassDialog<CountColourCubeDialog>(w, kMethodColourCube), nullptr);
  ASSERT_TRUE(first->Counting().colourPick);
  ImageViewWindow* second = Open(Fixture(48));
  ASSERT_NE(second, nullptr);
  ASSERT_NE(AutoCountWindow::Open(*second), nullptr);
  const view::ImageViewWindow::CountHooks& hooks = first->Counting();
  EXPECT_FALSE(hooks.dialogOpen);
  EXPECT_FALSE(hooks.closeAutomatic);
  EXPECT_FALSE(hooks.colourPick);
  EXPECT_FALSE(hooks.pickedColour);
  EXPECT_FALSE(hooks.pixelColour);
  Pump();
  MouseOnPicture(first, wxEVT_LEFT_DOWN, {7, 7});
  MouseOnPicture(first, wxEVT_LEFT_UP, {7, 7});
  MouseOnPicture(first, wxEVT_MOTION, {8, 8});
  Pump();
  EXPECT_TRUE(first->Counting().classes.empty());
  EXPECT_NE(AutoCountWindow::Open(*first), nullptr) << "the first view counts again";
  Pump();
  EXPECT_FALSE(second->Counting().dialogOpen);
}

// The colour cube's pick averages over 1 x 1, 3 x 3 or 5 x 5 pixels as chosen; the choice
// is remembered at once.
TEST_F(AutoCountWindowTest, ColourCubePickAveraging) {
  context_.profile->WriteInt("CountColorCubeDlg", "average", 7);
  ImageViewWindow* v = Open(Fixture());
  ASSERT_NE(v, nullptr);
  AutoCountWindow* w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);
  auto* cube = dynamic_cast<CountColourCubeDialog*>(w->OpenMethodDialog(kMethodColourCube, -1));
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->AveragingChoice()->GetSelection(), 2) << "a stored 7 is 5*5";
  const auto pickAt = [&](IntPoint at) {
    MouseOnPicture(v, wxEVT_LEFT_DOWN, at);
    MouseOnPicture(v, wxEVT_LEFT_UP, at);
    Pump();
    return cube->Cubes().back().range;
  };
  // At the dark square's corner (5, 5): 5 x 5 holds 9 dark pixels of 25, (9 x 20 + 16 x 255)
  // / 25 = 170; 3 x 3 holds 4 of 9, 151; the pixel itself is 20. Tolerance 10.
  EXPECT_EQ(pickAt({5, 5}), (CountRange{160, 180, 160, 180, 160, 180}));
  cube->SetAveraging(1);
  EXPECT_EQ(context_.profile->GetInt("CountColorCubeDlg", "average", -1), 1);
  EXPECT_EQ(pickAt({5, 5}), (CountRange{141, 161, 141, 161, 141, 161}));
  cube->SetAveraging(0);
  EXPECT_EQ(pickAt({5, 5}), (CountRange{10, 30, 10, 30, 10, 30}));
  cube->Cancel();
  Pump();
}

// Presets of the method dialogs and the manager all count dialogs share.
TEST_F(AutoCountWindowTest, MethodPresetsAndTheManager) {
  ImageViewWindow* v = Open(Fixture());
  ASSERT_NE(v, nullptr);
  AutoCountWindow* w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);
  auto* otsu = dynamic_cast<CountOtsuDialog*>(w->OpenMethodDialog(kMethodWatershed, -1));
  ASSERT_NE(otsu, nullptr);
  otsu->CategoryEdit()->SetValue("round");
  ASSERT_TRUE(otsu->SavePreset(u"p1"));
  otsu->Cancel();
  Pump();
  EXPECT_TRUE(context_.profile->GetBinary("CountOtsuDlg", "preset1").has_value());
  // A preset saved under watershed loads into an Otsu-dark dialog, which stays Otsu dark.
  otsu = dynamic_cast<CountOtsuDialog*>(w->OpenMethodDialog(kMethodOtsuDark, -1));
  ASSERT_NE(otsu, nullptr);
  ASSERT_EQ(otsu->Presets().size(), 1u);
  otsu->LoadPreset(0);
  EXPECT_EQ(otsu->CategoryEdit()->GetValue(), "round") << "the category, not the preset's name";
  otsu->Accept();
  Pump();
  ASSERT_EQ(w->Classes().size(), 1u);
  EXPECT_EQ(w->Classes()[0].param.method, kMethodOtsuDark);
  EXPECT_EQ(w->Classes()[0].category, u"round");

  // The class-list presets through the manager: export, a damaged import, a good import.
  ASSERT_TRUE(w->SavePreset("a"));
  ASSERT_TRUE(w->SavePreset("b"));
  std::vector<wxString> told;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    told.push_back(r.text);
    return wxOK;
  });
  const auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  PresetList<CountAutoSave> list(w->Presets(), kAutoPresetExtension, &CountAutoPresetsToBlob, &CountAutoPresetsFromBlob,
                                 &StoreCountAutoPresets);
  {
    CountPresetManager manager(w, list, context_.profile.get());
    const auto file = folder_.path() / "two.capst";
    ASSERT_TRUE(manager.ExportTo(wxString::FromUTF8(file.string())));
    const std::vector<std::uint8_t> bytes = read(file);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 12), std::string(".\0c\0a\0p\0s\0t\0", 12));
    EXPECT_EQ(CountAutoPresetsFromBlob(std::span(bytes).subspan(12)), w->Presets());

    manager.Remove(0);
    EXPECT_EQ(manager.List()->GetItemCount(), 1);
    manager.Rename(0, u"renamed");
    EXPECT_EQ(manager.List()->GetItemText(0, 1), "renamed");

    std::vector<std::uint8_t> damaged = bytes;
    damaged[40] ^= 1;
    const auto bad = folder_.path() / "bad.capst";
    std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    EXPECT_FALSE(manager.ImportFrom(wxString::FromUTF8(bad.string())));
    EXPECT_EQ(told, std::vector<wxString>{ui::UiText("ids_errfileformat")});
    EXPECT_EQ(list.Size(), 1u) << "a damaged file changes nothing";
    EXPECT_FALSE(manager.ImportFrom(wxString::FromUTF8((folder_.path() / "missing.capst").string())));
    EXPECT_EQ(told.back(), ui::UiText("ids_erropenfile"));

    EXPECT_TRUE(manager.ImportFrom(wxString::FromUTF8(file.string())));
    EXPECT_EQ(list.Size(), 2u) << "the file's list replaces the dialog's";
    manager.Rename(1, u"second");
    manager.Accept();
  }
  w->ReloadPresets();
  ASSERT_EQ(w->Presets().size(), 2u);
  EXPECT_EQ(w->Presets()[1].name, u"second") << "OK stored the managed list";

  // The options dialog keeps presets of a colour with its options.
  {
    CountOptions limits;
    limits.minAreaText = u"50";
    limits.minArea = 50;
    CountOptionsDialog options(w, 0x00FF00, limits, context_.profile.get());
    ASSERT_TRUE(options.SavePreset(u"fifty"));
    options.Edit(0)->SetValue("7x");
    EXPECT_FALSE(options.SavePreset(u"bad")) << "a limit that does not read is not saved";
    EXPECT_EQ(options.Presets().size(), 1u);
  }
  {
    CountOptionsDialog options(w, 255, CountOptions{}, context_.profile.get());
    ASSERT_EQ(options.Presets().size(), 1u) << "read back from the profile";
    options.LoadPreset(0);
    ASSERT_TRUE(options.ReadOptions());
    EXPECT_EQ(options.ObjectColour(), 0x00FF00u);
    EXPECT_EQ(options.Options().minArea, 50);
    EXPECT_EQ(options.Edit(0)->GetValue(), "50");
  }

  // Preset names: trimmed, 63 characters at most, unique except for the preset's own.
  const std::vector<std::u16string> names = {u"a", u"b"};
  EXPECT_EQ(AcceptCountPresetName("  c ", u"", names), u"c");
  EXPECT_EQ(AcceptCountPresetName("b", u"", names), std::nullopt);
  EXPECT_EQ(AcceptCountPresetName("b", u"b", names), u"b");
  EXPECT_EQ(AcceptCountPresetName("   ", u"", names), std::nullopt);
  EXPECT_EQ(AcceptCountPresetName(wxString('y', 70), u"", names)->size(), 63u);
}

// The ROI switch: off, the count takes the whole picture whatever is selected; on, only
// the rectangle, and with none the view goes to image selection. The exports read back.
TEST_F(AutoCountWindowTest, ResultPaneRoiSwitchAndExports) {
  ImageViewWindow* v = Open(Fixture());
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->IsActiveView());
  // The pane is made when first shown, after its view became active: it shows that view.
  auto* holder = new wxFrame(nullptr, wxID_ANY, "pane", wxDefaultPosition, wxSize(700, 300));
  auto* pane = new CountResultPane(holder, context_);
  holder->Show();
  EXPECT_EQ(pane->BoundView(), v);
  AutoCountWindow* w = AutoCountWindow::Open(*v);
  ASSERT_NE(w, nullptr);
  w->AddClass(kMethodOtsuDark);
  w->RenameClass(0, "dark");
  w->AddClass(kMethodOtsuBright);
  w->SetEnabled(1, false);
  Pump();

  EXPECT_FALSE(v->Counting().roiSwitch) << "off at first";
  v->SetRoi(view::FloatRect{0, 0, 15, 15});
  Pump();
  EXPECT_EQ(Areas(v), (std::vector<double>{25, 30, 72})) << "the switch is off";
  pane->SetRoiSwitch(true);
  Pump();
  EXPECT_EQ(Areas(v), (std::vector<double>{25}));
  v->SetMouseMode(view::MouseMode::Track);
  v->SetRoi(std::nullopt);
  Pump();
  EXPECT_EQ(Areas(v), (std::vector<double>{25, 30, 72}));
  EXPECT_EQ(v->GetMouseMode(), view::MouseMode::ImageSelect) << "so that the rectangle can be drawn";
  pane->SetRoiSwitch(false);
  Pump();

  // By category: the count is a number, the empty class's statistics stay empty.
  pane->SetByObject(false);
  const auto book = folder_.path() / "count.xlsx";
  ASSERT_TRUE(pane->ExportWorkbook(book.string()));
  const office::Workbook read = office::Workbook::Open(book.string());
  EXPECT_EQ(read.GetCell(0, {0, 0}), ui::UiText("ids_cate").utf8_string());
  EXPECT_EQ(read.GetCell(0, {1, 0}), ui::UiText("ids_count").utf8_string());
  EXPECT_EQ(read.GetCell(0, {0, 1}), "dark");
  EXPECT_EQ(read.GetCell(0, {1, 1}), "3");
  EXPECT_EQ(read.GetCell(0, {2, 1}), "100.00");
  EXPECT_EQ(read.GetCell(0, {5, 1}), "42.33");
  EXPECT_EQ(read.GetCell(0, {1, 2}), "0");
  EXPECT_EQ(read.GetCell(0, {3, 2}), "") << "no statistics without objects";
  const std::string sheet = office::Package::FromFile(book.string()).Get("xl/worksheets/sheet1.xml");
  const std::size_t b2 = sheet.find("r=\"B2\"");
  ASSERT_NE(b2, std::string::npos);
  const std::string b2Cell = sheet.substr(b2, sheet.find("</c>", b2) - b2);
  EXPECT_EQ(b2Cell.find("t=\""), std::string::npos) << "a number, not a text: " << b2Cell;
  // The view's picture below the table: two data rows, a free row, the picture from row 5.
  const office::Package package = office::Package::FromFile(book.string());
  ASSERT_TRUE(package.Has("xl/drawings/drawing1.xml"));
  ASSERT_TRUE(package.Has("xl/media/image1.png"));
  const std::string& png = package.Get("xl/media/image1.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  const auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
  };
  EXPECT_EQ(be32(16), 60u) << "the image's width";
  EXPECT_EQ(be32(20), 40u) << "the image's height";
  pugi::xml_document drawing;
  const std::string& drawingXml = package.Get("xl/drawings/drawing1.xml");
  ASSERT_TRUE(drawing.load_buffer(drawingXml.data(), drawingXml.size()));
  const pugi::xml_node from = drawing.child("xdr:wsDr").first_child().child("xdr:from");
  ASSERT_TRUE(from);
  EXPECT_STREQ(from.child_value("xdr:row"), "4");
  EXPECT_STREQ(from.child_value("xdr:col"), "0");
  EXPECT_NE(package.Get("xl/worksheets/sheet1.xml").find("<drawing "), std::string::npos);

  // By object: no id column; the clipboard has the same table, tab-separated.
  pane->SetByObject(true);
  ASSERT_TRUE(pane->ExportWorkbook(book.string()));
  const office::Workbook objects = office::Workbook::Open(book.string());
  EXPECT_EQ(objects.GetCell(0, {0, 0}), ui::UiText("ids_cate").utf8_string());
  EXPECT_EQ(objects.GetCell(0, {1, 1}), "(7.00, 7.00)");
  EXPECT_EQ(objects.GetCell(0, {3, 3}), "72.00");
  EXPECT_EQ(objects.GetCell(0, {0, 4}), "") << "no total rows";
  // Each column as wide as its longest text, "n characters" written as the sheet's n +
  // 0.7109375: A "Category" 8, B "(24.50, 11.00)" 14, C "Perimeter" 9, D "72.00" 5,
  // E "Percent" 7, F "Mean Intensity" 14; G to J hold nothing and keep their width.
  pugi::xml_document fitted;
  const std::string fittedXml = office::Package::FromFile(book.string()).Get("xl/worksheets/sheet1.xml");
  ASSERT_TRUE(fitted.load_buffer(fittedXml.data(), fittedXml.size()));
  std::map<int, double> widths;
  for (pugi::xml_node col : fitted.child("worksheet").child("cols").children("col"))
    widths[col.attribute("min").as_int()] = col.attribute("width").as_double();
  EXPECT_EQ(widths, (std::map<int, double>{
                        {1, 8.7109375}, {2, 14.7109375}, {3, 9.7109375}, {4, 5.7109375}, {5, 7.7109375}, {6, 14.7109375}}));
  const std::string text = CountClipboardText(pane->TableInput(), pane->ExportHeadings());
  EXPECT_EQ(text.substr(text.find("\r\n") + 2, text.find("\r\n", text.find("\r\n") + 2) - text.find("\r\n") - 2),
            "dark\t(7.00, 7.00)\t16.00\t25.00\t1.04\t20.00");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << "headings and three objects";
  holder->Destroy();
  Pump();
}

}  // namespace
}  // namespace lumavist::count
