// Each composition as a person makes it: the pictures opened through File > Open Image, the
// composition started from the Process menu, its sheets, wizards and dialogs answered with
// clicks, the wheel and keys through the X server, the result saved through File > Save As
// and read back by the program's own reader and by ImageMagick; the program started again
// where a choice must survive. Run under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>
#include <wx/wizard.h>

#include "compose/colour_composite_dialog.h"
#include "compose/edf_wizard.h"
#include "compose/stitch_dialogs.h"
#include "edf_series.h"
#include "image/quessel_files.h"
#include "journey_steps.h"
#include "picture_blocks.h"
#include "settings/user_folders.h"
#include "shell/program_files.h"
#include "testsupport/program_output.h"
#include "ui/ui_text.h"

namespace lumavist::mainframe {
namespace {

using namespace journeys;
using Picture = cv::Mat;  // 8-bit BGR (or grey), top row first

// A picture file read back by the program's own reader; empty when it does not read.
Picture ReadWithTheProgram(const fs::path& file) {
  image::QuesselOptions options{};
  const image::PackedDib dib = image::OpenImageWithQuessel(file, options);
  if (!dib) return {};
  const image::BitmapInfoHeader h = dib.Header();
  const int width = h.biWidth, height = std::abs(h.biHeight);
  if (h.biBitCount != 24 && h.biBitCount != 32) return {};
  const int bytes = h.biBitCount / 8;
  Picture p(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = dib.Pixels() + dib.Stride() * static_cast<std::size_t>(h.biHeight > 0 ? height - 1 - y : y);
    for (int x = 0; x < width; ++x) std::memcpy(p.ptr(y) + 3 * x, row + bytes * x, 3);
  }
  return p;
}

// The same file read by ImageMagick: its size from identify, its samples from convert.
Picture ReadOutside(const fs::path& file) {
  const testsupport::ProgramOutput size = testsupport::RunForOutput({"identify", "-format", "%w %h", file.string()});
  if (size.status != 0) return {};
  int width = 0, height = 0;
  std::istringstream(size.text) >> width >> height;
  const testsupport::ProgramOutput rgb =
      testsupport::RunForOutput({"convert", file.string(), "-depth", "8", "rgb:-"});
  if (rgb.status != 0 || width <= 0 || height <= 0 ||
      rgb.text.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
    return {};
  Picture p(height, width, CV_8UC3);
  std::memcpy(p.data, rgb.text.data(), rgb.text.size());
  cv::cvtColor(p, p, cv::COLOR_RGB2BGR);
  return p;
}

// The saved file as both readers see it; they must agree sample for sample.
Picture ReadBack(const fs::path& file) {
  const Picture ours = ReadWithTheProgram(file), theirs = ReadOutside(file);
  EXPECT_FALSE(ours.empty()) << "the program does not read " << file;
  EXPECT_FALSE(theirs.empty()) << "ImageMagick does not read " << file;
  if (ours.empty() || theirs.empty()) return {};
  EXPECT_EQ(ours.size(), theirs.size());
  if (ours.size() == theirs.size()) {
    EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0) << "the readers disagree";
  }
  return ours;
}

// The steps of `first`, then those of `then`.
std::vector<std::function<bool()>> Then(std::vector<std::function<bool()>> first,
                                        const std::vector<std::function<bool()>>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// The strength of the finest detail: the spread of what a small blur takes away.
double FineDetail(const Picture& bgr) {
  cv::Mat grey, blurred, detail;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  grey.convertTo(grey, CV_32F);
  cv::GaussianBlur(grey, blurred, cv::Size(0, 0), 1.0);
  cv::Scalar mean, spread;
  cv::meanStdDev(grey - blurred, mean, spread);
  return spread[0];
}

class ComposeJourneys : public JourneyFixture {
 protected:
  ComposeJourneys() : JourneyFixture("compose-journeys", "Software\\Varnoth\\Lumavist\\Lumavist") {}
  void SetUp() override {
    JourneyFixture::SetUp();
    // The dye table installed beside the program.
    fs::create_directories(folder_.path() / "bin");
    fs::copy_file(INSTALLED_DYE_TABLE, folder_.path() / "bin" / "lumavist.dye");
    StartProgram();
  }
  void TearDown() override {
    JourneyFixture::TearDown();
    context_.compose.edf.Stop();
  }

  // What the program's start does for the compositions, then the main frame.
  void StartProgram() {
    context_.compose.edf.Start();
    MainFrameSetup setup = FrameSetup(false);
    context_.compose.dyeTableUser =
        settings::SettingsFilePath(setup.company, setup.application, setup.executable, ".dye");
    shell::GetProgramFilePath(context_.compose.dyeTableDefault, ".dye", setup.executable);
    ASSERT_NE(OpenFrame(std::move(setup), wxSize(1200, 900)), nullptr);
    frame_->Move(0, 0);
    Flush();
  }
  // The program closed and started again on the same settings: nothing kept in memory.
  void RestartProgram() {
    context_.closing.promptSaveAnswer = view::SaveAnswer::No;
    CloseFrame(true);
    context_.compose.edf.Stop();
    RenewProgramState();
    StartProgram();
  }

  // Writes `picture` to `name` in the test's folder and opens it through the menu.
  fs::path OpenPicture(const Picture& picture, const std::string& name) {
    const fs::path file = folder_.path() / name;
    EXPECT_TRUE(cv::imwrite(file.string(), picture));
    EXPECT_NE(OpenThroughTheMenu(file), nullptr) << name;
    return file;
  }

  // A window manager keeps a dialog above the frame that owns it; on the test's bare X
  // server the frame covers it whenever a new document window raises the frame.
  static void KeepOnTop(wxWindow* dialog) {
    if (!dialog) return;
    dialog->Raise();
    Flush();
  }

  // A step: a click on the control `id` of the modal dialog T once it stands still on the
  // screen and is enabled.
  template <class T>
  static std::function<bool()> ClickOn(int id) {
    return ClickButton([] { return Modal<T>(); }, id);
  }
};

// Stitching: four overlapping tiles cut from one scene, opened one by one, stitched through
// the stitch sheet (every open image added, the projection set to Plane with the wheel);
// the saved TIFF holds the scene again. The projection chosen is offered again after a
// restart.
TEST_F(ComposeJourneys, OverlappingTilesAreStitchedBackIntoTheScene) {
  const int tile = 256, step = 192;  // 64 pixels shared with each neighbour
  const Picture scene = compose_test::Scene(step + tile, step + tile);
  std::vector<fs::path> tiles;
  for (int ty = 0; ty < 2; ++ty)
    for (int tx = 0; tx < 2; ++tx)
      tiles.push_back(OpenPicture(scene(cv::Rect(tx * step, ty * step, tile, tile)),
                                  "tile" + std::to_string(ty) + std::to_string(tx) + ".png"));
  using Sheet = compose::StitchSheet;
  WithDialog([&] { EXPECT_TRUE(ChooseMenu({"Process", "Stitch..."})); },
             {ClickOn<Sheet>(compose::kIdAddAll), [] { return Modal<Sheet>()->Selected().size() == 4; },
              ClickOn<Sheet>(wxID_FORWARD), [] { return Modal<Sheet>()->Page() == 1; },
              WheelTo([] { return Modal<Sheet>() ? Modal<Sheet>()->Choice(compose::kIdWraptype) : nullptr; },
                      "Plane"),
              ClickOn<Sheet>(wxID_APPLY), [] { return Modal<Sheet>() == nullptr; }},
             "stitch sheet");
  ASSERT_TRUE(PumpUntil([&] { return Active() && !Active()->GetTitle().Contains("tile"); }, 120s))
      << "no stitched picture";
  const fs::path saved = SaveAsThroughTheMenu("stitched", "tif");
  ASSERT_EQ(saved.extension(), ".tif");
  const Picture back = ReadBack(saved);
  ASSERT_FALSE(back.empty());
  // Nothing lost or added: the scene's size within a few pixels.
  EXPECT_NEAR(back.cols, scene.cols, 8);
  EXPECT_NEAR(back.rows, scene.rows, 8);
  // Where the scene lies in the result: its centre found by template matching; then each
  // tile's own part (away from the shared bands and the blend) is the scene's.
  const cv::Point offset = compose_test::SceneOffset(back, scene, 160);
  EXPECT_LE(std::abs(offset.x) + std::abs(offset.y), 8) << "the scene is not where the first tile put it";
  for (int ty = 0; ty < 2; ++ty)
    for (int tx = 0; tx < 2; ++tx) {
      const cv::Rect own(tx * step + (tx ? 72 : 8), ty * step + (ty ? 72 : 8), tile - 80, tile - 80);
      const cv::Rect inResult = own + offset;
      ASSERT_EQ(inResult & cv::Rect(0, 0, back.cols, back.rows), inResult) << "tile " << tx << "," << ty;
      EXPECT_GT(cv::PSNR(back(inResult), scene(own)), 30.0) << "tile " << tx << "," << ty;
    }

  // Started again, the sheet offers the projection last chosen.
  RestartProgram();
  OpenPicture(scene(cv::Rect(0, 0, tile, tile)), "again0.png");
  OpenPicture(scene(cv::Rect(step, 0, tile, tile)), "again1.png");
  std::string shown;
  WithDialog([&] { EXPECT_TRUE(ChooseMenu({"Process", "Stitch..."})); },
             {ClickOn<Sheet>(compose::kIdAddAll), ClickOn<Sheet>(wxID_FORWARD),
              [&shown] {
                Sheet* sheet = Modal<Sheet>();
                if (!sheet || sheet->Page() != 1) return false;
                shown = sheet->Choice(compose::kIdWraptype)->GetStringSelection().utf8_string();
                return true;
              },
              ClickOn<Sheet>(wxID_CANCEL), [] { return Modal<Sheet>() == nullptr; }},
             "stitch sheet after a restart");
  EXPECT_EQ(shown, "Plane");
}

// Focus stacking: three pictures of one subject, each sharp in another band, opened one by
// one and fused through the ED&F wizard (all images added, Contrast kept, Detail Clarity
// lowered and the fine-detail slider raised with clicks on their grooves, no alignment); the
// saved PNG is sharp in every band, with the detail and brightness the sliders asked for.
// Started again, the wizard shows the values set.
TEST_F(ComposeJourneys, AFocusStackIsFusedSharpEverywhereThroughTheWizard) {
  const compose::edf_test::Series s = compose::edf_test::MakeSeries(3, 96, 2.0);
  for (std::size_t k = 0; k < s.frames.size(); ++k) OpenPicture(s.frames[k], "focus" + std::to_string(k) + ".png");
  using Wizard = compose::CEdfPropertySheet;
  const auto onPage = [](auto page) {
    return [page] {
      Wizard* w = Modal<Wizard>();
      return w && w->GetCurrentPage() == (w->*page)() && w->GetCurrentPage()->IsShownOnScreen();
    };
  };
  // A click on the groove of the pyramid page's slider `i` at `num`/`den` of its length.
  const auto ClickGroove = [](std::size_t i, int num, int den) -> std::function<bool()> {
    return [=, settled = std::make_shared<SettledOnScreen>()] {
      wxSlider* slider = Modal<Wizard>()->PydPage()->Slider(i);
      if (!(*settled)(slider)) return false;
      const wxRect r = slider->GetScreenRect();
      ClickAt(wxPoint(r.x + r.width * num / den, r.y + r.height / 2));
      return true;
    };
  };
  int clarity = 0, fine = 0, coarse = 0;
  WithDialog([&] { EXPECT_TRUE(ChooseMenu({"Process", "EDF..."})); },
             {onPage(&Wizard::SelectPage), ClickOn<Wizard>(compose::kIdEdfAddAll),
              [] { return Modal<Wizard>()->SelectPage()->Choice().Chosen().size() == 3; },
              ClickOn<Wizard>(wxID_FORWARD), onPage(&Wizard::MethodPage),
              [] { return Modal<Wizard>()->MethodPage()->Selected() == 0; }, ClickOn<Wizard>(wxID_FORWARD),
              onPage(&Wizard::PydPage),
              // Detail Clarity (the whole picture's gain) lowered and the fine-detail
              // slider raised, each with a click on its groove.
              ClickGroove(0, 1, 5), ClickGroove(1, 3, 5),
              [&clarity, &fine, &coarse] {
                compose::CEdfPydPage* page = Modal<Wizard>()->PydPage();
                clarity = page->Slider(0)->GetValue();
                fine = page->Slider(1)->GetValue();
                coarse = page->Slider(2)->GetValue();
                return clarity < 80 && fine > 135 && page->ValueText(0)->GetLabel() == wxString::Format("%d", clarity) &&
                       page->ValueText(1)->GetLabel() == wxString::Format("%d", fine);
              },
              ClickOn<Wizard>(wxID_FORWARD), onPage(&Wizard::AlignPage), ClickOn<Wizard>(wxID_FORWARD),
              [] { return Modal<Wizard>() == nullptr; }},
             "focus stacking wizard");
  ASSERT_TRUE(PumpUntil([&] { return Active() && !Active()->GetTitle().Contains("focus"); }, 120s))
      << "no fused picture";
  const fs::path saved = SaveAsThroughTheMenu("fused", "png");
  ASSERT_EQ(saved.extension(), ".png");
  const Picture back = ReadBack(saved);
  ASSERT_EQ(back.size(), s.sharp.size());
  // Each band as sharp as the scene, with its finest detail raised by the wizard's gains
  // (the overall gain times the fine-detail gain, which fades a little with coarseness); a
  // band taken from a blurred slice has a fraction of the scene's detail.
  // Its brightness is the scene's times the whole picture's gain and the coarse levels' gain.
  const double asked = clarity / 100.0 * (1.0 + (fine / 100.0 - 1.0) * 10.0 / 12.0);
  for (int band = 0; band < 3; ++band) {
    const cv::Rect inner(compose::edf_test::kBand * band + 12, 12, compose::edf_test::kBand - 24, back.rows - 24);
    const double ratio = FineDetail(back(inner)) / FineDetail(s.sharp(inner));
    EXPECT_NEAR(ratio, asked, 0.15 * asked) << "band " << band << ": detail Clarity " << clarity << ", fine " << fine;
    const double brightness = cv::mean(back(inner))[0] / cv::mean(s.sharp(inner))[0];
    EXPECT_NEAR(brightness, clarity / 100.0 * coarse / 100.0, 0.08) << "band " << band;
  }

  // Started again, the wizard shows the method and the values last used.
  RestartProgram();
  OpenPicture(s.frames[0], "again0.png");
  OpenPicture(s.frames[1], "again1.png");
  std::array<int, 3> shown{};
  std::string method;
  WithDialog([&] { EXPECT_TRUE(ChooseMenu({"Process", "EDF..."})); },
             {onPage(&Wizard::SelectPage), ClickOn<Wizard>(compose::kIdEdfAddAll), ClickOn<Wizard>(wxID_FORWARD),
              onPage(&Wizard::MethodPage),
              [&method] {
                method = Modal<Wizard>()->MethodPage()->Combo()->GetStringSelection().utf8_string();
                return true;
              },
              ClickOn<Wizard>(wxID_FORWARD), onPage(&Wizard::PydPage),
              [&shown] {
                for (std::size_t i = 0; i < 3; ++i) shown[i] = Modal<Wizard>()->PydPage()->Slider(i)->GetValue();
                return true;
              },
              ClickOn<Wizard>(wxID_CANCEL), [] { return Modal<Wizard>() == nullptr; }},
             "focus stacking wizard after a restart");
  EXPECT_EQ(method, "Contrast");
  EXPECT_EQ(shown[0], clarity);
  EXPECT_EQ(shown[1], fine);
  EXPECT_EQ(shown[2], coarse);
}

// The colour composite: three grey pictures of one scene's red, green and blue, opened one
// by one; in the composite dialog each added with the dye of its colour picked from the
// add form's dye list with the wheel; the saved PNG shows the scene's colours. The channels
// kept as a preset come back after a restart from the Preset menu, and the composite they
// make is saved identical.
TEST_F(ComposeJourneys, GreyChannelsDyedMakeTheSceneColoursAndThePresetSurvives) {
  const int width = 96, height = 64;
  cv::Mat red(height, width, CV_8U), green(height, width, CV_8U), blue(height, width, CV_8U);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      red.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(20 + 2 * x);
      green.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(10 + 3 * y);
      blue.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>((x / 16 + y / 16) % 2 ? 230 : 40);
    }
  struct Channel {
    const char* file;
    const cv::Mat* grey;
    const char* dye;  // of the installed dye table, in the colour of the channel
  };
  const Channel channels[] = {{"red.png", &red, "mCherry"}, {"green.png", &green, "GFP"}, {"blue.png", &blue, "DAPI"}};
  const auto openChannels = [&] {
    for (const Channel& c : channels) OpenPicture(*c.grey, c.file);
  };
  const auto dialog = [] { return Shown<compose::CDialogColorComposite>(); };
  const auto openComposite = [&] {
    EXPECT_TRUE(ChooseMenu({"Process", "Color Composite..."}));
    EXPECT_TRUE(PumpUntil([&] { return dialog() && dialog()->IsShownOnScreen(); })) << "no composite dialog";
  };
  // The composite's own window, once it shows every channel.
  const auto composite = [&] {
    return PumpUntil([&] {
      if (!dialog()) return false;
      const auto& all = dialog()->Composite().channels;
      return std::count_if(all.begin(), all.end(), [](const compose::CompositeChannel& c) { return c.listed; }) == 3 &&
             Active() &&
             Active()->GetTitle().StartsWith(ui::UiText("ids_comp"));
    });
  };
  openChannels();
  openComposite();
  ASSERT_NE(dialog(), nullptr);
  for (int added = 0; added < 3; ++added) {
    auto* source = dynamic_cast<wxChoice*>(dialog()->FindWindow(compose::CDialogColorComposite::kSourceId));
    ASSERT_NE(source, nullptr);
    const wxString name = source->GetStringSelection();
    const Channel* channel = nullptr;
    for (const Channel& c : channels)
      if (name == c.file) channel = &c;
    ASSERT_NE(channel, nullptr) << "the source offered is " << name;
    using Form = compose::CDialogAddImage;
    // The Add button, once the dialog stands still after the previous channel.
    wxWindow* add = dialog()->FindWindow(compose::CDialogColorComposite::kAddId);
    KeepOnTop(dialog());
    SettledOnScreen settled;
    ASSERT_TRUE(PumpUntil([&] { return add->IsEnabled() && settled(add); })) << "Add is not offered";
    WithDialog([&] { Click(add); },
               Then(PickFromChoice(
                        [] {
                          return Modal<Form>() ? dynamic_cast<wxChoice*>(Modal<Form>()->FindWindow(Form::kDyeListId))
                                               : nullptr;
                        },
                        channel->dye),
                    {ClickOn<Form>(wxID_OK), [] { return Modal<Form>() == nullptr; }}),
               channel->dye);
  }
  ASSERT_TRUE(composite()) << "the composite window did not come";
  // The dialog's menu buttons say what they are.
  for (const int id : {compose::CDialogColorComposite::kItemId, compose::CDialogColorComposite::kPresetId})
    EXPECT_FALSE(dialog()->FindWindow(id)->GetLabel().empty()) << "a menu button of the dialog has no label";

  // Preset > Save...: the first item of the Preset menu, named in the name dialog.
  ModalSteps save({[] { return PopupMenuUp(); },
                   [] {
                     wxUIActionSimulator input;
                     input.Char(WXK_HOME);
                     input.Char(WXK_RETURN);
                     return true;
                   },
                   [] { return Modal<wxTextEntryDialog>() != nullptr; },
                   [settled = std::make_shared<SettledOnScreen>()] {
                     wxTextCtrl* field = Within<wxTextCtrl>(Modal<wxTextEntryDialog>());
                     if (!(*settled)(field)) return false;
                     Click(field);
                     return true;
                   },
                   [] {
                     wxUIActionSimulator input;
                     input.Char('A', wxMOD_CONTROL);
                     input.Text("RGB");
                     return true;
                   },
                   [] { return Within<wxTextCtrl>(Modal<wxTextEntryDialog>())->GetValue() == "RGB"; },
                   ClickOn<wxTextEntryDialog>(wxID_OK), [] { return Modal<wxTextEntryDialog>() == nullptr; }});
  KeepOnTop(dialog());
  Click(dialog()->FindWindow(compose::CDialogColorComposite::kPresetId));
  ASSERT_TRUE(PumpUntil([&] { return save.Done(); }, 30s)) << "the preset was not named";
  ASSERT_EQ(save.stuckAt, 0u);

  // OK closes the dialog; the composite's window stays, and is saved.
  const auto closeAndSave = [&](const std::string& stem) {
    KeepOnTop(dialog());
    Click(dialog()->FindWindow(wxID_OK));
    EXPECT_TRUE(PumpUntil([&] { return dialog() == nullptr; })) << "the composite dialog did not close";
    EXPECT_TRUE(Active() && Active()->GetTitle().StartsWith(ui::UiText("ids_comp"))) << "the composite is not active";
    const fs::path saved = SaveAsThroughTheMenu(stem, "png");
    EXPECT_EQ(saved.extension(), ".png");
    return ReadBack(saved);
  };
  const Picture back = closeAndSave("composite");
  ASSERT_EQ(back.size(), cv::Size(width, height));
  for (const cv::Point p : {cv::Point(0, 0), cv::Point(5, 40), cv::Point(17, 3), cv::Point(50, 20), cv::Point(95, 63)}) {
    const cv::Vec3b bgr = back.at<cv::Vec3b>(p);
    EXPECT_EQ(bgr, cv::Vec3b(blue.at<std::uint8_t>(p), green.at<std::uint8_t>(p), red.at<std::uint8_t>(p)))
        << "at " << p.x << "," << p.y;
  }

  // Started again: the preset is the last item of the Preset menu, by its name; loading it
  // lists the three channels in their dyes, and the composite is the one saved before.
  RestartProgram();
  openChannels();
  openComposite();
  ASSERT_NE(dialog(), nullptr);
  std::vector<std::string> offered;
  ModalSteps load({[] { return PopupMenuUp(); },
                   [&offered] {
                     offered = PopupMenuTexts();
                     return true;
                   },
                   [] {
                     wxUIActionSimulator input;
                     input.Char(WXK_END);
                     input.Char(WXK_RETURN);
                     return true;
                   },
                   [] { return !PopupMenuUp(); }});
  KeepOnTop(dialog());
  Click(dialog()->FindWindow(compose::CDialogColorComposite::kPresetId));
  ASSERT_TRUE(PumpUntil([&] { return load.Done(); }, 30s)) << "the Preset menu did not come and go";
  ASSERT_EQ(load.stuckAt, 0u);
  ASSERT_FALSE(offered.empty()) << "the Preset menu's items were not found";
  EXPECT_EQ(offered.back(), "RGB") << "the preset is not offered by its name";
  ASSERT_TRUE(composite()) << "the preset made no composite";
  const Picture backAgain = closeAndSave("again");
  ASSERT_EQ(backAgain.size(), back.size());
  EXPECT_EQ(cv::norm(backAgain, back, cv::NORM_INF), 0) << "the preset did not bring the channels back as they were";
}

}  // namespace
}  // namespace lumavist::mainframe
