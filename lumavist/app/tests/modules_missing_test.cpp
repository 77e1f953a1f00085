// The program where the modules it loads on first use cannot be found (CFITSIO's, the
// stitcher's, the spreadsheet writer's, libzip's, libcurl's): this test program is built without
// a run path to the build's bin folder, where they are, as a program installed without them. A
// person saves as FITS, opens a FITS file, stitches open pictures, exports to spreadsheets, makes
// a report and opens a web address through the menus, panes and tools; each box names the missing
// module, and the
// pictures the person had stay open and unchanged, with no file left half written. The update
// check, which runs without a window, fails with the same sentence in its log. Run under Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "counting_user.h"
#include "compose/stitch_dialogs.h"
#include "compose/stitch_engine.h"
#include "count/count_result_pane.h"
#include "count/manual_count_window.h"
#include "count/segmentation_engine.h"
#include "frames/child_frame.h"
#include "image/packed_dib.h"
#include "image/private_temp.h"
#include "journey_steps.h"
#include "loopback_http_server.h"
#include "mainframe/dock_state.h"
#include "mainframe/docking_host.h"
#include "mainframe/program_panes.h"
#include "measure/panes/measure_panes.h"
#include "measure/point.h"
#include "measure/poly.h"
#include "modal_dialogs.h"
#include "modal_steps.h"
#include "office/new_workbook.h"
#include "opening/open_url.h"
#include "picture_points.h"
#include "platform/zip_module.h"
#include "processing/graph_dialogs.h"
#include "processing/histogram_pane.h"
#include "saving/fits_module_loader.h"
#include "testsupport/first_use.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/user_input.h"
#include "toolkit_widgets.h"
#include "ui/tool_bar.h"
#include "ui/ui_text.h"
#include "update/curl_module_loader.h"
#include "update/http_transfer.h"
#include "update/url_policy.h"
#include "update/vnupdate.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {
namespace {

using namespace journeys;
using namespace std::chrono_literals;

// A picture the pictures' windows show, as its bytes.
struct Held {
  frames::CImageFrame* window = nullptr;
  wxString title;
  std::vector<std::uint8_t> bytes;
};

// A step of ModalSteps: the message box that shows next (the toolkit's own dialog, run in its
// own loop), its text kept in `said`, closed with Return with the pointer resting on it.
std::function<bool()> ReadMessageBox(wxString& said) {
  return [&said, ticks = 0]() mutable {
    auto* box = ModalDialogs::Current()->Innermost<wxMessageDialog>();
    if (!box) return ticks > 0;
    const wxRect shown = WidgetOnScreen(box->m_widget);
    if (shown.IsEmpty()) return false;
    if (ticks == 0) said = box->GetMessage();
    if (++ticks > 200) {
      // Return did not close it: closed as the window's close button does, so the run ends.
      ADD_FAILURE() << "Return did not close the box";
      ModalDialogs::Current()->AnswerUnexpected([](wxDialog*) { return false; });
    } else if (ticks % 20 == 1) {
      testsupport::MovePointerTo(wxPoint(shown.x + shown.width / 2, shown.y + shown.height / 2));
    } else if (ticks % 20 == 5) {
      wxUIActionSimulator().Char(WXK_RETURN);
    }
    return false;
  };
}

class ModulesMissing : public JourneyFixture {
 protected:
  ModulesMissing() : JourneyFixture("modules-missing", "Software\\Varnoth\\ModulesMissing\\ModulesMissing") {}
  void SetUp() override {
    JourneyFixture::SetUp();
    // The modules must be out of this program's reach (ctest clears LD_LIBRARY_PATH for it).
    ASSERT_EQ(saving::TheFitsModule().Calls(), nullptr) << "the FITS module was found: LD_LIBRARY_PATH?";
    ASSERT_NE(compose::StitchModuleError(), "") << "the stitching module was found: LD_LIBRARY_PATH?";
    ASSERT_EQ(office::TheXlsxModule().Calls(), nullptr) << "the spreadsheet module was found: LD_LIBRARY_PATH?";
    ASSERT_EQ(update::TheCurlModule().Calls(), nullptr) << "the libcurl module was found: LD_LIBRARY_PATH?";
    ASSERT_EQ(office::TheZipModule().Calls(), nullptr) << "libzip's module was found: LD_LIBRARY_PATH?";
    ASSERT_NE(OpenFrame(EditionSetup(), wxSize(1200, 900)), nullptr);
    frame_->Move(0, 0);
    Flush();
  }
  // The astronomy edition, which opens FITS files with CFITSIO.
  virtual MainFrameSetup EditionSetup() {
    context_.edition.switches.ascom = true;
    return FrameSetup(true);
  }

  // A picture written as a PNG in the test's folder of pictures and opened through the menu.
  Held Open(const std::string& name, int shift) {
    cv::Mat picture(96, 128, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y)
      for (int x = 0; x < picture.cols; ++x)
        picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<std::uint8_t>(2 * x + shift),
                                                static_cast<std::uint8_t>(2 * y), static_cast<std::uint8_t>((x * y) % 251));
    const std::filesystem::path file = Pictures() / name;
    EXPECT_TRUE(cv::imwrite(file.string(), picture));
    OpenThroughTheMenu(file);
    return Holding();
  }
  // What the active window holds now.
  Held Holding() const {
    Held h;
    h.window = Active();
    if (!h.window || !h.window->ImageView()) return h;
    h.title = h.window->GetTitle();
    const image::PackedDib& shown = h.window->ImageView()->Image();
    h.bytes.assign(shown.data(), shown.data() + shown.size());
    return h;
  }
  // The picture's window is still open, showing what it showed, under its name.
  void ExpectKept(const Held& before, const char* step) const {
    bool open = false;
    for (std::size_t i = 0; i < Pages(); ++i)
      open = open || frame_->GetNotebook()->GetPage(i) == static_cast<wxWindow*>(before.window);
    ASSERT_TRUE(open) << step << ": the window of " << before.title << " closed";
    EXPECT_EQ(before.window->GetTitle(), before.title) << step;
    const image::PackedDib& shown = before.window->ImageView()->Image();
    EXPECT_EQ(std::vector<std::uint8_t>(shown.data(), shown.data() + shown.size()), before.bytes)
        << step << ": the picture of " << before.title << " changed";
  }

  std::filesystem::path Pictures() const {
    const std::filesystem::path p = folder_.path() / "pictures";
    std::filesystem::create_directories(p);
    return p;
  }
  std::set<std::string> FilesInPictures() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Pictures())) names.insert(e.path().filename().string());
    return names;
  }
};

// A click on a tool of one of the program's own tool bars where it is shown; false when it
// is not on the screen (or not enabled).
bool ClickAuiTool(wxAuiToolBar* bar, int id) {
  if (!bar || !bar->FindTool(id) || !bar->GetToolEnabled(id) || !bar->IsShownOnScreen()) return false;
  const wxRect r = bar->GetToolRect(id);
  if (r.IsEmpty() || !bar->GetClientRect().Contains(r)) return false;
  ClickAt(bar->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
  return true;
}

// The sentence that names the FITS module.
const char kFitsSentence[] = "Reading and writing FITS files needs the module liblumavist_fits.so, which cannot be loaded";

// File > Save As with the FITS type: a box names the module, nothing is written and the
// picture stays as it was. File > Open Image on a FITS file: a box names the module, no
// window is left for it and the picture already open stays.
TEST_F(ModulesMissing, SavingAndOpeningFitsNameTheModuleAndKeepThePicture) {
  const Held before = Open("scene.png", 0);
  ASSERT_NE(before.window, nullptr);
  ASSERT_FALSE(before.bytes.empty());

  std::filesystem::path chosen;
  wxString said;
  std::vector<std::function<bool()>> steps = SaveAsSteps("kept", "fit", chosen);
  steps.push_back(ReadMessageBox(said));
  WithDialog([&] { EXPECT_TRUE(ChooseMenu({"File", "Save As..."})); }, std::move(steps), "Save As FITS");
  EXPECT_NE(said.Find(kFitsSentence), wxNOT_FOUND) << "the box said: " << said;
  EXPECT_EQ(chosen.parent_path(), Pictures());
  EXPECT_EQ(FilesInPictures(), std::set<std::string>{"scene.png"}) << "a file was left behind";
  ExpectKept(before, "Save As FITS");

  // A FITS file written by hand: a header of 2880 bytes and one block of data.
  const std::filesystem::path fits = folder_.path() / "frame.fits";
  {
    std::string header;
    for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                    8",
                             "NAXIS   =                    2", "NAXIS1  =                    4",
                             "NAXIS2  =                    3", "END"}) {
      std::string line(card);
      line.resize(80, ' ');
      header += line;
    }
    header.resize(2880, ' ');
    std::string data(12, '\x40');
    data.resize(2880, '\0');
    std::ofstream(fits, std::ios::binary) << header << data;
  }
  const std::size_t pages = Pages();
  said.clear();
  WithDialog([&] { EXPECT_TRUE(ChooseMenu({"File", "Open Image..."})); },
             {TypeFileName(fits), FileDialogGone(), ReadMessageBox(said)}, "Open Image of a FITS file");
  EXPECT_NE(said.Find(kFitsSentence), wxNOT_FOUND) << "the box said: " << said;
  EXPECT_TRUE(PumpUntil([&] { return Pages() == pages; })) << "a window was left for the file that did not open";
  ExpectKept(before, "Open Image of a FITS file");
}

// Process > Stitch on two open pictures: a box names the module, no panorama window comes and
// both pictures stay as they were.
TEST_F(ModulesMissing, StitchingOpenPicturesNamesTheModuleAndKeepsThem) {
  const Held left = Open("left.png", 0);
  const Held right = Open("right.png", 40);
  ASSERT_NE(left.window, nullptr);
  ASSERT_NE(right.window, nullptr);
  const std::size_t pages = Pages();
  using Sheet = compose::StitchSheet;
  const auto clickOn = [](int id) { return ClickButton([] { return Modal<Sheet>(); }, id); };
  wxString said;
  WithDialog([&] { EXPECT_TRUE(ChooseMenu({"Process", "Stitch..."})); },
             {clickOn(compose::kIdAddAll), [] { return Modal<Sheet>()->Selected().size() == 2; },
              clickOn(wxID_FORWARD), [] { return Modal<Sheet>()->Page() == 1; }, clickOn(wxID_APPLY),
              [] { return Modal<Sheet>() == nullptr; }, ReadMessageBox(said)},
             "stitch sheet");
  EXPECT_NE(said.Find("Stitching panoramas needs the module liblumavist_stitch.so, which cannot be loaded"),
            wxNOT_FOUND)
      << "the box said: " << said;
  Flush();
  EXPECT_EQ(Pages(), pages) << "a window came of a stitch that cannot be made";
  ExpectKept(left, "stitch");
  ExpectKept(right, "stitch");
  EXPECT_EQ(FilesInPictures(), (std::set<std::string>{"left.png", "right.png"}));
}

// The sentence that names the spreadsheet writer's module.
const char kXlsxSentence[] = "Writing spreadsheets needs the module liblumavist_xlsx.so, which cannot be loaded";

// The microscope edition, with the panes that export to spreadsheets: the histogram, the
// measurement sheet and the count results.
class SpreadsheetModuleMissing : public ModulesMissing {
 protected:
  // The folder of exports is the user's, shared with every other program running; a
  // temporary folder of this test's own keeps their workbooks out of what it compares.
  testsupport::TempDir tmp_{"modules-missing-tmp"};
  testsupport::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().c_str()};

  MainFrameSetup EditionSetup() override { return WithCountingPanes(FrameSetup(false), context_, panes_); }
  // The files of the program's folder of exports (where its workbooks go), by name.
  static std::set<std::string> Exports() {
    std::set<std::string> names;
    const std::optional<std::filesystem::path> folder = image::ExportsFolder();
    if (!folder) return names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(*folder, ec)) names.insert(e.path().filename().string());
    return names;
  }
  // Runs `start` (a click that leads to a box) and reads the box that comes; its text.
  wxString BoxAfter(const std::function<void()>& start, const char* what) {
    wxString said;
    WithDialog(start, {ReadMessageBox(said)}, what);
    return said;
  }
  // A line drawn with Measure > Measurements > Line > Arbitrary from (20, 40) to (100, 40)
  // of the picture, clicked on the picture; true when the view holds it.
  bool DrawLine(view::ImageViewWindow* v) {
    if (!ChooseMenu({"Measure", "Measurements", "Line", "Arbitrary"})) return false;
    for (const wxPoint p : {wxPoint(20, 40), wxPoint(100, 40)}) {
      ClickAt(PictureOnScreen(*v, p.x, p.y));
      Flush();
    }
    return PumpUntil([&] { return v->Measurements().CountObjects() == 1; });
  }

  ProgramPanes panes_;
};

// The histogram pane's export, to a workbook named in its file dialog: a box names the
// module and no file is left where the person asked for one.
TEST_F(SpreadsheetModuleMissing, HistogramExportNamesTheModuleAndLeavesNoFile) {
  const Held before = Open("scene.png", 0);
  ASSERT_NE(before.window, nullptr);
  auto* pane = SlideOutPane<processing::HistogramPaneWindow>(kPaneHistogram);
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pane->CommandEnabled(processing::kCmdHistExport); }))
      << "the pane got no histogram to export";
  const std::filesystem::path workbook = Pictures() / "levels.xlsx";
  wxString said;
  WithDialog([&] { EXPECT_TRUE(ClickAuiTool(pane->Tools(), processing::kCmdHistExport)) << "the export tool is not shown"; },
             {TypeFileName(workbook), FileDialogGone(), ReadMessageBox(said)}, "histogram export");
  EXPECT_NE(said.Find(kXlsxSentence), wxNOT_FOUND) << "the box said: " << said;
  EXPECT_EQ(FilesInPictures(), std::set<std::string>{"scene.png"}) << "a file was left behind";
  ExpectKept(before, "histogram export");
}

// File > Current Report on an open picture: the default templates are copied to the person's
// folder, but none can be read without libzip's module: a box names it, no report is written
// and the picture stays as it was.
TEST_F(SpreadsheetModuleMissing, CurrentReportNamesLibzipsModule) {
  context_.reportDefaults = REPORT_TEMPLATE_FOLDER;
  context_.names.company = "Varnoth";
  context_.names.application = "Lumavist";
  const Held before = Open("scene.png", 0);
  ASSERT_NE(before.window, nullptr);
  const std::set<std::string> exports = Exports();
  const wxString said = BoxAfter([&] { EXPECT_TRUE(ChooseMenu({"File", "Current Report"})); }, "current report");
  EXPECT_TRUE(said.StartsWith(ui::UiText("ids_reportwrite"))) << "the box said: " << said;
  EXPECT_NE(said.Find("Reading and writing documents needs the module libsuite_zip.so, which cannot be loaded"),
            wxNOT_FOUND)
      << "the box said: " << said;
  EXPECT_EQ(Exports(), exports) << "a report was written";
  EXPECT_EQ(FilesInPictures(), std::set<std::string>{"scene.png"});
  ExpectKept(before, "current report");
}

// A line drawn and selected: the line profile's Export to Excel and the measurement sheet's
// Excel tool each name the module in a box; no workbook is left in the temporary folder or
// the folder of exports.
TEST_F(SpreadsheetModuleMissing, ProfileAndMeasurementListExportsNameTheModule) {
  const Held before = Open("scene.png", 0);
  ASSERT_NE(before.window, nullptr);
  view::ImageViewWindow* v = before.window->ImageView();
  ASSERT_TRUE(DrawLine(v)) << "the line was not drawn";
  ASSERT_TRUE(ChooseMenu({"Measure", "Measurements", "Object Select"}));
  ClickAt(PictureOnScreen(*v, 60, 40));
  ASSERT_TRUE(PumpUntil([&] { return v->Measurements().Selection().Selected().size() == 1; }))
      << "the click did not select the line";
  const std::set<std::string> exports = Exports();
  const std::string profilePrefix = "profile-" + std::to_string(::getpid()) + "-";
  const auto profileFiles = [&] {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec))
      if (e.path().filename().string().rfind(profilePrefix, 0) == 0) names.insert(e.path().filename().string());
    return names;
  };

  ASSERT_TRUE(ChooseMenu({"Image", "Profile..."}));
  processing::ProfileDialog* profile = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    profile = static_cast<processing::ProfileDialog*>(context_.processing.profileDialog.get());
    return profile && profile->IsShownOnScreen() && profile->CommandEnabled(processing::kCmdProfileExportExcel);
  })) << "no profile of the line";
  // The tool is enabled once the dialog's tool bar has had its update.
  PumpUntil([&] { return profile->Tools()->GetToolEnabled(processing::kCmdProfileExportExcel); });
  wxString said = BoxAfter(
      [&] {
        EXPECT_TRUE(ClickAuiTool(profile->Tools(), processing::kCmdProfileExportExcel)) << "the Excel tool is not shown";
      },
      "profile Export to Excel");
  EXPECT_NE(said.Find(kXlsxSentence), wxNOT_FOUND) << "the box said: " << said;
  EXPECT_EQ(profileFiles(), std::set<std::string>{}) << "a workbook was left in the temporary folder";
  profile->Close();
  Flush();

  auto* sheet = SlideOutPane<measure::MeasurementPane>(kPaneMeasurementSheet);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return sheet->ToolBar()->GetToolEnabled(measure::kCmdExportExcel); }))
      << "the sheet's Excel tool stays disabled";
  said = BoxAfter(
      [&] { EXPECT_TRUE(ClickTool(sheet->ToolBar(), measure::kCmdExportExcel)) << "the Excel tool is not shown"; },
      "measurement sheet Excel export");
  EXPECT_NE(said.Find(kXlsxSentence), wxNOT_FOUND) << "the box said: " << said;
  EXPECT_EQ(Exports(), exports) << "a file was left in the folder of exports";
  EXPECT_EQ(v->Measurements().CountObjects(), 1) << "the line was lost";
}

// Objects counted with Process > Count > Auto (Otsu for dark objects): the count results'
// Excel tool names the module in a box, and no workbook is left in the folder of exports.
TEST_F(SpreadsheetModuleMissing, CountResultsExportNamesTheModule) {
  cv::Mat scene(80, 120, CV_8UC3, cv::Scalar::all(235));
  for (const cv::Rect r : {cv::Rect(10, 10, 6, 6), cv::Rect(60, 40, 8, 8)}) scene(r).setTo(cv::Scalar::all(20));
  const std::filesystem::path file = Pictures() / "objects.png";
  ASSERT_TRUE(cv::imwrite(file.string(), scene));
  OpenThroughTheMenu(file);
  ASSERT_NE(ActiveView(), nullptr);

  ASSERT_TRUE(ChooseMenu({"Process", "Count", "Auto..."}));
  ASSERT_TRUE(AddCountClass(5, Pumping())) << "Otsu for dark objects";

  auto* pane = SlideOutPane<count::CountResultPane>(kPaneObjectCount);
  ASSERT_NE(pane, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pane->List()->GetItemCount() >= 2; }))
      << "the result pane lists " << pane->List()->GetItemCount() << " rows";
  ASSERT_TRUE(ToolOnScreen(pane->ToolBar(), count::kCmdCountExcel, kPaneObjectCount)) << "the pane did not grow";
  const std::set<std::string> exports = Exports();
  const wxString said = BoxAfter(
      [&] { EXPECT_TRUE(ClickTool(pane->ToolBar(), count::kCmdCountExcel)) << "the Excel tool is not shown"; },
      "count results Excel export");
  EXPECT_NE(said.Find(kXlsxSentence), wxNOT_FOUND) << "the box said: " << said;
  EXPECT_EQ(Exports(), exports) << "a file was left in the folder of exports";
}

// Process > Count > Manual with a category added: the window's Export to Microsoft Excel
// names the module in a box, and no workbook is left in the folder of exports.
TEST_F(SpreadsheetModuleMissing, ManualCountExportNamesTheModule) {
  const Held before = Open("scene.png", 0);
  ASSERT_NE(before.window, nullptr);
  ASSERT_TRUE(ChooseMenu({"Process", "Count", "Manual..."}));
  ASSERT_TRUE(PumpUntil([] { return Shown<count::ManualCountWindow>() != nullptr; })) << "no manual count window";
  count::ManualCountWindow* window = Shown<count::ManualCountWindow>();
  const auto button = [window](const char* label) -> wxButton* {
    for (wxWindow* child : window->GetChildren())
      if (auto* b = dynamic_cast<wxButton*>(child); b && b->GetLabel().StartsWith(label)) return b;
    return nullptr;
  };
  ASSERT_NE(button("Add"), nullptr);
  ASSERT_NE(button("Export"), nullptr);
  // A category, its name left empty, added with the Add dialog's OK.
  PumpUntil([&] { return button("Add")->IsShownOnScreen() && button("Export")->IsShownOnScreen(); });
  WithDialog([&] { Click(button("Add")); },
             {ClickButton([] { return Modal<count::ManualCountAddDialog>(); }, wxID_OK),
              [] { return Modal<count::ManualCountAddDialog>() == nullptr; }},
             "the Add dialog");
  const std::set<std::string> exports = Exports();
  wxString said;
  // The Export button's menu: its first entry picked with the arrow key and Return.
  WithDialog([&] { Click(button("Export")); },
             {[] { return PopupMenuUp(); },
              [] {
                wxUIActionSimulator input;
                input.Char(WXK_DOWN);
                input.Char(WXK_RETURN);
                return true;
              },
              ReadMessageBox(said)},
             "Export to Microsoft Excel");
  EXPECT_NE(said.Find(kXlsxSentence), wxNOT_FOUND) << "the box said: " << said;
  EXPECT_EQ(Exports(), exports) << "a file was left in the folder of exports";
  window->Close();
  Flush();
  ExpectKept(before, "manual count export");
}

// The sentence that names the libcurl module.
const char kCurlSentence[] = "Fetching from a web address needs the module liblumavist_curl.so, which cannot be loaded";

// File > Open URL... with the address of a picture on the web typed in and Return: a box
// names the module, nothing is asked of the server, no window is left for the address and
// the picture already open stays.
TEST_F(ModulesMissing, OpeningAWebAddressNamesTheModuleAndKeepsThePicture) {
  const Held before = Open("scene.png", 0);
  ASSERT_NE(before.window, nullptr);
  testing_http::LoopbackHttpServer server;
  server.set("/shots/remote.png", testing_http::Route{.body = "never fetched"});
  const wxString address = wxString::FromUTF8(server.url("/shots/remote.png"));
  const std::size_t pages = Pages();
  using Dialog = opening::OpenUrlDialog;
  const auto edit = [] { return Modal<Dialog>() ? dynamic_cast<wxTextCtrl*>(Modal<Dialog>()->FindWindow(1039)) : nullptr; };
  // Keys with the pointer over the dialog, which is where an X server without a window
  // manager sends them; the dialog hands them to its address field.
  const auto keys = [&](const std::function<void(wxUIActionSimulator&)>& press) {
    wxUIActionSimulator input;
    input.MouseMove(testsupport::ScreenCentre(*Modal<Dialog>()));
    press(input);
    return true;
  };
  wxString said;
  WithDialog([&] { EXPECT_TRUE(ChooseMenu({"File", "Open URL..."})); },
             {[&] {
                return edit() && edit()->IsShownOnScreen() && wxWindow::FindFocus() == edit() &&
                       keys([&](wxUIActionSimulator& in) { in.Text(address.utf8_string().c_str()); });
              },
              [&] { return edit() && edit()->GetValue() == address; },
              [&] { return keys([](wxUIActionSimulator& in) { in.Char(WXK_RETURN); }); },
              ReadMessageBox(said)},
             "Open URL");
  EXPECT_NE(said.Find(kCurlSentence), wxNOT_FOUND) << "the box said: " << said;
  EXPECT_TRUE(server.requests().empty()) << "the address was fetched";
  EXPECT_TRUE(PumpUntil([&] { return Pages() == pages; })) << "a window was left for the address";
  ExpectKept(before, "Open URL");
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Without a window: the update check fails with the sentence in its log, asks nothing of the
// server and offers nothing; a download and a fetch give the sentence and leave no file; no
// address passes the address check; threads making their first fetch at once all get the
// one sentence.
TEST(CurlModuleMissing, UpdateCheckDownloadsAndAddressChecksNameTheModule) {
  ASSERT_EQ(update::TheCurlModule().Calls(), nullptr) << "the libcurl module was found: LD_LIBRARY_PATH?";
  testsupport::TempDir dir("modules-missing-update");
  const std::filesystem::path root = dir.path();
  testsupport::ScopedEnv registry("VONDRA_HKCU_DIR", (root / "registry").string());
  std::filesystem::create_directories(root / "registry");
  std::filesystem::create_directories(root / "docs" / "Lumavist");
  const std::filesystem::path log = root / "docs" / "Lumavist" / "vnupdate.log";
  std::ofstream(log) << "";  // the log is written only where it exists
  testing_http::LoopbackHttpServer server;
  server.set("/updates/manifest.xml",
             testing_http::Route{.body = "<?xml version=\"1.0\"?><version ver=\"9.0.0\" md5=\"00000000000000000000000000000000\""
                                         " setup=\"setup.run\"></version>"});
  server.set("/updates/setup.run", testing_http::Route{.body = "a setup"});
  const std::string manifest = server.url("/updates/manifest.xml");

  update::UpdateEnvironment environment;
  environment.app_data_folder = root / "data";
  environment.documents_folder = root / "docs";
  environment.confirm_install = [](const std::string&, const std::filesystem::path&) {
    ADD_FAILURE() << "an install was offered";
    return false;
  };
  {
    update::UpdateComponent component(environment);
    component.init("Lumavist", "4.12.3");
    component.update(manifest.c_str());
    component.wait_for_check();
    update::PendingUpdate pending{};
    component.pending(&pending);
    EXPECT_EQ(pending.version[0], u'\0') << "an update was offered";
  }
  const std::string logged = FileText(log);
  EXPECT_NE(logged.find("get_http_file: failed, url = " + manifest + ", " + kCurlSentence), std::string::npos) << logged;
  EXPECT_TRUE(!std::filesystem::exists(root / "data" / "vnupdate" / "Lumavist") ||
              std::filesystem::is_empty(root / "data" / "vnupdate" / "Lumavist"))
      << "a file was downloaded";

  std::string why;
  EXPECT_EQ(update::FetchWhole(manifest, 1 << 20, {}, &why), std::nullopt);
  EXPECT_EQ(why.rfind(kCurlSentence, 0), 0u) << why;
  why.clear();
  const std::filesystem::path setup = root / "setup.run";
  EXPECT_FALSE(update::DownloadFile(server.url("/updates/setup.run"), setup, {}, &why));
  EXPECT_EQ(why.rfind(kCurlSentence, 0), 0u) << why;
  EXPECT_FALSE(std::filesystem::exists(setup)) << "a download left a file";
  EXPECT_TRUE(server.requests().empty()) << "the server was asked";

  for (const auto policy : {update::UrlPolicy::SecureUpdates, update::UrlPolicy::WebOnly})
    for (const char* address : {"https://updates.example.org/manifest.xml", "http://127.0.0.1/picture.png"})
      EXPECT_FALSE(update::UrlAllowed(policy, address)) << address;

  const update::CurlModule fresh;
  const testsupport::FirstUseAnswer said{nullptr, fresh.Error()};
  EXPECT_EQ(said.error.rfind(kCurlSentence, 0), 0u) << said.error;
  for (const testsupport::FirstUseAnswer& a : testsupport::AskAtOnce(update::CurlModule()))
    EXPECT_EQ(a, said) << a.error;
}

}  // namespace
}  // namespace lumavist::mainframe
