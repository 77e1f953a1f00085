// A user's journeys with a camera, each followed to the result the user keeps: the main
// frame with its panes on the capture engine and the camera library's simulated camera,
// keys and clicks through the X server of the program's own, the program's own dialogs
// answered on the screen (the toolkit's native file choosers are not driven: the path they
// would give is handed on), the files read back by the program and by outside tools, and
// the program closed and started again on the same settings and camera where something
// must survive. Run under Xvfb.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <wx/aui/auibar.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/listctrl.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/uiaction.h>

#include "camerapane/camera_dialogs.h"
#include "camerapane/camera_flip_dialogs.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/colour_balance_groups.h"
#include "camerapane/exposure_group.h"
#include "camerapane/camera_task_list.h"
#include "capture/capture_state.h"
#include "camera_pane_user.h"
#include "live_program.h"
#include "closing/app_exit.h"
#include "frames/child_frame.h"
#include "frames/playback_frame.h"
#include "frames/ser_frame.h"
#include "lorvan/lorvan.h"
#include "mainframe/dock_state.h"
#include "measure/measurement.h"
#include "measure/panes/measure_panes.h"
#include "measure/settings_key.h"
#include "modal_steps.h"
#include "picture_points.h"
#include "saving/save_dialogs.h"
#include "shell/shell_message.h"
#include "testsupport/program_output.h"
#include "testsupport/scoped_env.h"
#include "testsupport/user_input.h"
#include "ui/message_box.h"
#include "ui/panes.h"
#include "view/value_dialog.h"

namespace lumavist::mainframe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- outside programs ----

// exiftool's numeric tags of a file, by name.
std::map<std::string, std::string> ExifTags(const fs::path& file) {
  std::map<std::string, std::string> tags;
  const auto text = testsupport::OutputOnSuccess({"exiftool", "-n", "-S", file.string()});
  if (!text) return tags;
  std::stringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) tags[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return tags;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- input ----


void KeyOver(const wxWindow& over, int key, int modifiers = wxMOD_NONE) {
  testsupport::PressKeyOver(over, key, modifiers);
}
// Clicks into a text field, selects what it holds and types `text` over it.
void ReplaceText(wxWindow& field, const wxString& text) {
  ClickAt(testsupport::ScreenCentre(field));
  wxUIActionSimulator input;
  input.Char('a', wxMOD_CONTROL);
  input.Text(text.utf8_str());
}

// Where the tool `id` of a tool bar at or below `w` is on the screen.
std::optional<wxPoint> ToolOnABar(wxWindow* w, int id) {
  if (auto* bar = dynamic_cast<wxAuiToolBar*>(w); bar && bar->IsShownOnScreen() && bar->FindTool(id)) {
    const wxRect r = bar->GetToolRect(id);
    if (!r.IsEmpty()) return bar->ClientToScreen(wxPoint(r.x + r.width / 3, r.y + r.height / 2));
  }
  for (wxWindow* child : w->GetChildren())
    if (const std::optional<wxPoint> at = ToolOnABar(child, id)) return at;
  return std::nullopt;
}
std::string ToolsOnBars(wxWindow* w) {
  std::string ids;
  if (auto* bar = dynamic_cast<wxAuiToolBar*>(w))
    for (std::size_t i = 0; i < bar->GetToolCount(); ++i)
      ids += std::to_string(bar->FindToolByIndex(static_cast<int>(i))->GetId()) + " ";
  for (wxWindow* child : w->GetChildren()) ids += ToolsOnBars(child);
  return ids;
}

// ---- the simulated camera's scene in the live frames ----

struct Sample {
  double r = 0, g = 0, b = 0;
};

class LiveJourneys : public LiveProgramTest {
 protected:
  LiveJourneys() : LiveProgramTest("journeys_live_test") {}

  void SetUp() override {
    LiveProgramTest::SetUp();
    fs::create_directories(Home());
    StartProgram();
  }

  fs::path Home() const { return folder_.path() / "home"; }

  std::size_t Pages() const { return frame_->GetClientWindow()->GetPageCount(); }
  // What File > Open Image does with the path chosen in its chooser (the toolkit's native
  // chooser itself is not driven); the window it opened.
  frames::CChildFrame* OpenThroughOpenImage(const fs::path& path) {
    const std::size_t before = Pages();
    frame_->OpenDocument(wxString::FromUTF8(path.string()));
    const bool opened = PumpFor([&] { return Pages() > before; }, 60s);
    EXPECT_TRUE(opened) << path << " did not open";
    Pump();
    return opened ? dynamic_cast<frames::CChildFrame*>(frame_->GetActiveChild()) : nullptr;
  }

  // The program's Save As dialog answered: the folder and name typed, the type picked with
  // the wheel, Save clicked.
  std::vector<std::function<bool()>> SaveAsSteps(const fs::path& path, const wxString& type) {
    return {
        [=] {
          auto* d = Shown<saving::SaveAsDialog>();
          if (!d || !d->IsModal()) return false;
          ReplaceText(*d->FolderPicker()->GetTextCtrl(), wxString::FromUTF8(path.parent_path().string()));
          return true;
        },
        [=] {
          auto* d = Shown<saving::SaveAsDialog>();
          return d->FolderPicker()->GetPath() == wxString::FromUTF8(path.parent_path().string());
        },
        WheelTo([] { return Shown<saving::SaveAsDialog>()->TypeList(); }, type),
        [=] {
          ReplaceText(*Shown<saving::SaveAsDialog>()->NameField(), wxString::FromUTF8(path.filename().string()));
          return true;
        },
        [=] { return Shown<saving::SaveAsDialog>()->NameField()->GetValue() == path.filename().string(); },
        [=] {
          ClickAt(testsupport::ScreenCentre(*Shown<saving::SaveAsDialog>()->FindWindow(wxID_OK)));
          return true;
        },
        [] { return Shown<saving::SaveAsDialog>() == nullptr; },
    };
  }

  // Samples of the live picture at image points, averaged over three new frames.
  std::vector<Sample> LiveSamples(const std::vector<RavekPoint>& points) {
    frames::CVideoFrame* live = Live();
    std::vector<Sample> sum(points.size());
    if (!live) return sum;
    for (int frame = 0; frame < 3; ++frame) {
      const std::uint64_t seen = live->FramesAnnounced();
      EXPECT_TRUE(PumpFor([&] { return live->FramesAnnounced() > seen; }, 30s)) << "the live picture stands still";
      std::vector<std::uint16_t> samples(points.size() * 3);
      std::uint16_t maximum = 0;
      const std::int32_t n = ravek_get_pixel(live->Capture(), points.data(), static_cast<std::int32_t>(points.size()),
                                             samples.data(), &maximum, nullptr);
      EXPECT_EQ(n, static_cast<std::int32_t>(points.size()));
      const double scale = maximum ? 255.0 / maximum : 0;
      for (std::size_t i = 0; i < points.size(); ++i) {
        sum[i].r += samples[3 * i] * scale / 3;
        sum[i].g += samples[3 * i + 1] * scale / 3;
        sum[i].b += samples[3 * i + 2] * scale / 3;
      }
    }
    return sum;
  }
  // Points across the picture: a grid of 5 x 4.
  std::vector<RavekPoint> Grid() const {
    const frames::LiveSize size = Live()->Geometry().video;
    std::vector<RavekPoint> points;
    for (int y = 1; y <= 4; ++y)
      for (int x = 1; x <= 5; ++x) points.push_back({size.width * x / 6, size.height * y / 5});
    return points;
  }

};

// Largest difference between two channels over the samples.
double ChannelSpread(const std::vector<Sample>& s) {
  double spread = 0;
  for (const Sample& p : s) spread = std::max({spread, std::abs(p.r - p.g), std::abs(p.g - p.b), std::abs(p.r - p.b)});
  return spread;
}
double MeanLevel(const std::vector<Sample>& s) {
  double sum = 0;
  for (const Sample& p : s) sum += (p.r + p.g + p.b) / 3;
  return s.empty() ? 0 : sum / static_cast<double>(s.size());
}
// How far the picture's rows run the other way than `before`: the samples of each row of
// the grid compared with those of `before` mirrored; small when mirrored, large when not.
double MirrorDistance(const std::vector<Sample>& now, const std::vector<Sample>& before, bool mirrored) {
  double d = 0;
  for (std::size_t row = 0; row < 4; ++row)
    for (std::size_t x = 0; x < 5; ++x) {
      const Sample& a = now[row * 5 + x];
      const Sample& b = before[row * 5 + (mirrored ? 4 - x : x)];
      d += std::abs(a.g - b.g);
    }
  return d / 20;
}

// Camera settings changed in the Camera pane with clicks are the camera's again after the
// program is closed and started again with the same camera: the pane shows them and the
// live picture has them.
TEST_F(LiveJourneys, CameraSettingsChangedInThePaneAreBackAfterARestart) {
  using Exposure = camerapane::CCameraExposureBaseDlg;
  ASSERT_NE(ClickCamera(), nullptr);
  const std::vector<RavekPoint> grid = Grid();
  std::vector<Sample> previous = LiveSamples(grid);
  ASSERT_GT(ChannelSpread(previous), 40) << "the simulated scene has colours";
  ASSERT_GT(MirrorDistance(previous, previous, true), 10) << "the simulated scene is not symmetric";

  // Each setting as the user makes it, what the pane shows for it, and what it does to the
  // live picture against the picture just before.
  struct Setting {
    const char* what;
    std::function<void()> change;
    std::function<bool()> shown;
    std::function<::testing::AssertionResult(const std::vector<Sample>& before, const std::vector<Sample>& now)> seen;
  };
  int gainSet = -1, saturationSet = -1;
  const Setting settings[] = {
      {"flip horizontal",
       [&] { Click(GroupControl<wxCheckBox>("Flip", camerapane::CCameraFlipDlg::kIdHorizontal)); },
       [&] { return GroupControl<wxCheckBox>("Flip", camerapane::CCameraFlipDlg::kIdHorizontal)->GetValue(); },
       [](const std::vector<Sample>& before, const std::vector<Sample>& now) {
         const double mirrored = MirrorDistance(now, before, true), same = MirrorDistance(now, before, false);
         if (mirrored * 3 < same && same > 30) return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure() << "not mirrored: " << mirrored << " from the mirror, " << same
                                              << " from the picture before";
       }},
      {"auto exposure off, gain up",
       [&] {
         Click(GroupControl<wxCheckBox>("Exposure & Gain", Exposure::kIdAuto));
         ASSERT_TRUE(PumpFor([&] { return !GroupControl<wxCheckBox>("Exposure & Gain", Exposure::kIdAuto)->GetValue(); }, 10s));
         wxSlider* gain = GroupControl<wxSlider>("Exposure & Gain", Exposure::kIdGain);
         ClickSlider(gain, 0.35);
         PumpFor([&] { return gain->GetValue() != gain->GetMin(); }, 10s);
         gainSet = gain->GetValue();
       },
       [&] {
         return !GroupControl<wxCheckBox>("Exposure & Gain", Exposure::kIdAuto)->GetValue() &&
                GroupControl<wxSlider>("Exposure & Gain", Exposure::kIdGain)->GetValue() == gainSet;
       },
       [](const std::vector<Sample>& before, const std::vector<Sample>& now) {
         if (MeanLevel(now) > MeanLevel(before) + 15) return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure() << "no brighter: " << MeanLevel(before) << " -> " << MeanLevel(now);
       }},
      {"saturation down to grey",
       [&] {
         wxSlider* saturation = GroupControl<wxSlider>("Color Adjustment", camerapane::CCameraHSBDlg::kRows[1].slider);
         // A click on the groove takes the keyboard; Home sends the knob to the start.
         ClickSlider(saturation, 0.1);
         KeyOver(*saturation, WXK_HOME);
         PumpFor([&] { return saturation->GetValue() == saturation->GetMin(); }, 10s);
         saturationSet = saturation->GetValue();
       },
       [&] {
         return GroupControl<wxSlider>("Color Adjustment", camerapane::CCameraHSBDlg::kRows[1].slider)->GetValue() ==
                saturationSet;
       },
       [](const std::vector<Sample>&, const std::vector<Sample>& now) {
         if (ChannelSpread(now) < 12) return ::testing::AssertionSuccess();
         return ::testing::AssertionFailure() << "still coloured: channels " << ChannelSpread(now) << " apart";
       }},
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.what);
    s.change();
    ASSERT_TRUE(PumpFor(s.shown, 10s)) << "the pane does not show the change";
    const std::vector<Sample> now = LiveSamples(grid);
    EXPECT_TRUE(s.seen(previous, now));
    previous = now;
  }
  const std::vector<Sample> set = previous;

  // Closed, started again, the same camera clicked.
  Restart();
  ASSERT_NE(ClickCamera(), nullptr);
  const std::vector<Sample> again = LiveSamples(grid);
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.what);
    EXPECT_TRUE(s.shown()) << "the pane lost the setting";
  }
  EXPECT_LT(MirrorDistance(again, set, false), 8) << "the live picture differs from the one before the restart";
  EXPECT_LT(ChannelSpread(again), 12) << "the picture is coloured again";
  EXPECT_LT(std::abs(MeanLevel(again) - MeanLevel(set)), 10) << MeanLevel(set) << " -> " << MeanLevel(again);
}

// A capture saved through Save As as each type is the picture the window showed: the file
// read back by the program (opened through Open Image) and by exiftool has its size, depth
// and resolution, and the scene's colours.
TEST_F(LiveJourneys, ACaptureSavedThroughSaveAsReadsBackAsShown) {
  if (!testsupport::OnPath("exiftool")) GTEST_SKIP() << "needs exiftool";
  frames::CVideoFrame* live = ClickCamera();
  ASSERT_NE(live, nullptr);
  struct Case {
    const char* type;  // the start of the type's entry in Save As
    const char* name;
    const char* bitsTag;  // exiftool's depth, per sample or per pixel
    bool bitsPerPixel;
    const char* resolutionTag;  // exiftool's horizontal resolution, in dots per inch or per metre
    bool perMetre;
  };
  const Case cases[] = {{"TIF", "capture.tif", "BitsPerSample", false, "XResolution", false},
                        {"PNG", "capture.png", "BitDepth", false, "PixelsPerUnitX", true},
                        {"BMP", "capture.bmp", "BitDepth", true, "PixelsPerMeterX", true}};
  const fs::path folder = folder_.path() / "pictures";
  fs::create_directories(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::size_t pages = Pages();
    KeyOver(*live->LiveView(), WXK_F8);
    ASSERT_TRUE(PumpFor([&] { return Pages() == pages + 1 && !live->StillBusy(); }, 60s)) << "F8 opened no picture";
    auto* window = dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild());
    ASSERT_NE(window, nullptr);
    view::ImageViewWindow* shown = window->ImageView();
    // Image > DPI... through the menu's letters, 300 typed into its box and OK.
    ModalSteps dpiSteps({
        [] {
          auto* d = Shown<view::ValueDialog>();
          wxTextCtrl* field = d && d->IsModal() ? FindChild<wxTextCtrl>(d) : nullptr;
          if (!field) return false;
          ReplaceText(*field, "300");
          return true;
        },
        [] { return FindChild<wxTextCtrl>(Shown<view::ValueDialog>())->GetValue() == "300"; },
        [] {
          ClickAt(testsupport::ScreenCentre(*Shown<view::ValueDialog>()->FindWindow(wxID_OK)));
          return true;
        },
        [] { return Shown<view::ValueDialog>() == nullptr; },
    });
    KeyOver(*shown, 'i', wxMOD_ALT);
    Pump();
    wxMilliSleep(200);
    wxUIActionSimulator().Char('d');
    ASSERT_TRUE(PumpFor([&] { return dpiSteps.Done(); }, 60s));
    ASSERT_EQ(dpiSteps.stuckAt, 0u) << "a step of the DPI box never came true";
    const image::PackedDib picture = image::PackedDib::CopyOf(shown->Image().data(), shown->Image().size());
    const image::BitmapInfoHeader header = picture.Header();

    const fs::path path = folder / c.name;
    ModalSteps steps(SaveAsSteps(path, c.type));
    KeyOver(*shown, 's', wxMOD_CONTROL);
    ASSERT_TRUE(PumpFor([&] { return steps.Done(); }, 90s));
    ASSERT_EQ(steps.stuckAt, 0u) << "a step of Save As never came true";
    ASSERT_TRUE(PumpFor([&] { return fs::exists(path) && window->GetTitle().Contains(c.name); }, 30s))
        << "nothing saved at " << path << "; the window is " << window->GetTitle();

    // The program's own reader: the saved window closed (it asks nothing), the file opened
    // as the user opens it.
    window->Close();
    ASSERT_TRUE(PumpFor([&] { return Pages() == pages; }, 20s)) << "the saved picture's window did not close";
    frames::CChildFrame* opened = OpenThroughOpenImage(path);
    ASSERT_NE(opened, nullptr);
    auto* reread = dynamic_cast<frames::CImageFrame*>(opened);
    ASSERT_TRUE(reread && reread->ImageView()) << "the file did not open in an image window";
    const image::PackedDib& back = reread->ImageView()->Image();
    EXPECT_EQ(back.Header().biWidth, header.biWidth);
    EXPECT_EQ(std::abs(back.Header().biHeight), std::abs(header.biHeight));
    EXPECT_EQ(back.Header().biBitCount, header.biBitCount);
    EXPECT_EQ(back.Header().biXPelsPerMeter, header.biXPelsPerMeter);
    // Lossless: every pixel as the capture window held it.
    const int width = header.biWidth, height = std::abs(header.biHeight), bytes = header.biBitCount / 8;
    int differing = 0, coloured = 0;
    for (int y = 0; y < height; y += 7)
      for (int x = 0; x < width; x += 5) {
        const std::uint8_t* a = picture.Pixels() + static_cast<std::size_t>(y) * picture.Stride() + x * bytes;
        const std::uint8_t* b = back.Pixels() + static_cast<std::size_t>(y) * back.Stride() + x * bytes;
        if (std::memcmp(a, b, static_cast<std::size_t>(bytes)) != 0) ++differing;
        if (bytes >= 3 && (std::abs(b[0] - b[1]) > 30 || std::abs(b[1] - b[2]) > 30)) ++coloured;
      }
    EXPECT_EQ(differing, 0) << "pixels changed on the way through the file";
    EXPECT_GT(coloured, 10) << "the scene's colours are gone from the file";

    // An outside reader.
    const std::map<std::string, std::string> tags = ExifTags(path);
    EXPECT_EQ(tags.count("ImageWidth") ? tags.at("ImageWidth") : "", std::to_string(width));
    EXPECT_EQ(tags.count("ImageHeight") ? tags.at("ImageHeight") : "", std::to_string(height));
    const std::string bits = tags.count(c.bitsTag) ? tags.at(c.bitsTag) : "";
    EXPECT_EQ(std::atoi(bits.c_str()), c.bitsPerPixel ? header.biBitCount : header.biBitCount / 3) << bits;
    const std::string resolution = tags.count(c.resolutionTag) ? tags.at(c.resolutionTag) : "";
    EXPECT_NEAR(std::atof(resolution.c_str()), c.perMetre ? 300 / 0.0254 : 300, c.perMetre ? 1.0 : 0.01)
        << c.resolutionTag << " " << resolution << " for the 300 DPI typed";
    reread->Close(true);
    ASSERT_TRUE(PumpFor([&] { return Pages() == pages; }, 20s));
  }
}

// Recordings of a few seconds in each type, started and stopped with the Camera pane's
// Record button and named in the record dialog: the file holds every frame the engine
// counted (read by an outside reader), and the program plays it and steps through it.
TEST_F(LiveJourneys, ARecordingMadeFromThePanePlaysBackFrameByFrame) {
  using Preview = camerapane::CCameraPreviewDlg;
  const bool probe = testsupport::OnPath("ffprobe");
  if (!probe) std::printf("ffprobe is not installed: the outside check of AVI and MP4 is left out\n");
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  struct Case {
    const char* type;
    const char* name;
    const char* extension;
  };
  const Case cases[] = {{"AVI", "run-avi", ".avi"}, {"MP4", "run-mp4", ".mp4"}, {"SER", "run-ser", ".ser"}};
  const fs::path folder = folder_.path() / "recordings";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    frames::CVideoFrame* live = ClickCamera();
    ASSERT_NE(live, nullptr);
    RavekCapture* capture = live->Capture();
    ModalSteps steps({
        [&] {
          auto* d = Shown<wxDialog>("ravek_record_wizard");
          if (!d || !d->IsModal()) return false;
          ReplaceText(*d->FindWindow("folder"), wxString::FromUTF8(folder.string()));
          return true;
        },
        [&] {
          auto* d = Shown<wxDialog>("ravek_record_wizard");
          ReplaceText(*d->FindWindow("name"), c.name);
          return true;
        },
        WheelTo([] { return static_cast<wxChoice*>(Shown<wxDialog>("ravek_record_wizard")->FindWindow("type")); },
                c.type),
        [&] {
          auto* d = Shown<wxDialog>("ravek_record_wizard");
          if (static_cast<wxTextCtrl*>(d->FindWindow("name"))->GetValue() != c.name) return false;
          ClickAt(testsupport::ScreenCentre(*d->FindWindow(wxID_OK)));
          return true;
        },
        [&] { return Shown<wxDialog>("ravek_record_wizard") == nullptr; },
    });
    wxButton* record = GroupControl<wxButton>("Capture & Resolution", Preview::kIdRecord);
    ASSERT_NE(record, nullptr);
    Click(record);
    ASSERT_TRUE(PumpFor([&] { return steps.Done(); }, 60s));
    ASSERT_EQ(steps.stuckAt, 0u) << "a step of the record dialog never came true";
    ASSERT_TRUE(PumpFor([&] { return ravek_fcapturing(capture) != 0; }, 20s)) << "the recording did not start";
    // A few seconds of the camera's 20 frames a second, counted by the engine.
    ASSERT_TRUE(PumpFor([&] { return ravek_get_framecount(capture) >= 40; }, 90s)) << "frames are not written";
    record = GroupControl<wxButton>("Capture & Resolution", Preview::kIdRecord);
    Click(record);
    ASSERT_TRUE(PumpFor([&] { return ravek_fcapturing(capture) == 0; }, 30s)) << "the Record button did not stop it";
    const std::int32_t written = ravek_get_framecount(capture);
    const fs::path path = folder / (std::string(c.name) + c.extension);
    ASSERT_TRUE(fs::exists(path)) << path;
    const frames::LiveSize size = live->Geometry().video;

    // Outside readers: FFmpeg's for the video containers, the SER layout for SER.
    if (std::string(c.extension) == ".ser") {
      const std::string bytes = ReadText(path);
      ASSERT_GE(bytes.size(), 178u);
      const auto field = [&](std::size_t at) {
        std::int32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
      };
      EXPECT_EQ(bytes.substr(0, 14), "LUCAM-RECORDER");
      EXPECT_EQ(field(26), size.width);
      EXPECT_EQ(field(30), size.height);
      EXPECT_EQ(field(38), written) << "frames in the header";
      const std::int64_t frameBytes = static_cast<std::int64_t>(size.width) * size.height * 3 * ((field(34) + 7) / 8);
      EXPECT_GE(static_cast<std::int64_t>(bytes.size()), 178 + frameBytes * written);
    } else if (probe) {
      const auto text = testsupport::OutputOnSuccess({"ffprobe", "-v", "error", "-count_frames", "-select_streams",
                                                      "v:0", "-show_entries", "stream=width,height,nb_read_frames",
                                                      "-of", "default=nw=1", path.string()});
      ASSERT_TRUE(text) << "ffprobe cannot read " << path;
      EXPECT_NE(text->find("width=" + std::to_string(size.width)), std::string::npos) << *text;
      EXPECT_NE(text->find("height=" + std::to_string(size.height)), std::string::npos) << *text;
      EXPECT_NE(text->find("nb_read_frames=" + std::to_string(written) + "\n"), std::string::npos)
          << *text << " against " << written << " written";
    }

    // The camera window closed, the recording opened with Open Image: it plays, pauses and
    // steps one frame a click.
    live->Close(true);
    ASSERT_TRUE(PumpFor([&] { return Live() == nullptr && Pages() == 0; }));
    boxes.clear();
    frames::CChildFrame* opened = OpenThroughOpenImage(path);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    if (auto* ser = dynamic_cast<frames::CSerFrame*>(opened)) {
      // A SER sequence opens in its own window, a frame at a time: the seek bar clicked and
      // stepped with the arrow keys.
      EXPECT_EQ(ser->FrameCount(), written);
      wxSlider* seek = ser->SeekBar();
      ASSERT_TRUE(seek && seek->IsShownOnScreen());
      ClickSlider(seek, 0.02);
      KeyOver(*seek, WXK_HOME);
      ASSERT_TRUE(PumpFor([&] { return ser->FrameIndex() == 0; }, 10s)) << "Home did not show the first frame";
      for (int i = 1; i <= 3; ++i) {
        KeyOver(*seek, WXK_RIGHT);
        EXPECT_TRUE(PumpFor([&] { return ser->FrameIndex() == i; }, 10s)) << "at frame " << ser->FrameIndex();
      }
      ser->Close(true);
      ASSERT_TRUE(PumpFor([&] { return Pages() == 0; }));
      continue;
    }
    auto* playback = dynamic_cast<frames::CPlaybackFrame*>(Live());
    ASSERT_NE(playback, nullptr) << "the recording did not open in a playback window";
    ASSERT_TRUE(PumpFor([&] { return playback->FramesAnnounced() >= 3; }, 30s)) << "the recording does not play";
    const std::int64_t duration = ravek_get_seek(playback->Capture());
    EXPECT_GT(duration, 0);
    wxWindow* pause = playback->FindWindow(frames::kCmdPlayPause);
    wxWindow* step = playback->FindWindow(frames::kCmdPlaybackStepOne);
    ASSERT_TRUE(pause && step);
    Click(pause);
    ASSERT_TRUE(PumpFor([&] { return playback->SessionState() != RAVEK_STATE_RUNNING; }, 10s)) << "Pause did not pause";
    // On a slow machine the pause may land on the last frames: back to the start with the seek
    // bar, as a person would before stepping.
    wxSlider* seek = playback->SeekBar();
    ASSERT_TRUE(seek && seek->IsShownOnScreen());
    ClickSlider(seek, 0.02);
    KeyOver(*seek, WXK_HOME);
    ASSERT_TRUE(PumpFor([&] { return ravek_get_pos(playback->Capture()) < duration / 10; }, 10s))
        << "Home on the seek bar did not go back to the start";
    for (int i = 0; i < 3; ++i) {
      const std::int64_t at = ravek_get_pos(playback->Capture());
      const std::uint64_t frames = playback->FramesAnnounced();
      Click(step);
      EXPECT_TRUE(PumpFor([&] { return playback->FramesAnnounced() == frames + 1; }, 10s)) << "a step showed no frame";
      EXPECT_GT(ravek_get_pos(playback->Capture()), at) << "the step did not move on";
      EXPECT_LT(ravek_get_pos(playback->Capture()), at + duration / 10) << "the step went more than a frame";
    }
    playback->Close(true);
    ASSERT_TRUE(PumpFor([&] { return Live() == nullptr && Pages() == 0; }));
  }
}

// Lines drawn on a capture with the mouse, saved through Save As, the program closed and
// started again and the file opened: the objects and the values of the measurement list
// are back, and the list's CSV export written through its chooser holds them.
TEST_F(LiveJourneys, MeasurementsDrawnOnACaptureAreBackAfterARestartAndInTheExport) {
  constexpr int kCmdLineTool = 31017;
  frames::CVideoFrame* live = ClickCamera();
  ASSERT_NE(live, nullptr);
  KeyOver(*live->LiveView(), WXK_F8);
  ASSERT_TRUE(PumpFor([&] { return Pages() == 2 && !live->StillBusy(); }, 60s)) << "F8 opened no picture";
  auto* window = dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild());
  ASSERT_NE(window, nullptr);
  live->Close(true);
  ASSERT_TRUE(PumpFor([&] { return Live() == nullptr; }));
  view::ImageViewWindow* v = window->ImageView();
  ASSERT_TRUE(PumpFor([&] { return frame_->GetActiveChild() == window; }));

  // Image points, clicked where the view shows them.
  const auto clickImage = [&](view::ImageViewWindow* view, int x, int y) {
    ClickAt(PictureOnScreen(*view, x, y));
    Pump();
  };
  struct Drawing {
    int tool;
    wxPoint from, to;
  };
  const Drawing drawings[] = {{kCmdLineTool, {40, 60}, {300, 200}}, {kCmdLineTool, {100, 300}, {400, 450}}};
  for (const Drawing& d : drawings) {
    const std::optional<wxPoint> tool = ToolOnABar(frame_, d.tool);
    ASSERT_TRUE(tool) << "no tool " << d.tool << " on the main window's bars; there are " << ToolsOnBars(frame_);
    ClickAt(*tool);
    Pump();
    ASSERT_TRUE(PumpFor([&] { return FrameCommandEnabled(frame_, d.tool); }, 5s));
    clickImage(v, d.from.x, d.from.y);
    clickImage(v, d.to.x, d.to.y);
  }
  ASSERT_EQ(v->Measurements().CountObjects(), 2) << "the clicks drew no objects";
  measure::MeasurementPane* list = panes_.MeasurementPane();
  ASSERT_NE(list, nullptr);
  const auto rows = [&] {
    std::vector<wxString> out;
    wxListCtrl* l = list->List();
    for (long i = 0; i < l->GetItemCount(); ++i) {
      wxString row;
      for (int c = 0; c < l->GetColumnCount(); ++c) row += l->GetItemText(i, c) + "|";
      out.push_back(row);
    }
    return out;
  };
  ASSERT_TRUE(PumpFor([&] { return rows().size() >= 2; }, 10s)) << "the measurement list shows no rows";
  const std::vector<wxString> drawn = rows();

  const fs::path path = folder_.path() / "measured.tif";
  ModalSteps steps(SaveAsSteps(path, "TIF"));
  KeyOver(*v, 's', wxMOD_CONTROL);
  ASSERT_TRUE(PumpFor([&] { return steps.Done(); }, 90s));
  ASSERT_EQ(steps.stuckAt, 0u) << "a step of Save As never came true";
  ASSERT_TRUE(PumpFor([&] { return fs::exists(path); }, 30s));

  Restart();
  auto* reopened = dynamic_cast<frames::CImageFrame*>(OpenThroughOpenImage(path));
  ASSERT_TRUE(reopened && reopened->ImageView());
  EXPECT_EQ(reopened->ImageView()->Measurements().CountObjects(), 2) << "the objects did not come back";
  list = panes_.MeasurementPane();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(PumpFor([&] { return rows().size() >= 2; }, 10s));
  EXPECT_EQ(rows(), drawn) << "the measurement list shows other values";

  // Export CSV, as the list's tool sends it (the toolkit's tool bar tells no tool's place),
  // to the path its chooser would give (the toolkit's native chooser is not driven).
  const fs::path csv = folder_.path() / "measured.csv";
  list->askPath = [&](bool) { return std::optional<wxString>(wxString::FromUTF8(csv.string())); };
  list->RunCommand(measure::kCmdExportCsv);
  ASSERT_TRUE(PumpFor([&] { return fs::exists(csv) && fs::file_size(csv) > 0; }, 20s)) << "nothing exported";
  const std::string text = ReadText(csv);
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line != "\r") lines.push_back(line);
  ASSERT_GE(lines.size(), 3u) << text;
  // Every value the list shows for an object is in the file.
  for (std::size_t r = 0; r < 2; ++r) {
    wxStringTokenizer cells(drawn[r], "|");
    while (cells.HasMoreTokens()) {
      const wxString cell = cells.GetNextToken();
      if (cell.empty()) continue;
      EXPECT_NE(text.find(cell.utf8_string()), std::string::npos) << "\"" << cell << "\" of row " << r << " is not in\n"
                                                                  << text;
    }
  }
}

}  // namespace
}  // namespace lumavist::mainframe
