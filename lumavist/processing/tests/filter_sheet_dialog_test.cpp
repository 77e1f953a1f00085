// The Filters sheet as a user meets it: the page it opens on, the morphology page on a
// colour image, Apply Now and Undo with the button's state, the preview showing the filtered
// sample, a refused number, Enter in a field (OK, but not on the morphology page), the
// kernel delete question, and the kernel editor's grid.
#include <gtest/gtest.h>

#include <functional>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "kernel_fixtures.h"
#include "processing/filter_kernels.h"
#include "processing/filter_sheet_dialog.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_pump.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace {

using namespace kerneltest;
using namespace lumavist;
using namespace lumavist::processing;

class FilterSheetWindow : public ::testing::Test {
 protected:
  void SetUp() override { frame_ = new wxFrame(nullptr, wxID_ANY, "host"); }
  void TearDown() override { frame_->Destroy(); }
  FilterSheetTarget Target() {
    return {&image_, [this] { ++redraws_; }, [this](const wxString&) { steps_.push_back(BlockBytes(image_)); },
            [this] {
              steps_.pop_back();
              const auto& back = steps_.empty() ? opened_ : steps_.back();
              image_ = PackedDib::CopyOf(back.data(), back.size());
            }};
  }
  void Store(const char* sub, const char* name, std::int32_t v) { FilterSettingsStore(key_).Write(sub, name, v); }

  testsupport::TempDir dir_{"filter-sheet-window"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", dir_.path().string()};
  std::string key_ = "SOFTWARE\\Company\\App\\pddll";
  wxFrame* frame_ = nullptr;
  PackedDib image_ = NumberedImage(40, 30, 24);
  std::vector<std::uint8_t> opened_ = BlockBytes(image_);
  std::vector<std::vector<std::uint8_t>> steps_;
  int redraws_ = 0;
};

TEST_F(FilterSheetWindow, ColourImageOpensTheMorphologyPageOnErode) {
  Store(kShareData, "CurrentPage", 2);
  Store(kMorphologicalPage, "FilterType", 8);  // Thinning: 8 bits only
  FilterSheetModel model(Target(), key_, dir_.path());
  FilterSheetDialog sheet(frame_, model);
  EXPECT_EQ(sheet.GetTitle(), ui::UiText("ids_pdfilters"));
  EXPECT_EQ(sheet.ActivePage(), 2);
  auto& filters = sheet.Page(2)->Filters();
  ASSERT_EQ(filters.size(), 10u);
  EXPECT_TRUE(filters[0]->GetValue());
  for (std::size_t i = 6; i < 10; ++i) EXPECT_FALSE(filters[i]->IsEnabled()) << i;
  EXPECT_TRUE(filters[5]->IsEnabled());
  EXPECT_EQ(model.morphology.filterType, 0);
  EXPECT_FALSE(sheet.UndoEnabled());
}

TEST_F(FilterSheetWindow, ApplyNowAndUndoFollowTheSteps) {
  Store(kShareData, "CurrentPage", 1);
  Store(kEdgePage, "FilterType", 3);  // Laplace 3 x 3
  FilterSheetModel model(Target(), key_, dir_.path());
  FilterSheetDialog sheet(frame_, model);
  ASSERT_EQ(sheet.ActivePage(), 1);
  sheet.PressApply();
  PackedDib once = NumberedImage(40, 30, 24);
  // The page saved its values before applying: on first use the full filter (strength 10).
  DibConvolve(once, *BuiltInKernel(u"laplace 3x3"), 1, 10);
  EXPECT_EQ(BlockBytes(image_), BlockBytes(once));
  EXPECT_TRUE(sheet.UndoEnabled());
  sheet.PressApply();
  EXPECT_EQ(model.AppliedCount(), 2);
  sheet.PressUndo();
  EXPECT_EQ(model.AppliedCount(), 1);
  EXPECT_TRUE(sheet.UndoEnabled());
  EXPECT_EQ(BlockBytes(image_), BlockBytes(once));
  sheet.PressUndo();
  EXPECT_FALSE(sheet.UndoEnabled());
  EXPECT_EQ(BlockBytes(image_), opened_);
  // Switching pages stores the new current page; OK applies that page once more.
  sheet.SelectPage(0);
  EXPECT_EQ(FilterSettingsStore(key_).Read(kShareData, "CurrentPage"), 0);
  sheet.PressOk();
  EXPECT_EQ(model.AppliedCount(), 1);
  EXPECT_EQ(sheet.GetReturnCode(), wxID_OK);
}

TEST_F(FilterSheetWindow, PreviewShowsTheFilteredSampleAndRefusesBadNumbers) {
  Store(kShareData, "CurrentPage", 1);
  Store(kEdgePage, "FilterType", 0);  // Sobel
  FilterSheetModel model(Target(), key_, dir_.path());
  FilterSheetDialog sheet(frame_, model);
  sheet.Show();
  sheet.Page(1)->Preview()->Refresh();
  sheet.Page(1)->Preview()->Update();
  for (int i = 0; i < 20; ++i) wxYield();
  PackedDib expected = NumberedImage(40, 30, 24);
  DibSobel(expected);
  // The sample is the whole (smaller) image, filtered; the view's image is untouched.
  EXPECT_EQ(BlockBytes(image_), opened_);
  const wxImage& shown = sheet.Page(1)->Preview()->Shown();
  ASSERT_TRUE(shown.IsOk());
  ASSERT_EQ(shown.GetWidth(), 40);
  for (const auto& [x, y] : {std::pair{0, 0}, {5, 7}, {39, 29}}) {
    const Rgb want = ColourAt(expected, x, y);
    EXPECT_EQ(shown.GetRed(x, y), want[0]);
    EXPECT_EQ(shown.GetGreen(x, y), want[1]);
    EXPECT_EQ(shown.GetBlue(x, y), want[2]);
  }
  // Typing 12 into Passes: the range message, Passes stays.
  wxString said;
  ui::ScopedMessageBoxHook hook([&said](const ui::MessageBoxRequest& r) {
    said = r.text;
    return wxOK;
  });
  wxSpinCtrl* passes = nullptr;
  for (wxWindow* w : sheet.Page(1)->GetChildren())
    for (wxWindow* c : w->GetChildren())
      if (auto* s = dynamic_cast<wxSpinCtrl*>(c); s && !passes) passes = s;
  ASSERT_NE(passes, nullptr);
  wxCommandEvent typed(wxEVT_TEXT, passes->GetId());
  typed.SetEventObject(passes);
  typed.SetString("12");
  passes->GetEventHandler()->ProcessEvent(typed);
  EXPECT_EQ(said, wxString::Format(ui::UiText("ids_intminmax"), 1, 10));
  EXPECT_EQ(model.edge.shared.passes, 1);
  sheet.Hide();
}

// The first window of type T under `root`, depth first.
template <class T>
T* FindChild(wxWindow* root, const std::function<bool(T*)>& match = {}) {
  for (wxWindow* child : root->GetChildren()) {
    if (auto* t = dynamic_cast<T*>(child); t && (!match || match(t))) return t;
    if (T* deeper = FindChild<T>(child, match)) return deeper;
  }
  return nullptr;
}

TEST_F(FilterSheetWindow, EnterInAFieldIsOkExceptOnTheMorphologyPage) {
  Store(kShareData, "CurrentPage", 2);
  FilterSheetModel model(Target(), key_, dir_.path());
  FilterSheetDialog sheet(frame_, model);
  const auto pressEnter = [](wxSpinCtrl* field) {
    // The field hands Enter to its own handlers instead of the toolkit's default button.
    ASSERT_TRUE(field->HasFlag(wxTE_PROCESS_ENTER));
    wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
    enter.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(enter);
  };
  ASSERT_EQ(sheet.ActivePage(), 2);
  wxSpinCtrl* morphologyField = FindChild<wxSpinCtrl>(sheet.Page(2));
  ASSERT_NE(morphologyField, nullptr);
  pressEnter(morphologyField);
  // Consumed: nothing applied, the sheet still open.
  EXPECT_EQ(model.AppliedCount(), 0);
  EXPECT_EQ(sheet.GetReturnCode(), 0);
  EXPECT_EQ(BlockBytes(image_), opened_);

  Store(kEdgePage, "FilterType", 3);
  sheet.SelectPage(1);
  pressEnter(FindChild<wxSpinCtrl>(sheet.Page(1)));
  EXPECT_EQ(model.AppliedCount(), 1);
  EXPECT_EQ(sheet.GetReturnCode(), wxID_OK);
}

TEST_F(FilterSheetWindow, KernelDeleteAsksAboutTheKernel) {
  Store(kShareData, "CurrentPage", 3);
  FilterSheetModel model(Target(), key_, dir_.path());
  FilterSheetDialog sheet(frame_, model);
  ASSERT_EQ(sheet.ActivePage(), 3);
  wxListBox* list = FindChild<wxListBox>(sheet.Page(3));
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->GetCount(), 0u);
  list->SetSelection(0);
  wxCommandEvent chosen(wxEVT_LISTBOX, list->GetId());
  chosen.SetEventObject(list);
  chosen.SetInt(0);
  list->GetEventHandler()->ProcessEvent(chosen);
  const unsigned before = list->GetCount();
  std::vector<wxString> asked;
  ui::ScopedMessageBoxHook hook([&asked](const ui::MessageBoxRequest& r) {
    asked.push_back(r.text);
    return wxNO;
  });
  wxButton* remove = FindChild<wxButton>(sheet.Page(3), [](wxButton* b) { return b->GetLabel() == "Delete"; });
  ASSERT_NE(remove, nullptr);
  wxCommandEvent click(wxEVT_BUTTON, remove->GetId());
  click.SetEventObject(remove);
  remove->GetEventHandler()->ProcessEvent(click);
  // Its own question (the shared one speaks of a file's frames); No keeps the kernel.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], ui::UiText("ids_pddeletekernel"));
  EXPECT_NE(asked[0], ui::UiText("ids_pddeletesure"));
  EXPECT_NE(asked[0].Lower().Find("kernel"), wxNOT_FOUND);
  EXPECT_EQ(list->GetCount(), before);
}

TEST_F(FilterSheetWindow, KernelEditorShowsTheRecordAndHandsBackTheForm) {
  std::optional<std::pair<KernelEditorForm, bool>> stored;
  KernelEditorDialog editor(frame_, KernelEditorForm::FromRecord(*BuiltInKernel(u"sculpt ")), false,
                            [&stored](const KernelEditorForm& f, bool modified) {
                              stored.emplace(f, modified);
                              return true;
                            });
  EXPECT_EQ(editor.CellEdit(0, 0)->GetValue(), "-1");
  EXPECT_EQ(editor.CellEdit(2, 2)->GetValue(), "1");
  EXPECT_EQ(editor.CellEdit(1, 1)->GetValue(), "0");
  editor.PressOk();
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->second);
  EXPECT_EQ(stored->first.ToRecord(false).offsets, BuiltInKernel(u"sculpt ")->offsets);
  EXPECT_EQ(stored->first.boost, 128);
  // A new size: the grid follows with the anchor in its middle; typing marks the entry.
  editor.SetSize(5, 3);
  ASSERT_NE(editor.CellEdit(4, 2), nullptr);
  EXPECT_EQ(editor.CellEdit(5, 0), nullptr);
  editor.CellEdit(4, 0)->SetValue("7");
  editor.PressOk();
  EXPECT_TRUE(stored->second);
  EXPECT_EQ(stored->first.anchorX, 2);
  EXPECT_EQ(stored->first.anchorY, 1);
  const KERNAL k = stored->first.ToRecord(false);
  EXPECT_EQ(k.offsets, (std::vector<KernelOffset>{{2, 1}}));
  EXPECT_EQ(k.weights, std::vector<std::int32_t>{7});
}

}  // namespace

// First use as a person meets it: nothing stored, the sheet shown, Gauss and 7 x 7 clicked,
// Apply Now clicked, all through the X server. The image gets the full filter, not a tenth.
class FilterSheetClicks : public FilterSheetWindow {
 protected:
  // A yield every 5 ms, none from inside another; the test checks what it waited for.
  static testsupport::PumpOptions Loop(int rounds) {
    return {.rounds = rounds, .onlyIfNeeded = true, .nap = std::chrono::milliseconds(5)};
  }
  static void Pump(const std::function<bool()>& done) { testsupport::PumpFor(std::chrono::seconds(10), Loop(1), done); }
  static void Click(wxWindow* w) {
    ASSERT_NE(w, nullptr);
    wxUIActionSimulator input;
    const wxRect r = w->GetScreenRect();
    // Radio buttons take the click on their indicator, at the left end.
    input.MouseMove(wxPoint(r.x + std::min(8, r.width / 2), r.y + r.height / 2));
    testsupport::Pump(Loop(20));  // the pointer's arrival
    input.MouseClick();
  }
};

TEST_F(FilterSheetClicks, FirstGaussIsTheFullFilter) {
  image_ = NumberedImage(120, 90, 24);
  opened_ = BlockBytes(image_);
  FilterSheetModel model(Target(), key_, dir_.path());
  FilterSheetDialog sheet(frame_, model);
  sheet.Show();
  Pump([&] { return sheet.IsShownOnScreen(); });
  ASSERT_EQ(sheet.ActivePage(), 0) << "a first opening shows Image Enhance";
  auto* page = sheet.Page(0);
  Click(page->Filters()[2]);
  Pump([&] { return page->Filters()[2]->GetValue(); });
  ASSERT_TRUE(page->Filters()[2]->GetValue()) << "the click on Gauss did not reach it";
  auto* seven = dynamic_cast<wxRadioButton*>(wxWindow::FindWindowByLabel("7 x 7", page));
  Click(seven);
  Pump([&] { return seven->GetValue(); });
  ASSERT_TRUE(seven->GetValue()) << "the click on 7 x 7 did not reach it";
  Click(sheet.FindWindow(wxID_APPLY));
  Pump([&] { return model.AppliedCount() == 1; });
  ASSERT_EQ(model.AppliedCount(), 1) << "the click on Apply Now did not apply";

  PackedDib full = NumberedImage(120, 90, 24);
  DibConvolve(full, *BuiltInKernel(u"gauss 7x7"), 1, 10);
  PackedDib tenth = NumberedImage(120, 90, 24);
  DibConvolve(tenth, *BuiltInKernel(u"gauss 7x7"), 1, 1);
  ASSERT_NE(BlockBytes(full), BlockBytes(tenth));
  EXPECT_EQ(BlockBytes(image_), BlockBytes(full));
  EXPECT_EQ(FilterSettingsStore(key_).Read(kShareData, "Strength"), 10) << "the sheet stores what it showed";
  sheet.Hide();
}
