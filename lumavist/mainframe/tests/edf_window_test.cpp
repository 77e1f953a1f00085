// Focus stacking of open images through the main window's ED&F command, as a person runs it:
// the command is offered with two 24-bit images open, the wizard offers the 24-bit images
// only, and Finish fuses them under the progress dialog into a new image window whose pixels
// are the engine's result for the synthetic focus series. Run under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstring>

#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/timer.h>

#include "compose/edf_progress_dialog.h"
#include "compose/edf_wizard.h"
#include "edf_series.h"
#include "frames/child_frame.h"
#include "frames/thumbnail_frame.h"
#include "main_frame_fixture.h"
#include "testsupport/wait.h"
#include "shell/command_ids.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {
namespace {

image::PackedDib ToPacked(const cv::Mat& bgr) {
  image::BitmapInfoHeader header;
  header.biWidth = bgr.cols;
  header.biHeight = bgr.rows;
  header.biBitCount = 24;
  image::PackedDib dib = image::NewPackedDib(header);
  compose::edf::ToDib24(bgr, dib.Pixels());
  return dib;
}

image::PackedDib Grey(int w, int h) {
  image::BitmapInfoHeader header;
  header.biWidth = w;
  header.biHeight = h;
  header.biBitCount = 8;
  return image::NewPackedDib(header);
}

class EdfWindow : public MainFrameFixture {
 protected:
  EdfWindow() : MainFrameFixture("edf-window", "Software\\Test\\EdfWindow") {}

  void SetUp() override {
    MainFrameFixture::SetUp();
    context_.compose.edf.Start();
    ASSERT_NE(OpenFrame(FrameSetup(false)), nullptr);
  }
  void TearDown() override {
    MainFrameFixture::TearDown();
    context_.compose.edf.Stop();
  }
  view::ImageViewWindow* Open(image::PackedDib image, const wxString& name, double resolution) {
    auto* v = dynamic_cast<view::ImageViewWindow*>(frame_->OpenImageWindow(std::move(image), name, false, resolution,
                                                                           true));
    if (v && resolution > 0) v->SetResolution(resolution);  // calibrated
    Flush();
    return v;
  }
  // The image views that are not among `known`.
  std::vector<view::ImageViewWindow*> NewViews(const std::vector<view::ImageViewWindow*>& known) const {
    std::vector<view::ImageViewWindow*> found;
    for (view::ScopeView* v : context_.view.views.All())
      if (auto* w = dynamic_cast<view::ImageViewWindow*>(v); w && std::find(known.begin(), known.end(), w) == known.end())
        found.push_back(w);
    return found;
  }
  // The one window opened besides `opened`: a 24-bit picture of `size` with the shared
  // resolution 2000; null (and a failure) otherwise.
  view::ImageViewWindow* TheResult(const std::vector<view::ImageViewWindow*>& opened, cv::Size size) const {
    const std::vector<view::ImageViewWindow*> results = NewViews(opened);
    EXPECT_EQ(results.size(), 1u);
    if (results.size() != 1) return nullptr;
    view::ImageViewWindow* result = results.front();
    EXPECT_EQ(result->Resolution(), 2000);
    const image::BitmapInfoHeader h = result->Image().Header();
    const bool shaped = h.biBitCount == 24 && h.biWidth == size.width && h.biHeight == size.height;
    EXPECT_TRUE(shaped) << h.biBitCount << " bits, " << h.biWidth << " x " << h.biHeight;
    return shaped ? result : nullptr;
  }
  // The engine's own fusion of `frames` with the stored defaults (method Contrast, pyramid
  // values 107, 125 and 93, no registration); empty when it failed.
  cv::Mat EngineResult(const std::vector<cv::Mat>& frames) {
    std::vector<std::vector<std::uint8_t>> dibs;
    compose::EdfImagesJob job;
    for (const cv::Mat& f : frames) dibs.push_back(compose::edf_test::ToDib(f));
    for (const auto& d : dibs) job.pixels.push_back(d.data());
    job.width = frames.front().cols;
    job.height = frames.front().rows;
    job.mode = compose::edf::ModeWord(compose::edf::Method::Select, compose::edf::Registration::None);
    job.params = {107, 125, 93, 0, 0, 0};
    std::vector<std::uint8_t> out(compose::edf::RowBytes(job.width) * static_cast<std::size_t>(job.height));
    job.output = out.data();
    std::atomic<int> final{1};
    job.callback = [&final](void* first, std::uint32_t, std::uint32_t, std::uint64_t, std::int32_t code) -> void* {
      if (code < 0 || (code == 0 && first)) final = code;
      return nullptr;
    };
    const int width = job.width, height = job.height;
    if (!context_.compose.edf.PostImages(std::move(job))) return {};
    if (!testsupport::WaitUntil([&] { return final.load() != 1; }) || final.load() != 0) return {};
    return compose::edf::FromDib24(out.data(), width, height).clone();
  }
  // Answers the next modal wizard with `drive`, on a timer (the command runs it modally).
  static void AnswerWizard(std::function<void(compose::CEdfPropertySheet&)> drive) {
    auto* timer = new wxTimer();
    timer->Bind(wxEVT_TIMER, [timer, drive](wxTimerEvent&) {
      for (wxWindow* w : wxTopLevelWindows)
        if (auto* sheet = dynamic_cast<compose::CEdfPropertySheet*>(w); sheet && sheet->IsModal()) {
          timer->Stop();
          drive(*sheet);
          timer->CallAfter([timer] { delete timer; });
          return;
        }
    });
    timer->Start(20);
  }
};

TEST_F(EdfWindow, OpenImagesAreFusedIntoANewWindow) {
  const compose::edf_test::Series s = compose::edf_test::MakeSeries(4, 96, 1.5);
  std::vector<view::ImageViewWindow*> opened;
  opened.push_back(Open(ToPacked(s.frames[0]), "f0.tif", 2000));
  EXPECT_FALSE(Enabled(kCmdEdf)) << "one 24-bit image is not a stack";
  opened.push_back(Open(Grey(s.sharp.cols, s.sharp.rows), "grey.tif", 2000));
  EXPECT_FALSE(Enabled(kCmdEdf)) << "an 8-bit image does not count";
  for (std::size_t i = 1; i < s.frames.size(); ++i)
    opened.push_back(Open(ToPacked(s.frames[i]), wxString::Format("f%zu.tif", i), 2000));
  for (view::ImageViewWindow* v : opened) ASSERT_NE(v, nullptr);
  ASSERT_TRUE(Enabled(kCmdEdf));
  const std::size_t pagesBefore = Pages();

  std::vector<wxString> offered;
  AnswerWizard([&offered](compose::CEdfPropertySheet& sheet) {
    wxListBox* open = sheet.SelectPage()->OpenList();
    for (unsigned i = 0; i < open->GetCount(); ++i) offered.push_back(open->GetString(i));
    sheet.SelectPage()->AddAll();
    sheet.PressNext();  // method (Contrast, the stored default)
    sheet.PressNext();  // pyramid values as stored: 107, 125, 93
    sheet.PressNext();  // alignment: None
    sheet.PressNext();  // Finish
  });
  Command(kCmdEdf);
  Flush();
  EXPECT_EQ(offered, (std::vector<wxString>{"f0.tif", "f1.tif", "f2.tif", "f3.tif"}));
  ASSERT_EQ(Pages(), pagesBefore + 1);
  view::ImageViewWindow* result = TheResult(opened, s.sharp.size());
  ASSERT_NE(result, nullptr);
  const image::BitmapInfoHeader h = result->Image().Header();

  // The engine's own result for the same frames and values.
  const cv::Mat expected = EngineResult(s.frames);
  ASSERT_FALSE(expected.empty());
  const cv::Mat shown = compose::edf::FromDib24(result->Image().Pixels(), h.biWidth, h.biHeight);
  EXPECT_EQ(cv::norm(shown, expected, cv::NORM_INF), 0);
  // And it is the sharp scene, not one of the frames.
  EXPECT_GT(compose::edf_test::Sharpness(shown), 0.9 * compose::edf_test::Sharpness(s.sharp));
}

TEST_F(EdfWindow, CancelledWizardOpensNothing) {
  const compose::edf_test::Series s = compose::edf_test::MakeSeries(2, 64, 1.0);
  for (std::size_t i = 0; i < s.frames.size(); ++i)
    ASSERT_NE(Open(ToPacked(s.frames[i]), wxString::Format("f%zu.tif", i), 0), nullptr);
  const std::size_t pagesBefore = Pages();
  AnswerWizard([](compose::CEdfPropertySheet& sheet) {
    sheet.SelectPage()->AddAll();
    sheet.PressNext();  // the method page
    sheet.PressNext();  // the pyramid page
    sheet.EndModal(wxID_CANCEL);
  });
  Command(kCmdEdf);
  Flush();
  EXPECT_EQ(Pages(), pagesBefore);
  EXPECT_EQ(context_.profile->GetInt("Edf", "Method", -1), 0) << "the method page stored its choice when left";
  EXPECT_EQ(context_.profile->GetInt("EdfPyd", "Brightness0", -1), -1) << "the pyramid page was not left";
}

// The thumbnail window's ED&F fuses the selected 24-bit images (without the image page of
// the wizard); the other open images stay out, and the result is the engine's.
TEST_F(EdfWindow, ThumbnailSelectionIsFusedIntoANewWindow) {
  const compose::edf_test::Series s = compose::edf_test::MakeSeries(4, 96, 1.5);
  std::vector<view::ImageViewWindow*> opened;
  for (std::size_t i = 0; i < s.frames.size(); ++i)
    opened.push_back(Open(ToPacked(s.frames[i]), wxString::Format("f%zu.tif", i), 2000));
  opened.push_back(Open(Grey(s.sharp.cols, s.sharp.rows), "grey.tif", 2000));
  for (view::ImageViewWindow* v : opened) ASSERT_NE(v, nullptr);
  Command(kCmdThumbnail);
  auto* child = dynamic_cast<frames::CChildFrame*>(frame_->GetActiveChild());
  auto* thumbs = child ? dynamic_cast<frames::ThumbnailView*>(child->View()) : nullptr;
  ASSERT_NE(thumbs, nullptr);
  // f2, f0, the grey image and f1 are selected; f3 is not.
  const auto click = [&](std::size_t i) {
    const wxRect r = browse::OpenThumbHitArea(thumbs->List().Metrics(), i, thumbs->List().Columns());
    thumbs->ClickAt(thumbs->CalcScrolledPosition(wxPoint(r.x + r.width / 2, r.y + r.height / 2)), true);
  };
  for (std::size_t i : {2u, 0u, 4u}) click(i);
  ASSERT_EQ(thumbs->SelectedViews().size(), 3u);
  EXPECT_TRUE(Enabled(kCmdEdf)) << "two 24-bit images";
  click(1);
  const std::size_t pagesBefore = Pages();

  bool selectPage = true;
  AnswerWizard([&selectPage](compose::CEdfPropertySheet& sheet) {
    selectPage = sheet.SelectPage() != nullptr;
    sheet.PressNext();  // method (Contrast, the stored default)
    sheet.PressNext();  // pyramid values as stored
    sheet.PressNext();  // alignment: None; Finish
  });
  Command(kCmdEdf);
  Flush();
  EXPECT_FALSE(selectPage) << "the thumbnail window chose the images";
  ASSERT_EQ(Pages(), pagesBefore + 1);
  view::ImageViewWindow* result = TheResult(opened, s.sharp.size());
  ASSERT_NE(result, nullptr);
  const image::BitmapInfoHeader h = result->Image().Header();
  // The selected frames, in the thumbnail window's order.
  const cv::Mat expected = EngineResult({s.frames[0], s.frames[1], s.frames[2]});
  ASSERT_FALSE(expected.empty());
  const cv::Mat shown = compose::edf::FromDib24(result->Image().Pixels(), h.biWidth, h.biHeight);
  EXPECT_EQ(cv::norm(shown, expected, cv::NORM_INF), 0);
  EXPECT_GT(cv::norm(shown, EngineResult(s.frames), cv::NORM_INF), 0) << "f3 was not selected";
}

// A focus series whose slices came out in different brightness (a lamp that drifted while
// the focus was turned): with alignment asked for, the frames are brought to the last
// one's brightness before they are matched and fused, so the bands of depth that come from
// different slices do not show as bands of fainter or stronger detail.
TEST_F(EdfWindow, SlicesOfDifferentBrightnessFuseWithoutBanding) {
  const compose::edf_test::Series s = compose::edf_test::MakeSeries(4, 96, 1.5);
  const double factors[] = {0.55, 0.7, 0.85, 1.0};
  std::vector<view::ImageViewWindow*> opened;
  for (std::size_t i = 0; i < s.frames.size(); ++i) {
    cv::Mat dimmed;
    s.frames[i].convertTo(dimmed, -1, factors[i]);
    opened.push_back(Open(ToPacked(dimmed), wxString::Format("f%zu.tif", i), 2000));
    ASSERT_NE(opened.back(), nullptr);
  }
  AnswerWizard([](compose::CEdfPropertySheet& sheet) {
    sheet.SelectPage()->AddAll();
    sheet.PressNext();  // method (Contrast, the stored default)
    sheet.PressNext();  // pyramid values as stored
    sheet.PressNext();  // alignment
    wxRadioButton* shift = sheet.AlignPage()->Radio(compose::edf::Registration::ShiftScale);
    shift->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, shift->GetId());
    e.SetEventObject(shift);
    shift->GetEventHandler()->ProcessEvent(e);
    sheet.PressNext();  // Finish
    if (sheet.IsModal()) sheet.EndModal(wxID_CANCEL);
  });
  Command(kCmdEdf);
  Flush();
  view::ImageViewWindow* result = TheResult(opened, s.sharp.size());
  ASSERT_NE(result, nullptr);
  const image::BitmapInfoHeader h = result->Image().Header();
  const cv::Mat shown = compose::edf::FromDib24(result->Image().Pixels(), h.biWidth, h.biHeight);
  // The fused picture takes its coarse levels from the last slice; each band of depth takes its
  // detail from its own slice. Each band's detail (the spread of its grey about its mean) is as
  // strong against the scene's as the last slice's band, within 12 percent (the pyramid's gains
  // apply to all alike; the registration's sub-pixel resampling softens a frame a little;
  // unequalised, the first band's is 57 percent); the edges left out.
  const auto ratio = [&](int band) {
    const cv::Rect inner(compose::edf_test::kBand * band + 16, 16, compose::edf_test::kBand - 32, shown.rows - 32);
    cv::Mat fusedGrey, sceneGrey;
    cv::cvtColor(shown(inner), fusedGrey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(s.sharp(inner), sceneGrey, cv::COLOR_BGR2GRAY);
    cv::Scalar mean, fused, scene;
    cv::meanStdDev(fusedGrey, mean, fused);
    cv::meanStdDev(sceneGrey, mean, scene);
    return fused[0] / scene[0];
  };
  const double last = ratio(3);
  for (int band = 0; band < 3; ++band)
    EXPECT_NEAR(ratio(band) / last, 1.0, 0.12) << "band " << band << " (slice brightness " << factors[band] << ")";
}

}  // namespace
}  // namespace lumavist::mainframe
