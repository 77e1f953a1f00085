// The manual count window on an image window: it takes the view's categories over, a
// click on the picture places a mark of the current category, erase mode removes it, the
// list shows the counts and shares, and closing the window hands the marks back to the
// view (undrawn, untouched by clicks), where a new window finds them again. Closing the
// image window closes the count.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/listctrl.h>
#include <wx/choice.h>
#include <wx/odcombo.h>
#include <wx/textctrl.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/modalhook.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "context/app_context.h"
#include "count/manual_count_window.h"
#include "office/workbook.h"
#include "image/packed_dib.h"
#include "testsupport/wx_pump.h"
#include "view/export_options_dialog.h"
#include "view/image_frame.h"
#include "view/render_overlays.h"
#include "ui/color_picker.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace lumavist::count {
namespace {

using view::ImageViewWindow;
using view::IntPoint;

class ManualCountWindowTest : public testsupport::WxSuite {
 protected:
  void SetUp() override {
    context_.profile = std::make_unique<settings::Profile>("Software\\Varnoth\\CountTest\\CountTest");
    parent_ = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "count", wxDefaultPosition, wxSize(800, 600));
    parent_->Show();
    image::BitmapInfoHeader h;
    h.biWidth = 100;
    h.biHeight = 80;
    h.biBitCount = 24;
    view_ = view::OpenImageWindow(parent_, context_, image::NewPackedDib(h), "count.bmp");
    ASSERT_NE(view_, nullptr);
    Pump();
    view_->SetZoom({1, 1});
    view_->SetMouseMode(view::MouseMode::ImageSelect);
    Pump();
  }
  void TearDown() override {
    if (view_) view_->GetParent()->GetParent()->Destroy();
    Pump();
    parent_->Destroy();
    Pump();
  }
  static void Pump() { testsupport::Pump({.rounds = 20, .idle = true}); }
  void Click(IntPoint at) {
    const view::IntRect r = view_->GetImageRect();
    const IntPoint s = view_->ScrollPosition();
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent e(type);
      e.SetPosition(wxPoint(r.left - s.x + at.x, r.top - s.y + at.y));
      e.SetEventObject(view_);
      view_->GetEventHandler()->ProcessEvent(e);
    }
  }
  static wxImage PaintView(ImageViewWindow* view) {
    const wxSize c = view->GetClientSize();
    wxBitmap bitmap(c.x, c.y, 24);
    {
      wxMemoryDC dc(bitmap);
      view->PaintInto(dc);
    }
    return bitmap.ConvertToImage();
  }
  // A pixel as 0x00BBGGRR.
  static std::uint32_t At(const wxImage& image, int x, int y) {
    return static_cast<std::uint32_t>(image.GetRed(x, y)) | static_cast<std::uint32_t>(image.GetGreen(x, y)) << 8 |
           static_cast<std::uint32_t>(image.GetBlue(x, y)) << 16;
  }
  testsupport::TempDir folder_;
  testsupport::ScopedEnv hkcu_{"VONDRA_HKCU_DIR", (folder_.path() / "hkcu").string()};
  AppContext context_;
  wxAuiMDIParentFrame* parent_ = nullptr;
  ImageViewWindow* view_ = nullptr;
};

TEST_F(ManualCountWindowTest, MarksAreCountedAndStayWithTheView) {
  ASSERT_TRUE(CanStartManualCount(*view_));
  ManualCountWindow* w = ManualCountWindow::Open(*view_);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(view_->Counting().manual, &w->Count());
  EXPECT_FALSE(CanStartManualCount(*view_));  // one count per view
  EXPECT_EQ(ManualCountWindow::Open(*view_), nullptr);

  Click({10, 10});  // no category yet: nothing
  EXPECT_TRUE(w->Count().categories.empty());
  w->AddCategory("cells");
  w->AddCategory("");
  EXPECT_EQ(w->Count().category, 1);
  w->SetCurrent(0);
  Click({30, 20});
  Click({60, 40});
  w->SetCurrent(1);
  Click({5, 70});
  Click({200, 20});  // outside the picture
  ASSERT_EQ(w->Count().categories[0].marks, (std::vector<IntPoint>{{30, 20}, {60, 40}}));
  ASSERT_EQ(w->Count().categories[1].marks, (std::vector<IntPoint>{{5, 70}}));
  // The list: counts and shares, the unnamed category shown as such, and the total row.
  wxListCtrl* list = w->List();
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetItemText(0, 1), "cells");
  EXPECT_EQ(list->GetItemText(0, 3), "2");
  EXPECT_EQ(list->GetItemText(0, 4), "66.67%");
  EXPECT_EQ(list->GetItemText(1, 1), ui::UiText("ids_noname"));
  EXPECT_EQ(list->GetItemText(1, 3), "1");
  EXPECT_EQ(list->GetItemText(1, 4), "33.33%");
  EXPECT_EQ(list->GetItemText(2, 1), ui::UiText("ids_total"));
  EXPECT_EQ(list->GetItemText(2, 3), "3");
  EXPECT_EQ(list->GetItemText(2, 4), "100%");
  EXPECT_NE(list->GetItemText(1, 0), list->GetItemText(0, 0));  // the current one is checked

  // Erase mode leaves no current category; a click beside a mark removes it.
  w->SetEraseMode(true);
  EXPECT_EQ(w->Count().category, -1);
  Click({61, 41});
  EXPECT_EQ(w->Count().categories[0].marks.size(), 1u);
  EXPECT_EQ(list->GetItemText(0, 3), "1");
  // Choosing a category leaves erase mode.
  w->SetCurrent(0);
  EXPECT_FALSE(w->Count().deleteMode);

  // Closing hands the marks back: the view keeps them, undrawn and untouched by clicks.
  w->Destroy();
  Pump();
  EXPECT_EQ(view_->Counting().manual, nullptr);
  ASSERT_EQ(view_->Counting().own.categories.size(), 2u);
  EXPECT_EQ(view_->Counting().own.categories[0].marks, (std::vector<IntPoint>{{30, 20}}));
  Click({50, 50});
  EXPECT_EQ(view_->Counting().own.categories[1].marks.size(), 1u);

  // A new window takes them over again.
  ManualCountWindow* again = ManualCountWindow::Open(*view_);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Count().categories.size(), 2u);
  EXPECT_TRUE(view_->Counting().own.categories.empty());
  EXPECT_EQ(view_->Counting().manual, &again->Count());
  // Reset empties the current category only; Delete removes it and leaves none current.
  again->SetCurrent(1);
  again->ResetMarks();
  EXPECT_EQ(again->Count().categories[0].marks.size(), 1u);
  EXPECT_TRUE(again->Count().categories[1].marks.empty());
  again->DeleteCurrent();
  EXPECT_EQ(again->Count().categories.size(), 1u);
  EXPECT_EQ(again->Count().category, -1);
  EXPECT_EQ(again->List()->GetItemCount(), 1) << "no total row for one category";

  // The image window closes: the count window goes with it.
  view_->GetParent()->GetParent()->Destroy();
  view_ = nullptr;
  Pump();
  EXPECT_EQ(wxTopLevelWindows.IndexOf(again), wxNOT_FOUND);
}


// A black picture with four categories of different colours and shapes: the view draws
// each mark in its category's colour by its shape on the device-context path and as a
// square on the vector path; the image export burns them into a new window at the export
// scale; the clipboard gets the table; presets keep the categories without marks in the
// profile; a view without categories starts with the remembered ones.
TEST_F(ManualCountWindowTest, ColoursShapesPresetsAndExports) {
  ManualCountWindow* w = ManualCountWindow::Open(*view_);
  ASSERT_NE(w, nullptr);
  // Default colours come from the palette by position.
  w->AddCategory("red squares");
  w->AddCategory("green circles");
  w->AddCategory("blue up");
  EXPECT_EQ(w->Count().categories[0].colour, 0x0000FFu);
  EXPECT_EQ(w->Count().categories[1].colour, 0x00FF00u);
  EXPECT_EQ(w->Count().categories[2].colour, 0xFF0000u);
  view::CountCategory diamond;
  diamond.name = "diamond";
  diamond.colour = 0x00FFFF;
  diamond.markSize = 7;
  diamond.shape = kShapeDiamond;
  w->AddCategory(diamond);
  // Renaming keeps the old name for blanks; -1 gives the row's default colour.
  w->RenameCategory(3, "   ");
  EXPECT_EQ(w->Count().categories[3].name, "diamond");
  w->RenameCategory(3, "  yellow diamond ");
  EXPECT_EQ(w->Count().categories[3].name, "yellow diamond");
  w->SetCategoryColour(3, -1);
  EXPECT_EQ(w->Count().categories[3].colour, DefaultMarkColour(3));
  w->SetCategoryColour(3, 0x00FFFF);

  // Shapes: 0 square, 1 circle, 2 apex-up triangle; size 4 gives a half size of 4 at 96 DPI.
  auto set = [&](std::int32_t index, std::uint8_t shape, std::uint8_t size) {
    auto& c = const_cast<view::CountCategory&>(w->Count().categories[static_cast<std::size_t>(index)]);
    c.shape = shape;
    c.markSize = size;
  };
  set(0, kShapeSquare, 4);
  set(1, kShapeCircle, 4);
  set(2, kShapeTriangleUp, 4);
  const IntPoint marks[] = {{20, 20}, {50, 20}, {20, 50}, {70, 50}};
  for (std::int32_t i = 0; i < 4; ++i) {
    w->SetCurrent(i);
    Click(marks[i]);
  }
  ASSERT_EQ(w->Count().categories[3].marks.size(), 1u);

  const view::IntRect r = view_->GetImageRect();
  const IntPoint s = view_->ScrollPosition();
  auto client = [&](IntPoint p) { return wxPoint(r.left - s.x + p.x, r.top - s.y + p.y); };
  view_->SetDrawPath(view::DrawPath::DeviceContext);
  wxImage shot = PaintView(view_);
  for (std::int32_t i = 0; i < 4; ++i) {
    const wxPoint c = client(marks[i]);
    EXPECT_EQ(At(shot, c.x, c.y), w->Count().categories[static_cast<std::size_t>(i)].colour) << i;
  }
  // The square fills its corner; the circle and the triangle leave theirs; the apex-up
  // triangle is wide at the bottom and narrow at the top.
  const wxPoint sq = client(marks[0]), ci = client(marks[1]), tr = client(marks[2]);
  EXPECT_EQ(At(shot, sq.x - 4, sq.y - 4), 0x0000FFu);
  EXPECT_EQ(At(shot, ci.x - 4, ci.y - 4), 0u);
  EXPECT_EQ(At(shot, tr.x - 2, tr.y + 2), 0xFF0000u);
  EXPECT_EQ(At(shot, tr.x - 3, tr.y - 3), 0u);
  // The vector path draws every mark as a square.
  view_->SetDrawPath(view::DrawPath::GraphicsContext);
  shot = PaintView(view_);
  EXPECT_EQ(At(shot, ci.x - 3, ci.y - 3), 0x00FF00u);
  view_->SetDrawPath(view::DrawPath::DeviceContext);

  // Numbering is a stored switch.
  w->SetShowSequence(true);
  EXPECT_TRUE(view_->Counting().showSequence);
  EXPECT_EQ(context_.profile->GetInt("CountManual", "showSeq", 0), 1);
  w->SetShowSequence(false);

  // The clipboard text.
  EXPECT_EQ(w->ClipboardText(), ui::UiText("ids_type") + "\t" + ui::UiText("ids_count") + "\t" +
                                    ui::UiText("ids_perct") + "\r\nred squares\t1\t25.00%\r\ngreen circles\t1\t25.00%\r\n"
                                    "blue up\t1\t25.00%\r\nyellow diamond\t1\t25.00%\r\n" +
                                    ui::UiText("ids_total") + "\t4\t100%");

  // The workbook export writes the same table; a place it cannot write says so.
  {
    const testsupport::TempDir folder;
    const std::string file = (folder.path() / "count.xlsx").string();
    ASSERT_TRUE(w->ExportWorkbook(wxString::FromUTF8(file)));
    const office::Workbook book = office::Workbook::Open(file);
    EXPECT_EQ(book.GetRange(0, office::ParseRange("A1", "C6")),
              (std::vector<std::vector<std::string>>{
                  {ui::UiText("ids_type").utf8_string(), ui::UiText("ids_count").utf8_string(),
                   ui::UiText("ids_perct").utf8_string()},
                  {"red squares", "1", "25.00%"},
                  {"green circles", "1", "25.00%"},
                  {"blue up", "1", "25.00%"},
                  {"yellow diamond", "1", "25.00%"},
                  {ui::UiText("ids_total").utf8_string(), "4", "100%"}}));
    std::vector<wxString> said;
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
      said.push_back(r.text);
      return wxOK;
    });
    EXPECT_FALSE(w->ExportWorkbook(wxString::FromUTF8((folder.path() / "gone" / "count.xlsx").string())));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].StartsWith("The workbook could not be written")) << said[0];
  }

  // The image export: the picture (100 x 80) with the marks burnt in, scaled by the
  // height relative to 1024 rows.
  view::ImageViewWindow* exported = w->ExportImage(1000, 700);
  ASSERT_NE(exported, nullptr);
  const image::PackedDib& picture = exported->Image();
  ASSERT_EQ(picture.Header().biWidth, 100);
  ASSERT_EQ(std::abs(picture.Header().biHeight), 80);
  const wxImage burnt = view::PictureToWxImage(picture);
  // Scale 1000 x (80 x 100 / 1024) / 100 = 70: a size-4 half size is 3.
  EXPECT_EQ(At(burnt, 20 - 3, 20 - 3), 0x0000FFu);
  EXPECT_EQ(At(burnt, 20 - 4, 20 - 4), 0u);
  EXPECT_EQ(At(burnt, 50, 20), 0x00FF00u);
  EXPECT_EQ(At(burnt, 70, 50), 0x00FFFFu);
  EXPECT_EQ(At(burnt, 90, 10), 0u);
  exported->GetParent()->GetParent()->Destroy();
  Pump();

  // Presets: saved without marks into the profile; loading replaces the categories.
  ASSERT_TRUE(w->SavePreset("four"));
  const CountManualPresets stored = LoadManualPresets(context_.profile.get());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, u"four");
  ASSERT_EQ(stored[0].categories.size(), 4u);
  EXPECT_EQ(stored[0].categories[3].shape, kShapeDiamond);
  EXPECT_EQ(stored[0].categories[3].size, 7);
  w->SetCurrent(3);
  w->DeleteCurrent();
  w->LoadPreset(0);
  ASSERT_EQ(w->Count().categories.size(), 4u);
  for (const auto& c : w->Count().categories) EXPECT_TRUE(c.marks.empty()) << "loading a preset drops the marks";
  EXPECT_EQ(w->Count().categories[3].name, "yellow diamond");
  EXPECT_FALSE(AcceptPresetName("four", "", w->Presets()));
  EXPECT_TRUE(AcceptPresetName("Four", "", w->Presets()));
  EXPECT_EQ(*AcceptPresetName(" four ", "four", w->Presets()), "four") << "its own name";
  EXPECT_EQ(AcceptPresetName(wxString('x', 70), "", w->Presets())->length(), 63u);

  // The categories are remembered: another view without any starts with them, unmarked.
  w->Destroy();
  Pump();
  image::BitmapInfoHeader h;
  h.biWidth = 40;
  h.biHeight = 30;
  h.biBitCount = 24;
  ImageViewWindow* other = view::OpenImageWindow(parent_, context_, image::NewPackedDib(h), "other.bmp");
  ASSERT_NE(other, nullptr);
  Pump();
  ManualCountWindow* second = ManualCountWindow::Open(*other);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(second->Count().categories.size(), 4u);
  EXPECT_EQ(second->Count().categories[3].colour, 0x00FFFFu);
  for (const auto& c : second->Count().categories) EXPECT_TRUE(c.marks.empty());
  // Moving the window to the first view brings its own categories back.
  second->SetView(*view_);
  EXPECT_EQ(view_->Counting().manual, &second->Count());
  EXPECT_EQ(other->Counting().manual, nullptr);
  EXPECT_EQ(second->Count().categories.size(), 4u);
  second->Destroy();
  Pump();
  other->GetParent()->GetParent()->Destroy();
  Pump();
}

// The image export renders deep-colour and palette views (from the 24-bit reduction, through
// the palette) and keeps the source's resolution; the marks are burnt in at the image's own
// pixels. Every source holds blue 0x10, green 0x80, red 0xF0 (channels that differ).
TEST_F(ManualCountWindowTest, ImageExportOfDeepColourAndPaletteImagesKeepsTheirResolution) {
  for (const std::uint16_t bits : {48, 8}) {
    SCOPED_TRACE(bits);
    image::BitmapInfoHeader h;
    h.biWidth = 64;
    h.biHeight = 48;
    h.biBitCount = bits;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 5000;
    image::PackedDib source = image::NewPackedDib(h);
    ASSERT_TRUE(source);
    if (bits == 8) {
      std::uint8_t* entry = source.Palette() + 4 * 77;
      entry[0] = 0x10;
      entry[1] = 0x80;
      entry[2] = 0xF0;
    }
    for (std::int32_t y = 0; y < 48; ++y) {
      std::uint8_t* row = source.Pixels() + static_cast<std::size_t>(y) * source.Stride();
      for (std::int32_t x = 0; x < 64; ++x) {
        if (bits == 8) {
          row[x] = 77;
          continue;
        }
        auto* px = reinterpret_cast<std::uint16_t*>(row) + 3 * x;
        px[0] = 0x1000;
        px[1] = 0x8000;
        px[2] = 0xF000;
      }
    }
    ImageViewWindow* other = view::OpenImageWindow(parent_, context_, std::move(source), "other.tif");
    ASSERT_NE(other, nullptr);
    Pump();
    other->SetZoom({1, 1});
    other->SetMouseMode(view::MouseMode::ImageSelect);
    Pump();
    ManualCountWindow* w = ManualCountWindow::Open(*other);
    ASSERT_NE(w, nullptr);
    w->AddCategory("cells");
    w->SetCurrent(0);
    std::swap(view_, other);  // Click works on view_
    Click({20, 20});
    std::swap(view_, other);
    ASSERT_EQ(w->Count().categories[0].marks, (std::vector<IntPoint>{{20, 20}}));
    const std::uint32_t colour = w->Count().categories[0].colour;

    view::ImageViewWindow* exported = w->ExportImage(1000, 400);
    ASSERT_NE(exported, nullptr);
    const image::PackedDib& picture = exported->Image();
    EXPECT_EQ(picture.Header().biBitCount, 24);
    EXPECT_EQ(picture.Header().biWidth, 64);
    EXPECT_EQ(std::abs(picture.Header().biHeight), 48);
    EXPECT_EQ(picture.Header().biXPelsPerMeter, 5000);
    EXPECT_EQ(picture.Header().biYPelsPerMeter, 5000);
    const wxImage burnt = view::PictureToWxImage(picture);
    EXPECT_EQ(At(burnt, 20, 20), colour);
    EXPECT_EQ(At(burnt, 60, 44), 0x1080F0u) << "the source's colour, channels in place";
    w->Close(true);
    exported->GetParent()->GetParent()->Destroy();
    other->GetParent()->GetParent()->Destroy();
    Pump();
  }
}

// Export > Image asks the manual count's export options first: the mark scale for this
// picture's 80 rows is 80 x 100 / 1,024 = 7 % at 100 %; Cancel exports nothing, OK stores
// the choice and the marks are drawn at it (400 %: scale 28, a size-20 square's half size
// 20 x 28 / 100 = 6 rounded).
TEST_F(ManualCountWindowTest, ImageExportAsksTheMarkScaleFirst) {
  context_.profile->DeleteSection("ManualCountExport");
  ManualCountWindow* w = ManualCountWindow::Open(*view_);
  ASSERT_NE(w, nullptr);
  view::CountCategory squares;
  squares.name = "squares";
  squares.colour = 0x0000FF;
  squares.markSize = 20;
  w->AddCategory(squares);
  w->SetCurrent(0);
  Click({20, 20});
  ASSERT_EQ(w->Count().categories[0].marks.size(), 1u);
  std::vector<image::PackedDib> opened;
  context_.view.openImageWindow = [&](image::PackedDib picture, double, bool) -> view::ScopeView* {
    opened.push_back(std::move(picture));
    return nullptr;
  };
  const auto answer = [&](int button, int zoom) {
    wxString shownSize;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      for (wxWindow* top : wxTopLevelWindows)
        if (auto* d = dynamic_cast<view::CManualCountExportDlg*>(top); d && d->IsModal() && shownSize.empty()) {
          shownSize = dynamic_cast<wxStaticText*>(d->FindWindow(view::kExportBaseText))->GetLabel();
          d->SetZoom(zoom);
          wxCommandEvent press(wxEVT_BUTTON, button);
          press.SetEventObject(d->FindWindow(button));
          d->FindWindow(button)->GetEventHandler()->ProcessEvent(press);
          return;
        }
    });
    timer.Start(20);
    w->RunCommand(kCmdExportImage);
    timer.Stop();
    return shownSize;
  };
  EXPECT_EQ(answer(wxID_CANCEL, 400), "7%");
  EXPECT_TRUE(opened.empty()) << "cancelled: nothing exported";
  EXPECT_EQ(context_.profile->GetInt("ManualCountExport", "zoom", -1), -1);
  EXPECT_EQ(answer(wxID_OK, 400), "7%");
  EXPECT_EQ(context_.profile->GetInt("ManualCountExport", "zoom", -1), 400);
  ASSERT_EQ(opened.size(), 1u);
  const wxImage big = view::PictureToWxImage(opened[0]);
  EXPECT_EQ(At(big, 20 - 6, 20 - 6), 0x0000FFu);
  EXPECT_EQ(At(big, 20 - 7, 20 - 7), 0u);
  EXPECT_EQ(answer(wxID_OK, 100), "28%") << "the stored 400 %";
  ASSERT_EQ(opened.size(), 2u);
  const wxImage small = view::PictureToWxImage(opened[1]);
  EXPECT_EQ(At(small, 20 - 1, 20 - 1), 0x0000FFu);  // scale 7: half size 20 x 7 / 100 = 1
  EXPECT_EQ(At(small, 20 - 2, 20 - 2), 0u);
  context_.view.openImageWindow = nullptr;
  context_.profile->DeleteSection("ManualCountExport");
  w->Close(true);
  Pump();
}

TEST_F(ManualCountWindowTest, PresetManagerRenamesRemovesImportsAndExports) {
  CountManualPresets presets = {{u"a", {{u"x", 1, 2, 3}}}, {u"b", {}}, {u"c", {}}};
  PresetList<CountManualSaveV2> list = ManualPresetList(presets);
  CountPresetManager manager(parent_, list, context_.profile.get());
  EXPECT_EQ(manager.List()->GetItemCount(), 3);
  EXPECT_EQ(manager.List()->GetItemText(0, 0), "1");
  EXPECT_EQ(manager.List()->GetItemText(2, 1), "c");
  EXPECT_FALSE(manager.FindWindow(1340)->IsEnabled()) << "rename needs one selected";
  manager.Rename(1, u"B");
  manager.Remove(2);
  ASSERT_EQ(list.List().size(), 2u);
  EXPECT_EQ(list.List()[1].name, u"B");
  const wxString path = wxString::FromUTF8((folder_.path() / "two.cmpst").string());
  ASSERT_TRUE(manager.ExportTo(path));
  // An import replaces the whole list; a corrupt file is refused with a message.
  PresetList<CountManualSaveV2> otherList = ManualPresetList({{u"old", {}}, {u"older", {}}, {u"oldest", {}}});
  CountPresetManager other(parent_, otherList, context_.profile.get());
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  ASSERT_TRUE(other.ImportFrom(path));
  ASSERT_EQ(otherList.List().size(), 2u);
  EXPECT_EQ(otherList.List()[0].categories[0].shape, 3);
  const auto corrupt = folder_.path() / "bad.cmpst";
  {
    std::vector<std::uint8_t> bytes = CountManualPresetFile(presets);
    bytes[40] ^= 0xFF;
    std::ofstream(corrupt, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  EXPECT_FALSE(other.ImportFrom(wxString::FromUTF8(corrupt.string())));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], ui::UiText("ids_errfileformat"));
  EXPECT_EQ(otherList.List().size(), 2u);
}

// "Management..." of the count window runs the manager every count dialog shares; its OK
// stores the list and the window's menu follows.
TEST_F(ManualCountWindowTest, ManagementRunsTheSharedManager) {
  ManualCountWindow* w = ManualCountWindow::Open(*view_);
  ASSERT_NE(w, nullptr);
  w->AddCategory("a");
  ASSERT_TRUE(w->SavePreset("one"));
  ASSERT_TRUE(w->SavePreset("two"));
  struct Answer final : wxModalDialogHook {
    int shared = 0;
    Answer() { Register(); }
    ~Answer() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
      auto* manager = dynamic_cast<CountPresetManager*>(dialog);
      if (!manager) return wxID_CANCEL;
      ++shared;
      manager->Remove(0);
      manager->Accept();
      return wxID_OK;
    }
    void Exit(wxDialog*) override {}
  } answer;
  w->RunCommand(kCmdManagePresets);
  EXPECT_EQ(answer.shared, 1);
  ASSERT_EQ(w->Presets().size(), 1u);
  EXPECT_EQ(w->Presets()[0].name, u"two");
  ASSERT_EQ(LoadManualPresets(context_.profile.get()).size(), 1u) << "stored by the manager's OK";
  w->Close(true);
  Pump();
}

// The count window follows the active view: the marks go back to the view left and the
// activated view's come in; opening a count on another view closes the first.
TEST_F(ManualCountWindowTest, FollowsTheActiveViewAndIsOneAtATime) {
  ManualCountWindow* w = ManualCountWindow::Open(*view_);
  ASSERT_NE(w, nullptr);
  w->AddCategory("a");
  Click({10, 10});
  image::BitmapInfoHeader h;
  h.biWidth = 40;
  h.biHeight = 30;
  h.biBitCount = 24;
  ImageViewWindow* other = view::OpenImageWindow(parent_, context_, image::NewPackedDib(h), "other.bmp");
  ASSERT_NE(other, nullptr);
  Pump();
  other->OnActivateView();
  EXPECT_EQ(w->View(), other);
  EXPECT_EQ(view_->Counting().manual, nullptr);
  ASSERT_EQ(view_->Counting().own.categories.size(), 1u);
  EXPECT_EQ(view_->Counting().own.categories[0].marks.size(), 1u);
  ASSERT_EQ(w->Count().categories.size(), 1u) << "the remembered category";
  EXPECT_TRUE(w->Count().categories[0].marks.empty());
  view_->OnActivateView();
  EXPECT_EQ(w->View(), view_);
  ASSERT_EQ(w->Count().categories.size(), 1u);
  EXPECT_EQ(w->Count().categories[0].marks.size(), 1u) << "the first view's marks are back";
  // A count opened on the other view closes this one and hands its marks back.
  ManualCountWindow* second = ManualCountWindow::Open(*other);
  ASSERT_NE(second, nullptr);
  Pump();
  EXPECT_EQ(wxTopLevelWindows.IndexOf(w), wxNOT_FOUND);
  EXPECT_EQ(view_->Counting().manual, nullptr);
  EXPECT_EQ(view_->Counting().own.categories[0].marks.size(), 1u);
  EXPECT_EQ(other->Counting().manual, &second->Count());
  second->Destroy();
  Pump();
  other->GetParent()->GetParent()->Destroy();
  Pump();
}

// Opening a count closes the tool windows of every view first (calibration and counting
// windows), except those of a view whose count is in a modal step of its own.
TEST_F(ManualCountWindowTest, OpeningClosesOtherViewsToolWindowsUnlessTheirCountIsInAModalStep) {
  image::BitmapInfoHeader h;
  h.biWidth = 40;
  h.biHeight = 30;
  h.biBitCount = 24;
  ImageViewWindow* other = view::OpenImageWindow(parent_, context_, image::NewPackedDib(h), "other.bmp");
  ASSERT_NE(other, nullptr);
  Pump();
  other->SetZoom({1, 1});
  int automaticClosed = 0;
  other->Counting().closeAutomatic = [&] {
    ++automaticClosed;
    other->Counting().dialogOpen = false;
  };
  struct Case {
    const char* what;
    bool interaction;
    bool closes;
  };
  for (const Case& c : {Case{"a count in a modal step keeps its view's windows", false, false},
                        Case{"otherwise they close", true, true}}) {
    SCOPED_TRACE(c.what);
    other->OpenCalibration();
    ASSERT_NE(other->CalibrationDialog(), nullptr);
    other->Counting().dialogOpen = true;
    other->Counting().interaction = c.interaction;
    automaticClosed = 0;
    ManualCountWindow* w = ManualCountWindow::Open(*view_);
    ASSERT_NE(w, nullptr);
    Pump();
    EXPECT_EQ(automaticClosed, c.closes ? 1 : 0);
    EXPECT_EQ(other->Counting().dialogOpen, !c.closes);
    EXPECT_EQ(other->CalibrationDialog() == nullptr, c.closes);
    w->Destroy();
    Pump();
    if (other->CalibrationDialog()) {
      other->Counting().interaction = true;
      other->CloseToolWindows();
      Pump();
    }
  }
  // A count window on one view closes when a count opens on another, through the same rule.
  other->Counting().closeAutomatic = nullptr;
  ManualCountWindow* first = ManualCountWindow::Open(*other);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(context_.count.manualView, other);
  ASSERT_NE(ManualCountWindow::Open(*view_), nullptr);
  Pump();
  EXPECT_EQ(wxTopLevelWindows.IndexOf(first), wxNOT_FOUND);
  EXPECT_EQ(other->Counting().manual, nullptr);
  EXPECT_EQ(context_.count.manualView, view_);
  // Calibration starting on any view closes the count too; the marks stay with the view.
  view_->Counting().manual->categories.push_back({});
  other->OpenCalibration();
  Pump();
  EXPECT_EQ(context_.count.manualWindow, nullptr);
  EXPECT_EQ(context_.count.manualView, nullptr);
  EXPECT_EQ(view_->Counting().manual, nullptr);
  EXPECT_EQ(view_->Counting().own.categories.size(), 1u);
  other->Counting().interaction = true;
  other->CloseToolWindows();
  Pump();
  other->GetParent()->GetParent()->Destroy();
  Pump();
}

// The list as a person uses it: clicks arrive in the rows' window; the check box picks the
// current category, a second click on a name edits it in place (Enter keeps a trimmed
// name, Escape drops it), and the colour cell opens the palette pop-up and its full dialog.
TEST_F(ManualCountWindowTest, ListClicksRenameInPlaceAndRecolour) {
  ManualCountWindow* w = ManualCountWindow::Open(*view_);
  ASSERT_NE(w, nullptr);
  w->AddCategory("a");
  w->AddCategory("b");
  Pump();
  wxListCtrl* list = w->List();
  wxWindow* area = w->ListArea();
  auto cellIn = [&](long row, int column) {
    wxRect r;
    EXPECT_TRUE(list->GetSubItemRect(row, column, r));
    return wxRect(area->ScreenToClient(list->ClientToScreen(r.GetPosition())), r.GetSize());
  };
  auto click = [&](long row, int column) {
    wxMouseEvent e(wxEVT_LEFT_DOWN);
    const wxRect cell = cellIn(row, column);
    e.SetPosition(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2));
    e.SetEventObject(area);
    area->GetEventHandler()->ProcessEvent(e);
    Pump();
  };
  // The check box column.
  click(0, 0);
  EXPECT_EQ(w->Count().category, 0);
  click(0, 0);
  EXPECT_EQ(w->Count().category, -1);
  click(1, 0);
  EXPECT_EQ(w->Count().category, 1);

  // In-place rename: the first click remembers the row, the second edits over its cell.
  click(0, 1);
  EXPECT_EQ(w->NameEdit(), nullptr);
  click(0, 1);
  wxTextCtrl* edit = w->NameEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->GetParent(), area);
  EXPECT_EQ(edit->GetValue(), "a");
  EXPECT_EQ(edit->GetPosition().y, cellIn(0, 1).y) << "over the row's own cell";
  edit->SetValue("  alpha  ");
  wxCommandEvent enter(wxEVT_TEXT_ENTER, edit->GetId());
  enter.SetEventObject(edit);
  edit->GetEventHandler()->ProcessEvent(enter);
  Pump();
  EXPECT_EQ(w->NameEdit(), nullptr);
  EXPECT_EQ(w->Count().categories[0].name, "alpha");
  EXPECT_EQ(list->GetItemText(0, 1), "alpha");
  click(0, 1);
  ASSERT_NE(w->NameEdit(), nullptr);
  w->NameEdit()->SetValue("dropped");
  wxKeyEvent escape(wxEVT_CHAR_HOOK);
  escape.m_keyCode = WXK_ESCAPE;
  escape.SetEventObject(w->NameEdit());
  w->NameEdit()->GetEventHandler()->ProcessEvent(escape);
  Pump();
  EXPECT_EQ(w->NameEdit(), nullptr);
  EXPECT_EQ(w->Count().categories[0].name, "alpha");

  // The colour cell: the 20 palette colours and the row's default.
  click(1, 2);
  ui::CMFCColorPopupMenuEx* popup = w->ColourPopup();
  ASSERT_NE(popup, nullptr);
  const ui::ColorBarOptions& o = popup->GetMenuBar()->Options();
  ASSERT_EQ(o.colours.size(), kCountMarkPalette.size());
  EXPECT_EQ(o.colours[4], wxColour(0x00, 0xFF, 0xFF)) << "0xFFFF00: green and blue";
  EXPECT_EQ(o.automaticColour, wxColour(0x00, 0xFF, 0x00)) << "row 1's default";
  popup->GetMenuBar()->ChooseItem(5);
  Pump();
  EXPECT_EQ(w->Count().categories[1].colour, kCountMarkPalette[5]);
  EXPECT_EQ(w->ColourPopup(), nullptr);
  // A second click on a colour cell closes the open pop-up.
  click(1, 2);
  ASSERT_NE(w->ColourPopup(), nullptr);
  click(1, 2);
  EXPECT_EQ(w->ColourPopup(), nullptr);
  Pump();

  // "Other" runs the full colour dialog: while it is up the view's count interaction is
  // cleared, so closing every view's tool windows leaves this count open; Cancel changes
  // nothing and the flag comes back.
  click(0, 2);
  popup = w->ColourPopup();
  ASSERT_NE(popup, nullptr);
  const std::uint32_t colourBefore = w->Count().categories[0].colour;
  std::optional<bool> interactionDuring;
  bool countSurvived = false;
  // The toolkit runs its colour chooser itself, out of the program's window list: it is
  // found, and cancelled with Escape, on the display.
  const std::string dialogOnScreen = "xdotool search --onlyvisible --name 'colou?r'";
  std::function<void()> inDialog = [&] {
    // Not up yet: look again on the next turn of the loop.
    if (std::system((dialogOnScreen + " > /dev/null").c_str()) != 0) return wxTheApp->CallAfter(inDialog);
    interactionDuring = view_->Counting().interaction;
    view::CloseViewToolWindows(context_);
    countSurvived = context_.count.manualWindow == w;
    EXPECT_EQ(0, std::system((dialogOnScreen + " windowfocus --sync %1 key Escape").c_str()));
  };
  wxTheApp->CallAfter(inDialog);
  popup->GetMenuBar()->ChooseItem(ui::CMFCColorBarEx::kOther);
  Pump();
  ASSERT_TRUE(interactionDuring.has_value());
  EXPECT_FALSE(*interactionDuring);
  EXPECT_TRUE(countSurvived);
  EXPECT_TRUE(view_->Counting().interaction);
  EXPECT_EQ(w->ColourPopup(), nullptr);
  EXPECT_EQ(w->Count().categories[0].colour, colourBefore);

  w->Destroy();
  Pump();
}

// The add dialog starts from the stored size and shape (clamped) and the proposed colour
// on its automatic choice; OK stores the size and shape it ends with.
TEST_F(ManualCountWindowTest, AddDialogStartsFromTheProfileAndStoresItsChoice) {
  ASSERT_TRUE(context_.profile->WriteInt("CountManual", "size", 9));
  ASSERT_TRUE(context_.profile->WriteInt("CountManual", "shape", 2));
  {
    ManualCountAddDialog ask(parent_, DefaultMarkColour(20), context_.profile.get());
    EXPECT_EQ(ask.SizeBox()->GetSelection(), 6) << "sizes above 7 give 7";
    EXPECT_EQ(ask.SizeBox()->GetString(0), ui::UiText("ids_smallest"));
    EXPECT_EQ(ask.ShapeBox()->GetSelection(), 2);
    EXPECT_EQ(ask.ShapeBox()->GetCount(), 7u);
    ask.NameEdit()->SetValue("  nuclei  ");
    ask.SizeBox()->SetSelection(0);
    ask.ShapeBox()->SetSelection(6);
    const view::CountCategory c = ask.Category();
    EXPECT_EQ(c.name, "nuclei");
    EXPECT_EQ(c.colour, 0x00C0A8u) << "the proposed colour";
    EXPECT_EQ(c.markSize, 1);
    EXPECT_EQ(c.shape, kShapeDiamond);
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ask.SetReturnCode(wxID_CANCEL);
    ask.ProcessWindowEvent(ok);
  }
  EXPECT_EQ(context_.profile->GetInt("CountManual", "size", 0), 1);
  EXPECT_EQ(context_.profile->GetInt("CountManual", "shape", 0), 6);
}

}  // namespace
}  // namespace lumavist::count
