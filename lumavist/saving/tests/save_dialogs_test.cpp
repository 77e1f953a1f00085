// The Save As dialog and the FITS and RAW option dialogs on a display (Xvfb).
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filepicker.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <cstring>
#include <functional>
#include <thread>

#include <wx/spinctrl.h>

#include "image/tft_file.h"
#include "lorvan/lorvan.h"
#include "saving/save_dialogs.h"
#include "saving/view_save_as.h"
#include "settings/raw_header_layout.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/tests/box_recorder.h"
#include "ui/ui_text.h"

namespace lumavist::saving {
namespace {

// Runs `steps` once the dialog is shown modally, then presses `button`.
int RunModal(wxDialog& dlg, const std::function<void()>& steps, int button) {
  // ShowModal blocks until the dialog ends, so the steps are queued first and run inside its modal
  // loop. The lambda takes its own copy of the steps but refers to the dialog, which outlives the
  // call because ShowModal returns before it goes.
  dlg.CallAfter([&dlg, steps, button] {
    steps();
    // The press is an event built with the button's id and sent to the dialog itself.
    // ProcessWindowEvent handles it at once, so the dialog's own handler has finished when the
    // next line looks at the modal state.
    wxCommandEvent press(wxEVT_BUTTON, button);
    press.SetEventObject(&dlg);
    dlg.ProcessWindowEvent(press);
    // A Cancel that no handler turned into an end of the loop is ended here, or ShowModal would
    // not return. OK has no such fallback: a dialog that refuses it stays open.
    if (dlg.IsModal() && button == wxID_CANCEL) dlg.EndModal(wxID_CANCEL);
  });
  return dlg.ShowModal();
}

// The toolkit and the library start once for the suite, while frame, settings and folder are new
// for each test. The environment holds pointers to the fixture's profile and raw settings, so a
// test can read from those members what a dialog stored.
class SaveDialogs : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testsupport::StartWx("saving_dialogs_test", new testsupport::QuietToolkitApp));
    testsupport::FailOnWxAssert();
    ASSERT_TRUE(lorvan_init(LORVAN_FOLDER, "en"));
  }
  static void TearDownTestSuite() { testsupport::StopWx(); }
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "save", wxDefaultPosition, wxSize(600, 400));
    frame_->Show();
    env_.profile = &profile_;
    env_.currentRaw = &raw_;
  }
  void TearDown() override {
    // wxWidgets delays the deletion of a top-level window until events or idle work are processed.
    // No main loop runs between tests, so both are driven by hand here and the frame is gone
    // before the next test makes its own.
    frame_->Destroy();
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
  // SetSelection changes the list without sending an event, so the choice event a user would cause
  // is built and sent by hand. Without it the dialog would not learn of the new type and would
  // leave name, format id and option button as they were.
  void SelectType(SaveAsDialog& dlg, int index) {
    dlg.TypeList()->SetSelection(index);
    wxCommandEvent e(wxEVT_CHOICE, dlg.TypeList()->GetId());
    e.SetEventObject(dlg.TypeList());
    e.SetInt(index);
    dlg.TypeList()->ProcessWindowEvent(e);
  }

  // The order of these members matters: the variable takes its value from the folder's path, and
  // it is set before the profile is constructed. Destruction runs the other way round, so the
  // folder outlives both.
  testsupport::TempDir dir_{"save-dialogs"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", dir_.path().string()};
  settings::Profile profile_{"Software\\Varnoth\\SaveTest\\SaveTest"};
  RawSettings raw_;
  SaveDialogEnvironment env_;
  wxFrame* frame_ = nullptr;
};

TEST_F(SaveDialogs, TypeChangeKeepsTheExtensionInStepAndOffersOptions) {
  // With this off, "*.fit;*.fits" has no format id, and the FITS checks at the end of the test
  // would not hold.
  env_.astronomy = true;
  SaveAsRequest request;
  // The name carries a full path and the request names no folder. The dialog splits it: the last
  // part goes into the name field and the directory into the folder picker.
  request.initialName = wxString::FromUTF8((dir_ / "a.b.jpg").string());
  request.filter = "BMP|*.bmp|PNG|*.png|JPEG|*.jpg;*.jpeg|FITS (*.fit;*.fits)|*.fit;*.fits";
  SaveAsDialog dlg(frame_, request, env_);
  // ".jpg" picks the third entry although BMP comes first. From here each type change replaces
  // only the last extension, so the "b" in "a.b.jpg" survives all three changes.
  EXPECT_EQ(dlg.TypeList()->GetSelection(), 2);
  EXPECT_EQ(dlg.NameField()->GetValue(), "a.b.jpg");
  EXPECT_EQ(dlg.Result().formatId, kQuesselJpeg);
  EXPECT_TRUE(dlg.OptionButton()->IsEnabled());
  EXPECT_EQ(dlg.FolderPicker()->GetPath(), wxString::FromUTF8(dir_.path().string()));
  SelectType(dlg, 1);
  EXPECT_EQ(dlg.NameField()->GetValue(), "a.b.png");
  EXPECT_EQ(dlg.Result().formatId, kQuesselPng);
  SelectType(dlg, 0);
  EXPECT_EQ(dlg.NameField()->GetValue(), "a.b.bmp");
  EXPECT_FALSE(dlg.OptionButton()->IsEnabled());
  SelectType(dlg, 3);
  EXPECT_EQ(dlg.NameField()->GetValue(), "a.b.fit");
  EXPECT_EQ(dlg.Result().formatId, kFormatFits);
  EXPECT_TRUE(dlg.OptionButton()->IsEnabled());
}

// An untitled picture's Save As starts in the user's documents folder, never in the folder the
// program was started from; once the user saved somewhere, the next Save As (also in a new
// session reading the same settings) starts there.
TEST_F(SaveDialogs, AnUntitledPictureStartsInTheDocumentsThenTheLastFolder) {
  const std::filesystem::path documents = dir_ / "Documents", chosen = dir_ / "captures" / "day1";
  std::filesystem::create_directories(documents);
  std::filesystem::create_directories(chosen);
  // Points the documents folder into the test's own folder, so the result does not depend on the
  // account that runs the test.
  testsupport::ScopedEnv xdg{"XDG_DOCUMENTS_DIR", documents.string()};
  const std::filesystem::path started = std::filesystem::current_path();
  // If the two were the same folder, the first check below could not tell the documents folder
  // from the working directory.
  ASSERT_NE(started, documents);
  SaveAsRequest request;
  request.initialName = "0001";
  request.filter = "PNG|*.png";
  {
    SaveAsDialog dlg(frame_, request, env_);
    EXPECT_EQ(dlg.FolderPicker()->GetPath(), wxString::FromUTF8(documents.string()));
    dlg.FolderPicker()->SetPath(wxString::FromUTF8(chosen.string()));
    // ConfirmName completes the name with the type's extension, so "0001" comes back as "0001.png"
    // in the folder set on the picker.
    ASSERT_TRUE(dlg.ConfirmName());
    EXPECT_EQ(dlg.Result().path, chosen / "0001.png");
  }
  // A second profile object on the same key shares nothing with the first but the stored values,
  // so a folder found through it must have been written to the settings, not just kept in memory.
  settings::Profile again{"Software\\Varnoth\\SaveTest\\SaveTest"};
  SaveDialogEnvironment later = env_;
  later.profile = &again;
  SaveAsDialog next(frame_, request, later);
  EXPECT_EQ(next.FolderPicker()->GetPath(), wxString::FromUTF8(chosen.string()));
  // A folder that has gone since is not offered.
  std::filesystem::remove_all(dir_ / "captures");
  // The stored folder no longer exists, so the dialog goes back to the documents folder, although
  // the parent of the removed folder is still there.
  SaveAsDialog after(frame_, request, later);
  EXPECT_EQ(after.FolderPicker()->GetPath(), wxString::FromUTF8(documents.string()));
}

TEST_F(SaveDialogs, ReplacingAFileIsAskedAndNoKeepsTheDialog) {
  testsupport::WriteFile(dir_ / "x.png", "old");
  SaveAsRequest request;
  request.initialName = "x.png";
  request.folder = dir_.path();
  request.filter = "PNG|*.png";
  SaveAsDialog dlg(frame_, request, env_);
  // The recorder takes the place of real message boxes: it notes text and style of each and
  // returns its answer at once. With wxNO, ConfirmName reports false and the dialog can be
  // confirmed again later.
  ui::BoxRecorder boxes{wxNO};
  EXPECT_FALSE(dlg.ConfirmName());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.Find(wxString::FromUTF8((dir_ / "x.png").string())), wxNOT_FOUND);
  EXPECT_EQ(boxes.boxes[0].style, wxYES_NO | wxICON_EXCLAMATION);
  // The same dialog and name are tried again with the other answer, so this adds a second recorded
  // box. The count of 2 further down therefore shows that "fresh.png" added none.
  boxes.answer = wxYES;
  EXPECT_TRUE(dlg.ConfirmName());
  EXPECT_EQ(dlg.Result().path, dir_ / "x.png");
  dlg.NameField()->ChangeValue("fresh.png");
  EXPECT_TRUE(dlg.ConfirmName());
  EXPECT_EQ(boxes.boxes.size(), 2u);  // no question for a new name
  EXPECT_EQ(dlg.Result().path, dir_ / "fresh.png");
}

TEST_F(SaveDialogs, SaveAsRunsModallyAndHandsBackTheChoice) {
  SaveAsRequest request;
  request.initialName = "pic";
  request.folder = dir_.path();
  request.filter = "TIFF|*.tif;*.tiff|PNG|*.png";
  // "pic" has no extension to go by, so the preferred one selects PNG although TIFF is listed
  // first. The same type then supplies the ".png" of the result.
  request.preferredExtension = "png";
  SaveAsDialog dlg(frame_, request, env_);
  EXPECT_EQ(RunModal(dlg, [] {}, wxID_OK), wxID_OK);
  EXPECT_EQ(dlg.Result().path, dir_ / "pic.png");
  EXPECT_EQ(dlg.Result().formatId, kQuesselPng);
}

// The four dialogs share one profile and their order matters: the first two must leave FitsStretch
// absent, the third stores 0 and the fourth starts from it. The fallback -7 is a value these
// two-way choices do not produce, so reading it back proves that nothing was stored.
TEST_F(SaveDialogs, FitsOptionsPaddingOnlyForNineToFifteenBits) {
  {
    FitsOptionsDialog dlg(frame_, env_, false, 8);
    EXPECT_FALSE(dlg.PaddingList()->IsEnabled());
    EXPECT_FALSE(dlg.CompressionList()->IsEnabled());
    EXPECT_EQ(dlg.CompressionList()->GetStringSelection(), "None");
    // The switch asks for the choice to be stored as the default, yet at 8 bits there is no
    // padding to choose, so OK leaves the stored value alone.
    EXPECT_EQ(RunModal(dlg, [&] { dlg.DefaultSwitch()->SetValue(true); }, wxID_OK), wxID_OK);
    EXPECT_EQ(profile_.GetInt("Settings", "FitsStretch", -7), -7);  // not stored at 8 bits
  }
  {
    FitsOptionsDialog dlg(frame_, env_, false, 12);
    EXPECT_TRUE(dlg.PaddingList()->IsEnabled());
    // Nothing is stored yet, and an absent value selects entry 1.
    EXPECT_EQ(dlg.PaddingList()->GetSelection(), 1);
    EXPECT_EQ(RunModal(dlg, [&] { dlg.PaddingList()->SetSelection(0); }, wxID_OK), wxID_OK);
    EXPECT_EQ(dlg.Stretch(), 0u);
    EXPECT_EQ(profile_.GetInt("Settings", "FitsStretch", -7), -7);  // the switch was off
  }
  {
    // The third argument turns the default switch on and locks it, so OK has to store the choice.
    // The same selection in the block above, with the switch off, was handed back by Stretch() but
    // not stored.
    FitsOptionsDialog dlg(frame_, env_, true, 12);
    EXPECT_TRUE(dlg.DefaultSwitch()->GetValue());
    EXPECT_FALSE(dlg.DefaultSwitch()->IsEnabled());
    EXPECT_EQ(RunModal(dlg, [&] { dlg.PaddingList()->SetSelection(0); }, wxID_OK), wxID_OK);
    EXPECT_EQ(profile_.GetInt("Settings", "FitsStretch", -7), 0);
  }
  {
    FitsOptionsDialog dlg(frame_, env_, false, 12);
    EXPECT_EQ(dlg.PaddingList()->GetSelection(), 0);  // starts from the stored value
  }
}

TEST_F(SaveDialogs, RawLayoutSizesMovesAndStoredDefaults) {
  // Opened with the third argument true, the dialog writes its result on OK both to the current
  // raw settings and to the profile. The next test opens it with false and finds both unchanged.
  RawOptionsDialog dlg(frame_, env_, true, 12);
  wxListCtrl* list = dlg.HeaderList();
  // Rows 0 to 5 are the entries of the header layout and row 6 shows the sum of their sizes. With
  // no row selected, neither move button has anything to act on.
  ASSERT_EQ(list->GetItemCount(), 7);
  EXPECT_FALSE(dlg.UpButton()->IsEnabled());
  EXPECT_FALSE(dlg.DownButton()->IsEnabled());
  EXPECT_FALSE(dlg.SetRowSize(2, 1));  // Bayer offers 4 bytes only
  EXPECT_FALSE(dlg.SetRowSize(0, 1));
  EXPECT_TRUE(dlg.SetRowSize(2, 4));
  EXPECT_TRUE(dlg.SetRowSize(3, 1));
  // Row 2 now has 4 bytes and row 3 has 1, so the total shows 4 + 1 = 5. The refused sizes above
  // added nothing.
  EXPECT_EQ(list->GetItemText(6, 1), "5");
  dlg.SelectRow(2);
  EXPECT_TRUE(dlg.UpButton()->IsEnabled());
  // The selection travels with the moved row: the first call takes it from row 2 to row 1, the
  // second from there to row 0. At the top Up is disabled, while Down becomes possible.
  dlg.MoveSelected(-1);
  dlg.MoveSelected(-1);
  EXPECT_FALSE(dlg.UpButton()->IsEnabled());
  EXPECT_TRUE(dlg.DownButton()->IsEnabled());
  EXPECT_EQ(list->GetItemText(0, 1), "4");
  EXPECT_EQ(list->GetItemText(0, 0), ui::UiText("ids_bayer"));
  EXPECT_EQ(RunModal(dlg, [&] { dlg.ByteOrderList()->SetSelection(1); dlg.PaddingList()->SetSelection(0); }, wxID_OK),
            wxID_OK);
  // The layout is a flat list of pairs, entry id then size in bytes, in row order. Entry 2 with 4
  // bytes comes first after its two moves, entries 0 and 1 have slid down, and entry 3 has the 1
  // byte set above.
  const settings::RawHeaderLayout expected = {2, 4, 0, 0, 1, 0, 3, 1, 4, 0, 5, 0};
  EXPECT_EQ(dlg.Settings().layout, expected);
  EXPECT_EQ(raw_.layout, expected);
  EXPECT_EQ(raw_.byteOrder, 1u);
  EXPECT_EQ(raw_.stretch, 0u);
  const auto stored = profile_.GetBinary("Settings", "traw");
  // The read can come back empty, so its presence is asserted before the next line dereferences
  // it.
  ASSERT_TRUE(stored);
  EXPECT_EQ(settings::ReadRawHeaderLayout(*stored), expected);
  EXPECT_EQ(profile_.GetInt("Settings", "RawByteOrder", -1), 1);
  EXPECT_EQ(profile_.GetInt("Settings", "RawStretch", -1), 0);
}

// Opened with false, the dialog hands its layout back through Settings() while the current raw
// settings keep the default and the profile gets no "traw" value.
TEST_F(SaveDialogs, RawLayoutFromSaveAsIsKeptOnlyForThisSave) {
  RawOptionsDialog dlg(frame_, env_, false, 8);
  EXPECT_FALSE(dlg.DefaultSwitch()->GetValue());
  EXPECT_FALSE(dlg.PaddingList()->IsEnabled());
  EXPECT_TRUE(dlg.SetRowSize(0, 2));
  EXPECT_EQ(RunModal(dlg, [] {}, wxID_OK), wxID_OK);
  // Index 1 is the size half of the first pair, the value SetRowSize(0, 2) changed.
  EXPECT_EQ(dlg.Settings().layout[1], 2);
  EXPECT_EQ(raw_.layout, settings::kDefaultRawHeaderLayout);
  EXPECT_FALSE(profile_.GetBinary("Settings", "traw"));
  // Resetting works on the dialog's own copy and also after the modal run has ended. It undoes the
  // 2 bytes given to row 0.
  dlg.ResetEntries();
  EXPECT_EQ(dlg.Settings().layout, settings::kDefaultRawHeaderLayout);
}

TEST_F(SaveDialogs, SerOptionsLiveUnderTheEngineKey) {
  // This key is one level above the fixture's own profile key, and the dialog receives the profile
  // directly instead of the environment.
  const settings::Profile engine("Software\\Varnoth\\SaveTest");
  {
    SerOptionsDialog dlg(frame_, engine);
    EXPECT_EQ(dlg.ByteOrderList()->GetSelection(), 1);  // absent reads as 1
    EXPECT_EQ(dlg.PaddingList()->GetSelection(), 1);
    EXPECT_EQ(RunModal(dlg, [&] { dlg.ByteOrderList()->SetSelection(0); }, wxID_OK), wxID_OK);
  }
  EXPECT_EQ(engine.GetInt("ravek", "SerByteOrder", -1), 0);
  // OK stores both lists, including the one nobody touched: padding was absent before and is now
  // written as the 1 it was shown with.
  EXPECT_EQ(engine.GetInt("ravek", "SerStretch", -1), 1);
  engine.WriteString("ravek", "SerStretch", "0");  // not a number value: reads as 1
  engine.WriteInt("ravek", "SerByteOrder", 7);      // clamped
  // A new dialog is needed because the values are read when it is built. The out-of-range 7 ends
  // up as the last entry, 1.
  SerOptionsDialog dlg(frame_, engine);
  EXPECT_EQ(dlg.ByteOrderList()->GetSelection(), 1);
  EXPECT_EQ(dlg.PaddingList()->GetSelection(), 1);
}

// Takes the place of the dialog in a save: it keeps a copy of each request and returns the same
// answer until a test replaces it. An empty answer means the user cancelled, which is also the
// state it starts in.
struct FixedRunner final : SaveAsDialogRunner {
  std::optional<SaveAsResult> answer;
  std::vector<SaveAsRequest> requests;
  std::optional<SaveAsResult> Run(wxWindow*, const SaveAsRequest& request) override {
    requests.push_back(request);
    return answer;
  }
};

TEST_F(SaveDialogs, FitsCaptureAsksForTheNameThroughTheDialog) {
  // Each 12-bit sample occupies two bytes, so 4 x 2 samples need 16 bytes after the header. A row
  // is 8 bytes, already a multiple of four, and needs no filling. The vector starts zeroed, so
  // only the header is copied in.
  std::vector<std::uint8_t> block(image::kInfoHeaderSize + 4 * 2 * 2);
  image::BitmapInfoHeader h;
  h.biWidth = 4;
  h.biHeight = 2;
  h.biBitCount = 12;
  h.biCompression = 0x59595959;
  std::memcpy(block.data(), &h, sizeof h);
  const image::PackedDib raw = image::PackedDib::CopyOf(block.data(), block.size());
  capture::CaptureMetadata metadata;
  FixedRunner runner;
  ui::BoxRecorder boxes{wxNO};
  // Cancelled: nothing written.
  EXPECT_FALSE(SaveFitsCapture(frame_, raw, metadata, true, dir_ / "cap", env_, {}, &runner));
  ASSERT_EQ(runner.requests.size(), 1u);
  EXPECT_EQ(runner.requests[0].bitsPerChannel, 12);
  // The request names "fit" as preferred because the suggested name "cap" has no extension that
  // could pick the type. It also carries the 12 bits per channel on which the FITS padding choice
  // depends.
  EXPECT_EQ(runner.requests[0].preferredExtension, "fit");
  EXPECT_EQ(SplitFilter(runner.requests[0].filter)[0].patterns, "*.fit;*.fits");
  SaveAsResult chosen;
  chosen.path = dir_ / "cap.fit";
  chosen.formatId = kFormatFits;
  chosen.fitsStretch = 0;
  runner.answer = chosen;
  EXPECT_TRUE(SaveFitsCapture(frame_, raw, metadata, true, dir_ / "cap", env_, {}, &runner));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "cap.fit"));
  EXPECT_TRUE(boxes.boxes.empty());
  // The folder "missing" does not exist, so the file cannot be created. The save returns false and
  // shows one error box, the first of this test.
  chosen.path = dir_ / "missing" / "cap.fit";
  runner.answer = chosen;
  EXPECT_FALSE(SaveFitsCapture(frame_, raw, metadata, true, dir_ / "cap", env_, {}, &runner));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, ui::UiText("ids_savefilefail3"));
  EXPECT_EQ(boxes.boxes[0].style, wxOK | wxICON_ERROR);
  // A name of another format (typed under all files) gets no FITS bytes; a name no
  // format claims does.
  for (const bool astronomy : {false, true}) {
    env_.astronomy = astronomy;
    // The answer still carries the FITS format id, yet the save is refused: the extension of the
    // chosen name counts for more than the id. Both editions must behave alike.
    chosen.path = dir_ / "cap.tif";
    runner.answer = chosen;
    EXPECT_FALSE(SaveFitsCapture(frame_, raw, metadata, true, dir_ / "cap", env_, {}, &runner));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "cap.tif"));
  }
  // One box came from the missing folder and one from each pass of the loop: 1 + 2 = 3.
  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_EQ(boxes.boxes[2].text, ui::UiText("ids_savefilefail3"));
  chosen.path = dir_ / "cap.dat";
  runner.answer = chosen;
  EXPECT_TRUE(SaveFitsCapture(frame_, raw, metadata, true, dir_ / "cap", env_, {}, &runner));
  // rfind with position 0 can match only at the very start, so a result of 0 means the file begins
  // with the first card of a FITS header.
  EXPECT_EQ(testsupport::ReadFile(dir_ / "cap.dat").rfind("SIMPLE  =", 0), 0u);
  // Without asking: straight to the path.
  EXPECT_TRUE(SaveFitsCapture(frame_, raw, metadata, false, dir_ / "direct.fits", env_, {}, &runner));
  // The runner would still answer "cap.dat", so a file at this path shows that the path passed in
  // was used.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "direct.fits"));
}

TEST_F(SaveDialogs, AFailedBackgroundSaveShowsItsPathOnTheInterfaceThread) {
  ui::BoxRecorder boxes{wxNO};
  // The reporter is made on the interface thread and called from another. The call there must only
  // queue the message, because windows may be touched from the interface thread alone.
  const auto report = UiSaveFailureReporter(frame_);
  std::thread worker([&] { report("/data/run 1/frame.fits"); });
  worker.join();
  EXPECT_TRUE(boxes.boxes.empty());  // nothing shown from the worker itself
  // The queued message needs the event loop, which the test turns by hand. The limit of 20 rounds
  // makes a lost report fail the check below instead of hanging, and the loop stops as soon as a
  // box arrives.
  for (int i = 0; i < 20 && boxes.boxes.empty(); ++i) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
  }
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "The file /data/run 1/frame.fits could not be saved.");
  EXPECT_EQ(boxes.boxes[0].style, wxOK | wxICON_EXCLAMATION);
}

// Answers the dialog as a user would, after checking what it was asked.
class ScriptedRunner final : public SaveAsDialogRunner {
 public:
  // Called anew for each Run, so a test can swap it between calls. It must be set before the first
  // one, since calling an empty std::function throws.
  std::function<std::optional<SaveAsResult>(const SaveAsRequest&)> answer;
  std::optional<SaveAsResult> Run(wxWindow*, const SaveAsRequest& request) override { return answer(request); }
};

// Makes a 4 x 2 picture from its header alone. The tests use 24 bits for a colour picture, 48 for
// a deep one, and 12 with a compression code for a raw one.
image::PackedDib Picture(std::uint16_t bitCount, std::uint32_t compression = 0) {
  image::BitmapInfoHeader h;
  h.biWidth = 4;
  h.biHeight = 2;
  h.biBitCount = bitCount;
  h.biCompression = compression;
  return image::NewPackedDib(h);
}

TEST_F(SaveDialogs, ViewFilterListsWhatCanHoldThePictureAndTheEditionsOwnTypes) {
  const image::PackedDib colour = Picture(24), deep = Picture(48);
  // The three arguments are the picture, the size of the blob to be stored with it and the
  // edition. Each call below varies one or more of them, and the order of the list matters as the
  // first entry is what a dialog falls back to.
  const wxString astro = ViewSaveAsFilter(&colour, 0, true);
  EXPECT_TRUE(astro.StartsWith("BMP (*.bmp;*.dib)|*.bmp;*.dib|JPEG (")) << astro;
  EXPECT_NE(astro.Find("|FITS (*.fit;*.fits)|*.fit;*.fits|"), wxNOT_FOUND);
  EXPECT_NE(astro.Find("DNG (*.dng)|*.dng|"), wxNOT_FOUND);
  EXPECT_NE(astro.Find("All Supported Files ("), wxNOT_FOUND);
  EXPECT_TRUE(astro.EndsWith("|All Files (*.*)|*.*"));
  // 16 bits per colour: only the deep formats; a 70,000-byte blob leaves out JPEG and DNG.
  const wxString deepList = ViewSaveAsFilter(&deep, 0, false);
  EXPECT_EQ(deepList.Find("BMP ("), wxNOT_FOUND);
  EXPECT_NE(deepList.Find("PNG ("), wxNOT_FOUND);
  // FITS is missing here because of the edition, not the depth: the last argument is false.
  EXPECT_EQ(deepList.Find("FITS"), wxNOT_FOUND);
  const wxString blob = ViewSaveAsFilter(&colour, 70000, false);
  EXPECT_EQ(blob.Find("JPEG ("), wxNOT_FOUND);
  EXPECT_EQ(blob.Find("DNG ("), wxNOT_FOUND);
  EXPECT_NE(blob.Find("TIFF ("), wxNOT_FOUND);
  // A raw picture in the microscope edition: DNG and RAW, no list of every type.
  const image::PackedDib raw = Picture(12, 0x42474752);
  EXPECT_EQ(ViewSaveAsFilter(&raw, 0, false), "DNG (*.dng)|*.dng|RAW (*.raw)|*.raw|All Files (*.*)|*.*");
}

TEST_F(SaveDialogs, ViewSeamRunsTheDialogAndHandsBackItsOptions) {
  auto runner = std::make_shared<ScriptedRunner>();
  SaveAsRequest seen;
  runner->answer = [&](const SaveAsRequest& request) -> std::optional<SaveAsResult> {
    seen = request;
    SaveAsResult r;
    r.path = dir_ / "out.JPG";
    r.formatId = kQuesselJpeg;
    // The option record is written at bytes 0, 4 and 9 so that each part of the structure checked
    // at the end gets a value of its own.
    r.option.bytes[0] = 55;  // the quality the option dialog gave
    r.option.bytes[4] = 7;
    r.option.bytes[9] = 9;
    r.fitsStretch = 0;
    return r;
  };
  // The seam shares ownership of the runner, and the test keeps its own pointer so that it can
  // exchange the answer later for a cancelled one.
  ViewSaveAsDialog seam(false, &profile_, raw_, runner);
  const image::PackedDib colour = Picture(24);
  viewfile::SaveAsRequest request;
  request.initialName = "pic.png";
  request.initialFolder = wxString::FromUTF8(dir_.path().string());
  request.bitDepth = 8;
  request.image = &colour;
  const std::optional<viewfile::SaveAsChoice> choice = seam.Run(frame_, request);
  ASSERT_TRUE(choice);
  EXPECT_EQ(seen.initialName, "pic.png");
  EXPECT_EQ(seen.folder, dir_.path());
  EXPECT_EQ(seen.bitsPerChannel, 8);
  EXPECT_NE(seen.filter.Find("PNG ("), wxNOT_FOUND);
  EXPECT_EQ(choice->path, wxString::FromUTF8((dir_ / "out.JPG").string()));
  EXPECT_EQ(choice->formatId, static_cast<std::uint32_t>(kQuesselJpeg));
  ASSERT_TRUE(choice->hasOptions);
  EXPECT_EQ(choice->option[0], 55);
  EXPECT_EQ(choice->extras.fitsStretch, 0u);
  // A stretch of 0 is also what an untouched record could hold. The flag tells the writer that the
  // 0 was chosen and must not give way to the stored default.
  EXPECT_TRUE(choice->extras.fitsChosen);
  // The value lands where the library reads it.
  QuesselOptions options{};
  // Byte 0 is the low byte of the word, so 55 there with zeros above it reads as 55. Byte 4 lands
  // in optionBytes[0] and byte 9 in optionBytesHigh[3], so the high array begins at byte 6.
  viewfile::PutOptionValue(options, choice->option);
  EXPECT_EQ(options.optionWord, 55u);
  EXPECT_EQ(options.optionBytes[0], 7);
  EXPECT_EQ(options.optionBytesHigh[3], 9);
  EXPECT_EQ(profile_.GetString("titleext", "save"), "jpg");  // remembered in lower case
  runner->answer = [](const SaveAsRequest&) { return std::optional<SaveAsResult>(); };
  // A cancelled dialog comes back as an empty choice, so callers have to test it before use.
  EXPECT_FALSE(seam.Run(frame_, request));
}

TEST_F(SaveDialogs, ViewWriterSendsFitsNamesToTheFitsWriterInTheAstronomyEdition) {
  profile_.WriteInt("Settings", "FitsStretch", 1);
  const image::PackedDib colour = Picture(24);
  QuesselOptions options{};
  std::strcpy(options.model, "Cam Sky");
  std::string error;
  ProgramImageWriter astronomy(true, &profile_, FitsKeywordSource{});
  const image::SaveExtras extras;
  // The first path receives the bytes and the second gives the final name, whose extension picks
  // the format in either case of letters. ".part" names no format, so judging by the first path
  // could not produce this FITS file.
  ASSERT_TRUE(astronomy.Write(dir_ / "a.part", dir_ / "a.FITS", colour, options, extras, error)) << error;
  const std::string fits = testsupport::ReadFile(dir_ / "a.part");
  EXPECT_EQ(fits.rfind("SIMPLE  =", 0), 0u);
  EXPECT_NE(fits.find("Cam Sky"), std::string::npos);  // the capture facts reach the header
  ASSERT_TRUE(astronomy.Write(dir_ / "b.part", dir_ / "b.png", colour, options, extras, error)) << error;
  // The hex escape ends at the P, which is no hex digit, so the text is the byte 0x89 followed by
  // "PNG", the start of every PNG file.
  EXPECT_EQ(testsupport::ReadFile(dir_ / "b.part").rfind("\x89PNG", 0), 0u);
  // The microscope edition has no FITS: the library refuses the name and says why.
  ProgramImageWriter microscope(false, &profile_, FitsKeywordSource{});
  EXPECT_FALSE(microscope.Write(dir_ / "c.part", dir_ / "c.fit", colour, options, extras, error));
  EXPECT_FALSE(error.empty());
}

// A name typed after the type was chosen: the file written carries the bytes its
// extension names, whatever was typed. Through the real dialog, the view's seam and writer.
TEST_F(SaveDialogs, TypedNameFollowsTheChosenTypeAndTheBytesMatchTheExtension) {
  const image::PackedDib colour = Picture(24);
  const wxString filter = ViewSaveAsFilter(&colour, 0, false);
  ASSERT_TRUE(filter.StartsWith("BMP (*.bmp;*.dib)|")) << filter;  // the first of all supported
  // The length is given for TIFF because its fourth byte is zero. Built from the plain literal,
  // the string would end after "II*" and the comparison would miss that byte.
  const std::string kBmp = "BM", kPng = "\x89PNG", kTiff = std::string("II*\0", 4);
  const std::string kNone;  // no file: the name names no format
  struct Case {
    const char* type;   // start of the type's description
    const char* typed;  // what the user typed
    const char* saved;  // the file written
    std::string magic;
  };
  // A single type forces its own extension on any other name but keeps its alternative spellings,
  // such as ".TIFF". "All Supported Files" accepts a supported extension and otherwise falls back
  // to its first, bmp. "All Files" leaves the name as typed, and if that names no format, nothing
  // is written.
  const Case cases[] = {
      {"PNG (", "copy.tif", "copy.png", kPng},
      {"PNG (", "copy.xyz", "copy.png", kPng},
      {"PNG (", "copy", "copy.png", kPng},
      {"TIFF (", "copy.png", "copy.tif", kTiff},
      {"TIFF (", "copy.xyz", "copy.tif", kTiff},
      {"TIFF (", "copy", "copy.tif", kTiff},
      {"TIFF (", "copy.TIFF", "copy.TIFF", kTiff},
      {"All Supported Files (", "copy.tif", "copy.tif", kTiff},
      {"All Supported Files (", "copy.png", "copy.png", kPng},
      {"All Supported Files (", "copy.xyz", "copy.bmp", kBmp},
      {"All Supported Files (", "copy", "copy.bmp", kBmp},
      {"All Files (", "copy.tif", "copy.tif", kTiff},
      {"All Files (", "copy.png", "copy.png", kPng},
      {"All Files (", "copy.xyz", "copy.xyz", kNone},
      {"All Files (", "copy", "copy", kNone},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " typed " + c.typed);
    // Each case gets a folder of its own. "copy.png" and others recur, and in a shared folder they
    // would raise the question about replacing a file and spoil the count at the end.
    const std::filesystem::path folder = dir_ / ("case" + std::to_string(n++));
    std::filesystem::create_directories(folder);
    auto runner = std::make_shared<ScriptedRunner>();
    runner->answer = [&](const SaveAsRequest& request) -> std::optional<SaveAsResult> {
      SaveDialogEnvironment env = env_;
      SaveAsDialog dlg(frame_, request, env);
      int index = -1;
      for (unsigned i = 0; i < dlg.TypeList()->GetCount(); ++i) {
        if (dlg.TypeList()->GetString(i).StartsWith(c.type)) index = static_cast<int>(i);
      }
      // The empty result reaches the assertion on the choice outside and stops the test there. A
      // fatal assertion cannot be used in this lambda, since it returns without a value.
      if (index < 0) return std::nullopt;
      // The type is chosen before the name is typed. The other way round, the type change would
      // already correct the extension, and ConfirmName would have nothing left to show.
      SelectType(dlg, index);
      dlg.NameField()->ChangeValue(c.typed);
      if (!dlg.ConfirmName()) return std::nullopt;
      EXPECT_EQ(dlg.NameField()->GetValue().utf8_string(), c.saved);  // the user sees the name written
      return dlg.Result();
    };
    ViewSaveAsDialog seam(false, &profile_, raw_, runner);
    viewfile::SaveAsRequest request;
    request.initialName = "pic.png";
    request.initialFolder = wxString::FromUTF8(folder.string());
    request.bitDepth = 8;
    request.image = &colour;
    const std::optional<viewfile::SaveAsChoice> choice = seam.Run(frame_, request);
    ASSERT_TRUE(choice);
    const std::filesystem::path saved = folder / c.saved;
    EXPECT_EQ(choice->path.utf8_string(), saved.string());
    QuesselOptions options{};
    // The id and option bytes of the choice go into the record as they would in a real save, so an
    // id that disagrees with the corrected name would show up in the bytes.
    options.formatId = choice->formatId;
    viewfile::PutOptionValue(options, choice->option);
    ProgramImageWriter writer(false, &profile_, FitsKeywordSource{});
    std::string error;
    const bool written = writer.Write(saved, saved, colour, options, choice->extras, error);
    if (c.magic.empty()) {
      EXPECT_FALSE(written);
      EXPECT_FALSE(error.empty());
    } else {
      ASSERT_TRUE(written) << error;
      EXPECT_EQ(testsupport::ReadFile(saved).substr(0, c.magic.size()), c.magic);
    }
    // Nothing else appears in the folder: no file under the typed name.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++files;
    // The writer must leave no file behind when it refuses a name, hence 0 for the unwritten cases
    // and exactly 1 for the others.
    EXPECT_EQ(files, written ? 1u : 0u);
  }
}

// The zero padding of a 12-bit raw picture: the Save As choice holds over the stored
// default; a save without a choice takes the default. The keep-grey byte of the record
// decides whether a grey colour picture is written as one plane.
TEST_F(SaveDialogs, ViewFitsSaveTakesTheStretchChosenInSaveAs) {
  // The stored default is set against the first choice of 0, so the file shows which of the two
  // was followed.
  profile_.WriteInt("Settings", "FitsStretch", 1);
  constexpr std::int32_t kW = 4, kH = 2;
  image::PackedDib raw = image::PackedDib::Allocate(image::kInfoHeaderSize + kW * kH * 2);
  image::BitmapInfoHeader h;
  h.biWidth = kW;
  h.biHeight = kH;
  h.biBitCount = 12;
  h.biCompression = 0x42474752;  // RGGB
  raw.SetHeader(h);
  for (int i = 0; i < kW * kH; ++i) {
    // Twelve significant bits with the top four clear. Padding moves them up by four: 0x0ABC
    // becomes 0xABC0, which the sample read back can tell apart from the plain value.
    const std::uint16_t v = static_cast<std::uint16_t>(0x0ABC);
    std::memcpy(raw.data() + image::kInfoHeaderSize + 2 * i, &v, 2);
  }
  ProgramImageWriter writer(true, &profile_, FitsKeywordSource{});
  QuesselOptions options{};
  std::string error;
  // The card is present when samples are stored unpadded and absent when they are padded, so it
  // serves as a second sign of what the writer did.
  const auto hasBitDepth = [](const std::string& fits) { return fits.find("BITDEPTH=") != std::string::npos; };
  // BZERO 32768 keeps unsigned samples: 0x0ABC stretched is 0xABC0, stored as 0x2BC0.
  const auto firstSample = [](const std::string& fits) {
    // Header cards are 80 bytes long, so the search steps from card to card and cannot hit "END"
    // inside a value.
    std::size_t end = 0;
    while (end < fits.size() && fits.compare(end, 8, "END     ") != 0) end += 80;
    // Data begins at the next multiple of 2880 after the END card: with END at 800, (800 / 2880 +
    // 1) * 2880 = 2880.
    const std::size_t data = (end / 2880 + 1) * 2880;
    // A file too short to hold a sample gives 0, which matches neither expected value.
    if (data + 1 >= fits.size()) return 0u;
    // FITS stores the high byte first. Flipping the top bit undoes the 32768 offset: stored 0x8ABC
    // gives 0x0ABC.
    return (static_cast<unsigned>(static_cast<unsigned char>(fits[data])) << 8 |
            static_cast<unsigned char>(fits[data + 1])) ^ 0x8000u;
  };

  image::SaveExtras chosen;
  chosen.fitsChosen = true;
  chosen.fitsStretch = 0;
  ASSERT_TRUE(writer.Write(dir_ / "off.part", dir_ / "off.fits", raw, options, chosen, error)) << error;
  const std::string off = testsupport::ReadFile(dir_ / "off.part");
  EXPECT_TRUE(hasBitDepth(off));
  EXPECT_EQ(firstSample(off), 0x0ABCu);

  image::SaveExtras notChosen;
  notChosen.fitsStretch = 0;  // not from a dialog: the stored default (1) holds
  ASSERT_TRUE(writer.Write(dir_ / "on.part", dir_ / "on.fits", raw, options, notChosen, error)) << error;
  const std::string on = testsupport::ReadFile(dir_ / "on.part");
  EXPECT_FALSE(hasBitDepth(on));
  EXPECT_EQ(firstSample(on), 0xABC0u);

  // Now the sources are swapped, default 0 and choice 1. Together with the first file this shows
  // that the choice holds in both directions and not just when it is 0.
  profile_.WriteInt("Settings", "FitsStretch", 0);
  chosen.fitsStretch = 1;
  ASSERT_TRUE(writer.Write(dir_ / "on2.part", dir_ / "on2.fits", raw, options, chosen, error)) << error;
  EXPECT_FALSE(hasBitDepth(testsupport::ReadFile(dir_ / "on2.part")));

  // The record's keep-grey byte: a colour picture whose channels are equal becomes one plane.
  const image::PackedDib grey = Picture(24);  // all zero: equal channels
  ASSERT_TRUE(writer.Write(dir_ / "c3.part", dir_ / "c3.fits", grey, options, chosen, error)) << error;
  // Three axes mean width, height and colour planes. The keyword is padded to eight characters, so
  // NAXIS1 and its like cannot match.
  EXPECT_NE(testsupport::ReadFile(dir_ / "c3.part").find("NAXIS   =                    3"), std::string::npos);
  // The same picture and extras are written again with just this byte changed, so the drop from
  // three axes to two comes from it alone.
  options.keepMono = 1;
  ASSERT_TRUE(writer.Write(dir_ / "c1.part", dir_ / "c1.fits", grey, options, chosen, error)) << error;
  EXPECT_NE(testsupport::ReadFile(dir_ / "c1.part").find("NAXIS   =                    2"), std::string::npos);
}


// TFT: offered for finished pictures in the microscope edition, its options chosen in
// its own dialog, and the file written in that kind with the measurements behind it.
TEST_F(SaveDialogs, TftTypeWritesTheChosenKindWithTheMeasurements) {
  const image::PackedDib colour = Picture(24);
  // A blob of 70000 bytes, which takes JPEG and DNG off the list, does not affect TFT.
  const wxString microscope = ViewSaveAsFilter(&colour, 70000, false);
  EXPECT_NE(microscope.Find("|TFT (*.tft)|*.tft|"), wxNOT_FOUND) << microscope;
  EXPECT_NE(microscope.Find(";*.tft)|"), wxNOT_FOUND) << microscope;  // among all supported
  EXPECT_EQ(ViewSaveAsFilter(&colour, 0, true).Find("tft"), wxNOT_FOUND);

  // The dialog starts with kind 1 and quality 100. The selection index is the kind itself, as
  // Compression() returns 2 after entry 2 is selected.
  TftOptionsDialog options(frame_, 1, 100);
  EXPECT_EQ(options.KindList()->GetSelection(), 1);
  EXPECT_FALSE(options.QualityField()->IsEnabled());  // quality only means something for JPEG
  ASSERT_EQ(RunModal(options, [&] {
              options.KindList()->SetSelection(2);
              // Selecting from code sends no event, so the handler is called directly. It enables
              // the quality field for kind 2.
              options.KindChanged();
              EXPECT_TRUE(options.QualityField()->IsEnabled());
              options.QualityField()->SetValue(40);
            }, wxID_OK),
            wxID_OK);
  EXPECT_EQ(options.Compression(), 2u);
  EXPECT_EQ(options.Quality(), 40u);

  const std::vector<std::uint8_t> blob(70000, 0x5A);
  for (const image::TftKind kind : {image::TftKind::Bitmap, image::TftKind::Compressed, image::TftKind::Jpeg}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // The option dialog is not opened here, so the kind has to come from the stored setting,
    // travel through the dialog's result and arrive in the extras of the choice.
    profile_.WriteInt("Settings", "TftCompress", static_cast<std::uint32_t>(kind));
    auto runner = std::make_shared<ScriptedRunner>();
    runner->answer = [&](const SaveAsRequest& request) -> std::optional<SaveAsResult> {
      SaveAsDialog dlg(frame_, request, env_);
      int index = -1;
      for (unsigned i = 0; i < dlg.TypeList()->GetCount(); ++i)
        if (dlg.TypeList()->GetString(i).StartsWith("TFT (")) index = static_cast<int>(i);
      if (index < 0) return std::nullopt;
      SelectType(dlg, index);
      EXPECT_TRUE(dlg.OptionButton()->IsEnabled());
      // The name differs per kind because the three saves share a folder and a repeated one would
      // bring up the replace question. It has no extension, so ConfirmName adds ".tft".
      dlg.NameField()->ChangeValue(wxString::Format("measured%d", static_cast<int>(kind)));
      if (!dlg.ConfirmName()) return std::nullopt;
      return dlg.Result();
    };
    ViewSaveAsDialog seam(false, &profile_, raw_, runner);
    viewfile::SaveAsRequest request;
    request.initialName = "pic.png";
    request.initialFolder = wxString::FromUTF8(dir_.path().string());
    request.blobSize = static_cast<std::uint32_t>(blob.size());
    request.image = &colour;
    const std::optional<viewfile::SaveAsChoice> choice = seam.Run(frame_, request);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->formatId, kFormatTft);
    EXPECT_EQ(choice->extras.tftCompress, static_cast<std::uint32_t>(kind));
    const std::filesystem::path saved = dir_ / ("measured" + std::to_string(static_cast<int>(kind)) + ".tft");
    EXPECT_EQ(choice->path.utf8_string(), saved.string());
    QuesselOptions record{};
    record.formatId = choice->formatId;
    // The record's pointer is not const, while the vector is. The vector belongs to the test and
    // stays alive through the write, so the record only borrows the bytes.
    record.blob = const_cast<std::uint8_t*>(blob.data());
    record.blobSize = static_cast<std::uint32_t>(blob.size());
    ProgramImageWriter writer(false, &profile_, FitsKeywordSource{});
    std::string error;
    ASSERT_TRUE(writer.Write(saved, saved, colour, record, choice->extras, error)) << error;
    // ReadTftFile is given this callback to decode a picture from a path, so the library calls
    // stay on the test's side.
    const image::TftReadResult back = image::ReadTftFile(saved, [](const std::filesystem::path& path,
                                                                   const QuesselOptions& o) {
      // Quessel_Open takes a pointer it could write through, so it gets a copy and the const
      // options are left alone.
      QuesselOptions copy = o;
      void* block = Quessel_Open(path.c_str(), &copy);
      image::PackedDib out;
      // The picture is copied out before the block is freed, since the block is the library's
      // memory. If opening failed, the empty picture is returned.
      if (block) out = image::CopyLibraryImage(static_cast<const std::uint8_t*>(block), Quessel_BlockSize(block));
      Quessel_Free(block);
      return out;
    });
    ASSERT_TRUE(back.ok) << back.message;
    EXPECT_EQ(back.kind, kind);
    // The whole blob is compared, length and content, for all three kinds: the kind affects how
    // the picture is stored, while the measurements must come back unchanged.
    EXPECT_EQ(back.blob, blob);
    EXPECT_EQ(back.image.Header().biWidth, 4);
    // "tft" is not remembered as the next Save As type.
    EXPECT_NE(profile_.GetString("titleext", "save"), "tft");
  }
}

}  // namespace
}  // namespace lumavist::saving
