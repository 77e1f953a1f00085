// The main frame's closing: the group closing of its document windows with one save
// prompt, the closing of the frame itself and the save-all walk before the run ends.
#include <algorithm>

#include "closing/batch_save.h"
#include "closing/main_close.h"
#include "closing/save_prompt.h"
#include "context/app_context.h"
#include "frames/close_group.h"
#include "mainframe/batch_save_dialog.h"
#include "mainframe/main_frame.h"
#include "view/image_view_window.h"
#include "mainframe/prompt_save_dialog.h"
#include "settings/auto_naming.h"
#include "startup_state.h"
#include <wx/utils.h>
#include "ui/message_box.h"
#include "ui/ui_text.h"
#include "update/ui/download_dialog.h"
#include "viewstate/image_view.h"

#include <wx/app.h>

namespace lumavist::mainframe {
namespace {

// The opposite of the ascom switch. The prompters and the closing calls below take it from here,
// so they agree on the edition.
bool Microscope(const AppContext& context) { return !context.edition.switches.ascom; }

// The pointer must have been made from a wxWindow pointer, as Children() does: the cast back from
// void restores only that type. Null, or a window that is no CChildFrame, gives null.
const view::ScopeView* ScopeOf(const void* child) {
  const auto* frame = dynamic_cast<const frames::CChildFrame*>(static_cast<const wxWindow*>(child));
  return frame ? frame->Scope() : nullptr;
}

// Views that take part in the save prompts; views that do not offer it ask for
// themselves when their window closes.
view::PromptSaveView* PromptViewOf(const view::ScopeView* scope) {
  // A cross-cast, null when the view lacks the prompt interface or scope is null. The callers here
  // store the result unfiltered, so their lists can hold null entries.
  return dynamic_cast<view::PromptSaveView*>(const_cast<view::ScopeView*>(scope));
}

// A document window that closed (the user said No to saving it) is deleted only when the
// events run; until then its view is still listed but no longer the user's.
bool IsClosed(const view::ScopeView* v) {
  // Climbs through the parents because it is the enclosing frame that gets closed, not the view
  // itself. A view that is no window gives false.
  for (const wxWindow* w = dynamic_cast<const wxWindow*>(v); w; w = w->GetParent())
    if (w->IsBeingDeleted() || (wxTheApp && wxTheApp->IsScheduledForDestruction(const_cast<wxWindow*>(w))))
      return true;
  return false;
}

// Views come from the context's list, not from the frame's pages, and keep that list's order.
// Closed ones are left out so that nobody is asked twice about an image already refused.
std::vector<view::PromptSaveView*> OpenPromptViews(const AppContext& context) {
  std::vector<view::PromptSaveView*> views;
  for (view::ScopeView* v : context.view.views.All())
    if (!IsClosed(v)) views.push_back(PromptViewOf(v));
  return views;
}

// The group-closing rule over the frame's document windows; the kept answer is the
// context's, where every window's own close check reads it.
class FrameCloseHost final : public frames::CloseGroupHost {
 public:
  FrameCloseHost(wxAuiMDIParentFrame& frame, AppContext& context) : frame_(frame), context_(context) {}
  // A copy of the page list, so closing windows while walking it does not disturb the walk. Empty
  // without a client window.
  std::vector<Child> Children() const override {
    std::vector<Child> out;
    if (wxAuiMDIClientWindow* client = frame_.GetClientWindow())
      for (std::size_t i = 0; i < client->GetPageCount(); ++i) out.push_back(client->GetPage(i));
    return out;
  }
  std::vector<Child> TemporaryChildren() const override {
    std::vector<Child> out;
    for (Child c : Children())
      if (auto* image = dynamic_cast<const frames::CImageFrame*>(static_cast<const wxWindow*>(c));
          image && image->IsTemporary())
        out.push_back(c);
    return out;
  }
  // A child without a scope view has nothing to save and counts as clean.
  bool NeedsSaving(Child c) const override {
    const view::ScopeView* scope = ScopeOf(c);
    return scope && scope->NeedsSaving();
  }
  // An unforced close: the window's own handler may veto it, and the result is then false.
  bool Close(Child c) override { return const_cast<wxWindow*>(static_cast<const wxWindow*>(c))->Close(); }
  // The batch dialog is declared before the prompter, which holds its address, and so outlives it.
  frames::SavePromptResult PromptSaveViews(const std::vector<Child>& children) override {
    std::vector<view::PromptSaveView*> views;
    for (Child c : children) views.push_back(PromptViewOf(ScopeOf(c)));
    WxBatchSaveDialog batch(&frame_, context_);
    WxSavePrompter prompter(&frame_, context_.names.application, &batch, Microscope(context_));
    const bool goOn =
        closing::PromptSaveViews(views, context_.closing.promptSaveAnswer, Microscope(context_), prompter);
    // The answer is read after the prompt has run, so the group rule gets the value as the prompt
    // left it.
    return {goOn, context_.closing.promptSaveAnswer};
  }
  void ResetAnswer() override { context_.closing.promptSaveAnswer = view::SaveAnswer::None; }

 private:
  wxAuiMDIParentFrame& frame_;
  AppContext& context_;
};

// Supplies the questions and steps of closing::MayCloseMainFrame, which decides their order. It
// holds only references and lives for one MayClose call.
class FrameMainCloseHost final : public closing::MainCloseHost {
 public:
  FrameMainCloseHost(CMainFrame& frame, AppContext& context) : frame_(frame), context_(context) {}
  bool TimeLapseRunning() const override {
    const LiveState live = frame_.LiveFrame();
    return live && live->timeLapseRunning;
  }
  // Both queues count together: two waiting pictures and one waiting AVI entry give 3.
  std::size_t QueuedSaves() const override {
    return context_.capture.saveQueue.Count() + context_.capture.aviQueue.Count();
  }
  // Only an explicit Yes is true; any other result of the box counts as No.
  bool AskYesNo(const char* key) override {
    return ui::ShowMessageBox(&frame_, ui::UiText(key), wxYES_NO | wxICON_QUESTION, context_.names.application) ==
           wxYES;
  }
  bool ConfirmPendingDownloads() override { return update::ConfirmPendingDownloads(&frame_); }
  // The flag is up only while the children close, so code run by their closing can tell this from
  // a single window's close. It drops again even if a child refused.
  void CloseAllChildren() override {
    context_.closing.closingMainWindow = true;
    frame_.CloseAllChildren();
    context_.closing.closingMainWindow = false;
  }
  bool AnyViewNeedsSaving() const override {
    const auto& views = context_.view.views.All();
    return std::any_of(views.begin(), views.end(),
                       [](const view::ScopeView* v) { return v && v->NeedsSaving() && !IsClosed(v); });
  }
  // The colour composite and dyeing windows, when they have one.
  void DestroyModelessDialogs() override { context_.compose.compositeDialogs.DestroyWindows(); }

 private:
  CMainFrame& frame_;
  AppContext& context_;
};

}  // namespace

// The window to spare is matched by its wxWindow address, the same form Children() returns.
void CMainFrame::CloseAllChildren(wxWindow* except) {
  FrameCloseHost host(*this, context_);
  frames::CloseAllChildren(host, except);
}

void CMainFrame::CloseOtherChildren(WPARAM keep) {
  // The value is compared with the open windows, never used as a pointer before a match.
  FrameCloseHost host(*this, context_);
  // A value that matches no open window, such as one closed since the message was sent, closes
  // nothing.
  for (frames::CloseGroupHost::Child child : host.Children())
    if (reinterpret_cast<WPARAM>(child) == keep) {
      frames::CloseAllChildren(host, child);
      return;
    }
}

void CMainFrame::CloseTemporaryImages() {
  FrameCloseHost host(*this, context_);
  frames::CloseTemporaryImages(host);
}

// Leaves the kept answer as the walk set it; SaveAllBeforeClosing is the variant that clears it.
bool CMainFrame::SaveAllModified() {
  WxBatchSaveDialog batch(this, context_);
  WxSavePrompter prompter(this, context_.names.application, &batch, Microscope(context_));
  return closing::SaveAllModified(OpenPromptViews(context_), context_.closing.promptSaveAnswer, Microscope(context_),
                                  prompter);
}

// Asks the user nothing: the views are saved to a folder named after the application, and the
// outcome goes only to the diagnostic log.
void CMainFrame::KeepUnsavedImages() {
  std::filesystem::path documents = settings::DefaultDocumentsFolder();
  if (documents.empty()) documents = wxGetHomeDir().utf8_string();
  const std::filesystem::path folder = documents / (context_.names.application + " unsaved").utf8_string();
  std::error_code error;
  // The error_code form does not throw, so a folder that cannot be made does not stop the closing
  // here.
  std::filesystem::create_directories(folder, error);
  const std::size_t lost =
      closing::KeepUnsavedViews(OpenPromptViews(context_), Microscope(context_), wxString::FromUTF8(folder.string()));
  shell::DiagnosticLine(1, "close without refusal: unsaved images kept in " + folder.string() + ", " +
                               std::to_string(lost) + " could not be kept");
}

// Goes straight to the batch dialog, without the save prompter that SaveAllModified puts in front.
bool CMainFrame::BatchSaveAll() {
  WxBatchSaveDialog dialog(this, context_);
  return closing::BatchSaveViews(OpenPromptViews(context_), Microscope(context_), dialog);
}

// Takes the caller's views as given: unlike BatchSaveAll, it does not drop windows already closed.
bool CMainFrame::BatchSaveImages(const std::vector<view::ImageViewWindow*>& views) {
  WxBatchSaveDialog dialog(this, context_);
  return closing::BatchSaveViews(std::vector<view::PromptSaveView*>(views.begin(), views.end()), Microscope(context_),
                                 dialog);
}

// Tests the same list that BatchSaveAll would pass on, so the two agree.
bool CMainFrame::CanBatchSaveAll() const { return closing::CanBatchSave(OpenPromptViews(context_), Microscope(context_)); }

bool CMainFrame::MayClose() {
  FrameMainCloseHost host(*this, context_);
  return closing::MayCloseMainFrame(host);
}

// The answer is cleared whether or not the saving succeeded; otherwise a "for all" reply from this
// walk would still be there at the next close check.
bool CMainFrame::SaveAllBeforeClosing() {
  const bool saved = SaveAllModified();
  context_.closing.promptSaveAnswer = view::SaveAnswer::None;
  return saved;
}

}  // namespace lumavist::mainframe
