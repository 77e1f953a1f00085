// The measurement panes docked in the main frame of the microscope edition, and the Edit
// menu's cut and paste of measurement objects between two image windows. Run under Xvfb.
#include <gtest/gtest.h>
#include "testsupport/clipboard_lock.h"
#include "testsupport/user_input.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/propgrid/propgrid.h>
#include <wx/toolbar.h>

#include "frames/child_frame.h"
#include "main_frame_fixture.h"
#include "shell/command_ids.h"
#include "mainframe/dock_state.h"
#include "mainframe/docking_host.h"
#include "mainframe/program_panes.h"
#include "measure/clipboard/object_clipboard.h"
#include "measure/layers/layer_pane.h"
#include "measure/measurement_blob.h"
#include "measure/panes/measure_panes.h"
#include "measure/point.h"
#include "ui/tool_bar.h"
#include "measure/tools/drawing_tools.h"
#include "measure/rect_kind.h"
#include "measure/circle.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"
#include "view/view_commands.h"

namespace lumavist::mainframe {
namespace {

image::PackedDib Grey(int width, int height, std::uint8_t value) {
  image::BitmapInfoHeader header{};
  header.biSize = 40;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  image::PackedDib dib = image::NewPackedDib(header);
  std::memset(dib.Pixels(), value, dib.Stride() * static_cast<std::size_t>(height));
  return dib;
}

bool Inside(const wxWindow* window, const wxWindow* ancestor) {
  for (const wxWindow* w = window; w; w = w->GetParent())
    if (w == ancestor) return true;
  return false;
}

class MeasurementPanes : public MainFrameFixture {
 protected:
  MeasurementPanes() : MainFrameFixture("measurement-panes", "Software\\Varnoth\\PanesTest\\PanesTest") {}
  void SetUp() override {
    MainFrameFixture::SetUp();
    measure::RegisterPointKind(context_.measure.session);
    panes_.measurement = &context_.measure.session;
    panes_.measureState = &context_.measure;
    panes_.tips = &context_.shared.toolTips;
    MainFrameSetup setup = FrameSetup(false);
    setup.paneFactory = &panes_;
    ASSERT_NE(OpenFrame(std::move(setup), wxSize(1100, 760)), nullptr);
  }
  view::ImageViewWindow* OpenImage(std::uint8_t value) {
    auto* v = dynamic_cast<view::ImageViewWindow*>(frame_->OpenImageWindow(Grey(120, 90, value), wxString(), true, 0, true));
    Flush();
    return v;
  }
  // A left click at an image point of the view, as the mouse gives it.
  static void Click(view::ImageViewWindow* v, int x, int y) {
    const view::IntRect r = v->GetImageRect();
    const view::IntPoint s = v->ScrollPosition();
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent e(type);
      e.SetLeftDown(type == wxEVT_LEFT_DOWN);
      e.SetPosition(wxPoint(r.left - s.x + x, r.top - s.y + y));
      v->GetEventHandler()->ProcessEvent(e);
    }
  }

  ProgramPanes panes_;
};

TEST_F(MeasurementPanes, LayerPaneIsDockedAsATabBesideThePropertyPane) {
  DockingHost& docking = frame_->Docking();
  for (int id : {kPaneMeasurementSheet, kPaneLayer, kPaneProperty}) EXPECT_NE(docking.PaneWindow(id), nullptr) << id;
  measure::LayerPane* layers = panes_.LayerPane();
  ASSERT_NE(layers, nullptr);
  EXPECT_TRUE(Inside(layers, docking.PaneWindow(kPaneLayer)));
  EXPECT_EQ(docking.PaneWindow(kPaneLayer)->GetId(), kPaneLayer);
  // The layer and property panes share one tab group; the sheet stands apart.
  EXPECT_EQ(docking.ManagerPaneName(kPaneLayer), docking.ManagerPaneName(kPaneProperty));
  EXPECT_NE(docking.ManagerPaneName(kPaneLayer), docking.ManagerPaneName(kPaneMeasurementSheet));
  EXPECT_EQ(docking.Caption(kPaneLayer), ui::UiText("ids_layer"));

  // The pane's seven tips went into the program's table, and its buttons show them.
  const std::pair<int, const char*> tips[] = {
      {measure::kCmdLayerNew, "ids_new"},         {measure::kCmdLayerRemove, "ids_remove"},
      {measure::kCmdLayerCurrent, "ids_current"}, {measure::kCmdLayerShow, "ids_ltoolbarshow"},
      {measure::kCmdLayerRename, "ids_rename"},   {measure::kCmdLayerClear, "ids_layercleartip"},
      {measure::kCmdLayerClearObjects, "ids_layerclearobjtip"}};
  for (const auto& [id, key] : tips) {
    const wxString* text = context_.shared.toolTips.Find(static_cast<std::uint32_t>(id));
    ASSERT_NE(text, nullptr) << key;
    EXPECT_EQ(*text, ui::UiText(key));
    EXPECT_EQ(layers->ToolBar()->GetToolShortHelp(id), ui::UiText(key));
  }

  // The list follows the active view's set: the background row, then a row per layer.
  view::ImageViewWindow* v = OpenImage(90);
  ASSERT_NE(v, nullptr);
  context_.measure.session.RefreshMeasurementPanes(v->Measurements().View());
  EXPECT_EQ(layers->List()->GetItemCount(), 1);
  v->Measurements().AddLayer(nullptr);
  Flush();
  EXPECT_EQ(layers->List()->GetItemCount(), 2);
}

TEST_F(MeasurementPanes, EditMenuCutsAndPastesObjectsBetweenImageWindows) {
  testsupport::HoldClipboardForThisProcess();
  view::ImageViewWindow* a = OpenImage(60);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->SetMeasureKind(2));
  Click(a, 20, 20);
  Click(a, 40, 30);
  ASSERT_EQ(a->Measurements().CountObjects(), 2);
  a->SelectAllCommand();
  wxTheClipboard->Open();
  wxTheClipboard->Clear();
  wxTheClipboard->Close();
  ASSERT_FALSE(measure::ToolkitObjectClipboard::CanPaste());

  ASSERT_TRUE(Enabled(wxID_CUT));
  Command(wxID_CUT);
  EXPECT_EQ(a->Measurements().CountObjects(), 0);  // a cut removes the objects
  ASSERT_TRUE(measure::ToolkitObjectClipboard::CanPaste());

  view::ImageViewWindow* b = OpenImage(140);  // the new window is the active one
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(frame_->GetActiveChild(), b->GetParent()->GetParent());
  ASSERT_TRUE(Enabled(wxID_PASTE));
  Command(wxID_PASTE);
  EXPECT_EQ(b->Measurements().CountObjects(), 2);
  EXPECT_EQ(b->Measurements().Selection().Selected().size(), 2u);
  EXPECT_EQ(a->Measurements().CountObjects(), 0);
}

// A measurement file one byte short is refused with its box, and the view keeps its objects;
// the whole file reads back.
TEST_F(MeasurementPanes, DamagedMeasurementFileShowsItsBox) {
  view::ImageViewWindow* a = OpenImage(60);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->SetMeasureKind(2));
  Click(a, 20, 20);
  ASSERT_EQ(a->Measurements().CountObjects(), 1);
  const std::filesystem::path whole = folder_.path() / "points.msm";
  ASSERT_TRUE(a->ExportMeasurements(wxString::FromUTF8(whole.string())));
  std::ifstream in(whole, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 60u);
  const std::filesystem::path shortFile = folder_.path() / "short.msm";
  std::ofstream(shortFile, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() - 1));

  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return wxOK;
  });
  view::ImageViewWindow* b = OpenImage(140);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->SetMeasureKind(2));
  Click(b, 50, 40);
  Click(b, 60, 40);
  ASSERT_EQ(b->Measurements().CountObjects(), 2);
  EXPECT_FALSE(b->ImportMeasurements(wxString::FromUTF8(shortFile.string())));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, ui::UiText("ids_errordata"));
  EXPECT_EQ(b->Measurements().CountObjects(), 2);

  EXPECT_TRUE(b->ImportMeasurements(wxString::FromUTF8(whole.string())));
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(b->Measurements().CountObjects(), 1);  // a measurement file replaces the set
}

// An image file whose measurements are damaged opens with its picture: the measurements
// are refused with their message and the view starts without objects; the same file with
// the blob intact brings the objects back.
TEST_F(MeasurementPanes, DamagedBlobInAnImageFileKeepsThePicture) {
  view::ImageViewWindow* a = OpenImage(60);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->SetMeasureKind(2));
  Click(a, 20, 20);
  Click(a, 30, 12);
  ASSERT_EQ(a->Measurements().CountObjects(), 2);
  const std::vector<std::uint8_t> blob = measure::MeasurementBlob(a->Measurements(), true);
  ASSERT_GT(blob.size(), 64u);

  // A TFT file: the bitmap file, then the blob.
  const image::PackedDib picture = Grey(16, 8, 90);
  const std::size_t pixels = picture.Stride() * 8;
  const auto bitmapFile = [&] {
    std::vector<std::uint8_t> file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    const auto size = static_cast<std::uint32_t>(54 + pixels);
    const std::uint32_t offset = 54;
    std::memcpy(file.data() + 2, &size, 4);
    std::memcpy(file.data() + 10, &offset, 4);
    file.insert(file.end(), picture.data(), picture.data() + 40 + pixels);
    return file;
  };
  std::vector<std::uint8_t> badTag = blob, badDigest = blob, cut(blob.begin(), blob.end() - 3);
  badTag[0] ^= 0x40;
  badDigest[blob.size() - 1] ^= 0x01;
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>& blob;
    const char* message;  // null: read
    std::int32_t objects;
  } cases[] = {
      {"tag.tft", badTag, "ids_errorfile", 0},
      {"digest.tft", badDigest, "ids_errordata", 0},
      {"short.tft", cut, "ids_errordata", 0},
      {"whole.tft", blob, nullptr, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> file = bitmapFile();
    file.insert(file.end(), c.blob.begin(), c.blob.end());
    const std::filesystem::path path = folder_.path() / c.name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                 static_cast<std::streamsize>(file.size()));
    std::vector<ui::MessageBoxRequest> boxes;
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
      boxes.push_back(r);
      return wxOK;
    });
    frame_->OpenDocument(wxString::FromUTF8(path.string()));
    Flush();
    auto* opened = dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild());
    ASSERT_NE(opened, nullptr) << c.name;
    view::ImageViewWindow* view = opened->ImageView();
    ASSERT_NE(view, nullptr) << c.name;
    EXPECT_EQ(view->ImageSize().width, 16) << c.name << ": the picture is kept";
    EXPECT_EQ(view->ImageSize().height, 8) << c.name;
    EXPECT_EQ(view->Measurements().CountObjects(), c.objects) << c.name;
    if (c.message) {
      ASSERT_EQ(boxes.size(), 1u) << c.name;
      EXPECT_EQ(boxes[0].text, ui::UiText(c.message)) << c.name;
    } else {
      EXPECT_TRUE(boxes.empty()) << c.name;
    }
  }
}

// Points drawn in a view fill the measurement list; the selected one fills the property
// grid, whose edit reaches the point; a second view's set replaces both when it is active.
TEST_F(MeasurementPanes, ListAndPropertyPanesFollowTheActiveViewsObjects) {
  DockingHost& docking = frame_->Docking();
  measure::MeasurementPane* sheet = panes_.MeasurementPane();
  measure::PropertyPane* grid = panes_.PropertyPane();
  ASSERT_NE(sheet, nullptr);
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(Inside(sheet, docking.PaneWindow(kPaneMeasurementSheet)));
  EXPECT_TRUE(Inside(grid, docking.PaneWindow(kPaneProperty)));
  EXPECT_EQ(context_.measure.session.measureList, sheet->List());
  EXPECT_EQ(context_.measure.session.propertyGrid, grid);
  EXPECT_EQ(sheet->ToolBar()->GetToolShortHelp(measure::kCmdShowSubobjects), ui::UiText("ids_showsub"));

  view::ImageViewWindow* a = OpenImage(60);
  ASSERT_NE(a, nullptr);
  context_.measure.session.RefreshMeasurementPanes(a->Measurements().View());
  ASSERT_TRUE(a->SetMeasureKind(2));
  Click(a, 20, 20);
  Click(a, 40, 30);
  Flush();
  ASSERT_EQ(a->Measurements().CountObjects(), 2);
  EXPECT_EQ(sheet->List()->GetItemCount(), 2);
  EXPECT_EQ(sheet->List()->Cell(1, 0), u"2");

  // The point tool selects what it made: the last point is in the grid.
  const auto& selected = a->Measurements().Selection().Selected();
  ASSERT_EQ(selected.size(), 1u);
  auto* point = dynamic_cast<measure::Point*>(selected.front());
  ASSERT_NE(point, nullptr);
  grid->Rebuild();
  ASSERT_EQ(grid->Model().ShownObject(), point);
  std::optional<std::size_t> size;
  for (std::size_t i = 0; i < grid->Model().Items().size(); ++i)
    if (grid->Model().Items()[i].editor == measure::PropertyEditor::Integer &&
        grid->Model().Items()[i].lo == measure::kMinPointSize && grid->Model().Items()[i].hi == measure::kMaxPointSize)
      size = i;
  ASSERT_TRUE(size);
  grid->ItemProperty(*size)->SetValue(5L);
  grid->ApplyPropertyChange(grid->ItemProperty(*size));
  EXPECT_EQ(point->size, 5);

  // Another image window with no objects: its empty set is shown.
  view::ImageViewWindow* b = OpenImage(140);
  ASSERT_NE(b, nullptr);
  context_.measure.session.RefreshMeasurementPanes(b->Measurements().View());
  Flush();
  EXPECT_EQ(sheet->List()->GetItemCount(), 0);
  // The grid follows at once while its pane shows, else when it is shown again.
  if (!grid->IsVisible()) {
    grid->ForgetShown();
    grid->Rebuild();
  }
  EXPECT_EQ(grid->Model().ShownObject(), nullptr);
}

// The main tool bar shows which tool is on; a half-built object gives way to a press on the
// tool bar (the tool pressed takes over) and to Escape, in the view or elsewhere.
TEST_F(MeasurementPanes, ToolBarShowsTheToolAndAHalfBuiltObjectGivesWay) {
  measure::RegisterCircleKind(context_.measure.session, nullptr);
  measure::RegisterRectKind(context_.measure.session);
  view::ImageViewWindow* v = OpenImage(90);
  ASSERT_NE(v, nullptr);
  ui::CMFCToolBarEx* bar = frame_->MainToolBar();
  ASSERT_NE(bar, nullptr);
  const auto pressed = [&](int id) {
    frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    Flush();
    return bar->ShowsPressed(static_cast<std::uint32_t>(id));
  };
  EXPECT_TRUE(pressed(view::kCmdTrack));
  constexpr int kCircle3 = 30931, kCircleGroup = 30927, kLine = 31017;
  // A circle through three points, one point placed: the object is half-built.
  const auto startCircle = [&] {
    Command(kCircle3);
    Click(v, 30, 30);
    Flush();
    return v->Measurements().CountObjects() == 1 && context_.measure.drawingTools &&
           context_.measure.drawingTools->drawingWindow;
  };
  ASSERT_TRUE(startCircle());
  EXPECT_TRUE(pressed(kCircleGroup));
  EXPECT_FALSE(pressed(view::kCmdTrack));
  EXPECT_FALSE(pressed(kLine));

  // A click on the line button: the half-built circle goes, lines come.
  const wxRect button = bar->GetToolRect(kLine);
  ASSERT_FALSE(button.IsEmpty());
  for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
    wxMouseEvent e(type);
    e.SetLeftDown(type == wxEVT_LEFT_DOWN);
    e.SetPosition(wxPoint(button.x + button.width / 2, button.y + button.height / 2));
    e.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(e);
  }
  Flush();
  EXPECT_EQ(v->Measurements().CountObjects(), 0);
  EXPECT_TRUE(pressed(kLine));
  EXPECT_FALSE(pressed(kCircleGroup));

  // Escape takes a half-built object back, pressed in the view or with the focus elsewhere.
  for (wxWindow* focus : {static_cast<wxWindow*>(v), static_cast<wxWindow*>(bar)}) {
    ASSERT_TRUE(startCircle());
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(focus);
    focus->GetEventHandler()->ProcessEvent(escape);
    Flush();
    EXPECT_EQ(v->Measurements().CountObjects(), 0) << focus->GetClassInfo()->GetClassName();
    EXPECT_EQ(context_.measure.drawingTools->drawingWindow, nullptr);
    // The view draws again as before: the next click starts a new circle.
    EXPECT_TRUE(startCircle());
    Command(kCircle3);
    wxKeyEvent again(wxEVT_CHAR_HOOK);
    again.m_keyCode = WXK_ESCAPE;
    again.SetEventObject(v);
    v->GetEventHandler()->ProcessEvent(again);
    Flush();
  }
}

// Every tab of the left pane group is in sight, with no caption cut: in the group's own
// width the tabs not chosen show their icons alone, each caption being its tab's tip; a
// group wide enough shows every caption.
TEST_F(MeasurementPanes, PaneGroupTabsAreAllInSight) {
  DockingHost& docking = frame_->Docking();
  ui::CTabbedPaneEx* group = docking.GroupWindow(kPaneCamera);
  ASSERT_NE(group, nullptr);
  ASSERT_GE(group->GetPageCount(), 3u);
  wxAuiTabCtrl* tabs = nullptr;
  for (wxWindow* child : group->GetChildren())
    if (auto* t = dynamic_cast<wxAuiTabCtrl*>(child); t && t->IsShown()) tabs = t;
  ASSERT_NE(tabs, nullptr);
  const auto allInSight = [&] {
    tabs->Refresh();
    tabs->Update();  // lays the tabs out as it paints them
    wxClientDC dc(tabs);
    bool all = tabs->GetTabOffset() == 0;
    for (std::size_t i = 0; i < tabs->GetPageCount(); ++i)
      all = all && tabs->IsTabVisible(static_cast<int>(i), static_cast<int>(tabs->GetTabOffset()), &dc, tabs);
    return all;
  };
  for (const int width : {0, 900}) {
    SCOPED_TRACE(width);
    if (width) {
      frame_->DockManager().GetPane(group).MinSize(width, -1);
      frame_->DockManager().Update();
    }
    Flush();
    EXPECT_TRUE(allInSight());
    for (std::size_t i = 0; i < group->GetPageCount(); ++i) {
      EXPECT_EQ(group->GetPageToolTip(i), group->GetPageText(i)) << i;
      // The chosen tab, and in a wide group every tab, holds its icon and whole caption.
      const wxAuiNotebookPage& page = tabs->GetPage(i);
      if (page.active || width) {
        EXPECT_GT(page.rect.width, tabs->GetTextExtent(page.caption).x + page.bitmap.GetPreferredLogicalSizeFor(tabs).x)
            << page.caption;
      }
    }
  }
}

// Measurement edits are steps of the Undo/Redo history: Ctrl+Z and Edit > Undo take back
// placed points, Ctrl+Y and Redo bring them again, and an image step between them is taken
// back on its own, the points staying.
TEST_F(MeasurementPanes, MeasurementEditsAreUndoneFromTheEditMenuAndTheirKeys) {
  measure::MeasurementPane* sheet = panes_.MeasurementPane();
  ASSERT_NE(sheet, nullptr);
  view::ImageViewWindow* v = OpenImage(60);
  ASSERT_NE(v, nullptr);
  context_.measure.session.RefreshMeasurementPanes(v->Measurements().View());
  const int undo = ToWxId(kCmdEditUndo), redo = ToWxId(kCmdEditRedo);
  EXPECT_FALSE(Enabled(undo));
  ASSERT_TRUE(v->SetMeasureKind(2));
  Click(v, 20, 20);
  Flush();
  Click(v, 40, 30);
  Flush();
  ASSERT_EQ(v->Measurements().CountObjects(), 2);
  EXPECT_EQ(sheet->List()->GetItemCount(), 2);
  ASSERT_TRUE(Enabled(undo));

  const auto shown = [&] {
    Flush();
    return std::pair{v->Measurements().CountObjects(), sheet->List()->GetItemCount()};
  };
  testsupport::PressKeyOver(*v, 'Z', wxMOD_CONTROL);
  EXPECT_EQ(shown(), (std::pair{1, 1}));
  Command(undo);
  EXPECT_EQ(shown(), (std::pair{0, 0}));
  EXPECT_FALSE(Enabled(undo));
  testsupport::PressKeyOver(*v, 'Y', wxMOD_CONTROL);
  EXPECT_EQ(shown(), (std::pair{1, 1}));
  Command(redo);
  EXPECT_EQ(shown(), (std::pair{2, 2}));

  constexpr int kCmdInvert = 30895;
  const auto pixel = [v] { return v->Image().Pixels()[0]; };
  Command(ToWxId(kCmdInvert));
  ASSERT_EQ(pixel(), 195);
  EXPECT_EQ(shown(), (std::pair{2, 2}));
  Command(undo);
  EXPECT_EQ(pixel(), 60);
  EXPECT_EQ(shown(), (std::pair{2, 2}));
  Command(undo);
  EXPECT_EQ(pixel(), 60);
  EXPECT_EQ(shown(), (std::pair{1, 1}));
  Command(redo);
  Command(redo);
  EXPECT_EQ(pixel(), 195);
  EXPECT_EQ(shown(), (std::pair{2, 2}));
}

}  // namespace
}  // namespace lumavist::mainframe
