// Measuring as a user does it in the main frame, with clicks and keys through the X server:
// objects entered each way saved, closed and opened again; the options sheet's pages picked
// in its list and applied on OK, its list page's controls standing still once shown, and the
// label font size it sets seen on the picture and again after a restart; the line profile of
// a line drawn and selected. Run under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <quessel/quessel.h>

#include "closing/app_exit.h"
#include "frames/child_frame.h"
#include "main_frame_fixture.h"
#include "mainframe/program_panes.h"
#include "measure/column_layout.h"
#include "measure/dialogs/options_sheet.h"
#include "measure/poly.h"
#include "measure/measurement.h"
#include "measure/measurement_blob.h"
#include "measure/panes/measure_panes.h"
#include "measure/point.h"
#include "measure/settings_key.h"
#include "measure/value_texts.h"
#include "processing/graph_dialogs.h"
#include "shell/command_ids.h"
#include "testsupport/clipboard_lock.h"
#include "testsupport/user_input.h"
#include "testsupport/x_screen.h"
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

// The step of ModalSteps that picks the Measurement List page in the open sheet's page list
// with a click, once the sheet stands still; `before` gets the page just before the click.
std::function<bool()> PickListPage(std::function<void(wxWindow* page)> before = nullptr) {
  return [settled = SettledOnScreen(), before = std::move(before)]() mutable {
    measure::MeasureOptionsSheet* sheet = OpenSheet();
    if (!settled(sheet)) return false;
    auto* book = dynamic_cast<wxListbook*>(sheet->GetBookCtrl());
    EXPECT_NE(book, nullptr);
    if (!book) return false;
    if (before) before(book->GetPage(measure::kPageMeasureList));
    ClickAt(PageEntry(book->GetListView(), measure::kPageMeasureList));
    return true;
  };
}

class MeasureUserPaths : public MainFrameFixture {
 protected:
  MeasureUserPaths() : MainFrameFixture("measure-user-paths", "Software\\Varnoth\\UserPathsTest\\UserPathsTest") {}
  void SetUp() override {
    MainFrameFixture::SetUp();
    StartProgram();
  }
  void TearDown() override {
    context_.closing.promptSaveAnswer = view::SaveAnswer::No;
    MainFrameFixture::TearDown();
  }
  // The main frame with the measurement panes; with `storedSettings` the measurement settings
  // are first read from the test's own key as the program's start reads them (all kinds
  // registered), otherwise only the point and poly kinds are there, on the built-in settings.
  void StartProgram(bool storedSettings = false) {
    if (storedSettings) {
      measure::MeasureStartup start;
      start.screen.dpiX = start.screen.dpiY = 96;
      start.settingsKeyPath = measure::MeasureSettingsKeyPath("Varnoth", "UserPathsTest");
      ASSERT_TRUE(measure::LoadMeasurementSettings(context_.measure, start));
    } else {
      measure::RegisterPointKind(context_.measure.session);
      measure::RegisterPolyKind(context_.measure.session);
    }
    panes_.measurement = &context_.measure.session;
    panes_.measureState = &context_.measure;
    panes_.tips = &context_.shared.toolTips;
    saveAs_ = std::make_shared<ScriptedSaveAs>();
    context_.view.saveAsDialog = saveAs_;
    MainFrameSetup setup = FrameSetup(false);
    setup.paneFactory = &panes_;
    ASSERT_NE(OpenFrame(std::move(setup), wxSize(1100, 760)), nullptr);
  }
  // The user closes the main window without saving the pictures, the program's exit steps
  // run, and it starts again on what they left: nothing kept in memory.
  void Restart() {
    context_.closing.promptSaveAnswer = view::SaveAnswer::No;
    CloseFrame(false);
    closing::AppExitSteps steps(context_, {});
    closing::RunAppExit(context_, steps);
    RenewProgramState(panes_);
    StartProgram(true);
  }
  // An untitled 24-bit picture whose grey level rises by one per column (from 0 again after 255).
  view::ImageViewWindow* OpenRamp(int width = 160, int height = 120) {
    image::BitmapInfoHeader h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    image::PackedDib dib = image::NewPackedDib(h);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        std::memset(dib.Pixels() + static_cast<std::size_t>(y) * dib.Stride() + 3 * static_cast<std::size_t>(x), x & 0xff, 3);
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
  SettledOnScreen meanSettled;
  ClickAgainIfMissed meanMissed;
  ModalSteps steps({
      PickListPage(),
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
      PickListPage(),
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
  ModalSteps steps({
      PickListPage([&](wxWindow* page) {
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
      }),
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

// Where the label colour (pure red over the grey picture) shows inside `area` of the screen,
// read from the X server, leaving out the rows `line` - 1 to `line` + 1 where a line of that
// colour runs: the box round those pixels, empty when none shows.
wxRect LabelTextOnScreen(const wxRect& area, int line) {
  testsupport::XScreen screen;
  int left = area.width, top = area.height, right = -1, bottom = -1;
  for (int y = 0; y < area.height; ++y) {
    if (std::abs(area.y + y - line) <= 1) continue;
    const std::vector<testsupport::ScreenColour> row = screen.Row(area.x, area.y + y, area.width);
    for (int x = 0; x < static_cast<int>(row.size()); ++x) {
      const testsupport::ScreenColour c = row[static_cast<std::size_t>(x)];
      if (c.red < 200 || c.green > 60 || c.blue > 60) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? wxRect() : wxRect(area.x + left, area.y + top, right - left + 1, bottom - top + 1);
}

// The same in a picture's pixels (24 bits, bottom-up rows).
wxRect LabelTextInPicture(const image::PackedDib& picture, int line) {
  const int width = picture.Header().biWidth, height = std::abs(picture.Header().biHeight);
  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width && std::abs(y - line) > 1; ++x) {
      const std::uint8_t* p = picture.Pixels() + static_cast<std::size_t>(height - 1 - y) * picture.Stride() + 3 * x;
      if (p[2] < 200 || p[1] > 60 || p[0] > 60) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  return right < 0 ? wxRect() : wxRect(left, top, right - left + 1, bottom - top + 1);
}

// The measurement settings read from the test's own key at every start, as the program reads them.
class MeasureSettingsPaths : public MeasureUserPaths {
 protected:
  void SetUp() override {
    MainFrameFixture::SetUp();
    StartProgram(true);
  }

  // The label font size typed into the options sheet's General page, OK clicked.
  void SetLabelFontSize(int points) {
    const wxString text = wxString::Format("%d", points);
    const auto field = []() -> wxTextCtrl* {
      measure::MeasureOptionsSheet* sheet = OpenSheet();
      return sheet ? dynamic_cast<wxTextCtrl*>(
                         sheet->GetBookCtrl()->GetPage(measure::kPageGeneral)->FindWindow(measure::kGeneralFontSize))
                   : nullptr;
    };
    SettledOnScreen fieldSettled;
    ModalSteps steps({
        [&] {
          wxTextCtrl* edit = field();
          if (!fieldSettled(edit)) return false;
          Click(edit);
          return true;
        },
        [&] { return wxWindow::FindFocus() == field(); },
        [&] {
          TypeOver(text);
          return true;
        },
        [&] { return field()->GetValue() == text; },
        ClickButton([] { return OpenSheet(); }, wxID_OK),
        [&] { return OpenSheet() == nullptr; },
    });
    Command(kCmdMeasurementOptions);
    Flush();
    ASSERT_EQ(steps.stuckAt, 0u) << "the sheet's step " << steps.stuckAt << " never came true";
  }

  // The label text of the line along picture row `line` once the view shows it other than
  // `unlike` and holds it still on the screen.
  wxRect LabelShown(view::ImageViewWindow* v, int line, const wxRect& unlike) {
    const wxRect area(v->ClientToScreen(wxPoint(0, 0)), v->GetClientSize());
    const int row = PictureOnScreen(*v, 0, line).y;
    wxRect last = LabelTextOnScreen(area, row);
    for (int i = 0; i < 300; ++i) {
      Flush();
      const wxRect now = LabelTextOnScreen(area, row);
      if (now == last && !now.IsEmpty() && now != unlike) return now;
      last = now;
    }
    ADD_FAILURE() << "the label shows " << last.width << "x" << last.height << " at " << last.x << "," << last.y
                  << (last == unlike ? " as before" : " and does not hold still");
    return last;
  }

  // Merge to Image with the export options asked no more: the merged picture's label text.
  wxRect MergedLabel(int line) {
    frames::CImageFrame* from = Active();
    if (!from) return {};
    context_.profile->WriteInt("ExportOptions", "ShowDlg", 0);
    Command(kCmdMergeToImage);
    frames::CImageFrame* merged = Active();
    if (!merged || merged == from) {
      ADD_FAILURE() << "Merge to Image opened no window";
      return {};
    }
    const wxRect box = LabelTextInPicture(merged->ImageView()->Image(), line);
    context_.closing.promptSaveAnswer = view::SaveAnswer::No;  // closed unsaved without a question
    merged->Close();
    Flush();
    return box;
  }
};

// The label font size set in the options sheet sizes the labels on the picture on either
// drawing path, the labels burnt into a picture keep the export's own size, and the size is
// there again after a restart.
TEST_F(MeasureSettingsPaths, TheLabelFontSizeSizesTheLabelsOnThePictureAndIsKept) {
  // A line drawn along picture row 150 and left unselected: its length label in the label
  // colour, the line's own colour too. The picture is 1,024 rows high: the export's label size
  // is 16 pixels at 100 per cent.
  constexpr int kRow = 150;
  const auto drawLine = [&](view::ImageViewWindow* v) {
    Command(kCmdLineTool);
    ClickImage(v, 30, kRow);
    ClickImage(v, 200, kRow);
    ASSERT_EQ(v->Measurements().CountObjects(), 1);
    Command(kCmdObjectSelect);
    ClickImage(v, 300, 40);
  };
  view::ImageViewWindow* v = OpenRamp(480, 1024);
  ASSERT_NE(v, nullptr);
  ASSERT_NO_FATAL_FAILURE(drawLine(v));
  const struct {
    view::DrawPath path;
    const char* name;
  } paths[] = {{view::DrawPath::DeviceContext, "device context"}, {view::DrawPath::GraphicsContext, "graphics context"}};
  constexpr int kSmall = 8, kLarge = 28;
  wxRect shownLarge;
  for (const auto& p : paths) {
    SCOPED_TRACE(p.name);
    v->SetDrawPath(p.path);
    wxRect shown[2], merged[2];
    for (int i = 0; i < 2; ++i) {
      const wxRect before = LabelShown(v, kRow, wxRect());
      ASSERT_NO_FATAL_FAILURE(SetLabelFontSize(i == 0 ? kSmall : kLarge));
      shown[i] = LabelShown(v, kRow, before);
      merged[i] = MergedLabel(kRow);
    }
    // 28 points against 8: the text at least two and a half times as tall and as wide.
    EXPECT_GE(shown[1].height * 10, shown[0].height * 25)
        << shown[0].height << " px high at 8 points, " << shown[1].height << " at 28";
    EXPECT_GE(shown[1].width * 10, shown[0].width * 25)
        << shown[0].width << " px wide at 8 points, " << shown[1].width << " at 28";
    // 28 points at 96 pixels per inch: characters in a cell 37 pixels high.
    EXPECT_LE(shown[1].height, 37);
    EXPECT_GE(shown[1].height, 18);
    // A label burnt into a picture has the export's own size whatever the screen's.
    EXPECT_FALSE(merged[0].IsEmpty());
    EXPECT_EQ(merged[1].GetSize(), merged[0].GetSize());
    if (p.path == view::DrawPath::DeviceContext) shownLarge = shown[1];
  }

  // The size was stored at exit and is read at the next start.
  Restart();
  EXPECT_EQ(context_.measure.styles.labelFontSize, kLarge);
  v = OpenRamp(480, 1024);
  ASSERT_NE(v, nullptr);
  ASSERT_NO_FATAL_FAILURE(drawLine(v));
  const wxRect again = LabelShown(v, kRow, wxRect());
  EXPECT_NEAR(again.height, shownLarge.height, 1) << "the label size was not kept across the restart";
  EXPECT_NEAR(again.width, shownLarge.width, 1) << "the label size was not kept across the restart";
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

  auto* pane = panes_.MeasurementPane();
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
