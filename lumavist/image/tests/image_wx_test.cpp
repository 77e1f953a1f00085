// The image functions built on the toolkit: text drawn into images, the clipboard, and
// the toolkit's JPEG reader behind the wrapped-JPEG path. Needs a display.
#include <gtest/gtest.h>
#include "testsupport/clipboard_lock.h"
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <cstdio>
#include <cstring>

#include "image/clipboard_image.h"
#include "image/dib_files.h"
#include "image/dib_text.h"
#include "image/toolkit_image_library.h"
#include "image_fixtures.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"

namespace lumavist::image {
namespace {

// The toolkit starts once before the first test and stops after the last one, so the tests share
// one session. A failed start leaves SetUp at once, before the image handlers are registered.
class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartWx("image_wx_test"));
    testsupport::FailOnWxAssert();
    wxInitAllImageHandlers();
  }
  void TearDown() override { testsupport::StopWx(); }
};
// Registration happens during static initialization, ahead of the test run. The framework takes
// ownership of the object, so it must not be deleted here.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

// Columns and memory rows of the pixels set to `bgr`.
struct Box {
  // The starting edges are inverted so that the first match replaces all four. With count 0 they
  // mean nothing, so check count before using them.
  int left = 1 << 30, right = -1, bottom = 1 << 30, top = -1, count = 0;
};
// The colour arguments follow the memory order blue, green, red, the reverse of Rgb. Matching is
// exact, and the image must have 24 bits because a pixel is taken as three bytes.
Box SetPixels24(const PackedDib& d, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  Box box;
  const auto h = d.Header();
  for (int row = 0; row < h.biHeight; ++row) {
    for (int x = 0; x < h.biWidth; ++x) {
      const std::uint8_t* p = d.Pixels() + row * d.Stride() + 3 * x;
      if (p[0] == b && p[1] == g && p[2] == r) {
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
        box.bottom = std::min(box.bottom, row), box.top = std::max(box.top, row);
        box.count++;
      }
    }
  }
  return box;
}

TEST(DibText, TextIsCentredOnThePointAndClippedAtTheEdges) {
  PackedDib d = imagetest::MakeImage(200, 100, 24);
  DibTextState state;
  // The state has to be tied to an image before anything is drawn through it.
  ASSERT_TRUE(BeginDibText(state, d));
  DibDrawText(state, "HH", 100, 50, Rgb(255, 0, 0), false);
  const Box box = SetPixels24(d, 0, 0, 255);
  ASSERT_GT(box.count, 10);
  // The glyphs' middle lies near the point (font metrics leave some slack).
  EXPECT_NEAR((box.left + box.right) / 2.0, 100, 4);
  EXPECT_NEAR((box.bottom + box.top) / 2.0, 50, 6);
  // Nothing but pure red and black.
  EXPECT_EQ(SetPixels24(d, 0, 0, 0).count + box.count, 200 * 100);

  // Moved so that its lowest and leftmost glyph pixels fall one pixel outside the corner:
  // the drawing is the open one moved and cut at the edges, reaching row 0 and column 0.
  PackedDib open = imagetest::MakeImage(60, 40, 24), edge = imagetest::MakeImage(60, 40, 24);
  DibTextState openState, edgeState;
  BeginDibText(openState, open);
  BeginDibText(edgeState, edge);
  DibDrawText(openState, "HH", 30, 20, Rgb(0, 255, 0), false);
  const Box o = SetPixels24(open, 0, 255, 0);
  ASSERT_GT(o.count, 0);
  // If the leftmost glyph column is 20, dx is 21: that column lands at -1 and is lost, while
  // column 21 lands at 0. The same holds for the lowest row and dy.
  const int dx = o.left + 1, dy = o.bottom + 1;
  DibDrawText(edgeState, "HH", 30 - dx, 20 - dy, Rgb(0, 255, 0), false);
  int expected = 0;
  for (int row = 0; row < 40; ++row) {
    for (int x = 0; x < 60; ++x) {
      // The text is pure green, so the middle byte of a pixel tells whether it was drawn.
      const bool inOpen = open.Pixels()[row * open.Stride() + 3 * x + 1] == 255;
      const int ex = x - dx, er = row - dy;
      // Pixels moved outside have no counterpart in the edge image and are left out of the
      // expected count.
      if (ex < 0 || er < 0) continue;
      const bool inEdge = edge.Pixels()[er * edge.Stride() + 3 * ex + 1] == 255;
      EXPECT_EQ(inEdge, inOpen) << x << "," << row;
      expected += inOpen;
    }
  }
  const Box e = SetPixels24(edge, 0, 255, 0);
  EXPECT_EQ(e.count, expected);
  // Fewer pixels prove that something was cut; the two checks after it prove that drawing still
  // reaches the outermost row and column.
  EXPECT_LT(e.count, o.count);
  EXPECT_EQ(e.bottom, 0);
  EXPECT_EQ(e.left, 0);
}

TEST(DibText, InvertedXorsAndDeepImagesScaleTheColour) {
  PackedDib d = imagetest::MakeImage(60, 30, 24);
  std::memset(d.Pixels(), 0x0F, d.Stride() * 30);
  DibTextState state;
  BeginDibText(state, d);
  DibDrawText(state, "H", 30, 15, Rgb(1, 2, 3), true);
  // Inverting turns 0x0F into 0xF0 in every channel, whatever colour was passed. The next check
  // makes sure that colour was not written as it stands.
  EXPECT_GT(SetPixels24(d, 0xF0, 0xF0, 0xF0).count, 5);
  EXPECT_EQ(SetPixels24(d, 3, 2, 1).count, 0);

  PackedDib deep = imagetest::MakeImage(60, 30, 36);
  DibTextState deepState;
  BeginDibText(deepState, deep);
  DibDrawText(deepState, "H", 30, 15, Rgb(0x10, 0, 0), false);
  int red = 0;
  for (int row = 0; row < 30; ++row) {
    for (int x = 0; x < 60; ++x) {
      std::uint16_t r;
      std::memcpy(&r, deep.Pixels() + row * deep.Stride() + 6 * x + 4, 2);
      if (r != 0) {
        // A 36-bit image has 12 significant bits per channel, four more than the colour passed in,
        // so 0x10 becomes 0x10 * 16 = 0x100. Red is the third 16-bit sample of each 6-byte pixel.
        EXPECT_EQ(r, 0x100);
        red++;
      }
    }
  }
  EXPECT_GT(red, 5);
  // 8-bit images are left alone.
  PackedDib grey = imagetest::MakeImage(60, 30, 8);
  DibTextState greyState;
  BeginDibText(greyState, grey);
  DibDrawText(greyState, "H", 30, 15, Rgb(255, 255, 255), false);
  // The image starts zero-filled, so any white glyph pixel would show here.
  for (std::size_t i = 0; i < grey.Stride() * 30; ++i) ASSERT_EQ(grey.Pixels()[i], 0);
}

TEST(Clipboard, TextAndPicturesRoundTrip) {
  testsupport::HoldClipboardForThisProcess();
  const wxString text = "Länge 12.5 µm";
  CopyTextToClipboard(&text);
  CopyTextToClipboard(nullptr);  // does nothing
  {
    // The lock lives in its own block so that the clipboard is closed again before later code
    // opens it. It offers only the negated test, hence the odd assertion below.
    wxClipboardLocker lock;
    ASSERT_FALSE(!lock);
    wxTextDataObject data;
    ASSERT_TRUE(wxTheClipboard->GetData(data));
    // This also shows that the null call above left the earlier text in place.
    EXPECT_EQ(data.GetText(), text);
  }
  wxImage picture(3, 2);
  picture.SetRGB(0, 0, 10, 20, 30);  // top-left
  picture.SetRGB(2, 1, 40, 50, 60);  // bottom-right
  {
    wxClipboardLocker lock;
    ASSERT_FALSE(!lock);
    // The clipboard takes ownership of the data object, so there is no delete.
    wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(picture)));
  }
  const PackedDib d = ClipboardPictureTo24();
  ASSERT_TRUE(d);
  EXPECT_EQ(d.Header().biBitCount, 24);
  // Rows are stored bottom-up, so the top row of this two-row picture is the second in memory.
  // Bytes run blue, green, red: the colour 10, 20, 30 starts with 30.
  const std::uint8_t* topLeft = d.Pixels() + d.Stride();
  EXPECT_EQ(topLeft[0], 30);
  EXPECT_EQ(topLeft[2], 10);
  // The bottom-right pixel has x = 2 and lies in memory row 0, so it begins at byte 6.
  EXPECT_EQ(d.Pixels()[6], 60);
  EXPECT_EQ(d.Pixels()[8], 40);
}

TEST(ToolkitLibrary, WrappedJpegDecodesThroughTheToolkit) {
  testsupport::TempDir dir{"imagewx"};
  testsupport::ScopedEnv tmp{"TMPDIR", dir.path().string()};
  // One flat colour keeps the JPEG loss small, which lets the checks at the end use a tolerance of
  // 6.
  wxImage picture(16, 8);
  for (int x = 0; x < 16; ++x) {
    for (int y = 0; y < 8; ++y) picture.SetRGB(x, y, 200, 40, 90);
  }
  wxMemoryOutputStream out;
  ASSERT_TRUE(picture.SaveFile(out, wxBITMAP_TYPE_JPEG));
  imagetest::Bytes jpeg(out.GetSize());
  out.CopyTo(jpeg.data(), jpeg.size());
  // The length in the header must equal the encoded size, which is known only after saving.
  imagetest::Bytes file = imagetest::WrappedJpegHeader(static_cast<std::uint32_t>(jpeg.size()));
  file.insert(file.end(), jpeg.begin(), jpeg.end());
  testsupport::WriteFile(dir / "wrapped.bmp", imagetest::AsString(file));
  const PackedDib d = LoadDibFile(dir / "wrapped.bmp", ToolkitImageFileOpener());
  ASSERT_TRUE(d);
  EXPECT_EQ(d.Header().biWidth, 16);
  EXPECT_EQ(d.Header().biHeight, 8);
  EXPECT_NEAR(d.Pixels()[2], 200, 6);
  EXPECT_NEAR(d.Pixels()[1], 40, 6);
  EXPECT_NEAR(d.Pixels()[0], 90, 6);
}

}  // namespace
}  // namespace lumavist::image
