// The thumbnail window and the compare window on real image windows (run under Xvfb): the
// thumbnail view lists the open images and activates, closes, discards, reorders and copies
// the paths of them; pictures dragged out of it land in its own list, in the main window
// and (as file URIs) in other programs; the compare window keeps its images' zoom and
// scroll in step and closes when one of two images goes; an image window's Compare lists
// the images of its size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <wx/checklst.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <quessel/quessel.h>

#include "compose/colour_composite_dialog.h"
#include "context/app_context.h"
#include "frames/child_frame.h"
#include "frames/compare_frame.h"
#include "frames/thumbnail_frame.h"
#include "main_frame_fixture.h"
#include "mainframe/file_drop.h"
#include "mainframe/main_frame.h"
#include "mainframe/status_bar.h"
#include "mainframe/status_layout.h"
#include "mainframe/toolbar_combos.h"
#include "shell/command_ids.h"
#include "database/db_insert_dialog.h"
#include "database/image_database.h"
#include "testsupport/clipboard_lock.h"
#include "testsupport/scoped_env.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "view/image_view_window.h"
#include "view/view_commands.h"
#include "zip_part.h"

namespace lumavist::mainframe {
namespace {

// A 24-bit picture whose red is x / 2, green y / 2 and blue `tag`: a pixel tells which
// image point it shows and which image.
image::PackedDib Ramp(int w, int h, std::uint8_t tag) {
  image::BitmapInfoHeader header;
  header.biWidth = w;
  header.biHeight = h;
  header.biBitCount = 24;
  image::PackedDib dib = image::NewPackedDib(header);
  for (int y = 0; y < h; ++y) {
    // Rows are stored bottom-up.
    std::uint8_t* row = dib.Pixels() + static_cast<std::size_t>(h - 1 - y) * dib.Stride();
    for (int x = 0; x < w; ++x) {
      row[3 * x] = tag;
      row[3 * x + 1] = static_cast<std::uint8_t>(y / 2);
      row[3 * x + 2] = static_cast<std::uint8_t>(x / 2);
    }
  }
  return dib;
}

wxColour PixelOf(const wxBitmap& bitmap, int x, int y) {
  const wxImage image = bitmap.ConvertToImage();
  return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

// Hands every format of a drag's data to a drop target's data object, as a drop would.
void Transfer(wxDataObject& source, wxDataObject& target, const wxDataFormat& format) {
  std::vector<char> bytes(source.GetDataSize(format));
  if (!bytes.empty()) {
    ASSERT_TRUE(source.GetDataHere(format, bytes.data()));
  }
  ASSERT_TRUE(target.SetData(format, bytes.size(), bytes.data()));
}

class OpenImagesWindow : public MainFrameFixture {
 protected:
  OpenImagesWindow() : MainFrameFixture("open-images", "Software\\Varnoth\\OpenImagesTest\\OpenImagesTest") {}
  void SetUp() override {
    MainFrameFixture::SetUp();
    ASSERT_NE(OpenFrame(FrameSetup(false), wxSize(1000, 700)), nullptr);
  }
  void TearDown() override {
    context_.closing.promptSaveAnswer = view::SaveAnswer::No;
    MainFrameFixture::TearDown();
  }
  // Opens a ramp saved as PNG; its window's view.
  view::ImageViewWindow* OpenPng(const std::string& name, int w, int h, std::uint8_t tag) {
    image::PackedDib dib = Ramp(w, h, tag);
    const std::filesystem::path p = folder_.path() / name;
    QuesselOptions options{};
    EXPECT_EQ(Quessel_Save(p.c_str(), dib.data(), &options), 1);
    frame_->OpenDocument(wxString::FromUTF8(p.string()));
    Flush();
    return ActiveView();
  }
  view::ImageViewWindow* ActiveView() const {
    auto* child = dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild());
    return child ? child->ImageView() : nullptr;
  }
  frames::ThumbnailView* Thumbnails() const {
    auto* child = dynamic_cast<frames::CChildFrame*>(frame_->GetActiveChild());
    return child ? dynamic_cast<frames::ThumbnailView*>(child->View()) : nullptr;
  }
  // The centre of record i's picture, in the view's client coordinates.
  static wxPoint Centre(const frames::ThumbnailView& v, std::size_t i) {
    const wxRect r = browse::OpenThumbHitArea(v.List().Metrics(), i, v.List().Columns());
    return v.CalcScrolledPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
  }
  // An image held in memory in a new window titled `name`.
  view::ImageViewWindow* OpenImage(image::PackedDib image, const char* name) {
    view::ImageViewWindow* v =
        dynamic_cast<view::ImageViewWindow*>(frame_->OpenImageWindow(std::move(image), name, false, 0, true));
    Flush();
    return v;
  }
  bool Listed(const frames::ThumbnailView& v, const view::ImageViewWindow* image) const {
    return v.List().Find(image) != browse::OpenThumbList::npos;
  }
  // Closes the image's window without the save question.
  void Discard(view::ImageViewWindow* image) {
    for (wxWindow* w = image; w; w = w->GetParent())
      if (auto* f = dynamic_cast<frames::CImageFrame*>(w)) {
        f->Close(true);
        break;
      }
    Flush();
  }
};

TEST_F(OpenImagesWindow, ThumbnailViewListsActivatesClosesAndDiscards) {
  view::ImageViewWindow* a = OpenPng("a.png", 40, 20, 50);
  view::ImageViewWindow* b = OpenPng("b.png", 40, 20, 150);
  view::ImageViewWindow* c = OpenPng("c.png", 60, 20, 250);
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(Enabled(kCmdThumbnail));
  Command(kCmdThumbnail);
  frames::ThumbnailView* thumbs = Thumbnails();
  ASSERT_NE(thumbs, nullptr);
  ASSERT_EQ(thumbs->List().Records().size(), 3u);
  EXPECT_EQ(thumbs->ViewAt(0), a);
  EXPECT_EQ(thumbs->ViewAt(2), c);
  // There is one thumbnail window: the command brings it back.
  const std::size_t pages = Pages();
  frame_->GetNotebook()->SetSelection(0);
  Command(kCmdThumbnail);
  EXPECT_EQ(Pages(), pages);
  ASSERT_EQ(Thumbnails(), thumbs);

  // The first cell shows a's picture (40 x 20 at its own size in the middle of the box);
  // the caption is below.
  const browse::OpenThumbMetrics& m = thumbs->List().Metrics();
  const wxRect cell0 = browse::OpenThumbCell(m, 0, thumbs->List().Columns());
  const wxRect fit = browse::OpenThumbPictureRect(m, cell0, 40, 20);
  wxBitmap shot = thumbs->Snapshot();
  const wxColour corner = PixelOf(shot, fit.x, fit.y);
  EXPECT_EQ(corner.Blue(), 50);
  EXPECT_EQ(corner.Red(), 0);
  EXPECT_EQ(PixelOf(shot, fit.GetRight(), fit.y).Red(), 19);  // x = 39
  EXPECT_NE(PixelOf(shot, fit.x - 2, fit.y), corner) << "outside the picture is background";

  // A click selects; the selected cell is filled with the highlight colour.
  thumbs->ClickAt(Centre(*thumbs, 1), false);
  EXPECT_EQ(thumbs->SelectedViews(), std::vector<view::ImageViewWindow*>{b});
  shot = thumbs->Snapshot();
  const wxRect cell1 = browse::OpenThumbCell(m, 1, thumbs->List().Columns());
  EXPECT_EQ(PixelOf(shot, cell1.x + m.margin + 1, cell1.y + m.margin + 1),
            wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
  EXPECT_NE(PixelOf(shot, cell0.x + m.margin + 1, cell0.y + m.margin + 1),
            wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));

  // Copy Full Path takes one selected image with a file.
  testsupport::HoldClipboardForThisProcess();
  ASSERT_TRUE(Enabled(kCmdCopyFullPath));
  Command(kCmdCopyFullPath);
  {
    wxClipboardLocker lock;
    wxTextDataObject text;
    ASSERT_TRUE(wxTheClipboard->GetData(text));
    EXPECT_EQ(text.GetText(), b->File().path);
  }
  // A double click brings the image's window to the front.
  thumbs->DoubleClickAt(Centre(*thumbs, 2));
  Flush();
  EXPECT_EQ(ActiveView(), c);
  Command(kCmdThumbnail);

  // Compare takes two or four selected images of one size.
  EXPECT_FALSE(Enabled(kCmdCompare));
  thumbs->ClickAt(Centre(*thumbs, 2), true);
  EXPECT_FALSE(Enabled(kCmdCompare)) << "b and c differ in size";
  thumbs->ClickAt(Centre(*thumbs, 2), true);
  thumbs->ClickAt(Centre(*thumbs, 0), true);
  ASSERT_TRUE(Enabled(kCmdCompare));
  Command(kCmdCompare);
  auto* compareFrame = dynamic_cast<frames::CChildFrame*>(frame_->GetActiveChild());
  frames::CompareView* compare = frames::CompareViewOf(compareFrame);
  ASSERT_NE(compare, nullptr);
  EXPECT_EQ(compare->Source(0), a);
  EXPECT_EQ(compare->Source(1), b);

  // Close asks as usual (an unmodified image goes at once); Close Others keeps the selection.
  Command(kCmdThumbnail);
  thumbs->ClickAt(Centre(*thumbs, 2), false);
  Command(frames::kCmdThumbClose);
  Flush();
  ASSERT_EQ(thumbs->List().Records().size(), 2u);
  EXPECT_TRUE(Enabled(frames::kCmdThumbCloseOthers));
  Command(frames::kCmdSelectAll);
  EXPECT_EQ(thumbs->List().SelectedCount(), 2u);
  EXPECT_FALSE(Enabled(frames::kCmdThumbCloseOthers)) << "nothing left to close";

  // Delete discards a modified image after one question, without the save question.
  a->SetImageModified(true);
  int questions = 0;
  ui::ScopedMessageBoxHook answer([&](const ui::MessageBoxRequest& request) {
    ++questions;
    EXPECT_TRUE(request.style & wxYES_NO);
    return wxYES;
  });
  thumbs->ClickAt(Centre(*thumbs, 0), false);
  EXPECT_EQ(thumbs->SelectedViews(), std::vector<view::ImageViewWindow*>{a});
  Command(frames::kCmdThumbDelete);
  Flush();
  EXPECT_EQ(questions, 1);
  ASSERT_EQ(thumbs->List().Records().size(), 1u);
  EXPECT_EQ(thumbs->ViewAt(0), b);
  // The compare window lost one of its two images: it closed.
  for (std::size_t i = 0; i < Pages(); ++i) {
    auto* child = dynamic_cast<frames::CChildFrame*>(frame_->GetNotebook()->GetPage(i));
    EXPECT_NE(child->Kind(), frames::FrameKind::Compare);
  }
  // A new image joins the list at the end.
  view::ImageViewWindow* d = OpenPng("d.png", 30, 30, 90);
  EXPECT_TRUE(Listed(*thumbs, d));
  EXPECT_EQ(thumbs->ViewAt(1), d);
}

// Stitch and HDR combine the selected images, or all of them while none is selected.
TEST_F(OpenImagesWindow, HdrAndStitchCombineTheSelectionOrEveryImage) {
  view::ImageViewWindow* a = OpenPng("a.png", 40, 20, 50);
  view::ImageViewWindow* b = OpenPng("b.png", 40, 20, 150);
  ASSERT_TRUE(a && b);
  Command(kCmdThumbnail);
  frames::ThumbnailView* thumbs = Thumbnails();
  ASSERT_NE(thumbs, nullptr);
  EXPECT_TRUE(thumbs->SelectedViews().empty());
  EXPECT_TRUE(Enabled(frames::kCmdThumbStitch));
  EXPECT_TRUE(Enabled(frames::kCmdThumbHdr));
  thumbs->ClickAt(Centre(*thumbs, 1), false);
  EXPECT_FALSE(Enabled(frames::kCmdThumbHdr)) << "one image selected";

  thumbs->ClickAt(Centre(*thumbs, 0), true);
  ASSERT_EQ(thumbs->SelectedViews().size(), 2u);
  const std::size_t before = Pages();
  Command(frames::kCmdThumbHdr);
  Flush();
  ASSERT_EQ(Pages(), before + 1) << "the merge opens in a new window";
  auto* merged = dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild());
  ASSERT_TRUE(merged && merged->ImageView() && merged->ImageView()->HasImage());
  const image::PackedDib& picture = merged->ImageView()->Image();
  EXPECT_EQ(picture.Header().biWidth, 40);
  EXPECT_EQ(picture.Header().biBitCount, 24);
  // Two flat exposures: the fused grey lies between them.
  const int grey = picture.Pixels()[0];
  EXPECT_GT(grey, 50);
  EXPECT_LT(grey, 150);
}

// The context menu holds every command of the selection.
// The one-image file commands act through the selected image's window; the report shows
// the pictures in the order they were selected; Insert into Database stores every
// selected picture in one record.
TEST_F(OpenImagesWindow, ContextMenuCommandsActOnTheSelection) {
  view::ImageViewWindow* a = OpenPng("a.png", 40, 20, 50);
  view::ImageViewWindow* b = OpenPng("b.png", 30, 10, 150);
  ASSERT_TRUE(a && b);
  Command(kCmdThumbnail);
  frames::ThumbnailView* thumbs = Thumbnails();
  ASSERT_NE(thumbs, nullptr);
  thumbs->ClickAt(Centre(*thumbs, 1), false);

  const std::unique_ptr<wxMenu> menu = thumbs->ContextMenu();
  for (int id : {static_cast<int>(kCmdQuickSave), static_cast<int>(kCmdBatchSave), frames::kCmdThumbClose,
                 frames::kCmdThumbCloseOthers, frames::kCmdThumbDelete, static_cast<int>(kCmdFileProperties),
                 static_cast<int>(kCmdCopyFullPath), static_cast<int>(kCmdBrowseContainingFolder),
                 static_cast<int>(kCmdOpenContainingFolder), static_cast<int>(kCmdCompare), frames::kCmdThumbStitch,
                 frames::kCmdThumbHdr, frames::kCmdThumbColourComposite, static_cast<int>(kCmdEdf),
                 static_cast<int>(kCmdCurrentReport), static_cast<int>(kCmdInsertIntoDatabase)})
    EXPECT_NE(menu->FindItem(id), nullptr) << id;
  EXPECT_TRUE(menu->FindItem(frames::kCmdThumbColourComposite)->IsEnabled()) << "one image makes a composite";
  EXPECT_FALSE(menu->FindItem(kCmdEdf)->IsEnabled()) << "one image is no focus stack";
  for (int id : {frames::kCmdThumbStitch, frames::kCmdThumbHdr})
    EXPECT_FALSE(menu->FindItem(id) && menu->FindItem(id)->IsEnabled()) << id << " wants two images";
  for (int id : {kCmdFileProperties, kCmdOpenContainingFolder, kCmdCurrentReport})
    EXPECT_TRUE(menu->FindItem(id) && menu->FindItem(id)->IsEnabled()) << id;
  EXPECT_FALSE(menu->FindItem(kCmdInsertIntoDatabase)->IsEnabled()) << "no database connected";
  EXPECT_FALSE(Enabled(kCmdExternalApplication)) << "no external program set";
  context_.settings.externalProgram = "/bin/true";
  EXPECT_TRUE(Enabled(kCmdExternalApplication));

  // File Properties names the one selected image's file.
  std::vector<wxString> boxes;
  {
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return wxOK;
    });
    Command(kCmdFileProperties);
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].StartsWith(b->File().path)) << boxes[0];

  // The desktop's opener, standing in: it notes what it was asked to open.
  const std::filesystem::path fakeBin = folder_.path() / "fake-bin", openedRecord = folder_.path() / "opened";
  std::filesystem::create_directories(fakeBin);
  std::ofstream(fakeBin / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > '" << openedRecord.string() << ".part'\nmv '"
                                      << openedRecord.string() << ".part' '" << openedRecord.string() << "'\n";
  std::filesystem::permissions(fakeBin / "xdg-open", std::filesystem::perms::owner_all);
  testsupport::ScopedEnv path("PATH", fakeBin.string() + ":" + std::getenv("PATH"));
  const auto opened = [&] {
    for (int i = 0; i < 500 && !std::filesystem::exists(openedRecord); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(openedRecord);
    std::string text;
    std::getline(in, text);
    std::filesystem::remove(openedRecord);
    return text;
  };
  Command(kCmdOpenContainingFolder);
  EXPECT_EQ(std::filesystem::path(opened()), folder_.path());

  // Two selected: the one-image commands are off.
  thumbs->ClickAt(Centre(*thumbs, 0), true);
  EXPECT_EQ(thumbs->SelectedViews().size(), 2u);
  EXPECT_FALSE(Enabled(kCmdFileProperties));
  EXPECT_FALSE(Enabled(kCmdOpenContainingFolder));
  EXPECT_FALSE(Enabled(kCmdExternalApplication));

  // The report: b was selected first, so its 30 x 10 picture is the report's first.
  testsupport::ScopedEnv data("XDG_DATA_HOME", (folder_.path() / "data").string());
  testsupport::ScopedEnv temp("TMPDIR", (folder_.path() / "tmp").string());
  std::filesystem::create_directories(folder_.path() / "tmp");
  context_.reportDefaults = REPORT_TEMPLATE_FOLDER;
  context_.names.company = "Varnoth";
  context_.names.application = "Lumavist";
  context_.profile->WriteInt("ExportOptions", "ShowDlg", 0);
  ASSERT_TRUE(Enabled(kCmdCurrentReport));
  Command(kCmdCurrentReport);
  const std::string report = opened();
  ASSERT_TRUE(report.ends_with(".docx")) << report;
  const std::string png = UnzipPart(report, "word/media/report1.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(BigEndian32(png, 16), 30u);
  EXPECT_EQ(BigEndian32(png, 20), 10u);

  // Both pictures as one record of the database.
  std::string error;
  context_.imageDatabase =
      database::ImageDatabase::Connect("DRIVER=SQLite3;Database=" + (folder_.path() / "images.db").string(), error);
  ASSERT_TRUE(context_.imageDatabase) << error;
  ASSERT_TRUE(context_.imageDatabase->CreateTables(error)) << error;
  ASSERT_TRUE(Enabled(kCmdInsertIntoDatabase));
  bool asked = false;
  frame_->CallAfter([&] {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<database::DbInsertDialog*>(w); dialog && dialog->IsModal()) {
        asked = true;
        wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
        press.SetEventObject(dialog);
        dialog->ProcessWindowEvent(press);
      }
  });
  Command(kCmdInsertIntoDatabase);
  EXPECT_TRUE(asked);
  EXPECT_EQ(context_.imageDatabase->Records(error).size(), 1u) << error;
  ASSERT_EQ(a->File().databaseKey.length(), 36u);
  ASSERT_EQ(b->File().databaseKey.length(), 36u);
  EXPECT_NE(a->File().databaseKey, b->File().databaseKey);
  const std::optional<database::DbBlob> stored = context_.imageDatabase->LoadBlob(b->File().databaseKey, error);
  ASSERT_TRUE(stored) << error;
  EXPECT_EQ(stored->fileName, "b.png");
  context_.imageDatabase.reset();
}

// With the graphics-context switch on, the cells come out as on the plain path.
TEST_F(OpenImagesWindow, ThumbnailViewDrawsOnTheGraphicsContextPath) {
  context_.startup.direct2D = true;
  OpenPng("wide.png", 300, 150, 77);
  Command(kCmdThumbnail);
  frames::ThumbnailView* thumbs = Thumbnails();
  ASSERT_NE(thumbs, nullptr);
  thumbs->ClickAt(Centre(*thumbs, 0), false);
  const browse::OpenThumbMetrics& m = thumbs->List().Metrics();
  const wxRect cell = browse::OpenThumbCell(m, 0, thumbs->List().Columns());
  // 300 x 150 shrinks to the box's width, half as high, in the middle.
  const wxRect fit = browse::OpenThumbPictureRect(m, cell, 300, 150);
  EXPECT_EQ(fit.width, m.thumb);
  EXPECT_EQ(fit.height, m.thumb / 2);
  const wxBitmap shot = thumbs->Snapshot();
  EXPECT_EQ(PixelOf(shot, fit.x + fit.width / 2, fit.y + fit.height / 2).Blue(), 77);
  EXPECT_EQ(PixelOf(shot, cell.x + m.margin + 1, cell.y + m.margin + 1),
            wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
}

TEST_F(OpenImagesWindow, PicturesDragOutAsOwnViewsFilesAndABitmap) {
  view::ImageViewWindow* a = OpenPng("a.png", 40, 20, 50);
  view::ImageViewWindow* b = OpenPng("b.png", 40, 20, 150);
  view::ImageViewWindow* c = OpenPng("c.png", 40, 20, 250);
  Command(kCmdThumbnail);
  frames::ThumbnailView* thumbs = Thumbnails();
  ASSERT_NE(thumbs, nullptr);
  thumbs->ClickAt(Centre(*thumbs, 2), false);
  std::unique_ptr<wxDataObjectComposite> data = frames::MakePictureDragData(thumbs->SelectedViews());

  // Other programs get the file as a file URI.
  const wxDataFormat files(wxDF_FILENAME);
  ASSERT_TRUE(data->IsSupported(files));
  std::vector<char> uris(data->GetDataSize(files));
  data->GetDataHere(files, uris.data());
  const std::string list(uris.begin(), uris.end());
  EXPECT_NE(list.find("file://"), std::string::npos) << list;
  EXPECT_NE(list.find("c.png"), std::string::npos) << list;

  // Dropped on a's picture in the thumbnail view, c takes a's place.
  auto* target = thumbs->GetDropTarget();
  ASSERT_NE(target, nullptr);
  Transfer(*data, *target->GetDataObject(), wxDataFormat(frames::kOpenImagesFormat));
  EXPECT_EQ(thumbs->ReceiveDrop(Centre(*thumbs, 0), wxDragCopy), wxDragCopy);
  EXPECT_EQ(thumbs->ViewAt(0), c);
  EXPECT_EQ(thumbs->ViewAt(1), a);
  EXPECT_EQ(thumbs->ViewAt(2), b);
  // Data of a view that closed names nothing.
  std::unique_ptr<wxDataObjectComposite> stale = frames::MakePictureDragData({b});
  Discard(b);
  Transfer(*stale, *target->GetDataObject(), wxDataFormat(frames::kOpenImagesFormat));
  EXPECT_EQ(thumbs->ReceiveDrop(Centre(*thumbs, 0), wxDragCopy), wxDragNone);
  EXPECT_EQ(thumbs->List().Records().size(), 2u);

  // The main window takes the picture as a new image window with its pixels.
  auto* frameTarget = dynamic_cast<FrameDropTarget*>(frame_->GetDropTarget());
  ASSERT_NE(frameTarget, nullptr);
  const std::size_t pages = Pages();
  Transfer(*data, *frameTarget->GetDataObject(), wxDataFormat(wxDF_BITMAP));
  EXPECT_EQ(frameTarget->TakeReceived(wxDragCopy), wxDragCopy);
  Flush();
  ASSERT_EQ(Pages(), pages + 1);
  view::ImageViewWindow* copy = ActiveView();
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, c);
  EXPECT_EQ(copy->ImageSize(), c->ImageSize());
  const image::PackedDib& dib = copy->Image();
  EXPECT_EQ(dib.Pixels()[0], 250);  // the blue of c
}

TEST_F(OpenImagesWindow, CompareWindowKeepsZoomAndScrollInStep) {
  view::ImageViewWindow* a = OpenImage(Ramp(300, 200, 50), "left");
  view::ImageViewWindow* b = OpenImage(Ramp(300, 200, 150), "right");
  ASSERT_TRUE(a && b);
  frames::CChildFrame* window = frame_->OpenCompareWindow({a, b});
  ASSERT_NE(window, nullptr);
  Flush();
  frames::CompareView* compare = frames::CompareViewOf(window);
  ASSERT_NE(compare, nullptr);
  const view::CompareLayout& g = compare->Geometry();
  ASSERT_GT(g.ClientWidth(), 2 * 300 + g.Bar());
  ASSERT_GT(g.ClientHeight(), 200);
  // The images fit at 100 %: no zoom above it.
  EXPECT_EQ(g.Zoom(), (view::ZoomFraction{1, 1}));
  EXPECT_FALSE(frame_->OpenCompareWindow({a})) << "one image compares nothing";

  // At 200 % both cells show the same image point, each from its own image.
  compare->ZoomCommand(31181);
  EXPECT_EQ(g.Zoom(), (view::ZoomFraction{200, 100}));
  const auto check = [&](const char* when) {
    const wxBitmap shot = compare->Snapshot();
    const view::IntRect left = g.ImageRect(0), right = g.ImageRect(1);
    const wxColour l = PixelOf(shot, left.left + 10, left.top + 10);
    const wxColour r = PixelOf(shot, right.left + 10, right.top + 10);
    EXPECT_EQ(l.Blue(), 50) << when;
    EXPECT_EQ(r.Blue(), 150) << when;
    EXPECT_EQ(l.Red(), r.Red()) << when;
    EXPECT_EQ(l.Green(), r.Green()) << when;
    // Image point ((scroll + 10) / 2), within the rounding of the source's edge: red is x / 2.
    EXPECT_NEAR(l.Red(), (g.ScrollX() + 10) / 4, 1) << when;
    EXPECT_NEAR(l.Green(), (g.ScrollY() + 10) / 4, 1) << when;
  };
  check("zoomed in");
  const int x = g.ScrollX(), y = g.ScrollY();
  EXPECT_TRUE(compare->PanBy(-120, -80));
  EXPECT_EQ(g.ScrollX(), x + 120);
  // Never past the zoomed height less what a cell shows.
  EXPECT_EQ(g.ScrollY(), std::min(y + 80, 400 - std::min(400, g.Cell(0).Height())));
  check("panned");
  EXPECT_TRUE(compare->Key(WXK_HOME));
  EXPECT_EQ(g.ScrollX(), 0);
  check("home");
  // Keys: "2" is 50 %, "0" fits, "+" steps in.
  compare->Key('2');
  EXPECT_EQ(g.Zoom(), (view::ZoomFraction{50, 100}));
  compare->Key('+');
  EXPECT_EQ(g.Zoom(), (view::ZoomFraction{6, 10}));
  // The status bar shows the window's zoom and size, again when it comes back to the front
  // after an image window wrote its own.
  const wxString zoomText = wxString::Format("%s: 60%%", ui::UiText("ids_zoom"));
  EXPECT_EQ(frame_->StatusBar()->PaneText(kPaneZoom), zoomText);
  EXPECT_EQ(frame_->StatusBar()->PaneText(kPaneImageSize), wxString::Format("300 %s 200", ui::UiText("ids_mul")));
  a->ActivateFrame();
  Flush();
  ASSERT_NE(frame_->StatusBar()->PaneText(kPaneZoom), zoomText);
  window->Activate();
  Flush();
  EXPECT_EQ(frame_->StatusBar()->PaneText(kPaneZoom), zoomText);
  // The tool bar's zoom box shows it too.
  wxUpdateUIEvent box(kComboZoom);
  box.SetEventObject(frame_);
  frame_->ProcessWindowEvent(box);
  ASSERT_NE(frame_->ToolBarCombo(kComboZoom), nullptr);
  EXPECT_EQ(frame_->ToolBarCombo(kComboZoom)->GetValue(), "60%");

  // A picture dragged onto the right cell takes its place when it has the compared size.
  view::ImageViewWindow* c = OpenImage(Ramp(300, 200, 250), "other");
  view::ImageViewWindow* small = OpenImage(Ramp(40, 30, 20), "small");
  ASSERT_TRUE(c && small);
  window->Activate();
  Flush();
  const view::IntRect right = g.Cell(1);
  const wxPoint onRight(right.left + 5, right.top + 5);
  const wxDataFormat own(frames::kOpenImagesFormat);
  Transfer(*frames::MakePictureDragData({small}), *compare->GetDropTarget()->GetDataObject(), own);
  EXPECT_EQ(compare->ReceiveDrop(onRight, wxDragCopy), wxDragNone);
  Transfer(*frames::MakePictureDragData({c}), *compare->GetDropTarget()->GetDataObject(), own);
  EXPECT_EQ(compare->ReceiveDrop(onRight, wxDragCopy), wxDragCopy);
  EXPECT_EQ(compare->Source(1), c);
  const wxBitmap shot = compare->Snapshot();
  EXPECT_EQ(PixelOf(shot, g.ImageRect(1).left + 1, g.ImageRect(1).top + 1).Blue(), 250);

  // Closing one of its two images closes the window; b is no longer one of them.
  const std::size_t pages = Pages();
  Discard(b);
  EXPECT_EQ(Pages(), pages - 1);
  Discard(c);
  EXPECT_EQ(Pages(), pages - 3);
}

// The scroll bars move every cell in step: at 400 % four images need both bars; each
// request moves the one scroll position, and every cell then shows the same image point.
TEST_F(OpenImagesWindow, CompareScrollBarsMoveEveryCellInStep) {
  const std::uint8_t tags[4] = {40, 80, 120, 160};
  std::vector<view::ImageViewWindow*> views;
  for (std::uint8_t tag : tags) views.push_back(OpenImage(Ramp(300, 200, tag), "cell"));
  frames::CChildFrame* window = frame_->OpenCompareWindow(views);
  ASSERT_NE(window, nullptr);
  Flush();
  frames::CompareView* compare = frames::CompareViewOf(window);
  ASSERT_NE(compare, nullptr);
  const view::CompareLayout& g = compare->Geometry();
  EXPECT_FALSE(compare->ScrollBars().horizontal || compare->ScrollBars().vertical) << "fitted: nothing to scroll";
  compare->ZoomCommand(31183);  // 400 %
  Flush();
  const view::CompareScrollBars& bars = compare->ScrollBars();
  ASSERT_TRUE(bars.horizontal && bars.vertical);
  EXPECT_EQ(bars.horizontalRange, 1200);
  EXPECT_EQ(bars.verticalRange, 800);
  EXPECT_EQ(compare->GetScrollRange(wxHORIZONTAL), 1200);
  EXPECT_EQ(compare->GetScrollThumb(wxVERTICAL), bars.verticalPage);

  const auto inStep = [&](const std::string& when) {
    EXPECT_EQ(compare->GetScrollPos(wxHORIZONTAL), g.ScrollX()) << when;
    EXPECT_EQ(compare->GetScrollPos(wxVERTICAL), g.ScrollY()) << when;
    const wxBitmap shot = compare->Snapshot();
    for (int i = 0; i < 4; ++i) {
      const view::IntRect r = g.ImageRect(i);
      const wxColour c = PixelOf(shot, r.left + 10, r.top + 10);
      EXPECT_EQ(c.Blue(), tags[i]) << when << " cell " << i;
      // At 400 % the cell's pixel 10 shows image point (scroll + 10) / 4; red is x / 2.
      EXPECT_NEAR(c.Red(), (g.ScrollX() + 10) / 8, 1) << when << " cell " << i;
      EXPECT_NEAR(c.Green(), (g.ScrollY() + 10) / 8, 1) << when << " cell " << i;
    }
  };
  // Zooming kept the middle in place; the steps start from the top-left corner.
  compare->Key(WXK_HOME);
  wxScrollWinEvent top(wxEVT_SCROLLWIN_TOP, 0, wxVERTICAL);
  compare->GetEventHandler()->ProcessEvent(top);
  ASSERT_EQ(g.ScrollX(), 0);
  ASSERT_EQ(g.ScrollY(), 0);
  const int hPage = bars.horizontalPage, vPage = bars.verticalPage;
  struct Step {
    const char* name;
    wxEventType type;
    int orient;
    int track;
    int x, y;  // the scroll position after it
  };
  const Step steps[] = {
      {"thumb to 300", wxEVT_SCROLLWIN_THUMBTRACK, wxHORIZONTAL, 300, 300, 0},
      {"line down", wxEVT_SCROLLWIN_LINEDOWN, wxVERTICAL, 0, 300, vPage / 20},
      {"page down", wxEVT_SCROLLWIN_PAGEDOWN, wxVERTICAL, 0, 300, vPage / 20 + vPage / 2},
      {"right end", wxEVT_SCROLLWIN_BOTTOM, wxHORIZONTAL, 0, 1200 - hPage, vPage / 20 + vPage / 2},
      {"line left", wxEVT_SCROLLWIN_LINEUP, wxHORIZONTAL, 0, 1200 - hPage - hPage / 20, vPage / 20 + vPage / 2},
      {"thumb past the end", wxEVT_SCROLLWIN_THUMBTRACK, wxVERTICAL, 5000, 1200 - hPage - hPage / 20, 800 - vPage},
      {"page up", wxEVT_SCROLLWIN_PAGEUP, wxVERTICAL, 0, 1200 - hPage - hPage / 20, 800 - vPage - vPage / 2},
      {"top", wxEVT_SCROLLWIN_TOP, wxVERTICAL, 0, 1200 - hPage - hPage / 20, 0},
  };
  for (const Step& step : steps) {
    wxScrollWinEvent e(step.type, step.track, step.orient);
    e.SetEventObject(compare);
    compare->GetEventHandler()->ProcessEvent(e);
    EXPECT_EQ(g.ScrollX(), step.x) << step.name;
    EXPECT_EQ(g.ScrollY(), step.y) << step.name;
    inStep(step.name);
  }
  // Panning with the mouse moves the bars along.
  EXPECT_TRUE(compare->PanBy(100, -60));
  inStep("panned");
  // Fitted again, the bars go.
  compare->Key('0');
  Flush();
  EXPECT_FALSE(compare->ScrollBars().horizontal || compare->ScrollBars().vertical);
  EXPECT_EQ(g.ScrollX(), 0);
  EXPECT_EQ(g.ScrollY(), 0);
}

// The folder browser drags files as a file list. Dropped on a compare cell, a file opens
// and, having the compared size, takes that cell; one of another size only opens. Dropped
// over an image window, the main window's target takes it and the file opens.
TEST_F(OpenImagesWindow, FilesDraggedFromTheBrowserOpenAndTakeACompareCell) {
  view::ImageViewWindow* a = OpenImage(Ramp(300, 200, 50), "left");
  view::ImageViewWindow* b = OpenImage(Ramp(300, 200, 150), "right");
  ASSERT_TRUE(a && b);
  const auto writePng = [&](const char* name, int w, int h, std::uint8_t tag) {
    image::PackedDib dib = Ramp(w, h, tag);
    const std::filesystem::path p = folder_.path() / name;
    QuesselOptions options{};
    EXPECT_EQ(Quessel_Save(p.c_str(), dib.data(), &options), 1);
    return wxString::FromUTF8(p.string());
  };
  const wxString same = writePng("same.png", 300, 200, 250), small = writePng("small.png", 40, 30, 20),
                 other = writePng("other.png", 50, 50, 90);
  frames::CompareView* compare = frames::CompareViewOf(frame_->OpenCompareWindow({a, b}));
  ASSERT_NE(compare, nullptr);
  Flush();
  const view::CompareLayout& g = compare->Geometry();
  // What the browser's drag carries: the selected files.
  const auto browserDrag = [&](wxDataObject& target, const wxString& path) {
    wxFileDataObject files;
    files.AddFile(path);
    Transfer(files, target, wxDataFormat(wxDF_FILENAME));
  };
  const auto opened = [&](const wxString& path) {
    return dynamic_cast<view::ImageViewWindow*>(context_.view.views.FindByPath(path));
  };
  const std::size_t pages = Pages();
  const wxPoint onRight(g.Cell(1).left + 5, g.Cell(1).top + 5), onLeft(g.Cell(0).left + 5, g.Cell(0).top + 5);
  browserDrag(*compare->GetDropTarget()->GetDataObject(), same);
  EXPECT_EQ(compare->ReceiveDrop(onRight, wxDragCopy), wxDragCopy);
  Flush();
  ASSERT_EQ(Pages(), pages + 1);
  ASSERT_NE(opened(same), nullptr);
  EXPECT_EQ(compare->Source(0), a);
  EXPECT_EQ(compare->Source(1), opened(same));
  EXPECT_EQ(PixelOf(compare->Snapshot(), g.ImageRect(1).left + 1, g.ImageRect(1).top + 1).Blue(), 250);

  browserDrag(*compare->GetDropTarget()->GetDataObject(), small);
  EXPECT_EQ(compare->ReceiveDrop(onLeft, wxDragCopy), wxDragCopy);
  Flush();
  EXPECT_EQ(Pages(), pages + 2);
  EXPECT_NE(opened(small), nullptr);
  EXPECT_EQ(compare->Source(0), a) << "another size leaves the cell";

  auto* frameTarget = dynamic_cast<FrameDropTarget*>(frame_->GetDropTarget());
  ASSERT_NE(frameTarget, nullptr);
  a->ActivateFrame();
  Flush();
  browserDrag(*frameTarget->GetDataObject(), other);
  EXPECT_EQ(frameTarget->TakeReceived(wxDragCopy), wxDragCopy);
  Flush();
  EXPECT_EQ(Pages(), pages + 3);
  ASSERT_NE(opened(other), nullptr);
  EXPECT_EQ(ActiveView(), opened(other));
  EXPECT_EQ(compare->Source(0), a);
}

// Deep-colour images are drawn from their 24-bit conversion.
TEST_F(OpenImagesWindow, CompareWindowDrawsDeepColourImages) {
  const auto deep = [](std::uint16_t value) {
    image::BitmapInfoHeader header;
    header.biWidth = 60;
    header.biHeight = 40;
    header.biBitCount = 48;
    image::PackedDib dib = image::NewPackedDib(header);
    auto* samples = reinterpret_cast<std::uint16_t*>(dib.Pixels());
    std::fill(samples, samples + dib.Stride() * 40 / 2, value);
    return dib;
  };
  view::ImageViewWindow* a = OpenImage(deep(0x8000), "deep-a");
  view::ImageViewWindow* b = OpenImage(deep(0xF000), "deep-b");
  ASSERT_TRUE(a && b);
  frames::CompareView* compare = frames::CompareViewOf(frame_->OpenCompareWindow({a, b}));
  ASSERT_NE(compare, nullptr);
  Flush();
  const wxBitmap shot = compare->Snapshot();
  const view::IntRect left = compare->Geometry().ImageRect(0), right = compare->Geometry().ImageRect(1);
  EXPECT_NEAR(PixelOf(shot, left.left + 30, left.top + 20).Green(), 0x80, 2);
  EXPECT_NEAR(PixelOf(shot, right.left + 30, right.top + 20).Green(), 0xF0, 2);
}

// Another program's picture (a bitmap, not a file) dropped on the thumbnail window opens
// as a new image window with its pixels; dropped on a compare cell it opens too and, having
// the compared size, takes that cell. The compare window's Track shows checked and changes
// nothing.
TEST_F(OpenImagesWindow, DroppedBitmapsOpenAndTakeACompareCell) {
  // Red x * 8, green y * 20, blue `tag`: each channel tells something else.
  const auto picture = [](int w, int h, unsigned char tag) {
    wxImage image(w, h, false);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        image.SetRGB(x, y, static_cast<unsigned char>(x * 8), static_cast<unsigned char>(y * 20), tag);
    return image;
  };
  const auto drop = [&](wxDropTarget& target, const wxImage& image) {
    wxBitmapDataObject bitmap{wxBitmap(image)};
    Transfer(bitmap, *target.GetDataObject(), wxDataFormat(wxDF_BITMAP));
  };
  // The pixel (x, y) of a 24-bit packed image, as red, green, blue.
  const auto rgb = [](const image::PackedDib& dib, int x, int y) {
    const std::uint8_t* p = dib.Pixels() + static_cast<std::size_t>(std::abs(dib.Header().biHeight) - 1 - y) * dib.Stride() + 3 * x;
    return std::array<int, 3>{p[2], p[1], p[0]};
  };

  view::ImageViewWindow* a = OpenImage(Ramp(30, 10, 50), "a");
  ASSERT_NE(a, nullptr);
  Command(kCmdThumbnail);
  frames::ThumbnailView* thumbs = Thumbnails();
  ASSERT_NE(thumbs, nullptr);
  std::size_t pages = Pages();
  drop(*thumbs->GetDropTarget(), picture(12, 6, 200));
  EXPECT_EQ(thumbs->ReceiveDrop(Centre(*thumbs, 0), wxDragCopy), wxDragCopy);
  Flush();
  ASSERT_EQ(Pages(), pages + 1);
  view::ImageViewWindow* dropped = ActiveView();
  ASSERT_NE(dropped, nullptr);
  ASSERT_EQ(dropped->ImageSize(), (view::PixelSize{12, 6}));
  EXPECT_EQ(dropped->Image().Header().biBitCount, 24);
  EXPECT_EQ(rgb(dropped->Image(), 0, 0), (std::array<int, 3>{0, 0, 200}));
  EXPECT_EQ(rgb(dropped->Image(), 3, 2), (std::array<int, 3>{24, 40, 200}));
  EXPECT_EQ(rgb(dropped->Image(), 11, 5), (std::array<int, 3>{88, 100, 200}));
  // The new image joins the thumbnail list at its end.
  ASSERT_EQ(thumbs->List().Records().size(), 2u);
  EXPECT_EQ(thumbs->ViewAt(1), dropped);

  view::ImageViewWindow* left = OpenImage(Ramp(300, 200, 60), "left");
  view::ImageViewWindow* right = OpenImage(Ramp(300, 200, 70), "right");
  frames::CChildFrame* window = frame_->OpenCompareWindow({left, right});
  ASSERT_NE(window, nullptr);
  Flush();
  frames::CompareView* compare = frames::CompareViewOf(window);
  ASSERT_NE(compare, nullptr);
  const view::CompareLayout& g = compare->Geometry();
  const wxPoint onLeft(g.Cell(0).left + 5, g.Cell(0).top + 5), onRight(g.Cell(1).left + 5, g.Cell(1).top + 5);
  pages = Pages();
  drop(*compare->GetDropTarget(), picture(300, 200, 90));
  EXPECT_EQ(compare->ReceiveDrop(onRight, wxDragCopy), wxDragCopy);
  Flush();
  ASSERT_EQ(Pages(), pages + 1);
  view::ImageViewWindow* same = compare->Source(1);
  ASSERT_NE(same, right);
  ASSERT_NE(same, nullptr);
  ASSERT_EQ(g.Zoom(), (view::ZoomFraction{1, 1}));
  EXPECT_EQ(rgb(same->Image(), 29, 9), (std::array<int, 3>{232, 180, 90}));
  // Drawn at 100 %: the cell's pixel (29, 9) is the picture's.
  const wxColour shown = PixelOf(compare->Snapshot(), g.ImageRect(1).left + 29, g.ImageRect(1).top + 9);
  EXPECT_EQ(shown, wxColour(232, 180, 90));
  // Another size opens, and the cell keeps its image.
  drop(*compare->GetDropTarget(), picture(8, 8, 110));
  EXPECT_EQ(compare->ReceiveDrop(onLeft, wxDragCopy), wxDragCopy);
  Flush();
  EXPECT_EQ(Pages(), pages + 2);
  EXPECT_EQ(compare->Source(0), left);

  // Track: always checked and enabled while the compare window is active; choosing it
  // leaves zoom and scroll alone.
  window->Activate();
  Flush();
  compare->ZoomCommand(31183);  // 400 %
  ASSERT_TRUE(compare->PanBy(-30, -10));
  const view::ZoomFraction zoom = g.Zoom();
  const int x = g.ScrollX(), y = g.ScrollY();
  wxUpdateUIEvent track(view::kCmdTrack);
  track.SetEventObject(frame_);
  frame_->ProcessWindowEvent(track);
  EXPECT_TRUE(track.GetSetEnabled() && track.GetEnabled());
  EXPECT_TRUE(track.GetSetChecked() && track.GetChecked());
  Command(view::kCmdTrack);
  EXPECT_EQ(g.Zoom(), zoom);
  EXPECT_EQ(g.ScrollX(), x);
  EXPECT_EQ(g.ScrollY(), y);
}

// Files dragged in from the desktop arrive as file URIs (percent-encoded): dropped on the
// thumbnail window or on a compare cell, the file opens, and on the cell it takes the cell.
// Pictures dragged out go to other programs as file URIs the same way.
TEST_F(OpenImagesWindow, DesktopFileUrisOpenAndPicturesLeaveAsFileUris) {
  const std::string name = "desk top \xc3\xa4 #1.png";
  const std::filesystem::path file = folder_.path() / "in" / name;
  std::filesystem::create_directories(file.parent_path());
  image::PackedDib dib = Ramp(300, 200, 99);
  QuesselOptions options{};
  ASSERT_EQ(Quessel_Save(file.c_str(), dib.data(), &options), 1);
  // What a file manager sends: one URI a line, the path's bytes escaped as RFC 3986 asks.
  std::string uri = "file://";
  for (const unsigned char c : file.string()) {
    if (std::isalnum(c) || std::strchr("/-._~", c)) uri += static_cast<char>(c);
    else uri += wxString::Format("%%%02X", c).ToStdString();
  }
  ASSERT_NE(uri.find("desk%20top%20%C3%A4%20%231.png"), std::string::npos) << uri;
  const std::string list = uri + "\r\n";
  const wxString path = wxString::FromUTF8(file.string());
  const auto opened = [&] { return dynamic_cast<view::ImageViewWindow*>(context_.view.views.FindByPath(path)); };
  const auto closeOpened = [&] {
    if (view::ImageViewWindow* v = opened()) Discard(v);
  };

  view::ImageViewWindow* a = OpenImage(Ramp(300, 200, 50), "left");
  view::ImageViewWindow* b = OpenImage(Ramp(300, 200, 150), "right");
  ASSERT_TRUE(a && b);
  frames::CChildFrame* window = frame_->OpenCompareWindow({a, b});
  ASSERT_NE(window, nullptr);
  frames::CompareView* compare = frames::CompareViewOf(window);
  Command(kCmdThumbnail);
  frames::ThumbnailView* thumbs = Thumbnails();
  ASSERT_TRUE(compare && thumbs);
  const view::CompareLayout& g = compare->Geometry();
  struct Case {
    const char* target;
    wxDropTarget* drop;
    std::function<wxDragResult()> receive;
  };
  const Case cases[] = {
      {"thumbnail window", thumbs->GetDropTarget(), [&] { return thumbs->ReceiveDrop(wxPoint(2, 2), wxDragCopy); }},
      {"compare cell", compare->GetDropTarget(),
       [&] { return compare->ReceiveDrop(wxPoint(g.Cell(1).left + 5, g.Cell(1).top + 5), wxDragCopy); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    closeOpened();
    ASSERT_EQ(opened(), nullptr);
    ASSERT_TRUE(c.drop->GetDataObject()->SetData(wxDataFormat(wxDF_FILENAME), list.size(), list.data()));
    EXPECT_EQ(c.receive(), wxDragCopy);
    Flush();
    view::ImageViewWindow* v = opened();
    ASSERT_NE(v, nullptr) << "the URI names the file";
    EXPECT_EQ(v->ImageSize(), (view::PixelSize{300, 200}));
    EXPECT_TRUE(Listed(*thumbs, v));
  }
  EXPECT_EQ(compare->Source(1), opened());

  // Out again: the same file as the same URI.
  std::unique_ptr<wxDataObjectComposite> data = frames::MakePictureDragData({opened()});
  const wxDataFormat files(wxDF_FILENAME);
  ASSERT_TRUE(data->IsSupported(files));
  std::vector<char> bytes(data->GetDataSize(files));
  ASSERT_TRUE(data->GetDataHere(files, bytes.data()));
  const std::string out(bytes.begin(), std::find(bytes.begin(), bytes.end(), '\0'));
  EXPECT_EQ(out, list);
}

TEST_F(OpenImagesWindow, CompareCommandListsImagesOfTheSameSize) {
  view::ImageViewWindow* first = OpenImage(Ramp(80, 60, 1), "first.png");
  view::ImageViewWindow* second = OpenImage(Ramp(80, 60, 2), "second.png");
  OpenImage(Ramp(80, 61, 3), "third.png");
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(Enabled(kCmdCompare)) << "no other image is 80 x 61";
  first->ActivateFrame();
  Flush();
  ASSERT_EQ(ActiveView(), first);
  ASSERT_TRUE(Enabled(kCmdCompare));
  bool asked = false;
  frame_->CompareActiveImage([&](frames::CompareDialog& dialog) {
    asked = true;
    // Only the image of the same size; a single one is checked already.
    EXPECT_EQ(dialog.List().GetCount(), 1u);
    EXPECT_TRUE(dialog.List().IsChecked(0));
    EXPECT_TRUE(dialog.OkEnabled());
    return true;
  });
  ASSERT_TRUE(asked);
  frames::CompareView* compare =
      frames::CompareViewOf(dynamic_cast<frames::CChildFrame*>(frame_->GetActiveChild()));
  ASSERT_NE(compare, nullptr);
  EXPECT_EQ(compare->Source(0), first);
  EXPECT_EQ(compare->Source(1), second);

  // OK is offered for one or three checks only (two or four pictures with the current one).
  std::vector<view::ImageViewWindow*> four{second, first, second, first};
  frames::CompareDialog dialog(frame_, *first, four);
  const auto checks = [&](std::initializer_list<unsigned> on) {
    for (unsigned i = 0; i < dialog.List().GetCount(); ++i) dialog.List().Check(i, false);
    for (unsigned i : on) dialog.List().Check(i, true);
    wxCommandEvent changed(wxEVT_CHECKLISTBOX, dialog.List().GetId());
    changed.SetEventObject(&dialog.List());
    dialog.List().GetEventHandler()->ProcessEvent(changed);
    return dialog.OkEnabled();
  };
  EXPECT_FALSE(checks({}));
  EXPECT_TRUE(checks({0}));
  EXPECT_FALSE(checks({0, 1}));
  EXPECT_TRUE(checks({0, 1, 3}));
  EXPECT_FALSE(checks({0, 1, 2, 3}));
  EXPECT_EQ(checks({1, 2, 3}) ? dialog.Chosen().size() : 0u, 3u);
}

// A 40 x 20 8-bit image whose palette is not grey: no colour composite takes it.
image::PackedDib Paletted() {
  image::BitmapInfoHeader header;
  header.biWidth = 40;
  header.biHeight = 20;
  header.biBitCount = 8;
  image::PackedDib dib = image::NewPackedDib(header);
  std::uint8_t* palette = dib.Palette();
  palette[4 * 1 + 2] = 255;  // entry 1 is red
  return dib;
}

// Focus stacking wants two 24-bit images among the selection (among all while none is
// selected); the colour composite wants a selection whose first image in list order the
// composite takes, and no composite open.
TEST_F(OpenImagesWindow, ThumbnailFocusStackAndCompositeFollowTheSelection) {
  ASSERT_NE(OpenImage(Paletted(), "paletted.bmp"), nullptr);  // list index 0
  ASSERT_NE(OpenPng("a.png", 40, 20, 50), nullptr);             // 1
  ASSERT_NE(OpenPng("b.png", 40, 20, 150), nullptr);            // 2
  ASSERT_NE(OpenPng("c.png", 30, 10, 200), nullptr);            // 3
  Command(kCmdThumbnail);
  frames::ThumbnailView* thumbs = Thumbnails();
  ASSERT_NE(thumbs, nullptr);
  ASSERT_EQ(thumbs->List().Records().size(), 4u);
  struct Case {
    std::vector<std::size_t> clicks;  // Ctrl-clicks, in this order
    bool focusStack;
    bool composite;
  };
  const Case cases[] = {
      {{}, true, false},       // all: a, b and c are 24-bit; nothing to compose
      {{1}, false, true},      // one image
      {{1, 2}, true, true},    // two of one size
      {{1, 3}, true, true},    // sizes differ: both still count
      {{0}, false, false},     // the composite does not take a coloured palette
      {{1, 0}, false, false},  // the first in list order decides, not the first clicked
      {{0, 3, 1}, true, false},
  };
  for (const Case& c : cases) {
    thumbs->RunCommand(frames::kCmdSelectNone);
    for (std::size_t i : c.clicks) thumbs->ClickAt(Centre(*thumbs, i), true);
    ASSERT_EQ(thumbs->SelectedViews().size(), c.clicks.size());
    SCOPED_TRACE(testing::PrintToString(c.clicks));
    EXPECT_EQ(Enabled(kCmdEdf), c.focusStack);
    EXPECT_EQ(Enabled(frames::kCmdThumbColourComposite), c.composite);
    const std::unique_ptr<wxMenu> menu = thumbs->ContextMenu();
    EXPECT_EQ(menu->FindItem(kCmdEdf)->IsEnabled(), c.focusStack);
    EXPECT_EQ(menu->FindItem(frames::kCmdThumbColourComposite)->IsEnabled(), c.composite);
  }
  // With a composite open there is no second one.
  thumbs->RunCommand(frames::kCmdSelectNone);
  thumbs->ClickAt(Centre(*thumbs, 1), true);
  ASSERT_TRUE(Enabled(frames::kCmdThumbColourComposite));
  Command(frames::kCmdThumbColourComposite);
  ASSERT_NE(context_.compose.compositeDialogs.Window(compose::CompositeKind::ColourComposite), nullptr);
  frame_->GetNotebook()->SetSelection(frame_->GetNotebook()->GetPageIndex(thumbs->GetParent()));
  Flush();
  EXPECT_FALSE(Enabled(frames::kCmdThumbColourComposite));
  context_.compose.compositeDialogs.DestroyWindows();
  Flush();
}

// The composite takes the selected images in the order they were selected, of the first
// one's size; their windows refuse to close (and to be discarded) until it closes, and
// close again afterwards.
TEST_F(OpenImagesWindow, ThumbnailCompositeTakesTheSelectionInSelectOrderAndLocksIt) {
  view::ImageViewWindow* a = OpenPng("a.png", 40, 20, 50);
  view::ImageViewWindow* b = OpenPng("b.png", 40, 20, 150);
  view::ImageViewWindow* c = OpenPng("c.png", 30, 10, 200);
  view::ImageViewWindow* d = OpenPng("d.png", 40, 20, 90);
  ASSERT_TRUE(a && b && c && d);
  Command(kCmdThumbnail);
  frames::ThumbnailView* thumbs = Thumbnails();
  ASSERT_NE(thumbs, nullptr);
  // d, then c (another size), then a; b stays out.
  for (std::size_t i : {3u, 2u, 0u}) thumbs->ClickAt(Centre(*thumbs, i), true);
  ASSERT_TRUE(Enabled(frames::kCmdThumbColourComposite));
  Command(frames::kCmdThumbColourComposite);
  auto* dialog = dynamic_cast<compose::CDialogColorComposite*>(
      context_.compose.compositeDialogs.Window(compose::CompositeKind::ColourComposite));
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_FALSE(dialog->IsLive());
  const std::vector<compose::CompositeChannel>& channels = dialog->Composite().channels;
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0].image, &d->Image());
  EXPECT_EQ(channels[1].image, &a->Image());
  EXPECT_EQ(channels[0].name, "d.png");
  EXPECT_EQ(channels[1].name, "a.png");
  EXPECT_TRUE(d->IsCompositeLocked() && a->IsCompositeLocked());
  EXPECT_FALSE(b->IsCompositeLocked() || c->IsCompositeLocked());

  // Closing d is refused with the lock message; so is discarding a from the thumbnails.
  std::vector<wxString> boxes;
  const std::size_t pages = Pages();
  {
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return r.text == ui::UiText("ids_deleteitem") ? wxYES : wxOK;
    });
    for (wxWindow* w = d; w; w = w->GetParent())
      if (auto* f = dynamic_cast<frames::CImageFrame*>(w)) {
        f->Close(false);
        break;
      }
    Flush();
    frame_->GetNotebook()->SetSelection(frame_->GetNotebook()->GetPageIndex(thumbs->GetParent()));
    Flush();
    thumbs->RunCommand(frames::kCmdSelectNone);
    thumbs->ClickAt(Centre(*thumbs, 0), false);
    thumbs->RunCommand(frames::kCmdThumbDelete);
    Flush();
  }
  EXPECT_EQ(boxes, (std::vector<wxString>{ui::UiText("ids_filelock"), ui::UiText("ids_deleteitem"),
                                          ui::UiText("ids_filelock")}));
  EXPECT_EQ(Pages(), pages);
  EXPECT_TRUE(Listed(*thumbs, a) && Listed(*thumbs, d));

  // The composite closes as its window's close box does: the images are let go.
  dialog->Close();
  Flush();
  EXPECT_EQ(context_.compose.compositeDialogs.Window(compose::CompositeKind::ColourComposite), nullptr);
  EXPECT_FALSE(d->IsCompositeLocked() || a->IsCompositeLocked());
  Discard(d);
  EXPECT_EQ(Pages(), pages - 1);
  EXPECT_FALSE(Listed(*thumbs, d));
}

// A zoom typed into the tool bar's zoom box, or a fit chosen there, applies to the active
// compare window's cells, which then show the same image point at that zoom.
TEST_F(OpenImagesWindow, ZoomBoxZoomsTheActiveCompareWindow) {
  view::ImageViewWindow* a = OpenImage(Ramp(300, 200, 50), "left");
  view::ImageViewWindow* b = OpenImage(Ramp(300, 200, 150), "right");
  ASSERT_TRUE(a && b);
  frames::CompareView* compare = frames::CompareViewOf(frame_->OpenCompareWindow({a, b}));
  ASSERT_NE(compare, nullptr);
  Flush();
  const view::CompareLayout& g = compare->Geometry();
  ASSERT_EQ(g.Zoom(), (view::ZoomFraction{1, 1})) << "fitted, never above 100 %";
  wxComboBox* box = frame_->ToolBarCombo(kComboZoom);
  ASSERT_NE(box, nullptr);
  const auto type = [&](const wxString& text) {
    box->SetValue(text);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, kComboZoom);
    enter.SetString(text);
    enter.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(enter);
    Flush();
  };
  type("250%");
  EXPECT_EQ(g.Zoom(), (view::ZoomFraction{2500, 1000}));
  EXPECT_EQ(a->Zoom(), (view::ZoomFraction{1, 1})) << "the image windows keep theirs";
  // Each cell from its own image, at the same point: 2.5 screen pixels per image pixel.
  const wxBitmap shot = compare->Snapshot();
  const view::IntRect left = g.ImageRect(0), right = g.ImageRect(1);
  const wxColour l = PixelOf(shot, left.left + 25, left.top + 25);
  const wxColour r = PixelOf(shot, right.left + 25, right.top + 25);
  EXPECT_EQ(l.Blue(), 50);
  EXPECT_EQ(r.Blue(), 150);
  EXPECT_EQ(l.Red(), r.Red());
  EXPECT_EQ(l.Green(), r.Green());
  // Image point (scroll + 25) / 2.5; red is x / 2, green y / 2.
  EXPECT_NEAR(l.Red(), (g.ScrollX() + 25) / 5, 1);
  EXPECT_NEAR(l.Green(), (g.ScrollY() + 25) / 5, 1);
  EXPECT_EQ(frame_->StatusBar()->PaneText(kPaneZoom), wxString::Format("%s: 250%%", ui::UiText("ids_zoom")));

  type("50");
  EXPECT_EQ(g.Zoom(), (view::ZoomFraction{500, 1000}));
  type("nonsense");
  EXPECT_EQ(g.Zoom(), (view::ZoomFraction{500, 1000})) << "no zoom in it";
  // Fit Width: a cell's width over 300 pixels, truncated to whole percents.
  const int fitWidth = static_cast<int>(static_cast<float>(g.Cell(0).Width()) / 300.0f * 100.0f);
  ASSERT_GT(fitWidth, 100);
  type(box->GetString(box->GetCount() - 3));
  EXPECT_EQ(g.Zoom(), (view::ZoomFraction{fitWidth, 100}));
}

// The folder browser's colour composite: its files show in image windows (an open one is
// used as it is), and their images become channels in the order the files were selected;
// a missing file ends it with a message, leaving the windows opened before it.
TEST_F(OpenImagesWindow, ColourCompositeOfFilesOpensThemAndFollowsTheSelectOrder) {
  const auto writePng = [&](const char* name, int w, int h, std::uint8_t tag) {
    image::PackedDib dib = Ramp(w, h, tag);
    const std::filesystem::path p = folder_.path() / name;
    QuesselOptions options{};
    EXPECT_EQ(Quessel_Save(p.c_str(), dib.data(), &options), 1);
    return p;
  };
  const std::filesystem::path a = writePng("a.png", 40, 20, 50), b = writePng("b.png", 40, 20, 150),
                              c = writePng("c.png", 40, 20, 200);
  view::ImageViewWindow* shownB = OpenPng("b.png", 40, 20, 150);
  ASSERT_NE(shownB, nullptr);
  const std::size_t pages = Pages();
  const auto opened = [&](const std::filesystem::path& p) {
    return dynamic_cast<view::ImageViewWindow*>(context_.view.views.FindByPath(wxString::FromUTF8(p.string())));
  };

  // A missing file: told, nothing composed; a.png (before it) stays open.
  std::vector<wxString> boxes;
  {
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return wxOK;
    });
    EXPECT_FALSE(frame_->ColourCompositeOverFiles({{a, 1}, {folder_.path() / "gone.png", 2}, {c, 3}}));
    Flush();
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], wxString::Format("%s\n%s", ui::UiText("ids_filenofound"),
                                       wxString::FromUTF8((folder_.path() / "gone.png").string())));
  EXPECT_EQ(Pages(), pages + 1);
  EXPECT_NE(opened(a), nullptr);
  EXPECT_EQ(opened(c), nullptr);
  EXPECT_EQ(context_.compose.compositeDialogs.Window(compose::CompositeKind::ColourComposite), nullptr);

  // Selected c, then a, then b (listed a, b, c): a is open now, b was open, c opens.
  ASSERT_TRUE(frame_->ColourCompositeOverFiles({{a, 5}, {b, 9}, {c, 2}}));
  Flush();
  EXPECT_EQ(Pages(), pages + 2);
  EXPECT_EQ(opened(b), shownB);
  auto* dialog = dynamic_cast<compose::CDialogColorComposite*>(
      context_.compose.compositeDialogs.Window(compose::CompositeKind::ColourComposite));
  ASSERT_NE(dialog, nullptr);
  const std::vector<compose::CompositeChannel>& channels = dialog->Composite().channels;
  ASSERT_EQ(channels.size(), 3u);
  EXPECT_EQ(channels[0].name, "c.png");
  EXPECT_EQ(channels[1].name, "a.png");
  EXPECT_EQ(channels[2].name, "b.png");
  ASSERT_NE(opened(c), nullptr);
  EXPECT_EQ(channels[0].image, &opened(c)->Image());
  // The pixels are the file's: blue is its tag.
  EXPECT_EQ(channels[0].image->Pixels()[0], 200);
  EXPECT_TRUE(opened(a)->IsCompositeLocked() && shownB->IsCompositeLocked() && opened(c)->IsCompositeLocked());
  dialog->Close();
  Flush();
  EXPECT_FALSE(opened(a)->IsCompositeLocked() || shownB->IsCompositeLocked() || opened(c)->IsCompositeLocked());
}

}  // namespace
}  // namespace lumavist::mainframe
