// Measuring as a user does it in the main frame, with clicks and keys through the X server:
// objects entered each way saved, closed and opened again; the options sheet's pages picked
// in its list and applied on OK; the line profile of a line drawn and selected. Run under Xvfb.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <quessel/quessel.h>

#include "frames/child_frame.h"
#include "main_frame_fixture.h"
#include "mainframe/program_panes.h"
#include "measure/column_layout.h"
#include "measure/dialogs/options_sheet.h"
#include "measure/poly.h"
#include "measure/measurement_blob.h"
#include "measure/panes/measure_panes.h"
#include "measure/point.h"
#include "measure/value_texts.h"
#include "processing/graph_dialogs.h"
#include "shell/command_ids.h"
#include "testsupport/clipboard_lock.h"
#include "testsupport/user_input.h"
#include "ui/message_box.h"
#include "view/image_view_window.h"
#include "modal_steps.h"
#include "picture_points.h"
#include "window_answerers.h"

namespace lumavist::mainframe {
namespace {

constexpr int kCmdPointTool = 30852, kCmdLineTool = 31017, kCmdObjectSelect = 30864, kCmdProfile = 30916;
constexpr int kCmdFirstObjectType = 32000;

// The middle of a list entry of the options sheet's page list, on the screen.
wxPoint PageEntry(wxListView* list, long item) {
  wxRect r;
  list->GetItemRect(item, r);
  return list->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
}

// The options sheet while it runs modally, or null.
measure::MeasureOptionsSheet* OpenSheet() {
  for (wxWindow* w : wxTopLevelWindows)
    if (auto* s = dynamic_cast<measure::MeasureOptionsSheet*>(w); s && s->IsModal() && s->IsShown()) return s;
  return nullptr;
}

// A control of the open sheet's Measurement List page (ids repeat across pages).
template <typename T>
T* ListPageControl(int id) {
  measure::MeasureOptionsSheet* sheet = OpenSheet();
  return sheet ? dynamic_cast<T*>(sheet->GetBookCtrl()->GetPage(measure::kPageMeasureList)->FindWindow(id)) : nullptr;
}

class MeasureUserPaths : public MainFrameFixture {
 protected:
  MeasureUserPaths() : MainFrameFixture("measure-user-paths", "Software\\Varnoth\\UserPathsTest\\UserPathsTest") {}
  void SetUp() override {
    MainFrameFixture::SetUp();
    measure::RegisterPointKind(context_.measure.session);
    measure::RegisterPolyKind(context_.measure.session);
    panes_.measurement = &context_.measure.session;
    panes_.measureState = &context_.measure;
    panes_.tips = &context_.shared.toolTips;
    saveAs_ = std::make_shared<ScriptedSaveAs>();
    context_.view.saveAsDialog = saveAs_;
    MainFrameSetup setup = FrameSetup(false);
    setup.paneFactory = &panes_;
    ASSERT_NE(OpenFrame(std::move(setup), wxSize(1100, 760)), nullptr);
  }
  void TearDown() override {
    context_.closing.promptSaveAnswer = view::SaveAnswer::No;
    MainFrameFixture::TearDown();
  }
  // An untitled 24-bit picture whose grey level rises by one per column.
  view::ImageViewWindow* OpenRamp() {
    image::BitmapInfoHeader h{};
    h.biSize = 40;
    h.biWidth = 160;
    h.biHeight = 120;
    h.biPlanes = 1;
    h.biBitCount = 24;
    image::PackedDib dib = image::NewPackedDib(h);
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x)
        std::memset(dib.Pixels() + static_cast<std::size_t>(y) * dib.Stride() + 3 * static_cast<std::size_t>(x), x, 3);
    auto* v = dynamic_cast<view::ImageViewWindow*>(frame_->OpenImageWindow(std::move(dib), wxString(), true, 0, true));
    Flush();
    return v;
  }
  frames::CImageFrame* Active() const { return dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild()); }
  // A left click at an image point of the view, through the X server.
  void ClickImage(view::ImageViewWindow* v, int x, int y) {
    ClickAt(PictureOnScreen(*v, x, y));
    Flush();
  }
  // Saves the active image window through Save As into `path`, closes it and opens the
  // file again; the reopened view, or null.
  view::ImageViewWindow* SaveCloseReopen(const std::filesystem::path& path) {
    frames::CImageFrame* window = Active();
    if (!window) return nullptr;
    viewfile::SaveAsChoice choice;
    choice.path = wxString::FromUTF8(path.string());
    saveAs_->choices.push_back(choice);
    Command(wxID_SAVE);
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    const std::size_t open = Pages();
    window->Close();
    Flush();
    EXPECT_EQ(Pages(), open - 1) << "the saved window asked before closing";
    frame_->OpenDocument(wxString::FromUTF8(path.string()));
    Flush();
    return Active() ? Active()->ImageView() : nullptr;
  }

  ProgramPanes panes_;
  std::shared_ptr<ScriptedSaveAs> saveAs_;
};

// Objects reach a picture by the drawing tools, by an object-to-object type, by Paste, by an
// imported measurement file and by Undo; whichever way, Save writes what the picture shows,
// and the file opened again shows the same objects and groups.
TEST_F(MeasureUserPaths, ObjectsEnteredEachWayAreSavedAndOpenAgain) {
  testsupport::HoldClipboardForThisProcess();
  context_.closing.promptSaveAnswer = view::SaveAnswer::No;  // a picture closed unsaved asks nothing
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return (r.style & wxYES_NO) ? wxNO : wxOK;
  });
  context_.measure.definitions.objectTypes = std::vector<measure::ObjectType>{{"t-1", {}, "Pair", {2, 2}, true}};
  const std::filesystem::path msm = folder_.path() / "three.msm";
  {
    measure::MeasurementSet marks(context_.measure.session, nullptr, nullptr);
    marks.AddLayer(u"marks");
    for (const measure::IPoint at : {measure::IPoint{20, 30}, measure::IPoint{40, 50}, measure::IPoint{60, 70}})
      marks.Layers()[0]->AddObject(std::make_unique<measure::Point>(at, 3));
    ASSERT_TRUE(measure::ExportMeasurementFile(marks, msm));
  }
  struct Case {
    const char* way;
    std::function<void(view::ImageViewWindow*)> enter;
    int objects;
    std::vector<std::size_t> groupSizes;  // of the first layer
  };
  const Case cases[] = {
      {"point tool",
       [&](view::ImageViewWindow* v) {
         Command(kCmdPointTool);
         ClickImage(v, 30, 40);
         ClickImage(v, 90, 60);
       },
       2,
       {}},
      {"object-to-object type of two points",
       [&](view::ImageViewWindow* v) {
         Command(kCmdFirstObjectType);
         ClickImage(v, 30, 40);
         ClickImage(v, 90, 60);
       },
       2,
       {2}},
      {"paste from another picture",
       [&](view::ImageViewWindow* v) {
         view::ImageViewWindow* source = OpenRamp();
         Command(kCmdPointTool);
         ClickImage(source, 25, 25);
         ClickImage(source, 50, 75);
         source->SelectAllCommand();
         Command(wxID_COPY);
         static_cast<frames::CImageFrame*>(source->GetParent()->GetParent())->Close();  // unsaved
         Flush();
         ASSERT_EQ(Active()->ImageView(), v);
         Command(wxID_PASTE);
       },
       2,
       {}},
      {"imported measurement file",
       [&](view::ImageViewWindow* v) { ASSERT_TRUE(v->ImportMeasurements(wxString::FromUTF8(msm.string()))); },
       3,
       {}},
      {"three points, the last taken back with Ctrl+Z",
       [&](view::ImageViewWindow* v) {
         Command(kCmdPointTool);
         ClickImage(v, 30, 40);
         ClickImage(v, 90, 60);
         ClickImage(v, 120, 20);
         testsupport::PressKeyOver(*v, 'Z', wxMOD_CONTROL);
         Flush();
       },
       2,
       {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    view::ImageViewWindow* v = OpenRamp();
    ASSERT_NE(v, nullptr);
    c.enter(v);
    ASSERT_EQ(v->Measurements().CountObjects(), c.objects) << "the objects did not reach the picture";
    view::ImageViewWindow* reopened = SaveCloseReopen(folder_.path() / ("entered" + std::to_string(++n) + ".tif"));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->Measurements().CountObjects(), c.objects);
    ASSERT_FALSE(reopened->Measurements().Layers().empty());
    std::vector<std::size_t> groups;
    for (const auto& g : reopened->Measurements().Layers()[0]->Groups()) groups.push_back(g->members.size());
    EXPECT_EQ(groups, c.groupSizes);
    Active()->Close();
    Flush();
  }
}

// The sheet is a list of pages: the Measurement List page picked with a click, Mean ticked
// and a column unticked together, OK. Both are applied, the measurement list takes the new
// columns, and the sheet opened again shows them.
TEST_F(MeasureUserPaths, OptionsSheetPagesPickedInItsListApplyOnOk) {
  measure::MeasurementPane* pane = panes_.MeasurementPane();
  ASSERT_NE(pane, nullptr);
  view::ImageViewWindow* v = OpenRamp();
  ASSERT_NE(v, nullptr);
  context_.measure.session.RefreshMeasurementPanes(v->Measurements().View());
  Flush();
  context_.measure.styles.columns = measure::DefaultColumnLayout(96);
  context_.measure.session.measureList->Rebuild();
  const auto columnTitles = [&] {
    std::vector<wxString> titles;
    wxListCtrl* list = pane->List();
    for (int i = 0; i < list->GetColumnCount(); ++i) {
      wxListItem item;
      item.SetMask(wxLIST_MASK_TEXT);
      list->GetColumn(i, item);
      titles.push_back(item.GetText());
    }
    return titles;
  };
  const std::vector<wxString> before = columnTitles();
  ASSERT_GE(before.size(), 3u);
  ASSERT_FALSE(context_.measure.styles.statistics[1]) << "Mean starts off";

  // The third row of the column list (the first two are fixed) and its title.
  const unsigned row = 2;
  wxString unticked;
  SettledOnScreen sheetSettled, meanSettled;
  ClickAgainIfMissed meanMissed;
  ModalSteps steps({
      [&] {
        measure::MeasureOptionsSheet* sheet = OpenSheet();
        if (!sheetSettled(sheet)) return false;
        auto* book = dynamic_cast<wxListbook*>(sheet->GetBookCtrl());
        EXPECT_NE(book, nullptr);
        if (!book) return false;
        ClickAt(PageEntry(book->GetListView(), measure::kPageMeasureList));
        return true;
      },
      [&] { return OpenSheet() && OpenSheet()->GetBookCtrl()->GetSelection() == measure::kPageMeasureList; },
      [&] {
        auto* mean = ListPageControl<wxCheckBox>(measure::kListMean);
        if (!meanSettled(mean)) return false;
        ClickAt(testsupport::ScreenCentre(*mean));
        return true;
      },
      [&] {
        auto* mean = ListPageControl<wxCheckBox>(measure::kListMean);
        if (mean->GetValue()) return true;
        meanMissed(mean, "the Mean check box");
        return false;
      },
      [&] {
        auto* columns = ListPageControl<wxCheckListBox>(measure::kListColumns);
        if (!columns || !columns->IsChecked(row)) return false;
        unticked = columns->GetString(row);
        // The row's check box is at its start; the rows have one height and the list is not
        // scrolled yet.
        const int h = columns->GetItemHeight();
        const wxPoint box(h / 2 + 2, static_cast<int>(row) * h + h / 2);
        EXPECT_EQ(columns->HitTest(box), static_cast<int>(row));
        ClickAt(columns->ClientToScreen(box));
        return true;
      },
      [&] { return !ListPageControl<wxCheckListBox>(measure::kListColumns)->IsChecked(row); },
      [&] {
        wxWindow* ok = OpenSheet()->FindWindow(wxID_OK);
        if (!ok) return false;
        ClickAt(testsupport::ScreenCentre(*ok));
        return true;
      },
      [&] { return OpenSheet() == nullptr; },
  });
  Command(kCmdMeasurementOptions);
  Flush();
  ASSERT_TRUE(steps.Done());
  ASSERT_EQ(steps.stuckAt, 0u) << "a step of the sheet never came true";
  EXPECT_TRUE(context_.measure.styles.statistics[1]) << "Mean was not applied";
  const std::vector<wxString> after = columnTitles();
  EXPECT_EQ(after.size() + 1, before.size()) << "the list kept its old columns";
  EXPECT_EQ(std::find(after.begin(), after.end(), unticked), after.end()) << unticked;

  // Opened again, the sheet shows what was applied.
  bool meanShown = false, columnShown = true;
  ModalSteps reopen({
      [&] {
        measure::MeasureOptionsSheet* sheet = OpenSheet();
        if (!sheet) return false;
        ClickAt(PageEntry(dynamic_cast<wxListbook*>(sheet->GetBookCtrl())->GetListView(), measure::kPageMeasureList));
        return true;
      },
      [&] {
        if (OpenSheet()->GetBookCtrl()->GetSelection() != measure::kPageMeasureList) return false;
        meanShown = ListPageControl<wxCheckBox>(measure::kListMean)->GetValue();
        columnShown = ListPageControl<wxCheckListBox>(measure::kListColumns)->IsChecked(row);
        OpenSheet()->EndModal(wxID_CANCEL);
        return true;
      },
  });
  Command(kCmdMeasurementOptions);
  Flush();
  ASSERT_EQ(reopen.stuckAt, 0u);
  EXPECT_TRUE(meanShown);
  EXPECT_FALSE(columnShown);
}

// Every control at or under `root` (itself left out): its kind and label, and where it is on
// the screen now.
struct ControlPlace {
  std::string name;
  wxRect rect;
};
std::map<const wxWindow*, ControlPlace> ControlsOnScreen(wxWindow* root) {
  std::map<const wxWindow*, ControlPlace> at;
  const std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
    for (wxWindow* child : w->GetChildren()) {
      at[child] = {wxString(child->GetClassInfo()->GetClassName()).utf8_string() + " \"" +
                       child->GetLabel().utf8_string() + "\"",
                   child->GetScreenRect()};
      walk(child);
    }
  };
  walk(root);
  return at;
}

// The Measurement List page picked in the sheet's list shows its controls where they stay: read
// the moment the page is shown and again once it was painted and the loop turned a few times
// more, every check box, the column list and the buttons stand where they were. A control that
// moves after it showed takes a click aimed at it somewhere else.
TEST_F(MeasureUserPaths, OptionsSheetListPageControlsStandStillOnceShown) {
  std::map<const wxWindow*, ControlPlace> atShow, later;
  bool shown = false;
  int paints = 0, turnsAfterPaint = 0;
  SettledOnScreen sheetSettled;
  ModalSteps steps({
      [&] {
        measure::MeasureOptionsSheet* sheet = OpenSheet();
        if (!sheetSettled(sheet)) return false;
        auto* book = dynamic_cast<wxListbook*>(sheet->GetBookCtrl());
        EXPECT_NE(book, nullptr);
        if (!book) return false;
        wxWindow* page = book->GetPage(measure::kPageMeasureList);
        EXPECT_FALSE(page->IsShown()) << "the sheet starts on another page";
        // Read as the page is shown, before the loop runs again.
        page->Bind(wxEVT_SHOW, [&, page](wxShowEvent& e) {
          if (e.IsShown() && !shown) {
            shown = true;
            atShow = ControlsOnScreen(page);
          }
          e.Skip();
        });
        page->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
          ++paints;
          e.Skip();
        });
        ClickAt(PageEntry(book->GetListView(), measure::kPageMeasureList));
        return true;
      },
      // Painted means laid out by the toolkit; a few more turns of the loop for anything later.
      [&] { return shown && paints > 0 && ++turnsAfterPaint > 8; },
      [&] {
        later = ControlsOnScreen(OpenSheet()->GetBookCtrl()->GetPage(measure::kPageMeasureList));
        OpenSheet()->EndModal(wxID_CANCEL);
        return true;
      },
  });
  Command(kCmdMeasurementOptions);
  Flush();
  ASSERT_EQ(steps.stuckAt, 0u) << (shown ? "the page was never painted" : "the page was never shown");
  ASSERT_GE(atShow.size(), 6u + 1 + 11) << "the check boxes, the column list and the buttons";
  ASSERT_EQ(later.size(), atShow.size());
  for (const auto& [control, then] : atShow) {
    const wxRect a = then.rect, b = later[control].rect;
    EXPECT_TRUE(b == a) << then.name << " at " << a.x << "," << a.y << " " << a.width << "x" << a.height
                        << " when shown, then " << b.x << "," << b.y << " " << b.width << "x" << b.height;
  }
}

// A line drawn with the line tool and selected with a click: Profile shows the grey levels
// along it, and the exports are offered.
TEST_F(MeasureUserPaths, TheProfileOfASelectedLineShowsItsSamples) {
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  view::ImageViewWindow* v = OpenRamp();
  ASSERT_NE(v, nullptr);
  Command(kCmdLineTool);
  ClickImage(v, 20, 60);
  ClickImage(v, 70, 60);
  ASSERT_EQ(v->Measurements().CountObjects(), 1);
  Command(kCmdObjectSelect);
  ClickImage(v, 45, 60);
  ASSERT_EQ(v->Measurements().Selection().Selected().size(), 1u) << "the click did not select the line";
  Command(kCmdProfile);
  Flush();
  auto* dialog = static_cast<processing::ProfileDialog*>(context_.processing.profileDialog.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->IsShown());
  // One sample per pixel of the line, its end left out; the levels rise from 20 to 69.
  EXPECT_TRUE(dialog->InfoText().StartsWith("Points: 50 ")) << dialog->InfoText();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  for (const std::int32_t command : {processing::kCmdProfileExportText, processing::kCmdProfileSaveAs})
    EXPECT_TRUE(dialog->CommandEnabled(command)) << command;
  dialog->Destroy();
  Flush();
}

// The first window found of type T at or below `w`, or null.
template <typename T>
T* FindChildOf(wxWindow* w) {
  if (auto* t = dynamic_cast<T*>(w)) return t;
  for (wxWindow* child : w->GetChildren())
    if (T* t = FindChildOf<T>(child)) return t;
  return nullptr;
}

// A line drawn from A to B starts at A and ends at B in the CSV file exported from the
// measurement list.
TEST_F(MeasureUserPaths, ALineStartsWhereItWasDrawnFromInTheListAndItsExport) {
  view::ImageViewWindow* v = OpenRamp();
  ASSERT_NE(v, nullptr);
  Command(kCmdLineTool);
  ClickImage(v, 20, 30);
  ClickImage(v, 90, 70);
  ASSERT_EQ(v->Measurements().CountObjects(), 1);
  const std::string a = measure::FormatPoint(20, 30, 2), b = measure::FormatPoint(90, 70, 2);

  auto* pane = FindChildOf<measure::MeasurementPane>(frame_);
  ASSERT_NE(pane, nullptr);
  const std::filesystem::path csv = folder_.path() / "line.csv";
  pane->askPath = [&](bool) { return std::optional<wxString>(wxString::FromUTF8(csv.string())); };
  pane->RunCommand(measure::kCmdExportCsv);
  std::ifstream in(csv);
  ASSERT_TRUE(in) << "nothing exported";
  std::stringstream text;
  text << in.rdbuf();
  const std::string written = text.str();
  const std::size_t row = written.find('\n');
  ASSERT_NE(row, std::string::npos) << written;
  const std::string header = written.substr(0, row), line = written.substr(row + 1);
  ASSERT_LT(header.find("Start Point"), header.find("End Point")) << header;
  ASSERT_NE(line.find(a), std::string::npos) << line;
  EXPECT_LT(line.find(a), line.find(b)) << "the start column holds the end point: " << line;
}

}  // namespace
}  // namespace lumavist::mainframe
