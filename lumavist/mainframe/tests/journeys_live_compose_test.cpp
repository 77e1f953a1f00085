// The live colour composite as a person makes it from a camera: the simulated camera's
// colour bars clicked open in the Camera pane, Process > Color Composite... over its live
// window, each channel's dye picked in the add form with the keys, the live picture seen
// tinted in that dye, the channel captured with Add or F8, the camera changed in the Camera
// pane between channels, a channel's offset nudged and its brightness lowered with clicks,
// the set-up kept as a preset; the composite saved through File > Save As and read back by
// the program's own reader and by ImageMagick, channel by channel. The program then starts
// again: the preset brings the dyes, offsets, levels and the camera's exposure of every
// channel back, and the next series saved matches the first. Beside it, the dye editor's
// journey: dyes added and changed, kept in the per-user table, and used after a new start.
// Run under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/listctrl.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>

#include "live_program.h"
#include "camerapane/camera_flip_dialogs.h"
#include "camerapane/exposure_group.h"
#include "compose/colour_composite_dialog.h"
#include "compose/dye_list_dialog.h"
#include "compose/select_colour_dialog.h"
#include "frames/child_frame.h"
#include "image/quessel_files.h"
#include "modal_steps.h"
#include "native_boxes.h"
#include "saving/save_dialogs.h"
#include "testsupport/hang_watch.h"
#include "testsupport/program_output.h"
#include "testsupport/user_input.h"
#include "toolkit_widgets.h"
#include "ui/ui_text.h"

namespace lumavist::mainframe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Composite = compose::CDialogColorComposite;

// A picture as rows of red, green and blue bytes, top row first.
struct Rgb {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
  bool Empty() const { return bytes.empty(); }
  int At(int x, int y, int channel) const {
    return bytes[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3 +
                 static_cast<std::size_t>(channel)];
  }
};

// The file as the program's own reader gives it.
Rgb ReadWithTheProgram(const fs::path& file) {
  image::QuesselOptions options{};
  const image::PackedDib dib = image::OpenImageWithQuessel(file, options);
  if (!dib) return {};
  const image::BitmapInfoHeader h = dib.Header();
  if (h.biBitCount != 24 && h.biBitCount != 32) return {};
  Rgb p{h.biWidth, std::abs(h.biHeight), {}};
  p.bytes.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
  const int step = h.biBitCount / 8;
  for (int y = 0; y < p.height; ++y) {
    const std::uint8_t* row = dib.Pixels() + dib.Stride() * static_cast<std::size_t>(h.biHeight > 0 ? p.height - 1 - y : y);
    for (int x = 0; x < p.width; ++x)
      for (int c = 0; c < 3; ++c)
        p.bytes[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 3 +
                static_cast<std::size_t>(c)] = row[step * x + 2 - c];
  }
  return p;
}

// The same file read by ImageMagick: its size from identify, its samples from convert.
Rgb ReadOutside(const fs::path& file) {
  const testsupport::ProgramOutput size = testsupport::RunForOutput({"identify", "-format", "%w %h", file.string()});
  if (size.status != 0) return {};
  Rgb p;
  std::istringstream(size.text) >> p.width >> p.height;
  const testsupport::ProgramOutput rgb = testsupport::RunForOutput({"convert", file.string(), "-depth", "8", "rgb:-"});
  if (rgb.status != 0 || p.width <= 0 || p.height <= 0 ||
      rgb.text.size() != static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3)
    return {};
  p.bytes.assign(rgb.text.begin(), rgb.text.end());
  return p;
}

// Both readers, which must agree byte for byte.
Rgb ReadBack(const fs::path& file) {
  Rgb ours = ReadWithTheProgram(file);
  const Rgb theirs = ReadOutside(file);
  EXPECT_FALSE(ours.Empty()) << "the program does not read " << file;
  EXPECT_FALSE(theirs.Empty()) << "ImageMagick does not read " << file;
  if (ours.Empty() || theirs.Empty()) return {};
  EXPECT_EQ(ours.width, theirs.width);
  EXPECT_EQ(ours.height, theirs.height);
  EXPECT_TRUE(ours.bytes == theirs.bytes) << "the program and ImageMagick read different pictures";
  return ours;
}

// The camera's colour bars: eight vertical bars across three quarters of the picture, in
// the other quarter a ramp of red, green and blue in thirds. Each is looked at along a row
// through the bars' middle and along one through the ramps, at the bars' centres.
constexpr int kBars = 8;
constexpr int kRows = 2;
int BarCentre(int width, int bar) { return width * (2 * bar + 1) / (2 * kBars); }
int RowAt(int height, int row) { return row == 0 ? height / 2 : height * 7 / 8; }
std::size_t Spot(int row, int bar) { return static_cast<std::size_t>(row * kBars + bar); }
int BarEdge(int width, int edge) { return width * edge / kBars; }

struct Sample {
  double c[3] = {0, 0, 0};  // red, green, blue
};

using Steps = std::vector<std::function<bool()>>;

// The steps of each list, one list after the other.
Steps Join(std::initializer_list<Steps> lists) {
  Steps all;
  for (const Steps& steps : lists) all.insert(all.end(), steps.begin(), steps.end());
  return all;
}

// Steps: the entry `entry` of the drop-down list `find` gives, picked with the keys from its
// pop-up, which holds the pointer and the keys while it is open.
Steps ChooseWithKeys(std::function<wxChoice*()> list, const wxString& entry) {
  auto settled = std::make_shared<SettledOnScreen>();
  auto under = std::make_shared<void*>(nullptr);
  return {[=] {
            wxChoice* choice = list();
            if (!choice || !(*settled)(choice)) return false;
            *under = Gtk::Get().grab();
            ClickAt(testsupport::ScreenCentre(*choice));
            return true;
          },
          [=] { return Gtk::Get().grab() != *under; },
          [=] {
            const int index = list()->FindString(entry, true);
            if (index == wxNOT_FOUND) {
              ADD_FAILURE() << "the list has no " << entry;
              return true;
            }
            wxUIActionSimulator input;
            input.Char(WXK_HOME);
            for (int i = 0; i < index; ++i) input.Char(WXK_DOWN);
            input.Char(WXK_RETURN);
            return true;
          },
          [=] { return Gtk::Get().grab() == *under && list()->GetStringSelection() == entry; }};
}

class LiveComposeJourney : public LiveProgramTest {
 protected:
  LiveComposeJourney() : LiveProgramTest("journeys_live_compose_test") {}

  void SetUp() override {
    LiveProgramTest::SetUp();
    // A wait that never ends is reported by name before the test runner's limit ends the
    // program without a word.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    watch_ = std::make_unique<testsupport::HangWatch>(std::string(test->test_suite_name()) + "." + test->name(), 45s);
    // The dye table installed beside the program.
    fs::create_directories(folder_.path() / "bin");
    fs::copy_file(INSTALLED_DYE_TABLE, folder_.path() / "bin" / "lumavist.dye");
    const testsupport::HangWatch::Wait wait("the program's start", 60s);
    StartProgram();
  }
  void TearDown() override {
    {
      const testsupport::HangWatch::Wait wait("the program's close", 60s);
      LiveProgramTest::TearDown();
    }
    watch_.reset();
  }

  // The fixture's wait, named for the watch by where it was called from.
  bool PumpFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s,
               const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    const testsupport::HangWatch::Wait wait(
        std::string("the wait at ") + fs::path(file).filename().string() + ":" + std::to_string(line), limit);
    return LiveProgramTest::PumpFor(done, limit);
  }
  // The Camera pane's control, its group opened (a 20 s wait) and scrolled to with the wheel.
  template <typename T>
  T* GroupControl(const wxString& caption, int id) {
    const testsupport::HangWatch::Wait wait("the Camera pane's group " + caption.utf8_string(), 60s);
    return LiveProgramTest::GroupControl<T>(caption, id);
  }
  frames::CVideoFrame* StartCamera() {
    const testsupport::HangWatch::Wait wait("the camera's start from the Camera pane", 120s);
    return ClickCamera();
  }
  void StartAgain() {
    const testsupport::HangWatch::Wait wait("the program's close and new start", 120s);
    Restart();
  }

  // Runs `steps` while whatever `start` opens runs modally.
  void WithSteps(const std::function<void()>& start, std::vector<std::function<bool()>> steps, const char* what) {
    ModalSteps run(std::move(steps));
    EXPECT_TRUE(testsupport::KeyboardFollowsPointer()) << "the X library was not found";
    // The dialog's own loop runs inside start(); its steps give up about ten seconds into one.
    const testsupport::HangWatch::Wait wait(std::string("the steps of ") + what, 60s);
    start();
    EXPECT_TRUE(PumpFor([&] { return run.Done(); }, 60s)) << what << ": the steps did not finish";
    EXPECT_EQ(run.stuckAt, 0u) << what << ": stuck at step " << run.stuckAt;
    Pump();
  }
  ::testing::AssertionResult Menu(const std::vector<wxString>& path) {
    return ChooseMenu(frame_, path, [this](const std::function<bool()>& done, std::chrono::milliseconds limit) {
      return PumpFor(done, limit);
    });
  }

  // The live composite dialog, once it is on the screen.
  static Composite* Dialog() {
    Composite* d = Shown<Composite>();
    return d && d->IsShownOnScreen() && d->IsLive() ? d : nullptr;
  }
  // Process > Color Composite... over the live window; the dialog is moved off the live
  // picture's centre and the Camera pane, as a person drags it aside.
  Composite* OpenComposite() {
    EXPECT_TRUE(Menu({"Process", "Color Composite..."}));
    EXPECT_TRUE(PumpFor([] { return Dialog() != nullptr; }, 20s)) << "no live composite dialog";
    Composite* d = Dialog();
    if (!d) return nullptr;
    const wxRect main = frame_->GetScreenRect();
    d->Move(main.GetRight() - d->GetSize().x - 8, main.GetBottom() - d->GetSize().y - 8);
    Pump();
    return d;
  }
  // A click on the dialog's control `id` once it stands still and is enabled.
  void ClickControl(int id) {
    SettledOnScreen settled;
    wxWindow* w = Dialog() ? Dialog()->FindWindow(id) : nullptr;
    ASSERT_NE(w, nullptr) << "no control " << id;
    Dialog()->Raise();
    ASSERT_TRUE(PumpFor([&] { return w->IsEnabled() && settled(w); }, 20s)) << "control " << id << " is not offered";
    Click(w);
  }
  wxListCtrl* Rows() const { return dynamic_cast<wxListCtrl*>(Dialog()->FindWindow(Composite::kListId)); }
  // What the channel list shows in its third column: "Yes" captured, "*" the one the live
  // picture stands in for.
  std::vector<wxString> RowStates() const {
    std::vector<wxString> states;
    if (!Dialog()) return states;
    for (long row = 0; row < Rows()->GetItemCount(); ++row) states.push_back(Rows()->GetItemText(row, 2));
    return states;
  }
  // A click on the list row `row`, in its last column (away from the visibility box).
  void ClickRow(long row) {
    wxListCtrl* list = Rows();
    wxRect r;
    ASSERT_TRUE(list->GetSubItemRect(row, 2, r)) << "no row " << row;
    ClickAt(list->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
    ASSERT_TRUE(PumpFor([&] { return list->GetItemState(row, wxLIST_STATE_SELECTED) != 0; }, 10s))
        << "the click did not select row " << row;
  }

  // What the add form showed: the dyes of its list, top to bottom, and the colour selected.
  struct FormSeen {
    std::vector<wxString> dyes;
    wxString selected;
  };
  // Dye...: the add form answered with the dye `dye` picked from its list with the keys; what
  // it showed then is kept in `seen`.
  void PickDye(const wxString& dye, FormSeen* seen = nullptr) {
    using Form = compose::CDialogAddImage;
    const auto form = [] {
      Form* f = Shown<Form>();
      return f && f->IsModal() ? f : nullptr;
    };
    const auto list = [form]() -> wxChoice* {
      return form() ? dynamic_cast<wxChoice*>(form()->FindWindow(Form::kDyeListId)) : nullptr;
    };
    Steps steps = ChooseWithKeys(list, dye);
    steps.push_back([=] {
      if (!seen) return true;
      seen->dyes.clear();
      for (unsigned i = 0; i < list()->GetCount(); ++i) seen->dyes.push_back(list()->GetString(i));
      seen->selected = dynamic_cast<wxStaticText*>(form()->FindWindow(Form::kSelectedTextId))->GetLabel();
      return true;
    });
    steps.push_back(ClickWhenSettled([form]() -> wxWindow* { return form() ? form()->FindWindow(wxID_OK) : nullptr; }));
    steps.push_back([form] { return form() == nullptr; });
    WithSteps([&] { ClickControl(Composite::kDyeId); }, std::move(steps), "the dye form");
  }

  // The live picture at the bar centres of both rows (by Spot), over three new frames.
  std::vector<Sample> LiveBars() {
    frames::CVideoFrame* live = Live();
    std::vector<Sample> bars(kRows * kBars);
    if (!live) return bars;
    const frames::LiveSize size = live->Geometry().video;
    std::vector<RavekPoint> points;
    for (int row = 0; row < kRows; ++row)
      for (int bar = 0; bar < kBars; ++bar) points.push_back({BarCentre(size.width, bar), RowAt(size.height, row)});
    for (int frame = 0; frame < 3; ++frame) {
      const std::uint64_t seen = live->FramesAnnounced();
      EXPECT_TRUE(PumpFor([&] { return live->FramesAnnounced() > seen + 1; }, 30s)) << "the live picture stands still";
      std::vector<std::uint16_t> samples(points.size() * 3);
      std::uint16_t maximum = 0;
      EXPECT_EQ(ravek_get_pixel(live->Capture(), points.data(), static_cast<std::int32_t>(points.size()),
                                samples.data(), &maximum, nullptr),
                static_cast<std::int32_t>(points.size()));
      const double scale = maximum ? 255.0 / maximum : 0;
      for (std::size_t i = 0; i < points.size(); ++i)
        for (int c = 0; c < 3; ++c) bars[i].c[c] += samples[3 * i + static_cast<std::size_t>(c)] * scale / 3;
    }
    return bars;
  }

  // OK closes the dialog; the composite's window, brought to the front with a click on its
  // tab, is saved through File > Save As as a PNG at `path`.
  void CloseAndSave(const fs::path& path) {
    ClickControl(wxID_OK);
    ASSERT_TRUE(PumpFor([] { return Shown<Composite>() == nullptr; }, 20s)) << "the dialog did not close";
    wxAuiNotebook* book = frame_->GetNotebook();
    int page = -1;
    for (std::size_t i = 0; i < book->GetPageCount(); ++i)
      if (book->GetPageText(i).StartsWith(ui::UiText("ids_comp"))) page = static_cast<int>(i);
    ASSERT_GE(page, 0) << "no composite window";
    wxAuiTabCtrl* tabs = nullptr;
    int index = -1;
    ASSERT_TRUE(book->FindTab(book->GetPage(static_cast<std::size_t>(page)), &tabs, &index));
    const wxRect tab = tabs->GetPage(static_cast<std::size_t>(index)).rect;
    ClickAt(tabs->ClientToScreen(wxPoint(tab.x + tab.width / 2, tab.y + tab.height / 2)));
    ASSERT_TRUE(PumpFor([&] { return book->GetSelection() == page; }, 10s)) << "the tab's click did not show it";
    const auto save = [] { return Shown<saving::SaveAsDialog>(); };
    WithSteps([&] { EXPECT_TRUE(Menu({"File", "Save As..."})); },
              {[=] {
                 auto* d = save();
                 if (!d || !d->IsModal()) return false;
                 TypeInto(*d->FolderPicker()->GetTextCtrl(), path.parent_path().string());
                 return true;
               },
               [=] { return save()->FolderPicker()->GetPath() == wxString::FromUTF8(path.parent_path().string()); },
               WheelTo([=] { return save()->TypeList(); }, "PNG"),
               [=] {
                 TypeInto(*save()->NameField(), path.filename().string());
                 return true;
               },
               [=] { return save()->NameField()->GetValue() == wxString::FromUTF8(path.filename().string()); },
               ClickWhenSettled([=]() -> wxWindow* { return save()->FindWindow(wxID_OK); }),
               [=] { return save() == nullptr; }},
              "Save As");
    ASSERT_TRUE(PumpFor([&] { return fs::exists(path); }, 30s)) << path << " was not written";
  }
  static void TypeInto(wxWindow& field, const std::string& text) {
    ClickAt(testsupport::ScreenCentre(field));
    wxUIActionSimulator input;
    input.Char('a', wxMOD_CONTROL);
    input.Text(text.c_str());
  }

  // An item of the Preset menu chosen with the keys: the second one (Save... below the
  // exposure option) or the last one (the newest preset); its text as the toolkit shows it
  // must be `item`. The texts offered are kept in `offered`.
  void ChoosePreset(bool last, const std::string& item, std::vector<std::string>* offered = nullptr) {
    ModalSteps steps({[] { return PopupMenuUp(); },
                      [&] {
                        const std::vector<std::string> texts = PopupMenuTexts();
                        if (offered) *offered = texts;
                        const bool there = texts.size() >= 2 && (last ? texts.back() : texts[1]) == item;
                        if (!there) ADD_FAILURE() << "the Preset menu has no " << item << " where it belongs";
                        wxUIActionSimulator input;
                        if (last) {
                          input.Char(WXK_END);
                        } else {
                          input.Char(WXK_HOME);
                          input.Char(WXK_DOWN);
                        }
                        input.Char(there ? WXK_RETURN : WXK_ESCAPE);
                        return true;
                      },
                      [] { return !PopupMenuUp(); }});
    ClickControl(Composite::kPresetId);
    ASSERT_TRUE(PumpFor([&] { return steps.Done(); }, 30s)) << "the Preset menu did not come and go";
    ASSERT_EQ(steps.stuckAt, 0u);
  }

  // A fixed exposure, so the pictures compare across the run and the restart, short enough
  // that the bars stay well below white when the gain rises.
  void FixExposure() {
    using Exposure = camerapane::CCameraExposureBaseDlg;
    wxCheckBox* autoExposure = GroupControl<wxCheckBox>("Exposure & Gain", Exposure::kIdAuto);
    ASSERT_NE(autoExposure, nullptr);
    if (autoExposure->GetValue()) {
      Click(autoExposure);
      ASSERT_TRUE(
          PumpFor([&] { return !GroupControl<wxCheckBox>("Exposure & Gain", Exposure::kIdAuto)->GetValue(); }, 10s));
    }
    wxSlider* time = GroupControl<wxSlider>("Exposure & Gain", Exposure::kIdExposure);
    ASSERT_NE(time, nullptr);
    const int before = time->GetValue();
    ClickSlider(time, 0.23);
    ASSERT_TRUE(PumpFor([&] { return time->GetValue() < before; }, 10s)) << "the exposure time did not drop";
  }

  wxStaticText* Text(int id) const { return dynamic_cast<wxStaticText*>(Dialog()->FindWindow(id)); }

  std::unique_ptr<testsupport::HangWatch> watch_;
};

// The dye and the camera state of each channel of the series.
struct Channel {
  const char* dye;    // of the installed table: pure red, green and blue
  int colour;         // the composite channel it fills (0 red, 1 green, 2 blue)
  bool cameraChange;  // before it the Camera pane's horizontal flip is clicked on and the gain raised
  bool byF8;          // captured with F8 over the live picture instead of Add
};
constexpr Channel kSeries[] = {{"mCherry", 0, false, false}, {"GFP", 1, true, false}, {"DAPI", 2, false, true}};
constexpr int kNudges = 6;  // the blue channel moved right by this many clicks
constexpr int kTolerance = 8;

TEST_F(LiveComposeJourney, ChannelsCapturedFromTheCameraAreSavedAndThePresetRepeatsTheSeries) {
  using Exposure = camerapane::CCameraExposureBaseDlg;
  frames::CVideoFrame* live = StartCamera();
  ASSERT_NE(live, nullptr);
  FixExposure();
  const std::vector<Sample> plain = LiveBars();
  // The scene: every channel bright on four bars, dark on the others, each on other bars.
  for (int bar = 0; bar < kBars; ++bar)
    for (int c = 0; c < 3; ++c) {
      const bool lit = (std::array<int, kBars>{7, 6, 3, 2, 5, 4, 1, 0}[static_cast<std::size_t>(bar)] >> (2 - c)) & 1;
      ASSERT_EQ(plain[static_cast<std::size_t>(bar)].c[c] > 50, lit) << "bar " << bar << " channel " << c << ": "
                                                                      << plain[static_cast<std::size_t>(bar)].c[c];
    }

  Composite* dialog = OpenComposite();
  ASSERT_NE(dialog, nullptr);
  // What the live picture showed when each channel was captured.
  std::array<std::vector<Sample>, 3> seen;
  for (std::size_t i = 0; i < std::size(kSeries); ++i) {
    const Channel& ch = kSeries[i];
    SCOPED_TRACE(ch.dye);
    if (ch.cameraChange) {
      wxCheckBox* flip = GroupControl<wxCheckBox>("Flip", camerapane::CCameraFlipDlg::kIdHorizontal);
      ASSERT_NE(flip, nullptr);
      Click(flip);
      ASSERT_TRUE(PumpFor(
          [&] { return GroupControl<wxCheckBox>("Flip", camerapane::CCameraFlipDlg::kIdHorizontal)->GetValue(); }, 10s));
      wxSlider* gain = GroupControl<wxSlider>("Exposure & Gain", Exposure::kIdGain);
      ASSERT_NE(gain, nullptr);
      const int before = gain->GetValue();
      ClickSlider(gain, 0.3);
      ASSERT_TRUE(PumpFor([&] { return gain->GetValue() > before; }, 10s)) << "the gain did not rise";
    }
    // Nothing waits for a capture: the live picture is the camera's own.
    seen[i] = LiveBars();
    PickDye(ch.dye);
    ASSERT_TRUE(PumpFor([&] { return RowStates().size() == i + 1 && RowStates()[i] == "*"; }, 10s))
        << "the dye made no waiting channel";
    // The live picture shows what the capture will hold: only the dye's colour.
    const std::vector<Sample> tinted = LiveBars();
    for (std::size_t spot = 0; spot < tinted.size(); ++spot)
      for (int c = 0; c < 3; ++c)
        if (c != ch.colour) {
          EXPECT_LT(tinted[spot].c[c], 12) << "the live picture is not tinted at spot " << spot;
        }
    if (ch.byF8) {
      testsupport::PressKeyOver(*live->LiveView(), WXK_F8);
    } else {
      ClickControl(Composite::kAddId);
    }
    ASSERT_TRUE(PumpFor([&] { return RowStates().size() == i + 1 && RowStates()[i] == ui::UiText("ids_yes"); }, 10s))
        << "the channel was not captured";
  }
  // The blue channel nudged right, the green one's brightness lowered with a click on its
  // slider's groove.
  ClickRow(2);
  for (int n = 0; n < kNudges; ++n) {
    ClickControl(Composite::kRightId);
    ASSERT_TRUE(PumpFor([&] { return Text(Composite::kOffsetXId)->GetLabel() == wxString::Format("X:%3d", n + 1); }, 10s))
        << "a click on the right arrow did not move the channel: " << Text(Composite::kOffsetXId)->GetLabel();
  }
  ClickRow(1);
  {
    wxSlider* brightness = dynamic_cast<wxSlider*>(Dialog()->FindWindow(Composite::kBrightnessId));
    const wxRect r = brightness->GetScreenRect();
    ClickAt(wxPoint(r.x + r.width / 2, r.y + r.height * 3 / 4));
    ASSERT_TRUE(PumpFor([&] { return Text(Composite::kBrightnessTextId)->GetLabel() != "50"; }, 10s))
        << "the click on the groove did not change the brightness";
  }
  long level = 0;
  ASSERT_TRUE(Text(Composite::kBrightnessTextId)->GetLabel().ToLong(&level));
  ASSERT_LT(level, 40);
  // The brightness shifts every sample by 128/50 for each step below 50.
  const double shift = (level - 50) * 128.0 / 50.0;

  // Kept as a preset: Preset > Save..., named in the name box.
  {
    ModalSteps name({[] {
                       auto* d = Shown<wxTextEntryDialog>();
                       wxTextCtrl* field = d && d->IsModal() ? Within<wxTextCtrl>(d) : nullptr;
                       if (!field || !field->IsShownOnScreen()) return false;
                       TypeInto(*field, "Bars RGB");
                       return true;
                     },
                     [] { return Within<wxTextCtrl>(Shown<wxTextEntryDialog>())->GetValue() == "Bars RGB"; },
                     ClickWhenSettled([]() -> wxWindow* { return Shown<wxTextEntryDialog>()->FindWindow(wxID_OK); }),
                     [] { return Shown<wxTextEntryDialog>() == nullptr; }});
    ChoosePreset(false, "_Save...");
    ASSERT_TRUE(PumpFor([&] { return name.Done(); }, 30s)) << "the preset was not named";
    ASSERT_EQ(name.stuckAt, 0u);
  }
  ASSERT_EQ(Dialog()->Presets().size(), 1u);

  const fs::path first = folder_.path() / "series1.png";
  CloseAndSave(first);
  const Rgb one = ReadBack(first);
  ASSERT_FALSE(one.Empty());
  ASSERT_EQ(one.width, live->Geometry().video.width);
  ASSERT_EQ(one.height, live->Geometry().video.height);
  // Channel by channel, the bars of the picture its capture saw; the green one darker by the
  // brightness set.
  const int mid = RowAt(one.height, 0);
  for (int row = 0; row < kRows; ++row)
    for (int bar = 0; bar < kBars; ++bar) {
      const int x = BarCentre(one.width, bar), y = RowAt(one.height, row);
      const std::size_t at = Spot(row, bar);
      EXPECT_NEAR(one.At(x, y, 0), seen[0][at].c[0], kTolerance) << "red, row " << row << ", bar " << bar;
      EXPECT_NEAR(one.At(x, y, 1), std::clamp(seen[1][at].c[1] + shift, 0.0, 255.0), kTolerance)
          << "green, row " << row << ", bar " << bar;
      // Away from the nudged edges, as the camera gave it.
      EXPECT_NEAR(one.At(x, y, 2), seen[2][at].c[2], kTolerance) << "blue, row " << row << ", bar " << bar;
    }
  // The blue channel's edges moved right by the nudges: just right of each edge the bar
  // before it still shows, a little further on the bar after it.
  for (int edge = 1; edge < kBars; ++edge) {
    const int x = BarEdge(one.width, edge);
    const auto before = static_cast<std::size_t>(edge - 1), after = static_cast<std::size_t>(edge);
    if (std::abs(seen[2][before].c[2] - seen[2][after].c[2]) < 90) continue;
    EXPECT_NEAR(one.At(x + kNudges / 2, mid, 2), seen[2][before].c[2], 2 * kTolerance) << "blue, edge " << edge;
    EXPECT_NEAR(one.At(x + kNudges + 3, mid, 2), seen[2][after].c[2], 2 * kTolerance) << "blue, edge " << edge;
  }

  // Started again with the same camera: the preset is offered by its name, and chosen it
  // makes the dye channels wait again, the first of them tinting the live picture.
  StartAgain();
  live = StartCamera();
  ASSERT_NE(live, nullptr);
  wxCheckBox* flipped = GroupControl<wxCheckBox>("Flip", camerapane::CCameraFlipDlg::kIdHorizontal);
  ASSERT_TRUE(flipped && flipped->GetValue()) << "the camera's flip was not kept";
  ASSERT_NE(OpenComposite(), nullptr);
  std::vector<std::string> offered;
  ChoosePreset(true, "Bars RGB", &offered);
  ASSERT_TRUE(PumpFor([&] { return RowStates() == std::vector<wxString>{"*", "", ""}; }, 10s))
      << "the preset did not bring three waiting channels: " << ::testing::PrintToString(offered) << " offered, rows "
      << wxJoin(wxArrayString(RowStates().size(), RowStates().data()), '|');
  {
    const std::vector<Sample> tinted = LiveBars();
    for (std::size_t spot = 0; spot < tinted.size(); ++spot)
      EXPECT_LT(std::max(tinted[spot].c[1], tinted[spot].c[2]), 12)
          << "the first waiting channel does not tint the live picture red at spot " << spot;
  }
  for (std::size_t i = 0; i < std::size(kSeries); ++i) {
    ClickControl(Composite::kAddId);
    ASSERT_TRUE(PumpFor([&] { return RowStates().size() > i && RowStates()[i] == ui::UiText("ids_yes"); }, 10s))
        << "channel " << i << " was not captured";
  }
  const fs::path second = folder_.path() / "series2.png";
  CloseAndSave(second);
  const Rgb two = ReadBack(second);
  ASSERT_EQ(two.width, one.width);
  ASSERT_EQ(two.height, one.height);
  // The camera still flips: the red channel is the first series' mirrored; green and blue,
  // captured flipped both times, are the first series' own, levels and offset included.
  for (int row = 0; row < kRows; ++row)
    for (int bar = 0; bar < kBars; ++bar) {
      const int x = BarCentre(one.width, bar), y = RowAt(one.height, row);
      EXPECT_NEAR(two.At(x, y, 0), one.At(one.width - 1 - x, y, 0), kTolerance) << "red, row " << row << ", bar " << bar;
    }
  int differing = 0;
  for (int y = 0; y < one.height; y += 7)
    for (int x = 0; x < one.width; x += 3)
      for (int c = 1; c < 3; ++c)
        if (std::abs(two.At(x, y, c) - one.At(x, y, c)) > kTolerance) ++differing;
  EXPECT_EQ(differing, 0) << "the preset did not repeat the green and blue channels";
}

// The dye editor as a person uses it: Process > Edit Dye List..., a dye added with New...
// and given a colour on the hue slider and its wavelengths typed in, saved with Save; an
// installed dye picked from the list, changed and kept by answering Yes when Close asks; the
// editor opened again, a change made and dropped by answering No. Every question is the
// toolkit's own message box, answered on the screen. The per-user table is read back after
// each step, and after a new start of the program the dyes are offered by the composite's add
// form and tint the captured channels of the composite saved as a PNG in their colours.
class DyeEditorJourney : public LiveComposeJourney {
 protected:
  using Editor = compose::CDialogDyeList;

  static Editor* EditorUp() {
    Editor* e = Shown<Editor>();
    return e && e->IsModal() && e->IsShownOnScreen() ? e : nullptr;
  }
  template <class T>
  static T* EditorControl(int id) {
    Editor* e = EditorUp();
    return e ? dynamic_cast<T*>(e->FindWindow(id)) : nullptr;
  }
  // The colour the editor shows for its dye, as it reads: "Red: 255, Green: 128, Blue: 000".
  static wxString ShownColour() {
    auto* text = EditorControl<wxTextCtrl>(Editor::kColourTextId);
    return text ? text->GetValue() : wxString();
  }
  // The three numbers of such a text as a table line writes them: "255\t128\t0".
  static std::string ColourFields(const wxString& shown) {
    int c[3] = {-1, -1, -1};
    std::sscanf(shown.utf8_string().c_str(), "%*[^:]: %d, %*[^:]: %d, %*[^:]: %d", &c[0], &c[1], &c[2]);
    return std::to_string(c[0]) + "\t" + std::to_string(c[1]) + "\t" + std::to_string(c[2]);
  }
  static std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Every box of the program carries its name as the title.
  static std::function<bool()> Box(const char* key, BoxAnswer answer) {
    return AnswerBox(wxTheApp->GetAppDisplayName(), ui::UiText(key), answer);
  }

  // Process > Edit Dye List..., and `steps` while the editor is open; they end by closing it.
  void EditDyes(Steps steps, const char* what) {
    auto settled = std::make_shared<SettledOnScreen>();
    steps.insert(steps.begin(), [settled] { return EditorUp() && (*settled)(EditorUp()); });
    steps.push_back([] { return Shown<Editor>() == nullptr; });
    WithSteps([&] { EXPECT_TRUE(Menu({"Process", "Edit Dye List..."})); }, std::move(steps), what);
  }
  // Steps: a click on the hue slider's groove at `fraction` of its length; the colour shown
  // changes.
  static Steps HueAt(double fraction) {
    auto before = std::make_shared<wxString>();
    auto settled = std::make_shared<SettledOnScreen>();
    return {[=] {
              auto* hue = EditorControl<wxSlider>(Editor::kHueId);
              if (!hue || !(*settled)(hue)) return false;
              *before = ShownColour();
              const wxRect r = hue->GetScreenRect();
              ClickAt(wxPoint(r.x + static_cast<int>(r.width * fraction), r.y + r.height / 2));
              return true;
            },
            [=] { return ShownColour() != *before; }};
  }
  // A step: a click on the number of the wavelength field `id` (not on its arrows) once it
  // stands still.
  static std::function<bool()> ClickWavelength(int id) {
    auto settled = std::make_shared<SettledOnScreen>();
    return [=] {
      auto* field = EditorControl<wxSpinCtrl>(id);
      if (!field || !(*settled)(field)) return false;
      const wxRect r = field->GetScreenRect();
      ClickAt(wxPoint(r.x + r.width / 4, r.y + r.height / 2));
      return true;
    };
  }
  // Steps: `value` typed over a wavelength field, which is then left with Tab.
  static Steps TypeWavelength(int id, int value) {
    return {ClickWavelength(id),
            [=] {
              TypeOver(wxString::Format("%d", value));
              wxUIActionSimulator().Char(WXK_TAB);
              return true;
            },
            [=] { return EditorControl<wxSpinCtrl>(id) && EditorControl<wxSpinCtrl>(id)->GetValue() == value; }};
  }
  static wxTextEntryDialog* NameForm() {
    auto* d = Shown<wxTextEntryDialog>("IDD_DIALOG_NEW_DYE");
    return d && d->IsModal() ? d : nullptr;
  }
  // Steps: New..., the name typed over the one proposed, OK; the editor shows the new dye.
  static Steps NewDye(const wxString& name) {
    return Join({{ClickWhenSettled([] { return EditorControl<wxWindow>(Editor::kNewId); })}, NameTyped(name),
                 {[=] {
                   auto* list = EditorControl<wxChoice>(Editor::kListId);
                   return !NameForm() && list && list->GetStringSelection() == name;
                 }}});
  }
  // Steps: the name form of New... answered with `name` typed over the one proposed and OK.
  static Steps NameTyped(const wxString& name) {
    const auto form = NameForm;
    return {[=] {
              wxTextCtrl* field = form() ? Within<wxTextCtrl>(form()) : nullptr;
              if (!field || !field->IsShownOnScreen()) return false;
              EXPECT_TRUE(field->GetValue().StartsWith("New Dye ")) << field->GetValue();
              TypeInto(*field, name.utf8_string());
              return true;
            },
            [=] { return form() && Within<wxTextCtrl>(form())->GetValue() == name; },
            ClickWhenSettled([=]() -> wxWindow* { return form() ? form()->FindWindow(wxID_OK) : nullptr; })};
  }
  // A step: the editor's button `id` clicked.
  static std::function<bool()> Press(int id) {
    return ClickWhenSettled([id] { return EditorControl<wxWindow>(id); });
  }
  // A step: waits until the per-user table reads `text`.
  std::function<bool()> TableReads(std::shared_ptr<std::string> text) {
    return [this, text] { return FileText(context_.compose.dyeTableUser) == *text; };
  }
};

// The installed table's dye lines by name, and the lines of a table in the editor's order:
// by name, letter case ignored, under the header and above the terminator.
std::map<std::string, std::string> DyeLines(const std::string& table) {
  std::map<std::string, std::string> lines;
  std::istringstream in(table);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && line.rfind("-1", 0) != 0) lines[line.substr(line.rfind('\t') + 1)] = line;
  return lines;
}
std::vector<std::string> SortedNames(const std::map<std::string, std::string>& lines) {
  std::vector<std::string> names;
  for (const auto& [name, line] : lines) names.push_back(name);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return wxString::FromUTF8(a).CmpNoCase(wxString::FromUTF8(b)) < 0;
  });
  return names;
}
std::string TableText(const std::string& header, const std::map<std::string, std::string>& lines) {
  const std::vector<std::string> names = SortedNames(lines);
  std::string text = header + "\n";
  for (const std::string& name : names) text += lines.at(name) + "\n";
  return text + "-1\t-1\t-1\t-1\t-1";
}

// A dye of the journey: added or changed in the editor, then a channel of the composite.
struct Dye {
  const char* name;
  double hue;               // where the hue slider is clicked, along its length
  int excitation, emission;  // typed in (the changed dye's excitation is left as it was)
};
constexpr Dye kNewDye{"Alexa Fluor 594", 0.09, 590, 617};
constexpr Dye kChangedDye{"GFP", 0.6, 0, 511};

TEST_F(DyeEditorJourney, DyesAddedAndChangedAreKeptAndColourTheCompositeAfterARestart) {
  const fs::path user = context_.compose.dyeTableUser;
  ASSERT_FALSE(fs::exists(user));
  const std::string installed = FileText(INSTALLED_DYE_TABLE);
  std::map<std::string, std::string> lines = DyeLines(installed);
  const std::string header = installed.substr(0, installed.find('\n'));
  ASSERT_EQ(lines.size(), 13u);
  ASSERT_EQ(lines.count(kNewDye.name), 0u);

  // A new dye: New... saves it at once with the standard values; its colour and wavelengths
  // set, Save asks, and Yes (the button Return presses) keeps them.
  auto expected = std::make_shared<std::string>();
  auto colours = std::make_shared<std::map<std::string, wxString>>();
  const auto expect = [&, expected](const Dye& dye, const std::string& excitation) {
    (*colours)[dye.name] = ShownColour();
    lines[dye.name] = std::to_string(dye.emission) + "\t" + excitation + "\t" + ColourFields(ShownColour()) + "\t" +
                      dye.name;
    *expected = TableText(header, lines);
    return true;
  };
  EditDyes(Join({NewDye(kNewDye.name),
                 {[&, expected] {
                    lines[kNewDye.name] = std::string("647\t546\t255\t0\t0\t") + kNewDye.name;
                    *expected = TableText(header, lines);
                    return true;
                  },
                  TableReads(expected)},
                 HueAt(kNewDye.hue), TypeWavelength(Editor::kExcitationId, kNewDye.excitation),
                 TypeWavelength(Editor::kEmissionId, kNewDye.emission),
                 {[&] { return expect(kNewDye, std::to_string(kNewDye.excitation)); }, Press(Editor::kSaveId),
                  Box("ids_extrasavedata", BoxAnswer::Return), TableReads(expected)},
                 // An installed dye picked from the list, changed, and kept when Close asks.
                 ChooseWithKeys([] { return EditorControl<wxChoice>(Editor::kListId); }, kChangedDye.name),
                 HueAt(kChangedDye.hue), TypeWavelength(Editor::kEmissionId, kChangedDye.emission),
                 {[&] {
                    const std::string& old = lines[kChangedDye.name];
                    const std::size_t tab = old.find('\t');
                    return expect(kChangedDye, old.substr(tab + 1, old.find('\t', tab + 1) - tab - 1));
                  },
                  Press(wxID_OK), Box("ids_extrasaveit", BoxAnswer::Yes)}}),
           "the dye editor");
  ASSERT_EQ(FileText(user), *expected);
  ASSERT_NE((*colours)[kNewDye.name], compose::ColourComponentsText(0x0000FF)) << "the hue slider did not colour the dye";

  // Opened again, it shows what was kept; a change closed away with No leaves the table as it was.
  EditDyes(Join({{[] { return EditorControl<wxChoice>(Editor::kListId)->FindString(kNewDye.name) != wxNOT_FOUND; }},
                 HueAt(0.8),
                 {Press(wxID_OK), Box("ids_extrasaveit", BoxAnswer::No)}}),
           "the dye editor, a change dropped");
  ASSERT_EQ(FileText(user), *expected) << "No changed the table";

  // Started again: the add form lists both dyes in their colours, and the channels captured
  // in them are saved in those colours.
  StartAgain();
  ASSERT_EQ(FileText(user), *expected);
  frames::CVideoFrame* live = StartCamera();
  ASSERT_NE(live, nullptr);
  FixExposure();
  ASSERT_NE(OpenComposite(), nullptr);
  const Dye* used[] = {&kNewDye, &kChangedDye};
  std::vector<std::vector<Sample>> seen;
  std::vector<std::array<int, 3>> colour;
  for (std::size_t i = 0; i < std::size(used); ++i) {
    SCOPED_TRACE(used[i]->name);
    seen.push_back(LiveBars());
    FormSeen form;
    PickDye(used[i]->name, &form);
    std::vector<wxString> names;
    for (const std::string& name : SortedNames(lines)) names.push_back(wxString::FromUTF8(name));
    EXPECT_EQ(form.dyes, names) << "the form does not list the dyes of the user's table by name";
    EXPECT_EQ(form.selected, (*colours)[used[i]->name]) << "the form shows another colour than the editor kept";
    std::array<int, 3> c{};
    std::istringstream(ColourFields(form.selected)) >> c[0] >> c[1] >> c[2];
    colour.push_back(c);
    ASSERT_TRUE(PumpFor([&] { return RowStates().size() == i + 1 && RowStates()[i] == "*"; }, 10s))
        << "the dye made no waiting channel";
    // The live picture shows the camera's in the dye's colour.
    const std::vector<Sample> tinted = LiveBars();
    for (std::size_t spot = 0; spot < tinted.size(); ++spot)
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(tinted[spot].c[c], seen[i][spot].c[c] * colour[i][static_cast<std::size_t>(c)] / 255, kTolerance)
            << "the live picture at spot " << spot << ", channel " << c;
    ClickControl(Composite::kAddId);
    ASSERT_TRUE(PumpFor([&] { return RowStates().size() == i + 1 && RowStates()[i] == ui::UiText("ids_yes"); }, 10s))
        << "the channel was not captured";
  }
  const fs::path saved = folder_.path() / "dyes.png";
  CloseAndSave(saved);
  const Rgb picture = ReadBack(saved);
  ASSERT_FALSE(picture.Empty());
  // Each sample the sum of both channels' bars, each in its dye's colour.
  for (int row = 0; row < kRows; ++row)
    for (int bar = 0; bar < kBars; ++bar) {
      const int x = BarCentre(picture.width, bar), y = RowAt(picture.height, row);
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (std::size_t i = 0; i < seen.size(); ++i) sum += seen[i][Spot(row, bar)].c[c] * colour[i][static_cast<std::size_t>(c)] / 255;
        EXPECT_NEAR(picture.At(x, y, c), std::min(sum, 255.0), kTolerance)
            << "row " << row << ", bar " << bar << ", channel " << c;
      }
    }
}

// Refusals of the editor as a person meets them: a name one character too long for New...
// and a wavelength typed outside 300..800, each told by a box that names the limit; the
// field gets the focus and its last value back, and the table keeps only what was accepted.
TEST_F(DyeEditorJourney, LongNamesAndWavelengthsOutOfRangeAreRefusedWithTheirLimits) {
  const fs::path user = context_.compose.dyeTableUser;
  ASSERT_FALSE(fs::exists(user));
  const std::string installed = FileText(INSTALLED_DYE_TABLE);
  std::map<std::string, std::string> lines = DyeLines(installed);
  lines["Ruby"] = "647\t546\t255\t0\t0\tRuby";
  const auto expected = std::make_shared<std::string>(TableText(installed.substr(0, installed.find('\n')), lines));
  const auto refusedAndBack = [](int id, int typed, int back) -> Steps {
    const auto field = [id] { return EditorControl<wxSpinCtrl>(id); };
    return {ClickWavelength(id),
            [=] {
              TypeOver(wxString::Format("%d", typed));
              wxUIActionSimulator().Char(WXK_TAB);
              return true;
            },
            AnswerBox(wxTheApp->GetAppDisplayName(), "Please enter an integer between 300 and 800.", BoxAnswer::Return),
            [=] {
              const wxWindow* focus = wxWindow::FindFocus();
              return field()->GetValue() == back && field()->GetTextValue() == wxString::Format("%d", back) && focus &&
                     (focus == field() || focus->GetParent() == field());
            }};
  };
  EditDyes(Join({{ClickWhenSettled([] { return EditorControl<wxWindow>(Editor::kNewId); })},
                 NameTyped(wxString(std::string(201, 'x'))),
                 {AnswerBox(wxTheApp->GetAppDisplayName(), "The name is too long: at most 200 characters.",
                            BoxAnswer::Return)},
                 NameTyped("Ruby"),
                 {[] {
                    auto* list = EditorControl<wxChoice>(Editor::kListId);
                    return !NameForm() && list && list->GetStringSelection() == "Ruby";
                  },
                  TableReads(expected)},
                 refusedAndBack(Editor::kExcitationId, 900, 546), refusedAndBack(Editor::kEmissionId, 250, 647),
                 // A colour changed, then Save clicked straight from a field holding 801.
                 HueAt(0.5),
                 {ClickWavelength(Editor::kExcitationId),
                  [] {
                    TypeOver("801");
                    return true;
                  },
                  [] { return EditorControl<wxSpinCtrl>(Editor::kExcitationId)->GetTextValue() == "801"; },
                  Press(Editor::kSaveId),
                  AnswerBox(wxTheApp->GetAppDisplayName(), "Please enter an integer between 300 and 800.",
                            BoxAnswer::Return),
                  [] { return EditorControl<wxSpinCtrl>(Editor::kExcitationId)->GetValue() == 546; },
                  Press(wxID_OK), Box("ids_extrasaveit", BoxAnswer::No)}}),
           "the dye editor's refusals");
  EXPECT_EQ(FileText(user), *expected) << "a refused name or wavelength reached the table";
}

}  // namespace
}  // namespace lumavist::mainframe
