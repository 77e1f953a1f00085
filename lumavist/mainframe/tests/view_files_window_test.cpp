// Image windows and their files through the main frame: opening paths and web
// addresses, titles, Save and Save As through the dialog seam, the close question, and
// the external application.
#include <gtest/gtest.h>

#include "database/db_insert_dialog.h"
#include "testsupport/clipboard_lock.h"
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <quessel/quessel.h>

#include "context/app_context.h"
#include "frames/child_frame.h"
#include "loopback_http_server.h"
#include "testsupport/user_input.h"
#include "mainframe/batch_save_dialog.h"
#include "autocapture/naming_panel.h"
#include "ui/browse_edit.h"
#include "shell/command_ids.h"
#include "mainframe/main_frame.h"
#include "main_frame_fixture.h"
#include "mainframe/prompt_save_dialog.h"
#include "modal_steps.h"
#include "window_answerers.h"
#include "zip_part.h"
#include "measure/measurement_blob.h"
#include "platform/md5.h"
#include "settings/profile.h"
#include "shell_message.h"
#include "testsupport/temp_dir.h"
#include "testsupport/scoped_env.h"
#include "settings/user_folders.h"
#include <pugixml.hpp>
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "database/image_database.h"
#include "image/clipboard_image.h"
#include "measure/mobj.h"
#include "measure/label_items.h"
#include "measure/point.h"
#include "saving/file_format_page.h"
#include "measure/unit_commands.h"
#include "view/image_frame.h"
#include "view/image_view_window.h"
#include "view/scope_ruler.h"
#include "view/render_overlays.h"
#include "viewfile/view_save.h"

namespace lumavist::mainframe {
namespace {

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Answers the batch-save dialog: fills its folder and sequence and presses OK, or Cancel.
class BatchDialogAnswerer {
 public:
  BatchDialogAnswerer(wxString folder, bool sequence, int start, int button)
      : folder_(std::move(folder)), sequence_(sequence), start_(start), button_(button) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      for (wxWindow* top : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<CBatchSaveDlg*>(top); dialog && dialog->IsModal()) {
          ++shown;
          autocapture::NamingPanel* naming = dialog->Naming();
          shownFolder = naming->FolderEdit()->GetValue();
          shownFormat = naming->NameFormat()->GetSelection();
          shownStartEnabled = naming->StartEdit()->IsEnabled();
          if (wxWindow* notice = dialog->OwnFilesNotice(); notice && notice->IsShownOnScreen())
            shownNotice = notice->GetLabel();
          naming->FolderEdit()->SetValue(folder_);
          naming->SequenceBox()->SetValue(sequence_);
          naming->StartEdit()->SetValue(start_);
          // The files are written in the type the dialog's list gives: TIFF keeps the pixels.
          wxChoice* type = naming->FileType();
          for (unsigned i = 0; i < type->GetCount(); ++i)
            if (type->GetString(i).Lower().StartsWith("tif")) {
              type->SetSelection(static_cast<int>(i));
              wxCommandEvent change(wxEVT_CHOICE, type->GetId());
              change.SetEventObject(type);
              type->GetEventHandler()->ProcessEvent(change);
            }
          shownType = type->GetStringSelection();
          wxWindow* button = dialog->FindWindow(button_);
          wxCommandEvent click(wxEVT_BUTTON, button_);
          click.SetEventObject(button);
          button->GetEventHandler()->ProcessEvent(click);
          return;
        }
    });
    timer_.Start(20);
  }
  int shown = 0;
  wxString shownFolder;
  int shownFormat = -1;
  wxString shownType;
  bool shownStartEnabled = false;
  wxString shownNotice;

 private:
  wxString folder_;
  bool sequence_;
  int start_;
  int button_;
  wxTimer timer_;
};

// Answers the reminder that a file type drops the measurements: optionally ticks "Don't
// remind later.", then presses the next button of the script; keeps the listed formats.
class ReminderAnswerer {
 public:
  ReminderAnswerer(std::deque<int> buttons, bool dontRemind) : buttons_(std::move(buttons)), dontRemind_(dontRemind) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      for (wxWindow* top : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<saving::LayerLossDialog*>(top); dialog && dialog->IsModal()) {
          if (buttons_.empty()) return;
          formats.push_back(dialog->FormatsText()->GetLabel());
          if (dontRemind_) {
            wxCheckBox* box = dialog->DontRemind();
            box->SetValue(true);
            wxCommandEvent tick(wxEVT_CHECKBOX, box->GetId());
            tick.SetEventObject(box);
            box->GetEventHandler()->ProcessEvent(tick);
          }
          const int id = buttons_.front();
          buttons_.pop_front();
          wxWindow* button = dialog->FindWindow(id);
          wxCommandEvent click(wxEVT_BUTTON, id);
          click.SetEventObject(button);
          button->GetEventHandler()->ProcessEvent(click);
          return;
        }
    });
    timer_.Start(20);
  }
  std::vector<wxString> formats;

 private:
  std::deque<int> buttons_;
  bool dontRemind_;
  wxTimer timer_;
};

class ViewFilesWindow : public MainFrameFixture {
 protected:
  ViewFilesWindow() : MainFrameFixture("view-files", "Software\\Varnoth\\FilesTest\\FilesTest") {}
  void SetUp() override {
    MainFrameFixture::SetUp();
    saveAs_ = std::make_shared<ScriptedSaveAs>();
    context_.view.saveAsDialog = saveAs_;
    ASSERT_NE(OpenFrame(FrameSetup(false), wxSize(1000, 700)), nullptr);
  }
  void TearDown() override {
    context_.closing.promptSaveAnswer = view::SaveAnswer::No;  // whatever is left closes unsaved
    MainFrameFixture::TearDown();
  }
  // A 24-bit picture whose channels differ (red 210, green 120, blue 30), saved as PNG.
  wxString WritePng(const std::string& name, std::int32_t width = 20, std::int32_t height = 10) {
    image::BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = 24;
    image::PackedDib dib = image::NewPackedDib(h);
    for (std::size_t i = 0; i + 2 < dib.Stride() * static_cast<std::size_t>(height); i += 3) {
      dib.Pixels()[i] = 30;
      dib.Pixels()[i + 1] = 120;
      dib.Pixels()[i + 2] = 210;
    }
    const std::filesystem::path p = folder_ / name;
    QuesselOptions options{};
    EXPECT_EQ(Quessel_Save(p.c_str(), dib.data(), &options), 1);
    return wxString::FromUTF8(p.string());
  }
  // Byte `index` of the first row as the image-file library reads the file back.
  static int ReadPixel(const std::string& path, std::size_t index) {
    QuesselOptions options{};
    void* reread = Quessel_Open(path.c_str(), &options);
    if (!reread) return -1;
    image::PackedDib dib = image::PackedDib::CopyOf(reread, Quessel_BlockSize(reread));
    Quessel_Free(reread);
    return dib.Pixels()[index];
  }
  frames::CImageFrame* Active() const { return dynamic_cast<frames::CImageFrame*>(frame_->GetActiveChild()); }

  std::shared_ptr<ScriptedSaveAs> saveAs_;
};

TEST_F(ViewFilesWindow, AnEditedFileAsksBeforeClosingAndSavesInPlace) {
  const wxString path = WritePng("cells.png");
  frame_->OpenDocument(path);
  Flush();
  ASSERT_EQ(Pages(), 1u);
  frames::CImageFrame* window = Active();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetTitle(), "cells.png");
  EXPECT_FALSE(Enabled(wxID_SAVE)) << "nothing changed";
  view::ImageViewWindow* view = window->ImageView();
  // An edit as the image commands make one: pixels changed, the flag set.
  view->ImageForSave().Pixels()[0] = 7;
  view->SetImageModified(true);
  EXPECT_EQ(window->GetTitle(), "cells.png*");
  EXPECT_TRUE(Enabled(wxID_SAVE));

  std::vector<ui::MessageBoxRequest> boxes;
  int answer = wxCANCEL;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return answer;
  });
  window->Close();
  Flush();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The image \"cells.png\" has changed. Save it?") << "the question names the file";
  EXPECT_EQ(Pages(), 1u) << "Cancel keeps the window";

  answer = wxYES;
  window->Close();
  Flush();
  EXPECT_EQ(Pages(), 0u);
  QuesselOptions options{};
  void* reread = Quessel_Open(path.utf8_string().c_str(), &options);
  ASSERT_NE(reread, nullptr);
  image::PackedDib saved = image::PackedDib::CopyOf(reread, Quessel_BlockSize(reread));
  Quessel_Free(reread);
  EXPECT_EQ(saved.Pixels()[0], 7) << "Yes wrote the edit into the file";
  EXPECT_EQ(saved.Pixels()[1], 120);
  EXPECT_TRUE(saveAs_->requests.empty()) << "a file of its own is saved without asking where";
}

// Save As keeps the original: the window moves to the new file, so the next edit's Save goes
// there and the original keeps what it held.
TEST_F(ViewFilesWindow, SaveAsMovesTheWindowToTheNewFileAndSaveWritesThere) {
  const wxString path = WritePng("cells.png");
  frame_->OpenDocument(path);
  Flush();
  frames::CImageFrame* window = Active();
  ASSERT_NE(window, nullptr);
  view::ImageViewWindow* view = window->ImageView();
  view->ImageForSave().Pixels()[0] = 7;
  view->SetImageModified(true);
  const wxString copy = wxString::FromUTF8((folder_ / "cells-edited.png").string());
  saveAs_->choices.push_back({copy, 0});
  Command(wxID_SAVEAS);
  ASSERT_EQ(saveAs_->requests.size(), 1u);
  EXPECT_EQ(window->GetTitle(), "cells-edited.png");
  view->ImageForSave().Pixels()[0] = 9;
  view->SetImageModified(true);
  Command(wxID_SAVE);
  EXPECT_EQ(saveAs_->requests.size(), 1u) << "Save writes in place";
  const auto firstSample = [](const wxString& file) {
    QuesselOptions options{};
    void* block = Quessel_Open(file.utf8_string().c_str(), &options);
    if (!block) return -1;
    image::PackedDib dib = image::PackedDib::CopyOf(block, Quessel_BlockSize(block));
    Quessel_Free(block);
    return int(dib.Pixels()[0]);
  };
  EXPECT_EQ(firstSample(copy), 9) << "the second edit went to the new file";
  EXPECT_NE(firstSample(path), 9) << "the original was written over";
  EXPECT_NE(firstSample(path), 7) << "the original was written over";
}

TEST_F(ViewFilesWindow, UntitledImagesAreNumberedAndSaveAsksWhere) {
  image::BitmapInfoHeader h;
  h.biWidth = 8;
  h.biHeight = 8;
  h.biBitCount = 24;
  ASSERT_NE(frame_->OpenImageWindow(image::NewPackedDib(h), wxString(), false, 0, true), nullptr);
  ASSERT_NE(frame_->OpenImageWindow(image::NewPackedDib(h), wxString(), false, 0, true), nullptr);
  Flush();
  frames::CImageFrame* window = Active();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetTitle(), "0002*") << "a picture only in memory shows as unsaved";
  EXPECT_TRUE(Enabled(wxID_SAVE));
  EXPECT_TRUE(Enabled(kCmdRename));
  EXPECT_FALSE(Enabled(kCmdOpenContainingFolder));

  const wxString target = wxString::FromUTF8((folder_ / "second.tif").string());
  saveAs_->choices.push_back({target, 0});
  Command(wxID_SAVE);
  ASSERT_EQ(saveAs_->requests.size(), 1u);
  EXPECT_EQ(saveAs_->requests[0].initialName, "0002");
  EXPECT_TRUE(std::filesystem::exists(folder_ / "second.tif"));
  EXPECT_EQ(window->GetTitle(), "second.tif");
  EXPECT_FALSE(Enabled(kCmdRename));
  EXPECT_TRUE(Enabled(kCmdOpenContainingFolder));
}

// Save As of a measured image into a type that cannot keep the measurements: the reminder
// lists the types that can (JPEG too for a small blob) and Reselect opens Save As again,
// Cancel writes nothing, Continue writes the picture alone; "Don't remind later." is stored
// at once and the next such save asks nothing.
TEST_F(ViewFilesWindow, SavingMeasurementsIntoATypeWithoutThemRemindsFirst) {
  measure::RegisterPointKind(context_.measure.session);
  frame_->OpenDocument(WritePng("measured.png"));
  Flush();
  frames::CImageFrame* window = Active();
  ASSERT_NE(window, nullptr);
  measure::MeasurementSet& set = window->ImageView()->Measurements();
  set.AddLayer(u"marks");
  set.AddObject(std::make_unique<measure::Point>(measure::IPoint{4, 5}, 3));
  const int reselect = 1092;
  struct Case {
    const char* what;
    std::deque<int> buttons;
    bool dontRemind;
    std::size_t dialogs;  // Save As asked this often
    bool written;
  } cases[] = {
      {"Reselect, then Continue", {reselect, wxID_OK}, false, 2, true},
      {"Cancel", {wxID_CANCEL}, false, 1, false},
      {"Don't remind later, Continue", {wxID_OK}, true, 1, true},
      {"no reminder any more", {}, false, 1, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path target = folder_ / ("plain" + std::to_string(++n) + ".bmp");
    saveAs_->requests.clear();
    saveAs_->choices.clear();
    for (std::size_t i = 0; i < c.dialogs; ++i) saveAs_->choices.push_back({wxString::FromUTF8(target.string()), 0});
    ReminderAnswerer answerer(c.buttons, c.dontRemind);
    Command(wxID_SAVEAS);
    Flush();
    EXPECT_EQ(saveAs_->requests.size(), c.dialogs);
    EXPECT_EQ(answerer.formats.size(), c.buttons.size());
    for (const wxString& formats : answerer.formats) {
      EXPECT_NE(formats.Find("JPEG (*.jpg;"), wxNOT_FOUND) << formats;
      EXPECT_NE(formats.Find("PNG (*.png)"), wxNOT_FOUND) << formats;
      EXPECT_NE(formats.Find("TIFF (*.tif;*.tiff)"), wxNOT_FOUND) << formats;
      EXPECT_EQ(formats.Find("BMP"), wxNOT_FOUND) << formats;
    }
    EXPECT_EQ(std::filesystem::exists(target), c.written);
    if (c.dontRemind) {
      EXPECT_EQ(context_.profile->GetInt("Settings", "RemindSaveNotSft", 1), 0);
    }
  }
  // A copy without the measurements leaves the window on its own file, which keeps them, and
  // measurements written nowhere still count as changed.
  EXPECT_EQ(window->GetTitle(), "measured.png*");
  context_.profile->WriteInt("Settings", "RemindSaveNotSft", 1);
}

// A file whose measurements hold an object of a kind this version does not know: the
// others show, the user is told how many could not be, and saving the edited image writes
// the unknown record back byte for byte.
TEST_F(ViewFilesWindow, AnUnknownMeasurementKindIsKeptAndWrittenBack) {
  measure::RegisterPointKind(context_.measure.session);
  measure::MeasurementSet marks(context_.measure.session, nullptr, nullptr);
  marks.AddLayer(u"marks");
  for (const measure::IPoint at : {measure::IPoint{2, 3}, measure::IPoint{6, 7}, measure::IPoint{12, 5}})
    marks.Layers()[0]->AddObject(std::make_unique<measure::Point>(at, 3));
  std::vector<std::uint8_t> blob = measure::MeasurementBlob(marks, true);
  // The middle record becomes one of the angle kind whose tail no angle can read.
  const std::size_t first = measure::kEmptyBlobSize + measure::kLayerRecordHeadSize;
  const std::size_t recordSize = marks.Layers()[0]->Objects()[0]->RecordSize();
  const std::size_t middle = first + recordSize;
  blob[middle + 4] = 1;
  {
    const auto size = static_cast<std::uint32_t>(blob.size());
    const platform::MD5Digest d = platform::Md5Of(std::span<const std::uint8_t>(blob).subspan(32, size - 32));
    std::copy(d.begin(), d.end(), blob.begin() + 16);
  }
  const std::vector<std::uint8_t> unknown(blob.begin() + static_cast<std::ptrdiff_t>(middle),
                                          blob.begin() + static_cast<std::ptrdiff_t>(middle + recordSize));
  const std::filesystem::path path = folder_ / "angles.tif";
  {
    image::BitmapInfoHeader h;
    h.biWidth = 20;
    h.biHeight = 10;
    h.biBitCount = 24;
    image::PackedDib dib = image::NewPackedDib(h);
    QuesselOptions options{};
    options.blob = blob.data();
    options.blobSize = static_cast<std::uint32_t>(blob.size());
    ASSERT_EQ(Quessel_Save(path.c_str(), dib.data(), &options), 1);
  }
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  frame_->OpenDocument(wxString::FromUTF8(path.string()));
  Flush();
  ASSERT_NE(Active(), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], wxString::Format(ui::UiText("ids_objectskept"), 1));
  EXPECT_TRUE(boxes[0].StartsWith("Measurement objects that cannot be shown: 1.")) << boxes[0];
  measure::MeasurementSet& shown = Active()->ImageView()->Measurements();
  EXPECT_EQ(shown.CountObjects(), 2);

  // An object added and the image saved in place: the unknown record goes back unchanged.
  shown.SetCurrentLayer(0);
  shown.AddObject(std::make_unique<measure::Point>(measure::IPoint{15, 8}, 3));
  shown.RunChangeCallback();
  Command(wxID_SAVE);
  EXPECT_EQ(Active()->GetTitle(), "angles.tif");
  QuesselOptions options{};
  options.blobSize = 1;
  void* reread = Quessel_Open(path.c_str(), &options);
  ASSERT_NE(reread, nullptr);
  Quessel_Free(reread);
  ASSERT_NE(options.blob, nullptr);
  const auto* bytes = static_cast<const std::uint8_t*>(options.blob);
  const std::vector<std::uint8_t> saved(bytes, bytes + options.blobSize);
  Quessel_Free(options.blob);
  EXPECT_NE(std::search(saved.begin(), saved.end(), unknown.begin(), unknown.end()), saved.end())
      << "the unknown record was not written back as it came";
  boxes.clear();
  measure::MeasurementSet again(context_.measure.session, nullptr, nullptr);
  ASSERT_TRUE(measure::ReadMeasurementBlob(again, saved));
  EXPECT_EQ(again.CountObjects(), 3);
  EXPECT_EQ(measure::CountKeptRecords(again), 1);
}

// Batch Save: the image with a file is written in place, the untitled ones get names in
// the chosen folder numbered from the sequence start; a cancelled dialog writes nothing.
TEST_F(ViewFilesWindow, BatchSaveWritesInPlaceAndNamesTheUntitledFromTheSequence) {
  context_.settings.naming.fileNameFormat = 6;  // names are the numbers
  context_.settings.naming.prefix = "b";
  context_.settings.naming.subfolderMode = 0;
  context_.settings.imageExtension = "png";
  EXPECT_EQ(kCmdBatchSave, 31405);
  EXPECT_FALSE(Enabled(kCmdBatchSave));
  const wxString png = WritePng("kept.png");
  frame_->OpenDocument(png);
  Flush();
  ASSERT_NE(Active(), nullptr);
  Active()->ImageView()->ImageForSave().Pixels()[0] = 7;
  Active()->ImageView()->SetImageModified(true);
  image::BitmapInfoHeader h;
  h.biWidth = 6;
  h.biHeight = 4;
  h.biBitCount = 24;
  const std::uint8_t blue[] = {11, 22};
  for (std::uint8_t b : blue) {
    image::PackedDib dib = image::NewPackedDib(h);
    for (std::size_t i = 0; i < 6 * 3; i += 3) {  // the first stored row
      dib.Pixels()[i] = b;
      dib.Pixels()[i + 1] = 100;
      dib.Pixels()[i + 2] = 200;
    }
    ASSERT_NE(frame_->OpenImageWindow(std::move(dib), wxString(), false, 0, true), nullptr);
    Flush();
    Active()->ImageView()->SetImageModified(true);
  }
  ASSERT_EQ(Pages(), 3u);
  EXPECT_TRUE(Enabled(kCmdBatchSave));
  const std::filesystem::path out = folder_ / "batch";
  {
    BatchDialogAnswerer cancel(wxString::FromUTF8(out.string()), true, 5, wxID_CANCEL);
    Command(kCmdBatchSave);
    EXPECT_EQ(cancel.shown, 1);
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(ReadPixel(png.utf8_string(), 0), 30) << "a cancelled dialog saves nothing, not even in place";
  EXPECT_TRUE(Enabled(kCmdBatchSave));
  {
    BatchDialogAnswerer ok(wxString::FromUTF8(out.string()), true, 5, wxID_OK);
    Command(kCmdBatchSave);
    EXPECT_EQ(ok.shown, 1);
    EXPECT_FALSE(ok.shownFolder.empty()) << "the dialog starts in the automatic-save folder";
    EXPECT_EQ(ok.shownFormat, 6) << "the stored name format is selected";
    EXPECT_TRUE(ok.shownStartEnabled) << "the counter format offers the sequence";
    EXPECT_TRUE(ok.shownType.Lower().StartsWith("tif")) << ok.shownType;
    // The folder is for the untitled ones: the dialog says the opened file is saved over itself.
    EXPECT_NE(ok.shownNotice.Find("1 image has a file of its own and is saved over that file"), wxNOT_FOUND)
        << ok.shownNotice;
  }
  // OK stored the naming: the folder for the next automatic capture, the sequence.
  EXPECT_EQ(context_.profile->GetString(context_.edition.switches.ascom ? "Autoastro" : "Auto", "Path", ""),
            wxString::FromUTF8(out.string()));
  EXPECT_EQ(context_.profile->GetInt("Auto", "SeqEnable", 0), 1);
  EXPECT_EQ(context_.profile->GetInt("Auto", "SeqStart", 0), 5);
  EXPECT_EQ(ReadPixel(png.utf8_string(), 0), 7);
  for (int i = 0; i < 2; ++i) {
    const std::filesystem::path file = out / ("b000" + std::to_string(5 + i) + ".tif");
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_EQ(ReadPixel(file.string(), 0), blue[i]);
    EXPECT_EQ(ReadPixel(file.string(), 1), 100);
    EXPECT_EQ(ReadPixel(file.string(), 2), 200);
  }
  EXPECT_FALSE(Enabled(kCmdBatchSave));
  EXPECT_EQ(Active()->GetTitle(), "b0006.tif");
}

TEST_F(ViewFilesWindow, AStoredGroupAnswerClosesWithoutAQuestion) {
  frame_->OpenDocument(WritePng("a.png"));
  Flush();
  ASSERT_NE(Active(), nullptr);
  Active()->ImageView()->SetHeaderDpiResolution(100);
  int boxes = 0;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest&) {
    ++boxes;
    return wxCANCEL;
  });
  context_.closing.promptSaveAnswer = view::SaveAnswer::No;
  Active()->Close();
  Flush();
  EXPECT_EQ(Pages(), 0u);
  EXPECT_EQ(boxes, 0);
  context_.closing.promptSaveAnswer = view::SaveAnswer::None;
}

TEST_F(ViewFilesWindow, CloseAllPutsModifiedFilesToOnePrompt) {
  struct Case {
    const char* name;
    int button;
    bool saved;
  };
  const Case cases[] = {{"yes-to-all", kPromptYesToAll, true}, {"cancel", kPromptCancel, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = c.name;
    const wxString paths[] = {WritePng(stem + "-a.png"), WritePng(stem + "-b.png")};
    const std::vector<std::uint8_t> before = FileBytes(paths[0].utf8_string());
    const std::uint8_t edits[] = {7, 9};
    for (int i = 0; i < 2; ++i) {
      frame_->OpenDocument(paths[i]);
      Flush();
      ASSERT_NE(Active(), nullptr);
      view::ImageViewWindow* view = Active()->ImageView();
      view->ImageForSave().Pixels()[0] = edits[i];
      view->SetImageModified(true);
    }
    ASSERT_EQ(Pages(), 2u);
    int boxes = 0;
    ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest&) {
      ++boxes;
      return wxCANCEL;
    });
    PromptAnswerer prompt(c.button);
    Command(kCmdCloseAll);
    EXPECT_EQ(prompt.shown, 1);
    EXPECT_EQ(boxes, 0) << "no window asks for itself after the group's answer";
    EXPECT_EQ(Pages(), c.saved ? 0u : 2u);
    EXPECT_EQ(context_.closing.promptSaveAnswer, view::SaveAnswer::None);
    for (int i = 0; i < 2; ++i) {
      QuesselOptions options{};
      void* reread = Quessel_Open(paths[i].utf8_string().c_str(), &options);
      ASSERT_NE(reread, nullptr);
      image::PackedDib saved = image::PackedDib::CopyOf(reread, Quessel_BlockSize(reread));
      Quessel_Free(reread);
      EXPECT_EQ(saved.Header().biWidth, 20);
      EXPECT_EQ(saved.Header().biHeight, 10);
      EXPECT_EQ(saved.Pixels()[0], c.saved ? edits[i] : 30);
      EXPECT_EQ(saved.Pixels()[1], 120);
    }
    if (!c.saved) {
      EXPECT_EQ(FileBytes(paths[0].utf8_string()), before) << "Cancel leaves the file untouched";
      context_.closing.promptSaveAnswer = view::SaveAnswer::NoToAll;
      Command(kCmdCloseAll);
      context_.closing.promptSaveAnswer = view::SaveAnswer::None;
    }
  }
}

// Nothing closes before the user has answered about the modified image.
TEST_F(ViewFilesWindow, ClosingTheMainWindowAsksAboutTheOneModifiedImage) {
  frame_->OpenDocument(WritePng("only.png"));
  frame_->OpenDocument(WritePng("untouched.png"));
  Flush();
  ASSERT_EQ(Pages(), 2u);
  frames::CImageFrame* modified = Active();
  modified->ImageView()->SetHeaderDpiResolution(100);
  ASSERT_TRUE(modified->ImageView()->NeedsSaving());
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxCANCEL;
  });
  PromptAnswerer prompt(kPromptCancel);
  EXPECT_FALSE(frame_->Close());
  Flush();
  EXPECT_EQ(prompt.shown, 0) << "one modified image gets its own question, not the group prompt";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "The image \"untouched.png\" has changed. Save it?");
  EXPECT_EQ(Pages(), 2u) << "Cancel: nothing closed, the unmodified image neither";
  EXPECT_EQ(Active(), modified);
  EXPECT_TRUE(frame_->IsShown());
}

TEST_F(ViewFilesWindow, AWebAddressOpensWithItsNameAsTitle) {
  const std::vector<std::uint8_t> png = FileBytes(WritePng("served.png").utf8_string());
  testing_http::LoopbackHttpServer server;
  server.set("/img/a%20b.png?x=1", testing_http::Route{.body = std::string(png.begin(), png.end())});
  frame_->OpenDocument(wxString::FromUTF8(server.url("/img/a%20b.png?x=1")));
  Flush();
  ASSERT_EQ(Pages(), 1u);
  ASSERT_NE(Active(), nullptr);
  EXPECT_EQ(Active()->GetTitle(), "a b.png");
  ASSERT_TRUE(Active()->ImageView()->HasImage());
  EXPECT_EQ(Active()->ImageView()->Image().Pixels()[2], 210);
}

// Open URL (Ctrl+L) takes the address of a remote picture to an image window, which
// downloads it; a stream's address would go to a live window instead.
TEST_F(ViewFilesWindow, OpenUrlShowsARemotePictureInAnImageWindow) {
  const std::vector<std::uint8_t> png = FileBytes(WritePng("remote.png").utf8_string());
  testing_http::LoopbackHttpServer server;
  server.set("/shots/remote.PNG", testing_http::Route{.body = std::string(png.begin(), png.end())});
  const wxString address = wxString::FromUTF8(server.url("/shots/remote.PNG"));
  struct Hook final : wxModalDialogHook {
    wxString address;
    int answered = 0;
    int Enter(wxDialog* dialog) override {
      auto* edit = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(1039));
      if (dialog->GetTitle() != "Open Url" || !edit) return wxID_CANCEL;
      ++answered;
      edit->ChangeValue("  " + address + " ");
      // OK as its button gives it: the address is checked and trimmed.
      dialog->CallAfter([dialog] {
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(dialog->FindWindow(wxID_OK));
        dialog->GetEventHandler()->ProcessEvent(ok);
      });
      return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
  } hook;
  hook.address = address;
  hook.Register();
  testsupport::PressKeyOver(*frame_->GetNotebook(), 'L', wxMOD_CONTROL);
  for (int i = 0; i < 40 && !(Active() && Active()->ImageView() && Active()->ImageView()->HasImage()); ++i) Flush();
  hook.Unregister();
  EXPECT_EQ(hook.answered, 1);
  ASSERT_EQ(Pages(), 1u);
  ASSERT_NE(Active(), nullptr);
  EXPECT_EQ(Active()->GetTitle(), "remote.PNG");
  ASSERT_TRUE(Active()->ImageView()->HasImage());
  EXPECT_EQ(Active()->ImageView()->Image().Pixels()[2], 210);
  EXPECT_EQ(context_.capture.liveFrame.Get(), nullptr);
}

// Open URL as it is typed into: after Ctrl+L the keys reach the address field at once; Return
// with a malformed or an empty address keeps the dialog open and says so; Escape leaves it.
TEST_F(ViewFilesWindow, OpenUrlTakesTheKeysTypedAndRefusesAnEmptyAddressWithAWord) {
  std::vector<wxString> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return wxOK;
  });
  const auto dialog = []() -> wxDialog* {
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && d->IsShown() && d->GetTitle() == "Open Url")
        return d;
    return nullptr;
  };
  const auto edit = [&] { return dialog() ? dynamic_cast<wxTextCtrl*>(dialog()->FindWindow(1039)) : nullptr; };
  // A key with the pointer over the dialog, which is where an X server without a window
  // manager sends it; the toolkit hands it to the dialog's focused control.
  const auto key = [&](int code) {
    wxUIActionSimulator input;
    input.MouseMove(testsupport::ScreenCentre(*dialog()));
    input.Char(code);
    return true;
  };
  ModalSteps steps({
      [&] { return edit() && edit()->IsShownOnScreen() && key('x'); },
      [&] { return edit()->GetValue() == "x"; },
      [&] { return key(WXK_RETURN); },
      [&] { return boxes.size() == 1; },
      [&] { return dialog() && key(WXK_BACK); },
      [&] { return edit()->GetValue().empty(); },
      [&] { return key(WXK_RETURN); },
      [&] { return boxes.size() == 2; },
      [&] { return dialog() && key(WXK_ESCAPE); },
      [&] { return dialog() == nullptr; },
  });
  testsupport::PressKeyOver(*frame_->GetNotebook(), 'L', wxMOD_CONTROL);
  for (int i = 0; i < 40 && !steps.Done(); ++i) Flush();
  ASSERT_TRUE(steps.Done());
  EXPECT_EQ(steps.stuckAt, 0u) << "the step that never came true";
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], ui::UiText("ids_inputv"));
  EXPECT_NE(boxes[1].Find("address"), wxNOT_FOUND) << boxes[1];
  EXPECT_EQ(Pages(), 0u);
  EXPECT_EQ(context_.capture.liveFrame.Get(), nullptr);
}

TEST_F(ViewFilesWindow, AnUnreadableFileIsReportedAndItsWindowCloses) {
  const std::filesystem::path p = folder_ / "broken.png";
  std::ofstream(p, std::ios::binary) << "not a picture";
  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return wxOK;
  });
  frame_->OpenDocument(wxString::FromUTF8(p.string()));
  Flush();
  EXPECT_EQ(Pages(), 0u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.StartsWith(ui::UiText("ids_erropenfile"))) << boxes[0].text;
  EXPECT_TRUE(boxes[0].text.EndsWith(wxString::FromUTF8(p.string())));
  EXPECT_TRUE(boxes[0].style & wxICON_EXCLAMATION);
}

TEST_F(ViewFilesWindow, TheExternalApplicationGetsThePathAsItsArgument) {
  const wxString path = WritePng("shell $(touch PWNED);x.png");
  const std::filesystem::path script = folder_ / "external.sh";
  const std::filesystem::path out = folder_ / "arguments";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << out.string() << ".part'\nmv '" << out.string()
                        << ".part' '" << out.string() << "'\n";
  chmod(script.c_str(), 0755);
  EXPECT_FALSE(Enabled(kCmdExternalApplication));
  context_.settings.externalProgram = wxString::FromUTF8(script.string());
  frame_->OpenDocument(path);
  Flush();
  ASSERT_NE(Active(), nullptr);
  EXPECT_TRUE(Enabled(kCmdExternalApplication));
  Command(kCmdExternalApplication);
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::vector<std::uint8_t> got = FileBytes(out);
  EXPECT_EQ(std::string(got.begin(), got.end()), path.utf8_string());
  EXPECT_FALSE(std::filesystem::exists(folder_ / "PWNED"));
}

// A measurement drawn as a blue horizontal line across its rectangle (red in the picture's
// byte order is the colour reference's low byte).
class BarMark final : public measure::Mobj {
 public:
  explicit BarMark(const measure::IRect& r) : Mobj(3, r) { finished = true; }
  std::int32_t GetMeasureKind() const override { return 3; }
  bool IsComplete() const override { return true; }
  void DrawD2D(measure::DrawTarget& t, bool) override { Draw(t); }
  void DrawGdi(measure::DrawTarget& t, bool) override { Draw(t); }

 private:
  void Draw(measure::DrawTarget& t) {
    const auto& sel = layer->Owner()->Selection();
    const double l = measure::MulDiv(rect.left, sel.zoomNumerator, sel.zoomDenominator);
    const double r = measure::MulDiv(rect.right, sel.zoomNumerator, sel.zoomDenominator);
    const double y = measure::MulDiv(rect.top, sel.zoomNumerator, sel.zoomDenominator);
    t.StrokeLine({l, y}, {r, y}, {0x0000FF, measure::kPenSolid, 1});
  }
};

// The pixel bytes of a 24-bit picture, padding left out.
std::vector<std::uint8_t> Rows24(const image::PackedDib& dib) {
  std::vector<std::uint8_t> out;
  const std::int32_t w = dib.Header().biWidth, h = std::abs(dib.Header().biHeight);
  for (std::int32_t y = 0; y < h; ++y)
    out.insert(out.end(), dib.Pixels() + y * dib.Stride(), dib.Pixels() + y * dib.Stride() + w * 3);
  return out;
}

// Byte `index` of stored row `row` of a picture.
int StoredByte(const image::PackedDib& dib, int row, std::size_t index) {
  return dib.Pixels()[static_cast<std::size_t>(row) * dib.Stride() + index];
}

TEST_F(ViewFilesWindow, MergeToImageOpensTheBurntPictureInANewUntitledWindow) {
  context_.profile->WriteInt("ExportOptions", "ShowDlg", 0);
  frame_->OpenDocument(WritePng("merged.png"));
  Flush();
  frames::CImageFrame* source = Active();
  ASSERT_NE(source, nullptr);
  EXPECT_FALSE(Enabled(kCmdMergeToImage)) << "no measurement objects";
  EXPECT_TRUE(Enabled(kCmdDeepCopy));
  measure::MeasurementSet& set = source->ImageView()->Measurements();
  set.AddLayer(u"bars");
  set.AddObject(std::make_unique<BarMark>(measure::IRect{2, 3, 15, 3}));
  EXPECT_TRUE(Enabled(kCmdMergeToImage));
  Command(kCmdMergeToImage);
  ASSERT_EQ(Pages(), 2u);
  frames::CImageFrame* merged = Active();
  ASSERT_NE(merged, source);
  EXPECT_EQ(merged->GetTitle(), merged->ImageView()->DisplayName() + "*") << "untitled and unsaved";
  EXPECT_EQ(merged->ImageView()->DisplayName().length(), 4u) << merged->ImageView()->DisplayName();
  EXPECT_FALSE(merged->ImageView()->File().hasFile);
  const image::PackedDib& picture = merged->ImageView()->Image();
  ASSERT_EQ(picture.Header().biBitCount, 24);
  ASSERT_EQ(picture.Header().biWidth, 20);
  // Image row 3 from the top is stored row 6 of 10; the line is red, the rest as it was.
  EXPECT_EQ(StoredByte(picture, 6, 8 * 3 + 2), 255);
  EXPECT_EQ(StoredByte(picture, 6, 8 * 3 + 1), 0);
  EXPECT_EQ(StoredByte(picture, 6, 8 * 3), 0);
  EXPECT_EQ(StoredByte(picture, 5, 8 * 3), 30);
  EXPECT_EQ(StoredByte(picture, 5, 8 * 3 + 2), 210);
  EXPECT_EQ(StoredByte(source->ImageView()->Image(), 6, 8 * 3), 30) << "the source keeps its pixels";
}

// The export options size and weigh the labels burnt into a picture: Merge to Image with
// the stored zoom and weight, the merged picture saved to a file and read back. A picture
// of 1,024 rows has a base label size of 16 pixels: 100 % gives 16-pixel labels, 300 %
// 48-pixel ones, so the label's ink is three times as tall and as wide; the heavy weight
// inks more of the same box than the normal one.
TEST_F(ViewFilesWindow, ExportOptionsSizeAndWeighTheLabelsOfAWrittenPicture) {
  measure::RegisterPointKind(context_.measure.session);
  context_.profile->WriteInt("ExportOptions", "ShowDlg", 0);
  frame_->OpenDocument(WritePng("labelled.png", 400, 1024));
  Flush();
  frames::CImageFrame* source = Active();
  ASSERT_NE(source, nullptr);
  measure::MeasurementSet& set = source->ImageView()->Measurements();
  set.AddLayer(u"labels");
  auto point = std::make_unique<measure::Point>(measure::IPoint{20, 700}, 8);
  point->labelMix = std::uint64_t{1} << measure::kLabelCoordinates;
  point->labelColor = 0x00B000;  // green
  set.AddObject(std::move(point));

  struct Ink {
    int top = 1 << 20, bottom = -1, left = 1 << 20, right = -1;
    int pixels = 0;
    int Height() const { return bottom - top + 1; }
    int Width() const { return right - left + 1; }
  };
  // The label's ink in the written file: pixels far from the background above the point
  // (whose cross starts at row 693).
  const auto write = [&](std::int32_t zoom, std::int32_t weight, const std::string& name) {
    Ink ink;
    context_.profile->WriteInt("ExportOptions", "fontzoom", static_cast<std::uint32_t>(zoom));
    context_.profile->WriteInt("ExportOptions", "fontweight", static_cast<std::uint32_t>(weight));
    source->Activate();
    Flush();
    EXPECT_EQ(Active(), source);
    const std::size_t pages = Pages();
    Command(kCmdMergeToImage);
    EXPECT_EQ(Pages(), pages + 1);
    frames::CImageFrame* merged = Active();
    if (!merged || merged == source) return ink;
    const std::filesystem::path path = folder_ / name;
    saveAs_->choices.push_back({wxString::FromUTF8(path.string()), 0});
    Command(wxID_SAVE);
    QuesselOptions options{};
    void* reread = Quessel_Open(path.c_str(), &options);
    EXPECT_NE(reread, nullptr) << path;
    if (!reread) return ink;
    const image::PackedDib dib = image::PackedDib::CopyOf(reread, Quessel_BlockSize(reread));
    Quessel_Free(reread);
    const wxImage picture = view::PictureToWxImage(dib);
    EXPECT_TRUE(picture.IsOk()) << "a 24-bit picture: " << dib.Header().biBitCount;
    if (!picture.IsOk()) return ink;
    EXPECT_EQ(picture.GetWidth(), 400);
    EXPECT_EQ(picture.GetHeight(), 1024);
    EXPECT_EQ(picture.GetRed(300, 900), 210) << "the picture elsewhere as it was";
    EXPECT_EQ(picture.GetBlue(300, 900), 30);
    for (int y = 500; y < 692; ++y)
      for (int x = 0; x < 400; ++x) {
        const int d = std::abs(picture.GetRed(x, y) - 210) + std::abs(picture.GetGreen(x, y) - 120) +
                      std::abs(picture.GetBlue(x, y) - 30);
        if (d < 96) continue;
        ++ink.pixels;
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
      }
    merged->Close();
    Flush();
    return ink;
  };
  const Ink small = write(100, 1, "labels-100.png");
  const Ink large = write(300, 1, "labels-300.png");
  const Ink normal = write(300, 0, "labels-300-normal.png");
  const Ink heavy = write(300, 2, "labels-300-heavy.png");
  ASSERT_GT(small.pixels, 0);
  ASSERT_GT(large.pixels, 0);
  // Characters of a 16-pixel font are 8 to 21 pixels tall, of a 48-pixel one 24 to 62.
  EXPECT_GE(small.Height(), 8);
  EXPECT_LE(small.Height(), 21);
  EXPECT_GE(large.Height(), 24);
  EXPECT_LE(large.Height(), 62);
  const double tall = double(large.Height()) / small.Height(), wide = double(large.Width()) / small.Width();
  EXPECT_NEAR(tall, 3.0, 0.45) << small.Height() << " and " << large.Height() << " rows";
  // Small glyphs are hinted to whole pixels, which widens their advances less evenly.
  EXPECT_NEAR(wide, 3.0, 0.6) << small.Width() << " and " << large.Width() << " columns";
  // The label stands on its anchor, the point's position less its size, left-aligned on it.
  EXPECT_LE(large.bottom, 691);
  EXPECT_GE(large.bottom, 691 - 48 / 2);
  EXPECT_GE(large.left, 20);
  // The same text at the same size in another weight: about the same box, more ink.
  EXPECT_NEAR(normal.Height(), heavy.Height(), 3);
  EXPECT_GT(heavy.pixels, normal.pixels + normal.pixels / 5) << normal.pixels << " and " << heavy.pixels;
  EXPECT_LT(normal.pixels, large.pixels) << "the default weight is bold";
}

// Deep Copy puts the rendered picture on the clipboard.
TEST_F(ViewFilesWindow, DeepCopyPlacesTheBurntPicture) {
  testsupport::HoldClipboardForThisProcess();
  context_.profile->WriteInt("ExportOptions", "ShowDlg", 0);
  frame_->OpenDocument(WritePng("copied.png"));
  Flush();
  ASSERT_NE(Active(), nullptr);
  measure::MeasurementSet& set = Active()->ImageView()->Measurements();
  set.AddLayer(u"bars");
  set.AddObject(std::make_unique<BarMark>(measure::IRect{0, 4, 19, 4}));
  const image::PackedDib picture = Active()->RenderMeasurementsCopy();
  ASSERT_TRUE(picture);
  const wxImage image = view::PictureToWxImage(picture);
  ASSERT_EQ(image.GetWidth(), 20);
  ASSERT_EQ(image.GetHeight(), 10);
  EXPECT_EQ(image.GetRed(10, 4), 255);
  EXPECT_EQ(image.GetBlue(10, 4), 0);
  EXPECT_EQ(image.GetRed(10, 2), 210);
  EXPECT_EQ(image.GetGreen(10, 2), 120);
  EXPECT_EQ(image.GetBlue(10, 2), 30);
  ASSERT_TRUE(Active()->DeepCopy());
  const image::PackedDib pasted = image::ClipboardPictureTo24();
  ASSERT_TRUE(pasted);
  EXPECT_EQ(Rows24(pasted), Rows24(picture));
}

TEST_F(ViewFilesWindow, InsertIntoDatabaseStoresTheImageAndSaveWritesItBack) {
  const wxString path = WritePng("plate.png");
  frame_->OpenDocument(path);
  Flush();
  frames::CImageFrame* window = Active();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(Enabled(kCmdInsertIntoDatabase)) << "no database connected";
  std::string error;
  context_.imageDatabase =
      database::ImageDatabase::Connect("DRIVER=SQLite3;Database=" + (folder_ / "images.db").string(), error);
  ASSERT_TRUE(context_.imageDatabase) << error;
  ASSERT_TRUE(context_.imageDatabase->CreateTables(error)) << error;
  EXPECT_TRUE(Enabled(kCmdInsertIntoDatabase));
  // The database window listens here to show a record inserted from an image window.
  int announced = 0;
  context_.imageDatabase->SetRecordsChangedListener([&announced] { ++announced; });
  // The popup that holds the command opens.
  const int popup = frame_->GetMenuBar()->FindMenuItem("View", "Database");
  ASSERT_NE(popup, wxNOT_FOUND);
  EXPECT_TRUE(Enabled(popup));
  view::ImageViewWindow* view = window->ImageView();
  view->ImageForSave().Pixels()[0] = 9;
  view->SetImageModified(true);
  EXPECT_EQ(window->GetTitle(), "plate.png*");
  // The insert dialog asks first: Cancel stores nothing, OK stores the record.
  const auto answerInsertDialog = [&](int button) {
    auto answered = std::make_shared<bool>(false);
    frame_->CallAfter([answered, button] {
      for (wxWindow* w : wxTopLevelWindows) {
        auto* dialog = dynamic_cast<database::DbInsertDialog*>(w);
        if (!dialog || !dialog->IsModal()) continue;
        *answered = true;
        if (button == wxID_CANCEL) {
          dialog->EndModal(wxID_CANCEL);
        } else {
          wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
          press.SetEventObject(dialog);
          dialog->ProcessWindowEvent(press);
        }
      }
    });
    return answered;
  };
  auto asked = answerInsertDialog(wxID_CANCEL);
  Command(kCmdInsertIntoDatabase);
  EXPECT_TRUE(*asked);
  EXPECT_EQ(window->GetTitle(), "plate.png*") << "nothing stored after Cancel";
  EXPECT_TRUE(context_.imageDatabase->Records(error).empty());
  EXPECT_EQ(announced, 0);
  asked = answerInsertDialog(wxID_OK);
  Command(kCmdInsertIntoDatabase);
  EXPECT_TRUE(*asked);
  EXPECT_EQ(announced, 1) << "the new record is announced once";
  EXPECT_EQ(window->GetTitle(), "plate.png") << "the flags are cleared";
  const wxString key = view->File().databaseKey;
  ASSERT_EQ(key.length(), 36u);
  std::optional<database::DbBlob> stored = context_.imageDatabase->LoadBlob(key, error);
  ASSERT_TRUE(stored) << error;
  EXPECT_EQ(stored->fileName, "plate.png");
  const std::filesystem::path back = folder_ / "back.png";
  {
    std::ofstream out(back, std::ios::binary);
    out.write(reinterpret_cast<const char*>(stored->data.data()), static_cast<std::streamsize>(stored->data.size()));
  }
  EXPECT_EQ(ReadPixel(back.string(), 0), 9);
  EXPECT_EQ(ReadPixel(path.utf8_string(), 0), 30) << "the file itself is not written";
  // An edit saved afterwards goes back into the stored blob.
  view->ImageForSave().Pixels()[0] = 44;
  view->SetImageModified(true);
  Command(wxID_SAVE);
  EXPECT_EQ(window->GetTitle(), "plate.png");
  stored = context_.imageDatabase->LoadBlob(key, error);
  ASSERT_TRUE(stored);
  {
    std::ofstream out(back, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stored->data.data()), static_cast<std::streamsize>(stored->data.size()));
  }
  EXPECT_EQ(ReadPixel(back.string(), 0), 44);
  EXPECT_EQ(context_.imageDatabase->Records(error).size(), 1u);
  // Opened again from its record (the database window's double click), the image saves
  // back into the record, not into a file.
  window->Close(true);
  Flush();
  ASSERT_TRUE(frame_->Documents().OpenDatabaseImage(stored->data, stored->fileName, key));
  Flush();
  frames::CImageFrame* reopened = Active();
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->GetTitle(), "plate.png") << "named by the stored file name, unmodified";
  EXPECT_EQ(reopened->ImageView()->File().databaseKey, key);
  EXPECT_FALSE(reopened->ImageView()->File().hasFile);
  reopened->ImageView()->ImageForSave().Pixels()[0] = 71;
  reopened->ImageView()->SetImageModified(true);
  Command(wxID_SAVE);
  stored = context_.imageDatabase->LoadBlob(key, error);
  ASSERT_TRUE(stored);
  {
    std::ofstream out(back, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stored->data.data()), static_cast<std::streamsize>(stored->data.size()));
  }
  EXPECT_EQ(ReadPixel(back.string(), 0), 71);
  EXPECT_EQ(ReadPixel(path.utf8_string(), 0), 30) << "the file it came from is not written";
  // Bytes that are no picture open no window and say so.
  std::vector<wxString> said;
  {
    ui::ScopedMessageBoxHook quiet([&](const ui::MessageBoxRequest& r) {
      said.push_back(r.text);
      return wxOK;
    });
    EXPECT_FALSE(frame_->Documents().OpenDatabaseImage({1, 2, 3}, "broken.png", key));
    Flush();
  }
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].Find("broken.png"), wxNOT_FOUND) << said[0];
  context_.imageDatabase.reset();
  EXPECT_FALSE(Enabled(kCmdInsertIntoDatabase));
}

// A ruler's context menu in a window of the main frame: the Length Unit and Preset popups
// open, every unit in use and every preset can be chosen, the current unit is checked, and
// choosing a unit makes it current.
TEST_F(ViewFilesWindow, TheRulerMenuOffersEveryUnitAndPresetAndChoosesTheUnit) {
  context_.view.gridPresets.Replace({{L"Cells", {{view::GuideLine::kVertical, 0, 5.0}}},
                                     {L"Rows & columns", {{view::GuideLine::kDivided, 4, 0.0}}}});
  context_.measure.units.current = 3;
  const std::int32_t unitCount = measure::UnitCount(context_.measure.units);
  ASSERT_GE(unitCount, 6);
  // The texts the unit file gives.
  for (std::int32_t j = 0; j < unitCount; ++j) {
    context_.measure.units.units[static_cast<std::size_t>(j)].name = wxString::Format("unit %d", j);
    context_.measure.units.units[static_cast<std::size_t>(j)].abbreviation = wxString::Format("u%d", j);
  }
  image::BitmapInfoHeader h;
  h.biWidth = 8;
  h.biHeight = 8;
  h.biBitCount = 24;
  ASSERT_NE(frame_->OpenImageWindow(image::NewPackedDib(h), wxString(), false, 0, true), nullptr);
  Flush();
  ASSERT_NE(Active(), nullptr);
  auto* page = dynamic_cast<view::ImagePage*>(Active()->ImageView()->GetParent());
  ASSERT_NE(page, nullptr);

  // The popup `label` of `menu`: present and enabled.
  const auto popup = [](wxMenu& menu, const wxString& label) -> wxMenu* {
    const int id = menu.FindItem(label);
    const wxMenuItem* item = id == wxNOT_FOUND ? nullptr : menu.FindItem(id);
    if (!item || !item->GetSubMenu()) {
      ADD_FAILURE() << "no popup " << label;
      return nullptr;
    }
    EXPECT_TRUE(item->IsEnabled()) << label << " is greyed out";
    return item->GetSubMenu();
  };
  // Unit j is enabled and checked exactly when it is `current`; no other unit is offered,
  // and the list ends with unit customisation and the angle unit.
  const auto expectUnits = [&](wxMenu& units, std::int32_t current) {
    std::size_t items = 0;
    for (const wxMenuItem* item : units.GetMenuItems()) items += measure::UnitFromCommand(item->GetId()) ? 1 : 0;
    EXPECT_EQ(items, static_cast<std::size_t>(unitCount));
    EXPECT_NE(units.FindItem(measure::kCmdUnitCustomize), nullptr);
    EXPECT_NE(units.FindItem(measure::kCmdAngleUnit), nullptr);
    for (std::int32_t j = 0; j < unitCount; ++j) {
      const wxMenuItem* item = units.FindItem(measure::kCmdFirstUnit + j);
      ASSERT_NE(item, nullptr) << j;
      EXPECT_TRUE(item->IsEnabled()) << j;
      EXPECT_EQ(item->IsChecked(), j == current) << j;
    }
  };

  for (view::ScopeRuler* ruler : {page->HorizontalRuler(), page->VerticalRuler()}) {
    SCOPED_TRACE(ruler == page->HorizontalRuler() ? "horizontal" : "vertical");
    std::unique_ptr<wxMenu> menu = ruler->ContextMenu();
    ASSERT_TRUE(menu);
    wxMenu* units = popup(*menu, "Length Unit");
    wxMenu* presets = popup(*menu, "Preset");
    ASSERT_TRUE(units && presets);
    EXPECT_EQ(units->FindItem(measure::kCmdFirstUnit)->GetItemLabelText(), context_.measure.units.units[0].name);
    expectUnits(*units, 3);
    const wxString names[] = {"Cells", "Rows & columns"};
    for (std::int32_t i = 0; i < 2; ++i) {
      const wxMenuItem* item = presets->FindItem(view::kCmdFirstGridPreset + i);
      ASSERT_NE(item, nullptr) << i;
      EXPECT_EQ(item->GetItemLabelText(), names[i]);
      EXPECT_TRUE(item->IsEnabled()) << i;
    }
    EXPECT_EQ(presets->FindItem(view::kCmdFirstGridPreset + 2), nullptr);
    EXPECT_TRUE(presets->FindItem(view::kCmdGridPresetManager)->IsEnabled());
    const wxMenuItem* angle = menu->FindItem(measure::kCmdAngleUnit);
    ASSERT_NE(angle, nullptr);
    EXPECT_TRUE(angle->IsEnabled());
  }

  // Choosing unit 5 on the vertical ruler, as its popup sends it.
  {
    std::unique_ptr<wxMenu> menu = page->VerticalRuler()->ContextMenu();
    wxCommandEvent choose(wxEVT_MENU, measure::kCmdFirstUnit + 5);
    choose.SetEventObject(menu.get());
    page->VerticalRuler()->HandleWindowEvent(choose);
  }
  EXPECT_EQ(context_.measure.units.current, 5);
  std::unique_ptr<wxMenu> again = page->HorizontalRuler()->ContextMenu();
  wxMenu* units = popup(*again, "Length Unit");
  ASSERT_NE(units, nullptr);
  expectUnits(*units, 5);
}

// The menu bar's preset list is rebuilt from the program's presets: a disabled "None" when
// there are none; else one item per preset, enabled while an image window is active, that
// applies the preset to its view.
TEST_F(ViewFilesWindow, TheMenuBarsPresetListFollowsThePresets) {
  wxMenu* preset = nullptr;
  ASSERT_NE(frame_->GetMenuBar()->FindItem(view::kCmdGridPresetManager, &preset), nullptr);
  ASSERT_NE(preset, nullptr);
  const auto labels = [&] {
    std::vector<wxString> out;
    for (const wxMenuItem* item : preset->GetMenuItems()) out.push_back(item->IsSeparator() ? "-" : item->GetItemLabel());
    return out;
  };
  context_.view.gridPresets.Replace({});
  frame_->FillPresetMenu();
  ASSERT_EQ(labels(), (std::vector<wxString>{"&Save...", "&Management...", "-", ui::UiText("ids_none")}));
  const int placeholder = preset->FindItemByPosition(3)->GetId();
  EXPECT_FALSE(preset->FindItemByPosition(3)->IsEnabled());
  EXPECT_FALSE(Enabled(placeholder));

  context_.view.gridPresets.Replace({{L"Cells", {{view::GuideLine::kVertical, 3, 0.0}}},
                                     {L"R&D", {{view::GuideLine::kDivided, 4, 0.0}}}});
  frame_->FillPresetMenu();
  ASSERT_EQ(labels(), (std::vector<wxString>{"&Save...", "&Management...", "-", "Cells", "R&&D"}));
  EXPECT_EQ(preset->FindItemByPosition(3)->GetId(), view::kCmdFirstGridPreset);
  EXPECT_EQ(preset->FindItemByPosition(4)->GetId(), view::kCmdFirstGridPreset + 1);
  EXPECT_FALSE(Enabled(view::kCmdFirstGridPreset)) << "no image window";
  // Opening a menu rebuilds the list.
  context_.view.gridPresets.Replace({{L"Only", {{view::GuideLine::kVertical, 3, 0.0}}}});
  wxMenuEvent open(wxEVT_MENU_OPEN, 0, preset);
  frame_->ProcessWindowEvent(open);
  ASSERT_EQ(labels(), (std::vector<wxString>{"&Save...", "&Management...", "-", "Only"}));

  image::BitmapInfoHeader h;
  h.biWidth = 8;
  h.biHeight = 8;
  h.biBitCount = 24;
  ASSERT_NE(frame_->OpenImageWindow(image::NewPackedDib(h), wxString(), false, 0, true), nullptr);
  Flush();
  ASSERT_NE(Active(), nullptr);
  EXPECT_TRUE(Enabled(view::kCmdFirstGridPreset));
  Command(view::kCmdFirstGridPreset);
  view::ImageViewWindow* view = Active()->ImageView();
  EXPECT_EQ(view->Grid().Mode(), view::GridMode::Manual);
  ASSERT_EQ(view->Grid().Lines().size(), 1u);
  EXPECT_EQ(view->Grid().Lines()[0].count, 3);
}

// Activating a window: the undo pane shows its view's history and the live flag follows
// (an image view is not live); the start-up marker is left alone.
TEST_F(ViewFilesWindow, ActivationShowsTheViewsHistoryAndSetsTheLiveFlag) {
  image::BitmapInfoHeader h;
  h.biWidth = 8;
  h.biHeight = 8;
  h.biBitCount = 24;
  ASSERT_NE(frame_->OpenImageWindow(image::NewPackedDib(h), wxString(), false, 0, true), nullptr);
  Flush();
  frames::CImageFrame* first = Active();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(frame_->OpenImageWindow(image::NewPackedDib(h), wxString(), false, 0, true), nullptr);
  Flush();
  frames::CImageFrame* second = Active();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first, second);
  const auto shown = [&] { return static_cast<view::ImageViewWindow*>(context_.undo.ShownOwner()); };
  // Waits until the activation's work has run (it runs after the toolkit's activation).
  const auto activate = [&](frames::CImageFrame* window) {
    window->Activate();
    for (int i = 0; i < 500 && shown() != window->ImageView(); ++i) Flush();
  };
  context_.view.activeViewIsLive = 1;
  activate(first);
  EXPECT_EQ(shown(), first->ImageView());
  EXPECT_EQ(context_.view.activeViewIsLive, 0u);
  context_.view.activeViewIsLive = view::kActiveLiveUnset;
  activate(second);
  EXPECT_EQ(shown(), second->ImageView());
  EXPECT_EQ(context_.view.activeViewIsLive, view::kActiveLiveUnset);
}

}  // namespace
}  // namespace lumavist::mainframe

namespace lumavist::mainframe {
namespace {

TEST_F(ViewFilesWindow, CurrentReportFillsTheTemplateWithThePictureAndTheRowsAndOpensIt) {
  const std::filesystem::path fakeBin = folder_.path() / "fake-bin";
  const std::filesystem::path openedRecord = folder_.path() / "opened";
  std::filesystem::create_directories(fakeBin);
  {
    // The desktop's opener, standing in: it notes what it was asked to open.
    std::ofstream script(fakeBin / "xdg-open");
    script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << openedRecord.string() << "'\n";
  }
  std::filesystem::permissions(fakeBin / "xdg-open", std::filesystem::perms::owner_all);
  testsupport::ScopedEnv data("XDG_DATA_HOME", (folder_.path() / "data").string());
  testsupport::ScopedEnv temp("TMPDIR", (folder_.path() / "tmp").string());
  std::filesystem::create_directories(folder_.path() / "tmp");
  testsupport::ScopedEnv path("PATH", fakeBin.string() + ":" + std::getenv("PATH"));
  context_.reportDefaults = REPORT_TEMPLATE_FOLDER;
  context_.names.company = "Varnoth";
  context_.names.application = "Lumavist";
  context_.profile->WriteInt("ExportOptions", "ShowDlg", 0);

  EXPECT_FALSE(Enabled(kCmdCurrentReport)) << "no image window";
  // An empty report folder: one disabled entry saying there is none.
  wxMenu* submenu = nullptr;
  ASSERT_NE(frame_->GetMenuBar()->FindItem(kCmdFirstReportTemplate, &submenu), nullptr);
  wxMenuEvent openEmpty(wxEVT_MENU_OPEN, 0, submenu);
  frame_->ProcessWindowEvent(openEmpty);
  ASSERT_EQ(submenu->GetMenuItemCount(), 1u);
  EXPECT_EQ(submenu->FindItemByPosition(0)->GetItemLabel(), ui::UiText("ids_none"));
  EXPECT_FALSE(submenu->FindItemByPosition(0)->IsEnabled());
  frame_->OpenDocument(WritePng("report.png"));
  Flush();
  frames::CImageFrame* window = Active();
  ASSERT_NE(window, nullptr);
  measure::MeasurementSet& set = window->ImageView()->Measurements();
  set.AddLayer(u"bars");
  set.AddObject(std::make_unique<BarMark>(measure::IRect{2, 3, 15, 3}));
  set.AddObject(std::make_unique<BarMark>(measure::IRect{4, 6, 12, 6}));
  ASSERT_TRUE(Enabled(kCmdCurrentReport));

  std::vector<ui::MessageBoxRequest> boxes;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes.push_back(r);
    return wxOK;
  });
  Command(kCmdCurrentReport);
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
  std::ifstream record(openedRecord);
  std::string report;
  std::getline(record, report);
  ASSERT_FALSE(report.empty()) << "nothing was opened";
  EXPECT_TRUE(report.ends_with(".docx")) << report;
  // The user's report folder received the default templates first.
  const std::filesystem::path templates =
      settings::UserDataFolderPath(context_.names.company, context_.names.application);
  EXPECT_TRUE(std::filesystem::exists(templates / "Lumavist.docx"));
  EXPECT_TRUE(std::filesystem::exists(templates / "Lumavist.xlsx"));

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(UnzipPart(report, "word/document.xml").c_str()));
  const pugi::xml_node table = doc.select_node("//w:tbl").node();
  std::vector<std::vector<std::string>> rows;
  for (pugi::xml_node tr : table.children("w:tr")) {
    auto& row = rows.emplace_back();
    for (pugi::xml_node tc : tr.children("w:tc")) {
      std::string text;
      for (pugi::xpath_node t : tc.select_nodes(".//w:t")) text += t.node().text().get();
      row.push_back(text);
    }
  }
  // The header row and one row per object, numbered, in the list's visible columns.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_FALSE(rows[0].front().empty());
  EXPECT_GT(rows[0].size(), 1u);
  EXPECT_EQ(rows[1].size(), rows[0].size());
  EXPECT_EQ(rows[1][0], "1");
  EXPECT_EQ(rows[2][0], "2");
  // The picture: the view's 20 x 10 image as PNG, fitted to the placeholder's box.
  const std::string png = UnzipPart(report, "word/media/report1.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(BigEndian32(png, 16), 20u);
  EXPECT_EQ(BigEndian32(png, 20), 10u);
  const pugi::xml_node extent = doc.select_node("//wp:extent").node();
  EXPECT_EQ(extent.attribute("cx").as_llong(), 2 * extent.attribute("cy").as_llong());

  // The Report submenu lists both templates, the word-processor one first; its second
  // entry makes the spreadsheet report.
  // A name with an ampersand shows it once.
  std::filesystem::copy_file(templates / "Lumavist.docx", templates / "R&D.docx");
  ASSERT_NE(frame_->GetMenuBar()->FindItem(kCmdFirstReportTemplate, &submenu), nullptr);
  wxMenuEvent open(wxEVT_MENU_OPEN, 0, submenu);
  frame_->ProcessWindowEvent(open);
  ASSERT_EQ(submenu->GetMenuItemCount(), 3u);
  std::vector<wxString> labels;
  for (std::size_t i = 0; i < 3; ++i) labels.push_back(submenu->FindItemByPosition(i)->GetItemLabelText());
  EXPECT_EQ(labels[2], "Lumavist.xlsx");  // the word-processor templates first
  EXPECT_TRUE((labels[0] == "Lumavist.docx" && labels[1] == "R&D.docx") ||
              (labels[0] == "R&D.docx" && labels[1] == "Lumavist.docx"))
      << labels[0] << " " << labels[1];
  EXPECT_TRUE(submenu->FindItemByPosition(2)->IsEnabled());
  EXPECT_EQ(submenu->FindItemByPosition(2)->GetId(), kCmdFirstReportTemplate + 2);
  std::filesystem::remove(openedRecord);
  Command(kCmdFirstReportTemplate + 2);
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
  std::ifstream second(openedRecord);
  std::string book;
  std::getline(second, book);
  EXPECT_TRUE(book.ends_with(".xlsx")) << book;
  EXPECT_NE(UnzipPart(book, "xl/worksheets/sheet1.xml").find(">1<"), std::string::npos);
}

}  // namespace
}  // namespace lumavist::mainframe
