// The program where the modules it loads on first use cannot be found (CFITSIO's, the
// stitcher's): this test program is built without a run path to the build's bin folder, where
// they are, as a program installed without them. A person saves as FITS, opens a FITS file
// and stitches open pictures through the menus; each box names the missing module, and the
// pictures the person had stay open and unchanged, with no file left half written.
// Run under Xvfb.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include "compose/stitch_dialogs.h"
#include "compose/stitch_engine.h"
#include "frames/child_frame.h"
#include "image/packed_dib.h"
#include "journey_steps.h"
#include "modal_dialogs.h"
#include "modal_steps.h"
#include "saving/fits_module_loader.h"
#include "testsupport/user_input.h"
#include "toolkit_widgets.h"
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
    // The astronomy edition, which opens FITS files with CFITSIO.
    context_.edition.switches.ascom = true;
    ASSERT_NE(OpenFrame(FrameSetup(true), wxSize(1200, 900)), nullptr);
    frame_->Move(0, 0);
    Flush();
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

}  // namespace
}  // namespace lumavist::mainframe
