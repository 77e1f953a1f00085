// The stitch sheet, the HDR dialog and the three commands on screen: what the pages let the
// user do, what reaches the profile, and the pictures that come out.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "compose/stitch_commands.h"
#include "compose/mosaic_sheet.h"
#include "compose/stitch_dialogs.h"
#include "picture_blocks.h"
#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::compose {
namespace {

using image::PackedDib;

cv::Mat Detail(int w, int h) {
  cv::RNG rng(4);
  cv::Mat small(h / 8, w / 8, CV_8UC3), out;
  rng.fill(small, cv::RNG::UNIFORM, 30, 220);
  cv::resize(small, out, cv::Size(w, h), 0, 0, cv::INTER_CUBIC);
  for (int i = 0; i < 200; ++i)
    cv::circle(out, cv::Point(rng.uniform(0, w), rng.uniform(0, h)), rng.uniform(3, 12),
               cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256)), cv::FILLED);
  return out;
}

class StitchWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testsupport::StartWx("compose_stitch_windows_test")); }
  static void TearDownTestSuite() { testsupport::StopWx(); }

  void SetUp() override {
    scene_ = Detail(600, 300);
    left_ = compose_test::Block(scene_(cv::Rect(0, 0, 360, 300)));
    right_ = compose_test::Block(scene_(cv::Rect(240, 0, 360, 300)));
    other_ = compose_test::Block(cv::Mat(100, 80, CV_8UC3, cv::Scalar(1, 2, 3)));
    entries_ = {{"left", &left_, 2000}, {"right", &right_, 2000}, {"other", &other_, 2000}};
  }

  static void Click(wxListBox* list, int index) {
    list->SetSelection(index);
    wxCommandEvent e(wxEVT_LISTBOX, list->GetId());
    e.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(e);
  }
  // Runs `act` on the first shown dialog of type T once the modal loop runs.
  template <typename T>
  static void WhenShown(std::function<void(T&)> act) {
    wxTheApp->CallAfter([act] {
      for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<T*>(w); d && d->IsShown()) return act(*d);
      ADD_FAILURE() << "no dialog on screen";
    });
  }

  testsupport::TempDir dir_{"stitch-windows"};
  testsupport::ScopedEnv hkcu_{"VONDRA_HKCU_DIR", (dir_.path() / "reg").string()};
  settings::Profile profile_{"Software\\Varnoth\\Lumavist\\Lumavist"};
  cv::Mat scene_;
  PackedDib left_, right_, other_;
  std::vector<PickEntry> entries_;
};

TEST_F(StitchWindows, SheetPagesStoreWhatTheyShowWhenLeft) {
  ASSERT_TRUE(profile_.WriteInt("Stitch", "Wraptype", 9));
  StitchSheet sheet(nullptr, profile_, entries_);
  ASSERT_EQ(sheet.PageCount(), 3);
  EXPECT_EQ(sheet.Page(), 0);
  sheet.Next();
  EXPECT_EQ(sheet.Page(), 0) << "no Next before two images are selected";
  Click(sheet.Picks()->AvailableList(), 0);
  sheet.Picks()->AddSelected();
  sheet.Picks()->AddSelected();  // nothing selected in Available any more
  EXPECT_EQ(sheet.Selected().size(), 1u);
  sheet.Picks()->AddAll();
  EXPECT_EQ(sheet.Selected().size(), 3u) << "each image once";
  Click(sheet.Picks()->SelectedList(), 2);
  sheet.Picks()->RemoveSelected();
  ASSERT_EQ(sheet.Selected().size(), 2u);
  EXPECT_EQ(sheet.Selected()[1].title, "right");

  sheet.Next();
  ASSERT_EQ(sheet.Page(), 1);
  EXPECT_EQ(sheet.Choice(kIdWraptype)->GetSelection(), 6) << "9 is read as 6";
  EXPECT_EQ(sheet.Choice(kIdWraptype)->GetString(0), "Plane");
  sheet.Choice(kIdWraptype)->SetSelection(0);
  sheet.Choice(kIdSeamFinder)->SetSelection(1);
  sheet.Next();
  EXPECT_EQ(profile_.GetInt("Stitch", "Wraptype", -1), 0) << "leaving the page stores it";
  EXPECT_EQ(profile_.GetInt("Stitch", "SeamFinder", -1), 1);
  EXPECT_EQ(profile_.GetInt("Stitch", "matchconf", -1), -1) << "the strengths page was not left yet";

  wxSlider* blend = sheet.Slider(kIdBlendStrength);
  blend->SetValue(40);
  wxCommandEvent moved(wxEVT_SLIDER, blend->GetId());
  moved.SetEventObject(blend);
  blend->GetEventHandler()->ProcessEvent(moved);
  EXPECT_EQ(sheet.SliderLabel(kIdBlendStrength)->GetLabel(), "40");
  sheet.Defaults();
  EXPECT_EQ(blend->GetValue(), 5);
  EXPECT_EQ(sheet.SliderLabel(kIdBlendStrength)->GetLabel(), "5");
  EXPECT_EQ(profile_.GetInt("Stitch", "blendstrength", -1), -1) << "Defaults alone stores nothing";
  sheet.Slider(kIdMatchConf)->SetValue(80);
  WhenShown<StitchSheet>([](StitchSheet& s) { s.Finish(); });
  EXPECT_EQ(sheet.ShowModal(), wxID_OK);
  EXPECT_EQ(profile_.GetInt("Stitch", "matchconf", -1), 80);
  EXPECT_EQ(profile_.GetInt("Stitch", "blendstrength", -1), 5);
  EXPECT_EQ(sheet.Settings().wraptype, 0);
  EXPECT_EQ(sheet.Settings().matchconf, 80);
}

TEST_F(StitchWindows, HdrDialogRefusesAnotherSizeByTitle) {
  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return wxOK;
  });
  HdrDialog dialog(nullptr, {{"A", &left_, 1}, {"B", &right_, 1}, {"C", &other_, 1}});
  wxWindow* ok = dialog.FindWindow(wxID_OK);
  EXPECT_FALSE(ok->IsEnabled());
  wxListBox* available = dialog.Picks()->AvailableList();
  available->SetSelection(0);
  available->SetSelection(2);
  available->SetSelection(1);
  dialog.Picks()->AddSelected();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.Find("C"), wxNOT_FOUND);
  EXPECT_TRUE(boxes[0].style & wxICON_INFORMATION);
  ASSERT_EQ(dialog.Selected().size(), 2u);
  EXPECT_TRUE(ok->IsEnabled());
  dialog.Picks()->ClearSelected();
  EXPECT_FALSE(ok->IsEnabled());
  dialog.Picks()->AddAll();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_FALSE(boxes[1].style & wxICON_INFORMATION) << "Add all's box has no icon";
}

TEST_F(StitchWindows, CommandsOpenTheirResultsOrSayWhy) {
  std::vector<std::string> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text.utf8_string());
    return wxOK;
  });
  struct Opened {
    PackedDib image;
    bool captured;
    double resolution;
  };
  std::vector<Opened> opened;
  const OpenResult open = [&](PackedDib image, bool captured, double resolution) {
    opened.push_back({std::move(image), captured, resolution});
  };

  // Stitch: the two overlapping halves, plane projection, through the sheet and the progress dialog.
  ASSERT_TRUE(profile_.WriteInt("Stitch", "Wraptype", 0));
  WhenShown<StitchSheet>([](StitchSheet& s) {
    s.Picks()->AddAll();
    s.Picks()->SelectedList()->SetSelection(2);
    s.Picks()->RemoveSelected();
    s.Finish();
  });
  StitchOpenImages(nullptr, profile_, entries_, true, 2000, open);
  ASSERT_EQ(opened.size(), 1u) << (boxes.empty() ? "" : boxes[0]);
  EXPECT_TRUE(opened[0].captured);
  EXPECT_EQ(opened[0].resolution, 2000);
  const cv::Mat pano = compose_test::Picture(opened[0].image);
  EXPECT_NEAR(pano.cols, 600, 8);
  // The middle of the panorama is the scene's (the overlap is where the halves meet).
  cv::Mat score;
  cv::matchTemplate(pano, scene_(cv::Rect(250, 100, 100, 100)), score, cv::TM_SQDIFF_NORMED);
  double best = 1;
  cv::minMaxLoc(score, &best);
  EXPECT_LT(best, 0.01);

  // HDR of the two halves' copies at two exposures: the first selected image's resolution.
  cv::Mat darker;
  scene_(cv::Rect(0, 0, 360, 300)).convertTo(darker, -1, 0.5);
  const PackedDib dark = compose_test::Block(darker);
  WhenShown<HdrDialog>([](HdrDialog& d) {
    d.Picks()->AddAll();
    d.EndModal(wxID_OK);
  });
  HdrOpenImages(nullptr, {{"dark", &dark, 1500}, {"left", &left_, 3000}}, open);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].resolution, 1500);
  EXPECT_EQ(opened[1].image.Header().biWidth, 360);

  // Image stacking of a lossless three-frame video; then a file that is no video.
  const auto video = dir_.path() / "three.mkv";
  {
    cv::VideoWriter writer(video.string(), cv::CAP_FFMPEG, cv::VideoWriter::fourcc('F', 'F', 'V', '1'), 5,
                           cv::Size(200, 150));
    ASSERT_TRUE(writer.isOpened());
    for (const int add : {0, 3, 6}) {
      const cv::Mat frame = scene_(cv::Rect(0, 0, 200, 150)) + cv::Scalar::all(add);
      writer.write(frame);
    }
  }
  StackVideoFile(nullptr, wxString::FromUTF8(video.string()), open);
  ASSERT_EQ(opened.size(), 3u);
  const cv::Mat stacked = compose_test::Picture(opened[2].image);
  const cv::Vec3b source = scene_.at<cv::Vec3b>(75, 100);
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(stacked.at<cv::Vec3b>(75, 100)[c], (source[c] + std::min(255, source[c] + 3) + std::min(255, source[c] + 6)) / 3)
        << "mean of +0, +3, +6";
  boxes.clear();
  StackVideoFile(nullptr, wxString::FromUTF8((dir_.path() / "missing.avi").string()), open);
  EXPECT_EQ(opened.size(), 3u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("missing.avi"), std::string::npos) << boxes[0];
}

TEST_F(StitchWindows, FileJobsOpenTheirResultsOrSayWhy) {
  std::vector<std::string> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text.utf8_string());
    return wxOK;
  });
  std::vector<PackedDib> opened;
  const OpenResult open = [&](PackedDib image, bool, double) { opened.push_back(std::move(image)); };
  const PictureOpener opener = [this](const std::filesystem::path& p) {
    const PackedDib* source = p == "left" ? &left_ : p == "right" ? &right_ : p == "other" ? &other_ : nullptr;
    return source ? PackedDib::CopyOf(source->data(), source->size()) : PackedDib();
  };

  // Stitch of files: only the option pages, then the job.
  WhenShown<StitchSheet>([](StitchSheet& s) {
    EXPECT_EQ(s.PageCount(), 2);
    s.Finish();
  });
  StitchFilesWithSheet(nullptr, profile_, {"left", "missing", "right"}, opener, open);
  ASSERT_EQ(opened.size(), 1u) << (boxes.empty() ? "" : boxes[0]);
  EXPECT_GT(opened[0].Header().biWidth, 360);

  // HDR of files: another size ends the job with its own message; one picture is no merge.
  HdrFilesJob(nullptr, {"left", "other", "right"}, opener, open);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], ui::UiText("ids_imagesizemismatch").utf8_string());
  HdrFilesJob(nullptr, {"left", "missing"}, opener, open);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], ui::UiText("ids_hdrfail").utf8_string());
  HdrFilesJob(nullptr, {"left", "right"}, opener, open);
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(StitchWindows, MosaicPagesHoldTheChosenPicturesInTheirCells) {
  std::vector<std::string> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text.utf8_string());
    return wxOK;
  });
  const PackedDib red = compose_test::Block(cv::Mat(100, 200, CV_8UC3, cv::Scalar(0, 0, 255)));
  const PackedDib blue = compose_test::Block(cv::Mat(100, 100, CV_8UC3, cv::Scalar(255, 0, 0)));
  MosaicParams params;
  MosaicText text;
  std::vector<PackedDib> pages;
  MosaicSheet sheet(nullptr, {{"red", &red, 0}, {"blue", &blue, 0}, {"", &red, 0}}, params, text,
                    [&](PackedDib page) { pages.push_back(std::move(page)); });
  EXPECT_EQ(sheet.Picks()->AvailableList()->GetCount(), 2u) << "untitled views are not offered";
  EXPECT_FALSE(sheet.Changed());
  sheet.Picks()->AddAll();
  sheet.Picks()->AddAll();
  sheet.Picks()->AvailableList()->SetSelection(0);
  sheet.Picks()->AddSelected();
  ASSERT_EQ(sheet.Picks()->Selected().size(), 5u) << "an image may be chosen again";
  EXPECT_EQ(sheet.Edit(kIdMosaicColumns)->GetValue(), "3") << "automatic grid for five";
  EXPECT_TRUE(sheet.Changed());

  // A 2 x 2 grid by hand on a 400 x 500 page: five pictures make two pages.
  sheet.AutoBox()->SetValue(false);
  wxCommandEvent tick(wxEVT_CHECKBOX, kIdMosaicAuto);
  tick.SetEventObject(sheet.AutoBox());
  sheet.AutoBox()->GetEventHandler()->ProcessEvent(tick);
  for (const auto& [id, value] : {std::pair{kIdMosaicColumns, "2"}, std::pair{kIdMosaicRows, "2"},
                                  std::pair{kIdMosaicWidth, "400"}, std::pair{kIdMosaicHeight, "500"}})
    sheet.Edit(id)->SetValue(value);
  EXPECT_TRUE(boxes.empty());
  ASSERT_TRUE(sheet.Apply());
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_FALSE(sheet.Changed()) << "applied";
  EXPECT_EQ(params.width, 400) << "the drawing values are kept";
  const cv::Mat first = compose_test::Picture(pages[0]);
  ASSERT_EQ(first.size(), cv::Size(400, 500));
  // Cells 185 wide at x 10 and 205, about 206 high from y 39 (the title's height above): the
  // red picture fitted across its cell's width (185 x 92, centred at y 132), the blue one
  // filling it.
  EXPECT_EQ(first.at<cv::Vec3b>(132, 100), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(first.at<cv::Vec3b>(132, 300), cv::Vec3b(255, 0, 0));
  EXPECT_EQ(first.at<cv::Vec3b>(132, 200), cv::Vec3b(255, 255, 255)) << "the spacing stays white";
  // The second page holds the fifth picture (red, chosen alone) in its first cell only.
  const cv::Mat second = compose_test::Picture(pages[1]);
  EXPECT_EQ(second.at<cv::Vec3b>(132, 100), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(second.at<cv::Vec3b>(132, 300), cv::Vec3b(255, 255, 255));

  // Rows of 0 are refused with the range message.
  sheet.Edit(kIdMosaicRows)->SetValue("0");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], wxString::Format(ui::UiText("ids_intminmax"), 1u, 100000u).utf8_string());
  EXPECT_EQ(params.grid, (MosaicGrid{2, 2}));
}

}  // namespace
}  // namespace lumavist::compose
