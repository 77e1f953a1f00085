// The image window on a real display (run under Xvfb): both drawing paths paint a small
// image at 200 % and 50 % with the expected pixels; zoom by keys and wheel; a view
// without a picture ignores zoom and fit.
#include <gtest/gtest.h>
#include "testsupport/clipboard_lock.h"
#include <wx/sizer.h>

#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/evtloop.h>
#include <wx/rawbmp.h>

#include "context/app_context.h"
#include "platform/utf16.h"
#include "shell/shell_message.h"
#include "testsupport/wx_pump.h"
#include "testsupport/x_screen.h"
#include "testsupport/wait.h"
#include "ui/ui_text.h"
#include "view/grid_overlay.h"
#include "view/pixel_readout.h"
#include "processing/image_commands.h"
#include "processing/histogram_pane.h"
#include "processing/filter_kernels.h"
#include "processing/filter_sheet_model.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "view/grid_preset_dialog.h"
#include <wx/listctrl.h>
#include "viewstate/grid_preset_file.h"
#include <fstream>
#include <functional>
#include "view/image_frame.h"
#include "view/render_overlays.h"
#include "settings/profile.h"
#include "compose/select_colour_dialog.h"
#include "view/resolution_dialog.h"
#include "view/export_options_dialog.h"
#include <wx/slider.h>
#include <wx/stattext.h>
#include "view/scope_ruler.h"
#include "measure/column_layout.h"
#include "measure/label_items.h"
#include "measure/label_layout.h"
#include "measure/unit_commands.h"
#include "measure/unit_file.h"
#include "measure/unit_menu.h"
#include "ui/message_box.h"
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace lumavist::view {
namespace {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

constexpr Rgb kA{10, 20, 30}, kB{200, 100, 50}, kC{0, 255, 128}, kD{77, 1, 250};

// 4 x 3, 24 bits: rows 0 and 1 are A A B B, row 2 is C C D D (so every nearest choice
// of rows 3 -> 2 agrees).
image::PackedDib TestImage() {
  image::BitmapInfoHeader h;
  h.biWidth = 4;
  h.biHeight = 3;
  h.biBitCount = 24;
  image::PackedDib img = image::NewPackedDib(h);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const Rgb c = y < 2 ? (x < 2 ? kA : kB) : (x < 2 ? kC : kD);
      std::uint8_t* p = img.Pixels() + (2 - y) * img.Stride() + x * 3;  // bottom-up rows
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  return img;
}

// A 24-bit picture whose pixel (x, y from the top) is colour(x, y).
image::PackedDib PaintedImage(int w, int h, const std::function<Rgb(int, int)>& colour) {
  image::BitmapInfoHeader hd;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biBitCount = 24;
  image::PackedDib img = image::NewPackedDib(hd);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgb c = colour(x, y);
      std::uint8_t* p = img.Pixels() + (h - 1 - y) * img.Stride() + x * 3;  // bottom-up rows
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  return img;
}

image::PackedDib SolidImage(int w, int h, Rgb c) {
  return PaintedImage(w, h, [c](int, int) { return c; });
}

Rgb PixelAt(const wxImage& image, int x, int y) {
  return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

// Records what the view's ROI changes ask of its segmentation.
struct RecordedCounts final : count::SegmentationCount {
  explicit RecordedCounts(std::vector<std::optional<FloatRect>>& into) : calls(into) {}
  void Recount(const std::optional<Rect>& roi) override {
    calls.push_back(roi ? std::optional<FloatRect>(FloatRect{roi->left, roi->top, roi->right, roi->bottom})
                        : std::nullopt);
  }
  void AddSplit(const std::vector<std::pair<std::int32_t, std::int32_t>>& points, std::int32_t id) override {
    splits.emplace_back(id, points);
  }
  std::vector<std::optional<FloatRect>>& calls;
  std::vector<std::pair<std::int32_t, std::vector<std::pair<std::int32_t, std::int32_t>>>> splits;
};

class ImageWindow : public testsupport::StrictWxSuite {
 protected:

  void SetUp() override {
    parent_ = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "test", wxDefaultPosition, wxSize(800, 600));
    parent_->Show();
  }
  void TearDown() override {
    // Children first: the toolkit's MDI parent does not survive destroying them itself.
    for (wxWindow* frame : frames_) frame->Destroy();
    Pump();
    parent_->Destroy();
    Pump();
  }
  static void Pump() { testsupport::Pump({.rounds = 20}); }
  wxImage Paint(ImageViewWindow* view) {
    const wxSize c = view->GetClientSize();
    wxBitmap bitmap(c.x, c.y, 24);
    {
      wxMemoryDC dc(bitmap);
      view->PaintInto(dc);
    }
    return bitmap.ConvertToImage();
  }

  ImageViewWindow* Open(image::PackedDib image, const wxString& path) {
    ImageViewWindow* view = OpenImageWindow(parent_, context_, std::move(image), path);
    if (view) frames_.push_back(view->GetParent()->GetParent());  // the document window around the page
    return view;
  }
  // A new picture of zeros, shown.
  ImageViewWindow* OpenBlank(std::int32_t width, std::int32_t height, std::uint16_t bits, const wxString& path) {
    image::BitmapInfoHeader hd;
    hd.biWidth = width;
    hd.biHeight = height;
    hd.biBitCount = bits;
    ImageViewWindow* view = Open(image::NewPackedDib(hd), path);
    if (view) Pump();
    return view;
  }

  // A picture with a segmentation that records every recount (the ROI, or none for the
  // whole picture) and every split; `seg` is that segmentation.
  ImageViewWindow* OpenCounted(image::PackedDib image, const wxString& path,
                               std::vector<std::optional<FloatRect>>& counts, RecordedCounts** seg = nullptr) {
    ImageViewWindow* view = Open(std::move(image), path);
    if (!view) return nullptr;
    Pump();
    auto owned = std::make_unique<RecordedCounts>(counts);
    if (seg) *seg = owned.get();
    view->SetSegmentation(std::move(owned));
    view->Counting().roiSwitch = true;  // the count keeps to the selected rectangle
    return view;
  }
  // A mouse event through the view's own handlers at `at` from the picture's top-left corner.
  static void MouseOnPicture(ImageViewWindow* view, wxEventType type, IntPoint at) {
    const IntRect r = view->GetImageRect();
    const IntPoint s = view->ScrollPosition();
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(r.left - s.x + at.x, r.top - s.y + at.y));
    e.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(e);
  }

  AppContext context_;
  wxAuiMDIParentFrame* parent_ = nullptr;
  std::vector<wxWindow*> frames_;
};

TEST_F(ImageWindow, BothPathsPaintTheImageAtTwoHundredAndFiftyPercent) {
  ImageViewWindow* view = Open(TestImage(), "test.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  ASSERT_GT(view->GetClientSize().x, 20);
  struct Case {
    DrawPath path;
    std::int32_t interpolation;
  } cases[] = {{DrawPath::DeviceContext, 0}, {DrawPath::DeviceContext, 1}, {DrawPath::GraphicsContext, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "path " << int(c.path) << " interpolation " << c.interpolation);
    view->SetDrawPath(c.path);
    view->SetInterpolation(c.interpolation);

    view->SetZoom({2, 1});
    IntRect r = view->GetImageRect();
    ASSERT_EQ(r.Width(), 8);
    ASSERT_EQ(r.Height(), 6);
    wxImage shot = Paint(view);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const Rgb want = y < 4 ? (x < 4 ? kA : kB) : (x < 4 ? kC : kD);
        EXPECT_EQ(PixelAt(shot, r.left + x, r.top + y), want) << x << "," << y;
      }
    const wxColour work = wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE);
    EXPECT_EQ(PixelAt(shot, r.left - 1, r.top), (Rgb{work.Red(), work.Green(), work.Blue()}));
    EXPECT_EQ(PixelAt(shot, r.right, r.bottom), (Rgb{work.Red(), work.Green(), work.Blue()}));

    view->SetZoom({1, 2});
    r = view->GetImageRect();
    ASSERT_EQ(r.Width(), 2);
    ASSERT_EQ(r.Height(), 2);  // MulDiv(3, 1, 2) rounds 1.5 up
    shot = Paint(view);
    EXPECT_EQ(PixelAt(shot, r.left, r.top), kA);
    EXPECT_EQ(PixelAt(shot, r.left + 1, r.top), kB);
    EXPECT_EQ(PixelAt(shot, r.left, r.top + 1), kC);
    EXPECT_EQ(PixelAt(shot, r.left + 1, r.top + 1), kD);
  }
}

// A strip far wider than the window at 16/1 fits the window's height only: scrolled to its
// middle, each path shows the columns and rows under the window, each colour carrying its
// own column (red, green) and row (blue).
TEST_F(ImageWindow, WideStripAtSixteenShowsTheScrolledColumns) {
  constexpr int kWidth = 2000, kHeight = 3;
  const auto colour = [](int x, int y) {
    return Rgb{std::uint8_t(x & 0xFF), std::uint8_t(x >> 8), std::uint8_t(40 + 80 * y)};
  };
  ImageViewWindow* view = Open(PaintedImage(kWidth, kHeight, colour), "strip.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  struct Case {
    DrawPath path;
    std::int32_t interpolation;
  } cases[] = {{DrawPath::DeviceContext, 0}, {DrawPath::DeviceContext, 1}, {DrawPath::GraphicsContext, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "path " << int(c.path) << " interpolation " << c.interpolation);
    view->SetDrawPath(c.path);
    view->SetInterpolation(c.interpolation);
    view->SetZoom({16, 1});
    const wxSize client = view->GetClientSize();
    ASSERT_GT(client.y, 3 * 16);
    ASSERT_LT(client.x, kWidth * 16);
    view->Scroll(16000, 0);
    Pump();
    const IntRect r = view->GetImageRect();
    const IntPoint s = view->ScrollPosition();
    ASSERT_EQ(s.x, 16000);
    const wxImage shot = Paint(view);
    for (int x : {0, 7, 16, 333, client.x - 1})
      for (int y : {r.top, r.top + 17, r.bottom - 1}) {
        const int column = (x + s.x - r.left) / 16, row = (y - r.top) / 16;
        EXPECT_EQ(PixelAt(shot, x, y), colour(column, row)) << x << "," << y;
      }
  }
}

// Both paths keep their picture's bitmap from paint to paint (the graphics-context path draws
// it through a bitmap of the context's own over the same pixels): after a scroll and after a
// zoom that leave the picture's on-screen size as it was, the screen (read through the X
// server) shows the picture's new part, not what the kept bitmap showed before.
TEST_F(ImageWindow, ScreenShowsTheScrolledAndZoomedPictureThroughTheKeptBitmap) {
  constexpr int kWidth = 1500, kHeight = 1200;
  // Each pixel's colour names its column and row.
  const auto colour = [](int x, int y) {
    return Rgb{std::uint8_t(x & 0xFF), std::uint8_t(y & 0xFF), std::uint8_t(((x >> 8) << 4) | (y >> 8))};
  };
  testsupport::XScreen screen;
  ASSERT_TRUE(screen.Ok());
  for (const DrawPath path : {DrawPath::DeviceContext, DrawPath::GraphicsContext}) {
    SCOPED_TRACE(testing::Message() << "path " << int(path));
    // A window of its own for each path, the one before closed.
    for (wxWindow* frame : frames_) frame->Destroy();
    frames_.clear();
    Pump();
    ImageViewWindow* view = Open(PaintedImage(kWidth, kHeight, colour), "large.bmp");
    ASSERT_NE(view, nullptr);
    view->SetDrawPath(path);
    view->SetInterpolation(0);
    view->SetZoom({1, 1});
    Pump();
    const wxSize client = view->GetClientSize();
    ASSERT_GT(client.x, 100);
    ASSERT_GT(client.y, 100);
    ASSERT_LT(client.x, kWidth);
    ASSERT_LT(client.y, kHeight);
    // Screen rows at a few heights of the client area, compared with the picture pixel each
    // client pixel shows at `zoom` (whole numbers) scrolled to the view's position.
    const auto showsPicture = [&](int zoom, std::string* first) {
      const IntPoint s = view->ScrollPosition();
      const IntRect r = view->GetImageRect();
      for (int cy : {0, client.y / 3, client.y - 1}) {
        const wxPoint at = view->ClientToScreen(wxPoint(0, cy));
        const std::vector<testsupport::ScreenColour> row = screen.Row(at.x, at.y, client.x);
        if (row.size() != static_cast<std::size_t>(client.x)) {
          *first = "the screen row cannot be read";
          return false;
        }
        for (int cx = 0; cx < client.x; ++cx) {
          const Rgb want = colour((cx + s.x - r.left) / zoom, (cy + s.y - r.top) / zoom);
          const testsupport::ScreenColour got = row[static_cast<std::size_t>(cx)];
          if (got.red != want.r || got.green != want.g || got.blue != want.b) {
            *first = "client (" + std::to_string(cx) + ", " + std::to_string(cy) + ") shows " + std::to_string(got.red) +
                     "," + std::to_string(got.green) + "," + std::to_string(got.blue) + " for " + std::to_string(want.r) +
                     "," + std::to_string(want.g) + "," + std::to_string(want.b);
            return false;
          }
        }
      }
      return true;
    };
    // Painted by the toolkit, as on a user's screen; a loaded server may show it late.
    const auto expectShown = [&](int zoom, const char* step) {
      std::string first;
      view->Refresh();
      view->Update();
      const bool shown = testsupport::WaitUntil([&] {
        Pump();
        return showsPicture(zoom, &first);
      });
      EXPECT_TRUE(shown) << step << ": " << first;
    };
    expectShown(1, "first paint");
    const std::uint32_t made = view->PaintBitmapsMade();
    EXPECT_GE(made, 1u);

    view->Scroll(kWidth - client.x - 3, 301);
    Pump();
    ASSERT_EQ(view->ScrollPosition().x, kWidth - client.x - 3);
    expectShown(1, "after the scroll");
    // The picture filled the client area before and after: the scroll drew into the same bitmap.
    EXPECT_EQ(view->PaintBitmapsMade(), made);

    view->SetZoom({2, 1});
    view->Scroll(777, 555);
    Pump();
    expectShown(2, "after the zoom");
    view->Scroll(901, 333);
    Pump();
    expectShown(2, "after the zoom and a scroll");
  }
}

// A measurement drawn as a horizontal line across its rectangle, labelled "M" above its left end.
class LineMark : public measure::Mobj {
 public:
  explicit LineMark(const measure::IRect& r) : Mobj(3, r) {
    finished = true;
    labelMix = std::uint64_t{1} << measure::kLabelName;
    const std::u16string text = u"M";
    std::copy(text.begin(), text.end(), name.begin());
  }
  std::int32_t GetMeasureKind() const override { return 3; }
  bool IsComplete() const override { return true; }
  std::int32_t GetLabelAnchorView(measure::IPoint& out) const override {
    const auto& sel = layer->Owner()->Selection();
    out = {measure::MulDiv(rect.left, sel.zoomNumerator, sel.zoomDenominator),
           measure::MulDiv(rect.top, sel.zoomNumerator, sel.zoomDenominator)};
    return measure::kAnchorBottomLeft;
  }
  void Draw(measure::DrawTarget& t) {
    const auto& sel = layer->Owner()->Selection();
    const double l = measure::MulDiv(rect.left, sel.zoomNumerator, sel.zoomDenominator);
    const double r = measure::MulDiv(rect.right, sel.zoomNumerator, sel.zoomDenominator);
    const double y = measure::MulDiv(rect.top, sel.zoomNumerator, sel.zoomDenominator);
    t.StrokeLine({l, y}, {r, y}, {0x0000FF, measure::kPenSolid, 1});
  }
  void DrawD2D(measure::DrawTarget& t, bool noFrame) override {
    Draw(t);
    DrawLabelD2D(t, noFrame);
  }
  void DrawGdi(measure::DrawTarget& t, bool noFrame) override {
    Draw(t);
    DrawLabelGdi(t, noFrame);
  }
};

TEST_F(ImageWindow, MeasurementsAreDrawnOverThePictureOnBothPaths) {
  ImageViewWindow* view = Open(SolidImage(60, 40, {255, 255, 255}), "marks.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  measure::MeasurementSet& set = view->Measurements();
  // The view's set is in the session's list, found by its view, sized to the picture.
  EXPECT_EQ(context_.measure.session.FindMeasurementSet(set.View()), &set);
  EXPECT_EQ(set.ImageBounds(), (measure::IRect{0, 0, 60, 40}));
  EXPECT_EQ(set.Image(), &view->Image());  // mean intensities are measured on the view's image
  set.AddLayer(u"marks");
  auto mark = std::make_unique<LineMark>(measure::IRect{10, 30, 50, 30});
  LineMark* raw = mark.get();
  set.AddObject(std::move(mark));
  EXPECT_TRUE(view->File().measurementsModified);  // the change callback
  for (const DrawPath path : {DrawPath::DeviceContext, DrawPath::GraphicsContext}) {
    SCOPED_TRACE(testing::Message() << "path " << int(path));
    view->SetDrawPath(path);
    view->SetZoom({2, 1});
    const IntRect r = view->GetImageRect();
    const wxImage shot = Paint(view);
    // The line at image row 30 is view row 60 from the picture's corner, in red.
    EXPECT_EQ(PixelAt(shot, r.left + 40, r.top + 60), (Rgb{255, 0, 0}));
    EXPECT_EQ(PixelAt(shot, r.left + 40, r.top + 50), (Rgb{255, 255, 255}));
    // The label sits above the line's left end; its rectangle is in client pixels.
    const measure::IRect label = raw->labelRect;
    ASSERT_FALSE(label.IsEmpty());
    EXPECT_EQ(label.left, r.left + 20);
    EXPECT_EQ(label.bottom, r.top + 60);
    int dark = 0;
    for (int y = label.top; y < label.bottom; ++y)
      for (int x = label.left; x < label.right; ++x)
        if (PixelAt(shot, x, y).r > 200 && PixelAt(shot, x, y).g < 120) ++dark;  // the label colour, red
    EXPECT_GT(dark, 3);
    std::int32_t part = -1;
    EXPECT_EQ(set.CurrentLayer()->HitTestLabel({label.left, label.top}, part), raw);
  }
  // Closing the view takes its set out of the session's list.
  const std::size_t sets = context_.measure.session.Sets().size();
  for (wxWindow* frame : frames_) frame->Destroy();
  frames_.clear();
  Pump();
  EXPECT_EQ(context_.measure.session.Sets().size(), sets - 1);
}

// A pixel of a 24-bit bottom-up picture, `y` counted from the top.
Rgb DibPixel(const image::PackedDib& dib, int x, int y) {
  const std::uint8_t* p = dib.Pixels() + static_cast<std::size_t>(dib.Header().biHeight - 1 - y) * dib.Stride() + x * 3;
  return {p[2], p[1], p[0]};
}

TEST_F(ImageWindow, RenderingBurnsTheMeasurementsIntoATwentyFourBitCopy) {
  image::PackedDib source = SolidImage(60, 40, {255, 255, 255});
  image::BitmapInfoHeader h = source.Header();
  h.biXPelsPerMeter = 3780;
  h.biYPelsPerMeter = 3781;
  source.SetHeader(h);
  ImageViewWindow* view = Open(std::move(source), "burn.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  measure::MeasurementSet& set = view->Measurements();
  // Without objects: the plain picture, same size and pixels per metre.
  const image::PackedDib plain = RenderWithOverlays(view->Image(), &set, {8, 1}, view->GetFont());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain.Header().biBitCount, 24);
  EXPECT_EQ(plain.Header().biWidth, 60);
  EXPECT_EQ(plain.Header().biHeight, 40);
  EXPECT_EQ(plain.Header().biXPelsPerMeter, 3780);
  EXPECT_EQ(plain.Header().biYPelsPerMeter, 3781);
  EXPECT_EQ(DibPixel(plain, 40, 30), (Rgb{255, 255, 255}));

  set.AddLayer(u"marks");
  set.AddObject(std::make_unique<LineMark>(measure::IRect{10, 30, 50, 30}));
  view->SetZoom({2, 1});
  Paint(view);
  const measure::SelectionSet& sel = set.Selection();
  const auto before = std::make_tuple(sel.zoomNumerator, sel.zoomDenominator, sel.scrollX, sel.scrollY);
  const image::PackedDib burnt = RenderWithOverlays(view->Image(), &set, {16, 2}, view->GetFont());
  ASSERT_TRUE(burnt);
  // Drawn at 1/1 whatever the view's zoom: the line on image row 30, in red.
  EXPECT_EQ(DibPixel(burnt, 40, 30), (Rgb{255, 0, 0}));
  EXPECT_EQ(DibPixel(burnt, 40, 20), (Rgb{255, 255, 255}));
  EXPECT_EQ(DibPixel(burnt, 5, 30), (Rgb{255, 255, 255}));
  // The label above the left end, in the label colour.
  int labelled = 0;
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 30; ++x)
      if (DibPixel(burnt, x, y).g < 120) ++labelled;
  EXPECT_GT(labelled, 3);
  // The view's picture and drawing state stay as they were.
  EXPECT_EQ(DibPixel(view->Image(), 40, 30), (Rgb{255, 255, 255}));
  EXPECT_EQ(std::make_tuple(sel.zoomNumerator, sel.zoomDenominator, sel.scrollX, sel.scrollY), before);
  // The burnt copy as a wx image, rows top first.
  const wxImage wx = PictureToWxImage(burnt);
  ASSERT_TRUE(wx.IsOk());
  EXPECT_EQ(wx.GetRed(40, 30), 255);
  EXPECT_EQ(wx.GetGreen(40, 30), 0);
  EXPECT_EQ(wx.GetGreen(40, 20), 255);
}

TEST_F(ImageWindow, RenderingReadsEveryDepthThroughItsPaletteOrReduction) {
  // 8 bits with a palette whose channels differ.
  image::BitmapInfoHeader h8;
  h8.biWidth = 5;
  h8.biHeight = 3;
  h8.biBitCount = 8;
  image::PackedDib p8 = image::NewPackedDib(h8);
  for (int i = 0; i < 256; ++i) {
    p8.Palette()[i * 4 + 0] = static_cast<std::uint8_t>(i);        // blue
    p8.Palette()[i * 4 + 1] = static_cast<std::uint8_t>(255 - i);  // green
    p8.Palette()[i * 4 + 2] = static_cast<std::uint8_t>(i / 2);    // red
  }
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) p8.Pixels()[y * p8.Stride() + x] = static_cast<std::uint8_t>(40 * x + y);
  const image::PackedDib r8 = RenderWithOverlays(p8, nullptr, {8, 1}, wxNullFont);
  ASSERT_TRUE(r8);
  EXPECT_EQ(r8.Header().biBitCount, 24);
  // Top row is the last stored row (y = 2).
  EXPECT_EQ(DibPixel(r8, 3, 0), (Rgb{61, 255 - 122, 122}));
  EXPECT_EQ(DibPixel(r8, 0, 2), (Rgb{0, 255, 0}));

  // 1 bit: pixel 9 comes from bit 6 of byte 1; palette black and a colour.
  image::BitmapInfoHeader h1;
  h1.biWidth = 10;
  h1.biHeight = 1;
  h1.biBitCount = 1;
  image::PackedDib p1 = image::NewPackedDib(h1);
  p1.Palette()[4] = 30;  // entry 1: blue 30, green 60, red 90
  p1.Palette()[5] = 60;
  p1.Palette()[6] = 90;
  p1.Pixels()[0] = 0x80;  // pixel 0 set
  p1.Pixels()[1] = 0x40;  // pixel 9 set
  const image::PackedDib r1 = RenderWithOverlays(p1, nullptr, {8, 1}, wxNullFont);
  ASSERT_TRUE(r1);
  EXPECT_EQ(DibPixel(r1, 0, 0), (Rgb{90, 60, 30}));
  EXPECT_EQ(DibPixel(r1, 1, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(DibPixel(r1, 9, 0), (Rgb{90, 60, 30}));

  // 48 bits: the 24-bit reduction (the high byte of each 16-bit sample).
  image::BitmapInfoHeader h48;
  h48.biWidth = 2;
  h48.biHeight = 1;
  h48.biBitCount = 48;
  image::PackedDib p48 = image::NewPackedDib(h48);
  auto* s = reinterpret_cast<std::uint16_t*>(p48.Pixels());
  const std::uint16_t samples[6] = {0x1234, 0x5678, 0x9ABC, 0xFF00, 0x00FF, 0x8000};
  std::copy(samples, samples + 6, s);
  const image::PackedDib reduced = image::Dib48To24(&p48);
  const image::PackedDib r48 = RenderWithOverlays(p48, nullptr, {8, 1}, wxNullFont);
  ASSERT_TRUE(r48 && reduced);
  for (int x = 0; x < 2; ++x) EXPECT_EQ(DibPixel(r48, x, 0), DibPixel(reduced, x, 0)) << x;
  EXPECT_EQ(DibPixel(r48, 0, 0), (Rgb{0x9A, 0x56, 0x12}));
  // Not a picture: nothing.
  EXPECT_FALSE(RenderWithOverlays(image::PackedDib(), nullptr, {8, 1}, wxNullFont));
}

TEST_F(ImageWindow, ZoomByKeysWheelAndSameSizeStillNotifies) {
  ImageViewWindow* view = Open(TestImage(), "keys.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  EXPECT_EQ(view->Zoom(), (ZoomFraction{1, 1}));  // a tiny image opens at 1/1
  int notified = 0;
  auto previous = view->Events().zoomChanged;
  view->Events().zoomChanged = [&](ZoomFraction z) {
    ++notified;
    if (previous) previous(z);
  };
  auto key = [&](int code, bool ctrl) {
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.m_keyCode = code;
    e.SetControlDown(ctrl);
    e.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(e);
  };
  key('=', true);
  EXPECT_EQ(view->Zoom(), (ZoomFraction{3, 2}));
  key(WXK_NUMPAD_ADD, true);
  EXPECT_EQ(view->Zoom(), (ZoomFraction{2, 1}));
  key('-', false);  // without Ctrl: nothing
  EXPECT_EQ(view->Zoom(), (ZoomFraction{2, 1}));
  key('2', true);
  EXPECT_EQ(view->Zoom(), (ZoomFraction{50, 100}));
  key('1', true);
  EXPECT_EQ(view->Zoom(), (ZoomFraction{100, 100}));
  const int before = notified;
  view->SetZoom({1, 1});  // same scaled size: no scroll, still notified
  EXPECT_EQ(notified, before + 1);

  context_.settings.ctrlZoom = false;
  wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
  wheel.m_wheelRotation = -120;
  wheel.SetEventObject(view);
  view->GetEventHandler()->ProcessEvent(wheel);
  EXPECT_EQ(view->Zoom(), (ZoomFraction{9, 10}));
  context_.settings.ctrlZoom = true;
  view->GetEventHandler()->ProcessEvent(wheel);  // scrolls, does not zoom
  EXPECT_EQ(view->Zoom(), (ZoomFraction{9, 10}));

  key(WXK_NUMPAD_MULTIPLY, false);  // fit to window: far above the limit for 4 x 3
  EXPECT_EQ(view->Zoom(), (ZoomFraction{16, 1}));
  key(WXK_NUMPAD_DIVIDE, false);
  EXPECT_EQ(view->Zoom(), (ZoomFraction{100, 100}));
  EXPECT_TRUE(view->StatusTexts()[5].EndsWith(": 24"));
  EXPECT_TRUE(view->StatusTexts()[1].EndsWith(": 100%"));
}

TEST_F(ImageWindow, FrameAnswersZoomAndGridCommands) {
  ImageViewWindow* view = Open(TestImage(), "commands.bmp");
  ASSERT_NE(view, nullptr);
  wxWindow* frame = view->GetParent();
  auto command = [&](int id) {
    wxCommandEvent e(wxEVT_MENU, id);
    e.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(e);
  };
  command(31181);
  EXPECT_EQ(view->Zoom(), (ZoomFraction{200, 100}));
  command(kCmdZoomIn);
  EXPECT_EQ(view->Zoom(), (ZoomFraction{3, 1}));
  command(31411);
  EXPECT_EQ(view->Zoom(), (ZoomFraction{33, 100}));
  EXPECT_EQ(ZoomPercentText(view->Zoom()), "33%");
  command(kCmdManualGrids);
  EXPECT_EQ(view->Grid().Mode(), GridMode::Manual);
  command(kCmdNoGrids);
  EXPECT_EQ(view->Grid().Mode(), GridMode::None);
}

TEST_F(ImageWindow, ViewWithoutPictureIgnoresZoomFitAndRectangles) {
  auto* frame = new wxAuiMDIChildFrame(parent_, wxID_ANY, "Untitled");
  frames_.push_back(frame);
  auto* page = new ImagePage(frame, context_, image::PackedDib(), "");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(page, 1, wxEXPAND);
  frame->SetSizer(sizer);
  frame->Layout();
  Pump();
  ImageViewWindow* view = page->View();
  EXPECT_FALSE(view->HasImage());
  view->SetZoomPercent(200);
  view->FitZoom(FitMode::Window);
  EXPECT_FALSE(view->ZoomStep(true));
  EXPECT_EQ(view->Zoom(), (ZoomFraction{1, 1}));
  EXPECT_TRUE(view->GetImageRect().IsEmpty());
  IntPoint p;
  EXPECT_FALSE(view->ClientCentreToImage(p));
  for (const wxString& t : view->StatusTexts()) EXPECT_TRUE(t.empty());
  const wxImage shot = Paint(view);
  ASSERT_TRUE(shot.IsOk());
}

TEST_F(ImageWindow, ViewsJoinTheOpenListAndUndoHistory) {
  ImageViewWindow* view = Open(TestImage(), "/tmp/Joined.bmp");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(context_.view.views.FindByPath("/tmp/joined.BMP"), view);
  ASSERT_NE(context_.undo.FindUndoList(view), nullptr);
  EXPECT_EQ(context_.undo.FindUndoList(view)->entries().size(), 1u);
  EXPECT_EQ(Open(image::PackedDib(), "x"), nullptr);
}

constexpr Rgb kGridRed{255, 0, 0};  // the default grid colour

TEST_F(ImageWindow, GridAndGuideLinesOnBothPaths) {
  ImageViewWindow* view = Open(SolidImage(250, 120, kB), "grid.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  view->SetZoom({1, 1});
  for (DrawPath path : {DrawPath::DeviceContext, DrawPath::GraphicsContext}) {
    SCOPED_TRACE(int(path));
    view->SetDrawPath(path);
    const IntPoint s = view->ScrollPosition();
    IntRect r = view->GetImageRect();
    r = {r.left - s.x, r.top - s.y, r.right - s.x, r.bottom - s.y};
    // Automatic grid at 1:1: every 100 image pixels, none on the edges.
    view->SetGridMode(GridMode::Auto);
    wxImage shot = Paint(view);
    EXPECT_EQ(PixelAt(shot, r.left + 100, r.top + 50), kGridRed);
    EXPECT_EQ(PixelAt(shot, r.left + 200, r.top + 7), kGridRed);
    EXPECT_EQ(PixelAt(shot, r.left + 30, r.top + 100), kGridRed);
    EXPECT_EQ(PixelAt(shot, r.left + 101, r.top + 50), kB);
    EXPECT_EQ(PixelAt(shot, r.left, r.top + 50), kB);
    EXPECT_EQ(PixelAt(shot, r.left + 50, r.top), kB);
    // Guides: a column at 40 and a row at 30.
    view->SetGridMode(GridMode::Manual);
    view->Grid().SetLines({{GuideLine::kVertical, 40, 0}, {0, 30, 0}});
    shot = Paint(view);
    EXPECT_EQ(PixelAt(shot, r.left + 40, r.top + 5), kGridRed);
    EXPECT_EQ(PixelAt(shot, r.left + 5, r.top + 30), kGridRed);
    EXPECT_EQ(PixelAt(shot, r.left + 100, r.top + 50), kB);  // no automatic grid now
    // A divided grid every 60 pixels.
    view->SetDividedGrid(DividedGridRecord(60, 0));
    shot = Paint(view);
    for (int x : {60, 120, 180, 240}) EXPECT_EQ(PixelAt(shot, r.left + x, r.top + 5), kGridRed) << x;
    EXPECT_EQ(PixelAt(shot, r.left + 5, r.top + 60), kGridRed);
    EXPECT_EQ(PixelAt(shot, r.left + 40, r.top + 5), kB);
    view->SetGridMode(GridMode::None);
    shot = Paint(view);
    EXPECT_EQ(PixelAt(shot, r.left + 60, r.top + 5), kB);
  }
}

TEST_F(ImageWindow, RulerUnitMenuListsTheUnitsAndChoosesOne) {
  ImageViewWindow* view = Open(SolidImage(100, 80, kB), "units.bmp");
  ASSERT_NE(view, nullptr);
  auto* page = dynamic_cast<ImagePage*>(view->GetParent());
  ASSERT_NE(page, nullptr);
  measure::LengthUnitTable& units = context_.measure.units;
  units = measure::DefaultLengthUnits();
  for (std::size_t k = 0; k < units.units.size(); ++k) {
    units.units[k].name = wxString::Format("unit%zu", k);
    units.units[k].abbreviation = wxString::Format("u%zu", k);
  }
  units.units[2].name = "R&D metre";
  units.units[5].defined = false;  // the list ends at the first unit not in use
  units.current = 3;
  const std::unique_ptr<wxMenu> menu = RulerContextMenu(view->GridPresetsOfProgram(), &view->LengthUnits());
  wxMenuItem* first = menu->FindItemByPosition(0);
  ASSERT_TRUE(first->IsSubMenu());
  EXPECT_EQ(first->GetItemLabel(), "Length &Unit");
  wxMenu* sub = first->GetSubMenu();
  ASSERT_EQ(sub->GetMenuItemCount(), 10u);  // pixel, separator, units 1-4, separator, customise, separator, angle
  const struct {
    std::size_t position;
    int id;
    const char* label;
    bool checked;
  } kRows[] = {{0, 31162, "unit0", false},
               {2, 31163, "unit1 (u1)", false},
               {3, 31164, "R&&D metre (u2)", false},
               {4, 31165, "unit3 (u3)", true},
               {5, 31166, "unit4 (u4)", false}};
  EXPECT_TRUE(sub->FindItemByPosition(1)->IsSeparator());
  for (const auto& row : kRows) {
    wxMenuItem* item = sub->FindItemByPosition(row.position);
    EXPECT_EQ(item->GetId(), row.id) << row.label;
    EXPECT_EQ(item->GetItemLabel(), row.label);
    EXPECT_TRUE(item->IsCheckable()) << row.label;
    EXPECT_EQ(item->IsChecked(), row.checked) << row.label;
  }
  EXPECT_EQ(sub->FindItemByPosition(7)->GetId(), measure::kCmdUnitCustomize);
  EXPECT_EQ(sub->FindItemByPosition(9)->GetId(), measure::kCmdAngleUnit);
  // "Angle Unit..." follows the unit submenu, then the grid commands.
  EXPECT_EQ(menu->FindItemByPosition(1)->GetId(), measure::kCmdAngleUnit);
  EXPECT_EQ(menu->FindItemByPosition(1)->GetItemLabel(), "&Angle Unit...");
  EXPECT_TRUE(menu->FindItemByPosition(2)->IsSeparator());
  EXPECT_EQ(menu->FindItemByPosition(3)->GetId(), kCmdAutoGrids);
  // The ruler's own menu in the microscope edition is this menu.
  {
    const std::unique_ptr<wxMenu> own = page->HorizontalRuler()->ContextMenu();
    EXPECT_TRUE(own->FindItemByPosition(0)->IsSubMenu());
    EXPECT_NE(own->FindItem(measure::kCmdAngleUnit), nullptr);
  }

  // Choosing an item from a ruler makes that unit current; a unit not in use is refused.
  auto choose = [&](int id) {
    wxCommandEvent e(wxEVT_MENU, id);
    e.SetEventObject(page->HorizontalRuler());
    page->HorizontalRuler()->ProcessWindowEvent(e);
  };
  choose(31164);
  EXPECT_EQ(units.current, 2);
  choose(31167);  // unit 5 is not in use
  EXPECT_EQ(units.current, 2);
  choose(31162);
  EXPECT_EQ(units.current, 0);
  // Units past index 11 have their own command block, and choosing one works the same.
  for (std::size_t k = 5; k <= 14; ++k) units.units[k].defined = true;
  units.current = 0;
  choose(*measure::UnitCommand(14));
  EXPECT_EQ(units.current, 14);
  EXPECT_EQ(*measure::UnitCommand(14), 31702);
  choose(31174);  // the command after the first block is not a unit
  EXPECT_EQ(units.current, 14);
  units.units[5].defined = false;

  // Units whose texts were never read (no unit file, no translations): every item still has
  // a text (a menu item without one is a toolkit error), the symbol or else the slot.
  {
    measure::LengthUnitTable unread = measure::DefaultLengthUnits();
    unread.units[1].storedAbbreviation = "m";
    wxMenu bare;
    measure::BuildUnitMenu(bare, unread, "c", "a");
    ASSERT_EQ(bare.GetMenuItemCount(), static_cast<std::size_t>(measure::UnitCount(unread)) + 5);
    EXPECT_EQ(bare.FindItem(31162)->GetItemLabel(), "0");
    EXPECT_EQ(bare.FindItem(31163)->GetItemLabel(), "m");
    EXPECT_EQ(bare.FindItem(31164)->GetItemLabel(), "2");
  }

  // The astronomy edition's ruler menu offers no units.
  context_.edition.switches.ascom = true;
  {
    const std::unique_ptr<wxMenu> astro = page->VerticalRuler()->ContextMenu();
    EXPECT_EQ(astro->FindItemByPosition(0)->GetId(), kCmdAutoGrids);
    EXPECT_EQ(astro->FindItem(measure::kCmdAngleUnit), nullptr);
    EXPECT_EQ(astro->FindItem(31162), nullptr);
  }
  context_.edition.switches.ascom = false;

  // Without units (a table with no unit in use) the submenu is empty.
  wxMenu empty;
  empty.Append(1, "stale");
  units.units[0].defined = false;
  measure::BuildUnitMenu(empty, units, "c", "a");
  EXPECT_EQ(empty.GetMenuItemCount(), 0u);
}

TEST_F(ImageWindow, GuidesDraggedFromTheRulers) {
  ImageViewWindow* view = Open(SolidImage(100, 80, kB), "guides.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  view->SetZoom({2, 1});
  auto* page = dynamic_cast<ImagePage*>(view->GetParent());
  ASSERT_NE(page, nullptr);
  ScopeRuler* ruler = page->HorizontalRuler();
  const std::int32_t T = page->RulerThickness();
  auto mouse = [&](wxWindow* target, wxEventType type, wxPoint at) {
    wxMouseEvent e(type);
    e.SetPosition(at);
    e.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(e);
    if (type == wxEVT_LEFT_UP && target->HasCapture()) target->ReleaseMouse();
  };
  // Only manual grids offer the start marker.
  mouse(ruler, wxEVT_LEFT_DOWN, {T, T - 2});
  EXPECT_FALSE(ruler->IsDragging());
  view->SetGridMode(GridMode::Manual);
  view->Grid().SetLines({});
  const IntRect r = view->GetImageRect();
  const IntPoint s = view->ScrollPosition();
  // The ruler's x is the view's client x plus T.
  const int dropX = T + r.left - s.x + 2 * 30;
  mouse(ruler, wxEVT_LEFT_DOWN, {T + 2, T - 2});
  ASSERT_TRUE(ruler->IsDragging());
  EXPECT_TRUE(view->IsDraggingGuide());
  mouse(ruler, wxEVT_MOTION, {dropX, T - 2});
  mouse(ruler, wxEVT_LEFT_UP, {dropX, T - 2});
  EXPECT_FALSE(ruler->IsDragging());
  ASSERT_EQ(view->Grid().Lines().size(), 1u);
  EXPECT_EQ(view->Grid().Lines()[0], (GuideLine{GuideLine::kVertical, 30, 0}));
  // The marker of that guide picks it up again; dropped left of the picture it goes.
  ASSERT_EQ(view->GuideScreenPositions(true).size(), 1u);
  mouse(ruler, wxEVT_LEFT_DOWN, {dropX + 1, T - 2});
  ASSERT_TRUE(ruler->IsDragging());
  const int leftOfPicture = T + r.left - s.x - 1;
  if (leftOfPicture >= T) {
    mouse(ruler, wxEVT_MOTION, {leftOfPicture, T - 2});
    mouse(ruler, wxEVT_LEFT_UP, {leftOfPicture, T - 2});
    EXPECT_TRUE(view->Grid().Lines().empty());
  } else {
    mouse(ruler, wxEVT_LEFT_UP, {dropX + 20, T - 2});
    EXPECT_EQ(view->Grid().Lines()[0].count, 40);
  }
  // The vertical ruler makes rows; its start is at its top.
  mouse(page->VerticalRuler(), wxEVT_LEFT_DOWN, {T - 2, 1});
  mouse(page->VerticalRuler(), wxEVT_MOTION, {T - 2, r.top - s.y + 2 * 25});
  mouse(page->VerticalRuler(), wxEVT_LEFT_UP, {T - 2, r.top - s.y + 2 * 25});
  ASSERT_FALSE(view->Grid().Lines().empty());
  EXPECT_EQ(view->Grid().Lines().back(), (GuideLine{0, 25, 0}));
}

TEST_F(ImageWindow, RoiDrawnWithTheMouseInImageSelect) {
  std::vector<std::optional<FloatRect>> counts;
  ImageViewWindow* view = OpenCounted(SolidImage(100, 80, kA), "roi.bmp", counts);
  ASSERT_NE(view, nullptr);
  view->SetZoom({2, 1});
  std::map<std::int32_t, wxString> panes;
  context_.view.setStatusText = [&](std::int32_t id, const wxString& text) { panes[id] = text; };
  // Points from the picture's corner; its corner in client pixels for the paints.
  auto mouse = [&](wxEventType type, IntPoint at) { MouseOnPicture(view, type, at); };
  const IntRect r = view->GetImageRect();
  const IntPoint s = view->ScrollPosition();
  const IntPoint origin{r.left - s.x, r.top - s.y};
  // Track mode does not select.
  mouse(wxEVT_LEFT_DOWN, {20, 20});
  mouse(wxEVT_LEFT_UP, {60, 50});
  EXPECT_FALSE(view->Roi());
  // The frame hears of every region the mouse draws, moves or sizes (a live window's
  // region group shows its size).
  int roiChanges = 0;
  view->Events().roiChanged = [&] { ++roiChanges; };
  view->SetMouseMode(MouseMode::ImageSelect);
  EXPECT_EQ(context_.view.lastMouseMode, MouseMode::ImageSelect);
  mouse(wxEVT_LEFT_DOWN, {20, 20});
  mouse(wxEVT_MOTION, {60, 50});
  mouse(wxEVT_LEFT_UP, {60, 50});
  ASSERT_TRUE(view->Roi());
  EXPECT_EQ(*view->Roi(), (FloatRect{10, 10, 30, 25}));  // document pixels over the zoom
  EXPECT_GT(roiChanges, 0);
  const int afterBand = roiChanges;
  // Counted once inside the new ROI.
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts.back(), view->Roi());
  EXPECT_TRUE(view->StatusTexts()[3].EndsWith("20 " + ui::UiText("ids_mul") + " 15"));
  for (DrawPath path : {DrawPath::DeviceContext, DrawPath::GraphicsContext}) {
    view->SetDrawPath(path);
    const wxImage shot = Paint(view);
    // A handle square at the top-left corner covers the corner pixel.
    EXPECT_NE(PixelAt(shot, origin.x + 20, origin.y + 20), kA) << int(path);
    EXPECT_EQ(PixelAt(shot, origin.x + 40, origin.y + 35), kA) << int(path);
  }
  // Dragging the left edge's handle past the right edge swaps the edges.
  mouse(wxEVT_LEFT_DOWN, {20, 35});
  mouse(wxEVT_MOTION, {80, 35});
  mouse(wxEVT_LEFT_UP, {80, 35});
  EXPECT_EQ(*view->Roi(), (FloatRect{30, 10, 40, 25}));
  EXPECT_EQ(counts.back(), view->Roi());  // after the handle drag
  EXPECT_GT(roiChanges, afterBand);
  // A new band first drops the ROI (the whole image is counted), then counts inside it.
  const std::size_t before = counts.size();
  // A band released outside the picture keeps the part inside it.
  mouse(wxEVT_LEFT_DOWN, {150, 100});
  mouse(wxEVT_MOTION, {400, 400});
  mouse(wxEVT_LEFT_UP, {400, 400});
  EXPECT_EQ(*view->Roi(), (FloatRect{75, 50, 100, 80}));
  ASSERT_EQ(counts.size(), before + 2);
  EXPECT_EQ(counts[before], std::nullopt);
  EXPECT_EQ(counts.back(), view->Roi());
  view->SetRoi(std::nullopt);
  EXPECT_EQ(counts.back(), std::nullopt);
}

TEST_F(ImageWindow, StatusPanesResolutionDpiAndDrawingPath) {
  std::map<std::int32_t, wxString> panes;
  context_.view.setStatusText = [&](std::int32_t id, const wxString& text) { panes[id] = text; };
  ImageViewWindow* view = Open(TestImage(), "/tmp/status.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  view->SetZoom({2, 1});
  EXPECT_EQ(panes[149], "/tmp/status.bmp");
  EXPECT_TRUE(panes[152].EndsWith(": 200%")) << panes[152];
  EXPECT_TRUE(panes[283].EndsWith(": 24"));
  EXPECT_EQ(panes[kUnitIndicatorPane], context_.measure.units.units[0].name);
  // Resolution: 2,000,000 px/m in micrometres with two decimals shows 2.00.
  context_.measure.units.current = 4;
  EXPECT_TRUE(view->SetResolution(2e6));
  EXPECT_TRUE(view->IsImageModified());
  EXPECT_TRUE(panes[158].StartsWith("2.00 ")) << panes[158];
  EXPECT_TRUE(panes[158].EndsWith("/" + context_.measure.units.units[4].abbreviation)) << panes[158];
  view->ClearModified();
  EXPECT_FALSE(view->SetResolution(2e6 + 1e-300));  // the same again: nothing, not modified
  EXPECT_FALSE(view->IsImageModified());
  // DPI goes into both header fields.
  EXPECT_TRUE(view->SetHeaderDpiResolution(300));
  EXPECT_EQ(view->Image().Header().biXPelsPerMeter, 300);
  EXPECT_EQ(view->Image().Header().biYPelsPerMeter, 300);
  EXPECT_FALSE(view->SetHeaderDpiResolution(300));
  context_.measure.units.current = 0;
  // A new view takes the graphics-context path from the program's switch.
  EXPECT_EQ(view->GetDrawPath(), DrawPath::DeviceContext);
  context_.startup.direct2D = true;
  ImageViewWindow* second = Open(TestImage(), "second.bmp");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetDrawPath(), DrawPath::GraphicsContext);
  context_.view.setStatusText = nullptr;
}

TEST_F(ImageWindow, MergeGridBurnsGuidesAndAutoGridWithUndo) {
  ImageViewWindow* view = Open(SolidImage(250, 120, kB), "merge.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  view->SetZoom({1, 1});
  // Pixel of the image (x, y from the top).
  auto at = [&](int x, int y) {
    const std::uint8_t* p = view->Image().Pixels() + (119 - y) * view->Image().Stride() + x * 3;
    return Rgb{p[2], p[1], p[0]};
  };
  view->SetGridMode(GridMode::None);
  EXPECT_FALSE(view->CanMergeGrid());
  EXPECT_FALSE(view->MergeGridToImage());
  view->SetGridMode(GridMode::Manual);
  EXPECT_FALSE(view->CanMergeGrid());  // no guide lines
  view->Grid().SetLines({{GuideLine::kVertical, 40, 0}, {0, 30, 0}});
  ASSERT_TRUE(view->CanMergeGrid());
  ASSERT_TRUE(view->MergeGridToImage());
  EXPECT_EQ(at(40, 5), kGridRed);
  EXPECT_EQ(at(5, 30), kGridRed);
  EXPECT_EQ(at(41, 5), kB);
  EXPECT_TRUE(view->IsImageModified());
  const undo::UndoHistory* history = context_.undo.FindUndoList(view);
  ASSERT_NE(history, nullptr);
  ASSERT_EQ(history->entries().size(), 2u);
  EXPECT_EQ(history->entries().back().name, ui::UiText("ids_gridm"));
  // The opening entry took the picture as it was: undo brings it back.
  context_.undo.ShowUndoHistory(view);
  context_.undo.UndoStep();
  EXPECT_EQ(at(40, 5), kB);
  // The automatic grid at 1:1 every 100 pixels.
  view->SetGridMode(GridMode::Auto);
  ASSERT_TRUE(view->MergeGridToImage());
  EXPECT_EQ(at(100, 7), kGridRed);
  EXPECT_EQ(at(200, 7), kGridRed);
  EXPECT_EQ(at(7, 100), kGridRed);
  EXPECT_EQ(at(7, 99), kB);
  EXPECT_EQ(at(0, 7), kB);
}

TEST_F(ImageWindow, PresetManagerRenamesReordersAndImports) {
  const auto dir = std::filesystem::temp_directory_path() / ("preset_dialog_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path nextPath;
  std::optional<std::wstring> nextName;
  std::string refused;
  auto* dialog = new GridPresetDialog(
      parent_, {{L"one", {{GuideLine::kVertical, 4, 0}}}, {L"two", {}}, {L"three", {}}},
      [&](wxWindow*, bool) { return nextPath; },
      [&](wxWindow*, const std::wstring&, const std::function<std::string(const std::wstring&)>& check)
          -> std::optional<std::wstring> {
        refused = check(*nextName);
        return refused.empty() ? nextName : std::nullopt;
      });
  auto rowText = [&](long row) { return dialog->List()->GetItemText(row, 1); };
  auto enabled = [&](int id) { return dialog->FindWindow(id)->IsEnabled(); };
  ASSERT_EQ(dialog->List()->GetItemCount(), 3);
  EXPECT_EQ(dialog->List()->GetItemText(2, 0), "3");
  EXPECT_FALSE(enabled(kPresetRenameId));  // no selection
  dialog->Select(1);
  EXPECT_TRUE(enabled(kPresetRenameId) && enabled(kPresetRemoveId) && enabled(kPresetUpId) && enabled(kPresetDownId));
  nextName = L"one";
  dialog->Rename();
  EXPECT_EQ(refused, "ids_errsamename");
  EXPECT_EQ(rowText(1), "two");
  nextName = L" second ";
  dialog->Rename();
  EXPECT_EQ(rowText(1), "second");
  dialog->Move(true);
  EXPECT_EQ(rowText(0), "second");
  EXPECT_EQ(dialog->Selection(), std::optional<std::size_t>(0));
  dialog->Move(true);  // first row: nothing
  EXPECT_EQ(rowText(0), "second");
  dialog->Remove();
  EXPECT_EQ(dialog->List()->GetItemCount(), 2);
  EXPECT_FALSE(dialog->Selection());
  // Export, then import a one-preset file: it replaces the list.
  nextPath = dir / "all.grid";
  dialog->Export();
  std::vector<GridPreset> written;
  ASSERT_EQ(ReadGridPresets(nextPath, written), kGridFileOk);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].name, L"one");
  ASSERT_EQ(WriteGridPresets(dir / "single.grid", {{L"imported", {}}}), kGridFileOk);
  nextPath = dir / "single.grid";
  dialog->Import();
  ASSERT_EQ(dialog->List()->GetItemCount(), 1);
  EXPECT_EQ(rowText(0), "imported");
  // A damaged file warns and keeps the list.
  std::ofstream(dir / "bad.grid") << "x";
  nextPath = dir / "bad.grid";
  std::vector<wxString> boxes;
  {
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return wxOK;
    });
    dialog->Import();
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], ui::UiText("ids_errfileformat"));
  EXPECT_EQ(rowText(0), "imported");
  dialog->Destroy();
  Pump();
  std::filesystem::remove_all(dir);
}

}  // namespace
// The Resolution dialog: typed pixels per unit, or an entry of the magnification table.
TEST_F(ImageWindow, ResolutionDialogTypedOrFromTheTable) {
  measure::MeasureState& m = context_.measure;
  m.units = measure::DefaultLengthUnits();
  measure::FillBuiltinUnitTexts(m.units, {});
  m.magnifications.entries[0] = {"10X", 4.5e6, "um"};
  m.magnifications.entries[1] = {"40X", 1.8e7, "um"};
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  auto click = [](wxWindow* d, int id) {
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(d->FindWindow(id));
    d->FindWindow(id)->GetEventHandler()->ProcessEvent(e);
  };
  auto choose = [](wxChoice* c, int i) {
    c->SetSelection(i);
    wxCommandEvent e(wxEVT_CHOICE, c->GetId());
    e.SetInt(i);
    e.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(e);
  };
  {
    ResolutionDialog d(parent_, m, 2e6, 3);  // micrometre
    auto* edit = dynamic_cast<wxTextCtrl*>(d.FindWindow(kResEdit));
    auto* mags = dynamic_cast<wxChoice*>(d.FindWindow(kResMagnification));
    ASSERT_EQ(mags->GetCount(), 3u);
    EXPECT_EQ(mags->GetString(0), ui::UiText("ids_custom"));
    EXPECT_EQ(edit->GetValue(), "2.00") << "pixels per micrometre";
    EXPECT_FALSE(d.FindWindow(wxID_OK)->IsEnabled());
    choose(mags, 2);
    EXPECT_EQ(edit->GetValue(), "18.00");
    EXPECT_FALSE(edit->IsEnabled());
    EXPECT_TRUE(d.FindWindow(wxID_OK)->IsEnabled());
    click(&d, wxID_OK);
    EXPECT_DOUBLE_EQ(d.Resolution(), 1.8e7);
    EXPECT_EQ(d.MagnificationIndex(), 1);
  }
  {
    const settings::Profile profile("Software\\Test\\ResDlgCombo\\ResDlgCombo");
    profile.DeleteSection("Settings");
    ResolutionDialog d(parent_, m, 0, 2, const_cast<settings::Profile*>(&profile));  // millimetre
    auto* edit = dynamic_cast<wxTextCtrl*>(d.FindWindow(kResEdit));
    auto* units = dynamic_cast<wxChoice*>(d.FindWindow(kResUnit));
    EXPECT_EQ(profile.GetInt("Settings", "ResDlgCombo", -7), -7) << "nothing stored before OK";
    choose(units, 1);  // centimetre
    EXPECT_EQ(profile.GetInt("Settings", "ResDlgCombo", -7), -7) << "a selection alone stores nothing";
    edit->SetValue("abc");
    EXPECT_TRUE(d.FindWindow(wxID_OK)->IsEnabled());
    click(&d, wxID_OK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], ui::UiText("ids_inputv"));
    EXPECT_EQ(profile.GetInt("Settings", "ResDlgCombo", -7), 1) << "OK stores the unit even when the value is refused";
    choose(units, 2);  // millimetre
    edit->SetValue("250");
    click(&d, wxID_OK);
    EXPECT_DOUBLE_EQ(d.Resolution(), 250000.0);
    EXPECT_EQ(d.MagnificationIndex(), -1);
    EXPECT_EQ(profile.GetInt("Settings", "ResDlgCombo", -7), 2);
    profile.DeleteSection("Settings");
  }
}

// The export options: the base follows the picture's height, the size text follows the
// slider, Defaults gives 100 % and bold, OK stores the choices of its own kind and Cancel
// stores nothing.
TEST_F(ImageWindow, ExportOptionsDialogsShowTheSizesAndStoreOnlyOnOk) {
  const settings::Profile profile("Software\\Test\\ExportDlg\\ExportDlg");
  auto* stored = const_cast<settings::Profile*>(&profile);
  profile.DeleteSection("ExportOptions");
  profile.DeleteSection("ManualCountExport");
  profile.WriteInt("ExportOptions", "fontzoom", 10);   // read as 25
  profile.WriteInt("ExportOptions", "fontweight", 7);  // read as 2
  const auto label = [](wxWindow* d, int id) { return dynamic_cast<wxStaticText*>(d->FindWindow(id))->GetLabel(); };
  const auto slide = [](wxWindow* d, int zoom) {
    auto* slider = dynamic_cast<wxSlider*>(d->FindWindow(kExportZoomSlider));
    slider->SetValue(zoom);
    wxCommandEvent moved(wxEVT_SLIDER, kExportZoomSlider);
    moved.SetInt(zoom);
    moved.SetEventObject(slider);
    slider->GetEventHandler()->ProcessEvent(moved);
  };
  const auto weight = [](wxWindow* d) { return dynamic_cast<wxChoice*>(d->FindWindow(kExportWeightList)); };
  {
    CExportOptionsDlg d(parent_, stored, 1024);
    EXPECT_EQ(dynamic_cast<wxSlider*>(d.FindWindow(kExportZoomSlider))->GetValue(), 25);
    EXPECT_EQ(dynamic_cast<wxSlider*>(d.FindWindow(kExportZoomSlider))->GetMin(), 25);
    EXPECT_EQ(dynamic_cast<wxSlider*>(d.FindWindow(kExportZoomSlider))->GetMax(), 400);
    ASSERT_EQ(weight(&d)->GetCount(), 3u);
    EXPECT_EQ(weight(&d)->GetString(2), ui::UiText("ids_fontweightheavy"));
    EXPECT_EQ(weight(&d)->GetSelection(), 2);
    EXPECT_EQ(label(&d, kExportBaseText), "16");  // 1,024 rows x 16 / 1,024
    EXPECT_EQ(label(&d, kExportSizeText), "4");   // 25 % of 16
    slide(&d, 150);
    EXPECT_EQ(label(&d, kExportSizeText), "24");
    wxCommandEvent defaults(wxEVT_BUTTON, kExportDefaults);
    defaults.SetEventObject(d.FindWindow(kExportDefaults));
    d.FindWindow(kExportDefaults)->GetEventHandler()->ProcessEvent(defaults);
    EXPECT_EQ(dynamic_cast<wxSlider*>(d.FindWindow(kExportZoomSlider))->GetValue(), 100);
    EXPECT_EQ(weight(&d)->GetSelection(), 1);
    EXPECT_EQ(label(&d, kExportSizeText), "16");
    slide(&d, 300);
    EXPECT_EQ(d.Size(), 48);
    // Closed without OK: the stored values stay as they were.
  }
  EXPECT_EQ(profile.GetInt("ExportOptions", "fontzoom", 0), 10);
  EXPECT_EQ(profile.GetInt("ExportOptions", "fontweight", 0), 7);
  {
    CExportOptionsDlg d(parent_, stored, 1023);  // base 15
    slide(&d, 400);
    weight(&d)->SetSelection(0);
    EXPECT_EQ(label(&d, kExportSizeText), "60");
    d.Accept();
    EXPECT_EQ(d.Choices().zoom, 400);
    EXPECT_EQ(d.Choices().weight, 0);
  }
  EXPECT_EQ(profile.GetInt("ExportOptions", "fontzoom", 0), 400);
  EXPECT_EQ(profile.GetInt("ExportOptions", "fontweight", 9), 0);
  {
    CExportOptionsDlg d(parent_, stored, 63);  // narrower than 64 rows: nothing to scale
    EXPECT_EQ(label(&d, kExportBaseText), "0");
    EXPECT_EQ(label(&d, kExportSizeText), "0");
  }
  {
    // The manual count: base 2,048 x 100 / 1,024 = 200, its size shown in percent in the
    // base's place, stored in its own section.
    CManualCountExportDlg d(parent_, stored, 2048);
    EXPECT_EQ(d.FindWindow(kExportSizeText), nullptr);
    EXPECT_EQ(label(&d, kExportBaseText), "200%");
    slide(&d, 50);
    EXPECT_EQ(label(&d, kExportBaseText), "100%");
    d.Accept();
  }
  EXPECT_EQ(profile.GetInt("ManualCountExport", "zoom", 0), 50);
  EXPECT_EQ(profile.GetInt("ManualCountExport", "weight", 0), 1);
  EXPECT_EQ(profile.GetInt("ExportOptions", "fontzoom", 0), 400) << "the other kind's choices stay";

  // Asked as the exports ask: OK returns and stores what was chosen, Cancel nothing.
  const auto ask = [&](int button, int zoom) {
    wxTimer timer;
    int shown = 0;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      for (wxWindow* top : wxTopLevelWindows)
        if (auto* d = dynamic_cast<CExportOptionsDlg*>(top); d && d->IsModal()) {
          ++shown;
          slide(d, zoom);
          wxCommandEvent press(wxEVT_BUTTON, button);
          press.SetEventObject(d->FindWindow(button));
          d->FindWindow(button)->GetEventHandler()->ProcessEvent(press);
          return;
        }
    });
    timer.Start(20);
    const std::optional<ExportChoices> asked = AskExportChoices(parent_, stored, 512);
    timer.Stop();
    EXPECT_EQ(shown, 1);
    return asked;
  };
  const std::optional<ExportChoices> cancelled = ask(wxID_CANCEL, 75);
  EXPECT_FALSE(cancelled.has_value());
  EXPECT_EQ(profile.GetInt("ExportOptions", "fontzoom", 0), 400);
  const std::optional<ExportChoices> accepted = ask(wxID_OK, 75);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(accepted->zoom, 75);
  EXPECT_EQ(accepted->weight, 0);
  EXPECT_EQ(ExportOptionsOf(*accepted, 512), (ExportOptions{6, 0}));  // 75 % of 8
  EXPECT_EQ(profile.GetInt("ExportOptions", "fontzoom", 0), 75);
  profile.DeleteSection("ExportOptions");
  profile.DeleteSection("ManualCountExport");
}

// The scroll bars' arrows and page clicks move by a twentieth and a half of the visible page.
TEST_F(ImageWindow, ScrollBarStepsFollowTheVisiblePage) {
  ImageViewWindow* view = Open(SolidImage(3000, 3000, kA), "big.bmp");
  ASSERT_NE(view, nullptr);
  view->SetZoom({1, 1});
  Pump();
  const wxSize c = view->GetClientSize();
  ASSERT_GE(c.y, 20);
  // Somewhere inside the picture, so no step is cut at an edge.
  const IntPoint start = view->ScrollPosition();
  ASSERT_GE(start.y, c.y);
  ASSERT_GE(start.x, c.x);
  const auto send = [view](wxEventType type, int orientation) {
    wxScrollWinEvent e(type, 0, orientation);
    e.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(e);
  };
  send(wxEVT_SCROLLWIN_LINEDOWN, wxVERTICAL);
  EXPECT_EQ(view->ScrollPosition().y, start.y + c.y / 20);
  send(wxEVT_SCROLLWIN_PAGEDOWN, wxVERTICAL);
  EXPECT_EQ(view->ScrollPosition().y, start.y + c.y / 20 + c.y / 2);
  send(wxEVT_SCROLLWIN_PAGEUP, wxVERTICAL);
  send(wxEVT_SCROLLWIN_LINEUP, wxVERTICAL);
  EXPECT_EQ(view->ScrollPosition().y, start.y);
  send(wxEVT_SCROLLWIN_LINEUP, wxHORIZONTAL);
  EXPECT_EQ(view->ScrollPosition().x, start.x - c.x / 20);
  EXPECT_EQ(view->ScrollPosition().y, start.y);
}

// The source descriptors: composition takes 24-bit images only, the compare window any
// image; both see the view's own path and image block.
TEST_F(ImageWindow, CompositeAndCompareSources) {
  ImageViewWindow* colour = Open(SolidImage(8, 6, kA), "colour.bmp");
  ASSERT_NE(colour, nullptr);
  colour->SetResolution(2.5e6);
  const std::optional<CompositeSource> composite = colour->GetCompositeSource();
  ASSERT_TRUE(composite);
  EXPECT_EQ(composite->view, colour);
  EXPECT_EQ(*composite->path, "colour.bmp");
  EXPECT_EQ(composite->image, &colour->ImageForSave());
  EXPECT_DOUBLE_EQ(composite->resolution, 2.5e6);
  const std::optional<CompareSource> compare = colour->GetCompareSource();
  ASSERT_TRUE(compare);
  EXPECT_EQ(compare->image, &colour->ImageForSave());
  EXPECT_FALSE(compare->live);

  image::BitmapInfoHeader h8;
  h8.biWidth = 4;
  h8.biHeight = 4;
  h8.biBitCount = 8;
  ImageViewWindow* grey = Open(image::NewPackedDib(h8), "grey.bmp");
  ASSERT_NE(grey, nullptr);
  EXPECT_FALSE(grey->GetCompositeSource()) << "8-bit images are no composition source";
  ASSERT_TRUE(grey->GetCompareSource());
  EXPECT_EQ(grey->GetCompareSource()->image, &grey->ImageForSave());
}

// The Resolution command: an entry picked from the magnification table calibrates the view
// and names its calibration after the entry (cut to 31 characters); a typed value leaves
// the name as it was.
TEST_F(ImageWindow, ResolutionFromTheTableNamesTheCalibration) {
  measure::MeasureState& m = context_.measure;
  m.units = measure::DefaultLengthUnits();
  measure::FillBuiltinUnitTexts(m.units, {});
  m.magnifications.entries[0] = {"10X", 4.5e6, "um"};
  m.magnifications.entries[1] = {wxString(40, 'N'), 1.8e7, "um"};  // longer than the set keeps
  ImageViewWindow* view = Open(SolidImage(8, 6, kA), wxString());
  ASSERT_NE(view, nullptr);
  wxWindow* page = view->GetParent();
  // Answers the dialog: picks `entry` (0: custom, then types `typed`) and presses OK.
  const auto run = [&](int entry, const wxString& typed) {
    wxTimer timer;
    int shown = 0;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      for (wxWindow* top : wxTopLevelWindows)
        if (auto* d = dynamic_cast<ResolutionDialog*>(top); d && d->IsModal()) {
          ++shown;
          auto* mags = dynamic_cast<wxChoice*>(d->FindWindow(kResMagnification));
          mags->SetSelection(entry);
          wxCommandEvent pick(wxEVT_CHOICE, kResMagnification);
          pick.SetInt(entry);
          pick.SetEventObject(mags);
          mags->GetEventHandler()->ProcessEvent(pick);
          if (entry == 0) dynamic_cast<wxTextCtrl*>(d->FindWindow(kResEdit))->SetValue(typed);
          wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
          ok.SetEventObject(d->FindWindow(wxID_OK));
          d->FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
          return;
        }
    });
    timer.Start(20);
    wxCommandEvent command(wxEVT_MENU, kCmdResolution);
    page->GetEventHandler()->ProcessEvent(command);
    timer.Stop();
    EXPECT_EQ(shown, 1);
  };
  const auto name = [&] {
    const auto& stored = view->Measurements().calibrationName;
    return std::u16string(stored.data());
  };

  run(2, wxString());
  EXPECT_DOUBLE_EQ(view->Resolution(), 1.8e7);
  EXPECT_EQ(name(), std::u16string(31, u'N'));
  EXPECT_EQ(view->Measurements().calibrationName.back(), u'\0');
  run(1, wxString());
  EXPECT_DOUBLE_EQ(view->Resolution(), 4.5e6);
  EXPECT_EQ(name(), u"10X");
  run(0, "2");  // 2 pixels per micrometre (the stored unit choice 3)
  EXPECT_DOUBLE_EQ(view->Resolution(), 2e6);
  EXPECT_EQ(name(), u"10X") << "a typed value names nothing";
}

// The calibration line on the view: the dialog measures it, a drag of an end changes it,
// Apply calibrates the view, closing the dialog takes the line away.
TEST_F(ImageWindow, CalibrationLineFeedsTheDialog) {
  context_.measure.units = measure::DefaultLengthUnits();
  measure::FillBuiltinUnitTexts(context_.measure.units, {});
  ImageViewWindow* view = Open(TestImage(), "cal.bmp");
  ASSERT_NE(view, nullptr);
  view->OpenCalibration();
  measure::CalibrateDialog* d = view->CalibrationDialog();
  ASSERT_NE(d, nullptr);
  const PixelSize size = view->ImageSize();
  // The whole picture is visible: the line spans a tenth to nine tenths of its width.
  EXPECT_DOUBLE_EQ(d->LinePixels(), size.width * 0.8);
  EXPECT_TRUE(view->NeedsOverlayPass());
  dynamic_cast<wxTextCtrl*>(d->FindWindow(measure::kCalLength))->SetValue("2");
  const double want = size.width * 0.8 / 2 * 1e6;
  wxCommandEvent apply(wxEVT_BUTTON, measure::kCalApply);
  d->FindWindow(measure::kCalApply)->GetEventHandler()->ProcessEvent(apply);
  EXPECT_DOUBLE_EQ(view->Resolution(), want);
  view->OpenCalibration();  // a second command raises the same dialog
  EXPECT_EQ(view->CalibrationDialog(), d);
  auto redPixels = [&] {
    const wxImage image = Paint(view);
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int x = 0; x < image.GetWidth(); ++x)
        if (PixelAt(image, x, y) == Rgb{255, 40, 40}) ++n;
    return n;
  };
  EXPECT_GT(redPixels(), size.width / 2) << "the line is drawn";
  d->Destroy();
  Pump();
  EXPECT_EQ(view->CalibrationDialog(), nullptr);
  EXPECT_EQ(redPixels(), 0) << "and gone with the dialog";
}

// Cancel mode: a modal dialog over the frame closes the views' tool windows; losing only the
// activation, or a count's modal step on the view, keeps them.
TEST_F(ImageWindow, CancelModeClosesToolWindowsUnlessKept) {
  context_.measure.units = measure::DefaultLengthUnits();
  measure::FillBuiltinUnitTexts(context_.measure.units, {});
  ImageViewWindow* view = Open(TestImage(), "cancel.bmp");
  ASSERT_NE(view, nullptr);
  const auto cancel = [&](WPARAM wParam) {
    shell::ShellMessageEvent e(shell::kMsgAbandonDrawing, wParam, 0);
    e.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(e);
    Pump();
  };
  view->OpenCalibration();
  ASSERT_NE(view->CalibrationDialog(), nullptr);
  cancel(shell::kAbandonKeepToolWindows);
  EXPECT_NE(view->CalibrationDialog(), nullptr) << "only the activation moved";
  view->Counting().interaction = false;
  cancel(0);
  EXPECT_NE(view->CalibrationDialog(), nullptr) << "a count's modal step keeps the view's windows";
  view->Counting().interaction = true;
  cancel(0);
  EXPECT_EQ(view->CalibrationDialog(), nullptr);
  EXPECT_FALSE(view->NeedsOverlayPass()) << "the calibration line went with it";
}

// The H style marks each end of the calibration line with a dotted line across the
// picture, perpendicular to it; the normal style with two small squares.
TEST_F(ImageWindow, CalibrationEndMarksFollowTheChosenStyle) {
  context_.measure.units = measure::DefaultLengthUnits();
  measure::FillBuiltinUnitTexts(context_.measure.units, {});
  ImageViewWindow* view = Open(SolidImage(200, 160, kB), "ends.bmp");
  ASSERT_NE(view, nullptr);
  view->SetZoom({1, 1});
  view->OpenCalibration();  // a horizontal line from x 20 to 180 at y 80
  measure::CalibrateDialog* d = view->CalibrationDialog();
  ASSERT_NE(d, nullptr);
  const IntRect r = view->GetImageRect();
  const IntPoint s = view->ScrollPosition();
  auto redInColumn = [&](int imageX) {
    const wxImage image = Paint(view);
    const int x = r.left - s.x + imageX;
    int n = 0;
    for (int y = std::max(0, r.top - s.y); y < std::min(image.GetHeight(), r.top - s.y + 160); ++y)
      if (const Rgb p = PixelAt(image, x, y); p.r > 200 && p.g < 100 && p.b < 100) ++n;  // dots may blend a little
    return n;
  };
  d->ChooseEndPointStyle(measure::kCmdEndPointNormal);
  EXPECT_LT(redInColumn(20), 40) << "a square, not a line across";
  d->ChooseEndPointStyle(measure::kCmdEndPointHStyle);
  EXPECT_EQ(view->EndPointStyle(), 1u);
  EXPECT_GT(redInColumn(20), 40) << "a dotted line across the picture";
  EXPECT_GT(redInColumn(180), 40);
  EXPECT_LT(redInColumn(100), 40) << "only at the ends";
  d->ChooseEndPointStyle(measure::kCmdEndPointNormal);
  EXPECT_LT(redInColumn(20), 40);
  d->Destroy();
  Pump();
}

// Whether the page's handlers enable a command now.
bool CommandEnabled(wxWindow* page, std::int32_t id) {
  wxUpdateUIEvent e(id);
  e.SetEventObject(page);
  page->GetEventHandler()->ProcessEvent(e);
  return e.GetSetEnabled() && e.GetEnabled();
}

// Calibrate is offered with a picture whose rectangle is not empty and no calibration
// dialog open; a view without a picture offers it never.
TEST_F(ImageWindow, CalibrateOfferedWithAPictureAndNoDialogOpen) {
  context_.measure.units = measure::DefaultLengthUnits();
  measure::FillBuiltinUnitTexts(context_.measure.units, {});
  ImageViewWindow* view = Open(SolidImage(200, 160, kB), "offer.bmp");
  ASSERT_NE(view, nullptr);
  wxWindow* page = view->GetParent();
  EXPECT_TRUE(CommandEnabled(page, kCmdCalibrate));
  view->OpenCalibration();
  ASSERT_NE(view->CalibrationDialog(), nullptr);
  EXPECT_FALSE(view->CanCalibrate());
  EXPECT_FALSE(CommandEnabled(page, kCmdCalibrate)) << "a dialog is open";
  view->CalibrationDialog()->Destroy();
  Pump();
  EXPECT_TRUE(CommandEnabled(page, kCmdCalibrate));

  // One pixel at 5 % is shown as nothing: an empty image rectangle.
  ImageViewWindow* dot = Open(SolidImage(1, 1, kB), "dot.bmp");
  ASSERT_NE(dot, nullptr);
  dot->SetZoom({1, 20});
  ASSERT_TRUE(dot->HasPicture());
  ASSERT_TRUE(dot->GetImageRect().IsEmpty());
  EXPECT_FALSE(CommandEnabled(dot->GetParent(), kCmdCalibrate));
  dot->OpenCalibration();
  EXPECT_EQ(dot->CalibrationDialog(), nullptr);

  auto* frame = new wxAuiMDIChildFrame(parent_, wxID_ANY, "Untitled");
  frames_.push_back(frame);
  auto* empty = new ImagePage(frame, context_, image::PackedDib(), "");
  EXPECT_FALSE(CommandEnabled(empty, kCmdCalibrate));

  // The astronomy edition has no calibration dialog on image views.
  context_.edition.switches.ascom = true;
  EXPECT_FALSE(CommandEnabled(page, kCmdCalibrate));
}

// Before another source opens, the calibration dialog closes unless it shows a message
// box, and a reticle mode ends in Track.
TEST_F(ImageWindow, CompanionWindowsCloseBeforeAnotherSource) {
  context_.measure.units = measure::DefaultLengthUnits();
  measure::FillBuiltinUnitTexts(context_.measure.units, {});
  ImageViewWindow* view = Open(SolidImage(200, 160, kB), "companion.bmp");
  ASSERT_NE(view, nullptr);
  view->OpenCalibration();
  ASSERT_NE(view->CalibrationDialog(), nullptr);
  view->SetShowingMessage(true);
  view->CloseCompanionWindows();
  EXPECT_NE(view->CalibrationDialog(), nullptr) << "its message box is still up";
  view->SetShowingMessage(false);
  view->SetMouseMode(MouseMode::ReticleCircle);
  view->CloseCompanionWindows();
  EXPECT_EQ(view->CalibrationDialog(), nullptr);
  EXPECT_EQ(view->GetMouseMode(), MouseMode::Track);
  Pump();
  EXPECT_TRUE(view->CanCalibrate());
}

// Pipette: every move over the picture writes the pixel under the pointer to the readout
// pane; outside the picture the pane is emptied.
TEST_F(ImageWindow, PipetteReadsThePixelUnderThePointer) {
  ImageViewWindow* view = Open(SolidImage(40, 30, kA), "pipette.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  view->SetZoom({2, 1});
  std::map<std::int32_t, wxString> panes;
  context_.view.setStatusText = [&](std::int32_t id, const wxString& text) { panes[id] = text; };
  MouseOnPicture(view, wxEVT_MOTION, {21, 11});
  EXPECT_EQ(panes.count(kPanePixelReadout), 0u) << "Track mode reads nothing";
  view->ModeCommand(MouseMode::Pipette);
  ASSERT_EQ(view->GetMouseMode(), MouseMode::Pipette);
  MouseOnPicture(view, wxEVT_MOTION, {21, 11});
  EXPECT_EQ(panes[kPanePixelReadout], "XY: 10, 5; RGB: 10, 20, 30; " + ui::UiText("ids_gray") + ": 18");
  MouseOnPicture(view, wxEVT_MOTION, {-3, 11});
  EXPECT_EQ(panes[kPanePixelReadout], "");
}

// A counting window attached to the view (the manual count, or an automatic counting
// dialog) stops every edit of the image until it leaves; so does a running count.
TEST_F(ImageWindow, AttachedCountingWindowsStopEditing) {
  ImageViewWindow* view = Open(SolidImage(40, 30, kA), "counted.bmp");
  ASSERT_NE(view, nullptr);
  wxWindow* page = view->GetParent();
  auto editable = [&] {
    const bool can = view->CanEditImage();
    EXPECT_EQ(view->ImageCommandEnabled(processing::kCmdInvert), can);
    EXPECT_EQ(CommandEnabled(page, kCmdResolution), can);
    EXPECT_EQ(CommandEnabled(page, kCmdDpi), can);
    return can;
  };
  ASSERT_TRUE(editable());
  ManualCount count;
  count.categories = {{4, {}}};
  view->Counting().manual = &count;
  EXPECT_FALSE(editable()) << "manual count attached, even without marks";
  EXPECT_FALSE(view->RunImageCommand(processing::kCmdInvert));
  view->Counting().manual = nullptr;
  EXPECT_TRUE(editable());
  view->Counting().dialogOpen = true;
  EXPECT_FALSE(editable()) << "automatic counting dialog attached";
  view->Counting() = {};
  EXPECT_TRUE(editable());
  view->SetRoi(FloatRect{1, 1, 5, 5});  // without a segmentation nothing is counted
  view->SetRoi(std::nullopt);
  std::vector<std::optional<FloatRect>> counts;
  view->SetSegmentation(std::make_unique<RecordedCounts>(counts));
  EXPECT_FALSE(editable()) << "a count runs";
}

}  // namespace lumavist::view

namespace lumavist::view {
namespace {

// The mouse through the window's own event handlers: Esc mid-drag, right-button mode
// changes, and Measure mode driving the measurement tools (a point per click).
TEST_F(ImageWindow, MouseEventsGoThroughTheStateMachine) {
  ImageViewWindow* view = Open(SolidImage(100, 80, kA), "mouse.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  const IntRect r = view->GetImageRect();
  const IntPoint s = view->ScrollPosition();
  const IntPoint origin{r.left - s.x, r.top - s.y};
  auto mouse = [&](wxEventType type, IntPoint at) {
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(origin.x + at.x, origin.y + at.y));
    e.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(e);
  };
  auto key = [&](int code) {
    wxKeyEvent e(wxEVT_KEY_DOWN);
    e.m_keyCode = code;
    e.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(e);
  };
  view->SetMouseMode(MouseMode::ImageSelect);
  mouse(wxEVT_LEFT_DOWN, {10, 10});
  mouse(wxEVT_MOTION, {50, 40});
  EXPECT_EQ(view->Mouse().Drag(), MouseDrag::RubberBand);
  key(WXK_ESCAPE);
  EXPECT_EQ(view->Mouse().Drag(), MouseDrag::None);
  EXPECT_FALSE(view->Roi());
  EXPECT_FALSE(view->HasCapture());
  mouse(wxEVT_LEFT_UP, {50, 40});  // the release after Esc changes nothing
  EXPECT_FALSE(view->Roi());
  // A band, then right presses: the ROI goes first, then the mode.
  mouse(wxEVT_LEFT_DOWN, {10, 10});
  mouse(wxEVT_LEFT_UP, {50, 40});
  EXPECT_EQ(view->Roi(), (FloatRect{10, 10, 50, 40}));
  mouse(wxEVT_RIGHT_DOWN, {20, 20});
  EXPECT_FALSE(view->Roi());
  EXPECT_EQ(view->GetMouseMode(), MouseMode::ImageSelect);
  mouse(wxEVT_RIGHT_DOWN, {20, 20});
  EXPECT_EQ(view->GetMouseMode(), MouseMode::Track);
  EXPECT_EQ(context_.view.lastMouseMode, MouseMode::Track);
  // Right press in Track on a set without layers: Object Select is refused, Track stays.
  mouse(wxEVT_RIGHT_DOWN, {20, 20});
  EXPECT_EQ(view->GetMouseMode(), MouseMode::Track);
  EXPECT_FALSE(view->SetMeasureKind(measure::kKindSelect));
  // The point kind: a click makes the first layer and a point at the image pixel.
  ASSERT_TRUE(view->SetMeasureKind(2));
  EXPECT_EQ(view->GetMouseMode(), MouseMode::Measure);
  mouse(wxEVT_LEFT_DOWN, {30, 20});
  mouse(wxEVT_LEFT_UP, {30, 20});
  ASSERT_EQ(view->Measurements().Layers().size(), 1u);
  EXPECT_EQ(view->Measurements().CountObjects(), 1);
  mouse(wxEVT_LEFT_DOWN, {60, 50});
  mouse(wxEVT_LEFT_UP, {60, 50});
  EXPECT_EQ(view->Measurements().CountObjects(), 2);
  // Now with a layer, a right press in Track gives Object Select.
  view->SetMouseMode(MouseMode::Track);
  mouse(wxEVT_RIGHT_DOWN, {5, 5});
  EXPECT_EQ(view->GetMouseMode(), MouseMode::Measure);
  EXPECT_EQ(view->CurrentMeasureKind(), measure::kKindSelect);
}

// The crosshair follows the pointer in Measure mode and is painted from the stored point.
TEST_F(ImageWindow, CrosshairPaintedFromStoredPoint) {
  context_.settings.crossHair = 0;
  ImageViewWindow* view = Open(SolidImage(100, 80, {255, 255, 255}), "cross.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  ASSERT_TRUE(view->SetMeasureKind(2));
  const IntRect r = view->GetImageRect();
  const IntPoint s = view->ScrollPosition();
  const wxPoint at(r.left - s.x + 40, r.top - s.y + 30);
  wxMouseEvent move(wxEVT_MOTION);
  move.SetPosition(at);
  view->GetEventHandler()->ProcessEvent(move);
  ASSERT_EQ(view->Crosshair(), (IntPoint{at.x, at.y}));
  for (DrawPath path : {DrawPath::DeviceContext, DrawPath::GraphicsContext}) {
    view->SetDrawPath(path);
    const wxImage shot = Paint(view);
    EXPECT_EQ(PixelAt(shot, at.x, at.y + 20), (Rgb{0, 0, 0})) << int(path);
    EXPECT_EQ(PixelAt(shot, at.x + 20, at.y), (Rgb{0, 0, 0})) << int(path);
    EXPECT_EQ(PixelAt(shot, at.x + 20, at.y + 20), (Rgb{255, 255, 255})) << int(path);
  }
  view->SetMouseMode(MouseMode::Track);
  EXPECT_FALSE(view->Crosshair());
}

}  // namespace
}  // namespace lumavist::view

#include <wx/clipbrd.h>
#include <wx/file.h>
#include <wx/filename.h>

#include "image/clipboard_image.h"
#include "measure/clipboard/object_clipboard.h"
#include "measure/point.h"
#include "view/drawing_input_filter.h"
#include <wx/dialog.h>
#include "processing/enhance_commands.h"
#include "processing/image_commands.h"

namespace lumavist::view {
namespace {

// Copy of the ROI puts that part of the picture on the clipboard; the picture read back
// from the clipboard has the part's size and pixels.
TEST_F(ImageWindow, CopyOfTheRoiReachesTheClipboard) {
  testsupport::HoldClipboardForThisProcess();
  wxImage source(100, 80);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) source.SetRGB(x, y, static_cast<unsigned char>(x * 2), static_cast<unsigned char>(y * 3), 7);
  ImageViewWindow* view = Open(image::ImageTo24(source), "copy.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  view->SetRoi(FloatRect{10.4f, 20.6f, 30.5f, 40.4f});
  ASSERT_TRUE(view->EditCopy());
  const image::PackedDib pasted = image::ClipboardPictureTo24();
  ASSERT_TRUE(pasted);
  ASSERT_EQ(pasted.Header().biWidth, 21);
  ASSERT_EQ(std::abs(pasted.Header().biHeight), 19);
  const wxImage back = PictureToWxImage(pasted);
  ASSERT_TRUE(back.IsOk());
  for (auto [x, y] : {std::pair{0, 0}, std::pair{20, 18}, std::pair{5, 11}}) {
    EXPECT_EQ(back.GetRed(x, y), (10 + x) * 2) << x << "," << y;
    EXPECT_EQ(back.GetGreen(x, y), (21 + y) * 3) << x << "," << y;
    EXPECT_EQ(back.GetBlue(x, y), 7);
  }
  // Without a ROI the whole picture goes.
  view->SetRoi(std::nullopt);
  ASSERT_TRUE(view->EditCopy());
  EXPECT_EQ(image::ClipboardPictureTo24().Header().biWidth, 100);
  // Image Select chosen while active drops the ROI.
  view->ModeCommand(MouseMode::ImageSelect);
  view->SetRoi(FloatRect{1, 1, 9, 9});
  view->ModeCommand(MouseMode::ImageSelect);
  EXPECT_FALSE(view->Roi());
  EXPECT_TRUE(view->ModeCommandState(kCmdImageSelect).checked);
}

// Objects copied from one view paste into a view without layers, which gets a layer and
// Object Select; Delete with Shift removes the selection without a question.
TEST_F(ImageWindow, ObjectsCopyPasteAndDelete) {
  testsupport::HoldClipboardForThisProcess();
  measure::RegisterPointKind(context_.measure.session);  // start-up's registration
  ImageViewWindow* a = Open(SolidImage(100, 80, kA), "a.bmp");
  ImageViewWindow* b = Open(SolidImage(100, 80, kB), "b.bmp");
  ASSERT_TRUE(a && b);
  Pump();
  ASSERT_TRUE(a->SetMeasureKind(2));
  // A press in a window behind the active one only brings it to the front.
  a->ActivateFrame();
  Pump();
  const IntRect r = a->GetImageRect();
  const IntPoint s = a->ScrollPosition();
  for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(r.left - s.x + 30, r.top - s.y + 20));
    a->GetEventHandler()->ProcessEvent(e);
  }
  ASSERT_EQ(a->Measurements().CountObjects(), 1);
  EXPECT_TRUE(EditCommandStates(a->CurrentEditFacts()).copy.enabled);  // the new point is selected
  a->SelectNoneCommand();
  EXPECT_FALSE(EditCommandStates(a->CurrentEditFacts()).copy.enabled);
  a->SelectAllCommand();
  ASSERT_TRUE(EditCommandStates(a->CurrentEditFacts()).copy.enabled);
  ASSERT_TRUE(a->EditCopy());
  ASSERT_TRUE(measure::ToolkitObjectClipboard::CanPaste());
  EXPECT_TRUE(EditCommandStates(b->CurrentEditFacts()).paste.enabled);
  ASSERT_TRUE(b->EditPaste());
  EXPECT_EQ(b->Measurements().Layers().size(), 1u);
  EXPECT_EQ(b->Measurements().CountObjects(), 1);
  EXPECT_EQ(b->GetMouseMode(), MouseMode::Measure);
  EXPECT_EQ(b->CurrentMeasureKind(), measure::kKindSelect);
  // A view with layers but none current takes no paste.
  b->ModeCommand(MouseMode::ImageSelect);  // leaves the current layer
  EXPECT_FALSE(EditCommandStates(b->CurrentEditFacts()).paste.enabled);
  EXPECT_FALSE(b->EditPaste());
  EXPECT_EQ(b->Measurements().CountObjects(), 1);
  // Shift-Delete in the first view.
  a->SelectAllCommand();
  ASSERT_TRUE(a->EditDelete(true));
  EXPECT_EQ(a->Measurements().CountObjects(), 0);
}

}  // namespace
}  // namespace lumavist::view

namespace lumavist::view {
namespace {

// The report's tables: one per call, the list rows of every layer in order, calibrated only
// with a resolution and a current unit other than the pixel.
TEST_F(ImageWindow, CollectMeasurementRowsAppendsOneTablePerView) {
  measure::RegisterPointKind(context_.measure.session);
  ImageViewWindow* a = Open(SolidImage(100, 80, kA), "ra.bmp");
  ImageViewWindow* empty = Open(SolidImage(100, 80, kB), "rb.bmp");
  ASSERT_TRUE(a && empty);
  Pump();
  ASSERT_TRUE(a->SetMeasureKind(2));
  // A press in a window behind the active one only brings it to the front.
  a->ActivateFrame();
  Pump();
  const IntRect r = a->GetImageRect();
  const IntPoint s = a->ScrollPosition();
  for (const int x : {20, 40, 60})
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent e(type);
      e.SetPosition(wxPoint(r.left - s.x + x, r.top - s.y + 20));
      a->GetEventHandler()->ProcessEvent(e);
    }
  ASSERT_EQ(a->Measurements().CountObjects(), 3);
  context_.measure.styles.columns = measure::DefaultColumnLayout(96);
  std::vector<measure::ListTable> tables;
  empty->CollectMeasurementRows(tables);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_TRUE(tables[0].rows.empty());
  EXPECT_FALSE(tables[0].calibrated);
  a->CollectMeasurementRows(tables);
  ASSERT_EQ(tables.size(), 2u);
  ASSERT_EQ(tables[1].rows.size(), 3u);
  // Rows in drawing order: the number, and the point where each click put it.
  const char16_t* positions[3] = {u"(20.00, 20.00)", u"(40.00, 20.00)", u"(60.00, 20.00)"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tables[1].rows[i].cells[0], platform::Utf8ToUtf16(std::to_string(i + 1)));
    EXPECT_EQ(tables[1].rows[i].cells[2], positions[i]);
  }
  EXPECT_FALSE(tables[1].calibrated);
  // A resolution alone, with the pixel as the current unit, is not a calibration.
  const std::int32_t unitBefore = context_.measure.units.current;
  ASSERT_TRUE(a->SetResolution(2500.0));
  context_.measure.session.SetCurrentUnit(0);
  a->CollectMeasurementRows(tables);
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_FALSE(tables[2].calibrated);
  context_.measure.session.SetCurrentUnit(3);  // mm
  a->CollectMeasurementRows(tables);
  ASSERT_EQ(tables.size(), 4u);
  EXPECT_TRUE(tables[3].calibrated);
  ASSERT_EQ(tables[3].rows.size(), 3u);
  // 2,500 pixels a metre: 20 pixels are 8 mm.
  EXPECT_EQ(tables[3].rows[0].cells[2], u"(8.00, 8.00)");
  context_.measure.session.SetCurrentUnit(unitBefore);
}

// Export of a view's measurements and import into another view: the objects arrive, the
// receiving view keeps its own calibration.
TEST_F(ImageWindow, MeasurementFileRoundTripKeepsTheViewsResolution) {
  measure::RegisterPointKind(context_.measure.session);
  ImageViewWindow* a = Open(SolidImage(100, 80, kA), "ma.bmp");
  ImageViewWindow* b = Open(SolidImage(100, 80, kB), "mb.bmp");
  ASSERT_TRUE(a && b);
  Pump();
  ASSERT_TRUE(a->SetResolution(2500.0));
  ASSERT_TRUE(a->SetMeasureKind(2));
  // A press in a window behind the active one only brings it to the front.
  a->ActivateFrame();
  Pump();
  const IntRect r = a->GetImageRect();
  const IntPoint s = a->ScrollPosition();
  for (const int x : {20, 40})
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent e(type);
      e.SetPosition(wxPoint(r.left - s.x + x, r.top - s.y + 20));
      a->GetEventHandler()->ProcessEvent(e);
    }
  ASSERT_EQ(a->Measurements().CountObjects(), 2);
  EXPECT_TRUE(LayerCommandEnabled(kCmdExportMsm, a->CurrentLayerFacts()));
  EXPECT_FALSE(LayerCommandEnabled(kCmdExportMsm, b->CurrentLayerFacts()));
  const wxString path = wxFileName::CreateTempFileName("lumavist_msm");
  ASSERT_TRUE(a->ExportMeasurements(path));
  ASSERT_TRUE(b->ImportMeasurements(path));
  EXPECT_EQ(b->Measurements().CountObjects(), 2);
  EXPECT_EQ(b->Measurements().Resolution(), 0.0);
  // A truncated file is refused with the data message and leaves no objects half read.
  {
    std::vector<ui::MessageBoxRequest> boxes;
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& q) {
      boxes.push_back(q);
      return wxOK;
    });
    wxFile f(path, wxFile::write);
    f.Write("not-msm", 7);
    f.Close();
    EXPECT_FALSE(b->ImportMeasurements(path));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, ui::UiText("ids_errordata"));
    EXPECT_EQ(b->Measurements().CountObjects(), 2);  // what was there stays
  }
  wxRemoveFile(path);
}


// Image commands on a view: each records one entry, undo brings the bytes back, and the
// measurements stay on the same image features across a crop and the edits after it.
image::PackedDib RampImage(int w, int h) {
  image::BitmapInfoHeader hd;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biBitCount = 24;
  image::PackedDib img = image::NewPackedDib(hd);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = img.Pixels() + (h - 1 - y) * img.Stride() + x * 3;  // bottom-up rows
      p[0] = static_cast<std::uint8_t>(x * 4);
      p[1] = static_cast<std::uint8_t>(y * 6);
      p[2] = static_cast<std::uint8_t>(x + y);
    }
  return img;
}

std::vector<std::uint8_t> Bytes(const image::PackedDib& i) { return {i.data(), i.data() + i.size()}; }

TEST_F(ImageWindow, CropThenEditThenUndoKeepsMeasurementsInPlace) {
  ImageViewWindow* view = Open(RampImage(60, 40), "ramp.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  context_.undo.ShowUndoHistory(view);
  const auto opened = Bytes(view->Image());
  measure::MeasurementSet& set = view->Measurements();
  set.AddLayer(u"marks");
  auto mark = std::make_unique<LineMark>(measure::IRect{20, 30, 50, 30});
  LineMark* raw = mark.get();
  set.AddObject(std::move(mark));
  Pump();  // the mark is a measurement step of its own

  EXPECT_FALSE(view->ImageCommandEnabled(processing::kCmdCrop));  // no selection yet
  view->SetRoi(FloatRect{10.f, 5.f, 40.f, 35.f});
  ASSERT_TRUE(view->ImageCommandEnabled(processing::kCmdCrop));
  ASSERT_TRUE(view->RunImageCommand(processing::kCmdCrop));
  // Inclusive corners (10, 5) and (39, 34): 30 x 30, the selection ended.
  EXPECT_EQ(view->ImageSize(), (PixelSize{30, 30}));
  EXPECT_FALSE(view->Roi().has_value());
  EXPECT_EQ(view->ImageOrigin(), (undo::ImageOrigin{10, 5}));
  EXPECT_EQ(raw->rect.left, 10);
  EXPECT_EQ(raw->rect.top, 25);
  EXPECT_TRUE(view->IsImageModified());
  EXPECT_EQ(set.ImageBounds(), (measure::IRect{0, 0, 30, 30}));
  const auto cropped = Bytes(view->Image());
  // The cropped image's corner is the opened image's pixel (10, 5).
  const std::uint8_t* corner = view->Image().Pixels() + 29 * view->Image().Stride();
  EXPECT_EQ(corner[0], 40);
  EXPECT_EQ(corner[1], 30);
  EXPECT_EQ(corner[2], 15);

  ASSERT_TRUE(view->RunImageCommand(processing::kCmdInvert));
  const auto inverted = Bytes(view->Image());
  const undo::UndoHistory* history = context_.undo.FindUndoList(view);
  ASSERT_EQ(history->entries().size(), 4u);
  EXPECT_EQ(history->entries()[1].name, ui::UiText("ids_measurement"));
  EXPECT_EQ(history->entries()[2].name, ui::UiText("ids_pdcrop"));
  EXPECT_EQ(history->entries()[3].name, ui::UiText("ids_pdinvert"));
  for (std::size_t i : {2u, 3u}) EXPECT_EQ(history->entries()[i].origin, (undo::ImageOrigin{10, 5})) << i;
  for (std::size_t i : {0u, 1u}) EXPECT_EQ(history->entries()[i].origin, (undo::ImageOrigin{0, 0})) << i;
  EXPECT_EQ(Bytes(history->entries()[0].snapshot), opened);

  // Back across the edit: same origin, the mark stays; back across the crop: it moves back.
  context_.undo.UndoStep();
  EXPECT_EQ(Bytes(view->Image()), cropped);
  EXPECT_EQ(raw->rect.left, 10);
  EXPECT_EQ(raw->rect.top, 25);
  context_.undo.UndoStep();
  EXPECT_EQ(Bytes(view->Image()), opened);
  EXPECT_EQ(view->ImageOrigin(), (undo::ImageOrigin{0, 0}));
  EXPECT_EQ(raw->rect.left, 20);
  EXPECT_EQ(raw->rect.top, 30);
  EXPECT_EQ(set.ImageBounds(), (measure::IRect{0, 0, 60, 40}));
  // Jumping straight from the mark's entry to the edit after the crop moves them once.
  EXPECT_EQ(context_.undo.SelectUndoEntry(3), undo::ApplyResult::Applied);
  EXPECT_EQ(Bytes(view->Image()), inverted);
  EXPECT_EQ(raw->rect.left, 10);
  EXPECT_EQ(raw->rect.top, 25);
}

TEST_F(ImageWindow, CropRefusesThinAndOutsideSelections) {
  ImageViewWindow* view = Open(RampImage(20, 10), "thin.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  const auto opened = Bytes(view->Image());
  const undo::UndoHistory* history = context_.undo.FindUndoList(view);
  // One pixel wide: nothing happens, the selection stays.
  view->SetRoi(FloatRect{3.f, 2.f, 4.f, 8.f});
  EXPECT_FALSE(view->RunImageCommand(processing::kCmdCrop));
  EXPECT_TRUE(view->Roi().has_value());
  // Starting left of the image: the selection ends and nothing else.
  view->SetRoi(FloatRect{-4.f, 2.f, 8.f, 8.f});
  EXPECT_FALSE(view->RunImageCommand(processing::kCmdCrop));
  EXPECT_FALSE(view->Roi().has_value());
  EXPECT_EQ(Bytes(view->Image()), opened);
  EXPECT_EQ(history->entries().size(), 1u);
  EXPECT_FALSE(history->entries()[0].snapshot);
  EXPECT_FALSE(view->IsImageModified());
}

TEST_F(ImageWindow, CommandsOnSixteenBitAndPaletteViews) {
  image::BitmapInfoHeader hd;
  hd.biWidth = 2;
  hd.biHeight = 1;
  hd.biBitCount = 16;
  image::PackedDib grey = image::NewPackedDib(hd);
  const std::uint16_t samples[2] = {1000, 64000};
  std::memcpy(grey.Pixels(), samples, 4);
  ImageViewWindow* view = Open(std::move(grey), "grey16.tif");
  ASSERT_NE(view, nullptr);
  Pump();
  // 16-bit grey: no Gray Scale; Invert and Flip run.
  EXPECT_FALSE(view->ImageCommandEnabled(processing::kCmdGrayScale));
  EXPECT_FALSE(view->RunImageCommand(processing::kCmdGrayScale));
  EXPECT_TRUE(view->ImageCommandEnabled(processing::kCmdInvert));
  ASSERT_TRUE(view->RunImageCommand(processing::kCmdFlipHorizontal));
  std::uint16_t out[2];
  std::memcpy(out, view->Image().Pixels(), 4);
  EXPECT_EQ(out[0], 64000);
  EXPECT_EQ(out[1], 1000);
  // Filter Color has no channel to work on: the kernel fails and nothing is recorded.
  const auto before = Bytes(view->Image());
  EXPECT_FALSE(view->RunChannelCommand(processing::kCmdFilterColor, processing::Channel::Red));
  EXPECT_EQ(Bytes(view->Image()), before);
  EXPECT_EQ(context_.undo.FindUndoList(view)->entries().size(), 2u);

  // A colour palette image: Extract Color gives 8 bits with a black-to-green palette.
  hd.biWidth = 2;
  hd.biBitCount = 4;
  image::PackedDib palette = image::NewPackedDib(hd);
  palette.Palette()[0] = 50, palette.Palette()[1] = 100, palette.Palette()[2] = 200;  // blue, green, red
  palette.Pixels()[0] = 0x01;  // pixel 0 index 0, pixel 1 index 1 (black)
  ImageViewWindow* paletteView = Open(std::move(palette), "palette.bmp");
  ASSERT_NE(paletteView, nullptr);
  Pump();
  ASSERT_TRUE(paletteView->ImageCommandEnabled(processing::kCmdGrayScale));
  ASSERT_TRUE(paletteView->RunChannelCommand(processing::kCmdExtractColor, processing::Channel::Green));
  EXPECT_EQ(paletteView->Image().Header().biBitCount, 8);
  EXPECT_EQ(paletteView->Image().Pixels()[0], 100);
  const std::uint8_t* entry = paletteView->Image().Palette() + 4 * 100;
  EXPECT_EQ(entry[0], 0);
  EXPECT_EQ(entry[1], 100);
  EXPECT_EQ(entry[2], 0);
  EXPECT_EQ(context_.undo.FindUndoList(paletteView)->entries().back().name,
            ui::UiText("ids_pdextractcolor") + ": " + ui::UiText("ids_green"));
}

// Pseudo Color on a view: enabled for 24 bits, not for 16-bit grey; Cancel leaves the
// pixels and the modified flag as they were, OK records one entry and undo restores.
TEST_F(ImageWindow, PseudoColorPreviewsCancelsAndRecords) {
  ImageViewWindow* view = Open(RampImage(8, 4), "pseudo.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  context_.undo.ShowUndoHistory(view);
  const auto opened = Bytes(view->Image());
  ASSERT_TRUE(view->ImageCommandEnabled(processing::kCmdPseudoColor));
  EXPECT_FALSE(view->RunPseudoColorCommand([](processing::PseudoColorSession& s) {
    s.Preview({24});
    return false;
  }));
  EXPECT_EQ(Bytes(view->Image()), opened);
  EXPECT_FALSE(view->IsImageModified());
  EXPECT_EQ(context_.undo.FindUndoList(view)->entries().size(), 1u);

  ASSERT_TRUE(view->RunPseudoColorCommand([](processing::PseudoColorSession& s) {
    s.Preview({26});
    return true;
  }));
  EXPECT_TRUE(view->IsImageModified());
  // "Blue": every pixel's red and green are 0.
  const image::PackedDib& mapped = view->Image();
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(mapped.Pixels()[3 * i + 1], 0);
    EXPECT_EQ(mapped.Pixels()[3 * i + 2], 0);
  }
  EXPECT_EQ(context_.undo.FindUndoList(view)->entries().back().name, ui::UiText("ids_pdpseudocolor"));
  context_.undo.UndoStep();
  EXPECT_EQ(Bytes(view->Image()), opened);

  ImageViewWindow* grey = OpenBlank(2, 1, 16, "grey16.tif");
  ASSERT_NE(grey, nullptr);
  EXPECT_FALSE(grey->ImageCommandEnabled(processing::kCmdPseudoColor));
  EXPECT_FALSE(grey->RunPseudoColorCommand([](processing::PseudoColorSession&) { return true; }));
}

// Curve on a view: OK records one entry and marks the image modified; deep colour
// disables it.
TEST_F(ImageWindow, CurveRecordsAndDeepColourDisablesIt) {
  ImageViewWindow* view = Open(RampImage(8, 4), "curve.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  context_.undo.ShowUndoHistory(view);
  const auto opened = Bytes(view->Image());
  ASSERT_TRUE(view->ImageCommandEnabled(processing::kCmdCurve));
  ASSERT_TRUE(view->RunCurveCommand([](processing::CurveSession& s) {
    s.data().points[0] = {{0, 255}, {255, 0}};  // an inverting curve
    return true;
  }));
  EXPECT_TRUE(view->IsImageModified());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(view->Image().Pixels()[i], 255 - opened[40 + i]);
  EXPECT_EQ(context_.undo.FindUndoList(view)->entries().back().name, ui::UiText("ids_pdcurve"));
  context_.undo.UndoStep();
  EXPECT_EQ(Bytes(view->Image()), opened);

  ImageViewWindow* deep = OpenBlank(1, 1, 48, "deep.tif");
  ASSERT_NE(deep, nullptr);
  EXPECT_FALSE(deep->ImageCommandEnabled(processing::kCmdCurve));
}

// Rotate Arbitrary and Image Size on a view: the size follows, one entry each, undo back.
TEST_F(ImageWindow, ArbitraryRotationAndImageSizeChangeTheLayout) {
  ImageViewWindow* view = Open(RampImage(8, 4), "geometry.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  context_.undo.ShowUndoHistory(view);
  const auto opened = Bytes(view->Image());
  ASSERT_TRUE(view->ImageCommandEnabled(processing::kCmdRotateArbitrary));
  ASSERT_TRUE(view->RunRotateArbitraryCommand([](processing::RotateChoice& c) {
    c.angle = 90;
    c.direction = 1;
    return true;
  }));
  EXPECT_EQ(view->ImageSize(), (PixelSize{4, 8}));
  EXPECT_TRUE(view->IsImageModified());
  ASSERT_TRUE(view->RunImageSizeCommand([](processing::ScaleForm& f) {
    f.TypeWidth("2");
    return true;
  }));
  EXPECT_EQ(view->ImageSize(), (PixelSize{2, 4}));
  EXPECT_EQ(context_.undo.FindUndoList(view)->entries().size(), 3u);
  context_.undo.UndoStep();
  context_.undo.UndoStep();
  EXPECT_EQ(Bytes(view->Image()), opened);
}

// Color Quantize on a view: 8 bits with a learned palette, one entry, undo back.
TEST_F(ImageWindow, ColorQuantizeRecordsTheNewDepth) {
  ImageViewWindow* view = Open(RampImage(16, 8), "quantize.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  context_.undo.ShowUndoHistory(view);
  const auto opened = Bytes(view->Image());
  ASSERT_TRUE(view->ImageCommandEnabled(processing::kCmdColorQuantize));
  ASSERT_TRUE(view->RunColorQuantizeCommand([](std::uint32_t& bits) { return bits = 8, true; }));
  EXPECT_EQ(view->Image().Header().biBitCount, 8);
  EXPECT_TRUE(view->IsImageModified());
  context_.undo.UndoStep();
  EXPECT_EQ(Bytes(view->Image()), opened);
}

// Filters on a view: a sheet closed with no step reports nothing; each applied step is an
// entry under its page's name, the sheet's undo drops one, and undo gives the opened bytes.
TEST_F(ImageWindow, FilterSheetStepsAreUndoEntries) {
  testsupport::TempDir registry{"filter-command"};
  testsupport::ScopedEnv hkcu{"VONDRA_HKCU_DIR", registry.path().string()};
  ImageViewWindow* view = Open(RampImage(16, 8), "filters.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  context_.undo.ShowUndoHistory(view);
  const auto opened = Bytes(view->Image());
  ASSERT_TRUE(view->ImageCommandEnabled(processing::kCmdFilter));
  EXPECT_FALSE(view->RunFilterCommand([](processing::FilterSheetModel&) { return false; }));
  EXPECT_FALSE(view->IsImageModified());
  ASSERT_TRUE(view->RunFilterCommand([](processing::FilterSheetModel& sheet) {
    sheet.PageActivated(processing::kEdgePageIndex);
    sheet.edge.filterType = 0;  // Sobel
    sheet.edge.Save(sheet.Store());
    sheet.ApplyPage(processing::kEdgePageIndex);
    sheet.ApplyPage(processing::kEdgePageIndex);
    sheet.Undo();
    return sheet.AppliedCount() != 0;
  }));
  image::PackedDib expected = RampImage(16, 8);
  processing::DibSobel(expected);
  EXPECT_EQ(Bytes(view->Image()), Bytes(expected));
  EXPECT_TRUE(view->IsImageModified());
  const auto& entries = context_.undo.FindUndoList(view)->entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.back().name, ui::UiText("ids_pdedge"));
  context_.undo.UndoStep();
  EXPECT_EQ(Bytes(view->Image()), opened);
  // A 16-bit grey image is not offered the sheet.
  ImageViewWindow* deep = Open(image::NewPackedDib([] {
    image::BitmapInfoHeader h;
    h.biWidth = 4;
    h.biHeight = 4;
    h.biBitCount = 16;
    return h;
  }()), "deep.tif");
  ASSERT_NE(deep, nullptr);
  EXPECT_FALSE(deep->ImageCommandEnabled(processing::kCmdFilter));
  EXPECT_FALSE(deep->RunFilterCommand([](processing::FilterSheetModel&) { return true; }));
}

TEST_F(ImageWindow, SerViewsEnableNoImageCommand) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "ser");
  auto* view = new ImageViewWindow(frame, context_, RampImage(8, 8), "a.ser", wxID_ANY, ViewKind::Ser);
  for (const processing::ImageCommand& c : processing::ImageCommandTable())
    EXPECT_FALSE(view->ImageCommandEnabled(c.id)) << c.id;
  EXPECT_FALSE(view->RunImageCommand(processing::kCmdInvert));
  frame->Destroy();
  Pump();
}

// BM3D on a grey picture and AMSR on a colour one, through the view: one entry each. The
// 2 x 2 grey picture is one block at template 1: at strength 2 its step of 4 (under the
// threshold 27) goes, leaving the mean 102 in every pixel.
TEST_F(ImageWindow, Bm3dAndAmsrRunOnTheViewsPicture) {
  image::BitmapInfoHeader h;
  h.biWidth = 2;
  h.biHeight = 2;
  h.biBitCount = 8;
  image::PackedDib grey = image::NewPackedDib(h);
  for (int row = 0; row < 2; ++row) {
    grey.Pixels()[row * grey.Stride()] = 100;
    grey.Pixels()[row * grey.Stride() + 1] = 104;
  }
  ImageViewWindow* view = Open(std::move(grey), "grey.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  context_.undo.ShowUndoHistory(view);
  ASSERT_TRUE(view->EnhanceCommandEnabled(processing::kCmdBm3d));
  ASSERT_TRUE(view->RunEnhanceCommand(processing::kCmdBm3d, [](processing::PreviewSession& s) {
    s.Change({2, 1, 4});
    return true;
  }));
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(view->Image().Pixels()[row * view->Image().Stride() + x], 102) << x << "," << row;
  EXPECT_EQ(context_.undo.FindUndoList(view)->entries().back().name, "BM3D");
  EXPECT_TRUE(view->IsImageModified());

  ImageViewWindow* colour = Open(RampImage(16, 8), "amsr.bmp");
  ASSERT_NE(colour, nullptr);
  Pump();
  context_.undo.ShowUndoHistory(colour);
  const auto opened = Bytes(colour->Image());
  ASSERT_TRUE(colour->EnhanceCommandEnabled(processing::kCmdAmsr));
  // Colour: BM3D is offered (above 8 bits) but says the format is not supported.
  EXPECT_TRUE(colour->EnhanceCommandEnabled(processing::kCmdBm3d));
  std::vector<wxString> boxes;
  {
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return wxOK;
    });
    EXPECT_FALSE(colour->RunEnhanceCommand(processing::kCmdBm3d, [](processing::PreviewSession&) { return true; }));
  }
  EXPECT_EQ(boxes, (std::vector<wxString>{ui::UiText("ids_unsupportformat")}));
  ASSERT_TRUE(colour->RunEnhanceCommand(processing::kCmdAmsr));
  EXPECT_NE(Bytes(colour->Image()), opened);
  EXPECT_EQ(context_.undo.FindUndoList(colour)->entries().back().name, ui::UiText("ids_amsr"));
  context_.undo.UndoStep();
  EXPECT_EQ(Bytes(colour->Image()), opened);
}

TEST_F(ImageWindow, EnhancementCommandsRefuseWithTheirMessageAndUndoDecolorization) {
  ImageViewWindow* view = Open(RampImage(16, 8), "enhance.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  context_.undo.ShowUndoHistory(view);
  const auto opened = Bytes(view->Image());
  ASSERT_TRUE(view->EnhanceCommandEnabled(processing::kCmdDecolorization));
  EXPECT_TRUE(view->EnhanceCommandEnabled(processing::kCmdNonLocalMeans));
  ASSERT_TRUE(view->RunEnhanceCommand(processing::kCmdDecolorization));
  EXPECT_EQ(view->Image().Header().biBitCount, 8);
  EXPECT_EQ(view->ImageSize(), (PixelSize{16, 8}));
  EXPECT_TRUE(view->IsImageModified());
  EXPECT_EQ(context_.undo.FindUndoList(view)->entries().back().name, ui::UiText("ids_decolor"));
  context_.undo.UndoStep();
  EXPECT_EQ(Bytes(view->Image()), opened);

  // A palette that is grey but not in index order: Laplacian Sharpen says the format is
  // not supported and records nothing.
  image::BitmapInfoHeader hd;
  hd.biWidth = 4;
  hd.biHeight = 2;
  hd.biBitCount = 8;
  image::PackedDib shuffled = image::NewPackedDib(hd);
  shuffled.Palette()[0] = shuffled.Palette()[1] = shuffled.Palette()[2] = 255;
  ImageViewWindow* paletteView = Open(std::move(shuffled), "shuffled.bmp");
  ASSERT_NE(paletteView, nullptr);
  Pump();
  std::vector<wxString> boxes;
  {
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return wxOK;
    });
    EXPECT_FALSE(paletteView->RunEnhanceCommand(processing::kCmdLaplacianSharpen));
  }
  EXPECT_EQ(boxes, (std::vector<wxString>{ui::UiText("ids_unsupportformat")}));
  EXPECT_EQ(context_.undo.FindUndoList(paletteView)->entries().size(), 1u);
  EXPECT_FALSE(paletteView->IsImageModified());
}
}  // namespace
}  // namespace lumavist::view

#include "undo/undo_history.h"

namespace lumavist::view {
namespace {

// The user object types' commands: the object-to-object kind on the chosen type with its
// name, Measure mode, and the last drawing kind remembered; a command past the list does
// nothing. Another kind chosen afterwards forgets the type.
TEST_F(ImageWindow, CustomObjectTypeCommands) {
  context_.measure.definitions.objectTypes =
      std::vector<measure::ObjectType>{{"g1", {}, "Cell pair", {13, 13}, true}, {"g2", {}, "Gap", {5}, true}};
  ImageViewWindow* view = Open(SolidImage(100, 80, kA), "types.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  ASSERT_TRUE(view->SetMeasureKind(14));
  view->SetMouseMode(MouseMode::Track);
  EXPECT_FALSE(view->CustomObjectCommand(kCmdFirstObjectType + 2));  // only two types
  EXPECT_EQ(view->CurrentMeasureKind(), 14);
  EXPECT_EQ(view->GetMouseMode(), MouseMode::Track);
  ASSERT_TRUE(view->CustomObjectCommand(kCmdFirstObjectType + 1));
  const measure::DrawingTools& tools = *context_.measure.drawingTools;
  EXPECT_EQ(tools.currentKind, measure::kKindObjectToObject);
  EXPECT_EQ(tools.previousDrawingKind, 14);
  EXPECT_EQ(tools.objectType, 1);
  EXPECT_EQ(tools.objectTypePick, 0);
  EXPECT_EQ(tools.objectTypeName, "Gap");
  EXPECT_EQ(view->GetMouseMode(), MouseMode::Measure);
  // The popup: disabled entries without a current layer, then the active one checked.
  std::vector<ObjectTypeItem> items = view->CustomObjectItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FALSE(items[1].enabled);
  view->Measurements().AddLayer(u"Layer 1");
  view->Measurements().SetCurrentLayer(0);
  items = view->CustomObjectItems();
  EXPECT_TRUE(items[1].enabled && items[1].checked);
  EXPECT_FALSE(items[0].checked);
  ASSERT_TRUE(view->SetMeasureKind(5));
  EXPECT_EQ(tools.objectType, -1);
  EXPECT_TRUE(tools.objectTypeName.empty());
  EXPECT_EQ(tools.previousDrawingKind, measure::kKindObjectToObject);
}

// A split line drawn across the picture in split-line mode: a black cut into the image,
// the split handed to the segmentation with its number, the count refreshed and an undo
// entry recorded; a single click adds nothing.
TEST_F(ImageWindow, SplitLineCutsTheImageAndRecordsTheSplit) {
  std::vector<std::optional<FloatRect>> counts;
  RecordedCounts* seg = nullptr;
  ImageViewWindow* view = OpenCounted(SolidImage(100, 80, {200, 150, 100}), "split.bmp", counts, &seg);
  ASSERT_NE(view, nullptr);
  auto mouse = [&](wxEventType type, IntPoint at) { MouseOnPicture(view, type, at); };
  undo::UndoHistory* history = context_.undo.FindUndoList(view);
  ASSERT_NE(history, nullptr);
  const std::size_t entries = history->entries().size();
  view->SelectedCountObjects() = {3};
  view->SetSplitMode(true);
  mouse(wxEVT_LEFT_DOWN, {10, 10});
  mouse(wxEVT_LEFT_UP, {10, 10});
  EXPECT_TRUE(seg->splits.empty());
  EXPECT_EQ(history->entries().size(), entries);
  mouse(wxEVT_LEFT_DOWN, {10, 20});
  mouse(wxEVT_MOTION, {40, 20});
  mouse(wxEVT_MOTION, {40, 50});
  mouse(wxEVT_LEFT_UP, {40, 50});
  ASSERT_EQ(seg->splits.size(), 1u);
  EXPECT_EQ(seg->splits[0].first, context_.view.splitCounter);
  using P = std::pair<std::int32_t, std::int32_t>;
  EXPECT_EQ(seg->splits[0].second, (std::vector<P>{{10, 59}, {40, 59}, {40, 29}}));  // rows from the bottom
  ASSERT_FALSE(counts.empty());  // refreshed
  EXPECT_TRUE(view->SelectedCountObjects().empty());  // the old object numbers are gone
  ASSERT_EQ(history->entries().size(), entries + 1);
  EXPECT_EQ(history->entries().back().name, ui::UiText("ids_objsplit"));
  // The cut is in the image: row 20 from the top from x 10 to 40, column 40 down to row 50.
  const wxImage shot = PictureToWxImage(view->Image());
  for (auto [x, y] : {std::pair{10, 20}, std::pair{25, 20}, std::pair{40, 35}, std::pair{40, 50}})
    EXPECT_EQ(PixelAt(shot, x, y), (Rgb{0, 0, 0})) << x << "," << y;
  EXPECT_EQ(PixelAt(shot, 25, 21), (Rgb{200, 150, 100}));
  EXPECT_EQ(PixelAt(shot, 9, 20), (Rgb{200, 150, 100}));
  // A mode command ends split-line mode.
  view->ModeCommand(MouseMode::ImageSelect);
  EXPECT_FALSE(view->SplitMode());
}

// An automatic count started on the view: its own undo entry after a kept opening image,
// its split steps selected by undo, a removed split dropped from the count, and the whole
// count ended with its entries when the image changes.
TEST_F(ImageWindow, AutomaticCountKeepsItsStepsInTheUndoHistory) {
  struct Log {
    std::vector<std::int32_t> added, selected, deleted;
    int alive = 0;
  };
  struct LoggedCount final : count::SegmentationCount {
    explicit LoggedCount(Log& l) : log(l) { ++log.alive; }
    ~LoggedCount() override { --log.alive; }
    void Recount(const std::optional<Rect>&) override {}
    void AddSplit(const std::vector<std::pair<std::int32_t, std::int32_t>>& points, std::int32_t id) override {
      EXPECT_TRUE(points.empty());
      log.added.push_back(id);
    }
    void SelectSplit(std::int32_t id) override { log.selected.push_back(id); }
    void DeleteSplit(std::int32_t id) override { log.deleted.push_back(id); }
    Log& log;
  };
  Log log;
  ImageViewWindow* view = Open(SolidImage(20, 10, {9, 8, 7}), "count.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  const undo::UndoHistory* history = context_.undo.FindUndoList(view);
  ASSERT_NE(history, nullptr);
  ASSERT_EQ(history->entries().size(), 1u);
  EXPECT_FALSE(history->entries()[0].snapshot);

  // Without an engine nothing starts; an engine that refuses starts nothing either.
  EXPECT_FALSE(view->StartSegmentation());
  context_.count.start = [](const image::PackedDib&, const settings::CountDefaults&) {
    return std::unique_ptr<count::SegmentationCount>();
  };
  EXPECT_FALSE(view->StartSegmentation());
  EXPECT_EQ(history->entries().size(), 1u);

  context_.count.defaults.os = 3;
  context_.count.start = [&](const image::PackedDib& image, const settings::CountDefaults& defaults) {
    EXPECT_EQ(image.Header().biWidth, 20);
    EXPECT_EQ(defaults.os, 3);
    return std::unique_ptr<count::SegmentationCount>(std::make_unique<LoggedCount>(log));
  };
  const std::int32_t before = context_.view.splitCounter;
  ASSERT_TRUE(view->StartSegmentation());
  const std::int32_t startId = before + 1;
  EXPECT_EQ(context_.view.splitCounter, startId);
  EXPECT_EQ(log.added, (std::vector<std::int32_t>{startId}));
  ASSERT_EQ(history->entries().size(), 2u);
  EXPECT_TRUE(history->entries()[0].snapshot) << "the opening image is kept before the count";
  EXPECT_EQ(history->entries()[1].type, undo::UndoEntryType::SegmentationStart);
  EXPECT_EQ(history->entries()[1].id, static_cast<std::uint32_t>(startId));
  EXPECT_EQ(history->entries()[1].name, ui::UiText("ids_objcount"));
  EXPECT_FALSE(view->CanEditImage());
  EXPECT_FALSE(view->StartSegmentation()) << "one count at a time";

  // A split step, then undo and redo select the count's states by id.
  ASSERT_TRUE(context_.undo.AddUndoEntry(view, "split", nullptr, undo::UndoEntryType::SegmentationSplit, 77));
  context_.undo.ShowUndoHistory(view);
  view->SelectedCountObjects() = {4, 5};
  context_.undo.UndoStep();
  context_.undo.RedoStep();
  EXPECT_EQ(log.selected, (std::vector<std::int32_t>{startId, 77}));
  EXPECT_TRUE(view->SelectedCountObjects().empty());
  // Removing the split's line drops it from the running count.
  context_.undo.RemoveEntries({2});
  EXPECT_EQ(log.deleted, (std::vector<std::int32_t>{77}));
  EXPECT_EQ(history->entries().size(), 2u);

  // Ending the count removes its entries and the count itself; the image stays editable.
  ASSERT_TRUE(context_.undo.AddUndoEntry(view, "split", nullptr, undo::UndoEntryType::SegmentationSplit, 78));
  view->ClearSegmentation();
  EXPECT_FALSE(view->HasSegmentation());
  EXPECT_EQ(log.alive, 0);
  EXPECT_EQ(history->entries().size(), 1u);
  EXPECT_EQ(history->currentIndex(), 0);
  EXPECT_EQ(log.deleted, (std::vector<std::int32_t>{77})) << "the ended count is not asked again";
  EXPECT_TRUE(view->CanEditImage());

  // A command that changes the image ends a running count too.
  ASSERT_TRUE(view->StartSegmentation());
  EXPECT_EQ(log.alive, 1);
  view->ReplaceImage(SolidImage(20, 10, {1, 2, 3}));
  EXPECT_FALSE(view->HasSegmentation());
  EXPECT_EQ(log.alive, 0);
  EXPECT_EQ(history->entries().size(), 1u);
}

// A manual count attached to the view takes the clicks: marks in the current category at
// the image pixel, removal in delete mode, and the count told each time.
TEST_F(ImageWindow, ManualCountMarksFromClicks) {
  ImageViewWindow* view = Open(SolidImage(100, 80, kA), "count.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  view->SetZoom({2, 1});
  Pump();
  ManualCount count;
  count.categories = {{4, {}}};
  count.category = 0;
  int told = 0;
  view->Counting().manual = &count;
  view->Counting().manualChanged = [&] { ++told; };
  view->SetMouseMode(MouseMode::ImageSelect);
  const IntRect r = view->GetImageRect();
  const IntPoint s = view->ScrollPosition();
  auto click = [&](IntPoint at) {
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) MouseOnPicture(view, type, at);
  };
  click({61, 41});
  ASSERT_EQ(count.categories[0].marks.size(), 1u);
  EXPECT_EQ(count.categories[0].marks[0], (IntPoint{30, 20}));
  EXPECT_FALSE(view->Roi());  // no band
  EXPECT_EQ(told, 1);
  // The mark is drawn on both paths as a square of its category's colour (red), half size 4
  // around its centre at the zoom.
  for (DrawPath path : {DrawPath::DeviceContext, DrawPath::GraphicsContext}) {
    view->SetDrawPath(path);
    const wxImage shot = Paint(view);
    const int cx = r.left - s.x + 60, cy = r.top - s.y + 40;
    const Rgb red{255, 0, 0};
    EXPECT_EQ(PixelAt(shot, cx, cy), red) << int(path);
    EXPECT_EQ(PixelAt(shot, cx - 4, cy - 4), red) << int(path);
    EXPECT_EQ(PixelAt(shot, cx + 3, cy + 3), red) << int(path);
    EXPECT_EQ(PixelAt(shot, cx + 5, cy), kA) << int(path);
    EXPECT_EQ(PixelAt(shot, cx - 6, cy), kA) << int(path);
  }
  count.deleteMode = true;
  click({64, 40});
  EXPECT_TRUE(count.categories[0].marks.empty());
  EXPECT_EQ(told, 2);
  click({64, 40});  // nothing left to remove
  EXPECT_EQ(told, 2);
  view->Counting() = {};
}


// A smaller picture in the view clamps the ROI into it; one that leaves it no width drops it.
// A count of the old picture ends with it.
TEST_F(ImageWindow, ShrunkPictureClampsOrDropsTheRoi) {
  std::vector<std::optional<FloatRect>> counts;
  ImageViewWindow* view = OpenCounted(SolidImage(100, 80, kA), "clamp.bmp", counts);
  ASSERT_NE(view, nullptr);
  view->SetRoi(FloatRect{20, 10, 90, 70});
  const std::size_t asked = counts.size();
  view->ReplaceImage(SolidImage(60, 50, kA));
  EXPECT_EQ(view->Roi(), (FloatRect{20, 10, 60, 50}));
  EXPECT_FALSE(view->HasSegmentation());
  EXPECT_EQ(counts.size(), asked) << "the ended count is not asked to count the new picture";
  view->ReplaceImage(SolidImage(15, 50, kA));
  EXPECT_FALSE(view->Roi());
}

}  // namespace
}  // namespace lumavist::view

namespace lumavist::view {
namespace {

// The 0 label of a calibrated horizontal ruler carries the factor from |e| = 4 on: "(x10",
// then the exponent smaller and raised, then ")". Other rulers and exponents draw none.
TEST_F(ImageWindow, RulerFactorRaisesTheExponentInASmallerFont) {
  ImageViewWindow* view = Open(SolidImage(100, 80, kB), "factor.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  auto* page = dynamic_cast<ImagePage*>(view->GetParent());
  ASSERT_NE(page, nullptr);
  const std::int32_t T = page->RulerThickness();
  // 180 screen pixels stand for 10^e units: resolution = 180 x units per metre / 10^e.
  struct Case {
    bool horizontal;
    double unitsPerMetre, resolution;
    bool factor;
  } cases[] = {
      {true, 1e6, 1.8e3, true},   // e 5
      {true, 1e3, 1.8e9, true},   // e -4
      {true, 1e6, 1.8e5, false},  // e 3: plain labels
      {false, 1e6, 1.8e3, false}, // the vertical ruler never
      {true, 1e6, 0.0, false},    // uncalibrated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.horizontal ? "horizontal" : "vertical") << " " << c.resolution);
    ScopeRuler* ruler = c.horizontal ? page->HorizontalRuler() : page->VerticalRuler();
    ruler->SetZoom({1, 1});
    ruler->SetCalibration(c.resolution, c.unitsPerMetre);
    ruler->SetOrigin(0, 0);
    const wxSize size = ruler->GetClientSize();
    ASSERT_GT(c.horizontal ? size.x : size.y, 200);
    wxBitmap bitmap(size.x, size.y, 24);
    {
      wxMemoryDC dc(bitmap);
      ruler->PaintInto(dc);
    }
    ASSERT_EQ(ruler->FactorPlacement().has_value(), c.factor);
    if (!c.factor) continue;
    const RulerFactorPlacement& f = *ruler->FactorPlacement();
    EXPECT_EQ(f.exponent.x, f.lead.GetRight() + 1);
    EXPECT_EQ(f.exponent.y, f.lead.y);  // raised to the top of the label
    EXPECT_LT(f.exponent.height, f.lead.height);
    EXPECT_EQ(f.close.x, f.exponent.GetRight() + 1);
    EXPECT_EQ(f.close.height, f.lead.height);
    // On the painted ruler the exponent's ink ends well above the ink of the "10" before it.
    const wxImage shot = bitmap.ConvertToImage();
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const int shortTicks = T * 15 / 20;  // rows above this hold only labels and long ticks
    auto lowestInk = [&](int from, int to) {
      int lowest = -1;
      for (int x = std::max(from, 0); x <= std::min(to, size.x - 1); ++x) {
        bool longTick = true;  // a column inked from top to bottom is a tick
        for (int y = 1; y < size.y - 1; ++y)
          if (PixelAt(shot, x, y) == Rgb{face.Red(), face.Green(), face.Blue()}) longTick = false;
        if (longTick) continue;
        for (int y = 0; y < shortTicks; ++y)
          if (!(PixelAt(shot, x, y) == Rgb{face.Red(), face.Green(), face.Blue()})) lowest = std::max(lowest, y);
      }
      return lowest;
    };
    const int exponentInk = lowestInk(f.exponent.x, f.exponent.GetRight());
    const int digitInk = lowestInk(f.lead.GetRight() - f.lead.height / 2, f.lead.GetRight());
    const int closeInk = lowestInk(f.close.x, f.close.GetRight());
    ASSERT_GE(exponentInk, 0);
    ASSERT_GE(digitInk, 0);
    EXPECT_GE(closeInk, digitInk);  // the bracket is in the label's own font
    EXPECT_LT(exponentInk + 2, digitInk);
  }
}

}  // namespace
}  // namespace lumavist::view

namespace lumavist::view {
namespace {

// Undo entries carry the image origin: a step back over a crop moves the measurements with
// the picture and marks both image and measurements modified; redo moves them again.
TEST_F(ImageWindow, UndoAcrossAnOriginChangeMovesTheMeasurements) {
  ImageViewWindow* view = Open(SolidImage(60, 40, kB), "origin.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  measure::MeasurementSet& set = view->Measurements();
  set.AddLayer(u"marks");
  auto mark = std::make_unique<LineMark>(measure::IRect{10, 30, 50, 30});
  LineMark* raw = mark.get();
  set.AddObject(std::move(mark));
  Pump();  // the mark is a measurement step of its own, before the crop
  ASSERT_TRUE(context_.undo.FillOpeningSnapshot(view));
  // A crop at (10, 20): the picture's coordinates move, and the measurements with them.
  view->SetImageOrigin({10, 20});
  set.TranslateAll(10, 20);
  ASSERT_EQ(raw->rect, (measure::IRect{0, 10, 40, 10}));
  ASSERT_TRUE(context_.undo.AddUndoEntry(view, "crop", &view->Image(), undo::UndoEntryType::Image, 0));
  EXPECT_EQ(context_.undo.FindUndoList(view)->entries().back().origin, (undo::ImageOrigin{10, 20}));
  view->File().measurementsModified = false;
  view->File().imageModified = false;

  context_.undo.ShowUndoHistory(view);
  context_.undo.UndoStep();
  EXPECT_EQ(view->ImageOrigin(), (undo::ImageOrigin{0, 0}));
  EXPECT_EQ(raw->rect, (measure::IRect{10, 30, 50, 30}));
  EXPECT_TRUE(view->File().measurementsModified);
  EXPECT_TRUE(view->IsImageModified());

  view->File().measurementsModified = false;
  context_.undo.RedoStep();
  EXPECT_EQ(view->ImageOrigin(), (undo::ImageOrigin{10, 20}));
  EXPECT_EQ(raw->rect, (measure::IRect{0, 10, 40, 10}));
  EXPECT_TRUE(view->File().measurementsModified);
}

// The application hands a set's events back to its view: choosing a layer ends Image Select,
// losing the current layer ends Measure mode.
TEST_F(ImageWindow, CurrentLayerChangesEndTheModesThatNoLongerFit) {
  ImageViewWindow* view = Open(SolidImage(100, 80, kA), "a.bmp");
  ASSERT_TRUE(view);
  Pump();
  context_.measure.session.hook = [](std::int32_t event, measure::ViewHandle* v, const measure::EventPayload&) {
    if (v) v->OnMeasurementEvent(event);
  };
  measure::MeasurementSet& set = view->Measurements();
  set.AddLayer(nullptr);
  ASSERT_TRUE(view->SetMeasureKind(measure::kKindSelect));
  ASSERT_EQ(view->GetMouseMode(), MouseMode::Measure);
  set.SetCurrentLayer(-1);
  EXPECT_EQ(view->GetMouseMode(), MouseMode::Track);

  view->ModeCommand(MouseMode::ImageSelect);
  ASSERT_EQ(view->GetMouseMode(), MouseMode::ImageSelect);
  int profiles = 0;
  view->refreshLineProfile = [&] { ++profiles; };
  set.SetCurrentLayer(0);
  EXPECT_EQ(view->GetMouseMode(), MouseMode::Track);
  EXPECT_EQ(profiles, 1);
  set.AddLayer(nullptr);
  const int before = profiles;
  ASSERT_EQ(set.Layers().size(), 2u);
  EXPECT_TRUE(set.RemoveLayer(set.CurrentIndex() == 0 ? 1 : 0, false));  // the current one cannot go
  EXPECT_EQ(profiles, before + 1);
  EXPECT_EQ(view->GetMouseMode(), MouseMode::Track);
  context_.measure.session.hook = nullptr;
}

// While an object is built in a view, input for any other window is swallowed, a press
// with a beep; the view, its children and the zoom box keep theirs.
TEST_F(ImageWindow, InputElsewhereIsSwallowedWhileAnObjectIsBuilt) {
  ImageViewWindow* view = Open(SolidImage(100, 80, kA), "a.bmp");
  ASSERT_TRUE(view);
  auto* inner = new wxPanel(view);
  auto* other = new wxPanel(parent_);
  auto* zoom = new wxComboBox(parent_, 30980);
  auto* dialog = new wxDialog(view, wxID_ANY, "owned");  // a top-level window of its own
  auto* toolBar = new wxPanel(parent_, 128);
  auto* toolBarButton = new wxPanel(toolBar);
  struct Case {
    const char* name;
    wxEventType type;
    const wxWindow* target;
    const wxWindow* drawing;
    DrawingInput expected;
    int key = 0;
  } cases[] = {
      {"nothing being built", wxEVT_LEFT_DOWN, other, nullptr, DrawingInput::Pass},
      {"press on the view", wxEVT_LEFT_DOWN, view, view, DrawingInput::Pass},
      {"key in a child of the view", wxEVT_KEY_DOWN, inner, view, DrawingInput::Pass},
      {"press elsewhere", wxEVT_LEFT_DOWN, other, view, DrawingInput::SwallowWithBeep},
      {"double click elsewhere", wxEVT_RIGHT_DCLICK, other, view, DrawingInput::SwallowWithBeep},
      {"release elsewhere", wxEVT_LEFT_UP, other, view, DrawingInput::Swallow},
      {"move elsewhere", wxEVT_MOTION, other, view, DrawingInput::Swallow},
      {"key elsewhere", wxEVT_KEY_DOWN, other, view, DrawingInput::Swallow},
      {"character elsewhere", wxEVT_CHAR, other, view, DrawingInput::Swallow},
      {"wheel elsewhere", wxEVT_MOUSEWHEEL, other, view, DrawingInput::Swallow},
      {"press on the zoom box", wxEVT_LEFT_DOWN, zoom, view, DrawingInput::Pass},
      {"press in a dialog the view owns", wxEVT_LEFT_DOWN, dialog, view, DrawingInput::SwallowWithBeep},
      {"paint elsewhere", wxEVT_PAINT, other, view, DrawingInput::Pass},
      {"menu command elsewhere", wxEVT_MENU, other, view, DrawingInput::Pass},
      {"press on the main tool bar", wxEVT_LEFT_DOWN, toolBarButton, view, DrawingInput::AbandonAndPass},
      {"move over the main tool bar", wxEVT_MOTION, toolBarButton, view, DrawingInput::Swallow},
      {"Escape in the view", wxEVT_CHAR_HOOK, view, view, DrawingInput::AbandonAndSwallow, WXK_ESCAPE},
      {"Escape elsewhere", wxEVT_KEY_DOWN, other, view, DrawingInput::AbandonAndSwallow, WXK_ESCAPE},
      {"Escape with nothing being built", wxEVT_CHAR_HOOK, other, nullptr, DrawingInput::Pass, WXK_ESCAPE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FilterWhileDrawing(c.type, c.key, c.target, c.drawing, 30980, 128), c.expected) << c.name;
  dialog->Destroy();
  other->Destroy();
  zoom->Destroy();
  toolBar->Destroy();
}

}  // namespace
}  // namespace lumavist::view

namespace lumavist::view {
namespace {

TEST_F(ImageWindow, PreviewingCommandsRecordOneEntryOnOkAndNothingOnCancel) {
  ImageViewWindow* view = Open(RampImage(16, 8), "adjust.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  context_.undo.ShowUndoHistory(view);
  const auto opened = Bytes(view->Image());
  for (std::int32_t id : {processing::kCmdAdjustColor, processing::kCmdAdjustHms, processing::kCmdBrightnessContrast,
                          processing::kCmdGamma, processing::kCmdRange, processing::kCmdBinary})
    EXPECT_TRUE(view->ImageCommandEnabled(id)) << id;
  // Cancel after a preview: the committed pixels, no entry; Brightness/Contrast leaves the
  // image marked modified (its restore goes through the history).
  EXPECT_FALSE(view->RunPreviewCommand(processing::kCmdBrightnessContrast, [](processing::PreviewSession& s) {
    s.Change({40, 0});
    return false;
  }));
  EXPECT_EQ(Bytes(view->Image()), opened);
  EXPECT_EQ(context_.undo.FindUndoList(view)->entries().size(), 1u);
  EXPECT_TRUE(view->IsImageModified());
  // Binary with OK: a 1-bit image, one entry with the level, undo gives the bytes back.
  ASSERT_TRUE(view->RunPreviewCommand(processing::kCmdBinary, [](processing::PreviewSession& s) {
    s.Change({20});
    return true;
  }));
  EXPECT_EQ(view->Image().Header().biBitCount, 1);
  EXPECT_EQ(view->ImageSize(), (PixelSize{16, 8}));
  EXPECT_EQ(context_.undo.FindUndoList(view)->entries().back().name, ui::UiText("ids_pdbinary") + ": 20");
  // The graphs: Histogram for any non-deep image, Surface Plot only for 24 bits.
  EXPECT_TRUE(view->GraphCommandEnabled(30954));
  EXPECT_FALSE(view->GraphCommandEnabled(30915));
  EXPECT_FALSE(view->RunGraphCommand(30915));
  context_.undo.UndoStep();
  EXPECT_EQ(Bytes(view->Image()), opened);
  EXPECT_TRUE(view->GraphCommandEnabled(30915));
  // No profile line without a selected line.
  std::vector<processing::ProfileSample> samples;
  EXPECT_EQ(view->SampleProfile(samples), -1);
  EXPECT_TRUE(view->GraphCommandEnabled(30916));
}

TEST_F(ImageWindow, SerViewsRefusePreviewingCommands) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "ser");
  auto* view = new ImageViewWindow(frame, context_, RampImage(8, 8), "a.ser", wxID_ANY, ViewKind::Ser);
  EXPECT_FALSE(view->RunPreviewCommand(processing::kCmdGamma, [](processing::PreviewSession&) { return true; }));
  frame->Destroy();
  Pump();
}

TEST_F(ImageWindow, DyeingTintsOnceWithOneUndoEntry) {
  ImageViewWindow* view = Open(RampImage(8, 4), "dye.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  context_.undo.ShowUndoHistory(view);
  const auto opened = Bytes(view->Image());
  ASSERT_TRUE(view->DyeCommandEnabled());
  // Red only: green and blue go to 0, red stays.
  ASSERT_TRUE(view->RunDyeCommand(255));
  const std::uint8_t* p = view->Image().Pixels() + 3 * 5;  // bottom row, x = 5
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 5 + 3);  // red x + y of the top-down row 3
  EXPECT_EQ(context_.undo.FindUndoList(view)->entries().back().name, ui::UiText("ids_dyv") + ": 255, 0, 0");
  EXPECT_TRUE(view->IsImageModified());
  context_.undo.UndoStep();
  EXPECT_EQ(Bytes(view->Image()), opened);
  // 16-bit grey: nothing to tint, nothing recorded.
  ImageViewWindow* grey = OpenBlank(2, 1, 16, "grey16.tif");
  ASSERT_NE(grey, nullptr);
  EXPECT_FALSE(grey->RunDyeCommand(255));
  EXPECT_EQ(context_.undo.FindUndoList(grey)->entries().size(), 1u);
}

// Dyeing asks through the colour selection over the dye table: a dye picked from the list tints
// with its colour and its name is stored beside the colour, and offered again next time.
TEST_F(ImageWindow, DyeingStoresTheChosenDyeName) {
  testsupport::TempDir dir{"dye-command"};
  testsupport::ScopedEnv hkcu{"VONDRA_HKCU_DIR", (dir / "hkcu").string()};
  std::ofstream(dir / "user.dye") << "dyes\n520\t495\t0\t255\t0\tFITC\n461\t358\t0\t0\t255\tDAPI\n-1\t-1\t-1\t-1\t-1";
  context_.compose.dyeTableUser = dir / "user.dye";
  context_.compose.dyeTableDefault = dir / "missing.dye";
  context_.profile = std::make_unique<settings::Profile>("Software\\Test\\DyeName");
  ImageViewWindow* view = Open(RampImage(4, 2), "dyename.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  // Picks `index` in the open dialog and answers with `answer`; what the dialog offered first.
  struct Seen {
    int dyeIndex = -2;
    std::uint32_t current = 0;
  };
  auto answer = [](int index, int answer, Seen& seen) {
    auto* timer = new wxTimer();
    timer->Bind(wxEVT_TIMER, [timer, index, answer, &seen](wxTimerEvent&) {
      for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<compose::SelectColourDialog*>(w); d && d->IsModal()) {
          timer->Stop();
          seen = {d->Selection().DyeIndex(), d->Selection().Current()};
          if (index >= 0) d->ChooseDye(index);
          d->EndModal(answer);
          timer->CallAfter([timer] { delete timer; });
          return;
        }
    });
    timer->Start(20);
  };
  Seen first;
  answer(1, wxID_OK, first);  // sorted: DAPI, FITC
  ASSERT_TRUE(view->RunDyeCommand());
  EXPECT_EQ(first.current, 255u);  // the stored default colour, red, which no dye has
  EXPECT_EQ(first.dyeIndex, -1);
  EXPECT_EQ(context_.profile->GetInt("Settings", "DyeColor", -1), 0x00FF00);
  EXPECT_EQ(context_.profile->GetString("Settings", "DyeName"), "FITC");
  EXPECT_EQ(view->Image().Pixels()[2], 0);  // green only: red gone
  EXPECT_EQ(context_.undo.FindUndoList(view)->entries().back().name, ui::UiText("ids_dyv") + ": 0, 255, 0");
  // Next time the stored dye is offered; Cancel stores and records nothing.
  const auto entries = context_.undo.FindUndoList(view)->entries().size();
  Seen second;
  answer(-1, wxID_CANCEL, second);
  EXPECT_FALSE(view->RunDyeCommand());
  EXPECT_EQ(second.dyeIndex, 1);
  EXPECT_EQ(second.current, 0x00FF00u);
  EXPECT_EQ(context_.undo.FindUndoList(view)->entries().size(), entries);
  EXPECT_EQ(context_.profile->GetString("Settings", "DyeName"), "FITC");
  context_.profile.reset();
}

// Message 1144 (the frame's cancel mode): a drag of the select tool ends where it is, the
// release that follows moves nothing, and the window lets the mouse go.
TEST_F(ImageWindow, AbandonDrawingMessageEndsTheToolDrag) {
  ImageViewWindow* view = Open(SolidImage(100, 80, kA), "abandon.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  const IntRect r = view->GetImageRect();
  const IntPoint s = view->ScrollPosition();
  auto mouse = [&](wxEventType type, IntPoint at, bool left) {
    wxMouseEvent e(type);
    e.SetPosition(wxPoint(r.left - s.x + at.x, r.top - s.y + at.y));
    e.SetLeftDown(left);
    e.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(e);
  };
  ASSERT_TRUE(view->SetMeasureKind(2));
  mouse(wxEVT_LEFT_DOWN, {60, 50}, true);
  mouse(wxEVT_LEFT_UP, {60, 50}, false);
  ASSERT_EQ(view->Measurements().CountObjects(), 1);
  const measure::Mobj* point = view->Measurements().Layers()[0]->Objects()[0].get();
  ASSERT_TRUE(view->SetMeasureKind(measure::kKindSelect));
  mouse(wxEVT_LEFT_DOWN, {60, 50}, true);
  mouse(wxEVT_MOTION, {70, 55}, true);
  const measure::IRect moved = point->rect;
  ASSERT_NE(moved, (measure::IRect{60, 50, 60, 50})) << "the drag moved the point";
  shell::ShellMessageEvent abandon(shell::kMsgAbandonDrawing);
  abandon.SetEventObject(view);
  view->GetEventHandler()->ProcessEvent(abandon);
  EXPECT_FALSE(view->HasCapture());
  mouse(wxEVT_MOTION, {90, 70}, true);
  mouse(wxEVT_LEFT_UP, {90, 70}, false);
  EXPECT_EQ(point->rect, moved) << "nothing moves after the message";
  EXPECT_EQ(view->Measurements().CountObjects(), 1);
}

TEST_F(ImageWindow, HistogramPaneFollowsTheActiveViewWhileShown) {
  auto* host = new wxFrame(nullptr, wxID_ANY, "panes", wxDefaultPosition, wxSize(500, 250));
  auto* pane = new processing::HistogramPaneWindow(host, wxID_ANY);
  host->SetSizer(new wxBoxSizer(wxVERTICAL));
  host->GetSizer()->Add(pane, 1, wxEXPAND);
  host->Show();
  context_.processing.histogramPane = pane;
  ImageViewWindow* view = Open(RampImage(6, 4), "ramp.bmp");
  ASSERT_NE(view, nullptr);
  Pump();
  pane->SetShownWithoutCamera([view] { view->UpdateHistogramPane(true); });
  view->UpdateHistogramPane(true);
  const processing::HistogramFeed shown = pane->Shown();
  EXPECT_EQ(shown.depth, 8u);
  EXPECT_FALSE(shown.mono);
  ASSERT_EQ(shown.counts.size(), 768u);
  // Red x + y, green 6 y, blue 4 x over 6 x 4 pixels.
  EXPECT_EQ(shown.counts[0], 1u);
  EXPECT_EQ(shown.counts[256 + 6], 6u);
  EXPECT_EQ(shown.counts[512 + 4], 4u);
  // A playback view leaves the pane as it is.
  auto* playbackFrame = new wxFrame(nullptr, wxID_ANY, "playback");
  auto* playback = new ImageViewWindow(playbackFrame, context_, RampImage(2, 2), "p.avi", wxID_ANY, ViewKind::Playback);
  playback->UpdateHistogramPane(true);
  EXPECT_EQ(pane->Shown(), shown);
  // Hidden, the pane is cleared instead of handed counts; shown again, the active view
  // hands them over.
  pane->Hide();
  EXPECT_FALSE(pane->IsPaneShown());
  view->UpdateHistogramPane(true);
  EXPECT_EQ(pane->Shown().depth, 0u);
  pane->Show();
  EXPECT_EQ(pane->Shown(), shown);
  context_.processing.histogramPane = nullptr;
  playbackFrame->Destroy();
  host->Destroy();
  Pump();
}

}  // namespace
}  // namespace lumavist::view
