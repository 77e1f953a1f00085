// The stitch sheet, the HDR dialog, the three commands and the mosaic sheet on screen: what
// the pages let the user do, what reaches the profile, and the pictures that come out.
#include <dlfcn.h>

#include <cstring>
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
#include <wx/combobox.h>
#include <wx/generic/prntdlgg.h>
#include <wx/paper.h>
#include <wx/radiobut.h>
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

  // Any box while it lives fails the test instead of waiting for an answer.
  static ui::ScopedMessageBoxHook NoBoxExpected() {
    return ui::ScopedMessageBoxHook([](const ui::MessageBoxRequest& r) -> int {
      ADD_FAILURE() << "unexpected box: " << r.text;
      return wxOK;
    });
  }
  // Clicks a control as a person does: its value, then its event.
  static void Press(wxWindow* sheet, int id, wxEventType type) {
    wxWindow* control = sheet->FindWindow(id);
    ASSERT_NE(control, nullptr) << id;
    if (auto* radio = dynamic_cast<wxRadioButton*>(control)) radio->SetValue(true);
    if (auto* box = dynamic_cast<wxCheckBox*>(control)) box->SetValue(!box->GetValue());
    wxCommandEvent e(type, id);
    e.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(e);
  }
  // Answers the toolkit's font chooser from inside its modal run: picks `font` and presses
  // OK. The chooser is the desktop's own window, which wx lists nowhere, so it is found
  // among the toolkit's windows through the toolkit's loaded functions.
  static void AnswerFontChooser(const std::string& font, int attempts = 500) {
    wxTheApp->CallAfter([font, attempts] {
      struct List {
        void* data;
        List* next;
        List* prev;
      };
      const auto symbol = [](const char* name) { return dlsym(RTLD_DEFAULT, name); };
      const auto toplevels = reinterpret_cast<List* (*)()>(symbol("gtk_window_list_toplevels"));
      const auto typeName = reinterpret_cast<const char* (*)(std::size_t)>(symbol("g_type_name"));
      const auto visible = reinterpret_cast<int (*)(void*)>(symbol("gtk_widget_get_visible"));
      const auto setFont = reinterpret_cast<void (*)(void*, const char*)>(symbol("gtk_font_chooser_set_font"));
      const auto respond = reinterpret_cast<void (*)(void*, int)>(symbol("gtk_dialog_response"));
      const auto freeList = reinterpret_cast<void (*)(List*)>(symbol("g_list_free"));
      ASSERT_TRUE(toplevels && typeName && visible && setFont && respond && freeList);
      void* chooser = nullptr;
      List* all = toplevels();
      for (List* l = all; l; l = l->next) {
        // A GObject starts with its class, whose first member is its type.
        const std::size_t type = **static_cast<std::size_t**>(l->data);
        if (std::strcmp(typeName(type), "GtkFontChooserDialog") == 0 && visible(l->data)) chooser = l->data;
      }
      freeList(all);
      if (!chooser) {
        if (attempts > 0) AnswerFontChooser(font, attempts - 1);
        else ADD_FAILURE() << "no font chooser on screen";
        return;
      }
      constexpr int kResponseOk = -5;
      setFont(chooser, font.c_str());
      respond(chooser, kResponseOk);
    });
  }
  // The rows of a band of a page that hold ink (anything darker than mid-grey) between
  // columns x0 and x1: from the first to the last, or 0 when none.
  static int InkHeight(const cv::Mat& page, int top, int bottom, int x0, int x1) {
    int first = -1, last = -1;
    for (int y = top; y < bottom; ++y) {
      cv::Mat grey;
      cv::cvtColor(page(cv::Rect(x0, y, x1 - x0, 1)), grey, cv::COLOR_BGR2GRAY);
      double darkest = 255;
      cv::minMaxLoc(grey, &darkest);
      if (darkest < 128) {
        if (first < 0) first = y;
        last = y;
      }
    }
    return first < 0 ? 0 : last - first + 1;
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

// Two pictures of 2 x 2 pixels: the program says why and goes on (the feature finder used
// to throw an error the stitch job did not catch, which ended the program).
TEST_F(StitchWindows, PicturesTooSmallToStitchEndWithAMessage) {
  std::vector<std::string> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text.utf8_string());
    return wxOK;
  });
  std::vector<PackedDib> opened;
  const OpenResult open = [&](PackedDib image, bool, double) { opened.push_back(std::move(image)); };
  const PackedDib a = compose_test::Block(cv::Mat(2, 2, CV_8UC3, cv::Scalar(10, 200, 30)));
  const PackedDib b = compose_test::Block(cv::Mat(2, 2, CV_8UC3, cv::Scalar(200, 20, 90)));
  WhenShown<StitchSheet>([](StitchSheet& s) {
    s.Picks()->AddAll();
    s.Finish();
  });
  StitchOpenImages(nullptr, profile_, {{"a", &a, 1}, {"b", &b, 1}}, false, 0, open);
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], ui::UiText("ids_stitchtoosmall").utf8_string());

  // The same pictures as files go through the job, which refuses them before matching.
  const PictureOpener opener = [&](const std::filesystem::path& p) {
    const PackedDib& source = p == "a" ? a : b;
    return PackedDib::CopyOf(source.data(), source.size());
  };
  WhenShown<StitchSheet>([](StitchSheet& s) { s.Finish(); });
  StitchFilesWithSheet(nullptr, profile_, {"a", "b"}, opener, open);
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], ui::UiText("ids_stitchfail").utf8_string());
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

// The page size from the printer's paper: the default size or the printer's, a quarter of it
// or all of it, and a paper chosen in the page set-up dialog at the printer's resolution.
TEST_F(StitchWindows, MosaicPageSizeFollowsThePrinterChoices) {
  const ui::ScopedMessageBoxHook hook = NoBoxExpected();
  const PackedDib red = compose_test::Block(cv::Mat(100, 200, CV_8UC3, cv::Scalar(0, 0, 255)));
  MosaicParams params;
  MosaicText text;
  std::vector<PackedDib> pages;
  MosaicSheet sheet(nullptr, {{"red", &red, 0}}, params, text, [&](PackedDib page) { pages.push_back(std::move(page)); });
  const auto shown = [&](int id) { return sheet.FindWindow(id)->GetLabel().utf8_string(); };
  const auto quarter = [&] { return dynamic_cast<wxCheckBox*>(sheet.FindWindow(kIdMosaicQuarter)); };
  // First: the printer's size (the current page until a paper is chosen), a quarter of it.
  EXPECT_TRUE(dynamic_cast<wxRadioButton*>(sheet.FindWindow(kIdMosaicPrinterSize))->GetValue());
  EXPECT_TRUE(quarter()->GetValue());
  EXPECT_TRUE(quarter()->IsEnabled());
  EXPECT_TRUE(sheet.FindWindow(kIdMosaicChangePaper)->IsEnabled());
  EXPECT_FALSE(sheet.Edit(kIdMosaicWidth)->IsEnabled());
  EXPECT_EQ(shown(kIdMosaicPaperText), "8267 x 11692");
  EXPECT_EQ(sheet.Edit(kIdMosaicWidth)->GetValue(), "1024");

  // The default size opens the edits and closes the printer's choices.
  Press(&sheet, kIdMosaicDefaultSize, wxEVT_RADIOBUTTON);
  EXPECT_TRUE(sheet.Edit(kIdMosaicWidth)->IsEnabled());
  EXPECT_TRUE(sheet.Edit(kIdMosaicHeight)->IsEnabled());
  EXPECT_FALSE(quarter()->IsEnabled());
  EXPECT_FALSE(sheet.FindWindow(kIdMosaicChangePaper)->IsEnabled());
  sheet.Edit(kIdMosaicWidth)->SetValue("700");
  EXPECT_EQ(params.width, 700);
  Press(&sheet, kIdMosaicPrinterSize, wxEVT_RADIOBUTTON);
  EXPECT_EQ(params.width, 1024) << "the printer's page again";
  EXPECT_EQ(sheet.Edit(kIdMosaicWidth)->GetValue(), "1024");

  // Cancelled, the page set-up changes nothing.
  WhenShown<wxGenericPageSetupDialog>([](wxGenericPageSetupDialog& d) { d.EndModal(wxID_CANCEL); });
  Press(&sheet, kIdMosaicChangePaper, wxEVT_BUTTON);
  EXPECT_EQ(shown(kIdMosaicPaperText), "8267 x 11692");
  EXPECT_EQ(params.width, 1024);

  // A5 (148 x 210 mm: 5826 x 8267 thousandths) at the default print quality's 1200 dpi, a
  // quarter: 5.826 x 1200 / 4 = 1747.8 and 8.267 x 1200 / 4 = 2480.1.
  WhenShown<wxGenericPageSetupDialog>([](wxGenericPageSetupDialog& d) {
    EXPECT_EQ(d.m_paperTypeChoice->GetValue(), wxThePrintPaperDatabase->ConvertIdToName(wxPAPER_A4))
        << "the paper shown so far";
    const int a5 = d.m_paperTypeChoice->FindString(wxThePrintPaperDatabase->ConvertIdToName(wxPAPER_A5));
    ASSERT_NE(a5, wxNOT_FOUND);
    d.m_paperTypeChoice->SetSelection(a5);
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    d.GetEventHandler()->ProcessEvent(ok);
  });
  Press(&sheet, kIdMosaicChangePaper, wxEVT_BUTTON);
  EXPECT_EQ(shown(kIdMosaicPaperText), "5826 x 8267");
  EXPECT_EQ(params.width, 1747);
  EXPECT_EQ(params.height, 2480);
  EXPECT_EQ(sheet.Edit(kIdMosaicHeight)->GetValue(), "2480");
  // All of the paper, then a quarter again.
  Press(&sheet, kIdMosaicQuarter, wxEVT_CHECKBOX);
  EXPECT_FALSE(quarter()->GetValue());
  EXPECT_EQ(params.width, 6988);
  EXPECT_EQ(params.height, 9920);
  Press(&sheet, kIdMosaicQuarter, wxEVT_CHECKBOX);
  EXPECT_EQ(params.width, 1747);

  // The page drawn is that size.
  sheet.Picks()->AddAll();
  ASSERT_TRUE(sheet.Apply());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].Header().biWidth, 1747);
  EXPECT_EQ(pages[0].Header().biHeight, 2480);
}

// The font chosen in the font dialog draws the title, the names and the footer: a bigger
// font gives taller ink in each.
TEST_F(StitchWindows, MosaicTextIsDrawnInTheChosenFont) {
  const ui::ScopedMessageBoxHook hook = NoBoxExpected();
  const PackedDib blue = compose_test::Block(cv::Mat(100, 100, CV_8UC3, cv::Scalar(255, 0, 0)));
  MosaicParams params;
  MosaicText text{"Title", "Footer"};
  std::vector<PackedDib> pages;
  MosaicSheet sheet(nullptr, {{"Name", &blue, 0}}, params, text, [&](PackedDib page) { pages.push_back(std::move(page)); });
  Press(&sheet, kIdMosaicDefaultSize, wxEVT_RADIOBUTTON);
  sheet.Edit(kIdMosaicWidth)->SetValue("600");
  sheet.Edit(kIdMosaicHeight)->SetValue("600");
  sheet.Picks()->AddAll();  // one picture: a 2 x 1 grid, the picture in the left cell
  struct Ink {
    int title, name, footer;
  };
  std::vector<Ink> inks;
  for (const int points : {9, 30}) {
    AnswerFontChooser("DejaVu Sans " + std::to_string(points));
    Press(&sheet, kIdMosaicFont, wxEVT_BUTTON);
    EXPECT_EQ(sheet.FindWindow(kIdMosaicFontText)->GetLabel(), wxString::Format("DejaVu Sans  %d", points));
    EXPECT_EQ(sheet.PageFont().GetFaceName(), "DejaVu Sans");
    ASSERT_TRUE(sheet.Changed()) << "a new font draws the pages again";
    ASSERT_TRUE(sheet.Apply());
    const cv::Mat page = compose_test::Picture(pages.back());
    // The left cell spans x 10 to 295; its picture (blue) ends above the name.
    int pictureBottom = 0;
    for (int y = 0; y < page.rows; ++y)
      if (page.at<cv::Vec3b>(y, 152) == cv::Vec3b(255, 0, 0)) pictureBottom = y;
    ASSERT_GT(pictureBottom, 0);
    int pictureTop = pictureBottom;
    while (pictureTop > 0 && page.at<cv::Vec3b>(pictureTop - 1, 152) == cv::Vec3b(255, 0, 0)) --pictureTop;
    // Below the picture the name sits under its cell's middle (x 152), the footer under the
    // page's (x 300), the page number at the right.
    inks.push_back({InkHeight(page, 0, pictureTop, 200, 400), InkHeight(page, pictureBottom + 1, 600, 60, 240),
                    InkHeight(page, pictureBottom + 1, 600, 250, 350)});
  }
  SCOPED_TRACE(testing::Message() << inks[0].title << " " << inks[0].name << " " << inks[0].footer << " / "
                                  << inks[1].title << " " << inks[1].name << " " << inks[1].footer);
  for (const Ink& ink : inks) {
    EXPECT_GT(ink.title, 0);
    EXPECT_GT(ink.name, 0);
    EXPECT_GT(ink.footer, 0);
  }
  // 30 points against 9: the capitals stand more than twice as tall.
  EXPECT_GT(inks[1].title, 2 * inks[0].title);
  EXPECT_GT(inks[1].name, 2 * inks[0].name);
  EXPECT_GT(inks[1].footer, 2 * inks[0].footer);
}

}  // namespace
}  // namespace lumavist::compose
