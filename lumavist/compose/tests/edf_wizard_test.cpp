// Focus stacking of open images and files on screen: the wizard's pages (what they show of
// the profile, where Next and Back lead, what Finish stores), and the progress dialog's run
// over images and files of the synthetic focus series: the result it hands over, cancel,
// and a damaged or mismatched file named in the failure. Run under Xvfb.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "compose/edf_files.h"
#include "compose/edf_progress_dialog.h"
#include "compose/edf_registration.h"
#include "compose/edf_wizard.h"
#include "edf_series.h"
#include "quessel/quessel.h"
#include "test_support.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wait.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::compose {
namespace {

using edf::Method;
using edf::Registration;

// The header is filled in before NewPackedDib, which lays out the picture from it. The resolution
// is cut to a whole number and goes to both axes; the default 0 means the picture states none.
image::PackedDib ToPacked(const cv::Mat& bgr, double pixelsPerMetre = 0) {
  image::BitmapInfoHeader header;
  header.biWidth = bgr.cols;
  header.biHeight = bgr.rows;
  header.biBitCount = 24;
  header.biXPelsPerMeter = header.biYPelsPerMeter = static_cast<std::int32_t>(pixelsPerMetre);
  image::PackedDib dib = image::NewPackedDib(header);
  edf::ToDib24(bgr, dib.Pixels());
  return dib;
}

// wx is started once for the suite, while each test starts and stops an engine of its own. Message
// boxes do not appear: the hook records the request in boxes_ and answers wxOK, so a modal box
// cannot block the run.
class EdfWindows : public settings_test::ProfileTest {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("edf_wizard_test"));
    testsupport::FailOnWxAssert();
  }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  void SetUp() override {
    ProfileTest::SetUp();
    engine_.Start();
  }
  void TearDown() override {
    engine_.Stop();
    ProfileTest::TearDown();
  }

  // Offers the frames of the series as open images titled "f0", "f1", ...
  std::vector<edf::OfferedImage> Offer(const std::vector<image::PackedDib>& images, double resolution = 2000) {
    // The entries point into images: pixels at its rows, identity at the vector's element. The
    // caller therefore keeps the vector alive and unresized for as long as the offers, or a sheet
    // or run made from them, are in use. The resolution is the argument, not the one in the
    // picture's header.
    std::vector<edf::OfferedImage> offered;
    for (std::size_t i = 0; i < images.size(); ++i) {
      const image::BitmapInfoHeader h = images[i].Header();
      edf::OfferedImage o;
      o.title = wxString::Format("f%zu", i);
      o.pixels = images[i].Pixels();
      o.width = h.biWidth;
      o.height = h.biHeight;
      o.resolution = resolution;
      o.identity = &images[i];
      std::memcpy(o.header.data(), images[i].data(), 40);
      offered.push_back(o);
    }
    return offered;
  }
  // SetValue changes the button without sending an event, so the click's event is built and
  // processed here. Without it the page's handlers would not run and, for example, the angle
  // slider would keep its old state.
  static void Select(wxRadioButton* r) {
    r->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, r->GetId());
    e.SetEventObject(r);
    r->GetEventHandler()->ProcessEvent(e);
  }
  static void Choose(wxChoice* c, int line) {
    c->SetSelection(line);
    wxCommandEvent e(wxEVT_CHOICE, c->GetId());
    e.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(e);
  }
  static void Slide(wxSlider* s, int value) {
    s->SetValue(value);
    wxCommandEvent e(wxEVT_SLIDER, s->GetId());
    e.SetEventObject(s);
    e.SetInt(value);
    s->GetEventHandler()->ProcessEvent(e);
  }

  // Runs a job on the engine directly: the fused image the dialog must hand over.
  cv::Mat EngineResult(const std::vector<cv::Mat>& frames, std::int32_t mode, const edf::Params& params) {
    std::vector<std::vector<std::uint8_t>> dibs;
    std::vector<std::uint8_t> out;
    // The job writes its picture into out, so the buffers must live until it has ended; the wait
    // below sees to that before out is read.
    EdfImagesJob job = edf_test::ImagesJob(frames, dibs, out, mode, params);
    // 1 stands for still running: the callback stores 0 or a negative code, so the wait ends on
    // the first such store. It is atomic so that the callback may come from another thread than
    // the one waiting.
    std::atomic<int> final{1};
    job.callback = [&](void* first, std::uint32_t, std::uint32_t, std::uint64_t, std::int32_t code) -> void* {
      // A negative code ends the run as a failure. Code 0 counts as the end only with a non-null
      // first argument; 0 with null, and positive codes, are passed over as the job goes on.
      if (code < 0 || (code == 0 && first)) final = code;
      return nullptr;
    };
    EXPECT_TRUE(engine_.PostImages(std::move(job)));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return final.load() != 1; }));
    EXPECT_EQ(final.load(), 0);
    // out is destroyed on return, so the clone gives the result pixels of its own.
    return edf::FromDib24(out.data(), frames.front().cols, frames.front().rows).clone();
  }

  // Runs the progress dialog modally; `during` is called on the user-interface thread
  // once the job was posted.
  struct Outcome {
    image::PackedDib result;
    double resolution = -1;
    // The starting values show which callback ran: failure stays 1 and result stays empty unless
    // the dialog calls the matching one.
    std::int32_t failure = 1;
    wxString path;
    int returned = 0;
  };
  // Both callbacks write into the local o by reference, which holds because the dialog lives and
  // ends inside this function. With no engine given, the fixture's own is used.
  Outcome RunProgress(EdfRun run, std::function<void(CEDFProgessDlg&)> during = {}, EdfEngine* engine = nullptr) {
    Outcome o;
    EdfRunOutcome outcome;
    outcome.result = [&o](image::PackedDib r, double resolution) {
      o.result = std::move(r);
      o.resolution = resolution;
    };
    outcome.failure = [&o](std::int32_t code, const wxString& path) {
      o.failure = code;
      o.path = path;
    };
    CEDFProgessDlg dialog(nullptr, engine ? *engine : engine_, std::move(run), std::move(outcome));
    if (during) wxTheApp->CallAfter([&] { during(dialog); });
    o.returned = dialog.ShowModal();
    return o;
  }

  EdfEngine engine_;
  std::vector<ui::MessageBoxRequest> boxes_;
  ui::ScopedMessageBoxHook hook_{[this](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r);
    return wxOK;
  }};
};

TEST_F(EdfWindows, SelectionPageChoosesInOrderAndRefusesAnotherSize) {
  std::vector<image::PackedDib> images;
  for (int i = 0; i < 3; ++i) images.push_back(ToPacked(cv::Mat(24, 32, CV_8UC3, cv::Scalar(i, 2 * i, 3 * i))));
  images.push_back(ToPacked(cv::Mat(24, 30, CV_8UC3, cv::Scalar(9, 9, 9))));
  CEdfPropertySheet sheet(nullptr, profile_, EdfSource::OpenImages, Offer(images));
  CEDFSelectPage* page = sheet.SelectPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(sheet.FirstPage(), page);
  EXPECT_EQ(page->OpenList()->GetCount(), 4u);
  EXPECT_FALSE(page->FindWindow(kIdEdfAdd)->IsEnabled());  // nothing selected in "Open:"
  EXPECT_FALSE(page->FindWindow(kIdEdfDelete)->IsEnabled());
  EXPECT_FALSE(page->FindWindow(kIdEdfClear)->IsEnabled());
  // f1 first, then Add all: f1, f0, f2; f3 has another size and stops the adding with a box.
  page->OpenList()->SetSelection(1);
  page->AddSelected();
  EXPECT_FALSE(page->CanLeave());
  // f1 is already chosen and is not taken a second time.
  page->AddAll();
  ASSERT_EQ(page->SelectedList()->GetCount(), 3u);
  EXPECT_EQ(page->SelectedList()->GetString(0), "f1");
  EXPECT_EQ(page->SelectedList()->GetString(1), "f0");
  EXPECT_EQ(page->SelectedList()->GetString(2), "f2");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, wxString::Format(ui::UiText("ids_imagesizenotsame"), "f3"));
  EXPECT_EQ(boxes_[0].style & wxICON_INFORMATION, 0);  // Add all: no icon
  EXPECT_TRUE(page->CanLeave());
  EXPECT_TRUE(page->FindWindow(kIdEdfClear)->IsEnabled());
  // Delete the middle line; the order of the rest stays.
  page->SelectedList()->SetSelection(1);
  page->DeleteSelected();
  ASSERT_EQ(page->SelectedList()->GetCount(), 2u);
  EXPECT_EQ(page->SelectedList()->GetString(1), "f2");
  const std::vector<edf::OfferedImage> chosen = sheet.ChosenImages();
  ASSERT_EQ(chosen.size(), 2u);
  // Pointers are compared, not colours: the choice refers to the offered pixels themselves. With
  // f0 deleted, f1 and f2 remain, which are images 1 and 2.
  EXPECT_EQ(chosen[0].pixels, images[1].Pixels());
  EXPECT_EQ(chosen[1].pixels, images[2].Pixels());
  EXPECT_EQ(sheet.SharedResolution(), 2000);
  page->ClearChosen();
  EXPECT_FALSE(page->CanLeave());
  EXPECT_EQ(page->SelectedList()->GetCount(), 0u);
}

// Walks the wizard forwards and back inside its modal loop, collecting pages and values on the
// way, and compares them after Run has returned.
TEST_F(EdfWindows, PagesShowTheProfileAndFinishStoresTheirChoices) {
  profile_.WriteInt("Edf", "Method", 1);
  // This is the one pyramid value put into the profile. The other two of method 0 fall back to 125
  // and 93, and the three of method 1 to 107, 125 and 93.
  profile_.WriteInt("EdfPyd", "Brightness0", 50);
  profile_.WriteInt("EdfAlign", "MaxAngleP", 300);  // out of range: 1.0 degree
  profile_.WriteInt("EdfAlign", "AutoAlign", 2);    // rotation: the angle slider is enabled
  std::vector<image::PackedDib> images;
  for (int i = 0; i < 2; ++i) images.push_back(ToPacked(cv::Mat(16, 16, CV_8UC3, cv::Scalar(i, 0, 0))));
  CEdfPropertySheet sheet(nullptr, profile_, EdfSource::OpenImages, Offer(images));
  EXPECT_EQ(sheet.MethodPage()->Selected(), 1);
  // Select, weighted, matched focus measure.
  EXPECT_EQ(sheet.MethodPage()->Combo()->GetCount(), 3u);
  EXPECT_EQ(sheet.AlignPage()->AngleValue()->GetLabel(), "1.0" + ui::UiText("ids_anglesym1"));
  // By the conversion (9 x position - 809) / 10, position 101 gives 100 / 10 = 10 tenths, the 1.0
  // degree of the label.
  EXPECT_EQ(sheet.AlignPage()->AngleSlider()->GetValue(), 101);
  EXPECT_TRUE(sheet.AlignPage()->AngleSlider()->IsEnabled());
  EXPECT_TRUE(sheet.AlignPage()->Radio(Registration::ShiftScaleRotation)->GetValue());

  std::vector<wxWizardPage*> seen;
  std::vector<edf::PyramidValues> shown;
  // Run blocks in a modal loop, so the steps are queued beforehand and run inside it.
  wxTheApp->CallAfter([&] {
    sheet.SelectPage()->AddAll();
    sheet.PressNext();
    seen.push_back(sheet.GetCurrentPage());  // the method page (method 1)
    sheet.PressNext();
    seen.push_back(sheet.GetCurrentPage());
    shown.push_back(sheet.PydPage()->Values());  // method 1 from an empty profile
    sheet.PydPage()->Defaults();
    shown.push_back(sheet.PydPage()->Values());
    // Going back is also leaving: the values of method 1 are stored here, before the method
    // changes, under keys ending in 1.
    sheet.PressBack();
    Choose(sheet.MethodPage()->Combo(), 0);
    sheet.PressNext();
    shown.push_back(sheet.PydPage()->Values());  // reloaded for method 0
    Slide(sheet.PydPage()->Slider(2), 222);
    EXPECT_EQ(sheet.PydPage()->ValueText(2)->GetLabel(), "222");
    sheet.PressBack();
    sheet.PressNext();
    shown.push_back(sheet.PydPage()->Values());  // the same method: the positions stay
    sheet.PressNext();
    seen.push_back(sheet.GetCurrentPage());
    EXPECT_TRUE(sheet.AlignPage()->Radio(Registration::ShiftScaleRotation)->IsEnabled());
    Select(sheet.AlignPage()->Radio(Registration::ShiftScale));
    EXPECT_FALSE(sheet.AlignPage()->AngleSlider()->IsEnabled());
    sheet.PressNext();  // Finish
    // A Finish that was refused would leave the modal loop running for good; ending it with cancel
    // makes Run return false and the assertion below fail instead.
    if (sheet.IsModal()) sheet.EndModal(wxID_CANCEL);
  });
  ASSERT_TRUE(sheet.Run());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], sheet.MethodPage());
  EXPECT_EQ(seen[1], sheet.PydPage());
  EXPECT_EQ(seen[2], sheet.AlignPage());
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], (edf::PyramidValues{107, 125, 93}));
  EXPECT_EQ(shown[1], (edf::PyramidValues{110, 150, 90}));
  EXPECT_EQ(shown[2], (edf::PyramidValues{50, 125, 93}));
  EXPECT_EQ(shown[3], (edf::PyramidValues{50, 125, 222}));
  EXPECT_EQ(sheet.Method(), 0);
  // The last value is the angle in tenths of a degree; a registration by shift and scale has none,
  // so it is 0 although the profile still holds an angle.
  EXPECT_EQ(sheet.Parameters(), (edf::Params{50, 125, 222, 0, 0, 0}));
  // The method is in the low byte and the registration starts at bit 8: 0 | (1 << 8) = 256.
  EXPECT_EQ(sheet.ModeWord(), 0 | (1 << 8));
  EXPECT_EQ(profile_.GetInt("Edf", "Method", -1), 0);
  EXPECT_EQ(profile_.GetInt("EdfPyd", "Background0", -1), 222);
  EXPECT_EQ(profile_.GetInt("EdfPyd", "Brightness1", -1), 110);  // stored when the page was left for method 1
  EXPECT_EQ(profile_.GetInt("EdfAlign", "AutoAlign", -1), 1);
  EXPECT_EQ(profile_.GetInt("EdfAlign", "MaxAngleP", -1), 300) << "only a rotation stores the angle";
}

TEST_F(EdfWindows, WizardChoicesReachTheEngine) {
  // A series that drifts, turns and magnifies: only a registration with rotation, or the
  // matched method's own matching, lays it on one frame.
  const cv::Size size(96 * 4, 128);
  const double turns[] = {0.0, 1.2, -0.6, 0.8};
  const double scales[] = {1.0, 1.015, 0.99, 1.0};
  std::vector<cv::Matx23d> moves;
  // Frame k is scaled and turned by its table entries and shifted by (1.5k, -1) pixels: frame 2 by
  // 0.99, -0.6 degrees and (3, -1). ToMatrix is given radians, hence the factor pi / 180.
  for (std::size_t k = 0; k < 4; ++k)
    moves.push_back(edf::ToMatrix({scales[k], turns[k] * CV_PI / 180, {1.5 * static_cast<double>(k), -1.0}}, size));
  const edf_test::Series s = edf_test::MakeSeries(4, size.height, 1.5, moves);
  std::vector<image::PackedDib> images;
  for (const cv::Mat& f : s.frames) images.push_back(ToPacked(f));

  struct Case {
    const char* name;
    int method;                // the combo line
    Registration registration;  // the radio button (methods 0 and 1)
    bool autoReference;         // the check box (method 2)
    std::int32_t mode;
    edf::Params params;
    std::size_t onFrame;  // the frame the result lies on
  };
  // onFrame picks the move for the picture comparison: the registered run is compared on the last
  // frame, 3, the matched one on the first, 0. The angle 28 is 2.8 degrees in tenths, and 2 << 8
  // with the method added gives the modes 512 and 514.
  const Case cases[] = {
      {"select with rotation", 0, Registration::ShiftScaleRotation, false,
       0 | (2 << 8), {107, 125, 93, 0, 0, 28}, 3},
      {"matched focus measure", 2, Registration::None, false, 2 | (2 << 8), {0, 0, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each case, because Finish in the case before may have stored other
    // choices.
    profile_.WriteInt("EdfAlign", "AutoAlign", 2);
    profile_.WriteInt("EdfAlign", "MaxAngleP", 121);  // (9 x 121 - 809) / 10: 2.8 degrees
    CEdfPropertySheet sheet(nullptr, profile_, EdfSource::OpenImages, Offer(images));
    wxTheApp->CallAfter([&] {
      sheet.SelectPage()->AddAll();
      sheet.PressNext();
      Choose(sheet.MethodPage()->Combo(), c.method);
      sheet.PressNext();
      // Method 2 leads to the focus measure page, which is the last one, so Finish comes one page
      // earlier than on the way over the pyramid and alignment pages.
      if (c.method == 2) {
        EXPECT_EQ(sheet.GetCurrentPage(), sheet.FmPage());
        sheet.FmPage()->AutoReference()->SetValue(c.autoReference);
      } else {
        sheet.PydPage()->SetValues({107, 125, 93});
        sheet.PressNext();
        Select(sheet.AlignPage()->Radio(c.registration));
      }
      sheet.PressNext();  // Finish
      if (sheet.IsModal()) sheet.EndModal(wxID_CANCEL);
    });
    ASSERT_TRUE(sheet.Run());
    EXPECT_EQ(sheet.ModeWord(), c.mode);
    EXPECT_EQ(sheet.Parameters(), c.params);
    EdfRun run;
    run.mode = sheet.ModeWord();
    run.params = sheet.Parameters();
    run.images = sheet.ChosenImages();
    const Outcome o = RunProgress(std::move(run));
    ASSERT_TRUE(o.result);
    const image::BitmapInfoHeader h = o.result.Header();
    const cv::Mat fused = edf::FromDib24(o.result.Pixels(), h.biWidth, h.biHeight);
    // The largest difference over all bytes must be 0: the dialog may not change a pixel against a
    // direct run of the same job.
    EXPECT_EQ(cv::norm(fused, EngineResult(s.frames, c.mode, c.params), cv::NORM_INF), 0);
    // The result lies on its frame: the smoothed pictures agree away from the borders.
    cv::Mat scene, a, b, diff;
    cv::warpAffine(s.sharp, scene, moves[c.onFrame], size, cv::INTER_LINEAR, cv::BORDER_REFLECT);
    // Blurring both pictures with sigma 2 takes out fine detail that fusion need not restore
    // exactly, so the comparison measures position rather than sharpness.
    cv::GaussianBlur(fused, a, cv::Size(0, 0), 2.0);
    cv::GaussianBlur(scene, b, cv::Size(0, 0), 2.0);
    // 20 pixels are cut from each side, where moved frames lack picture content: 384 x 128 leaves
    // 344 x 88.
    const cv::Rect inner(20, 20, size.width - 40, size.height - 40);
    cv::absdiff(a(inner), b(inner), diff);
    EXPECT_LT(cv::mean(diff)[0], 6.0);
  }
}

TEST_F(EdfWindows, SelectionPageKeepsNextUnavailableBelowTwoImages) {
  std::vector<image::PackedDib> images;
  for (int i = 0; i < 2; ++i) images.push_back(ToPacked(cv::Mat(16, 16, CV_8UC3, cv::Scalar(i, 0, 0))));
  CEdfPropertySheet sheet(nullptr, profile_, EdfSource::OpenImages, Offer(images));
  // Starts as true so that the test fails if the queued steps never run.
  bool nextEnabled = true;
  wxWizardPage* after = nullptr;
  wxTheApp->CallAfter([&] {
    sheet.SelectPage()->OpenList()->SetSelection(0);
    sheet.SelectPage()->AddSelected();
    nextEnabled = sheet.FindWindow(wxID_FORWARD)->IsEnabled();
    // Even a Next that reaches the wizard is refused.
    wxWizardEvent changing(wxEVT_WIZARD_PAGE_CHANGING, sheet.GetId(), true, sheet.SelectPage());
    // The button is disabled, so the wizard's own event is sent by hand to reach the check behind
    // it. It is handled before the call returns, so the veto can be read at once.
    sheet.ProcessWindowEvent(changing);
    EXPECT_FALSE(changing.IsAllowed());
    after = sheet.GetCurrentPage();
    sheet.EndModal(wxID_CANCEL);
  });
  EXPECT_FALSE(sheet.Run());
  EXPECT_FALSE(nextEnabled);
  EXPECT_EQ(after, sheet.SelectPage());
}

TEST_F(EdfWindows, ProgressDialogHandsOverTheEngineResult) {
  const edf_test::Series s = edf_test::MakeSeries(4, 96, 1.5);
  std::vector<image::PackedDib> images;
  for (const cv::Mat& f : s.frames) images.push_back(ToPacked(f, 2000));
  const edf::Params params{107, 125, 93, 0, 0, 0};
  const std::int32_t mode = edf::ModeWord(Method::Weighted, Registration::None);
  EdfRun run;
  run.mode = mode;
  run.params = params;
  run.images = Offer(images);
  run.resolution = 2000;
  const Outcome o = RunProgress(std::move(run));
  EXPECT_EQ(o.returned, wxID_OK);
  EXPECT_EQ(o.failure, 1);
  ASSERT_TRUE(o.result);
  EXPECT_EQ(o.resolution, 2000);
  const image::BitmapInfoHeader h = o.result.Header();
  EXPECT_EQ(h.biWidth, s.sharp.cols);
  EXPECT_EQ(h.biHeight, s.sharp.rows);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biXPelsPerMeter, 2000);  // the first image's header
  const cv::Mat expected = EngineResult(s.frames, mode, params);
  EXPECT_EQ(cv::norm(edf::FromDib24(o.result.Pixels(), h.biWidth, h.biHeight), expected, cv::NORM_INF), 0);
}

TEST_F(EdfWindows, CancelEndsTheJobAndHandsNothingOver) {
  cv::Mat scene(256, 256, CV_8UC3);
  cv::RNG(5).fill(scene, cv::RNG::UNIFORM, 0, 256);
  std::vector<image::PackedDib> images;
  images.push_back(ToPacked(scene));
  EdfRun run;
  run.mode = edf::ModeWord(Method::Select, Registration::None);
  run.params = edf::kPyramidDefaults;
  // The same image 400 times: long enough that Cancel lands in the middle.
  const std::vector<edf::OfferedImage> one = Offer(images);
  // The 400 entries are copies of one offer and share its pixels, so the long job needs memory for
  // a single input picture.
  run.images.assign(400, one.front());
  int cancelledAt = -1;
  const Outcome o = RunProgress(std::move(run), [&](CEDFProgessDlg& dialog) {
    auto* timer = new wxTimer();
    timer->Bind(wxEVT_TIMER, [&dialog, &cancelledAt, timer](wxTimerEvent&) {
      if (dialog.Position() < 25) return;
      // Stopped first, so that no further tick can cancel again.
      timer->Stop();
      cancelledAt = dialog.Position();
      dialog.Cancel();
      // Deletion waits until this handler has returned, because the timer that sends the event
      // must not go away while the event is being processed.
      timer->CallAfter([timer] { delete timer; });
    });
    timer->Start(5);
  });
  EXPECT_EQ(o.returned, wxID_CANCEL);
  EXPECT_GE(cancelledAt, 25);
  // Below 100 means that the job had not finished, so the cancel did cut it short.
  EXPECT_LT(cancelledAt, 100);
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.failure, 1);  // the user's own cancel is no failure to report
  // The engine is idle again: the next job runs at once.
  const edf_test::Series s = edf_test::MakeSeries(2, 64, 1.0);
  EXPECT_EQ(EngineResult(s.frames, edf::ModeWord(Method::Select, Registration::None), edf::kPyramidDefaults).cols,
            s.sharp.cols);
}

TEST_F(EdfWindows, FilesRunReadsThroughTheImageLibraryAndNamesAFaultyFile) {
  testsupport::TempDir folder("edf-files");
  const edf_test::Series s = edf_test::MakeSeries(3, 64, 1.5);
  std::vector<std::filesystem::path> good;
  const auto save = [](const std::filesystem::path& path, const image::PackedDib& dib) {
    QuesselOptions options{};
    ASSERT_NE(Quessel_Save(path.c_str(), dib.data(), &options), 0) << path;
  };
  // Each frame in another format the library reads.
  const char* names[] = {"a.png", "b.tif", "c.bmp"};
  // The three files must give back their pixels without loss, since the fused result is later
  // compared byte for byte with a run on the frames in memory.
  for (std::size_t i = 0; i < 3; ++i) {
    good.push_back(folder.path() / names[i]);
    save(good.back(), ToPacked(s.frames[i]));
  }
  // A damaged file: the first half of a PNG; and a picture of another size.
  const std::filesystem::path damaged = folder.path() / "damaged.png";
  {
    std::ifstream in(good[0], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The unnamed stream closes at the end of the statement, so the half file is on disk before a
    // run opens it.
    std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  const std::filesystem::path narrow = folder.path() / "narrow.png";
  save(narrow, ToPacked(s.frames[1](cv::Rect(0, 0, s.sharp.cols - 8, s.sharp.rows)).clone()));

  const std::int32_t mode = edf::ModeWord(Method::Select, Registration::None);
  struct Case {
    const char* name;
    std::vector<std::filesystem::path> paths;
    std::int32_t failure;
    std::filesystem::path named;
  };
  // The faulty file is last in one case and in the middle in the other, so the reported path
  // cannot come from a fixed position. A failure of 1 expects no failure call at all.
  const Case cases[] = {
      {"fused", good, 1, {}},
      {"damaged", {good[0], good[1], damaged}, edf_code::kCannotOpen, damaged},
      {"other size", {good[0], narrow, good[2]}, edf_code::kSizeDiffers, narrow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdfRun run;
    run.source = EdfSource::Files;
    run.mode = mode;
    run.params = edf::kPyramidDefaults;
    run.paths = c.paths;
    run.open = LibraryEdfOpener();
    const Outcome o = RunProgress(std::move(run));
    EXPECT_EQ(o.failure, c.failure);
    if (c.failure != 1) {
      EXPECT_EQ(o.returned, wxID_CANCEL);
      EXPECT_FALSE(o.result);
      EXPECT_EQ(o.path, wxString::FromUTF8(c.named.string()));
      continue;
    }
    EXPECT_EQ(o.returned, wxID_OK);
    ASSERT_TRUE(o.result);
    EXPECT_EQ(o.resolution, 0);
    const image::BitmapInfoHeader h = o.result.Header();
    ASSERT_EQ(h.biBitCount, 24);
    const cv::Mat expected = EngineResult(s.frames, mode, edf::kPyramidDefaults);
    EXPECT_EQ(cv::norm(edf::FromDib24(o.result.Pixels(), h.biWidth, h.biHeight), expected, cv::NORM_INF), 0);
  }
}

// A registered run whose fit's module cannot be loaded ends with the engine's sentence naming
// the module, which the failure hands on for the message box.
TEST_F(EdfWindows, ARegisteredRunWithoutTheFitsModuleNamesIt) {
  const edf_test::Series s = edf_test::MakeSeries(3, 64, 1.5);
  std::vector<image::PackedDib> images;
  for (const cv::Mat& f : s.frames) images.push_back(ToPacked(f));
  // Kept outside the engine and declared before it, so it lives longer and its Error text can be
  // read after the run.
  const edf::EccModule missing("lumavist_no_such_fit.dll");
  EdfEngine engine(missing);
  engine.Start();
  EdfRun run;
  run.mode = edf::ModeWord(Method::Select, Registration::ShiftScale);
  run.params = edf::kPyramidDefaults;
  run.images = Offer(images);
  const Outcome o = RunProgress(std::move(run), {}, &engine);
  EXPECT_EQ(o.returned, wxID_CANCEL);
  EXPECT_FALSE(o.result);
  EXPECT_EQ(o.failure, edf_code::kNotBuilt);
  // The given name is turned into the form used on Linux: the prefix lib, and .so in place of
  // .dll.
  EXPECT_NE(o.path.Find("liblumavist_no_such_fit.so"), wxNOT_FOUND) << o.path;
  EXPECT_EQ(o.path, wxString::FromUTF8(missing.Error()));
}

}  // namespace
}  // namespace lumavist::compose
