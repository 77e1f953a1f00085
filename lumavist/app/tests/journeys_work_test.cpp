// The program's work as a person does it, on a display of the test's own: menus opened and
// items clicked through the X server, dialogs answered with clicks and typed names, keys
// pressed over the windows, and every journey carried to the file the user keeps, read back
// by a reader outside the program. Run under Xvfb.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/photo.hpp>

#include <wx/app.h>
#include <wx/aui/auibar.h>
#include <wx/aui/dockart.h>
#include <wx/aui/framemanager.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/menu.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "count/count_result_pane.h"
#include "count/segmentation_engine.h"
#include "counting_user.h"
#include "compose/stitch_dialogs.h"
#include "frames/child_frame.h"
#include "image/packed_dib.h"
#include "image/private_temp.h"
#include "image/ser_file.h"
#include "journey_steps.h"
#include "main_frame_fixture.h"
#include "mainframe/dock_state.h"
#include "mainframe/docking_host.h"
#include "modal_steps.h"
#include "mainframe/program_panes.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "processing/filter_kernels.h"
#include "processing/filter_sheet_dialog.h"
#include "saving/save_dialogs.h"
#include "testsupport/program_output.h"
#include "testsupport/user_input.h"
#include "ui/message_box.h"
#include "view/image_frame.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {
namespace {

using namespace journeys;

// A picture as 24-bit BGR rows, top row first.
using Picture = cv::Mat;

image::PackedDib DibOf(const Picture& p) {
  image::BitmapInfoHeader h{};
  h.biSize = 40;
  h.biWidth = p.cols;
  h.biHeight = p.rows;
  h.biPlanes = 1;
  h.biBitCount = 24;
  image::PackedDib dib = image::NewPackedDib(h);
  for (int y = 0; y < p.rows; ++y)
    std::memcpy(dib.Pixels() + static_cast<std::size_t>(p.rows - 1 - y) * dib.Stride(), p.ptr(y),
                static_cast<std::size_t>(p.cols) * 3);
  return dib;
}

Picture PictureOf(const image::PackedDib& dib) {
  const int w = dib.Header().biWidth, h = std::abs(dib.Header().biHeight);
  Picture p(h, w, CV_8UC3);
  for (int y = 0; y < h; ++y)
    std::memcpy(p.ptr(y), dib.Pixels() + static_cast<std::size_t>(h - 1 - y) * dib.Stride(),
                static_cast<std::size_t>(w) * 3);
  return p;
}

// How many samples of two pictures differ; -1 when their sizes differ.
long Differences(const Picture& a, const Picture& b) {
  if (a.size() != b.size() || a.type() != b.type()) return -1;
  cv::Mat diff;
  cv::compare(a.reshape(1), b.reshape(1), diff, cv::CMP_NE);
  return cv::countNonZero(diff);
}

class WorkJourneys : public journeys::JourneyFixture {
 protected:
  WorkJourneys() : JourneyFixture("work-journeys", "Software\\Varnoth\\WorkJourneys\\WorkJourneys") {}
  void SetUp() override {
    JourneyFixture::SetUp();
    ASSERT_NE(OpenFrame(WithCountingPanes(FrameSetup(false), context_, panes_), wxSize(1200, 900)), nullptr);
    frame_->Move(0, 0);
    Flush();
  }

  ProgramPanes panes_;
};

// A colour picture with no symmetry: a rotation or a flip shows in every row.
Picture Scene(int width, int height) {
  Picture p(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<std::uint8_t>((x * 7 + y * 3) % 256),
                                        static_cast<std::uint8_t>((x * x + 2 * y) % 256),
                                        static_cast<std::uint8_t>(x + 4 * y > 90 ? 220 : 30));
  return p;
}

// Processing with undo: a picture opened through File > Open, changed through the Image
// menu and the filter sheet, steps taken back with Ctrl+Z and given again with Ctrl+Y, and
// saved through Save As; the saved file read back by an outside reader holds exactly the
// kept steps.
TEST_F(WorkJourneys, ProcessingStepsUndoneAndRedoneAreSavedAsKept) {
  const fs::path original = folder_.path() / "scene.bmp";
  const Picture scene = Scene(64, 40);
  ASSERT_TRUE(cv::imwrite(original.string(), scene));

  const auto invert = [](const Picture& p) {
    Picture out;
    cv::bitwise_not(p, out);
    return out;
  };
  const auto rotate = [](const Picture& p) {
    Picture out;
    cv::rotate(p, out, cv::ROTATE_90_CLOCKWISE);
    return out;
  };
  const auto mirror = [](const Picture& p) {
    Picture out;
    cv::flip(p, out, 1);
    return out;
  };
  const auto gauss = [](const Picture& p) {
    image::PackedDib dib = DibOf(p);
    processing::DibConvolve(dib, *processing::BuiltInKernel(u"gauss 7x7"), 1, 10);
    return PictureOf(dib);
  };

  // The filter sheet as a person uses it: Gauss, 7 x 7, OK.
  const auto gaussSheet = [&] {
    WithDialog([&] { EXPECT_TRUE(ChooseMenu({"Image", "Process", "Filter..."})); },
               {[] {
                  auto* sheet = Shown<processing::FilterSheetDialog>();
                  if (!sheet || !sheet->IsModal()) return false;
                  // Image Enhance, where the sheet opens the first time and where it was left.
                  EXPECT_EQ(sheet->ActivePage(), 0);
                  ClickIndicator(sheet->Page(0)->Filters()[2]);
                  return true;
                },
                [] { return Shown<processing::FilterSheetDialog>()->Page(0)->Filters()[2]->GetValue(); },
                [] {
                  auto* sheet = Shown<processing::FilterSheetDialog>();
                  ClickIndicator(wxWindow::FindWindowByLabel("7 x 7", sheet->Page(0)));
                  return true;
                },
                [] {
                  auto* seven = dynamic_cast<wxRadioButton*>(
                      wxWindow::FindWindowByLabel("7 x 7", Shown<processing::FilterSheetDialog>()->Page(0)));
                  return seven && seven->GetValue();
                },
                [] {
                  Click(Shown<processing::FilterSheetDialog>()->FindWindow(wxID_OK));
                  return true;
                },
                [] { return Shown<processing::FilterSheetDialog>() == nullptr; }},
               "filter sheet");
  };
  const auto key = [&](int k) {
    return [this, k] {
      testsupport::PressKeyOver(*ActiveView(), k, wxMOD_CONTROL);
      Flush();
    };
  };
  const auto menu = [&](std::vector<wxString> path) {
    return [this, path] {
      EXPECT_TRUE(ChooseMenu(path));
      Flush();
    };
  };

  struct Case {
    const char* what;
    std::vector<std::function<void()>> steps;
    Picture kept;
  };
  const Case cases[] = {
      {"invert, rotate, filter; two undone, one redone",
       {menu({"Image", "Adjust", "Invert"}), menu({"Image", "Rotate", "90(CW)"}), gaussSheet, key('Z'), key('Z'),
        key('Y')},
       rotate(invert(scene))},
      {"mirror, filter; the filter undone and redone",
       {menu({"Image", "Rotate", "Flip Horizontal"}), gaussSheet, key('Z'), key('Y')},
       gauss(mirror(scene))},
      {"invert, flip; the flip undone", {menu({"Image", "Adjust", "Invert"}), menu({"Image", "Rotate", "Flip Vertical"}), key('Z')},
       invert(scene)},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view::ImageViewWindow* view = OpenThroughTheMenu(original);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(Differences(PictureOf(view->Image()), scene), 0) << "the picture did not open as written";
    for (const auto& step : c.steps) step();
    const fs::path saved = SaveAsThroughTheMenu("kept" + std::to_string(++n));
    EXPECT_EQ(saved.extension(), ".bmp") << "the opened picture's type is offered";
    const Picture back = cv::imread(saved.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(back.empty()) << "the saved file does not read back";
    EXPECT_EQ(Differences(back, c.kept), 0) << "the saved picture is not the kept steps' result";
    EXPECT_EQ(Differences(PictureOf(ActiveView()->Image()), c.kept), 0) << "the window shows another picture";
    Active()->Close();
    Flush();
  }
}

// A CSV file's lines split at commas outside quotes.
std::vector<std::vector<std::string>> ReadCsv(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) rows.back().emplace_back();
    else if (c == '\n' && !quoted) rows.emplace_back(1);
    else if (c != '\r') rows.back().back() += c;
  }
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

// Counting with export: a scene made for it opened through File > Open, the count window
// opened from Process > Count, a class added through its Add menu and the method dialog's
// OK, the results exported to CSV from the result pane's tool and the Save dialog; the file
// read back lists every object with its pixel area, and nothing else.
TEST_F(WorkJourneys, CountedObjectsAreExportedWithTheirAreas) {
  struct Blob {
    int left, top, width, height;
  };
  const std::vector<Blob> blobs = {{10, 10, 6, 6}, {30, 12, 12, 4}, {60, 40, 8, 8}, {90, 50, 5, 10}};
  // Two squares touching only at a corner are one object (8-connected).
  const Blob cornerA{100, 10, 6, 6}, cornerB{106, 16, 6, 6};
  struct Case {
    const char* what;
    bool darkObjects;
    int downs;  // the method's place in the Add menu
  };
  const Case cases[] = {{"dark objects, Otsu for dark", true, 5}, {"bright objects, Otsu for bright", false, 6}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture scene(80, 120, CV_8UC3, cv::Scalar::all(c.darkObjects ? 235 : 25));
    for (const Blob& b : {blobs[0], blobs[1], blobs[2], blobs[3], cornerA, cornerB})
      scene(cv::Rect(b.left, b.top, b.width, b.height)).setTo(cv::Scalar::all(c.darkObjects ? 20 : 240));
    const fs::path file = folder_.path() / ("objects" + std::to_string(++n) + ".bmp");
    ASSERT_TRUE(cv::imwrite(file.string(), scene));
    view::ImageViewWindow* view = OpenThroughTheMenu(file);
    ASSERT_NE(view, nullptr);

    ASSERT_TRUE(ChooseMenu({"Process", "Count", "Auto..."}));
    ASSERT_TRUE(AddCountClass(c.downs, Pumping()));
    count::AutoCountWindow* window = Shown<count::AutoCountWindow>();

    // The results pane, slid in from its place on the frame's side strip.
    count::CountResultPane* pane = SlideOutPane<count::CountResultPane>(kPaneObjectCount);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return pane->List()->GetItemCount() >= static_cast<int>(blobs.size()) + 1; }))
        << "the result pane lists " << pane->List()->GetItemCount() << " rows";
    ASSERT_TRUE(ToolOnScreen(pane->ToolBar(), count::kCmdCountCsv, kPaneObjectCount)) << "the pane did not grow";
    const fs::path csv = folder_.path() / ("counted" + std::to_string(n) + ".csv");
    WithDialog([&] { EXPECT_TRUE(ClickTool(pane->ToolBar(), count::kCmdCountCsv)) << "the CSV tool is not shown"; },
               {TypeFileName(csv), FileDialogGone()}, "CSV export");
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(csv); })) << "no CSV file";
    const auto rows = ReadCsv(csv);
    ASSERT_EQ(rows.size(), blobs.size() + 1) << "one line per object";
    std::multiset<double> areas, expected = {72};
    for (const Blob& b : blobs) expected.insert(b.width * b.height);
    for (const auto& row : rows) {
      ASSERT_GE(row.size(), 4u);
      areas.insert(std::stod(row[3]));
    }
    EXPECT_EQ(areas, expected);

    // The workbook: written to the program's exports folder and handed to the desktop (which
    // has no spreadsheet program here), read back with openpyxl.
    const std::optional<fs::path> exports = image::ExportsFolder();
    ASSERT_TRUE(exports);
    const auto workbooks = [&] {
      std::set<fs::path> found;
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(*exports, ec))
        if (e.path().extension() == ".xlsx" && e.path().filename().string().rfind("Count-", 0) == 0) found.insert(e.path());
      return found;
    };
    const std::set<fs::path> before = workbooks();
    ASSERT_TRUE(ClickTool(pane->ToolBar(), count::kCmdCountExcel)) << "the Excel tool is not shown";
    fs::path workbook;
    ASSERT_TRUE(PumpUntil([&] {
      for (const fs::path& p : workbooks())
        if (!before.count(p)) workbook = p;
      return !workbook.empty();
    })) << "no workbook written";
    const auto [status, text] = testsupport::RunForOutput(
        {"/usr/bin/python3", "-c",
         "import sys, openpyxl\n"
         "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):\n"
         "    print('\\t'.join('' if v is None else str(v) for v in row))\n",
         workbook.string()});
    ASSERT_EQ(status, 0) << "openpyxl did not read " << workbook;
    std::istringstream lines(text);
    std::vector<std::vector<std::string>> cells;
    for (std::string line; std::getline(lines, line);) {
      cells.emplace_back();
      std::istringstream fields(line);
      for (std::string f; std::getline(fields, f, '\t');) cells.back().push_back(f);
    }
    int areaColumn = -1, centreColumn = -1;
    std::multiset<double> sheetAreas;
    for (const auto& row : cells) {
      if (areaColumn < 0) {
        for (std::size_t i = 0; i < row.size(); ++i) {
          if (row[i] == "Area") areaColumn = static_cast<int>(i);
          if (row[i] == "Center") centreColumn = static_cast<int>(i);
        }
        continue;
      }
      // An object's row has its centre; a summary row would not.
      const auto at = [&row](int column) {
        return column >= 0 && static_cast<std::size_t>(column) < row.size() ? row[static_cast<std::size_t>(column)]
                                                                              : std::string();
      };
      if (at(centreColumn).rfind('(', 0) == 0) sheetAreas.insert(std::stod(at(areaColumn)));
    }
    ASSERT_TRUE(areaColumn >= 0 && centreColumn >= 0) << "no Area and Center columns in the workbook:\n" << text;
    EXPECT_EQ(sheetAreas, expected) << text;
    fs::remove(workbook);

    window->Close();
    Flush();
    Active()->Close();
    Flush();
  }
}

// A colour SER sequence (8-bit BGR samples, rows from the top) of `frames`.
void WriteSer(const fs::path& file, const std::vector<Picture>& frames) {
  image::SerHeader h{};
  std::memcpy(h.fileId, "LUCAM-RECORDER", 14);
  h.colorId = 101;
  h.imageWidth = frames.front().cols;
  h.imageHeight = frames.front().rows;
  h.pixelDepthPerPlane = 8;
  h.frameCount = static_cast<std::int32_t>(frames.size());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&h), sizeof h);
  for (const Picture& f : frames)
    for (int y = 0; y < f.rows; ++y) out.write(reinterpret_cast<const char*>(f.ptr(y)), f.cols * 3);
}

// Each composition from its menu item over pictures opened through File > Open, its dialog
// answered as a person does, the result saved through Save As and read back outside the
// program: exposure fusion (HDR) in the microscope edition, and image stacking of a SER
// sequence in the astronomy edition saved as FITS and read back with astropy.
TEST_F(WorkJourneys, CompositionsAreSavedAsComposed) {
  const Picture scene = Scene(96, 64);
  {
    SCOPED_TRACE("HDR of three exposures");
    std::vector<Picture> exposures;
    std::vector<fs::path> files;
    for (const double gain : {0.4, 1.0, 1.8}) {
      Picture e;
      scene.convertTo(e, CV_8UC3, gain);
      exposures.push_back(e);
      files.push_back(folder_.path() / ("exposure" + std::to_string(files.size()) + ".bmp"));
      ASSERT_TRUE(cv::imwrite(files.back().string(), e));
      ASSERT_NE(OpenThroughTheMenu(files.back()), nullptr);
    }
    WithDialog([&] { EXPECT_TRUE(ChooseMenu({"Process", "High Dynamic Range (HDR)..."})); },
               {[] {
                  auto* d = Shown<compose::HdrDialog>();
                  if (!d || !d->IsModal() || !d->IsShownOnScreen()) return false;
                  Click(wxWindow::FindWindowByLabel("Add all>>", d));
                  return true;
                },
                [] { return Shown<compose::HdrDialog>()->Selected().size() == 3; },
                [] {
                  Click(Shown<compose::HdrDialog>()->FindWindow(wxID_OK));
                  return true;
                },
                [] { return Shown<compose::HdrDialog>() == nullptr; }},
               "HDR dialog");
    ASSERT_TRUE(PumpUntil([&] { return ActiveView() && ActiveView()->Image().Header().biWidth == scene.cols &&
                                       !Active()->GetTitle().Contains("exposure"); }))
        << "no result window";
    const fs::path saved = SaveAsThroughTheMenu();
    std::vector<Picture> read;
    for (const fs::path& f : files) read.push_back(cv::imread(f.string(), cv::IMREAD_COLOR));
    cv::Mat fused, expected;
    cv::createMergeMertens()->process(read, fused);
    fused.convertTo(expected, CV_8UC3, 255.0);
    const Picture back = cv::imread(saved.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(Differences(back, expected), 0) << "the saved picture is not the fusion of the three";
    for (const Picture& e : exposures) EXPECT_NE(Differences(back, e), 0) << "an exposure was saved as the result";
  }

  {
    SCOPED_TRACE("image stacking of a SER sequence, saved as FITS");
    CloseFrame(false);
    // The astronomy edition is another run of the program: the writers the microscope frame
    // set up do not carry over.
    context_.view.saveAsDialog.reset();
    context_.view.imageWriter.reset();
    MainFrameSetup setup = FrameSetup(true);
    setup.paneFactory = &panes_;
    ASSERT_NE(OpenFrame(std::move(setup), wxSize(1200, 900)), nullptr);
    frame_->Move(0, 0);
    Flush();
    // Four frames whose noise cancels out pixel by pixel: the mean is the scene itself.
    std::vector<Picture> frames;
    for (int k = 0; k < 4; ++k) {
      Picture f = scene.clone();
      for (int y = 0; y < f.rows; ++y)
        for (int x = 0; x < f.cols; ++x) {
          const int delta = ((x + y + k) % 2 ? 6 : -6) * (k < 2 ? 1 : 2);
          for (int c = 0; c < 3; ++c)
            f.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<std::uint8_t>(scene.at<cv::Vec3b>(y, x)[c] + delta);
        }
      frames.push_back(f);
    }
    // Where the noise would clip the mean is no longer the scene: those samples are left out.
    cv::Mat usable = cv::Mat::ones(scene.size(), CV_8U);
    for (int y = 0; y < scene.rows; ++y)
      for (int x = 0; x < scene.cols; ++x)
        for (int c = 0; c < 3; ++c) {
          const int v = scene.at<cv::Vec3b>(y, x)[c];
          if (v < 12 || v > 243) usable.at<std::uint8_t>(y, x) = 0;
        }
    const fs::path ser = folder_.path() / "still.ser";
    WriteSer(ser, frames);
    WithDialog([&] { EXPECT_TRUE(ChooseMenu({"Process", "Image Stacking..."})); },
               {TypeFileName(ser), FileDialogGone()}, "Image Stacking");
    ASSERT_TRUE(PumpUntil([&] { return ActiveView() != nullptr; }, 60s)) << "no stacked picture";
    const fs::path saved = SaveAsThroughTheMenu({}, "*.fit");
    const auto [status, text] = testsupport::RunForOutput(
        {"/usr/bin/python3", "-c",
         "import sys\n"
         "from astropy.io import fits\n"
         "d = fits.getdata(sys.argv[1])\n"
         "print(d.ndim, *d.shape)\n"
         "print(' '.join(str(int(v)) for v in d.ravel()))\n",
         saved.string()});
    ASSERT_EQ(status, 0) << "astropy did not read the file";
    std::istringstream in(text);
    int ndim = 0;
    in >> ndim;
    std::vector<int> shape(static_cast<std::size_t>(ndim));
    for (int& s : shape) in >> s;
    ASSERT_EQ(shape, (std::vector<int>{3, scene.rows, scene.cols})) << "three colour planes of the picture's size";
    // The planes are red, green, blue; the rows are taken in either order (FITS counts them
    // from the bottom, many programs write the top row first).
    std::vector<int> samples(static_cast<std::size_t>(3 * scene.rows * scene.cols));
    for (int& v : samples) in >> v;
    long wrong[2] = {0, 0}, compared = 0;
    for (int plane = 0; plane < 3; ++plane)
      for (int row = 0; row < scene.rows; ++row)
        for (int x = 0; x < scene.cols; ++x) {
          const int v = samples[static_cast<std::size_t>((plane * scene.rows + row) * scene.cols + x)];
          for (const int bottomUp : {0, 1}) {
            const int y = bottomUp ? scene.rows - 1 - row : row;
            if (!usable.at<std::uint8_t>(y, x)) continue;
            if (bottomUp == 0) ++compared;
            if (v != scene.at<cv::Vec3b>(y, x)[2 - plane]) ++wrong[bottomUp];
          }
        }
    EXPECT_GT(compared, scene.rows * scene.cols * 3 / 2);
    EXPECT_EQ(std::min(wrong[0], wrong[1]), 0) << "samples that are not the mean of the frames";
  }
}

}  // namespace
}  // namespace lumavist::mainframe
