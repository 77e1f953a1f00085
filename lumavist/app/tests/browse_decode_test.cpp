// The folder browser with the program's own readers: the picture size it lists is the file's,
// also for a JPEG whose thumbnails come from a reduced decode. The selection is made by a
// click through the X server, and the status bar's size text is read as the user sees it.
#include <chrono>
#include <functional>
#include <map>

#include <gtest/gtest.h>
#include <wx/aui/tabmdi.h>
#include <wx/frame.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "app/browse_decode.h"
#include "browse/browser_windows.h"
#include "frames/browse_frame.h"
#include "frames/child_frame.h"
#include "image/packed_dib.h"
#include "quessel/quessel.h"
#include "testsupport/private_display.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_pump.h"
#include "ui/dpi.h"

namespace lumavist::app {
namespace {

namespace fs = std::filesystem;

// The loop for `ms` or until `until` holds, a round every 10 ms.
void Pump(std::chrono::milliseconds ms, const std::function<bool()>& until = nullptr) {
  testsupport::PumpFor(ms, {.rounds = 1, .nap = std::chrono::milliseconds(10)}, until);
}

// A picture whose rows and columns differ, saved by the image library in `format`.
void SavePicture(const fs::path& path, std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t format) {
  image::BitmapInfoHeader header;
  header.biWidth = w;
  header.biHeight = h;
  header.biBitCount = bits;
  image::PackedDib dib = image::NewPackedDib(header);
  ASSERT_TRUE(dib);
  const std::size_t stride = dib.Stride();
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w * bits / 8; ++x)
      dib.Pixels()[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(x * 3 + y);
  QuesselOptions save{};
  save.formatId = format;
  save.optionWord = 90;
  ASSERT_EQ(Quessel_Save(path.c_str(), dib.data(), &save), 1) << path;
}

class BrowseDecode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A thumbnail is clicked through the X server: a display of this program's own.
    display_ = new testsupport::PrivateDisplay;
    display_->Start();
    ASSERT_TRUE(testsupport::StartWx("browse_decode_test"));
  }
  static void TearDownTestSuite() {
    testsupport::StopWx();
    delete display_;
    display_ = nullptr;
  }
  static inline testsupport::PrivateDisplay* display_ = nullptr;
};

TEST_F(BrowseDecode, ListedSizeIsTheFilesOwn) {
  testsupport::TempDir dir("browse-decode");
  struct Case {
    const char* name;
    std::int32_t w, h;
    std::uint16_t bits;
    std::uint32_t format;
  } cases[] = {
      {"colour.jpg", 1463, 947, 24, kQuesselJpeg},  // decoded at an eighth for the thumbnails
      {"grey.jpg", 803, 1210, 8, kQuesselJpeg},
      {"tiny.jpg", 7, 5, 24, kQuesselJpeg},         // smaller than one reduced block
      {"plain.png", 301, 203, 24, kQuesselPng},
  };
  for (const Case& c : cases) {
    SavePicture(dir / c.name, c.w, c.h, c.bits, c.format);
    const browse::ThumbSet set = DecodeForBrowsing(dir / c.name, {});
    ASSERT_FALSE(set.damaged) << c.name;
    EXPECT_EQ(set.imageWidth, c.w) << c.name;
    EXPECT_EQ(set.imageHeight, c.h) << c.name;
    // The thumbnail keeps the picture's shape within a pixel.
    const double shape = double(c.w) / c.h, thumb = double(set.large.width) / set.large.height;
    EXPECT_NEAR(thumb, shape, shape * 2.0 / std::min(set.large.width, set.large.height)) << c.name;
  }
  testsupport::WriteFile(dir / "broken.jpg", "not a picture");
  EXPECT_TRUE(DecodeForBrowsing(dir / "broken.jpg", {}).damaged);
}

TEST_F(BrowseDecode, AClickedJpegShowsItsOwnSizeInTheStatusBar) {
  testsupport::TempDir dir("browse-decode");
  fs::create_directories(dir / "pics");
  SavePicture(dir / "pics" / "scene.jpg", 1463, 947, 24, kQuesselJpeg);
  browse::BrowserSettings settings;
  settings.cacheFolder = dir / "cache";
  fs::create_directories(settings.cacheFolder);
  browse::BrowserServices services;
  std::map<std::int32_t, wxString> status;
  services.setStatusText = [&](std::int32_t pane, const wxString& text) { status[pane] = text; };
  services.accept = [](std::string_view ext) { return ext == "jpg"; };
  services.decode = [](const fs::path& p) { return DecodeForBrowsing(p, {}); };
  browse::Browser browser(std::move(services), settings);
  auto* tree = new wxFrame(nullptr, wxID_ANY, "folders", wxPoint(850, 0), wxSize(400, 600));
  browse::CreateFoldersPane(tree, browser)->Hide();
  tree->Show();
  browser.SelectFolder(wxString((dir / "pics").c_str()));
  auto* parent = new wxAuiMDIParentFrame(nullptr, wxID_ANY, "mdi", wxPoint(0, 0), wxSize(800, 600));
  browser.Services().createFrame = [&] { return frames::CreateBrowseFrame(parent, browser); };
  parent->Show();
  browser.ShowBrowseWindow();
  ASSERT_TRUE(browser.frame);
  Pump(std::chrono::milliseconds(20000), [&] { return status[142] == "0, 1"; });
  ASSERT_EQ(status[142], "0, 1");

  wxWindow* view = static_cast<frames::CChildFrame*>(browser.frame)->View();
  Pump(std::chrono::milliseconds(5000), [&] { return view->IsShownOnScreen(); });
  const browse::CellMetrics cell = browse::BrowseCellMetrics(settings.largeMode, ui::ScreenDpiX());
  wxUIActionSimulator input;
  input.MouseMove(view->ClientToScreen(wxPoint(cell.width / 2, cell.height / 2)));
  Pump(std::chrono::milliseconds(100));
  input.MouseClick();
  Pump(std::chrono::milliseconds(20000), [&] { return status[142] == "1/1" && status[144] != "Waiting..."; });
  ASSERT_EQ(status[142], "1/1") << "the click did not select the picture";
  EXPECT_EQ(status[144], "1463 x 947");

  browser.frame->Close(true);
  Pump(std::chrono::milliseconds(100));
  parent->Destroy();
  tree->Destroy();
  Pump(std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace lumavist::app
