// The image window on a real display (run under Xvfb): both drawing paths paint a small
// image at 200 % and 50 % with the expected pixels; zoom by keys and wheel; a view
// without a picture ignores zoom and fit.
#include <gtest/gtest.h>
#include <wx/sizer.h>

#include <wx/defs.h>
#include <wx/aui/tabmdi.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/evtloop.h>
#include <wx/rawbmp.h>

#include "context/app_context.h"
#include "testsupport/wx_session.h"
#include "view/image_frame.h"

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

Rgb PixelAt(const wxImage& image, int x, int y) {
  return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

class ImageWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("view_window_test"));
    testsupport::FailOnWxAssert();
  }
  static void TearDownTestSuite() { testsupport::StopWx(); }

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
  static void Pump() {
    for (int i = 0; i < 20; ++i) {
      wxTheApp->ProcessPendingEvents();
      wxYield();
    }
  }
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

}  // namespace
}  // namespace lumavist::view
