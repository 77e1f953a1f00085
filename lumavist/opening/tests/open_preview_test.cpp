// The Open Image preview: the picture's place in its frame as a table, the reader chosen
// per edition and file name, deep colour shown as 24 bits, and a panel that survives an
// unreadable file and follows its Preview switch (kept in the profile).
#include "opening/open_preview.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include <wx/frame.h>

#include "settings/profile.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"

namespace lumavist::opening {
namespace {

image::PackedDib Picture(int width, int height, int bits) {
  image::BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = static_cast<std::uint16_t>(bits);
  image::PackedDib dib = image::NewPackedDib(h);
  if (bits == 24)
    for (int x = 0; x < width; ++x) {
      dib.Pixels()[3 * x] = 20;
      dib.Pixels()[3 * x + 1] = 90;
      dib.Pixels()[3 * x + 2] = 200;
    }
  return dib;
}

// A 24-bit picture of one colour whose channels differ (red 200, green 90, blue 20).
image::PackedDib Filled(int width, int height) {
  image::PackedDib dib = Picture(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = dib.Pixels() + static_cast<std::size_t>(y) * dib.Stride() + 3 * static_cast<std::size_t>(x);
      p[0] = 20, p[1] = 90, p[2] = 200;
    }
  return dib;
}

TEST(OpenPreview, Placement) {
  struct Row {
    int w, h, cw, ch;
    PreviewRect r;
  };
  const Row rows[] = {
      {4000, 1000, 200, 150, {1, 50, 198, 50}},
      {1000, 4000, 200, 150, {81, 1, 37, 148}},
      {100, 50, 200, 150, {1, 25, 198, 100}},  // smaller than the frame: scaled up
      {200, 150, 200, 150, {0, 1, 200, 148}},  // same aspect: fitted to the height
      {1, 1, 200, 150, {25, 1, 150, 148}},
      {60000, 60000, 200, 150, {25, 1, 150, 148}},  // no overflow in the products
      {0, 10, 200, 150, {}},
      {10, 10, 0, 150, {}},
  };
  for (const Row& r : rows) EXPECT_EQ(PreviewPlacement(r.w, r.h, r.cw, r.ch), r.r) << r.w << "x" << r.h;
}

TEST(OpenPreview, ReaderPerEditionAndName) {
  std::vector<std::string> used;
  const auto reader = [&](const char* name, int bits) {
    return [&used, name, bits](const std::filesystem::path&) {
      used.push_back(name);
      return Picture(8, 4, bits);
    };
  };
  PreviewReaders r;
  r.ser = reader("ser", 24);
  r.fits = reader("fits", 24);
  r.tft = reader("tft", 24);
  r.library = reader("library", 48);
  struct Row {
    bool astronomy;
    const char* name;
    const char* reader;
  };
  const Row rows[] = {
      {true, "a.ser", "ser"},   {true, "a.SER", "ser"},      {true, "a.fits", "fits"}, {true, "a.FIT", "fits"},
      {true, "a.tft", "library"}, {true, "a.png", "library"}, {false, "a.ser", "library"}, {false, "a.Tft", "tft"},
      {false, "a.fits", "library"},
  };
  for (const Row& row : rows) {
    used.clear();
    r.astronomy = row.astronomy;
    const image::PackedDib p = LoadPreviewImage(row.name, r);
    ASSERT_EQ(used.size(), 1u) << row.name;
    EXPECT_EQ(used[0], row.reader) << row.name;
    ASSERT_TRUE(p);
    EXPECT_EQ(p.Header().biBitCount, 24) << "deep colour is shown as 24 bits: " << row.name;
  }
  // Nothing read, or a zero size: no picture.
  r.library = [](const std::filesystem::path&) { return image::PackedDib(); };
  EXPECT_FALSE(LoadPreviewImage("x.png", r));
  r.library = [](const std::filesystem::path&) { return Picture(0, 5, 24); };
  EXPECT_FALSE(LoadPreviewImage("x.png", r));
  r.library = nullptr;
  EXPECT_FALSE(LoadPreviewImage("x.png", r));
}

class OpenPreviewWindow : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::FailOnWxAssert(); }
};

TEST_F(OpenPreviewWindow, SurvivesAnUnreadableFileAndFollowsTheSwitch) {
  testsupport::TempDir dir("open-preview");
  const std::filesystem::path good = dir / "good.bmp", bad = dir / "bad.png";
  std::ofstream(good) << "x";
  std::ofstream(bad) << "not an image";
  PreviewReaders readers;
  readers.library = [&](const std::filesystem::path& p) {
    return p == good ? Filled(640, 480) : image::PackedDib();
  };
  const settings::Profile profile("Software\\Varnoth\\OpenPreviewTest");
  profile.DeleteValue("Settings", "Preview");
  auto* frame = new wxFrame(nullptr, wxID_ANY, "host");
  auto* panel = new OpenPreviewPanel(frame, readers, &profile);
  frame->Show();
  panel->ShowFile(wxString::FromUTF8(good.string()));
  EXPECT_TRUE(panel->HasPicture());
  EXPECT_EQ(panel->WidthText(), "640");
  EXPECT_EQ(panel->HeightText(), "480");
  EXPECT_EQ(panel->FileText(), wxString::FromUTF8(good.string()));
  // The picture itself is drawn: its colour (channels apart) fills the centre of the frame.
  const auto centre = [&] {
    const wxImage shown = panel->RenderPreview(wxSize(200, 150)).ConvertToImage();
    return std::vector<int>{shown.GetRed(100, 75), shown.GetGreen(100, 75), shown.GetBlue(100, 75)};
  };
  EXPECT_EQ((std::vector<int>{200, 90, 20}), centre());
  panel->ShowFile(wxString::FromUTF8(bad.string()));
  EXPECT_FALSE(panel->HasPicture());
  // An unreadable file leaves the crossed box: blue diagonals through the centre.
  EXPECT_EQ((std::vector<int>{0, 0, 255}), centre());
  EXPECT_EQ(panel->WidthText(), "");
  EXPECT_EQ(panel->FileText(), "");
  panel->ShowFile(wxString::FromUTF8((dir / "missing.png").string()));
  EXPECT_FALSE(panel->HasPicture());
  panel->ShowFile(wxString::FromUTF8(good.string()));
  panel->SetPreviewOn(false);
  EXPECT_FALSE(panel->HasPicture());
  EXPECT_EQ(panel->HeightText(), "");
  EXPECT_EQ(profile.GetInt("Settings", "Preview", 7), 0);
  panel->SetPreviewOn(true);  // the current selection shows again
  EXPECT_TRUE(panel->HasPicture());
  EXPECT_EQ(panel->WidthText(), "640");
  EXPECT_EQ(profile.GetInt("Settings", "Preview", 7), 1);
  panel->Update();
  frame->Destroy();
  profile.DeleteValue("Settings", "Preview");
}

}  // namespace
}  // namespace lumavist::opening
