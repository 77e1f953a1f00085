// Closing the main window on a real display (run under Xvfb): the save prompt's buttons,
// a modified image whose question is answered Cancel (or whose save fails) keeping
// everything open, No letting the frame close, and the queued-saves question.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/evtloop.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "closing/batch_save.h"
#include "closing/save_prompt.h"
#include "compose/composition.h"
#include "image/packed_dib.h"
#include "context/app_context.h"
#include "shell/command_ids.h"
#include "mainframe/batch_save_dialog.h"
#include "mainframe/main_frame.h"
#include "main_frame_fixture.h"
#include "mainframe/prompt_save_dialog.h"
#include "settings/profile.h"
#include "shell_message.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "viewstate/image_view.h"
#include "view/image_view_window.h"

namespace lumavist::mainframe {
namespace {

// An image view whose changes and save the test controls.
class FakeImageView final : public view::ScopeView, public view::PromptSaveView {
 public:
  wxString Path() const override { return "a.tif"; }
  void ActivateFrame() override { ++activations; }
  bool NeedsSaving() const override { return view::ViewNeedsSaving(*this, true); }
  std::int32_t HeldKind() const override { return 0; }
  std::uint32_t StateWord() const override { return word; }
  bool HasMeasurementObjects() const override { return false; }
  bool Save() override {
    ++saves;
    if (onSave) onSave();
    if (!saveWorks) return false;
    word = 0;
    return true;
  }
  bool HasOwnFile() const override { return true; }
  std::uint32_t UntitledNumber() const override { return 0; }
  wxString DisplayName() const override { return "a.tif"; }
  bool SaveAutoNamed(const wxString& folder, std::uint32_t number) override {
    autoFolder = folder;
    autoNumber = number;
    return Save();
  }
  std::uint32_t word = view::kViewImageModified;
  wxString autoFolder;
  std::uint32_t autoNumber = 0;
  bool saveWorks = true;
  int saves = 0, activations = 0;
  std::function<void()> onSave;
};

// A document window whose close check is the view's save-or-ask step.
class FakeImageFrame final : public frames::CChildFrame {
 public:
  FakeImageFrame(wxAuiMDIParentFrame* parent, AppContext& context, FakeImageView& view)
      : CChildFrame(parent, frames::FrameKind::Image, "a.tif"), context_(context), view_(view) {
    context_.view.views.Add(&view_);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
      WxSavePrompter prompter(this, "test");
      if (!view::SaveModifiedView(view_, context_.closing.promptSaveAnswer, true, prompter)) {
        event.Veto();
        return;
      }
      context_.view.views.Forget(&view_);
      Destroy();
    });
  }
  ~FakeImageFrame() override { context_.view.views.Forget(&view_); }

 private:
  AppContext& context_;
  FakeImageView& view_;
};

class MainWindowClosing : public MainFrameFixture {
 protected:
  MainWindowClosing() : MainFrameFixture("closing-window", "Software\\Varnoth\\CloseTest\\CloseTest") {}
  void SetUp() override {
    MainFrameFixture::SetUp();
    ASSERT_NE(OpenFrame(FrameSetup(true)), nullptr);
  }
  // Whether the frame is on its way out (destroyed once the events run).
  bool FrameClosing() const { return frame_->IsBeingDeleted() || wxPendingDelete.Member(frame_); }

  std::vector<wxString> boxes_;
};

TEST_F(MainWindowClosing, CancelOrAFailedSaveKeepsEverythingOpenAndNoLetsItClose) {
  FakeImageView view;
  auto* child = new FakeImageFrame(frame_, context_, view);
  Flush();
  int answer = wxCANCEL;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return answer;
  });

  EXPECT_FALSE(frame_->Close());
  EXPECT_FALSE(FrameClosing());
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(view.word, view::kViewImageModified);
  EXPECT_EQ(context_.view.views.All().size(), 1u);
  EXPECT_EQ(child->GetParent() != nullptr, true);

  answer = wxYES;
  view.saveWorks = false;
  EXPECT_FALSE(frame_->Close());
  EXPECT_FALSE(FrameClosing());
  EXPECT_EQ(view.saves, 1);
  EXPECT_EQ(view.word, view::kViewImageModified);  // nothing lost
  EXPECT_EQ(context_.view.views.All().size(), 1u);

  answer = wxNO;
  EXPECT_TRUE(frame_->Close());
  EXPECT_EQ(view.saves, 1);
  EXPECT_EQ(boxes_.size(), 3u);
  EXPECT_TRUE(context_.view.views.All().empty());
  EXPECT_EQ(context_.closing.promptSaveAnswer, view::SaveAnswer::None);
  Flush();
  frame_ = nullptr;  // closed and destroyed
}

// A real image window answered No: it closes at once but is deleted only when the events
// run, and its view, still modified, must not keep the main window open.
TEST_F(MainWindowClosing, NoForAChangedImageWindowClosesTheMainWindow) {
  image::BitmapInfoHeader h;
  h.biWidth = 40;
  h.biHeight = 30;
  h.biBitCount = 24;
  auto* v = dynamic_cast<view::ImageViewWindow*>(frame_->OpenImageWindow(image::NewPackedDib(h), "a.bmp", false, 0, true));
  ASSERT_NE(v, nullptr);
  Flush();
  v->SetImageModified(true);
  ASSERT_TRUE(v->NeedsSaving());
  int answer = wxCANCEL;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return answer;
  });
  EXPECT_FALSE(frame_->Close());
  EXPECT_FALSE(FrameClosing());
  answer = wxNO;
  EXPECT_TRUE(frame_->Close());
  EXPECT_EQ(boxes_.size(), 2u);
  Flush();
  frame_ = nullptr;  // closed and destroyed
}

// The main tool bar's layout is stored only once the frame starts closing (and only a
// customised bar); a close refused before that stores nothing.
TEST_F(MainWindowClosing, OnlyTheClosingStoresACustomisedToolBar) {
  std::vector<std::uint32_t> custom = frame_->DefaultToolBarOrder();
  ASSERT_GT(custom.size(), 2u);
  custom.pop_back();
  frame_->ApplyToolBarOrder(custom);
  frame_->SaveWindowLayout();
  EXPECT_EQ(context_.profile->GetString("MainToolBar", "Buttons"), "");
  EXPECT_FALSE(context_.closing.suppressBarState);

  FakeImageView view;
  new FakeImageFrame(frame_, context_, view);
  Flush();
  int answer = wxCANCEL;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest&) { return answer; });
  EXPECT_FALSE(frame_->Close());
  EXPECT_FALSE(context_.closing.suppressBarState);
  EXPECT_EQ(context_.profile->GetString("MainToolBar", "Buttons"), "");

  answer = wxNO;
  EXPECT_TRUE(frame_->Close());
  EXPECT_TRUE(context_.closing.suppressBarState);
  EXPECT_NE(context_.profile->GetString("MainToolBar", "Buttons"), "");
  Flush();
  frame_ = nullptr;
}

// A close that cannot be refused (the session ends) after Cancel: the frame goes, and the
// image still unsaved is written under an automatic name into a folder of its own.
TEST_F(MainWindowClosing, ACloseThatCannotBeRefusedKeepsUnsavedImages) {
  testsupport::ScopedEnv documents("XDG_DOCUMENTS_DIR", (folder_.path() / "docs").string());
  FakeImageView view;
  new FakeImageFrame(frame_, context_, view);
  Flush();
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return wxCANCEL;
  });
  EXPECT_TRUE(frame_->Close(true));
  EXPECT_EQ(boxes_.size(), 1u);  // the user was still asked
  EXPECT_EQ(view.word, 0u);
  EXPECT_EQ(view.autoNumber, 1u);
  const std::filesystem::path kept = folder_.path() / "docs" / (context_.names.application + " unsaved").utf8_string();
  EXPECT_EQ(view.autoFolder, wxString::FromUTF8(kept.string()));
  EXPECT_TRUE(std::filesystem::is_directory(kept));
  EXPECT_TRUE(context_.closing.suppressBarState);  // the layout was stored as well
  Flush();
  frame_ = nullptr;
}

TEST_F(MainWindowClosing, QueuedSavesAskFirstAndNoKeepsTheWindows) {
  FakeImageView view;
  new FakeImageFrame(frame_, context_, view);
  Flush();
  class Idle final : public capture::SaveJob {
    void Run() override {}
  };
  ASSERT_TRUE(context_.capture.saveQueue.Push(std::make_unique<Idle>()));  // no worker takes it
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return wxNO;
  });
  EXPECT_FALSE(frame_->Close());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], ui::UiText("ids_exdeq"));
  EXPECT_EQ(view.activations, 0);  // the images were not asked about
  EXPECT_EQ(context_.view.views.All().size(), 1u);
}

TEST_F(MainWindowClosing, PromptButtonsKeepTheirAnswersAndEscKeepsNone) {
  struct Row {
    int id;
    const char* label;
    std::optional<view::SaveAnswer> answer;
  };
  const Row rows[] = {
      {kPromptYes, "Yes", view::SaveAnswer::Yes},
      {kPromptNo, "No", view::SaveAnswer::No},
      {kPromptCancel, "Cancel", view::SaveAnswer::Cancel},
      {kPromptYesToAll, "Yes to All", view::SaveAnswer::YesToAll},
      {kPromptNoToAll, "No to All", view::SaveAnswer::NoToAll},
      {kPromptBatchSave, "Batch Save", view::SaveAnswer::BatchSave},
      {wxID_CANCEL, "", std::nullopt},  // Esc
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    CPromptSaveDlg dialog(frame_);
    EXPECT_EQ(dialog.GetTitle(), "Save Files");
    if (row.id != wxID_CANCEL) {
      auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(row.id));
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->GetLabel(), row.label);
    }
    // The texts come from the translation's template of the dialog.
    auto* text = dynamic_cast<wxStaticText*>(dialog.FindWindow("IDC_PROMPTTEXT"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLabel(), "File has been modified. Do you want to save changes?");
    ASSERT_NE(dialog.FindWindow(kPromptBatchSave), nullptr);
    EXPECT_TRUE(dialog.FindWindow(kPromptBatchSave)->IsEnabled());
    wxTheApp->CallAfter([&dialog, id = row.id] {
      wxCommandEvent click(wxEVT_BUTTON, id);
      click.SetEventObject(dialog.FindWindow(id) ? dialog.FindWindow(id) : &dialog);
      (dialog.FindWindow(id) ? dialog.FindWindow(id) : &dialog)->GetEventHandler()->ProcessEvent(click);
    });
    const int result = dialog.ShowModal();
    EXPECT_EQ(result, row.answer ? wxID_OK : wxID_CANCEL);
    EXPECT_EQ(dialog.Answer(), row.answer);
  }
}

// A batch save of several images shows its progress; Cancel there stops before the next
// image, which stays modified, and the run reports that not everything was saved.
TEST_F(MainWindowClosing, BatchSaveCancelledFromItsProgressStopsBeforeTheNextImage) {
  FakeImageView a, b, c;
  WxBatchSaveDialog batch(frame_, context_);
  int shownDuringSave = 0;
  a.onSave = [&] {
    wxProgressDialog* progress = batch.ProgressWindow();
    if (!progress) return;
    ++shownDuringSave;
    auto* cancel = dynamic_cast<wxButton*>(progress->FindWindow(wxID_CANCEL));
    ASSERT_NE(nullptr, cancel);
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(cancel);
    cancel->GetEventHandler()->ProcessEvent(click);
  };
  EXPECT_FALSE(closing::BatchSaveViews({&a, &b, &c}, true, batch));
  EXPECT_EQ(1, shownDuringSave);
  EXPECT_EQ((std::vector<int>{1, 0, 0}), (std::vector<int>{a.saves, b.saves, c.saves}));
  EXPECT_TRUE(b.NeedsSaving());
  EXPECT_TRUE(c.NeedsSaving());
  EXPECT_EQ(nullptr, batch.ProgressWindow());  // the bar is gone after the run

  // Not cancelled: every image is written and the bar closes at the end.
  a.onSave = nullptr;
  EXPECT_TRUE(closing::BatchSaveViews({&b, &c}, true, batch));
  EXPECT_EQ((std::vector<int>{1, 1}), (std::vector<int>{b.saves, c.saves}));
  EXPECT_EQ(nullptr, batch.ProgressWindow());
}

// Without a batch-save dialog the prompt offers no Batch Save.
TEST_F(MainWindowClosing, PromptWithoutBatchSaveDisablesItsButton) {
  CPromptSaveDlg dialog(frame_, false);
  ASSERT_NE(dialog.FindWindow(kPromptBatchSave), nullptr);
  EXPECT_FALSE(dialog.FindWindow(kPromptBatchSave)->IsEnabled());
  EXPECT_TRUE(dialog.FindWindow(kPromptYesToAll)->IsEnabled());
}

TEST_F(MainWindowClosing, ResetWindowLayoutMarksTheNextStartOnlyAfterOk) {
  int answer = wxCANCEL;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return answer;
  });
  const auto run = [&] {
    wxCommandEvent event(wxEVT_MENU, kCmdResetWindowLayout);
    event.SetEventObject(frame_);
    frame_->ProcessWindowEvent(event);
  };
  EXPECT_EQ(kCmdResetWindowLayout, 30251);
  run();
  EXPECT_EQ(context_.profile->GetUInt("Ui", "ResetLayout", 7), 7u);
  answer = wxOK;
  run();
  EXPECT_EQ(context_.profile->GetUInt("Ui", "ResetLayout", 7), 0x12345678u);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0], ui::UiText("ids_resetlayout"));
  EXPECT_NE(boxes_[0], "ids_resetlayout");
}

// The colour composite and dyeing windows stay through a refused close and go with the
// main window's close, whether or not both exist.
TEST_F(MainWindowClosing, TheCompositeWindowsGoWithTheMainWindowOnly) {
  FakeImageView view;
  new FakeImageFrame(frame_, context_, view);
  Flush();
  // Modeless top-level windows of their own, as the program opens them.
  wxWeakRef<wxDialog> composite = new wxDialog(nullptr, wxID_ANY, "Color Composite");
  wxWeakRef<wxDialog> dyeing = new wxDialog(nullptr, wxID_ANY, "Dyeing");
  composite->Show();
  dyeing->Show();
  context_.compose.compositeDialogs.Register(compose::CompositeKind::ColourComposite, composite.get());
  context_.compose.compositeDialogs.Register(compose::CompositeKind::Dyeing, dyeing.get());
  int answer = wxCANCEL;
  ui::ScopedMessageBoxHook hook([&](const ui::MessageBoxRequest&) { return answer; });

  EXPECT_FALSE(frame_->Close());
  Flush();
  EXPECT_TRUE(composite && dyeing) << "a refused close leaves them";
  // The user closed the dyeing window meanwhile: only the composite window is left to go.
  dyeing->Destroy();
  Flush();
  EXPECT_FALSE(dyeing);
  EXPECT_EQ(context_.compose.compositeDialogs.Window(compose::CompositeKind::Dyeing), nullptr);

  answer = wxNO;
  EXPECT_TRUE(frame_->Close());
  Flush();
  EXPECT_FALSE(composite);
  EXPECT_EQ(context_.compose.compositeDialogs.Window(compose::CompositeKind::ColourComposite), nullptr);
  frame_ = nullptr;
}

// Mosaic follows its enable rule once composition gives it something to run, and stays
// disabled without that; EDF (built in) follows its rule of two 24-bit images.
TEST_F(MainWindowClosing, MosaicAndEdfRunWhatCompositionProvides) {
  image::BitmapInfoHeader rgb;
  rgb.biWidth = 8;
  rgb.biHeight = 8;
  rgb.biBitCount = 24;
  image::BitmapInfoHeader deep = rgb;
  deep.biBitCount = 48;
  ASSERT_NE(frame_->OpenImageWindow(image::NewPackedDib(deep), wxString(), false, 0, true), nullptr);
  Flush();
  EXPECT_FALSE(Enabled(kCmdMosaic)) << "nothing to run";
  int mosaics = 0;
  context_.compose.commands.mosaic = [&] { ++mosaics; };
  EXPECT_FALSE(Enabled(kCmdMosaic)) << "only a deep-colour image is open";
  EXPECT_FALSE(Enabled(kCmdEdf));

  ASSERT_NE(frame_->OpenImageWindow(image::NewPackedDib(rgb), wxString(), false, 0, true), nullptr);
  Flush();
  EXPECT_TRUE(Enabled(kCmdMosaic));
  EXPECT_FALSE(Enabled(kCmdEdf)) << "one 24-bit image";
  Command(kCmdMosaic);
  EXPECT_EQ(mosaics, 1);

  ASSERT_NE(frame_->OpenImageWindow(image::NewPackedDib(rgb), wxString(), false, 0, true), nullptr);
  Flush();
  EXPECT_TRUE(Enabled(kCmdEdf)) << "two 24-bit images";
  context_.compose.commands = {};
  EXPECT_FALSE(Enabled(kCmdMosaic));
  EXPECT_TRUE(Enabled(kCmdEdf)) << "focus stacking of open images is the program's own";
}

}  // namespace
}  // namespace lumavist::mainframe
